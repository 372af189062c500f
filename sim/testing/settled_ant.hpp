#pragma once
// The ant the scenes place by hand: wandering at the centre of a tile, with a small crop, a
// lifespan no test outlives and middling boldness, so that only what a test sets decides.
//   const AntId a = testing::settled_ant(w.ants, w.colony_id, 40, 50, Role::Forager);
// Only for tests and benchmarks; `lineage` is the one trait the scenes tell apart.
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"

#include <cstdint>

namespace zorvane::sim::testing {

inline AntId settled_ant(
    Ants& ants, ColonyId colony, std::uint64_t x, std::uint64_t y, Role role, std::uint32_t lineage = 1) {
    return ants.spawn_with_lifespan_boldness_and_lineage_for_colony(role, AntState::Wander, 5, 1'000'000,
        AntTraits{0.5f, lineage, colony}, tile_centre(x), tile_centre(y));
}

}  // namespace zorvane::sim::testing
