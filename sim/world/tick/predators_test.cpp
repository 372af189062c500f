/*
 * Drives the colony predators phase through a LifeScene and pins its rules: which ants are prey,
 * when a bite wounds or kills and which events, counters and corpses follow, how soldiers wound or
 * kill a predator, when a ground beetle backs away, how long each kind stays, and when and where a
 * new one arrives. Each test builds a fresh scene with surface_scene, places predators with
 * predator_at and runs one phase per call to run, so age, position and events build up across
 * calls within one test. Cases that remove predators also check that the one moved into the freed
 * slot still takes its turn.
 */
#include "sim/tables/predators.hpp"

#include "sim/site/environment.hpp"
#include "sim/testing/life_scene.hpp"
#include "sim/world/tick/phases.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

using idle::EventCause;
using idle::EventKind;
using testing::LifeScene;

constexpr std::uint16_t kWalkRow = 5;  // rows 0..5 are open, so every column's surface row is 5

// Open sky over rows 0..5 of every column, stone below.
LifeScene surface_scene() {
    LifeScene s;
    s.paint(0, 0, WORLD_W - 1, kWalkRow, Tile::Air);
    // Winter is forced off so the season never gates an arrival or a stay in the tests that do not
    // set it themselves.
    s.w.site.clock.winter_override = kWinterNever;
    // The nest at column 300 centres the arrival window whose columns the arrival tests recompute
    // from the draw.
    s.w.nest_site = TileXY{300, 40};
    return s;
}

// Returns the new predator's index as size minus one, so it relies on add_kind appending; the age
// is overwritten so a test can place a predator just before a bite or a departure.
std::size_t predator_at(
    LifeScene& s, std::uint16_t x, std::uint16_t y, PredatorKind kind, std::uint32_t age = 10) {
    s.w.site.predators.add_kind(x, y, kind);
    const std::size_t p = s.w.site.predators.size() - 1;
    s.w.site.predators.age[p] = age;
    return p;
}

// One phase of colony predators: ctx's first flag is on, which the last test shows the phase
// needs, and unit_boundary decides whether this tick may bring an arrival.
void run(LifeScene& s, bool unit_boundary = false) {
    TickContext ctx = s.ctx(true, unit_boundary);
    world::run_colony_predators(s.w, ctx);
}

