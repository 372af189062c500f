#pragma once
// The default world after a number of simulated days, built once per bench process
// and shared by every benchmark that measures something on it.
//   const World& w = bench::default_world_after_days(14);  // about a minute the first time
// Only days 0 (the world as built), 1, 14 and 365 are kept (the year takes minutes the first
// time); the worlds are never changed once built: copy one to tick it.
#include "sim/tables/species.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <cstdint>

namespace zorvane::bench {

inline constexpr std::uint64_t kDefaultSeed = sim::kDefaultWorldSeed;
inline constexpr std::uint64_t kTicksPerDay = 14'400;  // one tick per clock unit

[[nodiscard]] inline const sim::World& default_world_after_days(std::uint64_t days) {
    static const sim::World day0 = sim::World::new_populated_for_species_and_colony(
        kDefaultSeed, sim::SpeciesId::LasiusNiger, sim::ColonyId{1});
    if (days == 0) return day0;
    static const sim::World day1 = [] {
        sim::World w = day0;
        for (std::uint64_t t = 0; t < kTicksPerDay; ++t) w.tick_with_scope(true, true);
        return w;
    }();
    if (days == 1) return day1;
    static const sim::World day14 = [] {
        sim::World w = day1;
        for (std::uint64_t t = kTicksPerDay; t < 14 * kTicksPerDay; ++t) w.tick_with_scope(true, true);
        return w;
    }();
    if (days == 14) return day14;
    static const sim::World day365 = [] {
        sim::World w = day14;
        for (std::uint64_t t = 14 * kTicksPerDay; t < 365 * kTicksPerDay; ++t) w.tick_with_scope(true, true);
        return w;
    }();
    return day365;
}

}  // namespace zorvane::bench
