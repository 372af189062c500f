#pragma once
// The queen's standing in her colony: whether she lives, how far her age has
// raised the colony's ambitions, and the granary capacity that follows from it.
//   std::uint32_t k = world::granary_capacity(w);   // 9,999 .. 99,990
// Pure reads of the World; the ramp is exact integer arithmetic, never floats.
#include "sim/world/world.hpp"

#include <cstdint>

namespace zorvane::sim::world {

// The queen's handle names a live ant.
[[nodiscard]] bool queen_alive(const World& w);

// 0 for a queen up to one year old, rising as a smoothstep to 1,800 at five
// years: floor(1,800 t^2 (3L - 2t) / L^3) with L four years and t her age past
// the first year, clamped to [0, L]. 0 when the queen is not alive.
[[nodiscard]] std::uint32_t queen_age_ramp(const World& w);
// The same for a queen age in clock units.
[[nodiscard]] std::uint32_t queen_age_ramp_for_age(std::uint32_t age_units);

// Stores the colony keeps at most (a forager's unload stops there): 9,999
// without a live queen, else (A x 9,999 + 1,999,800) / 200 with A the ramp.
[[nodiscard]] std::uint32_t granary_capacity(const World& w);

}  // namespace zorvane::sim::world
