#pragma once
// Pieces the shared site's phases have in common: the alarm and the death of an
// ant, the search for a tile with room, and the shares of the food found during
// an absence.
//   if (chebyshev_i32(a, b) < 2) ecosystem::die_on_shared_site(site, colony, i, tile, cause, tick);
// A death removes the ant by swap: the colony's last ant takes index i.
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/ants.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::ecosystem {

// Health at or below this is death.
inline constexpr float kDeadHealth = 1.1920929e-07f;

// The colony's alarm at the tile rises by 8 (capped at 8); the colony's and the
// ant's alarm counts grow by one. A tile off the layer is a broken invariant.
void raise_alarm(Colony& colony, std::size_t ant, TileXY at);

// world::bury_ant on the site's corpses, the corpse's origin being the colony.
// Events and the death count stay with the caller.
world::BuriedAnt bury_on_shared_site(SharedEcology& site, Colony& colony, std::size_t i, TileXY tile);

// world::record_ant_death on the site's corpses, the corpse's origin being the colony.
void die_on_shared_site(SharedEcology& site, Colony& colony, std::size_t i, TileXY tile,
    idle::EventCause cause, std::uint64_t tick);

// The nearest tile to `start`, breadth-first over the width x height area (cut
// to the grid; up, left, right, down), that an ant can stand on and whose count
// is below `capacity`; the start itself never qualifies. The same search as
// world::nearest_traversable_tile_with_global_capacity, over the flat scratch
// counts instead of an ordered map, so that a tick's caps do not allocate.
[[nodiscard]] std::optional<TileXY> nearest_tile_with_room(const Grid& grid, std::uint16_t width,
    std::uint16_t height, TileXY start, const world::TileCounts& counts, std::uint32_t capacity,
    world::TileSearch& search);

// Shares of `delivered` food units among colonies asking for `demands`: each
// its floor of the proportional share (never above its demand), then what is
// left one unit at a time in one pass from colony (tick mod count), to colonies
// still short of their demand.
[[nodiscard]] std::vector<std::uint32_t> share_offline_food(
    std::span<const std::uint32_t> demands, std::uint32_t delivered, std::uint64_t tick);

}  // namespace zorvane::sim::ecosystem
