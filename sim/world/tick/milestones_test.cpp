// Tests of the end of the colony tick: milestones and points, weather edges,
// granary thresholds and the end-of-tick bookkeeping.
#include "sim/behavior/digging.hpp"
#include "sim/site/environment.hpp"
#include "sim/testing/plain_crowd_spread.hpp"
#include "sim/testing/random_grid.hpp"
#include "sim/testing/tick_scene.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using idle::EventKind;
using testing::TickScene;

constexpr std::uint32_t kYear = 5'184'000;

// ---- Milestones -------------------------------------------------------------------

TEST(Milestones, EachNewHundredOfAntsIsRewardedOnce) {
    TickScene s;
    while (s.w.ants.size() < 99) s.ant_at(100, 40);
    s.w.detect_events();
    EXPECT_EQ(s.count_events(EventKind::Pop100), 0u);

    while (s.w.ants.size() < 301) s.ant_at(100, 40);
    const std::uint32_t points_before = s.w.points;
    s.w.site.tick = 42;
    s.w.detect_events();
    EXPECT_EQ(s.count_events(EventKind::Pop100), 3u);
    EXPECT_EQ(s.w.hundreds_awarded, 3u);
    EXPECT_EQ(s.w.points - points_before, 30u);
    for (const idle::Event& e : s.w.events) {
        if (e.kind != EventKind::Pop100) continue;
        EXPECT_EQ(e.tick, 42u);
        EXPECT_EQ((TileXY{e.x, e.y}), (TileXY{100, 40}));
        EXPECT_FALSE(e.colony.has_value());
    }

    // Shrinking and growing back to the same hundreds earns nothing more.
    while (s.w.ants.size() > 150) s.w.ants.kill(0, s.w.ants.serial[0]);
    s.w.detect_events();
    while (s.w.ants.size() < 399) s.ant_at(100, 40);
    s.w.detect_events();
    EXPECT_EQ(s.count_events(EventKind::Pop100), 3u);
}

TEST(Milestones, PointsOnlyWhileEnabledAndSaturating) {
    struct Case {
        const char* name;
        bool enabled;
        std::uint32_t points_before;
        std::uint32_t points_after;
    };
    const Case cases[] = {
        {"enabled", true, 7, 17},
        {"disabled: flag and event, no points", false, 7, 7},
        {"saturates at the u32 maximum", true, 4'294'967'290u, 4'294'967'295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        while (s.w.ants.size() < 100) s.ant_at(100, 40);
        s.w.first_worker_seen = true;
        s.w.points_enabled = c.enabled;
        s.w.points = c.points_before;
        s.w.detect_events();
        EXPECT_EQ(s.count_events(EventKind::Pop100), 1u);
        EXPECT_EQ(s.w.points, c.points_after);
    }
}

TEST(Milestones, FirstEggAndFirstWorker) {
    TickScene s;
    const std::size_t q = s.queen_at(100, 40);
    s.w.queen.tile = TileXY{100, 40};
    s.w.detect_events();
    EXPECT_TRUE(s.w.events.empty()) << "a queen alone is no worker and lays nothing yet";

    s.brood_at(100, 40);
    const std::size_t worker = s.ant_at(101, 41);
    s.w.ants.position[worker] = Vec2f{815.9f, 335.0f};  // tile (101, 41), truncated
    ASSERT_EQ(q, 0u);
    s.w.detect_events();
    ASSERT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::FirstEgg, EventKind::FirstWorker}));
    EXPECT_EQ((TileXY{s.w.events[0].x, s.w.events[0].y}), (TileXY{100, 40}));
    EXPECT_EQ(s.w.first_worker_tile, (TileXY{101, 41}));
    EXPECT_EQ((TileXY{s.w.events[1].x, s.w.events[1].y}), (TileXY{101, 41}));
    EXPECT_EQ(s.w.points, 15u);

    s.w.detect_events();
    EXPECT_EQ(s.w.events.size(), 2u) << "one-shot milestones";
}

TEST(Milestones, FirstWorkerWithoutAQueenIsTheFirstAnt) {
    TickScene s;
    s.ant_at(7, 30);
    s.ant_at(8, 30);
    s.w.detect_events();
    EXPECT_EQ(s.w.first_worker_tile, (TileXY{7, 30}));
}

