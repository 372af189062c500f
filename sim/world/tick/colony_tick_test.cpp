/*
 * Tests for the colony tick phases, each run alone on a small TickScene through the world::* entry
 * points and checked on the fields it should touch. They cover phases 2, 3, 4, 5 (with the damp
 * granary step), 7 and 13. After these, whole World::tick_with_scope runs check how its two scope
 * flags decide who advances the site tick and clock, and that every event carries the tick read at
 * entry. The last group watches the allocator, to show that a warmed-up tick, and the collapse
 * step once its lists have grown, allocate nothing.
 */
#include "sim/world/tick/colony_tick.hpp"

#include "sim/site/environment.hpp"
#include "sim/tables/species.hpp"
#include "sim/testing/save_support.hpp"
#include "sim/testing/tick_scene.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zorvane::sim {
namespace {

using idle::EventKind;
using testing::TickScene;

// A nest block of damp ground around (100, 40), the moisture every tile of the
// 9 x 9 box reads.
TickScene damp_scene(float moisture) {
    // Only moisture is set here. The nest position the granary check reads comes from the
    // TickScene default, which the event checks below expect at (100, 40).
    TickScene s;
    s.wet_rect(96, 36, 104, 44, moisture);
    return s;
}

// The first seed whose natural weather differs between the weather block that
// ends at `units` - 1 and the one that starts at `units`.
std::uint64_t seed_with_weather_change_at(std::uint64_t units) {
    // The Stone grid only serves to get the biome that from_grid derives from each seed. Returning
    // 0 means no seed below 10'000 changes weather at that unit, so callers assert a non-zero
    // result before using it.
    for (std::uint64_t seed = 1; seed < 10'000; ++seed) {
        const Biome biome = SharedEcology::from_grid(seed, Grid::filled(Tile::Stone)).biome;
        Clock before;
        before.units = units - 1;
        Clock after;
        after.units = units;
        if (environment::weather_at(seed, biome, before) != environment::weather_at(seed, biome, after))
            return seed;
    }
    return 0;
}

// ---- Phase 3 ------------------------------------------------------------------

TEST(TickEnvironment, WeatherThenSeasonEventsCarryTheEntryTickAndTheNest) {
    constexpr std::uint64_t kSeasonStart = 1'296'000;  // Spring ends, Summer begins
    // A seed whose weather changes on the same unit as the season makes begin_environment_tick
    // raise both events in one call, so their order can be checked.
    const std::uint64_t seed = seed_with_weather_change_at(kSeasonStart);
    ASSERT_NE(seed, 0u);
    TickScene s(seed);
    // One unit before the boundary, so begin_tick's single step lands exactly on kSeasonStart.
    s.w.site.clock.units = kSeasonStart - 1;
    s.w.site.tick = 777;
    const TickContext ctx = s.ctx();
    // The expected weather is read from the same pure function the site uses, at the unit
    // begin_tick reaches.
    const WeatherKind after = [&] {
        Clock c = s.w.site.clock;
        c.units = kSeasonStart;
        return environment::weather_at(seed, s.w.site.biome, c);
    }();

    world::begin_environment_tick(s.w, ctx);

    EXPECT_EQ(s.w.site.clock.units, kSeasonStart);
    ASSERT_EQ(s.w.events.size(), 2u);
    const idle::Event& weather = s.w.events[0];
    const idle::Event& season = s.w.events[1];
    // Weather events are expected at a fixed offset of 28 above the WeatherKind value inside
    // EventKind, so reordering either enum breaks this check.
    EXPECT_EQ(static_cast<std::uint8_t>(weather.kind), 28 + static_cast<std::uint8_t>(after));
    EXPECT_EQ(season.kind, EventKind::SeasonSummer);
    for (const idle::Event& e : s.w.events) {
        EXPECT_EQ(e.tick, 777u);
        EXPECT_EQ(e.colony, ColonyId{1});
        EXPECT_EQ(e.x, 100);
        EXPECT_EQ(e.y, 40);
        EXPECT_EQ(e.ant_role, idle::kNoAnt);
    }
    EXPECT_EQ(s.w.site.tick, 777u) << "only the site clock phase moves the tick";
}

// Unit 10 to 11 crosses neither a weather nor a season edge, so the clock moves while the event
// list stays empty.
TEST(TickEnvironment, NoChangeQueuesNothing) {
    TickScene s;
    s.w.site.clock.units = 10;
    world::begin_environment_tick(s.w, s.ctx());
    EXPECT_EQ(s.w.site.clock.units, 11u);
    EXPECT_TRUE(s.w.events.empty());
}

// ---- Phase 2 ------------------------------------------------------------------

TEST(TickSiteClaims, ClaimsClearedAndCarryFlagsFollowTheAnts) {
    TickScene s;
    s.w.site.foods.add(5, 5, FoodKind::Seed);
    // A claim from another colony, which phase 2 must drop whatever its owner.
    s.w.site.foods.claimant[0] = ColonyId{3};
    for (std::uint16_t x = 0; x < 3; ++x) s.w.site.corpses.add_with_origin(x, 5, ColonyId{1});
    s.w.site.corpses.carried[0] = 1;  // stale from the last tick
    const std::size_t a = s.ant_at(1, 1);
    const std::size_t b = s.ant_at(2, 1);
    s.w.ants.carried_corpse[a] = 1;
    // 7 is out of range because the scene holds only three corpses (indices 0 to 2).
    s.w.ants.carried_corpse[b] = 7;  // past the table: ignored

    world::reset_site_claims(s.w);

    EXPECT_FALSE(s.w.site.foods.claimant[0].has_value());
    // The flags are rebuilt from scratch. Index 0 loses its stale 1, index 1 is set by ant a, and
    // index 2 stays 0 because ant b's index is skipped.
    EXPECT_EQ(s.w.site.corpses.carried, (std::vector<std::uint8_t>{0, 1, 0}));
}

// ---- Phase 4 ------------------------------------------------------------------

struct FloodCase {
    const char* name;
    // This many items are placed on (11, 50) before the flooded one, to fill that tile.
    std::size_t full_left;  // brood already lying on (11, 50)
    bool right_flooded;     // (13, 50) waterlogged too
    TileXY expected;
};

TEST(TickFloodedBrood, MovesToTheNearestDryFootholdWithRoom) {
    // (11, 50) and (13, 50) are both one step from the flooded (12, 50). The left one wins while
    // it holds seven items or fewer. Once it holds eight the right one is taken, and with the
    // right one flooded too the search reaches (10, 50), two steps away.
    const FloodCase cases[] = {
        {"the left neighbour is free", 0, false, {11, 50}},
        {"seven items still leave room", 7, false, {11, 50}},
        {"eight items fill the left tile, the right one is next", 8, false, {13, 50}},
        {"left full and right flooded: the search goes on beyond", 8, true, {10, 50}},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.paint(10, 50, 20, 50, Tile::Tunnel).waterlog(12, 50);
        if (c.right_flooded) s.waterlog(13, 50);
        s.brood_at(11, 50, c.full_left);
        s.brood_at(12, 50);
        world::rehome_flooded_brood(s.w);
        EXPECT_EQ(s.w.brood.tile.back(), c.expected);
        // Every item but the last one added started on (11, 50) and must not have moved.
        for (std::size_t i = 0; i + 1 < s.w.brood.size(); ++i) EXPECT_EQ(s.w.brood.tile[i], (TileXY{11, 50}));
    }
}

TEST(TickFloodedBrood, StaysWhenNoDryTileHasRoom) {
    TickScene s;
    // The narrow playable area keeps the search from finding dry tunnel beyond the three painted
    // tiles. (10, 50) is flooded and (11, 50) is full with eight, so nothing qualifies.
    s.w.playable_width = 20;
    s.w.playable_height = 60;
    s.paint(10, 50, 12, 50, Tile::Tunnel).waterlog(12, 50).waterlog(10, 50);
    s.brood_at(11, 50, 8);
    s.brood_at(12, 50);
    world::rehome_flooded_brood(s.w);
    EXPECT_EQ(s.w.brood.tile.back(), (TileXY{12, 50}));
    // The count of its own tile was restored: a second flooded item finds the same.
    world::rehome_flooded_brood(s.w);
    EXPECT_EQ(s.w.brood.tile.back(), (TileXY{12, 50}));
}

TEST(TickFloodedBrood, DryBroodIsLeftAlone) {
    TickScene s;
    s.paint(10, 50, 20, 50, Tile::Tunnel);
    // Nine items on one dry tile is more than the seven a target may hold. That limit only applies
    // when choosing a new home, so dry brood stays where it is.
    s.brood_at(12, 50, 9);
    world::rehome_flooded_brood(s.w);
    for (const TileXY t : s.w.brood.tile) EXPECT_EQ(t, (TileXY{12, 50}));
}

// ---- Phase 5 ------------------------------------------------------------------

struct EvaporationCase {
    const char* name;
    WeatherKind weather;
    float wind;
    std::uint16_t row;
    float expected_factor;  // of the trail's decay
};

TEST(TickPheromones, SurfaceTrailEvaporatesWithRainAndWind) {
    // The expected trail value is this decay times the weather factor, since each case starts the
    // trail at 1.0.
    const float decay = Pheromones::for_new_colony().trail.decay;
    // Per the cases, rain multiplies the decayed trail by 0.4 on row 10 and leaves row 24 alone. A
    // wind of size 1.0 divides it by 1.5 on rows 10 and 23 whatever the wind's sign. Overcast with
    // no wind leaves the plain decay.
    const EvaporationCase cases[] = {
        {"rain, no wind, surface row", WeatherKind::Rain, 0.0f, 10, 0.4f},
        {"rain does not reach underground", WeatherKind::Rain, 0.0f, 24, 1.0f},
        {"wind 1.0, dry, surface row", WeatherKind::Clear, 1.0f, 10, 1.0f / 1.5f},
        {"wind -1.0 counts by its size", WeatherKind::Clear, -1.0f, 23, 1.0f / 1.5f},
        {"calm and dry", WeatherKind::Overcast, 0.0f, 10, 1.0f},
    };
    for (const EvaporationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        // Tick 1 is not a multiple of 5, so spreading cannot move value out of the checked cell.
        s.w.site.tick = 1;  // no spreading
        s.w.site.forced_weather = static_cast<std::uint8_t>(c.weather);
        s.w.site.wind = c.wind;
        s.w.pheromones.trail.values[flat_index(300, c.row)] = 1.0f;
        s.w.pheromones.alarm.values[flat_index(300, c.row)] = 1.0f;
        TickContext ctx = s.ctx();
        // Off a unit boundary, so the daily upkeep cannot run and alter the scene.
        ctx.unit_boundary = false;
        world::run_pheromones_and_daily_upkeep(s.w, ctx);
        EXPECT_EQ(s.w.pheromones.trail.values[flat_index(300, c.row)], c.expected_factor * decay);
        EXPECT_EQ(s.w.pheromones.alarm.values[flat_index(300, c.row)], s.w.pheromones.alarm.decay)
            << "the weather never touches the alarm";
    }
}

TEST(TickPheromones, SpreadsOnlyOnEveryFifthTick) {
    for (const std::uint64_t tick : {4u, 5u, 6u, 10u}) {
        SCOPED_TRACE(tick);
        TickScene s;
        s.w.site.tick = tick;
        s.w.pheromones.nest.values[flat_index(300, 100)] = 1.0f;
        TickContext ctx = s.ctx();
        ctx.unit_boundary = false;
        world::run_pheromones_and_daily_upkeep(s.w, ctx);
        // Only spreading carries scent into the neighbouring cell, so a value there shows that
        // ticks 5 and 10 spread and ticks 4 and 6 did not.
        EXPECT_EQ(s.w.pheromones.nest.values[flat_index(301, 100)] > 0.0f, tick % 5 == 0);
    }
}

TEST(TickPheromones, NestScentClimbsAndStopsAtTheCap) {
    TickScene s;
    (void)s.queen_at(100, 40);
    const std::size_t nest = flat_index(100, 40);
    float previous = 0.0f;
    for (std::uint64_t t = 1; t < 400; ++t) {
        s.w.site.tick = t;
        TickContext ctx = s.ctx();
        ctx.unit_boundary = false;
        world::run_pheromones_and_daily_upkeep(s.w, ctx);
        const float v = s.w.pheromones.nest.values[nest];
        ASSERT_LE(v, 8.0f);
        // On spreading ticks part of the nest cell leaks to its neighbours, so the exact decay
        // plus 0.05 rule is only checked on the other ticks.
        if (t % 5 != 0) {
            ASSERT_EQ(v, std::min(previous * s.w.pheromones.nest.decay + 0.05f, 8.0f));
        }
        previous = v;
    }
    // 7.999 decayed plus 0.05 would pass 8, so the value can only read 8.0 if the cap clamps it.
    s.w.pheromones.nest.values[nest] = 7.999f;
    s.w.site.tick = 401;
    TickContext ctx = s.ctx();
    ctx.unit_boundary = false;
    world::run_pheromones_and_daily_upkeep(s.w, ctx);
    EXPECT_EQ(s.w.pheromones.nest.values[nest], 8.0f);
}

TEST(TickPheromones, AColonyWithNoAntLeftMarksItsNestNoMore) {
    struct Case {
        const char* name;
        bool queen;
        bool worker;
        bool marks;
    };
    const Case cases[] = {
        {"queen and worker", true, true, true},
        {"the queen alone", true, false, true},
        {"a worker without a queen", false, true, true},
        {"nobody left", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        if (c.queen) (void)s.queen_at(100, 40);
        if (c.worker) (void)s.ant_at(120, 40);
        // Brood alone on the nest tile, so the "nobody left" case shows that brood does not keep
        // the nest marked.
        s.brood_at(100, 40);
        const std::size_t nest = flat_index(100, 40);
        s.w.pheromones.nest.values[nest] = 1.0f;
        s.w.site.tick = 1;  // no spreading
        TickContext ctx = s.ctx();
        ctx.unit_boundary = false;
        world::run_pheromones_and_daily_upkeep(s.w, ctx);
        const float decayed = s.w.pheromones.nest.decay;
        // Any living ant, queen or worker, adds 0.05 after decay. With none the cell only decays.
        EXPECT_EQ(s.w.pheromones.nest.values[nest], c.marks ? decayed + 0.05f : decayed);
    }
    // An empty colony's nest row stays clear, so its passes skip it.
    TickScene s;
    // Eleven ticks with no ants, two of them spreading ticks, must leave row 40 with no scent at
    // all.
    for (std::uint64_t t = 1; t < 12; ++t) {
        s.w.site.tick = t;
        TickContext ctx = s.ctx();
        ctx.unit_boundary = false;
        world::run_pheromones_and_daily_upkeep(s.w, ctx);
    }
    EXPECT_TRUE(s.w.pheromones.nest.values.row_clear(40));
}

struct DampCase {
    const char* name;
    float moisture;
    std::uint32_t granary;
    bool winter;
    std::uint64_t units;
    bool queued;
    std::uint32_t loss;
};

TEST(TickDampGranary, LossesFollowTheMoistureAndTheSeason) {
    // Per the case names, the granary loses 2 per mille at the 0.72 threshold and 20 per mille
    // when soaked outside winter, dropping to 0 and 5 in winter. Fractions round up, with at least
    // one lost, so 2'500 at 5 per mille loses 13 and 3 at 20 per mille loses 1. At 0.86 on 1'000
    // the loss is 11.
    const DampCase cases[] = {
        {"soaked ground, outside winter: 20 per mille", 1.0f, 2'500, false, 14'400, true, 50},
        {"soaked ground in winter: 5 per mille, rounded up", 1.0f, 2'500, true, 14'400, true, 13},
        {"just damp: 2 per mille", 0.725f, 2'500, false, 14'400, true, 5},
        {"just damp in winter: 0 per mille, still reported", 0.725f, 2'500, true, 14'400, true, 0},
        {"midway: round(9) + 2 = 11 per mille", 0.86f, 1'000, false, 14'400, true, 11},
        {"a small granary loses at least one", 1.0f, 3, false, 14'400, true, 1},
        {"below 0.72 nothing spoils", 0.71f, 2'500, false, 14'400, false, 0},
        {"an empty granary is not checked", 1.0f, 0, false, 14'400, false, 0},
        {"not on the very first unit", 1.0f, 2'500, false, 0, false, 0},
    };
    for (const DampCase& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s = damp_scene(c.moisture);
        s.w.granary = c.granary;
        // 14'400 units is where the checks run, and the whole tick tests below treat it as a day's
        // first unit. The case at units 0 shows the check is skipped there.
        s.w.site.clock.units = c.units;
        // Forcing the season makes the winter cases independent of the unit count.
        s.w.site.clock.winter_override = c.winter ? kWinterAlways : kWinterNever;
        // The tick differs from the units so the event check shows the event is stamped with the
        // tick, not the clock.
        s.w.site.tick = 5'000;
        world::check_damp_granary(s.w, s.ctx());
        EXPECT_EQ(s.w.granary, c.granary - c.loss);
        EXPECT_EQ(s.w.food_spoiled, c.loss);
        ASSERT_EQ(s.count_events(EventKind::FoodSpoiled), c.queued ? 1u : 0u);
        if (c.queued) {
            const idle::Event& e = s.w.events.back();
            EXPECT_EQ(e.tick, 5'000u);
            EXPECT_EQ(e.colony, ColonyId{1});
            EXPECT_EQ((TileXY{e.x, e.y}), (TileXY{100, 40}));
        }
    }
}

TEST(TickDampGranary, OnlyThePlayableAreaCounts) {
    // A nest in the corner: only the 5 x 5 quarter of its box is counted.
    TickScene s;
    // With the nest at (0, 0) the 9 x 9 box reaches to -4, so only the 5 x 5 part inside the grid
    // is read.
    s.w.nest_site = TileXY{0, 0};
    s.wet_rect(0, 0, 4, 4, 1.0f);
    s.w.granary = 1'000;
    s.w.site.clock.units = 14'400;
    s.w.site.clock.winter_override = kWinterNever;
    world::check_damp_granary(s.w, s.ctx());
    // 20 per mille of 1'000. The soaked 25 tiles give the full soaked rate, so tiles outside the
    // playable area do not dilute it.
    EXPECT_EQ(s.w.granary, 980u);
}

// ---- Phase 13 -----------------------------------------------------------------

TEST(TickSiteClock, CountsOnAndSaturates) {
    TickScene s;
    s.w.site.tick = 41;
    world::advance_site_clock(s.w.site);
    EXPECT_EQ(s.w.site.tick, 42u);
    // At the maximum the counter stays put instead of wrapping to 0.
    s.w.site.tick = std::numeric_limits<std::uint64_t>::max();
    world::advance_site_clock(s.w.site);
    EXPECT_EQ(s.w.site.tick, std::numeric_limits<std::uint64_t>::max());
}

// ---- The whole tick -------------------------------------------------------------

struct ScopeCase {
    const char* name;
    bool advance_environment;
    bool owns_site;
    std::uint64_t ticks_gained;
    std::uint64_t units_gained;
};

TEST(TickScope, OnlyTheEnvironmentsDriverCountsTicks) {
    // Only advance_environment moves the site tick and clock. owns_site alone, as a lone colony on
    // a shared site, leaves both to whoever drives the environment. The command queue is emptied
    // in every scope.
    const ScopeCase cases[] = {
        {"the runner's World", true, true, 3, 3},
        {"a lone colony on an ecosystem site", false, true, 0, 0},
        {"one of several colonies", false, false, 0, 0},
        {"environment without the site tables", true, false, 3, 3},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.w.site.tick = 100;
        s.w.site.clock.units = 100;
        for (int i = 0; i < 3; ++i) s.w.tick_with_scope(c.advance_environment, c.owns_site);
        EXPECT_EQ(s.w.site.tick, 100 + c.ticks_gained);
        EXPECT_EQ(s.w.site.clock.units, 100 + c.units_gained);
        EXPECT_TRUE(s.w.pending_commands.empty());
    }
}

TEST(TickScope, UnitBoundaryWorkRunsOnMultiplesOfTheTicksPerUnit) {
    // A ticks_per_unit of 0 or 1 makes every tick a unit boundary, so 121 ticks give 121 units.
    // With 60, only ticks 0, 60 and 120 are boundaries in the 121 ticks from 0, so the clock gains
    // 3.
    for (const std::uint64_t per_unit : {0u, 1u, 60u}) {
        SCOPED_TRACE(per_unit);
        TickScene s;
        s.w.site.ticks_per_unit = per_unit;
        for (int i = 0; i < 121; ++i) s.w.tick_with_scope(true, true);
        EXPECT_EQ(s.w.site.clock.units, per_unit == 60 ? 3u : 121u);
    }
}

TEST(TickScope, HourlyJobsUseTheTickAtEntry) {
    // 60 ticks per unit: tick 59 is inside a unit, tick 60 begins the hour's first unit.
    TickScene s;
    s.w.site.ticks_per_unit = 60;
    // Tick 59 is not a multiple of 60, so this tick leaves the clock at 599 and runs no hourly
    // job.
    s.w.site.tick = 59;
    s.w.site.clock.units = 599;
    s.w.tick_with_scope(true, true);
    EXPECT_EQ(s.w.site.clock.units, 599u);
    EXPECT_EQ(s.count_events(EventKind::AmbientFoodCycle), 0u);
    // Now the tick reads 60 at entry, a boundary. The clock reaches 600, the hourly food cycle
    // fires stamped with 60, and the site tick ends at 61.
    s.w.tick_with_scope(true, true);
    EXPECT_EQ(s.w.site.clock.units, 600u);
    ASSERT_EQ(s.count_events(EventKind::AmbientFoodCycle), 1u);
    EXPECT_EQ(s.w.events.back().tick, 60u);
    EXPECT_EQ(s.w.site.tick, 61u);
}

TEST(TickScope, DailyCheckReadsTheUnitsAfterBeginTick) {
    struct Case {
        const char* name;
        bool advance_environment;
        std::uint64_t units_at_entry;
        bool checked;
    };
    // The daily check reads the units as they stand after begin_tick. When begin_tick runs, the
    // clock must land on 14'400 during this tick. When it doesn't run, the clock must already sit
    // there.
    const Case cases[] = {
        {"begin_tick reaches the day's first unit", true, 14'399, true},
        {"begin_tick moves past it", true, 14'400, false},
        {"the scheduler already advanced the clock", false, 14'400, true},
        {"nobody advances the clock", false, 14'399, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s = damp_scene(1.0f);
        s.w.site.clock.winter_override = kWinterNever;
        s.w.site.tick = 14'399;
        s.w.site.clock.units = c.units_at_entry;
        s.w.granary = 2'500;
        s.w.tick_with_scope(c.advance_environment, true);
        ASSERT_EQ(s.count_events(EventKind::FoodSpoiled), c.checked ? 1u : 0u);
        if (c.checked) {
            EXPECT_EQ(s.w.food_spoiled, 50u);
            EXPECT_EQ(s.w.events.back().tick, 14'399u) << "events carry the tick at entry";
        }
    }
}

TEST(TickScope, EveryEventOfATickCarriesItsEntryTick) {
    // Picking a seed with a weather change on this step makes the tick raise at least one event,
    // so the loop below has something to check.
    const std::uint64_t seed = seed_with_weather_change_at(3'600);
    ASSERT_NE(seed, 0u);
    TickScene s(seed);
    s.w.site.tick = 3'599;
    s.w.site.clock.units = 3'599;
    s.w.tick_with_scope(true, true);
    ASSERT_FALSE(s.w.events.empty());
    for (const idle::Event& e : s.w.events) EXPECT_EQ(e.tick, 3'599u) << idle::event_kind_name(e.kind);
    EXPECT_EQ(s.w.site.tick, 3'600u);
}

TEST(TickScope, WeatherEdgesAreWatchedEveryTickOnlyByAWorldOnItsOwn) {
    struct Case {
        const char* name;
        bool advance_environment;
        std::size_t storm_events;
    };
    const Case cases[] = {
        {"ticked directly: the storm is reported once", true, 1},
        {"on an ecosystem site: only with a nuptial flight", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        // With storm_active already set, the edge watch sees a storm start once and then holds.
        // Only a World advancing its own environment runs that watch each tick, so on a shared
        // site the storm goes unreported.
        s.w.site.tick = 5;  // not an hour boundary: the storm state holds
        s.w.site.clock.units = 5;
        s.w.site.storm_active = true;
        for (int i = 0; i < 3; ++i) s.w.tick_with_scope(c.advance_environment, true);
        EXPECT_EQ(s.count_events(EventKind::StormBegan), c.storm_events);
    }
}

TEST(TickScope, CommandsAreTakenAndTheQueueLeftEmpty) {
    TickScene s;
    // An air strip covering (200, 9) gives the food command a tile to test. Whether it is accepted
    // or refused, exactly one event must come out of it.
    s.paint(0, 0, 553, 9, Tile::Air);
    s.w.pending_commands.push_back({world::kCommandPlaceFood, 200, 9, 0});
    s.w.pending_commands.push_back({7, 1, 1, 0});  // unknown kinds are ignored
    s.w.tick_with_scope(false, false);
    EXPECT_TRUE(s.w.pending_commands.empty());
    EXPECT_EQ(s.count_events(EventKind::FoodPlaced) + s.count_events(EventKind::FoodPlacementRejected), 1u);
}

// A room of 3 x 2 open tiles whose top middle tile has one solid neighbour; only
// that tile is stressed enough to give way.
void weak_room(TickScene& s, std::uint16_t x, std::uint16_t y) {
    // After painting, stress is zeroed on all six tiles so that only the 0.9 on the top middle
    // tile can trigger a collapse.
    s.paint(x, y, x + 2, y + 1, Tile::Tunnel);
    for (std::uint16_t dy = 0; dy < 2; ++dy) {
        for (std::uint16_t dx = 0; dx < 3; ++dx)
            s.w.site.fields.soil_stress[flat_index(x + dx, y + dy)] = 0.0f;
    }
    s.w.site.fields.soil_stress[flat_index(x + 1, y)] = 0.9f;
}

TEST(TickCollapses, FirstStructuralCollapseIsAwardedOnce) {
    TickScene s;
    weak_room(s, 200, 100);
    // 64 is a multiple of 64, so the structural check runs this tick.
    s.w.site.tick = 64;
    TickContext ctx = s.ctx();
    world::run_collapses(s.w, ctx);
    EXPECT_TRUE(ctx.tile_changed);
    EXPECT_TRUE(s.w.structural_collapse_seen);
    // The first structural collapse sets the seen flag and gives 10 points. The later collapse at
    // tick 128 changes a tile but gives no second award or event.
    EXPECT_EQ(s.w.points, 10u);
    ASSERT_EQ(s.count_events(EventKind::StructuralCollapse), 1u);
    EXPECT_EQ(s.w.events.back().tick, 64u);
    EXPECT_EQ((TileXY{s.w.events.back().x, s.w.events.back().y}), (TileXY{201, 100}));
    EXPECT_EQ(s.w.changed_tiles, (std::vector<TileXY>{{201, 100}}));

    weak_room(s, 300, 100);
    s.w.site.tick = 65;
    // At tick 65 the fresh weak room at (301, 100) is left standing, and it waits for tick 128.
    TickContext between = s.ctx();
    world::run_collapses(s.w, between);
    EXPECT_FALSE(between.tile_changed) << "structural collapse is looked at every 64th tick only";

    s.w.site.tick = 128;
    TickContext later = s.ctx();
    world::run_collapses(s.w, later);
    EXPECT_TRUE(later.tile_changed);
    EXPECT_EQ(s.count_events(EventKind::StructuralCollapse), 1u);
    EXPECT_EQ(s.w.points, 10u);
    EXPECT_EQ(s.w.changed_tiles.back(), (TileXY{301, 100}));
}

TEST(TickCollapses, ChangedTilesKeepTheNewest512) {
    TickScene s;
    // The list starts at its 512 limit, so the collapse's tile pushes out the oldest entry, (0,
    // 0).
    for (std::uint16_t i = 0; i < 512; ++i) s.w.changed_tiles.push_back({i, 0});
    weak_room(s, 200, 100);
    // Tick 0 counts as a multiple of 64, so the structural check runs.
    s.w.site.tick = 0;
    TickContext ctx = s.ctx();
    world::run_collapses(s.w, ctx);
    ASSERT_EQ(s.w.changed_tiles.size(), 512u);
    EXPECT_EQ(s.w.changed_tiles.front(), (TileXY{1, 0}));
    EXPECT_EQ(s.w.changed_tiles.back(), (TileXY{201, 100}));
}

TEST(TickCollapses, RefilledSandIsListedAsChanged) {
    TickScene s;
    s.paint(300, 60, 300, 60, Tile::Tunnel);  // a dug sand tile, due now, nobody around
    s.w.sand_collapses.push_back({{300, 60}, 5});
    // Due far in the future, so it must stay listed, leaving a size of 1.
    s.w.sand_collapses.push_back({{301, 60}, 9'999});  // not due
    s.w.site.clock.units = 5;
    s.w.site.tick = 1;
    TickContext ctx = s.ctx();
    world::run_collapses(s.w, ctx);
    EXPECT_EQ(s.w.site.grid.tile(300, 60), Tile::Sand);
    EXPECT_TRUE(ctx.tile_changed);
    EXPECT_EQ(s.w.changed_tiles, (std::vector<TileXY>{{300, 60}}));
    EXPECT_EQ(s.w.sand_collapses.size(), 1u);
}

// ---- Allocations ---------------------------------------------------------------------

// The default world's tick once warm, as a server steps it: copied first (a hand-over or a
// spare world starts from a copy, whose lists hold no spare room), then an hour of ticks to let
// its working lists reach their size. After that no tick may allocate.
TEST(TickAllocations, AWarmTickOfTheDefaultWorldAllocatesNothing) {
#ifdef NDEBUG
    // Release builds run longer so more of the watched ticks are covered, while debug builds keep
    // the test's run time down.
    constexpr std::uint64_t kStartTicks = 4'000;
    constexpr std::uint64_t kWatchedTicks = 6'000;
#else
    constexpr std::uint64_t kStartTicks = 1'500;
    constexpr std::uint64_t kWatchedTicks = 1'500;
#endif
    World start =
        World::new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, ColonyId{1});
    for (std::uint64_t t = 0; t < kStartTicks; ++t) start.tick_with_scope(true, true);
    // Copying drops any spare room the lists had grown, so the 600 ticks after the copy must grow
    // them again before watching starts.
    World w = start;
    for (std::uint64_t t = 0; t < 600; ++t) w.tick_with_scope(true, true);
    save_test::watch_allocations();
    for (std::uint64_t t = 0; t < kWatchedTicks; ++t) w.tick_with_scope(true, true);
    // Any allocation anywhere inside the watched ticks fails the test, not only those in the
    // collapse code.
    EXPECT_EQ(save_test::allocations_made(), 0u) << "over " << kWatchedTicks << " warm ticks";
}

// The collapse step once its working lists have grown: a second structural collapse, or a second
// refill of dug sand, allocates nothing (the changed-tile list stands full, as on a lived-in site).
TEST(TickAllocations, CollapsesOnceWarmAllocateNothing) {
    struct Case {
        const char* name;
        // prepare sets up one collapse at column x. For sand, due is the unit at which the refill
        // falls due.
        void (*prepare)(TickScene&, std::uint16_t x, std::uint64_t due);
        std::uint64_t first_tick;
        std::uint64_t second_tick;
    };
    const Case cases[] = {
        {"a structural collapse", [](TickScene& s, std::uint16_t x, std::uint64_t) { weak_room(s, x, 100); },
            64, 128},
        {"dug sand falling back in",
            [](TickScene& s, std::uint16_t x, std::uint64_t due) {
                s.paint(x, 60, x, 60, Tile::Tunnel);
                s.w.sand_collapses.push_back({{x, 60}, due});
            },
            5, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        for (std::uint16_t i = 0; i < 512; ++i) s.w.changed_tiles.push_back({i, 0});
        // Room for both sand entries is reserved up front, so pushing the second one in prepare
        // cannot be the allocation being counted.
        s.w.sand_collapses.reserve(8);
        const auto run_at = [&s](std::uint64_t tick) {
            s.w.site.tick = tick;
            // Units follow the tick, so a sand entry due at unit N falls on tick N. Ticks 64 and
            // 128 are structural check ticks.
            s.w.site.clock.units = tick;
            TickContext ctx = s.ctx();
            world::run_collapses(s.w, ctx);
            return ctx.tile_changed;
        };
        c.prepare(s, 200, c.first_tick);
        // The first run grows whatever working storage a collapse needs, outside the watched
        // window.
        ASSERT_TRUE(run_at(c.first_tick));
        c.prepare(s, 300, c.second_tick);
        save_test::watch_allocations();
        const bool changed = run_at(c.second_tick);
        EXPECT_EQ(save_test::allocations_made(), 0u);
        EXPECT_TRUE(changed);
    }
}

// Dug sand stays listed for a day before it falls back in, so a new colony's list only grows
// through its first day: the room it starts with takes a busy first day's digs.
TEST(TickAllocations, ANewColonyListsADayOfDugSandWithoutAllocating) {
    World w =
        World::new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, ColonyId{1});
    save_test::watch_allocations();
    // 64 entries, all due at unit 14'400, go into the list the new world starts with. No
    // allocation means its initial room already holds that many.
    for (std::uint16_t i = 0; i < 64; ++i) w.sand_collapses.push_back({{i, 60}, 14'400});
    EXPECT_EQ(save_test::allocations_made(), 0u);
}

}  // namespace
}  // namespace zorvane::sim
