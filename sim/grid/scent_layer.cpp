#include "sim/grid/scent_layer.hpp"

#include <algorithm>
#include <array>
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

namespace {

// Within [begin, end) of a row: the first and one past the last value that is not +0, found by
// reading in from each end (runs of a fixed width, which the compiler vectorises, then one at a
// time); an empty span when every value is +0.
RowSpan scented_within(const float* row, std::size_t begin, std::size_t end) {
    constexpr std::size_t kRun = 16;
    std::size_t b = begin;
    while (b + kRun <= end && bits_or(row + b, kRun) == 0) b += kRun;
    while (b < end && std::bit_cast<std::uint32_t>(row[b]) == 0) ++b;
    if (b == end) return {};
    std::size_t e = end;
    while (e >= b + kRun && bits_or(row + e - kRun, kRun) == 0) e -= kRun;
    while (std::bit_cast<std::uint32_t>(row[e - 1]) == 0) --e;
    return {b, e};
}

}  // namespace

void ScentLayer::resummarise_row(std::size_t y) {
    if (values_.size() != kTileCount || y >= WORLD_H) return;
    set_row_span(y, scented_within(values_.data() + y * WORLD_W, 0, WORLD_W));
}

RowSpan ScentLayer::scented_rows() const {
    if (!known()) return {0, WORLD_H};
    std::size_t first = 0;
    while (first < WORLD_H && spans_[first].begin >= spans_[first].end) ++first;
    if (first == WORLD_H) return {};
    std::size_t end = WORLD_H;
    while (spans_[end - 1].begin >= spans_[end - 1].end) --end;
    return {first, end};
}

void ScentLayer::trim_row(std::size_t y) {
    if (!known() || y >= WORLD_H || spans_[y].begin >= spans_[y].end) return;
    set_row_span(y, scented_within(values_.data() + y * WORLD_W, spans_[y].begin, spans_[y].end));
}

void ScentLayer::clear_row(std::size_t y) {
    if (!known() || y >= WORLD_H || spans_[y].begin >= spans_[y].end) return;
    float* row = values_.data() + y * WORLD_W;
    std::fill(row + spans_[y].begin, row + spans_[y].end, 0.0f);
    set_row_span(y, {});
}

// A layer of another length has no spans to trust: every row stays whole.
void ScentLayer::resummarise() {
    mark_all();
    if (values_.size() != kTileCount) return;
    for (std::size_t y = 0; y < WORLD_H; ++y) resummarise_row(y);
}

}  // namespace zorvane::sim