TEST(Milestones, FirstTrailIsTheLowestTileIndexAboveThreeTenths) {
    struct Case {
        const char* name;
        std::vector<std::pair<TileXY, float>> trail;
        bool seen;
        TileXY tile;
    };
    const Case cases[] = {
        {"the upper row wins", {{{10, 6}, 0.9f}, {{30, 5}, 0.5f}}, true, {30, 5}},
        {"in one row the left one wins", {{{30, 5}, 0.9f}, {{10, 5}, 0.5f}}, true, {10, 5}},
        {"exactly 0.3 does not count", {{{10, 5}, 0.3f}, {{40, 9}, 0.31f}}, true, {40, 9}},
        {"nothing above 0.3", {{{10, 5}, 0.3f}}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        for (const auto& [t, v] : c.trail) s.w.pheromones.trail.values[flat_index(t.x, t.y)] = v;
        s.w.detect_events();
        EXPECT_EQ(s.w.first_trail_seen, c.seen);
        EXPECT_EQ(s.count_events(EventKind::FirstTrail), c.seen ? 1u : 0u);
        if (c.seen) {
            EXPECT_EQ(s.w.first_trail_tile, c.tile);
        }
    }
}

TEST(Milestones, FirstChamberNeedsARoomNotATunnel) {
    TickScene s;
    s.paint(200, 100, 208, 100, Tile::Tunnel);  // nine tiles in a row: one high
    s.w.detect_events();
    EXPECT_FALSE(s.w.first_chamber_seen);
    s.paint(300, 100, 302, 102, Tile::Chamber);
    s.w.detect_events();
    EXPECT_TRUE(s.w.first_chamber_seen);
    ASSERT_EQ(s.count_events(EventKind::FirstChamber), 1u);
    EXPECT_EQ((TileXY{s.w.events.back().x, s.w.events.back().y}), (TileXY{100, 40}));
}

TEST(Milestones, FirstMiddenDigAndPredator) {
    TickScene s;
    s.w.site.corpses.add_with_origin(5, 50, ColonyId{1});
    s.w.site.corpses.add_with_origin(6, 51, ColonyId{1});
    s.w.site.corpses.placement[1] = 1;
    s.w.last_dig = TileXY{77, 60};
    s.w.site.predators.add_kind(50, 7, PredatorKind::GroundBeetle);
    s.w.detect_events();
    ASSERT_EQ(s.event_kinds(),
        (std::vector<EventKind>{EventKind::FirstMidden, EventKind::FirstDig, EventKind::FirstPredator}));
    EXPECT_EQ(s.w.first_midden_tile, (TileXY{6, 51}));
    EXPECT_EQ((TileXY{s.w.events[1].x, s.w.events[1].y}), (TileXY{77, 60}));
    EXPECT_EQ((TileXY{s.w.events[2].x, s.w.events[2].y}), (TileXY{50, 7}));
    EXPECT_FALSE(s.w.last_dig.has_value()) << "the dig is read once";
    EXPECT_EQ(s.w.points, 25u);

    s.w.last_dig = TileXY{78, 60};
    s.w.detect_events();
    EXPECT_EQ(s.w.events.size(), 3u);
    EXPECT_FALSE(s.w.last_dig.has_value()) << "cleared even after the milestone";
}

TEST(Milestones, EveryWinterEndIsCountedButRewardedOnce) {
    TickScene s;
    for (int year = 0; year < 2; ++year) {
        s.w.site.clock.winter_override = kWinterAlways;
        s.w.detect_events();
        s.w.site.clock.winter_override = kWinterNever;
        s.w.detect_events();
    }
    EXPECT_EQ(s.w.winters_survived, 2u);
    EXPECT_EQ(s.count_events(EventKind::WinterSurvived), 1u);
    EXPECT_EQ(s.w.points, 50u);
    EXPECT_FALSE(s.w.was_winter);
}

TEST(Milestones, NoNuptialFlightOutsideItsSeason) {
    struct Case {
        const char* name;
        std::uint64_t units;
        std::uint32_t countdown;
        std::optional<std::uint32_t> last_year;
        std::size_t surface_alates;
    };
    const std::uint64_t year2_summer = 2 * std::uint64_t{kYear} + 1'296'000 + 100;
    const Case cases[] = {
        {"the second year", kYear + 1'296'000 + 100, 0, std::nullopt, 12},
        {"spring", 2 * std::uint64_t{kYear}, 0, std::nullopt, 12},
        {"a flight is still running", year2_summer, 5, std::nullopt, 12},
        {"already flown this year", year2_summer, 0, 2u, 12},
        {"nine alates on the surface", year2_summer, 0, std::nullopt, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.w.site.clock.units = c.units;
        s.w.nuptial_countdown = c.countdown;
        s.w.last_nuptial_year = c.last_year;
        for (std::size_t i = 0; i < c.surface_alates; ++i) {
            s.w.alates.add_with_lineage(AlateSex::Male, 1, 100.0f, 8.0f, 0.5f);
        }
        s.w.alates.add_with_lineage(AlateSex::Queen, 1, 100.0f, 192.0f, 0.5f);  // row 24: not on the surface
        s.w.detect_events();
        EXPECT_EQ(s.count_events(EventKind::NuptialFlight), 0u);
        EXPECT_EQ(s.w.nuptial_flights, 0u);
    }
}

TEST(Milestones, NuptialFlightInTheThirdYearsSummerWhenWarm) {
    TickScene s;
    s.paint(0, 0, 553, 10, Tile::Air);
    s.w.site.clock.units = 2 * std::uint64_t{kYear} + 1'296'000 + 7'800;  // summer, 13:00
    s.w.site.surface_temperature_override = 24.0f;
    for (int i = 0; i < 10; ++i) s.w.alates.add_with_lineage(AlateSex::Male, 1, 100.0f, 8.0f, 0.5f);
    s.w.detect_events();
    ASSERT_EQ(s.count_events(EventKind::NuptialFlight), 1u);
    EXPECT_EQ(s.w.last_nuptial_year, 2u);
    EXPECT_EQ(s.w.nuptial_countdown, 30u);
    EXPECT_EQ(s.w.nuptial_flights, 1u);

    // A second flight the same year is refused even once the countdown is over.
    s.w.nuptial_countdown = 0;
    s.w.detect_events();
    EXPECT_EQ(s.count_events(EventKind::NuptialFlight), 1u);

    s.w.site.surface_temperature_override = 15.0f;
    s.w.site.clock.units += kYear;
    s.w.detect_events();
    EXPECT_EQ(s.count_events(EventKind::NuptialFlight), 1u) << "too cold at the nest column";
}

// ---- Weather edges -----------------------------------------------------------------

TEST(WeatherEdges, OnlyChangesAreReportedWhileTheLatchesCarryOver) {
    TickScene s;
    auto edges = [&] { s.w.detect_events(true); };
    // A storm begins while the entrance rows are already waterlogged.
    s.w.site.storm_active = true;
    s.waterlog(101, 22);
    edges();
    ASSERT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::StormBegan, EventKind::EntranceFloodRisk}));
    EXPECT_EQ((TileXY{s.w.events[1].x, s.w.events[1].y}), (TileXY{101, 23}));
    EXPECT_EQ(s.w.points, 0u);

    s.waterlog(103, 25);  // a second flood in the same storm
    edges();
    EXPECT_EQ(s.w.events.size(), 2u);

    // The storm ends; the entrance is still wet and is reported afresh.
    s.w.site.storm_active = false;
    edges();
    ASSERT_EQ(s.w.events.size(), 4u);
    EXPECT_EQ(s.w.events[2].kind, EventKind::StormEnded);
    EXPECT_EQ(s.w.events[3].kind, EventKind::EntranceFloodRisk);
    edges();
    EXPECT_EQ(s.w.events.size(), 4u);
}

