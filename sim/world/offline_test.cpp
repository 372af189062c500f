/*
 * Tests for the offline catch-up, from the numbers up to a whole World. The first tables pin how
 * `offline_hours` and `offline_elapsed_ms` turn untrusted wall-clock time into capped hours and a
 * saturated report. `apply_offline` is then run on small StoneWorld colonies and checked against
 * the colony's own counters, the event log and a replay. Each piece of one colony's hour (feeding,
 * queen temperature, laying, development, old age) is then tested alone. A hand-written
 * development loop, which takes temperature factors before every unit, is compared bit for bit
 * with the library's once-per-hour factors.
 */
#include "sim/world/offline.hpp"

#include "sim/grid/tiles.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/food.hpp"
#include "sim/testing/stone_world.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/hourly.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/world.hpp"
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

using world_test::StoneWorld;

// One simulated hour on a sandbox site (ticks_per_unit 1). The tables fit 100 ms per tick: 600
// units x 1 tick x 100 ms = 60,000 ms.
constexpr double kSandboxHourMs = 60'000.0;
// With kRealTicksPerUnit, one simulated hour takes a real hour: 600 units x 60 ticks x 100 ms =
// 3,600,000 ms.
constexpr double kRealHourMs = 3'600'000.0;
constexpr std::uint64_t kRealTicksPerUnit = 60;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A brood item at a stage and progress; returns its row.
std::size_t brood_item(
    World& w, std::uint16_t x, std::uint16_t y, BroodStage stage, std::uint32_t progress = 0) {
    // The new egg is appended, so its row is the last one. Stage and progress are then written
    // directly, which places an item at any point of development without running it.
    w.brood.add_egg_with_lineage_for_colony(x, y, false, false, 1, 0.5f, w.colony_id);
    const std::size_t row = w.brood.size() - 1;
    w.brood.stage[row] = stage;
    w.brood.progress[row] = progress;
    return row;
}

// Keeps log order, so `found[k]` is the k-th event of that kind that was pushed.
std::vector<idle::Event> events_of(const World& w, idle::EventKind kind) {
    std::vector<idle::Event> found;
    for (const idle::Event& e : w.events) {
        if (e.kind == kind) found.push_back(e);
    }
    return found;
}

std::size_t count_events(const World& w, idle::EventKind kind) { return events_of(w, kind).size(); }

// ---- How many hours -------------------------------------------------------------

