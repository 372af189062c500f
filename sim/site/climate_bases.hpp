#pragma once
// What the climate layers and their per-tile kernels both start from: the gases a tile of each
// kind relaxes toward, and one colony's ant columns as the climate steps read them.
//   const float o2 = base_oxygen(Tile::Tunnel);  const AntColumns ants{positions, states};
// Only constants and views: the layers live in climate_fields, the arithmetic in climate_kernels.
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace zorvane::sim {

// Oxygen a tile relaxes toward, by tile kind: open air is rich, packed soil poor.
inline constexpr std::array<float, kTileKindCount> kBaseOxygen = {
    0.95f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.72f, 0.58f, 0.32f};

[[nodiscard]] constexpr float base_oxygen(Tile t) {
    const auto k = static_cast<std::uint8_t>(t);
    return k < kTileKindCount ? kBaseOxygen[k] : 0.95f;
}
[[nodiscard]] constexpr float base_carbon_dioxide(Tile t) { return (1.0f - base_oxygen(t)) * 0.35f; }

// One colony's ant columns; a shared site passes one entry per colony. An ant
// past the end of `states` counts as idle.
struct AntColumns {
    std::span<const Vec2f> positions;
    std::span<const AntState> states;
};

}  // namespace zorvane::sim