TEST(WeatherEdges, EntranceRowsAndColumnsWatched) {
    struct Case {
        const char* name;
        TileXY flooded;
        bool risk;
    };
    const Case cases[] = {
        {"row 21, two left of the exit", {99, 21}, true},
        {"row 25, two right", {103, 25}, true},
        {"row 20 is above the watch", {101, 20}, false},
        {"row 26 is below it", {101, 26}, false},
        {"three columns off", {104, 23}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.waterlog(c.flooded.x, c.flooded.y);
        s.w.detect_events(true);
        EXPECT_EQ(s.count_events(EventKind::EntranceFloodRisk), c.risk ? 1u : 0u);
    }
}

TEST(WeatherEdges, HeatAfterColdIsReportedOnlyAfterACalmSpell) {
    TickScene s;
    SharedEcology& site = s.w.site;
    site.thermal_active = true;
    site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::ColdSnap);
    s.w.detect_events(true);
    site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
    s.w.detect_events(true);
    EXPECT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::ColdSnapOnset}));
    site.thermal_active = false;
    site.thermal_type = kNoThermalEvent;
    s.w.detect_events(true);
    site.thermal_active = true;
    site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
    s.w.detect_events(true);
    EXPECT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::ColdSnapOnset, EventKind::HeatwaveOnset}));
}

TEST(WeatherEdges, WithoutAFlightTheSharedPathLooksAtNone) {
    TickScene s;
    s.w.site.storm_active = true;
    s.w.site.thermal_active = true;
    s.w.site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
    s.waterlog(101, 23);
    s.w.detect_events();
    EXPECT_TRUE(s.w.events.empty());
    EXPECT_FALSE(s.w.storm_seen);
}

// ---- Granary thresholds --------------------------------------------------------------

