#pragma once
// A per-tile f32 scent layer that keeps, for each row, the columns outside which the row holds
// only +0, so passes skip rows of +0 unread and read only the scented stretch of the others.
//   layer[flat_index(x, y)] = 2.0f;  if (layer.row_clear(y)) { /* every value is +0 */ }
//   const RowSpan s = layer.row_span(y);  // values of row y outside [s.begin, s.end) are +0
// Every mutable access widens the span of what it may touch (a stale span only ever says
// "maybe scent"); rows written through `unmarked_data` (the passes alone) must be
// `resummarise_row`d, or given `set_row_bits`, `set_row_span` or `set_row_runs`, before the
// spans are read again. A pass that leaves gaps of +0 between stretches of a row may say so with
// `set_row_runs`; any other write of the row forgets the runs and keeps its span.
#include "sim/grid/tiles.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim {

// Columns [begin, end) of a row; empty when begin >= end.
struct RowSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    [[nodiscard]] bool empty() const { return begin >= end; }
    friend constexpr bool operator==(const RowSpan&, const RowSpan&) = default;
};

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
        return known() && y < WORLD_H && spans_[y].begin >= spans_[y].end;
    }
    // The columns of row y outside which it holds only +0: the whole row for a layer of another
    // length (nothing is known of it), nothing past the last row.
    [[nodiscard]] RowSpan row_span(std::size_t y) const {
        if (!known()) return {0, WORLD_W};
        if (y >= WORLD_H) return {};
        return {spans_[y].begin, spans_[y].end};
    }

    // The rows from the first to the last that is not known to be clear: every row outside
    // them holds only +0 (all rows for a layer of another length).
    [[nodiscard]] RowSpan scented_rows() const;

    // ---- Writing: each access widens the span of index i's row to take it in, or marks every row whole.
    [[nodiscard]] float& operator[](std::size_t i) {
        if (i < kTileCount && spans_.size() == WORLD_H) {
            const std::size_t y = i / WORLD_W;
            forget_runs(y);
            const auto x = static_cast<std::uint16_t>(i - y * WORLD_W);
            Span16& s = spans_[y];
            if (s.begin >= s.end) {
                s = {x, static_cast<std::uint16_t>(x + 1)};
            } else {
                if (x < s.begin) s.begin = x;
                if (x >= s.end) s.end = static_cast<std::uint16_t>(x + 1);
            }
        }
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
    // Row y's span from its values, read in from both ends (a full-size layer only).
    void resummarise_row(std::size_t y);
    // The span from the OR of the row's bit patterns, which a pass that has just written every
    // value of the row worked out as it went: nothing, or the whole row.
    void set_row_bits(std::size_t y, std::uint32_t bits) {
        if (y < WORLD_H) set_row_span(y, {0, bits != 0 ? WORLD_W : 0});
    }
    // Row y known to hold only +0 outside `span` (clamped to the row; an empty span: nothing).
    void set_row_span(std::size_t y, RowSpan span) {
        if (y >= WORLD_H) return;
        if (spans_.size() != WORLD_H) mark_all();
        forget_runs(y);
        const std::size_t end = span.end < WORLD_W ? span.end : WORLD_W;
        const bool none = span.begin >= end;
        spans_[y] =
            none ? Span16{} : Span16{static_cast<std::uint16_t>(span.begin), static_cast<std::uint16_t>(end)};
    }
    // Row y's span narrowed past the +0 values at its two ends, which are read until the first
    // that is not (a full-size layer only).
    void trim_row(std::size_t y);

    // At most this many runs are kept for a row.
    static constexpr std::size_t kRowRuns = 8;
    // Row y known to hold only +0 outside `runs` (left to right, apart, none empty): its span
    // becomes theirs, and the runs themselves are kept when there are at most kRowRuns of them.
    void set_row_runs(std::size_t y, std::span<const RowSpan> runs);
    // The stretches of row y outside which it holds only +0, left to right, into `out`: its runs
    // when they were kept, else its span (nothing for a clear row). Returns how many.
    [[nodiscard]] std::size_t row_runs(std::size_t y, std::array<RowSpan, kRowRuns>& out) const;
    // Row y set to +0 and known so, writing only its span.
    void clear_row(std::size_t y);

    friend void swap(ScentLayer& a, ScentLayer& b) noexcept {
        a.values_.swap(b.values_);
        a.spans_.swap(b.spans_);
        a.runs_.swap(b.runs_);
    }
    // Values only (float equality, as for the plain vector): the marks are a
    // cache of them.
    friend bool operator==(const ScentLayer& a, const ScentLayer& b) { return a.values_ == b.values_; }
    friend bool operator==(const ScentLayer& a, const std::vector<float>& b) { return a.values_ == b; }

private:
    struct Span16 {
        std::uint16_t begin = 0;
        std::uint16_t end = 0;
    };

    // A row's runs; none kept (count 0) means its span is all that is known.
    struct RowRuns {
        std::uint8_t count = 0;
        std::array<Span16, kRowRuns> runs{};
    };

    // Full size, with a span for every row.
    [[nodiscard]] bool known() const { return values_.size() == kTileCount && spans_.size() == WORLD_H; }
    void mark_all() {
        spans_.assign(WORLD_H, Span16{0, static_cast<std::uint16_t>(WORLD_W)});
        for (RowRuns& r : runs_) r.count = 0;
    }
    void forget_runs(std::size_t y) {
        if (y < runs_.size()) runs_[y].count = 0;
    }
    void resummarise();

    std::vector<float> values_;
    // Row y holds only +0 outside columns [begin, end) of spans_[y]; begin >= end: only +0.
    // None at all (a layer made empty, or not yet summarised): nothing is known of any row.
    // On the heap, so that moving a colony's layers moves no spans.
    std::vector<Span16> spans_;
    // Finer than the spans, per row, once some row's runs were set (a rival layer); else none.
    std::vector<RowRuns> runs_;
};

// The OR of the bit patterns of n values: 0 exactly when all are +0. No early
// exit, and fixed-width lanes the compiler vectorises.
[[nodiscard]] std::uint32_t bits_or(const float* v, std::size_t n);

}  // namespace zorvane::sim
