#include "sim/grid/pheromones.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zorvane::sim {

namespace {

// NaN compares false and is kept as it is.
inline float capped(float v) { return v > kPheromoneCap ? kPheromoneCap : v; }

void require_full_size(const PheromoneField& f) {
    if (f.values.size() != kTileCount || f.scratch.size() != kTileCount) {
        core::fatal("pheromone field is not the size of the grid");
    }
}

// Scaling by a constant, with one rule for faded scent: a value whose product would fall
// below kScentFloor becomes +0. Without it the smallest subnormals times a decay round back
// to themselves, so a cell that once held scent never clears, diffusion spreads the residue
// and no row can ever be skipped again; and a subnormal operand or result sends the
// processor down its slow path, about a hundred times slower. Every other value gets the
// plain multiply's bits.
class FlushScale {
public:
    explicit FlushScale(float c) : c_(c) {
        // Only a positive finite constant flushes; with any other every value is multiplied.
        if (!(c > 0.0f && std::isfinite(c))) return;
        // The smallest magnitude t with t * c >= the floor, judged on exact products (two
        // f32 significands fit a double's).
        constexpr auto kFloor = static_cast<double>(kScentFloor);
        const auto cd = static_cast<double>(c);
        float t = static_cast<float>(kFloor / cd);
        while (static_cast<double>(t) * cd < kFloor) t = std::nextafter(t, 2.0f * t + 1.0f);
        while (t > 0.0f && static_cast<double>(std::nextafter(t, 0.0f)) * cd >= kFloor) {
            t = std::nextafter(t, 0.0f);
        }
        tiny_ = std::bit_cast<std::uint32_t>(t);
    }

    float operator()(float x) const { return (is_tiny(x) ? 0.0f : x) * c_; }

    // out[i] = in[i] * c for n values, a vectorised run at a time.
    void apply(const float* __restrict in, float* __restrict out, std::size_t n) const {
        std::size_t i = 0;
        for (; i + kRun <= n; i += kRun) {
            std::uint32_t bits = 0;
            scale_run(in + i, out + i, bits);
        }
        for (; i < n; ++i) out[i] = (*this)(in[i]);
    }

    // A zero of either sign times c is the same zero, so it needs no writing:
    // true unless c is negative, -0, infinite or NaN.
    [[nodiscard]] bool keeps_zeros() const { return std::isfinite(c_) && !std::signbit(c_); }
    // Zero times c is a zero (of some sign): true unless c is infinite or NaN.
    [[nodiscard]] bool finite() const { return std::isfinite(c_); }

    // n values times c in place, returning the OR of the results' bits (0
    // exactly when they end all +0).
    std::uint32_t apply_in_place(float* v, std::size_t n) const {
        std::uint32_t acc = 0;
        std::size_t i = 0;
        for (; i + kRun <= n; i += kRun) {
            std::array<float, kRun> run;
            std::memcpy(run.data(), v + i, sizeof run);
            scale_run(run.data(), v + i, acc);
        }
        for (; i < n; ++i) {
            v[i] = (*this)(v[i]);
            acc |= std::bit_cast<std::uint32_t>(v[i]);
        }
        return acc;
    }

private:
    static constexpr std::size_t kRun = 64;

    // Non-zero and below the threshold in magnitude.
    bool is_tiny(float x) const {
        const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu;
        return magnitude != 0 && magnitude < tiny_;
    }

    // dst = src * c with tiny values taken as +0, the OR of the written bits added to
    // `bits`. Magnitudes fit in a signed 32-bit compare, which the vector unit has.
    void scale_run(const float* __restrict src, float* __restrict dst, std::uint32_t& bits) const {
        const float c = c_;
        const auto limit = static_cast<std::int32_t>(tiny_);
        std::uint32_t out = 0;
        for (std::size_t j = 0; j < kRun; ++j) {
            const auto b = std::bit_cast<std::int32_t>(src[j]);
            const std::int32_t magnitude = b & 0x7FFFFFFF;
            const std::int32_t t = ((magnitude > 0) & (magnitude < limit)) ? -1 : 0;
            const float r = std::bit_cast<float>(b & ~t) * c;
            dst[j] = r;
            out |= std::bit_cast<std::uint32_t>(r);
        }
        bits |= out;
    }

