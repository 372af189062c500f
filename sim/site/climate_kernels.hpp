#pragma once
// The per-tile arithmetic of the climate layers, shared by the whole-grid steps and the offline
// hour's bands, which run it at the widest vectors the machine offers (hence always inlined).
//   relax_gases_kernel<kTileCount>(kind_bytes(tiles), oxygen.data(), carbon_dioxide.data());
// Each tile gets the same operations in the same order whatever the count and the width: trip
// counts are constant and pointers unaliased, so the loops vectorise without changing a bit.
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_bases.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::sim::climate {

// Branch-free forms of the tile tests and of std::min, so the loops over them
// vectorise; each gives the same result as its plain counterpart for every tile
// kind (and min_value the same NaN behaviour as std::min).
inline std::uint32_t lane_mask(bool b) { return 0u - static_cast<std::uint32_t>(b); }

[[gnu::always_inline]] inline float base_oxygen_lanewise(std::uint8_t kind) {
    const std::uint32_t k = kind;
    const std::uint32_t air = lane_mask(k == 0);
    const std::uint32_t tunnel = lane_mask(k == 7);
    const std::uint32_t chamber = lane_mask(k == 8);
    const std::uint32_t water = lane_mask(k == 9);
    const std::uint32_t soil = ~(air | tunnel | chamber | water);
    const auto bits = [](Tile t) { return std::bit_cast<std::uint32_t>(base_oxygen(t)); };
    return std::bit_cast<float>((air & bits(Tile::Air)) | (tunnel & bits(Tile::Tunnel)) |
                                (chamber & bits(Tile::Chamber)) | (water & bits(Tile::Water)) |
                                (soil & bits(Tile::Stone)));
}

constexpr auto kind_byte(Tile t) { return static_cast<std::uint8_t>(t); }
// Comparisons joined with `|` on integers, not `||`: no branch, so the loops over them vectorise.
constexpr unsigned is(std::uint8_t k, Tile t) { return k == kind_byte(t) ? 1u : 0u; }
[[gnu::always_inline]] inline bool is_open_lanewise(std::uint8_t k) {
    return (is(k, Tile::Air) | is(k, Tile::Tunnel) | is(k, Tile::Chamber)) != 0u;
}
// One unsigned range test: GCC leaves the loop of the microbes' growth unvectorised when the
// two kinds are tested apart and joined.
static_assert(kind_byte(Tile::Chamber) == kind_byte(Tile::Tunnel) + 1);
[[gnu::always_inline]] inline bool is_tunnel_or_chamber_lanewise(std::uint8_t k) {
    return static_cast<std::uint32_t>(k) - kind_byte(Tile::Tunnel) <= 1u;
}
// Tile kinds as their bytes: the compiler vectorises over bytes, not over the enum.
inline const std::uint8_t* kind_bytes(std::span<const Tile> tiles) {
    return reinterpret_cast<const std::uint8_t*>(tiles.data());
}
[[gnu::always_inline]] inline float min_value(float a, float b) { return b < a ? b : a; }

// ---- Whole runs of tiles: restrict-qualified parameters (not locals, which GCC does
// not trust) tell the compiler the layers never overlap, so no runtime alias checks.

// Oxygen and carbon dioxide a quarter of the way back to their bases.
template <std::size_t N>
[[gnu::always_inline]] inline void relax_gases_kernel(
    const std::uint8_t* __restrict__ kind, float* __restrict__ o2, float* __restrict__ co2) {
    for (std::size_t i = 0; i < N; ++i) {
        const float o = base_oxygen_lanewise(kind[i]);
        o2[i] += (o - o2[i]) * 0.25f;
        co2[i] += ((1.0f - o) * 0.35f - co2[i]) * 0.25f;
    }
}

// Soil stress settles toward its kind's level; organic matter decays.
template <std::size_t N>
[[gnu::always_inline]] inline void settle_soil_kernel(
    const std::uint8_t* __restrict__ kind, float* __restrict__ stress, float* __restrict__ organic) {
    for (std::size_t i = 0; i < N; ++i) {
        const float target = is_open_lanewise(kind[i]) ? 0.12f : 0.72f;
        stress[i] += (target - stress[i]) * 0.03f;
        organic[i] *= 0.999f;
    }
}

[[gnu::always_inline]] inline float microbial_pressure_of(float wet, float organic) {
    return min_value(wet * organic * 1.25f, 1.0f);
}

template <std::size_t N>
[[gnu::always_inline]] inline void microbial_pressure_kernel(
    const float* __restrict__ wet, const float* __restrict__ organic, float* __restrict__ microbes) {
    for (std::size_t i = 0; i < N; ++i) microbes[i] = microbial_pressure_of(wet[i], organic[i]);
}

// Wet, dirty tunnels and chambers breed microbes a little beyond the pressure they have.
[[gnu::always_inline]] inline float grown_microbes(std::uint8_t kind, float wet, float organic, float m) {
    const bool grows = is_tunnel_or_chamber_lanewise(kind) & (wet >= 0.72f) & (organic >= 0.15f) & (m < 0.6f);
    const float grown = min_value(m + 0.01f, 0.6f);
    return grows ? grown : m;
}

template <std::size_t N>
[[gnu::always_inline]] inline void grow_microbes_kernel(const std::uint8_t* __restrict__ kind,
    const float* __restrict__ wet, const float* __restrict__ organic, float* __restrict__ microbes) {
    for (std::size_t i = 0; i < N; ++i)
        microbes[i] = grown_microbes(kind[i], wet[i], organic[i], microbes[i]);
}

// Every tile of a row gets the row's value: a constant trip count (the row but its last
// two tiles, 138 times four) so the fill vectorises, then the two.
[[gnu::always_inline]] inline void fill_row(float* __restrict__ row, float value) {
    constexpr std::size_t kWhole = WORLD_W - WORLD_W % 4;
    for (std::size_t i = 0; i < kWhole; ++i) row[i] = value;
    for (std::size_t i = kWhole; i < WORLD_W; ++i) row[i] = value;
}

// ---- Single tiles, where ants, food and corpses are.

inline void breathe_at(float& oxygen, float& carbon_dioxide, bool ventilating) {
    oxygen = std::max(oxygen - 0.002f, 0.0f);
    carbon_dioxide = std::min(carbon_dioxide + 0.003f, 1.0f);
    if (ventilating) {
        oxygen = std::min(oxygen + 0.028f, 1.0f);
        carbon_dioxide = std::max(carbon_dioxide - 0.032f, 0.0f);
    }
}

// Food and corpses enrich their tile; an ant at hygiene work cleans its own.
inline void enrich_organic(float& organic) { organic = std::min(organic + 0.08f, 1.0f); }
inline void clean_organic(float& organic) { organic = std::max(organic - 0.18f, 0.0f); }

// The tile an ant or an item stands on, clamped into the grid.
inline std::size_t ant_tile_index(Vec2f p) {
    const std::uint64_t x = std::min<std::uint64_t>(position_to_tile(p.x), WORLD_W - 1);
    const std::uint64_t y = std::min<std::uint64_t>(position_to_tile(p.y), WORLD_H - 1);
    return flat_index(x, y);
}
inline std::size_t item_tile_index(TileXY t) {
    return flat_index(std::min<std::size_t>(t.x, WORLD_W - 1), std::min<std::size_t>(t.y, WORLD_H - 1));
}
inline bool has_state(const AntColumns& c, std::size_t j, AntState s) {
    return j < c.states.size() && c.states[j] == s;
}

}  // namespace zorvane::sim::climate
