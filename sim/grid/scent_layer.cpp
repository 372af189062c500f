/*
 * Keeps a float grid layer together with a per-row summary of where its values other than +0 can
 * lie, so readers can skip rows of +0 and read only part of the others. Every mutable accessor
 * calls mark_all, which makes every row whole and drops any kept runs, so a stale summary can only
 * overstate scent. The constructors, assignment and resummarise rebuild the summary by scanning
 * each row with scented_within. The passes write through the raw pointer and then restore a row's
 * summary through resummarise_row, trim_row, set_row_span or set_row_runs. clear_row zeroes only a
 * row's runs or span, then marks it clear.
 */
#include "sim/grid/scent_layer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace zorvane::sim {

// Sixteen independent accumulators let each full run OR in fixed-width lanes; the tail loop takes
// what is left. For n = 37, two runs cover values 0..31 and the tail takes 32..36. -0.0f keeps its
// sign bit, so only +0 gives 0.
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

// Resizing value-initialises the floats to +0, and empty spans mean clear rows, so the full-size
// +0 layer needs no scan. A fill of -0.0f has a set bit and takes the scanning path.
ScentLayer::ScentLayer(std::size_t n, float fill) {
    // A layer of +0 (every new colony's, every scratch) is known clear without reading it back.
    if (n == kTileCount && std::bit_cast<std::uint32_t>(fill) == 0) {
        values_.resize(n);
        spans_.assign(WORLD_H, Span16{});
        return;
    }
    values_.assign(n, fill);
    resummarise();
}

ScentLayer& ScentLayer::operator=(std::vector<float> values) {
    values_ = std::move(values);
    resummarise();
    return *this;
}

// A mutable pointer or iterator can write anywhere, so every row is made whole before it is handed
// out.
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
    // A layer of another length keeps its whole rows from mark_all.
    if (values_.size() != kTileCount || y >= WORLD_H) return;
    set_row_span(y, scented_within(values_.data() + y * WORLD_W, 0, WORLD_W));
}

RowSpan ScentLayer::scented_rows() const {
    if (!known()) return {0, WORLD_H};
    std::size_t first = 0;
    while (first < WORLD_H && spans_[first].begin >= spans_[first].end) ++first;
    // If only rows 3 and 7 hold scent, the result is {3, 8}.
    if (first == WORLD_H) return {};
    std::size_t end = WORLD_H;
    while (spans_[end - 1].begin >= spans_[end - 1].end) --end;
    return {first, end};
}

void ScentLayer::trim_row(std::size_t y) {
    if (!known() || y >= WORLD_H || spans_[y].begin >= spans_[y].end) return;
    // The row holds only +0 outside its current span, so only the span is read again.
    set_row_span(y, scented_within(values_.data() + y * WORLD_W, spans_[y].begin, spans_[y].end));
}

void ScentLayer::clear_row(std::size_t y) {
    if (!known() || y >= WORLD_H || spans_[y].begin >= spans_[y].end) return;
    float* row = values_.data() + y * WORLD_W;
    std::array<RowSpan, kRowRuns> runs;
    // Only the kept runs or the span can hold values other than +0, so zeroing them clears the
    // row.
    const std::size_t n = row_runs(y, runs);
    for (std::size_t k = 0; k < n; ++k) std::fill(row + runs[k].begin, row + runs[k].end, 0.0f);
    set_row_span(y, {});
}

void ScentLayer::set_row_runs(std::size_t y, std::span<const RowSpan> runs) {
    if (y >= WORLD_H) return;
    set_row_span(y, runs.empty() ? RowSpan{} : RowSpan{runs.front().begin, runs.back().end});
    // A single run says no more than the span, so runs are kept only for 2 to kRowRuns stretches
    // on a full-size layer.
    if (runs.size() < 2 || runs.size() > kRowRuns || !known()) return;
    if (runs_.size() != WORLD_H) runs_.assign(WORLD_H, RowRuns{});
    RowRuns& kept = runs_[y];
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::size_t end = std::min<std::size_t>(runs[k].end, WORLD_W);
        kept.runs[k] = {static_cast<std::uint16_t>(runs[k].begin), static_cast<std::uint16_t>(end)};
    }
    kept.count = static_cast<std::uint8_t>(runs.size());
}

std::size_t ScentLayer::row_runs(std::size_t y, std::array<RowSpan, kRowRuns>& out) const {
    if (known() && y < runs_.size() && runs_[y].count != 0) {
        const RowRuns& kept = runs_[y];
        for (std::size_t k = 0; k < kept.count; ++k) out[k] = {kept.runs[k].begin, kept.runs[k].end};
        return kept.count;
    }
    const RowSpan span = row_span(y);
    if (span.empty()) return 0;
    out[0] = span;
    return 1;
}

// A layer of another length has no spans to trust: every row stays whole.
void ScentLayer::resummarise() {
    // Spans start whole and runs are dropped first, so a layer of another length, which is not
    // scanned, claims nothing.
    mark_all();
    if (values_.size() != kTileCount) return;
    for (std::size_t y = 0; y < WORLD_H; ++y) resummarise_row(y);
}

}  // namespace zorvane::sim
