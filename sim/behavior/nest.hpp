#pragma once
// Nest-work steps of one ant: feeding larvae, carrying brood to a comfortable
// spot, hauling spoil out, clearing corpses, guarding the nest, eating at food.
//   ants.state[i] = behavior::step_carry_brood(grid, ants, brood, temperature, nest.x, nest.y, alarm, i);
// A step moves the ant at most one tile and returns its next state (step_feed an
// outcome) for the caller to store and log; a bad ant index or short column is fatal.
// A step that walks toward a goal reads its search orders from `orders` where given (in a
// tick, the site's kept ones), else works them out afresh: the same steps either way.
#include "sim/grid/distance_field.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/search_orders.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/food_index.hpp"
#include "sim/tables/ids.hpp"
#include "core/random.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::sim::behavior {

// Fields in record order.
struct FeedOutcome {
    bool fed = false;
    std::uint32_t food_id = 0;
    TileXY food_tile{};
    std::uint16_t taken = 0;
    std::uint16_t remaining = 0;  // the item's amount after taking
    AntState next_state = AntState::SurfaceSearch;
    friend constexpr bool operator==(const FeedOutcome&, const FeedOutcome&) = default;
};

// How well a tile suits brood of this stage: comfort temperature (a layer value
// v reads as v * 24 + 14 degrees, 14 beyond the layer), depth against the nest
// row, distance past ten tiles from the nest, and alarm. Higher is better.
[[nodiscard]] float brood_site_score(std::span<const float> temperature, const PheromoneField& alarm,
    BroodStage stage, TileXY tile, TileXY nest);

// Feeds an unfed larva on or beside the ant's tile (one crop unit each), else
// walks toward the nearest unfed larva; FindBrood when none is left.
[[nodiscard]] AntState step_feed_larva(
    const Grid& grid, Ants& ants, Brood& brood, std::size_t index, SearchOrders* orders = nullptr);

// No tile keeps more of a colony's ants than this (the end of a tick spreads the rest), nor more
// brood items than that (the rest are moved to the nearest tile with room).
inline constexpr std::uint32_t kAntsPerTile = 4;
inline constexpr std::uint32_t kBroodPerTile = 8;

// Carries the item toward the best-scoring tile of the 5 x 5 window where it could be set down
// (a foothold the colony's ants and brood do not fill, or the carrier's own tile); PlaceBrood
// once the ant stands on it (the item's tile is then left as it was), or when no step brings the
// ant closer to it.
[[nodiscard]] AntState step_carry_brood(const Grid& grid, Ants& ants, Brood& brood,
    std::span<const float> temperature, std::uint16_t nest_x, std::uint16_t nest_y,
    const PheromoneField& alarm, std::size_t index, SearchOrders* orders = nullptr);

// Sets the item down, first stepping into a damper dug neighbour when the tile is dry.
[[nodiscard]] AntState step_place_brood(const Grid& grid, Ants& ants, Brood& brood, std::size_t index);

// Climbs with the load and dumps it in the surface band, counting it in `spoil_heap`.
[[nodiscard]] AntState step_carry_spoil(const Grid& grid, Ants& ants, const DistField& surface_field,
    std::uint32_t& spoil_heap, std::size_t index);

// The columns a colony keeps and defends, within this many of its nest site's column, from
// the surface down: a corpse there is its builders' to carry away, whichever colony it came
// from, and its soldiers go for alarm and predators there. Beyond it they are not the
// colony's business: fetching and chasing them sent workers into their rivals' nests.
inline constexpr std::int64_t kNestAreaReach = 20;
[[nodiscard]] bool in_nest_area(std::int64_t x, TileXY nest);

// Walks to the nearest old, unplaced, uncarried corpse in the nest's area and picks it
// up; one that cannot be approached is marked placed and never sought again.
[[nodiscard]] AntState step_find_corpse(const Grid& grid, Ants& ants, Corpses& corpses, TileXY nest,
    std::size_t index, SearchOrders* orders = nullptr);

// Carries the corpse to the drop tile, or drops it where the ant gets stuck.
[[nodiscard]] AntState step_carry_corpse(const Grid& grid, Ants& ants, Corpses& corpses, std::uint16_t drop_x,
    std::uint16_t drop_y, std::size_t index, SearchOrders* orders = nullptr);

// Near the centre under alarm the ant closes in on it (no draw); otherwise it wanders.
void step_nurse_wander_protective(const Grid& grid, Ants& ants, std::size_t index, core::SimRng& rng,
    const PheromoneField& alarm, std::uint16_t centre_x, std::uint16_t centre_y,
    SearchOrders* orders = nullptr);

// Tops the crop up to 10 from the preferred item within one tile. The colony
// claims an unclaimed item even when it takes nothing; another colony's item
// is never eaten from. A tile index given is used for the lookup and kept in step
// when the item is used up.
[[nodiscard]] FeedOutcome step_feed(Ants& ants, Foods& foods, ColonyId colony, bool unfed_larvae,
    std::size_t index, FoodTileIndex* food_index = nullptr);

}  // namespace zorvane::sim::behavior
