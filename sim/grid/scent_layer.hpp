#pragma once
// A per-tile f32 scent layer with one mark per row, so passes skip rows of +0 unread.
//   layer[flat_index(x, y)] = 2.0f;  if (layer.row_clear(y)) { /* every value is +0 */ }
// Every mutable access marks what it may touch (a stale mark only ever says "maybe
// scent"); rows written through `unmarked_data` (the passes alone) must be
// `resummarise_row`d or given `set_row_bits` before the marks are read again.
#include "sim/grid/tiles.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim {

class ScentLayer {
public:
    using value_type = float;
    using iterator = std::vector<float>::iterator;
    using const_iterator = std::vector<float>::const_iterator;

    ScentLayer() = default;
    // The marks are worked out from the values.
    ScentLayer(std::vector<float> values);  // NOLINT: a layer is its values
    ScentLayer(std::size_t n, float fill);
    ScentLayer& operator=(std::vector<float> values);

    // ---- Reading: never changes a mark.
    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] bool empty() const { return values_.empty(); }
    [[nodiscard]] const float* data() const { return values_.data(); }
    [[nodiscard]] const float& operator[](std::size_t i) const { return values_[i]; }
    [[nodiscard]] const_iterator begin() const { return values_.begin(); }
    [[nodiscard]] const_iterator end() const { return values_.end(); }
    [[nodiscard]] const std::vector<float>& floats() const { return values_; }
    operator const std::vector<float>&() const { return values_; }  // NOLINT: read as the plain values
    // True only when the layer has a row per grid row and row y holds nothing but +0.
    [[nodiscard]] bool row_clear(std::size_t y) const {
        return values_.size() == kTileCount && y < WORLD_H && rows_[y] == 0;
    }

    // ---- Writing: each access marks the row of index i, or every row.
    [[nodiscard]] float& operator[](std::size_t i) {
        if (i < kTileCount) rows_[i / WORLD_W] = 1;
        return values_[i];
    }
    [[nodiscard]] float* data();
    [[nodiscard]] iterator begin();
    [[nodiscard]] iterator end();
    // The raw values, with every row marked: for bulk edits and resizing.
    [[nodiscard]] std::vector<float>& edit();
    void resize(std::size_t n);
    void push_back(float v);
    void pop_back();
    void clear();

    // ---- For the passes.
    // The values without marking anything; see the note at the top.
    [[nodiscard]] float* unmarked_data() { return values_.data(); }
    // Row y's mark from its bits (a full-size layer only).
    void resummarise_row(std::size_t y);
    // The same from the OR of the row's bit patterns, which a pass that has
    // just written every value of the row worked out as it went.
    void set_row_bits(std::size_t y, std::uint32_t bits) {
        if (y < WORLD_H) rows_[y] = bits != 0 ? 1 : 0;
    }
    // Row y set to +0 and known so, without writing it when it already is.
    void clear_row(std::size_t y);

    friend void swap(ScentLayer& a, ScentLayer& b) noexcept {
        a.values_.swap(b.values_);
        a.rows_.swap(b.rows_);
    }
    // Values only (float equality, as for the plain vector): the marks are a
    // cache of them.
    friend bool operator==(const ScentLayer& a, const ScentLayer& b) { return a.values_ == b.values_; }
    friend bool operator==(const ScentLayer& a, const std::vector<float>& b) { return a.values_ == b; }

private:
    void mark_all() { rows_.fill(1); }
    void resummarise();

    std::vector<float> values_;
    std::array<std::uint8_t, WORLD_H> rows_{};  // 0: the row holds only +0
};

// The OR of the bit patterns of n values: 0 exactly when all are +0. No early
// exit, and fixed-width lanes the compiler vectorises.
[[nodiscard]] std::uint32_t bits_or(const float* v, std::size_t n);

}  // namespace zorvane::sim
