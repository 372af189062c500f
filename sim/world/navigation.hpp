#pragma once
// The World's navigation upkeep and small site queries: the nest tiles a
// colony's home field grows from, the rebuild of both distance fields, tile
// temperatures, and the nearest tile with room under a per-tile limit.
//   std::vector<TileXY> seeds = world::nest_home_seeds(nest.x, nest.y, width, height);
// The box is clipped to the playable area, so a nest near an edge gives fewer
// tiles, and a nest outside it can give none. The World operations themselves
// are declared with the World; the free queries of the tick are in world/tick/phases.hpp.
#include "sim/grid/distance_field.hpp"
#include "sim/tables/ants.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim {
struct Colony;
}

namespace zorvane::sim::world {

// Reach of the home box on each side of the nest tile.
inline constexpr std::int32_t kNestSeedRadius = 4;

// Rows 0..7 are the exposed surface the surface field grows from.
inline constexpr std::uint32_t kSurfaceSourceRows = 8;

// A corpse may be carried to the midden once it has lain this many ticks.
inline constexpr std::uint32_t kCorpseCarryAge = 2'400;

// The tiles of the 9 x 9 box around the nest that lie in the playable area,
// row by row from the top, each row left to right.
[[nodiscard]] std::vector<TileXY> nest_home_seeds(
    std::uint16_t nest_x, std::uint16_t nest_y, std::uint16_t playable_width, std::uint16_t playable_height);
// The same tiles into `out` (emptied first), whose room a tick reuses.
void nest_home_seeds_into(std::uint16_t nest_x, std::uint16_t nest_y, std::uint16_t playable_width,
    std::uint16_t playable_height, std::vector<TileXY>& out);

// The colony's home field, grown from its nest box, and its surface field, from the open rows,
// neither passing dug ground outside its own.
void rebuild_colony_fields(Colony& c, const Grid& grid);

// The columns nearer `nest` than any of `rivals` (a column halfway belongs to both): where
// the colony's way home may pass through dug ground.
[[nodiscard]] ColumnRange own_ground_among(TileXY nest, std::span<const TileXY> rivals);

}  // namespace zorvane::sim::world