TEST(OfflineHours, ElapsedTimeAndTicksPerUnitGiveCappedHours) {
    struct Case {
        const char* name;
        double elapsed_ms;
        std::uint64_t ticks_per_unit;
        std::uint32_t hours;
    };
    // Cases that follow hours = elapsed / (60,000 x ticks_per_unit), floored. 119,999.9 / 60,000 =
    // 1.99, which gives 1. 36,000,000 / 120,000 = 300 at 2 ticks per unit, and no sandbox cap
    // applies there. With a u64-max tick rate, 1e15 ms is far short of one hour. A subnormal is
    // positive but under an hour, so it gives 0 like the non-finite values.
    const Case kCases[] = {
        {"one ms short of a sandbox hour", 59'999.0, 1, 0},
        {"one sandbox hour", 60'000.0, 1, 1},
        {"a fraction above an hour rounds down", 119'999.9, 1, 1},
        {"ten real hours in sandbox hit the cap of 12", 36'000'000.0, 1, 12},
        {"ten real hours in a real world", 36'000'000.0, kRealTicksPerUnit, 10},
        {"ticks per unit 0 reads as 1 and caps as sandbox", 120'000.0, 0, 2},
        {"two ticks per unit is no longer sandbox", 36'000'000.0, 2, 300},
        {"a leap year of real time", 8'784.0 * kRealHourMs, kRealTicksPerUnit, 8'784},
        {"more than a year stops at the cap", 9'000.0 * kRealHourMs, kRealTicksPerUnit, 8'784},
        {"hours beyond u32 saturate, then cap", 1e20, kRealTicksPerUnit, 8'784},
        {"the largest double", std::numeric_limits<double>::max(), kRealTicksPerUnit, 8'784},
        {"the largest double in sandbox", std::numeric_limits<double>::max(), 1, 12},
        {"an enormous tick rate makes the hour unreachable", 1e15, std::numeric_limits<std::uint64_t>::max(),
            0},
        {"zero", 0.0, 1, 0},
        {"negative zero", -0.0, 1, 0},
        {"negative", -60'000.0, 1, 0},
        {"the smallest subnormal", std::numeric_limits<double>::denorm_min(), 1, 0},
        {"NaN", kNaN, 1, 0},
        {"negative NaN", -kNaN, kRealTicksPerUnit, 0},
        {"infinity", kInf, 1, 0},
        {"negative infinity", -kInf, kRealTicksPerUnit, 0},
    };
    for (const Case& c : kCases) {
        // Names the failing case in the gtest output, because all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idle::offline_hours(c.elapsed_ms, c.ticks_per_unit), c.hours);
    }
}

// The reported time truncates rather than rounds (60,000.75 gives 60,000). Values past u64 clamp
// to its maximum, and NaN and negatives give 0.
TEST(OfflineHours, ReportedElapsedTimeSaturates) {
    struct Case {
        const char* name;
        double elapsed_ms;
        std::uint64_t expected;
    };
    const Case kCases[] = {
        {"fraction truncated", 60'000.75, 60'000},
        {"beyond u64", 1e300, std::numeric_limits<std::uint64_t>::max()},
        {"NaN", kNaN, 0},
        {"negative", -5.0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idle::offline_elapsed_ms(c.elapsed_ms), c.expected);
    }
}

// ---- The whole catch-up ----------------------------------------------------------

// A small colony on stone: a fed queen, two workers, brood at every stage.
StoneWorld small_colony() {
    // The chamber spans columns 95..105 and rows 35..45 around the queen. Full nourishment keeps
    // her from refeeding from the 500-unit granary. The worker at 101 and the forager at 99 give
    // the colony one forager's food demand. The insect item at (100, 20) is food that can be
    // harvested.
    StoneWorld s;
    s.paint(95, 35, 105, 45, Tile::Chamber);
    s.queen_at(100, 40);
    s.w.queen.nourishment = 1.0f;
    s.w.granary = 500;
    s.ant_at(101, 40);
    s.ant_at(99, 40, Role::Forager);
    brood_item(s.w, 100, 41, BroodStage::Egg);
    brood_item(s.w, 101, 41, BroodStage::Larva);
    brood_item(s.w, 102, 41, BroodStage::Pupa);
    s.w.site.foods.add(100, 20, FoodKind::Insect);
    return s;
}

TEST(ApplyOffline, ElapsedTimeDecidesTheHoursRun) {
    struct Case {
        const char* name;
        std::uint64_t ticks_per_unit;
        double elapsed_ms;
        std::uint32_t hours;  // 0: the World must stay as it was
        std::uint64_t reported_ms;
    };
    const Case kCases[] = {
        {"59,999 ms in sandbox: nothing", 1, 59'999.0, 0, 0},
        {"60,000 ms in sandbox: one hour", 1, 60'000.0, 1, 60'000},
        {"ten real hours in sandbox: the cap of 12", 1, 36'000'000.0, 12, 36'000'000},
        {"ten real hours in a real world: 10", kRealTicksPerUnit, 36'000'000.0, 10, 36'000'000},
        {"an absurd time in sandbox: the cap, elapsed saturated", 1, 1e300, 12,
            std::numeric_limits<std::uint64_t>::max()},
        {"NaN: nothing", 1, kNaN, 0, 0},
        {"negative: nothing", kRealTicksPerUnit, -kRealHourMs, 0, 0},
        {"zero: nothing", 1, 0.0, 0, 0},
        {"infinity: nothing", kRealTicksPerUnit, kInf, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s = small_colony();
        s.w.site.ticks_per_unit = c.ticks_per_unit;
        // A full copy, so that a run of zero hours can be checked to leave every field of the
        // World untouched.
        const World before = s.w;

        const idle::OfflineReport r = idle::apply_offline(s.w, c.elapsed_ms);

        EXPECT_EQ(r.hours, c.hours);
        EXPECT_EQ(r.elapsed_ms, c.reported_ms);
        if (c.hours == 0) {
            // With no hour due the whole report stays default. Even `elapsed_ms` is 0 for 59,999
            // ms, although `offline_elapsed_ms` alone would give 59,999.
            EXPECT_EQ(r, idle::OfflineReport{});
            EXPECT_TRUE(s.w == before);
            continue;
        }
        // Each hour moves the clock 600 units and the tick 600 x ticks_per_unit. For example, 10
        // real hours at 60 ticks per unit add 6,000 units and 360,000 ticks.
        EXPECT_EQ(s.w.site.clock.units, before.site.clock.units + 600u * c.hours);
        EXPECT_EQ(s.w.site.tick, before.site.tick + 600u * c.ticks_per_unit * c.hours);
        // Row 1 is the second ant added, which is not the queen. It ages exactly 600 units per
        // hour even though it survives.
        EXPECT_EQ(s.w.ants.age[1], before.ants.age[1] + 600u * c.hours);
    }
}

TEST(ApplyOffline, ReportAgreesWithTheColonyAndRepeatsExactly) {
    StoneWorld s = small_colony();
    // Quickened thresholds make the two pupae added below due within the three hours. The first is
    // one step from eclosion, the second 900 short. The expected 2 births show that the colony's
    // own pupa at progress 0 is not due yet.
    s.w.brood.pacing = BroodPacing::Quickened;
    const world::BroodThresholds t = world::brood_thresholds(BroodPacing::Quickened);
    brood_item(s.w, 100, 42, BroodStage::Pupa, t.pupa - 1);
    brood_item(s.w, 101, 42, BroodStage::Pupa, t.pupa - 900);
    const AntId old = s.ant_at(98, 40);
    // Passed within the three hours of 600 units each, so it is the single death expected.
    s.w.ants.lifespan[old.index] = 1'000;
    const World start = s.w;

    const idle::OfflineReport r = idle::apply_offline(s.w, 3 * kSandboxHourMs);

    EXPECT_EQ(r.hours, 3u);
    EXPECT_EQ(r.eggs_laid, s.w.eggs_laid - start.eggs_laid);
    EXPECT_GT(r.eggs_laid, 0u);
    EXPECT_EQ(r.workers_born, 2u);
    EXPECT_EQ(r.workers_born, s.w.workers_eclosed - start.workers_eclosed);
    EXPECT_EQ(count_events(s.w, idle::EventKind::WorkerEclosed), 2u);
    EXPECT_EQ(r.deaths, 1u);
    EXPECT_EQ(r.deaths, s.w.deaths - start.deaths);
    EXPECT_EQ(r.food_delivered, 6u);  // one forager, three hours

    World again = start;
    // Replaying the same elapsed time from the saved copy must give the same report and state
    // hash. The run is deterministic even though workers draw from the colony rng.
    EXPECT_EQ(idle::apply_offline(again, 3 * kSandboxHourMs), r);
    EXPECT_EQ(again.state_hash(), s.w.state_hash());
    // Shows the run changed the World, so the equal hashes above are not trivial.
    EXPECT_NE(start.state_hash(), s.w.state_hash());
}

TEST(ApplyOffline, ForagersFoodIsTakenOnceAfterTheLastHour) {
    StoneWorld s;
    for (int i = 0; i < 3; ++i) s.ant_at(100 + i, 40, Role::Forager);
    s.ant_at(103, 40, Role::Nurse);
    const std::uint32_t seed = s.w.site.foods.add(90, 20, FoodKind::Seed);      // 10 units
    const std::uint32_t insect = s.w.site.foods.add(91, 20, FoodKind::Insect);  // 40 units

    // The food step runs once, after all five hours: demand 5 x 2 x 3 = 30. The nurse brings
    // nothing.
    const idle::OfflineReport r = idle::apply_offline(s.w, 5 * kSandboxHourMs);

    EXPECT_EQ(r.food_delivered, 30u);  // 5 hours x 2 x 3 foragers
    EXPECT_EQ(s.w.granary, 30u);
    EXPECT_EQ(s.w.food_gathered, 30u);
    // The seed gave all 10 of its units and its row is gone, so the insect is now row 0. 40 - 20 =
    // 20 units are left on it.
    ASSERT_EQ(s.w.site.foods.size(), 1u);  // the seed was used up
    EXPECT_EQ(s.w.site.foods.amount[0], 20u);

    const std::uint64_t last_tick = s.w.site.tick;
    const std::vector<idle::Event> harvested = events_of(s.w, idle::EventKind::FoodHarvested);
    ASSERT_EQ(harvested.size(), 2u);
    const std::uint32_t ids[] = {seed, insect};
    // Per harvest event: the amount taken, then the amount left. 10 + 20 covers the demand of 30.
    // With no larvae, the seed in row 0 is taken first.
    const std::array<std::uint32_t, 2> values[] = {{10, 0}, {20, 20}};
    const std::uint16_t xs[] = {90, 91};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Harvest events carry the last hour's tick, which shows the foragers' food is handled
        // once at the end and not per hour.
        EXPECT_EQ(harvested[k].tick, last_tick);
        EXPECT_EQ(harvested[k].colony, std::optional<ColonyId>(s.w.colony_id));
        EXPECT_EQ(harvested[k].subject_kind, 1u);
        EXPECT_EQ(harvested[k].subject_id, ids[k]);
        EXPECT_EQ(harvested[k].values[0], values[k][0]);
        EXPECT_EQ(harvested[k].values[1], values[k][1]);
        EXPECT_EQ(harvested[k].x, xs[k]);
        EXPECT_EQ(harvested[k].y, 20u);
    }
    const std::vector<idle::Event> delivered = events_of(s.w, idle::EventKind::FoodDelivered);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].tick, last_tick);
    EXPECT_EQ(delivered[0].values[0], 30u);
    // The delivery is placed at the nest site, not where the food lay.
    EXPECT_EQ(delivered[0].x, s.w.nest_site.x);
    EXPECT_EQ(delivered[0].y, s.w.nest_site.y);
    EXPECT_EQ(delivered[0].colony, std::optional<ColonyId>(s.w.colony_id));
}

TEST(ApplyOffline, HungryLarvaeTakeProteinFirst) {
    StoneWorld s;
    s.ant_at(100, 40, Role::Forager);
    s.w.site.foods.add(90, 20, FoodKind::Seed);
    s.w.site.foods.add(91, 20, FoodKind::Insect);
    // Eggs that hatch during the hour are larvae nobody fed.
    s.w.brood.pacing = BroodPacing::Quickened;
    // This egg hatches within the hour. Feeding runs before development, so the new larva is unfed
    // when the foragers' food is taken.
    brood_item(s.w, 100, 41, BroodStage::Egg, world::brood_thresholds(BroodPacing::Quickened).egg - 1);

    const idle::OfflineReport r = idle::apply_offline(s.w, kSandboxHourMs);

    EXPECT_EQ(r.food_delivered, 2u);
    ASSERT_EQ(s.w.site.foods.size(), 2u);
    EXPECT_EQ(s.w.site.foods.amount[0], 10u);
    // One forager for one hour wants 2 units. Because a larva is hungry they come from the insect
    // (40 to 38), and the seed in row 0 keeps its 10.
    EXPECT_EQ(s.w.site.foods.amount[1], 38u);
}

TEST(ApplyOffline, GranaryGrowsOnlyUpToItsCapacity) {
    struct Case {
        const char* name;
        bool young_queen;
        std::uint32_t granary;
        std::uint32_t after;
        std::size_t granary_full_events;
    };
    // 25 foragers for one hour deliver 50 units.
    const Case kCases[] = {
        {"queenless, above capacity: kept", false, 12'000, 12'000, 0},
        {"queenless, just below: up to 9,999", false, 9'980, 9'999, 1},
        {"young queen, room left: all of it", true, 5'000, 5'050, 0},
        {"young queen, at capacity: kept", true, 9'999, 9'999, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        if (c.young_queen) {
            s.queen_at(100, 40);
            s.w.queen.nourishment = 1.0f;  // no refeeding from the granary
        }
        for (int i = 0; i < 25; ++i) s.ant_at(100 + i, 41, Role::Forager);
        for (int i = 0; i < 5; ++i)
            s.w.site.foods.add(static_cast<std::uint16_t>(60 + i), 20, FoodKind::Seed);
        s.w.granary = c.granary;

        const idle::OfflineReport r = idle::apply_offline(s.w, kSandboxHourMs);

        EXPECT_EQ(r.food_delivered, 50u);
        // `food_gathered` counts the full delivery even where the granary keeps less.
        EXPECT_EQ(s.w.food_gathered, 50u);
        EXPECT_EQ(s.w.granary, c.after);
        EXPECT_EQ(count_events(s.w, idle::EventKind::GranaryFull), c.granary_full_events);
    }
}

TEST(StoreOfflineDelivery, CapacityFollowsTheQueen) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> queen_age;  // none: no live queen
        std::uint32_t granary;
        std::uint32_t delivered;
        std::uint32_t after;
    };
    const Case kCases[] = {
        {"queenless 12,000 + 50 stays", std::nullopt, 12'000, 50, 12'000},
        {"queenless 9,980 + 50 stops at 9,999", std::nullopt, 9'980, 50, 9'999},
        {"nothing delivered", std::nullopt, 12'000, 0, 12'000},
        {"five-year queen holds 99,990", 5 * 5'184'000u, 99'000, 5'000, 99'990},
        {"full granary cannot wrap", std::nullopt, std::numeric_limits<std::uint32_t>::max(),
            std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        if (c.queen_age) s.w.ants.age[s.queen_at(100, 40).index] = *c.queen_age;
        s.w.granary = c.granary;
        s.w.food_gathered = 7;
        idle::store_offline_delivery(s.w, c.delivered);
        EXPECT_EQ(s.w.granary, c.after);
        // Starts from 7 so that the test shows the delivery is added, not assigned.
        EXPECT_EQ(s.w.food_gathered, std::uint64_t{7} + c.delivered);
    }
}

TEST(ApplyOffline, WeatherAndSeasonChangesAreColonyEventsAtTheNest) {
    {
        SCOPED_TRACE("the last hour of spring");
        StoneWorld s;
        // One hour before the season boundary, so a single offline hour crosses into summer.
        s.w.site.clock.units = kUnitsPerSeason - kUnitsPerHour;
        (void)idle::apply_offline(s.w, kSandboxHourMs);
        const std::vector<idle::Event> summer = events_of(s.w, idle::EventKind::SeasonSummer);
        ASSERT_EQ(summer.size(), 1u);
        EXPECT_EQ(summer[0].tick, s.w.site.tick);
        EXPECT_EQ(summer[0].colony, std::optional<ColonyId>(s.w.colony_id));
        EXPECT_EQ(summer[0].x, s.w.nest_site.x);
        EXPECT_EQ(summer[0].y, s.w.nest_site.y);
        // Site-wide changes are logged as the colony's event, placed at the nest and tied to no
        // ant.
        EXPECT_EQ(summer[0].ant_role, idle::kNoAnt);
    }
    {
        SCOPED_TRACE("an observed hour of rain");
        StoneWorld s;
        // In this clock mode the observed hour decides the weather. The forced Clear is
        // overridden, so Rain is logged and Clear never is.
        s.w.site.clock.mode = kClockWallFixed;
        s.w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
        s.w.site.observed_weather.push_back(ObservedWeatherHour{3'600, WeatherKind::Rain, 12.0f});
        (void)idle::apply_offline(s.w, kSandboxHourMs);
        EXPECT_EQ(count_events(s.w, idle::EventKind::WeatherRain), 1u);
        EXPECT_EQ(count_events(s.w, idle::EventKind::WeatherClear), 0u);
        const std::vector<idle::Event> rain = events_of(s.w, idle::EventKind::WeatherRain);
        ASSERT_EQ(rain.size(), 1u);
        EXPECT_EQ(rain[0].colony, std::optional<ColonyId>(s.w.colony_id));
    }
}

TEST(ApplyOffline, QueenDyingOfOldAgeLaysNothingAfterwards) {
    StoneWorld s = small_colony();
    // She passes her lifespan during the first hour's ageing. Laying comes before old-age deaths
    // within the hour, so that hour still lays and later hours cannot.
    s.w.ants.lifespan[s.w.queen_id.index] = s.w.ants.age[s.w.queen_id.index] + 100;
    World one_hour = s.w;

    const idle::OfflineReport first = idle::apply_offline(one_hour, kSandboxHourMs);
    const idle::OfflineReport r = idle::apply_offline(s.w, 4 * kSandboxHourMs);

    EXPECT_GT(first.eggs_laid, 0u);
    // Four hours lay exactly what the one-hour run laid: nothing after her death.
    EXPECT_EQ(r.eggs_laid, first.eggs_laid);
    EXPECT_EQ(s.w.queen.eggs_laid, one_hour.queen.eggs_laid);
    const std::vector<idle::Event> died = events_of(s.w, idle::EventKind::QueenDied);
    ASSERT_EQ(died.size(), 1u);
    EXPECT_EQ(died[0].cause, idle::EventCause::OldAge);
    // A queen's death is logged only as QueenDied, not also as AntDied.
    EXPECT_EQ(count_events(s.w, idle::EventKind::AntDied), 0u);
    EXPECT_FALSE(world::queen_alive(s.w));
}

TEST(ApplyOffline, TheLastAntDyingEndsTheColonyInThatHour) {
    StoneWorld s;
    // The two lifespans are passed after 600 and 1,200 units of age, in hours one and two.
    s.w.ants.lifespan[s.ant_at(100, 40).index] = 100;  // dies in the first hour
    s.w.ants.lifespan[s.ant_at(101, 40).index] = 700;  // and this one in the second

    const idle::OfflineReport r = idle::apply_offline(s.w, 4 * kSandboxHourMs);

    EXPECT_EQ(r.deaths, 2u);
    // The catch-up runs all four hours even after the colony is gone.
    EXPECT_EQ(r.hours, 4u);
    for (const idle::EventKind kind : {idle::EventKind::ColonyExtinct, idle::EventKind::EcosystemExtinct}) {
        const std::vector<idle::Event> found = events_of(s.w, kind);
        ASSERT_EQ(found.size(), 1u);
        // Tick 1,200 is the end of hour two at one tick per unit, when the last ant died.
        EXPECT_EQ(found[0].tick, 2 * 600u);
    }
}

TEST(ApplyOffline, WinterFreezesTheBroodWhileAntsAgeAndDie) {
    struct Case {
        const char* name;
        std::uint8_t winter_override;
        std::uint32_t workers_born;
        BroodStage egg_after;
    };
    const Case kCases[] = {
        {"winter", kWinterAlways, 0, BroodStage::Egg},
        {"no winter", kWinterNever, 1, BroodStage::Larva},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        s.w.site.clock.winter_override = c.winter_override;
        const world::BroodThresholds t = world::brood_thresholds(BroodPacing::Real);
        // One step from hatching. Without winter it becomes a larva within the hour, and in winter
        // its progress must stay exactly as set.
        const std::size_t egg = brood_item(s.w, 100, 41, BroodStage::Egg, t.egg - 1);
        brood_item(s.w, 101, 41, BroodStage::Pupa, t.pupa - 1);
        const AntId old = s.ant_at(100, 40);
        // Ageing and old age still run in winter: 600 units pass this lifespan in either case.
        s.w.ants.lifespan[old.index] = 599;  // one unit short of the hour
        s.ant_at(101, 40);

        const idle::OfflineReport r = idle::apply_offline(s.w, kSandboxHourMs);

        EXPECT_EQ(r.deaths, 1u);
        EXPECT_EQ(r.workers_born, c.workers_born);
        EXPECT_EQ(s.w.brood.stage[egg], c.egg_after);
        EXPECT_EQ(s.w.ants.size(), 1u + c.workers_born);
        // Only the surviving ant has age 600. A newly eclosed worker has a different age, so the
        // count stays 1 in both cases.
        EXPECT_EQ(std::count(s.w.ants.age.begin(), s.w.ants.age.end(), 600u), 1);  // the survivor
        if (c.workers_born == 0) {
            EXPECT_EQ(s.w.brood.size(), 2u);
            EXPECT_EQ(s.w.brood.progress[egg], t.egg - 1);
        }
    }
}

// ---- One colony's hour -------------------------------------------------------------

TEST(OfflineColonyHour, WhoFeedsTheLarvae) {
    struct Case {
        const char* name;
        bool queen;
        bool worker;
        std::size_t near_fed;  // of the 12 larvae near the queen, the first this many
        bool far_fed;
    };
    const Case kCases[] = {
        {"a lone queen feeds ten near her", true, false, 10, false},
        {"one worker feeds every larva", true, true, 12, true},
        {"a worker without a queen still feeds them all", false, true, 12, true},
        {"nobody: no larva is fed", false, false, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        if (c.queen) s.queen_at(100, 40);
        // A queenless case still sets the queen's tile, so the larvae are near a position but have
        // no live queen to feed them.
        if (!c.queen) s.w.queen.tile = TileXY{100, 40};
        // At dx 5 this larva lies outside the queen's reach in every case.
        const std::size_t far = brood_item(s.w, 105, 40, BroodStage::Larva);  // Chebyshev 5
        std::vector<std::size_t> near;
        for (std::uint16_t k = 0; k < 12; ++k) {
            // k % 9 gives columns 96..104 and k / 9 gives row 38 for k < 9 and row 39 for k =
            // 9..11. All twelve are within 4 tiles of the queen, so only the ten-larva limit, in
            // table order, leaves the last two unfed.
            near.push_back(brood_item(s.w, static_cast<std::uint16_t>(96 + k % 9),
                static_cast<std::uint16_t>(38 + k / 9), BroodStage::Larva));
        }
        // Fed flags carried over from an earlier hour must be cleared first, or this larva would
        // count as fed.
        s.w.brood.fed[near[11]] = 1;  // stale from the last hour: reset first
        // Placed far away, so its feeding does not depend on distance.
        if (c.worker) s.ant_at(90, 40);

        (void)idle::advance_one_offline_colony_hour(s.w);

        // The reserve an unfed larva should end with, built in float exactly as 600 losses of 4e-5
        // clamped at 0. Comparing with EXPECT_EQ then checks the same bits.
        float starved = 1.0f;
        for (std::uint32_t u = 0; u < idle::kOfflineUnitsPerHour; ++u)
            starved = std::max(starved - 4e-5f, 0.0f);
        auto check = [&](std::size_t row, bool fed) {
            SCOPED_TRACE(row);
            EXPECT_EQ(s.w.brood.fed[row] != 0, fed);
            // A fed larva keeps a full reserve, no care debt and some progress. An unfed one loses
            // reserve, has 600 units of care debt and does not develop.
            EXPECT_EQ(s.w.brood.reserve[row], fed ? 1.0f : starved);
            EXPECT_EQ(s.w.brood.care_debt[row], fed ? 0u : idle::kOfflineUnitsPerHour);
            EXPECT_EQ(s.w.brood.progress[row] > 0, fed);
        };
        check(far, c.far_fed);
        for (std::size_t k = 0; k < near.size(); ++k) check(near[k], k < c.near_fed);
    }
}

TEST(OfflineColonyHour, QueenTemperatureIgnoresBiomeAndWeather) {
    StoneWorld s;
    s.queen_at(100, 2);
    const float soil = environment::temp_at(s.w.site.clock, 2);
    // With no events or mats, her temperature is the soil model's at her depth of 2.
    EXPECT_EQ(idle::offline_queen_temperature(s.w), soil);

    s.w.site.thermal_active = true;
    s.w.site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::ColdSnap);
    s.w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Heatwave);
    // Each mat is measured by its distance from the queen at (100, 2). The mats at (105, 7) and
    // (95, 0) are within 5 tiles and add 3 each, while the one at (106, 2) is 6 columns away. The
    // entry at her own tile, with 1 as its first field, adds nothing. The cold snap subtracts 8
    // near the surface, and the forced heatwave has no effect.
    s.w.placed_items = {{2, 105, 7}, {2, 106, 2}, {1, 100, 2}, {2, 95, 0}};  // 2 heaters within 5, 1 beyond
    EXPECT_EQ(idle::offline_queen_temperature(s.w), soil - 8.0f + 3.0f + 3.0f);

    s.w.site.surface_temperature_override = 30.0f;
    s.w.queen.tile = TileXY{100, 60};  // below the surface band: no cold snap
    // At depth 60 the observed 30 °C surface decays toward 15: e^-1 x 15 + 15, about 20.5. The
    // cold snap stops outside the surface band, and both mats are now out of reach.
    const float observed = std::exp(60.0f / -60.0f) * (30.0f - 15.0f) + 15.0f;
    EXPECT_EQ(idle::offline_queen_temperature(s.w), observed);
}

TEST(OfflineColonyHour, LayingContextOfTheOfflineHour) {
    struct Case {
        const char* name;
        std::uint32_t trait_flags;
        std::uint32_t queen_age;
        std::size_t workers;
        std::uint32_t capacity;
    };
    const Case kCases[] = {
        {"young queen, base rate 8", 0, 0, 3, 200},
        {"trait bit 0 raises the base rate to 9", 1, 0, 3, 200},
        {"a five-year queen lays until 2,000 ants", 0, 5 * 5'184'000u, 150, 2'000},
        {"a young queen's colony of 150 is nearly full", 0, 0, 150, 200},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        const AntId queen = s.queen_at(100, 40);
        s.w.ants.age[queen.index] = c.queen_age;
        s.w.queen.nourishment = 1.0f;
        s.w.granary = 300;
        s.w.trait_flags = c.trait_flags;
        s.w.site.tick = 123'456'789;
        s.w.site.surface_temperature_override = 25.0f;
        s.w.placed_items = {{2, 100, 44}};
        // Workers are placed 40 per row from column 80, keeping the ant count at workers + 1 with
        // the queen.
        for (std::size_t k = 0; k < c.workers; ++k) s.ant_at(80 + k % 40, 41 + k / 40);
        // Worker brood counts towards the live hour's population, not here.
        for (std::size_t k = 0; k < c.workers / 4; ++k) brood_item(s.w, 100, 41, BroodStage::Larva);
        World expected = s.w;

        const std::uint32_t laid = idle::lay_offline_eggs(s.w);

        // A SplitMix64-style mix of the site tick and a colony term. Its top 24 bits give the
        // `fraction` in [0, 1) that the offline hour hands to laying.
        std::uint64_t z = (std::uint64_t{1} << 32) ^ 123'456'789u ^ 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // Observed surface 25 °C decayed to the queen's depth of 40, plus 3 for the mat at (100,
        // 44), which is 4 tiles below her.
        const float celsius = std::exp(40.0f / -60.0f) * (25.0f - 15.0f) + 15.0f + 3.0f;
        const LayingContext context{
            .alate_permille_carry = expected.alate_permille_carry,
            .temperature = celsius,
            .ant_count = static_cast<std::uint32_t>(c.workers + 1),
            .capacity = c.capacity,
            .base_rate = (c.trait_flags & 1u) != 0 ? 9u : 8u,
            .rate_bonus = 0.0f,
            .fraction = static_cast<float>(z >> 40) * 0x1p-24f,
            .alates_allowed = false,
        };
        const std::uint32_t want =
            expected.queen.lay_eggs_for_colony(expected.brood, expected.granary, context, expected.colony_id);
        EXPECT_GT(want, 0u);
        EXPECT_EQ(laid, want);
        EXPECT_EQ(s.w.eggs_laid, want);
        EXPECT_TRUE(s.w.brood == expected.brood);
        EXPECT_TRUE(s.w.queen == expected.queen);
    }
}

// ---- Development -----------------------------------------------------------------

TEST(OfflineDevelopment, EclosionsKeepCarriedBroodPointingAtTheSameItems) {
    StoneWorld s;
    const world::BroodThresholds t = world::brood_thresholds(BroodPacing::Real);
    // ids 0..4: two pupae due in the first unit, between eggs; removals run 3 then 1.
    brood_item(s.w, 100, 41, BroodStage::Egg);
    // Pupae at rows 1 and 3 finish in the first unit. Removing row 3 moves id 4 into it
    // ({0,1,2,4}). Removing row 1 then moves id 4 again ({0,4,2}).
    brood_item(s.w, 101, 41, BroodStage::Pupa, t.pupa - 1);
    brood_item(s.w, 102, 41, BroodStage::Egg);
    brood_item(s.w, 103, 41, BroodStage::Pupa, t.pupa - 1);
    brood_item(s.w, 104, 41, BroodStage::Egg);
    const std::uint32_t carried_ids[] = {0, 1, 2, 3, 4};
    for (std::uint32_t id : carried_ids) {
        const AntId a = s.ant_at(100 + id, 40);
        // The five carriers are the only ants so far, so ant row equals brood id here. The check
        // below relies on this.
        s.w.ants.carried_brood[a.index] = id;  // row == id before development
    }
    const AntId idle_ant = s.ant_at(110, 40);

    const idle::OfflineDevelopment d = idle::develop_brood_for_offline_hour(s.w);

    EXPECT_EQ(d.workers_born, 2u);
    ASSERT_EQ(s.w.brood.size(), 3u);
    EXPECT_EQ(s.w.brood.ids, (std::vector<std::uint32_t>{0, 4, 2}));
    for (std::uint32_t id : carried_ids) {
        SCOPED_TRACE(id);
        const std::optional<std::uint64_t> held = s.w.ants.carried_brood[id];
        if (id == 1 || id == 3) {
            EXPECT_FALSE(held.has_value());  // that pupa is an ant now
        } else {
            ASSERT_TRUE(held.has_value());
            // Each carried item is still found through its new row, for example id 4 at row 1.
            EXPECT_EQ(s.w.brood.ids[static_cast<std::size_t>(*held)], id);
        }
    }
    EXPECT_FALSE(s.w.ants.carried_brood[idle_ant.index].has_value());

    // The new workers, in table order of their pupae.
    ASSERT_EQ(s.w.ants.size(), 8u);
    const std::vector<idle::Event> born = events_of(s.w, idle::EventKind::WorkerEclosed);
    ASSERT_EQ(born.size(), 2u);
    const std::uint16_t xs[] = {101, 103};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::size_t row = 6 + k;
        EXPECT_EQ(s.w.ants.role[row], Role::Nurse);
        EXPECT_EQ(s.w.ants.state[row], AntState::Idle);
        EXPECT_EQ(s.w.ants.crop[row], 0u);
        EXPECT_EQ(s.w.ants.position[row].x, tile_centre(xs[k]));
        EXPECT_EQ(born[k].ant, s.w.ants.id[row]);
        EXPECT_EQ(born[k].cause, idle::EventCause::Eclosion);
        EXPECT_EQ(born[k].x, xs[k]);
        // Eclosion events made by this call carry no colony.
        EXPECT_FALSE(born[k].colony.has_value());
    }
    EXPECT_EQ(s.w.eclosion_sites.size(), 2u);
}

// Development as written: the temperature factors taken again before every unit.
idle::OfflineDevelopment develop_with_factors_every_unit(World& w, std::uint32_t units) {
    Brood& brood = w.brood;
    brood.ensure_storage();
    const world::BroodThresholds thresholds = world::brood_thresholds(brood.pacing);
    world::DevelopmentCounts counts;
    idle::OfflineDevelopment result;
    for (std::uint32_t unit = 0; unit < units; ++unit) {
        // Taken again before every unit, even though nothing they depend on changes. This is what
        // the library's single call per hour must reproduce.
        const std::vector<float> factors = w.brood_temperature_factors();
        std::vector<Eclosion> eclosions;
        std::vector<std::size_t> eclosed;
        for (std::size_t j = 0; j < brood.size(); ++j) {
            // The unit's step is the factor rounded up, saturated to u32. A factor of 0 gives no
            // progress that unit.
            const auto inc = core::sat_cast<std::uint32_t>(std::ceil(factors[j]));
            if (world::develop_brood_item(brood, j, inc, thresholds, counts)) {
                // The eclosion is captured before any removal, because removals reorder rows and
                // would make a later read see another item.
                eclosions.push_back(world::eclosion_of(brood, j));
                eclosed.push_back(j);
            }
        }
        // Removals follow the whole pass over the table. Births then run in the order the pupae
        // were met, all at the current tick.
        world::remove_eclosed_brood(brood, w.ants, eclosed);
        for (const Eclosion& e : eclosions) {
            if (world::eclose(w, e, w.site.tick)) ++result.workers_born;
        }
    }
    // Hatched and pupated totals are added once, after every unit, with saturation.
    w.larvae_hatched = core::sat_add(w.larvae_hatched, counts.hatched);
    w.pupae_formed = core::sat_add(w.pupae_formed, counts.pupated);
    result.hatched = counts.hatched;
    result.pupated = counts.pupated;
    return result;
}

TEST(OfflineDevelopment, FactorsTakenOncePerHourGiveTheSameBits) {
    struct Case {
        const char* name;
        std::optional<float> surface_override;
    };
    const Case kCases[] = {
        {"soil model, heater mats, a heatwave", std::nullopt},
        {"an observed frost: no development at the surface", -20.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        s.w.site.surface_temperature_override = c.surface_override;
        // A summer afternoon with a heatwave gives brood at many different temperatures, so any
        // change in factor timing would show up.
        s.w.site.clock.units = kUnitsPerSeason + 14 * kUnitsPerHour;  // a summer afternoon
        s.w.site.thermal_active = true;
        s.w.site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
        s.w.placed_items = {{2, 20, 2}, {2, 22, 3}, {2, 60, 40}};
        s.w.brood.pacing = BroodPacing::Quickened;
        const world::BroodThresholds t = world::brood_thresholds(BroodPacing::Quickened);
        // Items at many temperatures, pupae finishing all through the hour (so
        // removals reorder the table between units), larvae fed, unfed and
        // hovering at the reserve needed to develop.
        const std::uint16_t rows[] = {0, 2, 3, 23, 40, 41, 150, 300};
        std::uint32_t k = 0;
        for (const std::uint16_t y : rows) {
            for (const std::uint16_t x : {std::uint16_t{18}, std::uint16_t{21}, std::uint16_t{60}}) {
                ++k;
                // Offsets of (k x 37) % 700, (k x 53) % 650 and (k x 71) % 900 spread the
                // finishing units over the hour, so removals reorder the table between units.
                brood_item(s.w, x, y, BroodStage::Pupa, t.pupa - 1 - (k * 37) % 700);
                const std::size_t larva =
                    brood_item(s.w, x, y, BroodStage::Larva, t.larva - 1 - (k * 53) % 650);
                s.w.brood.fed[larva] = k % 3 != 0 ? 1 : 0;
                s.w.brood.reserve[larva] = k % 4 == 0 ? 0.2498f : 1.0f;
                brood_item(s.w, x, y, BroodStage::Egg, t.egg - 1 - (k * 71) % 900);
            }
        }
        // Every fifth item is carried, so index fix-ups on removal are compared too.
        for (std::uint32_t id = 0; id < s.w.brood.size(); id += 5) {
            const AntId a = s.ant_at(30 + id % 20, 40);
            s.w.ants.carried_brood[a.index] = id;
        }
        World reference = s.w;

        const idle::OfflineDevelopment fast = idle::develop_brood_for_offline_hour(s.w);
        const idle::OfflineDevelopment plain =
            develop_with_factors_every_unit(reference, idle::kOfflineUnitsPerHour);

        EXPECT_GT(plain.workers_born, 2u);
        EXPECT_GT(plain.hatched, 2u);
        EXPECT_GT(plain.pupated, 2u);
        EXPECT_EQ(fast.workers_born, plain.workers_born);
        EXPECT_EQ(fast.hatched, plain.hatched);
        EXPECT_EQ(fast.pupated, plain.pupated);
        EXPECT_TRUE(s.w.brood == reference.brood);
        EXPECT_TRUE(s.w.ants == reference.ants);
        EXPECT_TRUE(s.w.events == reference.events);
        // The whole World and its hash must match, not just the counts.
        EXPECT_TRUE(s.w == reference);
        EXPECT_EQ(s.w.state_hash(), reference.state_hash());
    }
}

// ---- Old age -----------------------------------------------------------------------

TEST(OldAgeDeaths, OnlyAntsOlderThanTheirLifespanDie) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> age_past_lifespan;  // per ant; > 0 dies
        std::uint32_t deaths;
        std::uint32_t longest_lived;
    };
    const Case kCases[] = {
        {"age equal to lifespan survives", {0}, 0, 0},
        {"one unit older dies", {1}, 1, 1'001},
        {"adjacent deaths, the second one last", {5, 1}, 2, 1'005},
        {"the moved last ant is examined again", {1, 0, 0, 3}, 2, 1'003},
        {"every ant", {1, 1, 1}, 3, 1'001},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StoneWorld s;
        for (std::size_t i = 0; i < c.age_past_lifespan.size(); ++i) {
            const AntId a = s.ant_at(100 + i, 40);
            s.w.ants.lifespan[a.index] = 1'000;
            s.w.ants.age[a.index] = static_cast<std::uint32_t>(1'000 + c.age_past_lifespan[i]);
        }
        const std::size_t ants = s.w.ants.size();

        EXPECT_EQ(idle::apply_old_age_deaths(s.w), c.deaths);

        EXPECT_EQ(s.w.ants.size(), ants - c.deaths);
        // Every survivor is within its lifespan, so no one past it was skipped.
        for (std::size_t i = 0; i < s.w.ants.size(); ++i) EXPECT_LE(s.w.ants.age[i], s.w.ants.lifespan[i]);
        EXPECT_EQ(s.w.deaths, c.deaths);
        EXPECT_EQ(s.w.site.corpses.size(), c.deaths);
        const std::vector<idle::Event> died = events_of(s.w, idle::EventKind::AntDied);
        ASSERT_EQ(died.size(), c.deaths);
        for (const idle::Event& e : died) {
            EXPECT_EQ(e.tick, s.w.site.tick);
            EXPECT_EQ(e.cause, idle::EventCause::OldAge);
            EXPECT_EQ(e.ant_colony, s.w.colony_id);
            EXPECT_EQ(e.y, 40u);
        }
        // The oldest age among the dead: 1,000 + 5 for {5, 1}. Stays 0 when nobody dies.
        EXPECT_EQ(s.w.longest_lived, c.longest_lived);
    }
}

TEST(OldAgeDeaths, ADeadCarrierPutsItsCorpseDownAndQueenDeathIsNamed) {
    StoneWorld s;
    s.w.site.corpses.add_with_origin(10, 10, ColonyId{2});
    s.w.site.corpses.carried[0] = 1;
    // An existing corpse, from colony 2, marked as carried and placed, held by the carrier below.
    s.w.site.corpses.placement[0] = 1;
    const AntId queen = s.queen_at(100, 40);
    const AntId carrier = s.ant_at(50, 30);
    s.w.ants.carried_corpse[carrier.index] = 0;
    brood_item(s.w, 50, 30, BroodStage::Larva);
    s.w.ants.carried_brood[carrier.index] = 0;
    // An x of -3 clamps to column 0, and 30.5 x 8 falls in row 30, so the corpses are put down at
    // (0, 30).
    s.w.ants.position[carrier.index] = Vec2f{-3.0f, 30.5f * 8.0f};  // off the left edge: column 0
    for (const AntId a : {queen, carrier}) s.w.ants.age[a.index] = s.w.ants.lifespan[a.index] + 1;

    EXPECT_EQ(idle::apply_old_age_deaths(s.w), 2u);

    ASSERT_EQ(s.w.site.corpses.size(), 3u);
    EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{0, 30}));
    // The carried corpse is put down there and its carried and placement marks are cleared to 0.
    EXPECT_EQ(s.w.site.corpses.carried[0], 0u);
    EXPECT_EQ(s.w.site.corpses.placement[0], 0u);
    // The queen comes before the carrier in the ant table, so her corpse is added first, at row 1.
    EXPECT_EQ(s.w.site.corpses.tile[1], (TileXY{100, 40}));  // the queen's, first in table order
    EXPECT_EQ(s.w.site.corpses.tile[2], (TileXY{0, 30}));
    EXPECT_EQ(s.w.site.corpses.origin[2], std::optional<ColonyId>(s.w.colony_id));
    // The carried larva keeps its own tile of (50, 30) and is not moved to where its carrier died.
    ASSERT_EQ(s.w.brood.size(), 1u);  // carried brood is not put down: it stays where it was
    EXPECT_EQ(s.w.brood.tile[0], (TileXY{50, 30}));
    const std::vector<idle::Event> queen_died = events_of(s.w, idle::EventKind::QueenDied);
    ASSERT_EQ(queen_died.size(), 1u);
    EXPECT_EQ(queen_died[0].ant, queen);
    EXPECT_EQ(count_events(s.w, idle::EventKind::AntDied), 1u);
}

TEST(OfflineDeathTest, RaggedBroodColumnsEndTheProcess) {
    StoneWorld s;
    brood_item(s.w, 100, 41, BroodStage::Larva);
    // An emptied fed column no longer matches the item count. Feeding ends the process with code
    // 101 and this message instead of reading past the column.
    s.w.brood.fed.clear();
    EXPECT_EXIT(idle::feed_offline_larvae(s.w), ::testing::ExitedWithCode(101),
        "brood table column length differs from the item count");
}

}  // namespace
}  // namespace zorvane::sim