    float c_;
    std::uint32_t tiny_ = 0;  // magnitudes in [1, tiny_) become +0
};

// Every cell receives, onto what its scratch entry already holds: the share
// from the cell above, from the cell on its left, its own keep, from the cell
// on its right, from the cell below. That is the order in which sending every
// cell's shares out row by row would deliver them, so gathering in this order
// reproduces that result bit for bit while reading each neighbour only once.
// A missing neighbour's share stays home: it is added to the keep, in the
// order above, below, left, right. The shares (value x s) and keeps (k x value)
// of the three rows involved are formed once per cell beforehand.
struct RowProducts {
    const float* share_above;  // null on the top row
    const float* share;
    const float* share_below;  // null on the bottom row
    const float* keep;
};

float gather_border_cell(const RowProducts& p, float acc, std::size_t x, std::size_t y) {
    const float sv = p.share[x];
    float keep = p.keep[x];
    if (y == 0) keep = keep + sv;
    if (y == WORLD_H - 1) keep = keep + sv;
    if (x == 0) keep = keep + sv;
    if (x == WORLD_W - 1) keep = keep + sv;
    if (y > 0) acc = acc + p.share_above[x];
    if (x > 0) acc = acc + p.share[x - 1];
    acc = acc + keep;
    if (x < WORLD_W - 1) acc = acc + p.share[x + 1];
    if (y < WORLD_H - 1) acc = acc + p.share_below[x];
    return acc;
}

// The sums over N cells of an inner row from x0, none of them at either end: all four
// neighbours exist. Fixed bounds and unaliased pointers let the compiler run this several cells
// at a time; every lane still does the same additions in the same order.
template <std::size_t N>
void gather_inner_run(const float* __restrict above, const float* __restrict row,
    const float* __restrict below, const float* __restrict keep, float* __restrict dst, std::size_t x0) {
    for (std::size_t x = x0; x < x0 + N; ++x) {
        float acc = dst[x];
        acc = acc + above[x];
        acc = acc + row[x - 1];
        acc = acc + keep[x];
        acc = acc + row[x + 1];
        acc = acc + below[x];
        dst[x] = capped(acc);
    }
}

// The columns [begin, end) of a row one wider on each side, cut to the row.
RowSpan widened(RowSpan s) {
    if (s.empty()) return s;
    return {s.begin == 0 ? 0 : s.begin - 1, std::min<std::size_t>(s.end + 1, WORLD_W)};
}

// The least span holding both.
RowSpan hull(RowSpan a, RowSpan b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

}  // namespace

PheromoneField PheromoneField::with_parameters(float decay, float rate) {
    PheromoneField f;
    f.values = ScentLayer(kTileCount, 0.0f);
    f.scratch = ScentLayer(kTileCount, 0.0f);
    f.decay = decay;
    f.rate = rate;
    return f;
}

float PheromoneField::sample(std::uint64_t x, std::uint64_t y) const {
    const std::size_t i =
        flat_index(std::min<std::uint64_t>(x, WORLD_W - 1), std::min<std::uint64_t>(y, WORLD_H - 1));
    if (i >= values.size()) core::fatal("pheromone index outside the field");
    return values[i];
}

void PheromoneField::diffuse() {
    require_full_size(*this);
    const FlushScale share(rate * 0.25f);
    const FlushScale stay(1.0f - rate);
    const float* v = std::as_const(values).data();
    float* out = scratch.unmarked_data();

    // Scent is patchy. A cell whose own value, its four neighbours' and its scratch entry are
    // all +0 gathers zero products onto +0, which sums to +0 again: it is left as it is, unread.
    // So each row is worked only over the columns where that can fail, the hull of its
    // neighbour rows' spans, its own span one wider each side and its scratch's span; a row
    // with no such column is passed over whole. Only when the products of a zero are zeros:
    // neither constant infinite or NaN; otherwise every cell of every row is worked.
    const bool zeros_stay = share.finite() && stay.finite();
    std::array<RowSpan, WORLD_H> region;
    for (std::size_t y = 0; y < WORLD_H; ++y) {
        if (!zeros_stay) {
            region[y] = {0, WORLD_W};
            continue;
        }
        RowSpan r = hull(widened(values.row_span(y)), scratch.row_span(y));
        if (y > 0) r = hull(r, values.row_span(y - 1));
        if (y + 1 < WORLD_H) r = hull(r, values.row_span(y + 1));
        region[y] = r;
    }
    // The columns of a row's shares that the rows beside it and the row itself read.
    const auto shares_needed = [&](std::size_t row) {
        RowSpan n = widened(region[row]);
        if (row > 0) n = hull(n, region[row - 1]);
        if (row + 1 < WORLD_H) n = hull(n, region[row + 1]);
        return n;
    };

    // Shares of rows y - 1, y and y + 1 rotate through three row buffers,
    // each formed when first needed, over the columns that will be read.
    std::array<std::array<float, WORLD_W>, 3> shares;
    std::array<std::size_t, 3> share_row{WORLD_H, WORLD_H, WORLD_H};
    const auto shares_of = [&](std::size_t row) -> const float* {
        const std::size_t b = row % 3;
        if (share_row[b] != row) {
            const RowSpan n = shares_needed(row);
            if (!n.empty())
                share.apply(v + row * WORLD_W + n.begin, shares[b].data() + n.begin, n.end - n.begin);
            share_row[b] = row;
        }
        return shares[b].data();
    };
    std::array<float, WORLD_W> keeps;
    // The sums land in scratch already capped; after the swap they are the
    // values and the old values are the scratch to be cleared.
    for (std::size_t y = 0; y < WORLD_H; ++y) {
        const RowSpan r = region[y];
        if (r.empty()) continue;
        stay.apply(v + y * WORLD_W + r.begin, keeps.data() + r.begin, r.end - r.begin);
        const RowProducts p{y > 0 ? shares_of(y - 1) : nullptr, shares_of(y),
            y + 1 < WORLD_H ? shares_of(y + 1) : nullptr, keeps.data()};
        float* dst = out + y * WORLD_W;
        if (y == 0 || y == WORLD_H - 1) {
            for (std::size_t x = r.begin; x < r.end; ++x)
                dst[x] = capped(gather_border_cell(p, dst[x], x, y));
        } else if (r.begin == 0 && r.end == WORLD_W) {
            dst[0] = capped(gather_border_cell(p, dst[0], 0, y));
            gather_inner_run<WORLD_W - 2>(p.share_above, p.share, p.share_below, p.keep, dst, 1);
            dst[WORLD_W - 1] = capped(gather_border_cell(p, dst[WORLD_W - 1], WORLD_W - 1, y));
        } else {
            // The same sums over the region alone: runs of a fixed width, then cell by cell.
            constexpr std::size_t kRun = 16;
            const std::size_t first = std::max<std::size_t>(r.begin, 1);
            const std::size_t last = std::min<std::size_t>(r.end, WORLD_W - 1);
            if (r.begin == 0) dst[0] = capped(gather_border_cell(p, dst[0], 0, y));
            std::size_t x = first;
            for (; x + kRun <= last; x += kRun)
                gather_inner_run<kRun>(p.share_above, p.share, p.share_below, p.keep, dst, x);
            for (; x < last; ++x) gather_inner_run<1>(p.share_above, p.share, p.share_below, p.keep, dst, x);
            if (r.end == WORLD_W)
                dst[WORLD_W - 1] = capped(gather_border_cell(p, dst[WORLD_W - 1], WORLD_W - 1, y));
        }
        scratch.set_row_span(y, r);
        scratch.trim_row(y);
    }
    swap(values, scratch);
    // Only the spans of the old values can hold anything but +0.
    for (std::size_t y = 0; y < WORLD_H; ++y) scratch.clear_row(y);
}

void PheromoneField::decay_all() { scale_rows(0, WORLD_H, decay); }

void PheromoneField::scale_rows(std::uint32_t first_row, std::uint32_t end_row, float factor) {
    if (values.size() != kTileCount) core::fatal("pheromone field is not the size of the grid");
    const std::size_t end = std::min<std::size_t>(end_row, WORLD_H);
    const std::size_t begin = first_row;
    if (begin >= end) return;
    const FlushScale scale(factor);
    float* v = values.unmarked_data();
    // Zeros stay the same zeros when zeros are kept, so only each row's scented span is
    // scaled; every other factor turns zeros into something else, and the whole row is.
    if (!scale.keeps_zeros()) {
        for (std::size_t y = begin; y < end; ++y)
            values.set_row_bits(y, scale.apply_in_place(v + y * WORLD_W, WORLD_W));
        return;
    }
    for (std::size_t y = begin; y < end; ++y) {
        const RowSpan span = values.row_span(y);
        if (span.empty()) continue;
        if (scale.apply_in_place(v + y * WORLD_W + span.begin, span.end - span.begin) == 0) {
            values.set_row_span(y, {});
        } else {
            values.trim_row(y);  // scent faded to +0 at the ends is not read again
        }
    }
}

Pheromones Pheromones::for_new_colony() {
    Pheromones p;
    p.trail = PheromoneField::with_parameters(kTrailDecay, kTrailRate);
    p.alarm = PheromoneField::with_parameters(kAlarmDecay, kAlarmRate);
    p.nest = PheromoneField::with_parameters(kNestDecay, kNestRate);
    return p;
}

}  // namespace zorvane::sim