TEST(GranaryThresholds, FullWhenCrossingTheCapacityEmptyWhenReachingZero) {
    struct Case {
        const char* name;
        bool queen;
        std::uint32_t previous;
        std::uint32_t now;
        std::vector<EventKind> events;
    };
    const Case cases[] = {
        {"9,998 to 10,000 under a young queen", true, 9'998, 10'000, {EventKind::GranaryFull}},
        {"landing exactly on 9,999", true, 9'998, 9'999, {EventKind::GranaryFull}},
        {"staying above", true, 10'000, 10'000, {}},
        {"rising below the capacity", true, 9'000, 9'998, {}},
        {"1 to 0", true, 1, 0, {EventKind::GranaryEmpty}},
        {"0 to 0", true, 0, 0, {}},
        {"without a queen the capacity is 9,999 too", false, 9'998, 9'999, {EventKind::GranaryFull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        if (c.queen) s.queen_at(100, 40);
        s.w.granary = c.now;
        s.w.site.tick = 12;
        s.w.queue_granary_threshold_event(c.previous);
        EXPECT_EQ(s.event_kinds(), c.events);
        for (const idle::Event& e : s.w.events) {
            EXPECT_EQ(e.colony, ColonyId{1});
            EXPECT_EQ(e.tick, 12u);
            EXPECT_EQ((TileXY{e.x, e.y}), (TileXY{100, 40}));
        }
    }
}

TEST(GranaryThresholds, AnOldQueensCapacityIsHigher) {
    TickScene s;
    s.w.ants.age[s.queen_at(100, 40)] = 5 * kYear;
    s.w.granary = 20'000;
    s.w.queue_granary_threshold_event(9'000);
    EXPECT_TRUE(s.w.events.empty());
    s.w.granary = 99'990;
    s.w.queue_granary_threshold_event(99'989);
    EXPECT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::GranaryFull}));
}

// ---- End of tick ----------------------------------------------------------------------

TEST(EndOfTick, TheLastAntDyingEndsColonyThenEcosystem) {
    struct Case {
        const char* name;
        bool had_ants;
        bool ecosystem_extinct;
        std::vector<EventKind> events;
    };
    const Case cases[] = {
        {"a World that owns its site", true, true, {EventKind::ColonyExtinct, EventKind::EcosystemExtinct}},
        {"another colony lives on", true, false, {EventKind::ColonyExtinct}},
        {"empty before the tick", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.w.site.tick = 9;
        s.w.first_chamber_seen = true;
        s.w.finalize_colony_tick(c.had_ants, c.ecosystem_extinct);
        EXPECT_EQ(s.event_kinds(), c.events);
        for (const idle::Event& e : s.w.events) EXPECT_EQ(e.tick, 9u);
        if (c.events.size() == 2) {
            EXPECT_EQ(s.w.events[0].colony, ColonyId{1});
            EXPECT_FALSE(s.w.events[1].colony.has_value());
        }
    }
}

TEST(EndOfTick, ThePhaseReportsExtinctionWithTheCountsAtEntry) {
    TickScene s;
    TickContext ctx = s.ctx();
    ctx.ant_count_at_entry = 3;  // the ants died earlier in this tick
    ctx.granary_at_entry = 5;
    s.w.granary = 0;
    world::run_end_of_tick(s.w, ctx);
    EXPECT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::GranaryEmpty, EventKind::ColonyExtinct,
                                   EventKind::EcosystemExtinct}));
}

TEST(EndOfTick, AFifthAntOnATileMovesToTheFirstFreeNeighbour) {
    TickScene s;
    s.paint(48, 60, 52, 60, Tile::Tunnel)
        .paint(50, 59, 50, 59, Tile::Tunnel)
        .paint(50, 61, 50, 61, Tile::Tunnel);
    s.waterlog(50, 59);  // above is flooded: passed over
    for (int i = 0; i < 5; ++i) s.ant_at(50, 60);
    s.w.ants.previous_position[4] = Vec2f{1.0f, 1.0f};
    TickContext ctx = s.ctx();
    world::run_end_of_tick(s.w, ctx);
    const Vec2f left{tile_centre(49), tile_centre(60)};
    EXPECT_EQ(s.w.ants.position[4], left);
    EXPECT_EQ(s.w.ants.previous_position[4], left) << "its previous position moves with it";
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s.w.ants.position[i], (Vec2f{tile_centre(50), tile_centre(60)}));
}

