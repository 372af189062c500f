#pragma once
// The phases of one colony tick that live outside the tick's own file, each a
// free function over the World and the tick's working values.
//   world::run_ant_phase(w, ctx);  world::run_hourly_jobs(w, ctx);
// Only World::tick_with_scope (and the shared-site scheduler) call these, in the
// fixed phase order; none of them advances the site's tick counter.
#include "sim/world/world.hpp"

namespace zorvane::sim::world {

// Applies one queued world command (place food, set or clear a dig mark).
void apply_command(World& w, const Command& command);

// Phase 6: the pre-pass, then each ant's body and, unless resting, its role
// rules and behaviour step, in index order.
void run_ant_phase(World& w, TickContext& ctx);

// Phase 8: on hourly ticks the queen lays and the colony eats and drinks.
void run_hourly_jobs(World& w, TickContext& ctx);

// Phase 9: ants die, corpses are laid and (owning the site) age.
void run_deaths_and_corpses(World& w, TickContext& ctx);

// Phase 10: brood develops, pupae eclose, alates take their nuptial flight.
void run_brood_development(World& w, TickContext& ctx);

// Phase 11 (owning the site): the colony's predators act.
void run_colony_predators(World& w, TickContext& ctx);

// Phase 12 (owning the site): crowding, brood capacity, the granary threshold
// event and the colony's end-of-tick bookkeeping.
void run_end_of_tick(World& w, TickContext& ctx);

// Queues an event about the colony as a whole: at its nest site, with its id
// as the payload's colony and nothing else.
void queue_colony_event(Colony& colony, std::uint64_t tick, idle::EventKind kind);

// An open tile below the surface rows in the nest's area (behavior::in_nest_area): as much the
// ants' home, to wait out winter or weather and to eat from the stores, as the few tiles round
// the nest's centre, where no more than four ants stand on a tile.
[[nodiscard]] bool sheltered_in_nest(const World& w, std::int64_t x, std::int64_t y);

// Whether some corpse in the nest's area is old enough, not in the midden and not carried.
[[nodiscard]] bool has_carriable_corpse(const Corpses& corpses, TileXY nest);

// Breadth-first over the playable area from the start (never itself a
// candidate): the nearest open foothold tile whose count is below capacity.
[[nodiscard]] std::optional<TileXY> nearest_traversable_tile_with_global_capacity(const Grid& grid,
    std::uint16_t width, std::uint16_t height, std::uint16_t start_x, std::uint16_t start_y,
    const TileOccupancy& occupancy, std::uint64_t capacity);
// The same search with the counts held per tile (kTileCount entries, flat index).
[[nodiscard]] std::optional<TileXY> nearest_traversable_tile_with_global_capacity(const Grid& grid,
    std::uint16_t width, std::uint16_t height, std::uint16_t start_x, std::uint16_t start_y,
    std::span<const std::uint32_t> counts, std::uint64_t capacity);

}  // namespace zorvane::sim::world
