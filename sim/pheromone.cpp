#include "sim/pheromone.hpp"

#include <algorithm>
#include <utility>

#include "core/fatal.hpp"

namespace zorvane::sim {

namespace {

constexpr std::size_t kW = WORLD_W;
constexpr std::size_t kH = WORLD_H;

// NaN compares false and is kept as it is.
inline float capped(float v) { return v > kPheromoneCap ? kPheromoneCap : v; }

void require_full_size(const PheromoneField& f) {
    if (f.values.size() != kTileCount || f.scratch.size() != kTileCount) {
        core::fatal("pheromone field is not the size of the grid");
    }
}

// Every cell receives, onto what its scratch entry already holds: the share
// from the cell above, from the cell on its left, its own keep, from the cell
// on its right, from the cell below. That is the order in which sending every
// cell's shares out row by row would deliver them, so gathering in this order
// reproduces that result bit for bit while reading each neighbour only once.
// A missing neighbour's share stays home: it is added to the keep, in the
// order above, below, left, right.
float gather_border_cell(const float* v, float acc, std::size_t x, std::size_t y, float s, float k) {
    const std::size_t i = y * kW + x;
    const float own = v[i];
    const float sv = own * s;
    float keep = k * own;
    if (y == 0) keep = keep + sv;
    if (y == kH - 1) keep = keep + sv;
    if (x == 0) keep = keep + sv;
    if (x == kW - 1) keep = keep + sv;
    if (y > 0) acc = acc + v[i - kW] * s;
    if (x > 0) acc = acc + v[i - 1] * s;
    acc = acc + keep;
    if (x < kW - 1) acc = acc + v[i + 1] * s;
    if (y < kH - 1) acc = acc + v[i + kW] * s;
    return acc;
}

// Cells 1..kW-2 of an inner row: all four neighbours exist. Fixed bounds and
// unaliased pointers let the compiler run this four cells at a time; every
// lane still does the same additions in the same order.
void gather_inner_row(const float* __restrict v, float* __restrict out, std::size_t y, float s, float k) {
    const float* __restrict above = v + (y - 1) * kW;
    const float* __restrict row = v + y * kW;
    const float* __restrict below = v + (y + 1) * kW;
    float* __restrict dst = out + y * kW;
    for (std::size_t x = 1; x < kW - 1; ++x) {
        float acc = dst[x];
        acc = acc + above[x] * s;
        acc = acc + row[x - 1] * s;
        acc = acc + k * row[x];
        acc = acc + row[x + 1] * s;
        acc = acc + below[x] * s;
        dst[x] = capped(acc);
    }
}

}  // namespace

PheromoneField PheromoneField::with_parameters(float decay, float rate) {
    PheromoneField f;
    f.values.assign(kTileCount, 0.0f);
    f.scratch.assign(kTileCount, 0.0f);
    f.decay = decay;
    f.rate = rate;
    return f;
}

float PheromoneField::sample(std::uint64_t x, std::uint64_t y) const {
    const std::size_t i = flat_index(std::min<std::uint64_t>(x, kW - 1), std::min<std::uint64_t>(y, kH - 1));
    if (i >= values.size()) core::fatal("pheromone index outside the field");
    return values[i];
}

void PheromoneField::diffuse() {
    require_full_size(*this);
    const float s = rate * 0.25f;
    const float k = 1.0f - rate;
    const float* v = values.data();
    float* out = scratch.data();
    // The sums land in scratch already capped; after the swap they are the
    // values and the old values are the scratch to be cleared.
    for (std::size_t y = 0; y < kH; ++y) {
        if (y == 0 || y == kH - 1) {
            for (std::size_t x = 0; x < kW; ++x) {
                const std::size_t i = y * kW + x;
                out[i] = capped(gather_border_cell(v, out[i], x, y, s, k));
            }
            continue;
        }
        const std::size_t first = y * kW;
        const std::size_t last = first + kW - 1;
        out[first] = capped(gather_border_cell(v, out[first], 0, y, s, k));
        gather_inner_row(v, out, y, s, k);
        out[last] = capped(gather_border_cell(v, out[last], kW - 1, y, s, k));
    }
    std::swap(values, scratch);
    std::fill(scratch.begin(), scratch.end(), 0.0f);
}

void PheromoneField::decay_all() {
    scale_rows(0, WORLD_H, decay);
}

void PheromoneField::scale_rows(std::uint32_t first_row, std::uint32_t end_row, float factor) {
    if (values.size() != kTileCount) core::fatal("pheromone field is not the size of the grid");
    const std::size_t end = std::min<std::size_t>(end_row, kH) * kW;
    float* __restrict v = values.data();
    for (std::size_t i = static_cast<std::size_t>(first_row) * kW; i < end; ++i) v[i] = v[i] * factor;
}

Pheromones Pheromones::for_new_colony() {
    Pheromones p;
    p.trail = PheromoneField::with_parameters(kTrailDecay, kTrailRate);
    p.alarm = PheromoneField::with_parameters(kAlarmDecay, kAlarmRate);
    p.nest = PheromoneField::with_parameters(kNestDecay, kNestRate);
    return p;
}

}  // namespace zorvane::sim