// The walk looks up first: an ant that came down a shaft onto its full foot was set back up the
// shaft, tick after tick, while one going up was carried on. A shaft busy both ways let ants out
// and not in, and those coming home queued on the ground above it, where predators took them.
// The four ahead of it here came the same way, so there is no one for it to squeeze past.
TEST(EndOfTick, AnAntIsNeverSetBackOntoTheTileItSteppedFrom) {
    struct Case {
        const char* name;
        TileXY from;  // where the fifth ant stood at the start of the tick
        TileXY full;  // where it stepped: four nestmates hold it
        TileXY to;
    };
    // A shaft (50, 50..59) over a tunnel (45..55, 60).
    const Case kCases[] = {
        {"coming down onto the full foot, it goes on into the tunnel", {50, 59}, {50, 60}, {49, 60}},
        {"going up onto a full shaft tile, it goes on up", {50, 56}, {50, 55}, {50, 54}},
        {"going down onto a full shaft tile, it goes on down", {50, 54}, {50, 55}, {50, 56}},
        {"an ant that did not step goes to the nearest room, up first", {50, 55}, {50, 55}, {50, 54}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.paint(50, 50, 50, 59, Tile::Tunnel).paint(45, 60, 55, 60, Tile::Tunnel);
        const Vec2f from{tile_centre(c.from.x), tile_centre(c.from.y)};
        for (int k = 0; k < 5; ++k) {
            const std::size_t ahead = s.ant_at(c.full.x, c.full.y);
            s.w.ants.previous_position[ahead] = from;
            s.w.ants.heading[ahead] = Heading{
                static_cast<std::int8_t>(c.full.x - c.from.x), static_cast<std::int8_t>(c.full.y - c.from.y)};
        }
        const std::size_t a = 4;
        World plain = s.w;
        world_test::spread_crowd_walking_every_ant(plain);
        TickContext ctx = s.ctx();
        world::run_end_of_tick(s.w, ctx);
        const Vec2f to{tile_centre(c.to.x), tile_centre(c.to.y)};
        EXPECT_EQ(s.w.ants.position[a], to);
        EXPECT_EQ(plain.ants.position[a], to);
    }
}

// Ants meeting in a passage squeeze by: one on its way home that stepped onto a full tile changes
// places with a nestmate there that stands still or comes the other way, when the tile it left
// has room. Set off to the nearest room instead, an ant turned for home at the front of a crowd
// was set back toward the rivals it had met there, tick after tick, until they killed it. Ants
// at other work do not squeeze by (builders that did crowded onto the same walls), and a builder
// at its wall is not moved off it.
TEST(EndOfTick, AnAntSqueezesPastANestmateStandingOrComingTheOtherWay) {
    struct Case {
        const char* name;
        Heading ahead;     // how the four on the full tile moved this tick; (0, 0): not at all
        bool queen_first;  // the first of the four is the queen
        bool left_full;    // four more stand on the tile the ant stepped from
        TileXY walker_to;  // where the ant that stepped ends
        std::optional<std::size_t> passed;  // the nestmate set on the tile it left
        AntState walker = AntState::ReturnHome;
        AntState first = AntState::Idle;  // what the first of the four is doing
    };
    // A passage (40..60, 60); the ant steps east from (49, 60) onto (50, 60).
    const Case kCases[] = {
        {"four standing: it passes the first", {0, 0}, false, false, {50, 60}, 0},
        {"four coming the other way: it passes the first", {-1, 0}, false, false, {50, 60}, 0},
        {"four going its way: none to pass, it walks on to room", {1, 0}, false, false, {51, 60},
            std::nullopt},
        {"the tile it left is full: it walks on to room", {0, 0}, false, true, {51, 60}, std::nullopt},
        {"the queen stays: it passes the next", {0, 0}, true, false, {50, 60}, 1},
        {"carrying food home: it passes the first", {0, 0}, false, false, {50, 60}, 0,
            AntState::ReturnHomeWithFood},
        {"a builder on its way to a wall: it walks on to room", {0, 0}, false, false, {51, 60}, std::nullopt,
            AntState::FindDigSite},
        {"a builder at its wall stays: it passes the next", {0, 0}, false, false, {50, 60}, 1,
            AntState::ReturnHome, AntState::Dig},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.paint(40, 60, 60, 60, Tile::Tunnel);
        for (int k = 0; k < 4; ++k) {
            const std::size_t n = k == 0 && c.queen_first ? s.queen_at(50, 60) : s.ant_at(50, 60);
            if (k == 0) s.w.ants.state[n] = c.first;
            s.w.ants.heading[n] = c.ahead;
            s.w.ants.previous_position[n] =
                Vec2f{tile_centre(static_cast<std::uint64_t>(50 - c.ahead.dx)), tile_centre(60)};
        }
        if (c.left_full) {
            for (int k = 0; k < 4; ++k) s.ant_at(49, 60);
        }
        const std::size_t a = s.ant_at(50, 60);
        s.w.ants.previous_position[a] = Vec2f{tile_centre(49), tile_centre(60)};
        s.w.ants.heading[a] = Heading{1, 0};
        s.w.ants.state[a] = c.walker;
        World plain = s.w;
        world_test::spread_crowd_walking_every_ant(plain);
        TickContext ctx = s.ctx();
        world::run_end_of_tick(s.w, ctx);
        for (const World* w : {&s.w, &plain}) {
            EXPECT_EQ(w->ants.position[a], (Vec2f{tile_centre(c.walker_to.x), tile_centre(c.walker_to.y)}));
            for (std::size_t k = 0; k < 4; ++k) {
                const std::uint64_t x = c.passed == k ? 49 : 50;
                EXPECT_EQ(w->ants.position[k], (Vec2f{tile_centre(x), tile_centre(60)})) << "nestmate " << k;
            }
        }
    }
}

// Two ants on their way home step one after the other onto a tile four nestmates hold, coming the
// other way: each changes places with its own nestmate, the first with the first, the second with
// the next, never again with the one already set on the tile it left.
TEST(EndOfTick, AntsHeadingHomeSqueezeByInTurn) {
    TickScene s;
    s.paint(40, 60, 60, 60, Tile::Tunnel);
    const Vec2f west{tile_centre(49), tile_centre(60)};
    const Vec2f here{tile_centre(50), tile_centre(60)};
    for (int k = 0; k < 4; ++k) {
        const std::size_t n = s.ant_at(50, 60);
        s.w.ants.heading[n] = Heading{-1, 0};
        s.w.ants.previous_position[n] = Vec2f{tile_centre(51), tile_centre(60)};
    }
    for (int k = 0; k < 2; ++k) {
        const std::size_t a = s.ant_at(50, 60);
        s.w.ants.state[a] = AntState::ReturnHome;
        s.w.ants.heading[a] = Heading{1, 0};
        s.w.ants.previous_position[a] = west;
    }
    World plain = s.w;
    world_test::spread_crowd_walking_every_ant(plain);
    TickContext ctx = s.ctx();
    world::run_end_of_tick(s.w, ctx);
    const std::vector<Vec2f> expected{west, west, here, here, here, here};
    EXPECT_EQ(s.w.ants.position, expected);
    EXPECT_EQ(plain.ants.position, expected);
}

// A thick crowd in crossing passages, many of it on its way home: the tick, which finds the
// nestmates on a tile by the tile, sets every ant where the plain spread, walking the table for
// them, does. The same crowd with no one heading home ends elsewhere, so ants did squeeze by.
TEST(EndOfTick, AThickCrowdComingHomeSpreadsAsThePlainSpread) {
    constexpr std::array<AntState, 5> kStates{AntState::ReturnHome, AntState::ReturnHomeWithFood,
        AntState::Wander, AntState::Dig, AntState::FindDigSite};
    int squeezed = 0;  // crowds in which an ant squeezed by
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        TickScene s;
        s.paint(40, 60, 70, 60, Tile::Tunnel)
            .paint(40, 62, 70, 62, Tile::Tunnel)
            .paint(55, 54, 55, 66, Tile::Tunnel);
        std::vector<TileXY> passage;
        for (std::uint16_t x = 50; x <= 60; ++x) passage.insert(passage.end(), {{x, 60}, {x, 62}});
        for (std::uint16_t y = 56; y <= 64; ++y) passage.push_back({55, y});
        core::SimRng rng = core::SimRng::from_seed(seed);
        // From about two ants a tile, full tiles beside tiles with room, to past the room.
        const std::size_t crowd = 40 + 25 * seed;
        for (std::size_t k = 0; k < crowd; ++k) {
            const TileXY t = passage[rng.draw_u64() % passage.size()];
            const std::size_t a = k == 3 ? s.queen_at(t.x, t.y) : s.ant_at(t.x, t.y);
            const auto dx = static_cast<std::int8_t>(static_cast<int>(rng.draw_u64() % 3) - 1);
            const auto dy = static_cast<std::int8_t>(static_cast<int>(rng.draw_u64() % 3) - 1);
            s.w.ants.heading[a] = Heading{dx, dy};
            const bool stepped = rng.draw_u64() % 3 != 0;
            s.w.ants.previous_position[a] = stepped ? Vec2f{tile_centre(static_cast<std::uint64_t>(t.x - dx)),
                                                          tile_centre(static_cast<std::uint64_t>(t.y - dy))}
                                                    : s.w.ants.position[a];
            s.w.ants.state[a] = kStates[rng.draw_u64() % kStates.size()];
        }
        World plain = s.w;
        World no_one_home = s.w;
        for (AntState& st : no_one_home.ants.state) {
            if (st == AntState::ReturnHome || st == AntState::ReturnHomeWithFood) st = AntState::Wander;
        }
        world_test::spread_crowd_walking_every_ant(plain);
        TickContext ctx = s.ctx();
        world::run_end_of_tick(s.w, ctx);
        TickContext other = s.ctx();
        world::run_end_of_tick(no_one_home, other);
        EXPECT_TRUE(s.w.ants.position == plain.ants.position);
        EXPECT_TRUE(s.w.ants.previous_position == plain.ants.previous_position);
        squeezed += s.w.ants.position == no_one_home.ants.position ? 0 : 1;
    }
    EXPECT_GE(squeezed, 6);
}