TEST(PredatorBite, AttackedThenKilledAntThenAntDied) {
    LifeScene s = surface_scene();
    // Tick 500 is what every event of this test must carry.
    s.w.site.tick = 500;
    const std::size_t p = predator_at(s, 100, kWalkRow, PredatorKind::GreenWoodpecker, 0);
    const std::uint32_t predator_id = s.w.site.predators.ids[p];
    // Row 40 is far below row 8, so this ant is never chosen; it is also the one left when
    // ants.size falls to 1 after the kill.
    s.ant_at(100, 40);  // deep underground: never prey
    const std::size_t prey = s.ant_at(101, kWalkRow, Role::Forager);
    s.w.ants.age[prey] = 777;
    const AntId prey_id = s.w.ants.id[prey];

    // First turn at age 1: a bite that wounds.
    run(s);
    // This bite is the predator's first turn, age 0 becoming 1. The alarm lands on the predator's
    // tile at column 100, while the event's x is the prey's column 101.
    EXPECT_FLOAT_EQ(s.w.ants.health[prey], 0.45f);
    EXPECT_EQ(s.event_kinds(), (std::vector<EventKind>{EventKind::PredatorAttacked}));
    EXPECT_EQ(s.w.pheromones.alarm.values[flat_index(100, kWalkRow)], 8.0f);
    EXPECT_EQ(s.w.alarm_deposits, 1u);
    EXPECT_EQ(s.w.ants.alarm_deposits[prey], 1u);
    const idle::Event attacked = s.w.events[0];
    EXPECT_EQ(attacked.tick, 500u);
    EXPECT_EQ(attacked.x, 101);
    EXPECT_EQ(attacked.y, kWalkRow);
    EXPECT_EQ(attacked.colony, ColonyId{1});
    EXPECT_EQ(attacked.predator_id, predator_id);
    EXPECT_EQ(attacked.predator_kind, static_cast<std::uint8_t>(PredatorKind::GreenWoodpecker));
    EXPECT_EQ(attacked.ant, prey_id);
    EXPECT_EQ(attacked.ant_colony, ColonyId{1});
    EXPECT_EQ(attacked.ant_role, static_cast<std::uint8_t>(Role::Forager));
    EXPECT_EQ(attacked.cause, EventCause::PredatorAttack);

    // Between bites the predator only closes in: onto the prey's column.
    run(s);
    // Age 2 is not a biting turn: the predator only steps one column toward the prey, leaving
    // health and the event log unchanged.
    EXPECT_EQ(s.w.site.predators.tile[p], (TileXY{101, kWalkRow}));
    EXPECT_FLOAT_EQ(s.w.ants.health[prey], 0.45f);
    EXPECT_EQ(s.w.events.size(), 1u);

    // Age 601: the second bite kills.
    s.w.site.predators.age[p] = 600;
    // Age set to 600 makes this turn age 601, the second biting turn; the wounded prey dies,
    // logging attacked, killed and died in that order, all on the prey's tile with the predator
    // attack cause.
    run(s);
    EXPECT_EQ(
        s.event_kinds(), (std::vector<EventKind>{EventKind::PredatorAttacked, EventKind::PredatorAttacked,
                             EventKind::PredatorKilledAnt, EventKind::AntDied}));
    for (std::size_t k = 1; k < 4; ++k) {
        const idle::Event& e = s.w.events[k];
        EXPECT_EQ(e.x, 101);
        EXPECT_EQ(e.y, kWalkRow);
        EXPECT_EQ(e.colony, ColonyId{1});
        EXPECT_EQ(e.predator_id, predator_id);
        EXPECT_EQ(e.ant, prey_id);
        EXPECT_EQ(e.ant_role, static_cast<std::uint8_t>(Role::Forager));
        EXPECT_EQ(e.cause, EventCause::PredatorAttack);
    }
    // Only the deep ant is left; the kill also counts one death and one predator loss, records the
    // prey's age of 777 as longest_lived, adds a second alarm deposit and leaves a corpse of
    // colony 1 on the prey's tile.
    EXPECT_EQ(s.w.ants.size(), 1u);
    EXPECT_EQ(s.w.deaths, 1u);
    EXPECT_EQ(s.w.predator_losses, 1u);
    EXPECT_EQ(s.w.longest_lived, 777u);
    EXPECT_EQ(s.w.alarm_deposits, 2u);
    ASSERT_EQ(s.w.site.corpses.size(), 1u);
    EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{101, kWalkRow}));
    EXPECT_EQ(s.w.site.corpses.origin[0], ColonyId{1});
}

// A corpse the prey was carrying is set down first: it moves to the prey's tile, is no longer
// carried and keeps its colony 9, and only then is the prey's own corpse appended at index 1.
TEST(PredatorBite, AKilledCarrierPutsItsCorpseDownFirst) {
    LifeScene s = surface_scene();
    s.w.site.corpses.add_with_origin(3, 3, ColonyId{9});
    s.w.site.corpses.carried[0] = 1;
    predator_at(s, 100, kWalkRow, PredatorKind::GroundBeetle, 0);
    const std::size_t prey = s.ant_at(100, 4);
    // At 0.5 health a single beetle bite on the beetle's first turn is fatal, which the second
    // corpse shows.
    s.w.ants.health[prey] = 0.5f;
    s.w.ants.carried_corpse[prey] = 0;
    run(s);
    ASSERT_EQ(s.w.site.corpses.size(), 2u);
    EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{100, 4}));
    EXPECT_EQ(s.w.site.corpses.carried[0], 0);
    EXPECT_EQ(s.w.site.corpses.origin[0], ColonyId{9});
    EXPECT_EQ(s.w.site.corpses.tile[1], (TileXY{100, 4}));
    EXPECT_EQ(s.w.site.corpses.origin[1], ColonyId{1});
}

