#pragma once
// The phases of the colony tick that World::tick_with_scope runs itself, one
// function each, so each can be run alone on a small scene.
//   TickContext ctx{...};  world::run_pheromones_and_daily_upkeep(w, ctx);
// Only the tick calls them in play, in its fixed order; none of them moves the
// site's tick counter except advance_site_clock.
#include "sim/world/world.hpp"

namespace zorvane::sim::world {

// Phase 1: the whole queue is taken, left empty, and applied in order.
void apply_pending_commands(World& w);
// Phase 2 (owning the site): food claims cleared, corpse carry flags rebuilt
// from this World's ants.
void reset_site_claims(World& w);
// Phase 3 (advancing the environment): the site's begin_tick, and the weather
// then the season change events it caused.
void begin_environment_tick(World& w, const TickContext& ctx);
// Phase 4: brood on waterlogged tiles moves to the nearest dry foothold that
// holds at most seven items.
void rehome_flooded_brood(World& w);
// Phase 5: evaporation, spreading every fifth tick, the nest scent, and on the
// first unit of a day the role recomputation and the damp granary check.
void run_pheromones_and_daily_upkeep(World& w, const TickContext& ctx);
// Step 5.5 alone: damp ground around the nest spoils part of the granary.
void check_damp_granary(World& w, const TickContext& ctx);
// Phase 7: sand refills, stressed soil collapses, navigation is rebuilt when a
// tile changed in phase 6 or here.
void run_collapses(World& w, TickContext& ctx);
// Phase 13 (advancing the environment): the hourly weather state on a unit
// boundary, then the tick counter (saturating).
void advance_site_clock(SharedEcology& site);

}  // namespace zorvane::sim::world