// The crowd spread's walks find what the plain walk finds, from anywhere in the area (its edges
// and corners included) or outside it, as the tiles fill up the way a spread fills them: the walk
// order without marks or a queue, the walks from one tile going on where the last stopped, and the
// walks left out once one found nothing.
TEST(EndOfTick, TheSpreadsWalksFindWhatThePlainWalkFinds) {
    struct Area {
        std::int32_t w;
        std::int32_t h;
    };
    for (const Area area : {Area{554, 312}, Area{60, 40}, Area{9, 5}, Area{1, 30}}) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(::testing::Message() << area.w << " x " << area.h << ", seed " << seed);
            const Grid grid = testing::random_cave_grid(seed);
            const std::vector<std::uint8_t> dry(kTileCount, 0);
            StandingRoom room;
            room.refresh(grid, dry, static_cast<std::uint16_t>(area.w), static_cast<std::uint16_t>(area.h));
            world::TileCounts counts;
            world::TileSearch plain;
            world::TileSearch search;
            world::RoomWalks walks;
            walks.begin();
            core::SimRng rng = core::SimRng::from_seed(seed);
            // Starts cluster, as crowds do, so that walks from one tile follow each other.
            const auto coordinate = [&](std::int32_t size) {
                const std::uint64_t r = rng.draw_u64() % 8;
                if (r == 0) return std::int32_t{0};
                if (r == 1) return size - 1;
                if (r == 2) return size + 3;  // outside the area
                return static_cast<std::int32_t>(
                    rng.draw_u64() % static_cast<std::uint64_t>(std::min(size, 7)));
            };
            for (int k = 0; k < 3'000; ++k) {
                const TileXY start{static_cast<std::uint16_t>(coordinate(area.w)),
                    static_cast<std::uint16_t>(coordinate(area.h))};
                const std::int64_t sx =
                    std::int64_t{start.x} + static_cast<std::int64_t>(rng.draw_u64() % 3) - 1;
                const std::int64_t sy =
                    std::int64_t{start.y} + static_cast<std::int64_t>(rng.draw_u64() % 3) - 1;
                const TileXY from{static_cast<std::uint16_t>(std::max<std::int64_t>(sx, 0)),
                    static_cast<std::uint16_t>(std::max<std::int64_t>(sy, 0))};
                const std::optional<TileXY> want = plain.nearest(start, area.w, area.h,
                    [&](TileXY n) { return world::spread_may_take(counts, room, n, from); });
                const std::optional<TileXY> got =
                    walks.nearest(search, counts, room, start, from, area.w, area.h);
                ASSERT_EQ(got, want) << "walk " << k << " from (" << start.x << ", " << start.y << ")";
                if (got) counts.add(*got, 1);
            }
        }
    }
}

