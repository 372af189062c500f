#pragma once
// A colony's scent layers: one f32 concentration per tile that decays every
// tick and spreads to the four orthogonal neighbours on diffusion ticks.
//   Pheromones p = Pheromones::for_new_colony(); p.trail.decay_all(); p.trail.diffuse();
// Both buffers always hold kTileCount entries and `scratch` is all zero between
// steps (it is saved and hashed); a buffer of any other length is fatal. Rows
// known to hold only +0 are skipped by every pass (see scent_layer.hpp).
#include "sim/grid/scent_layer.hpp"
#include "sim/grid/tiles.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {

// Highest concentration a diffusion step leaves behind; depositors cap at it too.
inline constexpr float kPheromoneCap = 8.0f;

// Faded scent: a decay or a diffusion share whose product would fall below this is +0.
// It lies far below anything a rule tells apart (the smallest threshold is 0.05), and
// without it a cell that once held scent takes 129 half-lives to sink to the smallest
// subnormal, so every row a trail or the nest ever reached stays to be visited each tick
// for days after the scent has gone.
inline constexpr float kScentFloor = 0x1p-24f;

// Per-tick multipliers: the f32 nearest to 0.5^(1/h) for half-lives of 450,
// 20 and 3600 ticks.
inline constexpr float kTrailDecay = 0.99846083f;
inline constexpr float kAlarmDecay = 0.9659363f;
inline constexpr float kNestDecay = 0.99980748f;
inline constexpr float kTrailRate = 0.05f;
inline constexpr float kAlarmRate = 0.15f;
inline constexpr float kNestRate = 0.02f;

// Members in record order: a field is saved and hashed in this order.
struct PheromoneField {
    ScentLayer values;   // kTileCount entries, flat index y * WORLD_W + x
    ScentLayer scratch;  // kTileCount entries, zero between diffusion steps
    float decay = 0.0f;  // per-tick multiplier
    float rate = 0.0f;   // share of a cell that leaves it in one diffusion step

    // All-zero buffers with the given parameters.
    [[nodiscard]] static PheromoneField with_parameters(float decay, float rate);

    // Coordinates are clamped into the grid, so any pair is safe.
    [[nodiscard]] float sample(std::uint64_t x, std::uint64_t y) const;

    // One spreading step: a quarter of `rate` of each cell goes to each
    // orthogonal neighbour (back into the cell at the edges), then values
    // above kPheromoneCap become the cap (NaN stays) and `scratch` is zeroed.
    void diffuse();

    // Every value times `decay`.
    void decay_all();
    // Every value of rows [first_row, end_row) times `factor` (end_row is
    // clamped to WORLD_H); the weather-dependent surface decay of the trail.
    void scale_rows(std::uint32_t first_row, std::uint32_t end_row, float factor);

    friend bool operator==(const PheromoneField&, const PheromoneField&) = default;
};

// Members in record order.
struct Pheromones {
    PheromoneField trail;
    PheromoneField alarm;
    PheromoneField nest;
    // Other colonies' trails on a shared site (kTileCount entries); never diffuses.
    std::optional<ScentLayer> auxiliary;

    // Zero fields with the standard decays and rates, no auxiliary layer.
    [[nodiscard]] static Pheromones for_new_colony();

    friend bool operator==(const Pheromones&, const Pheromones&) = default;
};

}  // namespace zorvane::sim
