#pragma once
// Foraging and surface steps of one ant: finding food on the surface, following
// and laying trails, climbing out of the nest, coming home, closing in on a target.
//   ants.state[i] = behavior::step_return_home(grid, ants, pheromones.trail, nest.x, nest.y, i);
// A step moves the ant at most one tile and returns its next state; the caller
// stores it and logs the events. Whether a step draws from `rng` is part of its result.
// A step that walks toward a goal reads its search orders from `orders` where given (in a
// tick, the site's kept ones), else works them out afresh: the same steps either way.
#include "sim/grid/distance_field.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/search_orders.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/food_index.hpp"
#include "core/random.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zorvane::sim::behavior {

// What a crop holds. A crop this full has no room, so its ant passes food by: it neither
// turns to eat nor heads for food it sees or remembers.
inline constexpr std::uint8_t kCropCapacity = 10;
// What a forager takes from the granary for a trip: enough to live on, with room for food.
inline constexpr std::uint8_t kTripRation = 5;

// Larger is preferred: protein while larvae wait to be fed, else honeydew.
[[nodiscard]] std::uint8_t food_preference(FoodKind kind, bool unfed_larvae);

// The food lookups below take the table's tile index when the caller keeps one (the ant
// phase does) and walk the whole table without it; both give the same answer.

// The first non-empty item found on the ant's tile or a neighbour, tiles taken
// in the order own, right, left, below, above, then the diagonals.
[[nodiscard]] std::optional<std::size_t> adjacent_food(
    const Foods& foods, std::uint64_t x, std::uint64_t y, const FoodTileIndex* index = nullptr);

// The most preferred non-empty item within one tile of (x, y); ties go to the
// smaller id, then to the earlier item.
[[nodiscard]] std::optional<std::size_t> preferred_adjacent_food(const Foods& foods, std::uint64_t x,
    std::uint64_t y, bool unfed_larvae, const FoodTileIndex* index = nullptr);

// Whether a non-empty item lies within `range` tiles of (x, y), king's moves.
[[nodiscard]] bool food_within(const Foods& foods, std::uint64_t x, std::uint64_t y, std::int64_t range,
    const FoodTileIndex* index = nullptr);

// What a trail-following ant sees at a move: the trail, plus three quarters of
// the other colonies' trails, less a half where the ground is waterlogged.
[[nodiscard]] float trail_follow_score(
    const Pheromones& pheromones, std::span<const std::uint8_t> waterlogged, TileCoord tile);

// Top rows only: Feed beside food (no move, no draw), else one step toward a
// visible item or the remembered tile in the top rows (down one row below them when no step
// along them comes nearer), else along the trail or a wander. A thirsty ant heads for its
// water instead, and one with a full crop passes food by.
[[nodiscard]] AntState step_surface_search(const Grid& grid, Ants& ants, const Foods& foods,
    const Pheromones& pheromones, std::optional<TileXY> food_memory, std::optional<TileXY> water_memory,
    bool seeking_water, bool unfed_larvae, std::size_t index, core::SimRng& rng,
    std::span<const std::uint8_t> waterlogged, const FoodTileIndex* food_index = nullptr);

// Below the top rows: the step up into them that comes nearest the food in sight, taken only
// when it is nearer than the ant stands; false (no move, no draw) without one. A climb by the
// surface field alone always came out on the same rim of a shaft, from which no step along
// the rows came nearer food lying past the other rim.
bool step_climb_toward_food(const Grid& grid, Ants& ants, const Foods& foods, bool unfed_larvae,
    std::size_t index, const FoodTileIndex* food_index = nullptr);

// One step up, as close to the exit column as the moves allow.
void step_forager_climb(const Grid& grid, Ants& ants, std::uint16_t target_column, std::size_t index);

// A food-carrying ant marks its tile on the trail on every call (never outside
// the grid); arrival is within four tiles of home in both directions.
[[nodiscard]] AntState step_return_home(const Grid& grid, Ants& ants, PheromoneField& trail,
    std::uint16_t home_x, std::uint16_t home_y, std::size_t index, SearchOrders* orders = nullptr);

// One step closer to the target, never straight back unless that is the only move.
void step_soldier_pursue(
    const Grid& grid, Ants& ants, std::size_t index, std::uint16_t target_x, std::uint16_t target_y);

}  // namespace zorvane::sim::behavior