TEST(EndOfTick, CrowdsSpreadOverTheNearestTilesWithRoom) {
    TickScene s;
    s.paint(40, 60, 60, 60, Tile::Tunnel);
    for (int i = 0; i < 13; ++i) s.ant_at(50, 60);
    TickContext ctx = s.ctx();
    world::run_end_of_tick(s.w, ctx);
    std::vector<int> per_tile(WORLD_W, 0);
    for (const Vec2f p : s.w.ants.position) per_tile[static_cast<std::size_t>(p.x / 8.0f)] += 1;
    EXPECT_EQ(per_tile[50], 4);
    EXPECT_EQ(per_tile[49], 4);
    EXPECT_EQ(per_tile[51], 4);
    EXPECT_EQ(per_tile[48], 1);
}

// Crowds larger than the room the area has: the walks the tick leaves out once one walk
// over the whole area has failed would all have failed too, so every ant ends where the
// plain spread, walking for every ant, puts it.
TEST(EndOfTick, CrowdsPastTheStandingRoomEndWhereEveryWalkWouldPutThem) {
    struct Ants {
        std::uint16_t x;
        std::uint16_t y;
        int count;
    };
    struct Case {
        const char* name;
        std::vector<Ants> ants;     // placed in this order
        bool flooded;               // two tiles of the tunnel waterlogged
        std::size_t crowded_after;  // ants beyond four on a tile afterwards
    };
    // The area is 60 x 40 and its only room the tunnel (20, 10)..(39, 12): 60 tiles, 240 ants.
    const Case kCases[] = {
        {"twice the room, from one tile and from everywhere", {{30, 11, 200}, {21, 10, 150}, {38, 12, 130}},
            false, 240},
        {"past the room with two tiles flooded", {{30, 11, 300}}, true, 68},
        {"a walk from outside the area finds nothing but says nothing of the area",
            {{50, 45, 6}, {30, 11, 60}, {45, 11, 5}, {30, 11, 150}}, false, 2},
        {"exactly the room", {{25, 11, 240}}, false, 0},
        {"the room, then ants on solid ground and outside",
            {{25, 11, 240}, {5, 5, 7}, {50, 45, 9}, {30, 11, 3}}, false, 11},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        s.w.playable_width = 60;
        s.w.playable_height = 40;
        s.paint(20, 10, 39, 12, Tile::Tunnel);
        if (c.flooded) s.waterlog(22, 11).waterlog(35, 12);
        for (const Ants& a : c.ants) {
            for (int k = 0; k < a.count; ++k) {
                const std::size_t i = s.ant_at(a.x, a.y);
                // Scattered within the tile, so a moved ant shows.
                s.w.ants.position[i].x += static_cast<float>(k % 7) * 0.5f;
                s.w.ants.previous_position[i] = Vec2f{1.0f, static_cast<float>(k)};
            }
        }
        World plain = s.w;
        world_test::spread_crowd_walking_every_ant(plain);
        TickContext ctx = s.ctx();
        world::run_end_of_tick(s.w, ctx);

        ASSERT_EQ(s.w.ants.size(), plain.ants.size());
        EXPECT_TRUE(s.w.ants.position == plain.ants.position);
        EXPECT_TRUE(s.w.ants.previous_position == plain.ants.previous_position);
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> per_tile;
        for (const Vec2f p : s.w.ants.position) per_tile[{position_to_tile(p.x), position_to_tile(p.y)}] += 1;
        std::size_t crowded = 0;
        for (const auto& [tile, n] : per_tile) crowded += n > 4 ? n - 4 : 0;
        EXPECT_EQ(crowded, c.crowded_after);
    }
}

