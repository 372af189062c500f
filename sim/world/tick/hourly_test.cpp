/*
 * Checks the hourly colony jobs: the queen-age ramp and the granary capacity it sets, the rule for
 * laying alates, and one pass of `world::run_hourly_jobs` over a `TickScene`. Each test builds a
 * fresh scene, sets the clock, the fields, the ants and the stores, runs one or more hours, and
 * reads back crops, hydration, health, counters, events and brood. The helper `hourly` places the
 * clock exactly on an hour and marks the tick as a unit boundary, because the phase does nothing
 * otherwise. Table-driven cases use `SCOPED_TRACE` so that a failure names its case.
 */
#include "sim/world/tick/hourly.hpp"

#include "sim/site/environment.hpp"
#include "sim/testing/tick_scene.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorvane::sim {
namespace {

using idle::EventKind;
using testing::TickScene;

// Clock units in a year: 360 days of 14,400 units, which is the day length `hourly` uses.
constexpr std::uint32_t kYear = 5'184'000;
// The ramp's span L. It starts once the queen is a year old, so it reaches the top at five years.
constexpr std::uint32_t kRampYears = 4 * kYear;
// Offset into a year that the cases treat as summer: a quarter of `kYear`, or 90 days.
constexpr std::uint64_t kSummer = 1'296'000;

// An hourly tick at hour `hour` of the invented calendar's day `day`.
TickContext hourly(TickScene& s, std::uint64_t day, std::uint64_t hour, bool owns_site = true) {
    // An hour is 600 units and a day is 24 of them. For example, day 2 at hour 5 sets the clock to
    // 28,800 + 3,000 = 31,800.
    s.w.site.clock.units = day * 14'400 + hour * 600;
    TickContext ctx = s.ctx(true, owns_site);
    // The phase runs only on a unit boundary whose unit count is a multiple of 600. Without this
    // flag every call here would be a no-op.
    ctx.unit_boundary = true;
    return ctx;
}

// ---- The queen-age ramp ---------------------------------------------------------

TEST(HourlyQueenRamp, SmoothstepFromTheSecondToTheFifthYear) {
    struct Case {
        const char* name;
        std::uint32_t age;
        std::uint32_t ramp;
        std::uint32_t capacity;
    };
    // Capacity follows (A x 9,999 + 1,999,800) / 200 with integer division. Halfway up the ramp
    // gives A = 1,800 x (L/2)^2 x 2L / L^3 = 900, and (8,999,100 + 1,999,800) / 200 = 54,994.5,
    // truncated to 54,994. At A = 1,800 the capacity is exactly 99,990.
    const Case cases[] = {
        {"newly founded", 0, 0, 9'999},
        {"one year old exactly", kYear, 0, 9'999},
        {"halfway up the ramp", kYear + kRampYears / 2, 900, 54'994},
        {"five years old", kYear + kRampYears, 1'800, 99'990},
        {"older stays at the top", 4'000'000'000u, 1'800, 99'990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The age-only overload is checked before a scene exists, so it shows the ramp needs no
        // World.
        EXPECT_EQ(world::queen_age_ramp_for_age(c.age), c.ramp);
        TickScene s;
        const std::size_t q = s.queen_at(100, 40);
        s.w.ants.age[q] = c.age;
        EXPECT_EQ(world::queen_age_ramp(s.w), c.ramp);
        EXPECT_EQ(world::granary_capacity(s.w), c.capacity);
    }
}

TEST(HourlyQueenRamp, NoLiveQueenMeansNoRamp) {
    TickScene s;
    const std::size_t q = s.queen_at(100, 40);
    s.w.ants.age[q] = kYear + kRampYears;
    // Bumping the serial leaves the queen's ant and her age in place but makes the handle stale.
    // The ramp and capacity must then fall back to 0 and 9,999 even though the age is at the top.
    s.w.queen_id.serial += 1;  // a stale handle
    EXPECT_FALSE(world::queen_alive(s.w));
    EXPECT_EQ(world::queen_age_ramp(s.w), 0u);
    EXPECT_EQ(world::granary_capacity(s.w), 9'999u);
}

// ---- Permission to lay alates -----------------------------------------------------

TEST(HourlyAlates, EveryConditionMustHold) {
    struct Case {
        const char* name;
        std::uint64_t units;
        std::uint8_t winter_override;
        std::size_t ants;
        std::uint32_t queen_age;
        bool queen;
        std::uint32_t granary;
        bool allowed;
    };
    // Third year, counting from year 0, plus 100 units past the summer offset. The "second year"
    // case sits exactly on the offset one year earlier and still fails.
    const std::uint64_t year2_summer = 2 * std::uint64_t{kYear} + kSummer + 100;
    const Case cases[] = {
        {"summer of the third year, 160 ants, 200 stored", year2_summer, kWinterAuto, 160, 0, true, 200,
            true},
        {"159 ants are too few", year2_summer, kWinterAuto, 159, 0, true, 200, false},
        {"199 stored is too little", year2_summer, kWinterAuto, 160, 0, true, 199, false},
        {"the second year is too early", kYear + kSummer, kWinterAuto, 160, 0, true, 200, false},
        {"spring", 2 * std::uint64_t{kYear} + 100, kWinterAuto, 160, 0, true, 200, false},
        {"a forced winter in summer", year2_summer, kWinterAlways, 160, 0, true, 200, false},
        {"a five-year-old queen wants 1,600 ants", year2_summer, kWinterAuto, 160, kYear + kRampYears, true,
            200, false},
        {"without a queen 160 ants do", year2_summer, kWinterAuto, 160, 0, false, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.w.site.clock.units = c.units;
        s.w.site.clock.winter_override = c.winter_override;
        s.w.granary = c.granary;
        // `queen_at` adds the queen as an ant, and the loop below tops the population up to
        // `c.ants`, so the queen counts toward the total.
        if (c.queen) s.w.ants.age[s.queen_at(100, 40)] = c.queen_age;
        while (s.w.ants.size() < c.ants) s.ant_at(100, 40);
        EXPECT_EQ(s.w.can_lay_alates(), c.allowed);
    }
}

// ---- The hourly phase ----------------------------------------------------------------

TEST(HourlyPhase, RunsOnlyOnTheFirstTickOfAnHour) {
    struct Case {
        const char* name;
        bool unit_boundary;
        std::uint64_t units;
        bool runs;
    };
    // A unit boundary alone is not enough: 1,201 is a unit but not a multiple of 600, so the crop
    // stays at 3 and no event fires.
    const Case cases[] = {
        {"hour boundary", true, 1'200, true},
        {"inside a unit", false, 1'200, false},
        {"a unit that is not an hour", true, 1'201, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        const std::size_t a = s.ant_at(100, 60);
        s.w.ants.crop[a] = 3;
        s.w.site.clock.units = c.units;
        TickContext ctx = s.ctx();
        ctx.unit_boundary = c.unit_boundary;
        world::run_hourly_jobs(s.w, ctx);
        EXPECT_EQ(s.w.ants.crop[a], c.runs ? 2 : 3);
        EXPECT_EQ(s.count_events(EventKind::AmbientFoodCycle), c.runs ? 1u : 0u);
    }
}

TEST(HourlyPhase, AmbientFoodOnlyForAWorldThatOwnsItsSite) {
    for (const bool owns : {true, false}) {
        SCOPED_TRACE(owns);
        TickScene s;
        s.w.site.tick = 9;
        // Hour 3 of day 1 lands on a boundary. The `owns` flag alone decides whether the ambient
        // food cycle is logged.
        TickContext ctx = hourly(s, 1, 3, owns);
        world::run_hourly_jobs(s.w, ctx);
        ASSERT_EQ(s.count_events(EventKind::AmbientFoodCycle), owns ? 1u : 0u);
        if (owns) {
            const idle::Event& e = s.w.events.back();
            // The event is stamped with the site's tick, set to 9 above, and not with the clock
            // units.
            EXPECT_EQ(e.tick, 9u);
            EXPECT_EQ(e.colony, ColonyId{1});
            EXPECT_EQ((TileXY{e.x, e.y}), (TileXY{100, 40}));
        }
    }
}

TEST(HourlyPhase, WinterRestsTheCropsExceptAtMidnightAndNoon) {
    struct Case {
        const char* name;
        bool winter;
        std::uint64_t hour;
        bool upkeep;
    };
    const Case cases[] = {
        {"winter, 05:00", true, 5, false},
        {"winter, 12:00", true, 12, true},
        {"winter, 00:00", true, 0, true},
        {"summer, 05:00", false, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        // The overrides force the season either way, so the seasonal calendar plays no part in
        // these cases.
        s.w.site.clock.winter_override = c.winter ? kWinterAlways : kWinterNever;
        s.w.granary = 50;
        const std::size_t fed = s.ant_at(100, 60);
        const std::size_t hungry = s.ant_at(101, 60);
        s.w.ants.crop[fed] = 4;
        s.w.ants.crop[hungry] = 0;
        s.w.ants.starving_ticks[hungry] = 1'200;
        s.w.ants.hydration[fed] = 0.5f;
        TickContext ctx = hourly(s, 2, c.hour);
        world::run_hourly_jobs(s.w, ctx);
        // Outside winter the upkeep burns one unit every hour. In winter it burns one only at
        // hours 0 and 12.
        EXPECT_EQ(s.w.ants.crop[fed], c.upkeep ? 3 : 4);
        EXPECT_LT(s.w.ants.hydration[fed], 0.5f) << "water runs in winter too";
        // The hungry ant is fed from the stores either way; only the upkeep starves it.
        EXPECT_EQ(s.w.ants.crop[hungry], 10);
        EXPECT_EQ(s.w.ants.starving_ticks[hungry], 0u);
        // Feeding the empty ant refills its crop to 10 at the cost of exactly one granary unit: 50
        // becomes 49.
        EXPECT_EQ(s.w.granary, 49u);
        EXPECT_EQ(s.w.ants.health[hungry] < 1.0f, c.upkeep);
    }
}

TEST(HourlyPhase, AForagerBurnsACropUnitInTenHoursAsANestWorkerEats) {
    // A nest worker eats one stored unit and is fed for ten hours. A forager's crop holds the
    // units it carries, and burning one an hour made it eat ten nest workers' share: about 24
    // units a day drawn from the granary as trip rations.
    TickScene s;
    s.w.site.clock.winter_override = kWinterNever;
    s.w.granary = 1'000;
    const std::size_t nurse = s.ant_at(100, 40);
    s.w.ants.crop[nurse] = 1;
    std::vector<std::size_t> foragers;
    for (std::uint16_t k = 0; k < 10; ++k) {
        foragers.push_back(s.ant_at(101 + k, 40, Role::Forager));
        s.w.ants.crop[foragers.back()] = 5;
    }
    for (std::uint64_t hour = 0; hour < 24; ++hour) {
        // Every ant is rewatered before each hour, so water needs play no part and only food
        // upkeep moves the crops.
        for (std::size_t i = 0; i < s.w.ants.size(); ++i) s.w.ants.hydration[i] = 1.0f;
        TickContext ctx = hourly(s, 2, hour);
        world::run_hourly_jobs(s.w, ctx);
    }
    // Only the nurse draws on the granary here. Her three refills each cost one unit.
    const std::uint32_t nest_worker_share = 1'000 - s.w.granary;  // all of it the nurse's
    EXPECT_EQ(nest_worker_share, 3u);
    std::uint32_t burned = 0;
    for (const std::size_t f : foragers) {
        SCOPED_TRACE(f);
        const std::uint32_t eaten = 5u - s.w.ants.crop[f];
        EXPECT_GE(eaten, 2u);
        // Each forager burns 2 or 3 units over the 24 hours, depending on the beat it happens to
        // fall on, and never more than the nurse drew.
        EXPECT_LE(eaten, nest_worker_share);
        burned += eaten;
    }
    // Each forager on a beat of its own: 24 of the ten foragers' 240 hours.
    EXPECT_EQ(burned, 24u);
    EXPECT_EQ(s.w.ants.crop[nurse], 7u);  // refilled at hours 0, 10 and 20
}

TEST(HourlyPhase, AnEmptyCropStarvesByTheAirAroundIt) {
    TickScene s;
    const std::size_t a = s.ant_at(100, 60);
    s.w.ants.crop[a] = 0;
    const std::size_t t = flat_index(100, 60);
    EnvironmentalFields& f = s.w.site.fields;
    // Oxygen counts only below 0.25 and carbon dioxide only above 0.6. The trailing notes give
    // each term's share of the stress.
    f.oxygen[t] = 0.05f;             // (0.25 - 0.05) x 0.02
    f.carbon_dioxide[t] = 0.8f;      // (0.8 - 0.6) x 0.012
    f.temperature[t] = -1.0f;        // (1 - 0.45) x 0.008, under its cap
    f.soil_stress[t] = 5.0f;         // capped at 0.002
    f.organic_load[t] = 0.5f;        // 0.0005
    f.microbial_pressure[t] = 2.0f;  // capped at 0.004
    s.w.queen.nourishment = 0.0f;    // nothing to eat afterwards
    TickContext ctx = hourly(s, 1, 1);
    world::run_hourly_jobs(s.w, ctx);
    const float stress =
        (0.25f - 0.05f) * 0.02f + (0.8f - 0.6f) * 0.012f + 0.55f * 0.008f + 0.002f + 0.5f * 0.001f + 0.004f;
    // Energy loses exactly the summed stress. Health loses that plus 0.012 for the empty crop, and
    // `starving_ticks` grows by one hour, 600 units.
    EXPECT_FLOAT_EQ(s.w.ants.energy[a], 1.0f - stress);
    EXPECT_FLOAT_EQ(s.w.ants.health[a], (1.0f - 0.012f) - stress);
    EXPECT_EQ(s.w.ants.starving_ticks[a], 600u);
    EXPECT_EQ(s.w.ants.crop[a], 0);
}

TEST(HourlyPhase, WaterByPlaceAndWeather) {
    struct Case {
        const char* name;
        WeatherKind weather;
        std::uint16_t row;
        bool water_beside;
        float moisture;
        float hydration;
        float expected;
        std::uint64_t visits;
        bool wet;
    };
    // Drinking raises hydration from 0.5 to 0.74. Drying costs 0.055 an hour, and 1.5 times that
    // in wind. Rain waters only the surface row 10, not row 60.
    const Case cases[] = {
        {"surface ant in the rain drinks", WeatherKind::Rain, 10, false, 0.0f, 0.5f, 0.74f, 1, true},
        {"underground ant in the rain dries", WeatherKind::Rain, 60, false, 0.0f, 0.5f, 0.5f - 0.055f, 0,
            false},
        {"water beside it", WeatherKind::Clear, 60, true, 0.0f, 0.5f, 0.74f, 1, true},
        {"a damp tile", WeatherKind::Clear, 60, false, 0.32f, 0.5f, 0.74f, 1, true},
        {"just too dry a tile", WeatherKind::Clear, 60, false, 0.31f, 0.5f, 0.5f - 0.055f, 0, false},
        {"full already: no visit", WeatherKind::Clear, 60, false, 0.32f, 1.0f, 1.0f, 0, true},
        {"wind dries faster", WeatherKind::Wind, 60, false, 0.0f, 0.5f, 0.5f - 0.055f * 1.5f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.w.site.forced_weather = static_cast<std::uint8_t>(c.weather);
        // The tunnel strip gives the ant open neighbours on both sides. Water, when wanted, is
        // painted over the right-hand one at x 101.
        s.paint(99, c.row, 101, c.row, Tile::Tunnel);
        if (c.water_beside) s.paint(101, c.row, 101, c.row, Tile::Water);
        s.wet_rect(100, c.row, 100, c.row, c.moisture);
        const std::size_t a = s.ant_at(100, c.row);
        s.w.ants.hydration[a] = c.hydration;
        // Seeding a nonzero count shows that drinking clears it while drying leaves it unchanged.
        s.w.ants.dehydrated_ticks[a] = 1'800;
        TickContext ctx = hourly(s, 1, 2);
        world::run_hourly_jobs(s.w, ctx);
        EXPECT_FLOAT_EQ(s.w.ants.hydration[a], c.expected);
        EXPECT_EQ(s.w.ants.drinking_visits[a], c.visits);
        EXPECT_EQ(s.w.drinking_visits, c.visits);
        EXPECT_EQ(s.w.ants.dehydrated_ticks[a], c.wet ? 0u : 1'800u);
    }
}

TEST(HourlyPhase, DroughtHurtsOnlyAtZeroHydration) {
    TickScene s;
    const std::size_t a = s.ant_at(100, 60);
    s.w.ants.hydration[a] = 0.05f;
    TickContext ctx = hourly(s, 1, 2);
    world::run_hourly_jobs(s.w, ctx);
    // 0.05 minus 0.055 is clamped at 0. The 0.045 health loss and 600 dehydrated ticks apply only
    // because the ant reached zero.
    EXPECT_EQ(s.w.ants.hydration[a], 0.0f);
    EXPECT_FLOAT_EQ(s.w.ants.health[a], 1.0f - 0.045f);
    EXPECT_EQ(s.w.ants.dehydrated_ticks[a], 600u);
}

TEST(HourlyPhase, ForagersEatOnlyAtHome) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::uint16_t y;
        AntState state;
        bool fed;
    };
    // From the cases, a forager is fed within 4 columns and 4 rows of (100, 40), when it is
    // returning home or digging, and when it is anywhere on the tunnel run at 115..120. Wandering
    // on the surface or in the far tunnel at 195..205 leaves it unfed.
    const Case cases[] = {
        {"on the surface five columns from the nest", 105, 10, AntState::Wander, false},
        {"four columns and rows from the nest", 104, 36, AntState::Wander, true},
        {"on its way home", 200, 10, AntState::ReturnHome, true},
        {"at nest work underground", 200, 60, AntState::Dig, true},
        {"wandering underground", 200, 60, AntState::Wander, false},
        // Where it waits out winter and weather: it starved there, the granary full.
        {"wandering in the nest's tunnels", 118, 60, AntState::Wander, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.paint(0, 0, 553, 10, Tile::Air)
            .paint(195, 60, 205, 60, Tile::Tunnel)
            .paint(115, 60, 120, 60, Tile::Tunnel);
        // A granary of 10 lets one feeding show up as a drop to 9 and a crop of 10.
        s.w.granary = 10;
        const std::size_t a = s.ant_at(c.x, c.y, Role::Forager);
        s.w.ants.crop[a] = 0;
        s.w.ants.state[a] = c.state;
        TickContext ctx = hourly(s, 1, 2);
        world::run_hourly_jobs(s.w, ctx);
        EXPECT_EQ(s.w.ants.crop[a], c.fed ? 10 : 0);
        EXPECT_EQ(s.w.granary, c.fed ? 9u : 10u);
    }
}

TEST(HourlyPhase, TheQueensReserveFeedsOneAntWhenTheGranaryIsEmpty) {
    TickScene s;
    s.w.granary = 0;
    s.w.queen.nourishment = 0.1f;
    const std::size_t first = s.ant_at(100, 60);
    const std::size_t second = s.ant_at(101, 60);
    s.w.ants.crop[first] = 0;
    s.w.ants.crop[second] = 0;
    TickContext ctx = hourly(s, 1, 2);
    world::run_hourly_jobs(s.w, ctx);
    // The reserve of 0.1 pays for one ant's full crop and is used up. The second empty ant, met
    // after it, gets nothing.
    EXPECT_EQ(s.w.ants.crop[first], 10);
    EXPECT_EQ(s.w.ants.crop[second], 0);
    EXPECT_EQ(s.w.queen.nourishment, 0.0f);
}

TEST(HourlyPhase, HumidifiersMoistenTheirBlockHalfwayToSixTenths) {
    TickScene s;
    // The damp area is wider than the humidifier's block, so a tile just outside it can show that
    // it is untouched.
    s.wet_rect(80, 50, 120, 70, 0.2f);
    s.w.placed_items.push_back({3, 100, 60});
    TickContext ctx = hourly(s, 1, 2);
    world::run_hourly_jobs(s.w, ctx);
    // The block reaches 5 tiles each way from the item at (100, 60). Its tiles move halfway from
    // 0.2 to 0.6, giving 0.4, while x = 106 stays at 0.2.
    EXPECT_FLOAT_EQ(s.w.site.grid.moisture_at(95, 55), 0.4f);
    EXPECT_FLOAT_EQ(s.w.site.grid.moisture_at(105, 65), 0.4f);
    EXPECT_FLOAT_EQ(s.w.site.grid.moisture_at(106, 60), 0.2f);
}

// One row of the feeder table. `free_tiles` counts the unoccupied tiles at the right end of the 13
// candidates on row 9.
struct FeederCase {
    const char* name;
    std::uint64_t hour;
    std::size_t free_tiles;
    std::size_t seeds_added;
};

TEST(HourlyPhase, FeedersDropSeedsOnFreeSurfaceTilesEverySecondHour) {
    const FeederCase cases[] = {
        {"even hour, one free tile", 4, 1, 1},
        {"odd hour", 5, 13, 0},
        {"every candidate holds food: no draw", 4, 0, 0},
    };
    for (const FeederCase& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.paint(0, 0, 553, 9, Tile::Air);  // row 9 lies on the ground
        s.w.placed_items.push_back({1, 100, 9});
        // The 13 tiles of row 9 around the feeder are the only footholds.
        for (std::uint16_t x = 94; x < 107 - c.free_tiles; ++x) s.w.site.foods.add(x, 9, FoodKind::Insect);
        const std::size_t foods_before = s.w.site.foods.size();
        const core::SimRng rng_before = s.w.rng;
        // The world does not own its site here, yet the feeder still runs.
        TickContext ctx = hourly(s, 1, c.hour, false);
        world::run_hourly_jobs(s.w, ctx);
        EXPECT_EQ(s.w.site.foods.size(), foods_before + c.seeds_added);
        // The RNG advances only when a seed is placed. On an odd hour, or with no free tile,
        // nothing is drawn.
        EXPECT_EQ(s.w.rng == rng_before, c.seeds_added == 0);
        if (c.seeds_added == 1) {
            EXPECT_EQ(s.w.site.foods.tile.back(), (TileXY{106, 9}));
            EXPECT_EQ(s.w.site.foods.kind.back(), FoodKind::Seed);
        }
    }
}

// ---- Laying ----------------------------------------------------------------------------

TEST(HourlyLaying, ZeroDrivePausesOnceAndAPositiveDriveResumesOnce) {
    TickScene s;
    s.paint(95, 35, 105, 45, Tile::Chamber);
    s.queen_at(100, 40);
    // With no stores the drive is 0, and the second zero-drive hour must not log the pause again.
    s.w.granary = 0;  // no stores: the food ratio and with it the drive are 0
    for (std::uint64_t hour = 1; hour <= 2; ++hour) {
        TickContext ctx = hourly(s, 1, hour);
        world::run_hourly_jobs(s.w, ctx);
    }
    EXPECT_EQ(s.count_events(EventKind::QueenLayingPaused), 1u);
    EXPECT_TRUE(s.w.laying_paused);
    const idle::Event& paused = s.w.events[0];
    EXPECT_EQ((TileXY{paused.x, paused.y}), (TileXY{100, 40}));
    // The pause event carries the queen's tile but no colony id.
    EXPECT_FALSE(paused.colony.has_value());

    s.w.granary = 100;
    // Two fed hours after the pause log exactly one resume and leave the pause count at 1.
    for (std::uint64_t hour = 3; hour <= 4; ++hour) {
        TickContext ctx = hourly(s, 1, hour);
        world::run_hourly_jobs(s.w, ctx);
    }
    EXPECT_EQ(s.count_events(EventKind::QueenLayingResumed), 1u);
    EXPECT_FALSE(s.w.laying_paused);
    EXPECT_EQ(s.count_events(EventKind::QueenLayingPaused), 1u);
}

TEST(HourlyLaying, AWarmFedQueenLaysAndCountsHerEggs) {
    TickScene s;
    s.paint(95, 35, 105, 45, Tile::Chamber);
    s.queen_at(100, 40);
    s.w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
    s.w.granary = 9'999;
    // Matching `previous_granary` to the current stores keeps both at the full 9,999 while she
    // lays.
    s.w.previous_granary = 9'999;
    std::uint64_t laid = 0;
    for (std::uint64_t day = 160; day < 170; ++day) {  // summer days
        TickContext ctx = hourly(s, day, 13);
        world::run_hourly_jobs(s.w, ctx);
        laid = s.w.eggs_laid;
    }
    EXPECT_GT(laid, 0u);
    // The world's egg count, the brood list and the queen's own count must all agree, and every
    // egg lies on her tile.
    EXPECT_EQ(laid, s.w.brood.size());
    EXPECT_EQ(s.w.queen.eggs_laid, laid);
    for (const TileXY t : s.w.brood.tile) EXPECT_EQ(t, (TileXY{100, 40}));
}

TEST(HourlyLaying, TheQueenTendsAtMostTenNearbyLarvae) {
    TickScene s;
    s.paint(80, 35, 120, 45, Tile::Chamber);
    s.queen_at(100, 40);
    // Reach is Chebyshev distance 4 from (100, 40). The twelve larvae at (104, 44) are in reach,
    // while the two at (105, 40), at distance 5, are not.
    s.brood_at(104, 44, 12);  // Chebyshev 4: in reach
    s.brood_at(105, 40, 2);   // 5: out of reach
    for (auto& stage : s.w.brood.stage) stage = BroodStage::Larva;
    // Every mark starts at 1. The final counts show the phase clears them all before tending, so
    // the in-reach larvae at indices 10 and 11 end at 0.
    s.w.brood.fed.assign(s.w.brood.size(), 1);  // last hour's marks are cleared first
    TickContext ctx = hourly(s, 1, 2);
    world::run_hourly_jobs(s.w, ctx);
    std::size_t fed = 0;
    for (std::size_t i = 0; i < s.w.brood.size(); ++i) {
        // Skips any egg laid during this tick, which is not a larva and so cannot be tended.
        if (s.w.brood.stage[i] != BroodStage::Larva) continue;
        fed += s.w.brood.fed[i];
        // Tending goes in brood order and stops after ten larvae, so indices 0..9 are fed and
        // every later index is not.
        EXPECT_EQ(s.w.brood.fed[i], i < 10 ? 1 : 0) << i;
    }
    EXPECT_EQ(fed, 10u);
}

}  // namespace
}  // namespace zorvane::sim
