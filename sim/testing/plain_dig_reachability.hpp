#pragma once
// The dig reachability check run plainly: two whole-grid distance fields from the top eight
// rows, one before and one after the tile turns to Tunnel, compared tile by tile; the reference
// that digging::dig_keeps_surface_reachability is held to, answer and side effects alike.
//   const bool keeps = testing::dig_keeps_surface_reachability_plain(grid, x, y);
// Only for tests and benchmarks. It sets the tile and restores it through Grid::set_tile, as
// the check does, so open move masks log the same two changes.
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvane::sim::testing {

[[nodiscard]] inline bool dig_keeps_surface_reachability_plain(Grid& grid, std::uint16_t x, std::uint16_t y) {
    constexpr std::uint32_t kSourceRows = 8;
    thread_local DistField before;
    thread_local DistField after;
    const Tile kind = grid.tile(x, y);
    before.rebuild_from_rows(grid, 0, kSourceRows);
    grid.set_tile(x, y, Tile::Tunnel);
    after.rebuild_from_rows(grid, 0, kSourceRows);
    grid.set_tile(x, y, kind);
    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (before.dist[i] != kUnreached && after.dist[i] == kUnreached) return false;
    }
    return true;
}

}  // namespace zorvane::sim::testing