TEST(EndOfTick, StatisticsOfTheTick) {
    TickScene s;
    s.paint(290, 95, 310, 105, Tile::Chamber);
    const std::size_t q = s.queen_at(300, 100);
    const std::size_t a = s.ant_at(301, 100);
    s.w.ants.previous_position[q] = s.w.ants.position[q];
    s.w.ants.position[q].x += 4.0f;  // half a tile
    s.w.ants.previous_position[a] = s.w.ants.position[a];
    s.w.ants.position[a].x += 24.0f;  // 3 tiles ...
    s.w.ants.position[a].y += 32.0f;  // ... and 4 down: 5 tiles
    s.w.ants.distance_carry[a] = 0.75f;
    s.w.ants.age[a] = 1'234;
    s.w.worker_distance_carry = 0.5f;
    s.w.site.corpses.add_with_origin(1, 1, std::nullopt);
    s.w.site.corpses.add_with_origin(2, 1, std::nullopt);
    s.w.site.corpses.placement = {1, 1};
    s.w.site.predators.add_kind(10, 5, PredatorKind::WolfSpider);
    s.w.site.predators.add_kind(12, 5, PredatorKind::GroundBeetle);
    s.w.predator_count_mark = 1;

    s.w.finalize_colony_tick(true, false);

    EXPECT_EQ(s.w.ants.distance_walked[a], 5u);
    EXPECT_FLOAT_EQ(s.w.ants.distance_carry[a], 0.75f);
    EXPECT_EQ(s.w.worker_distance, 5u);
    EXPECT_FLOAT_EQ(s.w.worker_distance_carry, 0.5f);
    EXPECT_EQ(s.w.queen_distance, 0u);
    EXPECT_FLOAT_EQ(s.w.queen_distance_carry, 0.5f);
    EXPECT_EQ(s.w.longest_lived, 1'234u);
    EXPECT_EQ(s.w.deepest_row, 104u);
    EXPECT_EQ(s.w.peak_population, 2u);
    EXPECT_EQ(s.w.midden_peak, 2u);
    EXPECT_EQ(s.w.predators_arrived, 1u);
    EXPECT_EQ(s.w.predator_count_mark, 2u);
    EXPECT_EQ(s.w.packed_positions.size(), 4u);
    EXPECT_GE(s.w.chambers_held, 1u);
}

TEST(EndOfTick, ChambersHeldMatchesTheChamberClassifier) {
    // The count is kept between ticks, named by the grid's tile version when the move
    // masks give one and by the tiles themselves when not: it must follow the grid either way.
    enum class Masks { NeverBuilt, Open, ReopenedBeforeEachCount };
    struct Case {
        const char* name;
        Masks masks;
    };
    const Case kCases[] = {
        {"masks never built: the tiles compared", Masks::NeverBuilt},
        {"masks open all along: the version follows set_tile", Masks::Open},
        {"painted while closed, counted after a reopen", Masks::ReopenedBeforeEachCount},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TickScene s;
        Grid& grid = s.w.site.grid;
        if (c.masks == Masks::Open) grid.open_move_masks();
        const auto count = [&] {
            if (c.masks == Masks::ReopenedBeforeEachCount) {
                grid.open_move_masks();
                grid.close_move_masks();
            }
            s.w.chambers_held = 0;
            s.w.finalize_colony_tick(false, false);
            return s.w.chambers_held;
        };
        s.paint(0, 0, 553, 8, Tile::Air);            // the sky: one big region
        s.paint(100, 100, 102, 102, Tile::Chamber);  // a room
        s.paint(200, 100, 208, 100, Tile::Tunnel);   // a tunnel: too flat
        s.paint(300, 100, 301, 104, Tile::Tunnel);   // ten tiles, two wide: too narrow
        s.paint(400, 100, 402, 103, Tile::Tunnel);   // a second room
        s.paint(401, 99, 401, 60, Tile::Tunnel);     // with a shaft up
        const std::vector<TileXY> no_corpses;
        const std::size_t expected =
            digging::classify_chambers(grid, s.w.brood, s.w.site.foods, no_corpses).size();
        ASSERT_EQ(expected, 3u);
        EXPECT_EQ(count(), expected);
        EXPECT_EQ(count(), expected) << "counted again unchanged";

        // The count follows the grid: a new room counts, a filled one no longer does.
        s.paint(500, 200, 503, 203, Tile::Chamber);
        EXPECT_EQ(count(), 4u);
        s.paint(500, 200, 503, 203, Tile::Clay).paint(100, 100, 102, 102, Tile::Clay);
        EXPECT_EQ(count(), 2u);
        // Back to tiles counted before, by changes: counted again, not mistaken for them.
        s.paint(500, 200, 503, 203, Tile::Chamber);
        EXPECT_EQ(count(), 3u);
        if (c.masks == Masks::Open) grid.close_move_masks();
    }
}

}  // namespace
}  // namespace zorvane::sim
