#pragma once
// The bounded searches of digging and walking run plainly, walking the ground afresh on every
// call: the references that the searches the behaviour runs (off the shared search order and a
// cache of dig sites) are held to.
//   EXPECT_EQ(behavior::bfs_step_toward(g, 10, 40, 30, 40), behavior::bfs_step_toward_plain(g, 10, 40, 30,
//   40));
// Only for tests and benchmarks: they are defined beside the searches they mirror, whose wall
// judge they share, and no header of the program declares them.
#include "sim/behavior/dig.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace zorvane::sim::behavior {

// bfs_best_reachable_dig without the search order or a cache of sites.
[[nodiscard]] std::optional<DigSite> bfs_best_reachable_dig_plain(const Grid& grid,
    std::uint16_t playable_width, std::uint16_t playable_height, const Ants& ants,
    std::span<const std::uint8_t> dig_marks, float dig_factor, bool marks_present, std::uint64_t start_x,
    std::uint64_t start_y, std::span<const std::uint8_t> waterlogged,
    const digging::CrowdingField* crowding = nullptr);

// bfs_step_toward run in full, without the search order.
[[nodiscard]] std::optional<TileCoord> bfs_step_toward_plain(const Grid& grid, std::uint64_t start_x,
    std::uint64_t start_y, std::uint16_t target_x, std::uint16_t target_y);

}  // namespace zorvane::sim::behavior