TEST(PredatorPrey, NearestExposedWorkerFirstInIndexOrder) {
    struct Ant {
        std::uint16_t x;
        std::uint16_t y;
        bool queen;
    };
    struct Case {
        std::string_view name;
        std::vector<Ant> ants;
        std::uint16_t column_after;  // the predator starts at 100 and steps toward its prey
    };
    // Exposed means any ant but the queen above row 8; the nearest wins and a tie goes to the
    // lower ant index. With no exposed ant the spider stays on column 100. No case logs an event,
    // since a spider at age 6 does not bite.
    const Case cases[] = {
        {"the queen is never prey", {{100, 5, true}, {110, 5, false}}, 101},
        {"row 8 and deeper is safe", {{99, 8, false}, {110, 5, false}}, 101},
        {"row 7 is still exposed", {{99, 7, false}, {110, 5, false}}, 99},
        {"of two at the same distance the first wins", {{95, 5, false}, {105, 5, false}}, 99},
        {"the first wins the other way too", {{105, 5, false}, {95, 5, false}}, 101},
        {"prey in the same column: no step", {{100, 1, false}, {104, 5, false}}, 100},
        {"no prey: the predator stands still", {{100, 5, true}, {90, 30, false}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = surface_scene();
        const std::size_t p = predator_at(s, 100, kWalkRow, PredatorKind::WolfSpider, 5);
        for (const Ant& a : c.ants) {
            if (a.queen) {
                s.queen_at(a.x, a.y);
            } else {
                s.ant_at(a.x, a.y);
            }
        }
        run(s);
        EXPECT_EQ(s.w.site.predators.tile[p], (TileXY{c.column_after, kWalkRow}));
        EXPECT_TRUE(s.w.events.empty());
    }
}

TEST(PredatorStep, TheRowFollowsTheSurfaceOfTheNewColumn) {
    LifeScene s = surface_scene();
    // Column 101 is stone up to row 5 and reopened over rows 1..3 only, so the spider, heading for
    // prey at 120, moves onto row 3 as it steps there.
    s.paint(101, 0, 101, kWalkRow, Tile::Stone);
    s.paint(101, 1, 101, 3, Tile::Air);  // column 101 is open over rows 1..3 only: surface row 3
    const std::size_t p = predator_at(s, 100, kWalkRow, PredatorKind::WolfSpider, 5);
    s.ant_at(120, kWalkRow);
    run(s);
    EXPECT_EQ(s.w.site.predators.tile[p], (TileXY{101, 3}));
    // A column with no surface row (open from 1 to 23) keeps the row.
    s.paint(102, 0, 102, 23, Tile::Air);
    run(s);
    EXPECT_EQ(s.w.site.predators.tile[p], (TileXY{102, 3}));
}

TEST(PredatorDefence, SoldiersWoundOrKillThePredator) {
    struct Soldier {
        std::uint16_t x;
        std::uint16_t y;
        float health;
        Role role;
    };
    struct Case {
        std::string_view name;
        PredatorKind kind;
        std::vector<Soldier> soldiers;
        bool killed;
        std::uint32_t hp_after;
    };
    // A healthy soldier one column right of the predator at 100, inside the defending ring.
    const Soldier near{101, 5, 1.0f, Role::Soldier};
    // From these cases: each soldier in the eight tiles round the predator with role Soldier and
    // health at least 0.6 deals one hit point, four at most per turn. An untouched woodpecker
    // keeps 4, so it starts at 4; six soldiers leave a spider at 1, so it starts at 5; four kill a
    // beetle.
    const Case cases[] = {
        {"four soldiers kill a beetle", PredatorKind::GroundBeetle, {near, near, near, near}, true, 0},
        {"six soldiers still deal only four", PredatorKind::WolfSpider, {near, near, near, near, near, near},
            false, 1},
        {"one soldier deals one", PredatorKind::GreenWoodpecker, {near}, false, 3},
        {"a soldier at 0.59 health does not defend", PredatorKind::GreenWoodpecker,
            {{101, 5, 0.59f, Role::Soldier}}, false, 4},
        {"a soldier at exactly 0.6 does", PredatorKind::GreenWoodpecker, {{101, 5, 0.6f, Role::Soldier}},
            false, 3},
        {"a soldier two tiles away does not", PredatorKind::GreenWoodpecker, {{102, 5, 1.0f, Role::Soldier}},
            false, 4},
        {"a forager does not", PredatorKind::GreenWoodpecker, {{101, 5, 1.0f, Role::Forager}}, false, 4},
        {"diagonal neighbours defend", PredatorKind::GreenWoodpecker, {{99, 4, 1.0f, Role::Soldier}}, false,
            3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = surface_scene();
        // Tick 64 is the tick the kill event must carry.
        s.w.site.tick = 64;
        const std::size_t p = predator_at(s, 100, kWalkRow, c.kind, 50);
        const std::uint32_t id = s.w.site.predators.ids[p];
        for (const Soldier& so : c.soldiers) {
            const std::size_t a = s.ant_at(so.x, so.y, so.role);
            s.w.ants.health[a] = so.health;
        }
        run(s);
        // A wound without a kill credits no assist to any ant and leaves predators_repulsed at 0.
        if (!c.killed) {
            ASSERT_EQ(s.w.site.predators.size(), 1u);
            EXPECT_EQ(s.w.site.predators.hp[0], c.hp_after);
            EXPECT_EQ(s.w.predators_repulsed, 0u);
            for (std::size_t a = 0; a < s.w.ants.size(); ++a)
                EXPECT_EQ(s.w.ants.predator_kill_assists[a], 0u);
            continue;
        }
        // A killed predator is removed and each soldier present gets one assist; its corpse has no
        // origin, and its event has no colony, kNoAnt as role and the soldier defence cause.
        EXPECT_EQ(s.w.site.predators.size(), 0u);
        EXPECT_EQ(s.w.predators_repulsed, 1u);
        for (std::size_t a = 0; a < s.w.ants.size(); ++a) EXPECT_EQ(s.w.ants.predator_kill_assists[a], 1u);
        ASSERT_EQ(s.w.site.corpses.size(), 1u);
        EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{100, kWalkRow}));
        EXPECT_EQ(s.w.site.corpses.origin[0], std::nullopt);
        ASSERT_EQ(s.w.events.size(), 1u);
        const idle::Event& e = s.w.events[0];
        EXPECT_EQ(e.kind, EventKind::PredatorKilled);
        EXPECT_EQ(e.cause, EventCause::SoldierDefense);
        EXPECT_EQ(e.predator_id, id);
        EXPECT_EQ(e.predator_kind, static_cast<std::uint8_t>(c.kind));
        EXPECT_EQ(e.x, 100);
        EXPECT_EQ(e.y, kWalkRow);
        EXPECT_EQ(e.tick, 64u);
        EXPECT_EQ(e.colony, std::nullopt);
        EXPECT_EQ(e.ant_role, idle::kNoAnt);
    }
}

// Both predators die in one phase although the second is moved into slot 0 once the first is
// removed, and their events keep the original order of ids.
TEST(PredatorDefence, ThePredatorMovedIntoAKilledOnesSlotIsFoughtToo) {
    LifeScene s = surface_scene();
    predator_at(s, 100, kWalkRow, PredatorKind::GreenWoodpecker);
    predator_at(s, 200, kWalkRow, PredatorKind::GroundBeetle);
    // Hit points of 1 let the single soldier beside each predator kill it.
    s.w.site.predators.hp = {1, 1};
    const std::uint32_t ids[] = {s.w.site.predators.ids[0], s.w.site.predators.ids[1]};
    s.ant_at(101, kWalkRow, Role::Soldier);
    s.ant_at(199, kWalkRow, Role::Soldier);
    run(s);
    EXPECT_EQ(s.w.site.predators.size(), 0u);
    ASSERT_EQ(s.w.events.size(), 2u);
    EXPECT_EQ(s.w.events[0].predator_id, ids[0]);
    EXPECT_EQ(s.w.events[1].predator_id, ids[1]);
    EXPECT_EQ(s.w.predators_repulsed, 2u);
}

TEST(PredatorRetreat, ABeetleBacksAwayFromTheNearestOfTwoSoldiers) {
    struct Case {
        std::string_view name;
        PredatorKind kind;
        std::vector<TileXY> soldiers;
        std::uint16_t column_after;
    };
    // Only a beetle retreats: after taking its hits it steps one column away from the nearest
    // soldier, the first in index order on a tie, and stays put when that soldier is in its own
    // column or when it already stands on the last column.
    const Case cases[] = {
        {"the first nearest soldier is to the right: step left", PredatorKind::GroundBeetle,
            {{101, 5}, {99, 5}}, 99},
        {"the first nearest soldier is to the left: step right", PredatorKind::GroundBeetle,
            {{99, 5}, {101, 5}}, 101},
        {"the nearest soldier above: stay", PredatorKind::GroundBeetle, {{100, 4}, {101, 5}}, 100},
        {"the nearer soldier wins over the first", PredatorKind::GroundBeetle, {{101, 5}, {100, 5}}, 100},
        {"at the last column a beetle has nowhere further to go", PredatorKind::GroundBeetle,
            {{552, 5}, {552, 4}}, 553},
        {"other predators do not retreat: a spider closes on its prey", PredatorKind::WolfSpider,
            {{101, 4}, {101, 5}}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = surface_scene();
        // Cases with soldiers past column 500 start the beetle on column 553, the case named the
        // last column.
        const std::uint16_t start = c.soldiers[0].x > 500 ? 553 : 100;
        const std::size_t p = predator_at(s, start, kWalkRow, c.kind, 5);
        s.w.site.predators.hp[p] = 50;  // survives the defence
        for (const TileXY t : c.soldiers) s.ant_at(t.x, t.y, Role::Soldier);
        run(s);
        ASSERT_EQ(s.w.site.predators.size(), 1u);
        // In every case two soldiers stand adjacent and deal two, taking 50 to 48.
        EXPECT_EQ(s.w.site.predators.hp[p], 48u);
        EXPECT_EQ(s.w.site.predators.tile[p], (TileXY{c.column_after, kWalkRow}));
    }
}

TEST(PredatorRetreat, TwoSoldiersWoundABeetleThenItBacksAway) {
    LifeScene s = surface_scene();
    const std::size_t p = predator_at(s, 100, kWalkRow, PredatorKind::GroundBeetle, 5);
    s.ant_at(101, kWalkRow, Role::Soldier);
    s.ant_at(101, kWalkRow - 1, Role::Soldier);
    run(s);
    // Two soldiers take the beetle's 4 down to 2 without a kill, so it then backs away from the
    // soldiers at column 101 to column 99, and no event is logged.
    EXPECT_EQ(s.w.site.predators.hp[p], 2u);
    EXPECT_EQ(s.w.site.predators.tile[p], (TileXY{99, kWalkRow}));
    EXPECT_TRUE(s.w.events.empty());
}

TEST(PredatorDeparture, APredatorLeavesWhenItsStayIsUp) {
    struct Case {
        std::string_view name;
        PredatorKind kind;
        std::uint64_t clock_units;  // invented calendar: 0 is a moonless midnight, 7,200 noon
        float organic;
        std::uint32_t age_before;
        bool departs;
    };
    // Age rises first and is then compared with predator_stay_limit: the predator leaves on the
    // turn its age reaches the limit. A woodpecker and a beetle keep 2,400 whatever the hour or
    // ground; a spider's limit grows with organic load and darkness, 3,000 at noon on 0.5, 3,750
    // at midnight on 0.5, and no more than 3,600 at noon on a load of 3.
    const Case cases[] = {
        {"a woodpecker stays through its 2,399th turn", PredatorKind::GreenWoodpecker, 7'200, 0.0f, 2'398,
            false},
        {"a woodpecker leaves on its 2,400th turn", PredatorKind::GreenWoodpecker, 7'200, 0.0f, 2'399, true},
        {"a beetle keeps the same limit at night", PredatorKind::GroundBeetle, 0, 1.0f, 2'399, true},
        {"a spider on rich ground by day stays to 3,000", PredatorKind::WolfSpider, 7'200, 0.5f, 2'998,
            false},
        {"a spider on rich ground by day leaves at 3,000", PredatorKind::WolfSpider, 7'200, 0.5f, 2'999,
            true},
        {"a spider on a moonless night stays to 3,750", PredatorKind::WolfSpider, 0, 0.5f, 3'748, false},
        {"a spider on a moonless night leaves at 3,750", PredatorKind::WolfSpider, 0, 0.5f, 3'749, true},
        {"organic load counts at most 1", PredatorKind::WolfSpider, 7'200, 3.0f, 3'599, true},
        {"an age at its maximum stays there and leaves", PredatorKind::GroundBeetle, 0, 0.0f, 0xFFFFFFFFu,
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = surface_scene();
        s.w.site.clock.units = c.clock_units;
        // Organic load is read at the predator's own tile, 100 on the walking row.
        s.w.site.fields.organic_load[flat_index(100, kWalkRow)] = c.organic;
        s.w.site.tick = 9;
        const std::size_t p = predator_at(s, 100, kWalkRow, c.kind, c.age_before);
        const std::uint32_t id = s.w.site.predators.ids[p];
        run(s);
        if (!c.departs) {
            ASSERT_EQ(s.w.site.predators.size(), 1u);
            // A predator that stays ages by one and logs nothing.
            EXPECT_EQ(s.w.site.predators.age[p], c.age_before + 1);
            EXPECT_TRUE(s.w.events.empty());
            continue;
        }
        // Departure removes the predator and logs PredatorDeparted with the lifespan cause, at its
        // tile and the current tick, with no colony.
        EXPECT_EQ(s.w.site.predators.size(), 0u);
        ASSERT_EQ(s.w.events.size(), 1u);
        const idle::Event& e = s.w.events[0];
        EXPECT_EQ(e.kind, EventKind::PredatorDeparted);
        EXPECT_EQ(e.cause, EventCause::PredatorLifespan);
        EXPECT_EQ(e.predator_id, id);
        EXPECT_EQ(e.predator_kind, static_cast<std::uint8_t>(c.kind));
        EXPECT_EQ(e.x, 100);
        EXPECT_EQ(e.y, kWalkRow);
        EXPECT_EQ(e.tick, 9u);
        EXPECT_EQ(e.colony, std::nullopt);
    }
}

// The first two reach 2,400 and leave; the third, moved into a freed slot, still takes its turn
// and ends at index 0 with age 8.
TEST(PredatorDeparture, ThePredatorMovedIntoTheGapTakesItsTurnToo) {
    LifeScene s = surface_scene();
    predator_at(s, 100, kWalkRow, PredatorKind::GreenWoodpecker, 2'399);
    predator_at(s, 110, kWalkRow, PredatorKind::GreenWoodpecker, 2'399);
    predator_at(s, 120, kWalkRow, PredatorKind::GreenWoodpecker, 7);
    run(s);
    ASSERT_EQ(s.w.site.predators.size(), 1u);
    EXPECT_EQ(s.w.site.predators.age[0], 8u);
    EXPECT_EQ(
        s.event_kinds(), (std::vector<EventKind>{EventKind::PredatorDeparted, EventKind::PredatorDeparted}));
    // Departure events keep the predators' original index order.
    EXPECT_EQ(s.w.events[0].x, 100);
    EXPECT_EQ(s.w.events[1].x, 110);
}

// An arrival check: the clock at a multiple of three days.
struct ArrivalCase {
    std::string_view name;
    std::uint32_t mode = kClockInvented;  // invented: every check falls at midnight
    std::int64_t base_hour = 12;          // the wall calendar's checks fall at this hour
    std::uint64_t units = 43'200;
    bool unit_boundary = true;
    bool winter = false;
    std::uint8_t weather = static_cast<std::uint8_t>(WeatherKind::Clear);
    bool storm = false;
    // Four is the smallest exposed count that brings an arrival under the invented clock.
    std::uint32_t exposed = 4;
    bool predator_present = false;
    std::optional<PredatorKind> arrives;
};

// base_seconds is base_hour in seconds, so the wall calendar's check falls at that hour;
// forced_weather and storm_active set the weather the arrival kind depends on.
LifeScene arrival_scene(const ArrivalCase& c) {
    LifeScene s = surface_scene();
    s.w.site.clock.mode = c.mode;
    s.w.site.clock.units = c.units;
    s.w.site.clock.base_units = 0;
    s.w.site.clock.base_seconds = c.base_hour * 3'600;
    s.w.site.clock.winter_override = c.winter ? kWinterAlways : kWinterNever;
    s.w.site.forced_weather = c.weather;
    s.w.site.storm_active = c.storm;
    // Exposed ants far from the arrival window, and one deep ant that never counts.
    for (std::uint32_t i = 0; i < c.exposed; ++i) s.ant_at(10 + i, i % 2 == 0 ? 7 : 0);
    s.ant_at(30, 8);
    if (c.predator_present) predator_at(s, 500, kWalkRow, PredatorKind::GreenWoodpecker, 5);
    return s;
}

TEST(PredatorArrival, EveryThirdDayWithEnoughAntsOnTheSurface) {
    const auto rain = static_cast<std::uint8_t>(WeatherKind::Rain);
    // The arrival rule these cases pin: only on the first tick of a unit at a multiple of three
    // days, with no predator present. Under the invented clock four exposed ants are needed, its
    // winter never brings one, rain brings a beetle and a dry midnight a spider. Under the wall
    // calendar a dry noon brings a woodpecker, even in winter with nobody outside, a storm turns
    // it into a spider, and winter with rain or at midnight brings nothing.
    const ArrivalCase cases[] = {
        {.name = "a dry midnight brings a wolf spider", .arrives = PredatorKind::WolfSpider},
        {.name = "rain brings a ground beetle", .weather = rain, .arrives = PredatorKind::GroundBeetle},
        {.name = "three exposed ants are not enough", .exposed = 3, .arrives = std::nullopt},
        {.name = "not a multiple of three days", .units = 43'201, .arrives = std::nullopt},
        {.name = "not the first tick of the unit", .unit_boundary = false, .arrives = std::nullopt},
        {.name = "a predator is already here", .predator_present = true, .arrives = std::nullopt},
        {.name = "the invented winter never brings one",
            .winter = true,
            .exposed = 10,
            .arrives = std::nullopt},
        {.name = "a dry wall-clock noon brings a woodpecker",
            .mode = kClockWallFixed,
            .arrives = PredatorKind::GreenWoodpecker},
        {.name = "a storm darkens noon: a wolf spider",
            .mode = kClockWallFixed,
            .storm = true,
            .arrives = PredatorKind::WolfSpider},
        {.name = "a winter noon brings a woodpecker with nobody outside",
            .mode = kClockWallFixed,
            .winter = true,
            .exposed = 0,
            .arrives = PredatorKind::GreenWoodpecker},
        {.name = "a rainy winter noon brings nothing",
            .mode = kClockWallFixed,
            .winter = true,
            .weather = rain,
            .arrives = std::nullopt},
        {.name = "a winter midnight brings nothing",
            .mode = kClockWallFixed,
            .base_hour = 0,
            .winter = true,
            .arrives = std::nullopt},
    };
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = arrival_scene(c);
        s.w.site.tick = 3;
        // A copy of the generator lets the test replay the single draw an arrival spends and
        // compare whole states afterwards.
        core::SimRng rng = s.w.rng;
        const std::size_t before = s.w.site.predators.size();
        run(s, c.unit_boundary);
        std::vector<idle::Event> arrivals;
        for (const idle::Event& e : s.w.events) {
            if (e.kind == EventKind::PredatorArrived) arrivals.push_back(e);
        }
        if (!c.arrives) {
            EXPECT_EQ(s.w.site.predators.size(), before);
            EXPECT_TRUE(arrivals.empty());
            EXPECT_EQ(s.w.rng, rng);  // no draw without an arrival
            continue;
        }
        const std::uint64_t r = rng.draw_u64();
        EXPECT_EQ(s.w.rng, rng);  // exactly one draw
        // The drawn column is the nest's 300 shifted by the low 32 bits of the draw modulo 111,
        // minus 55: a remainder of 0 gives column 245 and 110 gives 355.
        const std::int64_t column = 300 + static_cast<std::int64_t>(static_cast<std::uint32_t>(r) % 111) - 55;
        ASSERT_EQ(s.w.site.predators.size(), 1u);
        EXPECT_EQ(s.w.site.predators.kind[0], *c.arrives);
        EXPECT_EQ(s.w.site.predators.age[0], 1u);  // its first turn came in the same tick
        EXPECT_EQ(s.w.predators_arrived, 0u);      // counted at the end of the tick, not here
        ASSERT_EQ(arrivals.size(), 1u);
        const idle::Event& e = arrivals[0];
        EXPECT_EQ(e.x, column);
        EXPECT_EQ(e.y, kWalkRow);
        EXPECT_EQ(e.tick, 3u);
        EXPECT_EQ(e.predator_id, s.w.site.predators.ids[0]);
        EXPECT_EQ(e.predator_kind, static_cast<std::uint8_t>(*c.arrives));
        // An arrival has no cause, no colony and no ant.
        EXPECT_EQ(e.cause, EventCause::None);
        EXPECT_EQ(e.colony, std::nullopt);
        EXPECT_EQ(e.ant_role, idle::kNoAnt);
    }
}

TEST(PredatorArrival, AColumnWithoutSurfaceSendsItToTheNearestOneLeftFirst) {
    const ArrivalCase base{.name = "arrival", .arrives = PredatorKind::WolfSpider};
    struct Case {
        std::string_view name;
        std::vector<std::int64_t> open_columns;  // offsets from the drawn column, dug open through row 23
        std::optional<std::int64_t> arrives_at;  // offset
    };
    // Opening columns removes their surface, so predator_arrival_tile tries distance 1 left, then
    // right, then distance 2: opening 0 and -1 sends the spider to +1, and opening 0, -1 and 1
    // sends it to -2.
    const Case cases[] = {
        {"the drawn column", {}, 0},
        {"one column to the left", {0}, -1},
        {"left before right at the same distance", {0, -1}, 1},
        {"two to the left", {0, -1, 1}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = arrival_scene(base);
        core::SimRng rng = s.w.rng;
        // The same draw replayed on a copy gives the column the phase will pick.
        const std::uint64_t r = rng.draw_u64();
        const std::int64_t drawn = 300 + static_cast<std::int64_t>(static_cast<std::uint32_t>(r) % 111) - 55;
        for (const std::int64_t d : c.open_columns) {
            const auto x = static_cast<std::size_t>(drawn + d);
            s.paint(x, 0, x, 23, Tile::Air);
        }
        run(s, true);
        ASSERT_EQ(s.w.events.size(), 1u);
        EXPECT_EQ(s.w.events[0].x, drawn + *c.arrives_at);
    }
}

TEST(PredatorArrival, ColumnsStayInsideThePlayableArea) {
    const ArrivalCase base{.name = "arrival", .arrives = PredatorKind::WolfSpider};
    struct Case {
        std::string_view name;
        std::uint16_t nest_x;
        std::uint16_t width;
        bool all_open;
        std::int64_t lo;
        std::int64_t hi;
        bool arrives;
    };
    // With the nest at 0 the window is clamped to columns 0..55; with width 4 every arrival lands
    // in 0..3. When all four columns are dug open none has a surface, so no predator is added.
    const Case cases[] = {
        {"a nest at the left edge clamps at column 0", 0, 554, false, 0, 55, true},
        {"a narrow area clamps at its last column", 2, 4, false, 0, 3, true},
        {"no surface anywhere: nothing arrives, the draw is spent", 2, 4, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = arrival_scene(base);
        s.w.nest_site.x = c.nest_x;
        s.w.playable_width = c.width;
        // Opening rows 0..23 of every playable column leaves no surface row anywhere.
        if (c.all_open) s.paint(0, 0, c.width - 1, 23, Tile::Air);
        core::SimRng rng = s.w.rng;
        (void)rng.draw_u64();
        run(s, true);
        // Every case spends exactly one draw, whether a predator arrives or not.
        EXPECT_EQ(s.w.rng, rng);
        if (!c.arrives) {
            EXPECT_TRUE(s.w.events.empty());
            EXPECT_EQ(s.w.site.predators.size(), 0u);
            continue;
        }
        ASSERT_EQ(s.w.events.size(), 1u);
        EXPECT_GE(s.w.events[0].x, c.lo);
        EXPECT_LE(s.w.events[0].x, c.hi);
    }
}

// With ctx's first flag false the phase does nothing: the predator's age stays 0 and no bite or
// event happens despite prey beside it.
TEST(Predators, NothingHappensWithoutTheSite) {
    LifeScene s = surface_scene();
    const std::size_t p = predator_at(s, 100, kWalkRow, PredatorKind::GreenWoodpecker, 0);
    s.ant_at(101, kWalkRow);
    TickContext ctx = s.ctx(false, true);
    world::run_colony_predators(s.w, ctx);
    EXPECT_EQ(s.w.site.predators.age[p], 0u);
    EXPECT_TRUE(s.w.events.empty());
}

}  // namespace
}  // namespace zorvane::sim
