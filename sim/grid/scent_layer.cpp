#include "sim/grid/scent_layer.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace zorvane::sim {

std::uint32_t bits_or(const float* v, std::size_t n) {
    constexpr std::size_t kLanes = 16;
    std::array<std::uint32_t, kLanes> lanes{};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) lanes[k] |= std::bit_cast<std::uint32_t>(v[i + k]);
    }
    std::uint32_t acc = 0;
    for (; i < n; ++i) acc |= std::bit_cast<std::uint32_t>(v[i]);
    for (const std::uint32_t l : lanes) acc |= l;
    return acc;
}

ScentLayer::ScentLayer(std::vector<float> values) : values_(std::move(values)) { resummarise(); }

ScentLayer::ScentLayer(std::size_t n, float fill) : values_(n, fill) { resummarise(); }

ScentLayer& ScentLayer::operator=(std::vector<float> values) {
    values_ = std::move(values);
    resummarise();
    return *this;
}

float* ScentLayer::data() {
    mark_all();
    return values_.data();
}

ScentLayer::iterator ScentLayer::begin() {
    mark_all();
    return values_.begin();
}

ScentLayer::iterator ScentLayer::end() {
    mark_all();
    return values_.end();
}

std::vector<float>& ScentLayer::edit() {
    mark_all();
    return values_;
}

// The same length keeps every value, and so every mark.
void ScentLayer::resize(std::size_t n) {
    if (n == values_.size()) return;
    mark_all();
    values_.resize(n);
}

void ScentLayer::push_back(float v) {
    mark_all();
    values_.push_back(v);
}

void ScentLayer::pop_back() {
    mark_all();
    values_.pop_back();
}

void ScentLayer::clear() {
    mark_all();
    values_.clear();
}

void ScentLayer::resummarise_row(std::size_t y) {
    if (values_.size() != kTileCount || y >= WORLD_H) return;
    rows_[y] = bits_or(values_.data() + y * WORLD_W, WORLD_W) != 0 ? 1 : 0;
}

void ScentLayer::clear_row(std::size_t y) {
    if (values_.size() != kTileCount || y >= WORLD_H || rows_[y] == 0) return;
    std::fill_n(values_.data() + y * WORLD_W, WORLD_W, 0.0f);
    rows_[y] = 0;
}

// A layer of another length has no row marks to trust: every row stays marked.
void ScentLayer::resummarise() {
    mark_all();
    if (values_.size() != kTileCount) return;
    for (std::size_t y = 0; y < WORLD_H; ++y) resummarise_row(y);
}

}  // namespace zorvane::sim
