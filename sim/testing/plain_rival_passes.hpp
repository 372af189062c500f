#pragma once
// The shared site's rival passes written plainly: each colony's rival trail summed over whole
// layers, every other colony in order, and the contacts found by testing every pair of ants;
// and a shared tick that runs them in place of the tick's own. The tick's passes skip what
// cannot change a bit; tests hold them to these, and benchmarks time both.
//   Ecosystem plain = eco;  ecosystem_test::plain_rival_trails(plain);  eco.build_rival_trails();
//   plain = ecosystem_test::plain_shared_tick(std::move(plain));  // as Ecosystem::try_tick with 2+ colonies
//   ecosystem_test::raid_rival_nests(eco, 7);  EXPECT_EQ(site_state_hash(a), site_state_hash(b));
// Only for tests and benchmarks. plain_shared_tick keeps the scheduler's phases in its order:
// a phase added to the scheduler must be added here too, or the lockstep tests part at once.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/scent_layer.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/testing/settled_ant.hpp"
#include "sim/world/tick/colony_tick.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorvane::sim::ecosystem_test {

// Each colony's rival trail: +0, plus each other colony's trail in colony order, tile by tile.
[[nodiscard]] inline std::vector<std::vector<float>> plain_rival_sums(const Ecosystem& eco) {
    const std::size_t n = eco.colonies.size();
    std::vector<std::vector<float>> sums(n, std::vector<float>(kTileCount, 0.0f));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const std::vector<float>& trail = eco.colonies[j].pheromones.trail.values.floats();
            for (std::size_t t = 0; t < kTileCount; ++t) sums[i][t] = sums[i][t] + trail[t];
        }
    }
    return sums;
}

// Every colony's auxiliary layer set to its plain sum.
inline void plain_rival_trails(Ecosystem& eco) {
    std::vector<std::vector<float>> sums = plain_rival_sums(eco);
    for (std::size_t i = 0; i < sums.size(); ++i)
        eco.colonies[i].pheromones.auxiliary = ScentLayer(std::move(sums[i]));
}

// Every ant of each colony against every ant of each later colony.
inline void plain_rival_contacts(Ecosystem& eco) { eco.resolve_rival_contacts_by_full_scan(); }

// One shared tick of two or more colonies, the scheduler's phases in its order, with the plain
// rival passes.
[[nodiscard]] inline Ecosystem plain_shared_tick(Ecosystem ecosystem) {
    Ecosystem eco = std::move(ecosystem);
    const bool unit_start = eco.site.on_unit_boundary();
    eco.sort_colonies();
    std::vector<ColonyTickNote> notes;
    bool any_had_ants = false;
    for (const Colony& c : eco.colonies) {
        notes.push_back({c.colony_id, c.ants.size() != 0, c.granary});
        any_had_ants = any_had_ants || c.ants.size() != 0;
    }
    std::vector<AntColumns> columns;
    for (const Colony& c : eco.colonies) columns.push_back({c.ants.position, c.ants.state});
    const WeatherKind weather_before = eco.site.current_weather();
    const auto season_before = static_cast<std::uint8_t>(eco.site.clock.season());
    eco.site.begin_tick(columns);
    columns.clear();
    Ecosystem::queue_shared_site_transition_events(eco.colonies, eco.site.tick, weather_before,
        eco.site.current_weather(), season_before, static_cast<std::uint8_t>(eco.site.clock.season()));

    eco.reset_shared_site_claims();
    eco.settle_own_ground();
    plain_rival_trails(eco);

    const std::size_t count = eco.colonies.size();
    const std::size_t first = static_cast<std::size_t>(eco.site.tick % count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t index = (first + k) % count;
        World w = World::from_parts(std::move(eco.site), std::move(eco.colonies[index]));
        w.tick_with_scope(false, false);
        auto [site, colony] = World::into_parts(std::move(w));
        eco.site = std::move(site);
        eco.colonies[index] = std::move(colony);
    }

    if (unit_start && eco.site.clock.units % kUnitsPerHour == 0) eco.grow_shared_hourly_food();
    plain_rival_contacts(eco);
    eco.tick_shared_predators();
    eco.prune_shared_corpses();
    eco.enforce_global_ant_tile_capacity();
    eco.enforce_shared_brood_and_food_caps();
    world::advance_site_clock(eco.site);

    bool any_ants = false;
    for (const Colony& c : eco.colonies) any_ants = any_ants || c.ants.size() != 0;
    return Ecosystem::finalize_colony_publications(std::move(eco), notes, any_had_ants && !any_ants);
}

// The state hash of the whole site, as a session holding its first colony active gives it.
[[nodiscard]] inline std::uint64_t site_state_hash(const Ecosystem& eco) {
    if (eco.colonies.empty()) core::fatal("a site without colonies has no session hash");
    auto split = Ecosystem::into_active_session(Ecosystem(eco), eco.colonies.front().colony_id);
    if (!split) core::fatal("a site's first colony is not on it");
    return split->second.state_hash_with_active(split->first);
}

// Raiders: 25 weak foragers of every colony set down around the next colony's nest, and scent
// laid over rows every colony shares, so that contacts and overlapping trails come at once.
inline void raid_rival_nests(Ecosystem& eco, std::uint64_t seed) {
    core::SimRng rng = core::SimRng::from_seed(seed);
    const std::size_t n = eco.colonies.size();
    for (std::size_t k = 0; k < n; ++k) {
        Colony& c = eco.colonies[k];
        const TileXY target = eco.colonies[(k + 1) % n].nest_site;
        for (int a = 0; a < 25; ++a) {
            const std::uint64_t x = target.x + rng.draw_u64() % 7 - 3;
            const std::uint64_t y = target.y + rng.draw_u64() % 5 - 2;
            (void)testing::settled_ant(c.ants, c.colony_id, x, y, Role::Forager);
            c.ants.health[c.ants.size() - 1] = 0.05f + rng.unit_f32() * 0.3f;
        }
        ScentLayer& trail = c.pheromones.trail.values;
        for (std::size_t y = 30; y < 45; ++y) {
            for (std::size_t x = 0; x < WORLD_W; x += 1 + rng.draw_u64() % 5)
                trail[flat_index(x, y)] = rng.unit_f32();
        }
    }
}

}  // namespace zorvane::sim::ecosystem_test
