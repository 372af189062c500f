// Tests of the ants' behaviour steps inside the ant phase: the states each role
// keeps and what each state does on a small hand-built scene.
#include "sim/behavior/digging.hpp"
#include "sim/behavior/forage.hpp"
#include "sim/testing/ant_scene.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/navigation.hpp"
#include "sim/world/tick/ants.hpp"
#include "sim/world/tick/phases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using ant_phase_test::after_draws;
using ant_phase_test::AntScene;
using ant_phase_test::rng_where;

// Open sky over rows 0-6 (x 0-120) on Stone, a shaft down at x 60 to a tunnel
// at row 40 (x 40-80); the nest is (60, 40). Both navigation fields are built.
AntScene nest_scene(std::uint64_t rng_seed = 11) {
    // Every caller but foraging_meadow takes the default seed of 11.
    AntScene s(rng_seed);
    // The shaft's column 60 runs from row 7, just under the sky's last row 6, to row 39, so it
    // joins the sky to the tunnel at the nest tile (60, 40); each paint returns the scene, which
    // lets the three calls chain.
    s.paint(0, 0, 120, 6, Tile::Air).paint(60, 7, 60, 39, Tile::Tunnel).paint(40, 40, 80, 40, Tile::Tunnel);
    // Both fields are built from the grid as painted, so they must come after the paint calls; the
    // surface field takes its rows from 0 to 8, the open sky and the top of the shaft, and it is
    // the field that ants deep in the shaft climb in later tests.
    s.w.surface_field.rebuild_from_rows(s.w.site.grid, 0, 8);
    // The home field is seeded round the nest at (60, 40); later tests read its distances with
    // at() and expect homing ants to walk down them.
    s.w.home_field.rebuild(s.w.site.grid, world::nest_home_seeds(60, 40, 554, 312));
    return s;
}

// ---- C. Role rules --------------------------------------------------------------------

TEST(AntRoleRules, EachRoleKeepsOnlyItsStates) {
    using enum AntState;
    // One role's table: a state found in none of its three lists is expected to come back
    // unchanged from apply_role_rules.
    struct Rule {
        Role role;
        std::vector<AntState> always;  // turned into Wander in every season
        std::vector<AntState> summer;  // turned into Wander outside winter only
        std::vector<AntState> winter;  // turned into Wander in winter only
    };
    // Soldiers have no row because the loop checks them apart: every state becomes Wander for
    // them. Builders, for example, give up digging and corpses only in winter and ReturnHome only
    // outside it.
    const Rule rules[] = {
        {Role::Forager,
            {Idle, FindBrood, CarryBrood, PlaceBrood, FeedLarva, FindDigSite, Dig, FindCorpse, Ventilate,
                Hygiene, Allogrooming},
            {}, {}},
        {Role::Builder,
            {Idle, SurfaceSearch, Feed, Unload, ReturnHomeWithFood, FindBrood, CarryBrood, PlaceBrood,
                FeedLarva},
            {ReturnHome}, {FindDigSite, Dig, FindCorpse}},
        {Role::Nurse, {SurfaceSearch, Feed, FindDigSite, Dig, FindCorpse}, {ReturnHome}, {FeedLarva}},
    };
    // A plain linear search; the longest list, the forager's, holds eleven states.
    const auto has = [](const std::vector<AntState>& v, AntState s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // One scene with a fresh ant per case: the rules read and write nothing but that ant.
    AntScene s;
    // Every season flag, every state value and every role: 2 × kAntStateCount × 4 cases, the
    // soldier included.
    for (const bool winter : {false, true}) {
        // Casting each index below kAntStateCount to AntState covers every state, so a new state
        // is checked against the tables with no new case.
        for (std::uint8_t k = 0; k < kAntStateCount; ++k) {
            const auto state = static_cast<AntState>(k);
            for (const Rule& r : rules) {
                // Role and state are printed as numbers, so a failure names the enum values rather
                // than their names.
                SCOPED_TRACE(::testing::Message()
                             << "role " << int(r.role) << " state " << int(k) << " winter " << winter);
                // Each case adds its own ant, so a state the rules wrote for one case cannot leak
                // into the next; the scene's ant list simply grows.
                const std::size_t a = s.add_ant({50, 40}, r.role, state);
                // Example: a Builder in Dig goes to Wander in winter, from its winter list, and
                // stays in Dig otherwise; a Builder in ReturnHome goes to Wander only outside
                // winter; a Nurse in Idle, listed nowhere, stays Idle in both seasons.
                const bool to_wander = has(r.always, state) || (!winter && has(r.summer, state)) ||
                                       (winter && has(r.winter, state));
                // Only the returned state is compared; the state stored on the ant is not read
                // here.
                EXPECT_EQ(world::apply_role_rules(s.w.ants, a, winter), to_wander ? Wander : state);
            }
            // A soldier is expected to end in Wander whatever state it was given, Wander itself
            // included, in both seasons.
            const std::size_t soldier = s.add_ant({50, 40}, Role::Soldier, state);
            EXPECT_EQ(world::apply_role_rules(s.w.ants, soldier, winter), Wander);
        }
    }
}

// A builder taken off digging by winter loses its target and timer too; in summer both survive the
// same call.
TEST(AntRoleRules, BuildersDropTheirDigForWinter) {
    // The three states on the Builder's winter list in the table above.
    for (const AntState state : {AntState::FindDigSite, AntState::Dig, AntState::FindCorpse}) {
        for (const bool winter : {false, true}) {
            AntScene s;
            const std::size_t a = s.add_ant({50, 40}, Role::Builder, state);
            // Target and timer are set to values unlike an empty target and a zero timer, so that
            // clearing them shows.
            s.w.ants.dig_target[a] = TileXY{50, 41};
            s.w.ants.dig_timer[a] = 12;
            (void)world::apply_role_rules(s.w.ants, a, winter);
            // Winter clears the target; summer leaves (50, 41) in place.
            EXPECT_EQ(s.w.ants.dig_target[a].has_value(), !winter);
            // Worked: the timer set to 12 reads 0 after a winter call and 12 after a summer one.
            EXPECT_EQ(s.w.ants.dig_timer[a], winter ? 0u : 12u);
        }
    }
}

// ---- Idle, Ventilate, Hygiene: the activity clock ------------------------------------------

TEST(AntBehavior, IdleWakesOnTheActivityClock) {
    // Each case sets the clock's inputs, the tick, the ticks per unit and the ant's age, and names
    // whether an idle nurse wakes to Wander or stays Idle.
    struct Case {
        const char* name;
        std::uint64_t ticks_per_unit;
        std::uint64_t tick;
        std::uint32_t age;
        AntState next;
    };
    // At one tick per unit, ages 20 and 21 at tick 1,000 differ by one and only the first wakes.
    // At 60 ticks per unit, tick 1,000 is 16 × 60 + 40 and tick 1,010 is 16 × 60 + 50; with the
    // same age one wakes and the other does not.
    const Case cases[] = {
        {"one tick per unit, age 20", 1, 1'000, 20, AntState::Wander},
        {"one tick per unit, age 21", 1, 1'000, 21, AntState::Idle},
        {"60 ticks per unit: 40 into the unit", 60, 1'000, 3, AntState::Wander},
        {"60 ticks per unit: 50 into the unit", 60, 1'010, 3, AntState::Idle},
        {"a ticks per unit of 0 counts as 1", 0, 1'000, 40, AntState::Wander},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s;
        s.paint(40, 40, 80, 40, Tile::Tunnel);
        s.w.site.ticks_per_unit = c.ticks_per_unit;
        // sync_tick puts the scene at the case's tick; scenes elsewhere in this file sit at tick
        // 1,000 without it, the tick the FoodHarvested event reports.
        s.sync_tick(c.tick);
        // A Nurse because its role rules keep Idle: the Forager and Builder tables both list Idle,
        // so only a nurse can show Idle staying Idle.
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::Idle);
        s.w.ants.age[a] = c.age;
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], c.next);
    }
}

TEST(AntBehavior, VentilatingAndCleaning) {
    // Each case fills the air and ground layers at the ant's tile and gives the age that sets the
    // activity clock, then names the state that follows and whether the ant stepped.
    struct Case {
        const char* name;
        AntState state;
        float oxygen;
        float co2;
        float organic;
        float pressure;
        std::uint32_t age;  // tick 1,000 at one tick per unit: the clock is the age
        AntState next;
        bool moved;
    };
    // Traced from the cases: airing stops at oxygen 0.42 with carbon dioxide 0.55 but goes on at
    // oxygen 0.41 or carbon dioxide 0.56; cleaning stops at organic load 0.35 with pressure 0.3
    // but goes on at organic load 0.36. Ages 96 and 256 pause the work even with foul air or
    // ground, while age 1 never does.
    const Case cases[] = {
        {"fresh air ends ventilating", AntState::Ventilate, 0.42f, 0.55f, 0.9f, 0.9f, 1, AntState::Wander,
            false},
        {"stale air keeps it going", AntState::Ventilate, 0.41f, 0.1f, 0.0f, 0.0f, 1, AntState::Ventilate,
            true},
        {"too much carbon dioxide keeps it going", AntState::Ventilate, 0.9f, 0.56f, 0.0f, 0.0f, 1,
            AntState::Ventilate, true},
        {"every 96th clock value it pauses", AntState::Ventilate, 0.1f, 0.9f, 0.0f, 0.0f, 96,
            AntState::Wander, false},
        {"clean ground ends cleaning", AntState::Hygiene, 0.1f, 0.9f, 0.35f, 0.3f, 1, AntState::Wander,
            false},
        {"dirty ground keeps it going", AntState::Hygiene, 0.9f, 0.1f, 0.36f, 0.0f, 1, AntState::Hygiene,
            true},
        {"every 128th clock value it pauses", AntState::Hygiene, 0.9f, 0.1f, 0.0f, 0.9f, 256,
            AntState::Wander, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s;
        s.paint(40, 40, 80, 40, Tile::Tunnel);
        // A Builder, whose role rules keep both Ventilate and Hygiene; a Forager lists both among
        // the states it always turns to Wander.
        const std::size_t a = s.add_ant({50, 40}, Role::Builder, c.state);
        s.w.ants.age[a] = c.age;
        // Only the ant's own tile gets these values; every other tile keeps the scene's defaults.
        s.set_layer(s.w.site.fields.oxygen, 50, 40, c.oxygen);
        s.set_layer(s.w.site.fields.carbon_dioxide, 50, 40, c.co2);
        s.set_layer(s.w.site.fields.organic_load, 50, 40, c.organic);
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 40, c.pressure);
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], c.next);
        // Going on with the work means a step off (50, 40); stopping leaves the ant where it
        // stood.
        EXPECT_EQ(s.tile_of(a) != (TileXY{50, 40}), c.moved);
    }
}

TEST(AntBehavior, ABoutOfAiringOrCleaningKeepsToTheWorkersReach) {
    // Fouled ground and stale air along the whole surface: a bout taken up by the exit once
    // walked builders along it into rivals' exits.
    struct Case {
        const char* name;
        Role role;
        AntState state;
    };
    // Neither builders nor nurses list Ventilate or Hygiene in their role tables, so any change of
    // state would come from the behaviour itself.
    const Case cases[] = {
        {"a builder cleaning", Role::Builder, AntState::Hygiene},
        {"a builder airing", Role::Builder, AntState::Ventilate},
        {"a nurse cleaning", Role::Nurse, AntState::Hygiene},
        {"a nurse airing", Role::Nurse, AntState::Ventilate},
    };
    for (const Case& c : cases) {
        // Both starts are on row 6, the sky's last row, 40 columns east and 40 columns west of the
        // shaft at column 60, so the walks home run in opposite directions.
        for (const TileXY start : {TileXY{100, 6}, TileXY{20, 6}}) {
            SCOPED_TRACE(std::string(c.name) + " from column " + std::to_string(start.x));
            AntScene s = nest_scene();
            // Organic load 0.9 and oxygen 0.1 over the whole scene are past the limits traced in
            // VentilatingAndCleaning, so neither bout can end for want of dirt or stale air.
            for (std::uint16_t y = 0; y <= 40; ++y) {
                for (std::uint16_t x = 0; x <= 120; ++x) {
                    s.set_layer(s.w.site.fields.organic_load, x, y, 0.9f);
                    s.set_layer(s.w.site.fields.oxygen, x, y, 0.1f);
                }
            }
            const std::size_t a = s.add_ant(start, c.role, c.state);
            s.w.ants.age[a] = 1;  // the clock never calls a pause
            // Reads the home-field distance at whatever tile the ant now stands on.
            const auto way_home = [&] { return s.w.home_field.at(s.tile_of(a).x, s.tile_of(a).y); };
            // far holds the previous tick's distance, starting from the start tile's.
            std::uint16_t far = way_home();
            for (int tick = 0; tick < 30; ++tick) {
                s.behave(a);
                const std::uint16_t d = way_home();
                // A strict fall on every tick means each of the 30 steps goes homeward; a step
                // along the surface away from the shaft would raise or hold the distance.
                EXPECT_LT(d, far) << "tick " << tick;
                far = d;
                // The state stays the one the case began in on every tick.
                EXPECT_EQ(s.w.ants.state[a], c.state);
            }
        }
    }
}

// ---- Wander -------------------------------------------------------------------------------

TEST(AntBehavior, WinterSendsWanderersHome) {
    // Home is the few tiles round the nest's centre, or anywhere sheltered in its tunnels: ants
    // crowded off the centre's tiles were sent home and pushed off again, every tick.
    struct Case {
        const char* name;
        Role role;
        TileXY tile;
        AntState next;
    };
    // The nest is (60, 40). The ants that stay stand 4 and 19 columns from it in its tunnel; the
    // tunnel tile (84, 40), 24 columns off, and the surface tiles send the ant home.
    const Case cases[] = {
        {"on the surface above the nest: go home", Role::Nurse, {60, 6}, AntState::ReturnHome},
        {"four tiles from the nest: stay", Role::Builder, {56, 40}, AntState::Wander},
        {"in the nest's tunnels 19 columns off: stay", Role::Nurse, {41, 40}, AntState::Wander},
        {"in a tunnel past the nest's area: go home", Role::Builder, {84, 40}, AntState::ReturnHome},
        {"a forager far out goes home", Role::Forager, {41, 6}, AntState::ReturnHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        // Extends the tunnel to column 90 so that (84, 40) is open and joined to the nest's
        // tunnel.
        s.paint(81, 40, 90, 40, Tile::Tunnel);
        // Forces winter for the whole case, whatever the scene's clock says.
        s.w.site.clock.winter_override = kWinterAlways;
        const std::size_t a = s.add_ant(c.tile, c.role);
        // A crop of 10 keeps the forager case about place alone: ForagerInTheNestClimbsOrTurnsBack
        // shows a crop of 3 turns a forager home by itself.
        s.w.ants.crop[a] = 10;
        // A copy of the generator taken before the step shows whether the step drew from it.
        const core::SimRng before = s.w.rng;
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], c.next);
        // The choice is made in place: neither staying nor turning home moves the ant this tick.
        EXPECT_EQ(s.tile_of(a), c.tile);
        // No random draw is spent on the choice.
        EXPECT_EQ(s.w.rng, before);
    }
}

TEST(AntBehavior, NursesAndBuildersLookForWorkAfterWandering) {
    {
        SCOPED_TRACE("a nurse turns to brood when there is any");
        AntScene s = nest_scene();
        // A single egg at (45, 40), five tiles west of the nurse.
        s.w.brood.add_egg_with_lineage_for_colony(45, 40, false, false, 0, 0.5f, s.w.colony_id);
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse);
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], AntState::FindBrood);
        // The nurse turns to FindBrood and takes its first step in the same call.
        EXPECT_NE(s.tile_of(a), (TileXY{50, 40}));
    }
    {
        SCOPED_TRACE("brood that is all being carried is no work: the nurse keeps wandering");
        AntScene s = nest_scene();
        s.w.brood.add_egg_with_lineage_for_colony(45, 40, false, false, 0, 0.5f, s.w.colony_id);
        // The only brood item has index 0; made a larva and marked as carried below, it leaves
        // this nurse no brood it may take.
        s.w.brood.stage[0] = BroodStage::Larva;
        const std::size_t carrier = s.add_ant({45, 40}, Role::Nurse, AntState::CarryBrood);
        // carried_brood holds the item's index, 0 here, which marks that item as taken.
        s.w.ants.carried_brood[carrier] = 0;
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse);
        // Four calls in a row stay Wander, so the carried item counts as work on none of them.
        for (int tick = 0; tick < 4; ++tick) {
            s.behave(a);
            EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
        }
    }
    {
        SCOPED_TRACE("a builder turns to a carriable corpse first");
        AntScene s = nest_scene();
        s.w.site.corpses.add_with_origin(45, 40, s.w.colony_id);
        // A corpse aged 2,400 counts as carriable; the next block's 2,399 does not, so the line
        // falls between the two.
        s.w.site.corpses.age[0] = 2'400;
        s.w.dig_mark_count = 1;  // marks present would mean dig work too
        const std::size_t a = s.add_ant({50, 40}, Role::Builder);
        s.behave(a);
        // The corpse wins over the dig marks set just above.
        EXPECT_EQ(s.w.ants.state[a], AntState::FindCorpse);
    }
    {
        SCOPED_TRACE("a young corpse is not work; a strong drive makes every wall work");
        AntScene s = nest_scene();
        s.w.site.corpses.add_with_origin(45, 40, s.w.colony_id);
        // One tick short of the 2,400 above, so this corpse is no work.
        s.w.site.corpses.age[0] = 2'399;
        s.w.dig_factor = 0.75f;
        const std::size_t a = s.add_ant({50, 40}, Role::Builder);
        s.behave(a);
        // With dig_factor 0.75 and no dig marks the builder still turns to FindDigSite.
        EXPECT_EQ(s.w.ants.state[a], AntState::FindDigSite);
    }
    {
        SCOPED_TRACE("a builder with nothing to do keeps wandering");
        AntScene s = nest_scene();
        const std::size_t a = s.add_ant({50, 40}, Role::Builder);
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
    }
    {
        SCOPED_TRACE("a builder out past its reach of the nest walks home before it digs again");
        AntScene s = nest_scene();
        s.w.dig_factor = 0.75f;
        // Column 41 lies 19 columns west of the nest.
        const std::size_t a = s.add_ant({41, 40}, Role::Builder);
        // Three calls walk it east a column each, from 41 to 44, still wandering.
        for (int tick = 0; tick < 3; ++tick) {
            s.behave(a);
            EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
        }
        EXPECT_EQ(s.tile_of(a), (TileXY{44, 40}));
        // Back within its reach, the walls round it are work again.
        s.behave(a);
        // From column 44, 16 columns from the nest, the same drive now gives FindDigSite.
        EXPECT_EQ(s.w.ants.state[a], AntState::FindDigSite);
    }
}

TEST(AntBehavior, AnIdleBuilderLooksForAWallOnlyOnItsRound) {
    AntScene s = nest_scene();
    s.w.dig_factor = 0.75f;  // every wall is work
    const std::size_t a = s.add_ant({50, 40}, Role::Builder);
    s.w.ants.age[a] = world::kDigRound + 1;  // the activity clock is the age at a tick a unit
    // searches() counts the dig-site searches made through the cache, so a call that never
    // searched leaves it as it was.
    const std::uint64_t before = s.w.caches->dig_sites.searches();
    s.behave(a);
    // Off its round the builder neither turns to work nor searches, though every wall is work.
    EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
    EXPECT_EQ(s.w.caches->dig_sites.searches(), before);
    // Twice kDigRound is a clock value on its round.
    s.w.ants.age[a] = 2 * world::kDigRound;
    s.behave(a);
    EXPECT_EQ(s.w.ants.state[a], AntState::FindDigSite);
    // Exactly one search was made by the call on the round.
    EXPECT_EQ(s.w.caches->dig_sites.searches(), before + 1);
}

// Two nests on row 40 joined by a gallery (x 55-115) lined with water, which no builder digs,
// but for three stone walls above it from column `walls`; the scene's colony nests at `nest`, its
// neighbour at `neighbour`, and the drive makes any wall work.
AntScene neighbours_scene(std::uint16_t nest, std::uint16_t neighbour, std::uint16_t walls) {
    AntScene s;
    // The water block spans columns 40 to 130 and rows 30 to 50, so apart from the three stone
    // tiles every wall round the gallery is water.
    s.paint(40, 30, 130, 50, Tile::Water)
        .paint(55, 40, 115, 40, Tile::Tunnel)
        .paint(walls, 39, static_cast<std::uint16_t>(walls + 2), 39, Tile::Stone);
    // Nest and exit share the nest's column.
    s.w.nest_site = {nest, 40};
    s.w.exit_column = nest;
    // A single neighbour nest, on the same row.
    const std::array<TileXY, 1> others{{{neighbour, 40}}};
    // own_ground_among gives the colony's ground as a west and an east column, the bounds the dig
    // targets are checked against below.
    s.w.own_ground = world::own_ground_among(s.w.nest_site, others);
    // The home field is rebuilt within that ground.
    s.w.home_field.rebuild(s.w.site.grid, world::nest_home_seeds(nest, 40, 554, 312), s.w.own_ground);
    // Any wall is work, so only the ground rule can keep a builder from digging.
    s.w.dig_factor = 0.75f;
    return s;
}

TEST(AntBehavior, ABuilderDigsOnlyItsColonysOwnGround) {
    struct Case {
        const char* name;
        std::uint16_t nest;
        std::uint16_t neighbour;
        std::uint16_t walls;
        std::uint16_t start;
        bool digs;
    };
    // With nests at 60 and 110 the midpoint is column 85. The first case's walls at 95 to 97 lie
    // on the neighbour's side for the colony at 60; the second's at 73 to 75 lie on the
    // neighbour's side for the colony at 110; the third's at 95 to 97 lie on the colony's own side
    // at 110.
    const Case cases[] = {
        {"walls only past the midpoint, toward the neighbour to the east", 60, 110, 95, 62, false},
        {"walls only past the midpoint, toward the neighbour to the west", 110, 60, 73, 108, false},
        {"walls on its own side of the midpoint", 110, 60, 95, 108, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = neighbours_scene(c.nest, c.neighbour, c.walls);
        // The builder starts two columns from its own nest, on its own side.
        const std::size_t a = s.add_ant({c.start, 40}, Role::Builder);
        bool dug = false;
        // Sixty calls; the farthest walls, at 95 for a start at 62, lie 33 columns off.
        for (int tick = 0; tick < 60; ++tick) {
            s.behave(a);
            // Whenever a target is held, on any tick, it must lie within the colony's ground.
            if (const std::optional<TileXY> target = s.w.ants.dig_target[a]) {
                EXPECT_GE(target->x, s.w.own_ground.west);
                EXPECT_LE(target->x, s.w.own_ground.east);
            }
            // Reaching Dig on any tick counts as having dug.
            dug = dug || s.w.ants.state[a] == AntState::Dig;
        }
        EXPECT_EQ(dug, c.digs);
    }
}

TEST(AntBehavior, ABuilderOnItsNeighboursGroundWalksHome) {
    // Nests 20 columns apart: four columns past the midpoint is well within a builder's reach of
    // its own nest, and under the neighbour's.
    AntScene s = neighbours_scene(60, 80, 63);
    // Nests at 60 and 80 put the midpoint at column 70; (74, 40) is four columns past it on the
    // neighbour's side.
    const std::size_t a = s.add_ant({74, 40}, Role::Builder);
    // Four calls walk the builder west one column each while it stays in Wander.
    for (int tick = 0; tick < 4; ++tick) {
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
    }
    // The walk stops at column 70, the midpoint.
    EXPECT_EQ(s.tile_of(a), (TileXY{70, 40}));
    // Home, it wanders and looks for work again.
    s.behave(a);
    // Any state but Wander is accepted: the drive of 0.75 and the walls at 63 to 65 give it work.
    EXPECT_NE(s.w.ants.state[a], AntState::Wander);
}

TEST(AntBehavior, ANurseOnTheGroundAboveItsBroodWalksHomeToIt) {
    // The brood lies at the far end of the nest's gallery, straight under a nurse back from
    // foraging; the only way down is the shaft 95 columns away. No tile the short search meets
    // is nearer the brood than the nurse is, so searching alone she never moved; she walks home
    // along the home field instead, toward the shaft.
    AntScene s = nest_scene();
    // Widens the sky to column 200 and the gallery to column 160, so the nurse at (155, 6) stands
    // right over the brood at (155, 40), with only the shaft at column 60 between them.
    s.paint(120, 0, 200, 6, Tile::Air).paint(40, 40, 160, 40, Tile::Tunnel);
    // The home field from nest_scene was built before these tiles were opened, so it is built
    // again.
    s.w.home_field.rebuild(s.w.site.grid, world::nest_home_seeds(60, 40, 554, 312));
    s.w.brood.add_egg_with_lineage_for_colony(155, 40, false, false, 0, 0.5f, s.w.colony_id);
    const std::size_t a = s.add_ant({155, 6}, Role::Nurse, AntState::FindBrood);
    std::vector<TileXY> path;
    for (int tick = 0; tick < 5; ++tick) {
        s.behave(a);
        // She keeps FindBrood on every tick; walking home does not change her state.
        EXPECT_EQ(s.w.ants.state[a], AntState::FindBrood);
        path.push_back(s.tile_of(a));
    }
    // Five calls from column 155 end at 150: one column a tick toward the shaft.
    EXPECT_EQ(path.back(), (TileXY{150, 6}));
}

TEST(AntBehavior, ForagerInTheNestClimbsOrTurnsBack) {
    struct Case {
        const char* name;
        std::uint8_t crop;
        TileXY tile_after;
        AntState next;
    };
    // Crops of 4 and 3 split the cases: at 4 the forager climbs from (60, 20) one row to (60, 19);
    // at 3 it turns home in place.
    const Case cases[] = {
        {"a full crop climbs the surface field and stays Wander", 4, {60, 19}, AntState::Wander},
        {"a low crop turns home without moving", 3, {60, 20}, AntState::ReturnHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        // The trailing argument of add_ant is the crop.
        const std::size_t a = s.add_ant({60, 20}, Role::Forager, AntState::Wander, c.crop);
        const core::SimRng before = s.w.rng;
        s.behave(a);
        EXPECT_EQ(s.tile_of(a), c.tile_after);
        EXPECT_EQ(s.w.ants.state[a], c.next);
        // Neither choice draws from the generator.
        EXPECT_EQ(s.w.rng, before);
    }
}

TEST(AntBehavior, ForagerOutingDecisionAndStormCaution) {
    // The forager stands in a one-tile pocket in the top band: no move, so no
    // wander draw; every draw seen is the outing decision's or the caution's.
    struct Case {
        const char* name;
        std::uint64_t units;  // 7,200 noon; 0 a moonless midnight; 216,000 full-moon midnight
        float outlook;
        bool storm;
        float first_draw_below;  // the generator's first unit draws below this...
        float first_draw_from;   // ...and at or above this
        AntState next;
        int draws;
    };
    // By day with outlook 1.0 the forager goes without a draw; with outlook 0.55 one draw below
    // 0.45 keeps it in and one from 0.45 up sends it out. At a moonless midnight a draw below 0.35
    // sends it out; at a full-moon midnight a draw in [0.7, 0.75) sends it out and a second,
    // caution, draw follows. A storm keeps it in with no draw.
    const Case cases[] = {
        {"by day with a clear outlook: no draw", 7'200, 1.0f, false, 1.1f, 0.0f, AntState::SurfaceSearch, 0},
        {"by day, outlook 0.55, a low draw: stay", 7'200, 0.55f, false, 0.45f, 0.0f, AntState::Wander, 1},
        {"by day, outlook 0.55, a high draw: go", 7'200, 0.55f, false, 1.1f, 0.45f, AntState::SurfaceSearch,
            1},
        {"moonless night, draw at 0.35: stay", 0, 1.0f, false, 1.1f, 0.35f, AntState::Wander, 1},
        {"moonless night, draw below 0.35: go", 0, 1.0f, false, 0.35f, 0.0f, AntState::SurfaceSearch, 1},
        {"full moon, draw 0.7 goes, then caution draws", 216'000, 0.55f, false, 0.75f, 0.7f,
            AntState::SurfaceSearch, 2},
        {"during a storm: stay without drawing", 7'200, 1.0f, true, 1.1f, 0.0f, AntState::Wander, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        // Column 130 lies past the sky's columns 0 to 120, so this air tile is walled in by stone.
        s.at(130, 3, Tile::Air);
        s.w.site.clock.units = c.units;
        s.w.site.storm_outlook = c.outlook;
        s.w.site.storm_active = c.storm;
        // The caution draw (if any) must not turn the ant back in the "go" cases.
        s.w.rng = rng_where([&](core::SimRng& r) {
            // The predicate makes two unit draws: u must fall in the case's range, and v, the
            // caution draw when there is one, must be at or above 0.45.
            const float u = r.unit_f32();
            const float v = r.unit_f32();
            return u < c.first_draw_below && u >= c.first_draw_from && v >= 0.45f;
        });
        // A crop of 10 rules out a turn home for a low crop.
        const std::size_t a = s.add_ant({130, 3}, Role::Forager, AntState::Wander, 10);
        const core::SimRng before = s.w.rng;
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], c.next);
        // after_draws fixes the exact number of draws, so a case meant to draw none fails if one
        // is made.
        EXPECT_EQ(s.w.rng, after_draws(before, c.draws));
    }
}

TEST(AntBehavior, ForagerNextToFoodFeedsAndStaysPut) {
    AntScene s = nest_scene();
    // Food one tile east of the forager.
    s.w.site.foods.add(31, 6, FoodKind::Seed);
    // A crop of 9 has room, unlike the crop of 10 that passes food by in
    // AForagerWithAFullCropPassesFoodBy.
    const std::size_t a = s.add_ant({30, 6}, Role::Forager, AntState::Wander, 9);
    const core::SimRng before = s.w.rng;
    s.behave(a);
    // The forager turns to Feed where it stands, with no draw.
    EXPECT_EQ(s.w.ants.state[a], AntState::Feed);
    EXPECT_EQ(s.tile_of(a), (TileXY{30, 6}));
    EXPECT_EQ(s.w.rng, before);
}

TEST(AntBehavior, SoldiersFollowAlarmThenPredators) {
    // Soldier at the nest junction (60, 40): moves up the shaft, left or right.
    struct Case {
        const char* name;
        float alarm_here;
        float alarm_left;   // (59, 40)
        float alarm_right;  // (61, 40)
        float alarm_up;     // (60, 39)
        std::vector<TileXY> predators;
        TileXY tile_after;
    };
    // The left and upper neighbours both hold 0.5 and the soldier goes left, so left comes before
    // up; 0.6 above beats 0.5 to the left. Predators at 40 and 68 lie 20 and 8 columns off, so it
    // steps toward 68; at 52 and 68 both lie 8 off and 52, added first, wins. One at 81 lies 21
    // off, past the nest's area, and is left alone; 39 is 21 off too, so 80 is pursued.
    const Case cases[] = {
        {"the first of two equal alarms in scan order", 0.3f, 0.5f, 0.0f, 0.5f, {}, {59, 40}},
        {"the strongest alarm wins", 0.3f, 0.5f, 0.0f, 0.6f, {}, {60, 39}},
        {"alarm here with nothing stronger: stand still", 0.3f, 0.2f, 0.2f, 0.2f, {}, {60, 40}},
        // Faint alarm here keeps the soldier from its first wander step.
        {"no stronger alarm: the nearest predator", 0.1f, 0.0f, 0.0f, 0.0f, {{40, 40}, {68, 40}}, {61, 40}},
        {"equally near predators: the first", 0.1f, 0.0f, 0.0f, 0.0f, {{52, 40}, {68, 40}}, {59, 40}},
        {"a predator in the top band: up the surface field", 0.1f, 0.0f, 0.0f, 0.0f, {{45, 7}}, {60, 39}},
        {"a predator below the band: pursued directly", 0.1f, 0.0f, 0.0f, 0.0f, {{40, 30}}, {59, 40}},
        // The nest's area is the 20 columns either side of the nest: the nearest predator
        // anywhere drew soldiers into their rivals' nests.
        {"a predator past the nest's area is left alone", 0.1f, 0.0f, 0.0f, 0.0f, {{81, 40}}, {60, 40}},
        {"the nearest predator in the nest's area", 0.1f, 0.0f, 0.0f, 0.0f, {{39, 40}, {80, 40}}, {61, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        auto& alarm = s.w.pheromones.alarm.values;
        // Only these four alarm values are set; every other tile keeps the scene's.
        alarm[flat_index(60, 40)] = c.alarm_here;
        alarm[flat_index(59, 40)] = c.alarm_left;
        alarm[flat_index(61, 40)] = c.alarm_right;
        alarm[flat_index(60, 39)] = c.alarm_up;
        // Predators are added in the case's order, the order ties are settled by.
        for (const TileXY p : c.predators) s.w.site.predators.add_kind(p.x, p.y, PredatorKind::GroundBeetle);
        // Starting in Dig shows the soldier's role rules turning any state to Wander before it
        // acts.
        const std::size_t a = s.add_ant({60, 40}, Role::Soldier, AntState::Dig);
        s.behave(a);
        EXPECT_EQ(s.tile_of(a), c.tile_after);
        // Whatever it does this tick, it ends in Wander.
        EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
    }
}

TEST(AntBehavior, ASoldierPastTheNestsAreaWalksHome) {
    // Alarm left by a raid in a rival's ground no longer holds it there either.
    for (const float alarm_here : {0.0f, 0.5f}) {
        SCOPED_TRACE(alarm_here);
        AntScene s = nest_scene();
        s.w.pheromones.alarm.values[flat_index(100, 6)] = alarm_here;
        // 0.8 on the next tile east is stronger than either value under the soldier.
        s.w.pheromones.alarm.values[flat_index(101, 6)] = 0.8f;
        // (100, 6) is on the surface, 40 columns from the nest's column 60.
        const std::size_t a = s.add_ant({100, 6}, Role::Soldier);
        for (int t = 0; t < 20; ++t) s.behave(a);
        // After 20 calls it must be west of column 90, more than ten columns nearer home, and not
        // held by the alarm to its east.
        EXPECT_LT(s.tile_of(a).x, 100 - 10);
    }
}

TEST(AntBehavior, SoldierWithoutTargetWanders) {
    AntScene s = nest_scene();
    const std::size_t a = s.add_ant({50, 40}, Role::Soldier);
    const core::SimRng before = s.w.rng;
    s.behave(a);
    // With no alarm and no predators the soldier steps off its tile, and the step draws from the
    // generator.
    EXPECT_NE(s.tile_of(a), (TileXY{50, 40}));
    EXPECT_NE(s.w.rng, before);
}

// ---- D. Spare nurses and builders ----------------------------------------------------------

TEST(AntBehavior, SpareNurseGroomsTheFirstSickNestmateInScanOrder) {
    // One sick ant on row 40: its column and its infection ticks.
    struct Sick {
        std::uint16_t x;
        std::uint32_t ticks;
    };
    struct Case {
        const char* name;
        std::vector<Sick> sick;  // infected ants on row 40 (the nurse is at x 50)
        std::uint16_t playable_width;
        std::uint32_t groom_ticks;
        std::optional<std::size_t> partner;  // index among the sick
    };
    // At 49 and 48, index 1 at 48 wins though 49 is nearer, so scan order rather than distance
    // picks; 52 is in reach and 53 is not, two tiles either side of 50. Zero infection ticks is
    // not sick; a playable width of 52 leaves column 52 outside; groom ticks of 3 mean the nurse
    // has not rested.
    const Case cases[] = {
        {"two tiles left comes before one tile left", {{49, 100}, {48, 100}}, 554, 0, 1},
        {"right of the nurse, within two tiles", {{52, 100}}, 554, 0, 0},
        {"three tiles away is out of reach", {{53, 100}}, 554, 0, std::nullopt},
        {"the lowest index on the tile", {{48, 100}, {48, 100}}, 554, 0, 0},
        {"infected with zero ticks does not count", {{49, 0}, {48, 100}}, 554, 0, 1},
        {"outside the playable area does not count", {{52, 100}}, 52, 0, std::nullopt},
        {"the groomer must have rested from grooming", {{52, 100}}, 554, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        s.w.playable_width = c.playable_width;
        const std::size_t nurse = s.add_ant({50, 40}, Role::Nurse);
        // Groom ticks of 0 in all but the last case.
        s.w.ants.groom_ticks[nurse] = c.groom_ticks;
        // Age 1 fixes the activity clock for every case.
        s.w.ants.age[nurse] = 1;
        std::vector<std::size_t> sick;
        for (const Sick& k : c.sick) {
            // Sick ants are idle nurses, so their role rules keep them Idle.
            sick.push_back(s.add_ant({k.x, 40}, Role::Nurse, AntState::Idle));
            s.w.ants.infected[sick.back()] = 1;
            s.w.ants.infection_ticks[sick.back()] = k.ticks;
        }
        s.behave(nurse);
        if (c.partner) {
            // Maps the case's index among the sick to the scene's ant index.
            const std::size_t j = sick[*c.partner];
            EXPECT_EQ(s.w.ants.state[nurse], AntState::Allogrooming);
            // groom_partner holds the partner's id, not its index.
            EXPECT_EQ(s.w.ants.groom_partner[nurse], s.w.ants.id[j]);
            // The nurse's and the colony's session counts each go from 0 to 1.
            EXPECT_EQ(s.w.ants.grooming_sessions[nurse], 1u);
            EXPECT_EQ(s.w.grooming_sessions, 1u);
            // The grooming step ran at once.
            EXPECT_EQ(s.w.ants.groom_ticks[nurse], 1u);
            // Infection ticks fall from 100 to 80, one step of 20 as in
            // GroomingCuresInStepsOfTwenty.
            EXPECT_EQ(s.w.ants.infection_ticks[j], 80u);
        } else {
            // No partner is kept and no session counted.
            EXPECT_EQ(s.w.ants.groom_partner[nurse], std::nullopt);
            EXPECT_EQ(s.w.grooming_sessions, 0u);
            EXPECT_NE(s.w.ants.state[nurse], AntState::Allogrooming);
        }
    }
}

TEST(AntBehavior, SpareWorkersAirOrCleanTheirTile) {
    struct Case {
        const char* name;
        float oxygen;
        float co2;
        float pressure;
        float organic;
        bool carrying;
        AntState next;
    };
    // Oxygen 0.29 sets off airing and 0.3 does not; carbon dioxide 0.69 does and 0.68 does not;
    // microbial pressure 0.56 and organic load 0.61 each set off cleaning. Thin air wins over
    // germs and refuse: its case holds 0.9 of both yet ventilates.
    const Case cases[] = {
        {"thin air: ventilate", 0.29f, 0.1f, 0.9f, 0.9f, false, AntState::Ventilate},
        {"stale air: ventilate", 0.9f, 0.69f, 0.0f, 0.0f, false, AntState::Ventilate},
        {"germs: clean", 0.3f, 0.68f, 0.56f, 0.0f, false, AntState::Hygiene},
        {"refuse: clean", 0.3f, 0.68f, 0.0f, 0.61f, false, AntState::Hygiene},
        {"a carrier does not take it up", 0.1f, 0.9f, 0.9f, 0.9f, true, AntState::Wander},
        {"off its round it keeps wandering", 0.29f, 0.69f, 0.9f, 0.9f, false, AntState::Wander},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        const std::size_t a = s.add_ant({50, 40}, Role::Builder);
        // The activity clock (the age, at one tick per unit) on its chore round, or just past it.
        s.w.ants.age[a] = std::string_view(c.name).starts_with("off") ? 101 : 100;
        // Setting the slot marks the ant as carrying; no corpse is added for it.
        if (c.carrying) s.w.ants.carried_corpse[a] = 0;
        s.set_layer(s.w.site.fields.oxygen, 50, 40, c.oxygen);
        s.set_layer(s.w.site.fields.carbon_dioxide, 50, 40, c.co2);
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 40, c.pressure);
        // All four layers are set at the ant's tile only.
        s.set_layer(s.w.site.fields.organic_load, 50, 40, c.organic);
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], c.next);
    }
}

TEST(AntBehavior, IdleNursesAndBuildersGoForaging) {
    struct Case {
        const char* name;
        Role role;
        float boldness;
        std::uint32_t memory_ticks;  // after this tick's fading
        bool brood;
        bool corpse;
        bool winter;
        std::uint8_t crop;
        bool forages;
    };
    // The memory needed at boldness 0, 0.5 and 1 is 450, 300 and 150 ticks, with 449 and 299
    // failing where tested. Brood for a nurse, a carriable corpse for a builder, winter, and any
    // food in the crop each keep the ant in.
    const Case cases[] = {
        {"boldness 0.5 needs 300 ticks", Role::Nurse, 0.5f, 300, false, false, false, 0, true},
        {"299 is not enough", Role::Nurse, 0.5f, 299, false, false, false, 0, false},
        {"boldness 0 needs 450", Role::Nurse, 0.0f, 450, false, false, false, 0, true},
        {"449 is not enough", Role::Nurse, 0.0f, 449, false, false, false, 0, false},
        {"a nurse with brood stays", Role::Nurse, 1.0f, 600, true, false, false, 0, false},
        {"a builder without work goes", Role::Builder, 1.0f, 150, false, false, false, 0, true},
        {"a builder with a corpse to carry stays", Role::Builder, 1.0f, 600, false, true, false, 0, false},
        {"not in winter", Role::Nurse, 1.0f, 600, false, false, true, 0, false},
        {"not with food in the crop", Role::Nurse, 1.0f, 600, false, false, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        // Each case fixes the season one way or the other, so none depends on the scene's clock.
        s.w.site.clock.winter_override = c.winter ? kWinterAlways : kWinterNever;
        // The egg at (70, 40) is the nurse's work.
        if (c.brood) s.w.brood.add_egg_with_lineage_for_colony(70, 40, false, false, 0, 0.5f, s.w.colony_id);
        if (c.corpse) {
            s.w.site.corpses.add_with_origin(70, 40, s.w.colony_id);
            // Aged 5,000, past the 2,400 at which a corpse counted as carriable above.
            s.w.site.corpses.age[0] = 5'000;
        }
        // add_ant takes crop and boldness after role and state.
        const std::size_t a = s.add_ant({50, 40}, c.role, AntState::Wander, c.crop, c.boldness);
        // The remembered food lies on a surface tile, (30, 6).
        s.w.ants.food_memory[a] = TileXY{30, 6};
        // One above the case's value, so that what is left after this tick's fading is the value
        // the case names.
        s.w.ants.food_memory_ticks[a] = c.memory_ticks + 1;
        s.behave(a);
        // Only SurfaceSearch counts as going out.
        EXPECT_EQ(s.w.ants.state[a] == AntState::SurfaceSearch, c.forages);
    }
}

// ---- SurfaceSearch ------------------------------------------------------------------------

TEST(AntBehavior, ForagersTurnBackFromTheSurface) {
    struct Case {
        const char* name;
        std::uint8_t crop;
        float health;
        std::uint8_t weather;
        float alarm;
        bool food_near;
        bool turns_back;
    };
    constexpr auto kClear = static_cast<std::uint8_t>(WeatherKind::Clear);
    // A forager with health 0.59, a crop of 3 and nothing near, rain, wind, a cold snap, or alarm
    // 0.5 turns back; food near keeps the low crop searching, and overcast is not bad weather.
    const Case cases[] = {
        {"a fit forager with a full crop searches", 10, 1.0f, kClear, 0.0f, false, false},
        {"unwell: back home", 10, 0.59f, kClear, 0.0f, true, true},
        {"a low crop and no food near: back home", 3, 1.0f, kClear, 0.0f, false, true},
        {"a low crop with food near keeps searching", 3, 1.0f, kClear, 0.0f, true, false},
        {"rain: back home", 10, 1.0f, static_cast<std::uint8_t>(WeatherKind::Rain), 0.0f, false, true},
        {"wind: back home", 10, 1.0f, static_cast<std::uint8_t>(WeatherKind::Wind), 0.0f, false, true},
        {"a cold snap: back home", 10, 1.0f, static_cast<std::uint8_t>(WeatherKind::ColdSnap), 0.0f, false,
            true},
        {"overcast is fine", 10, 1.0f, static_cast<std::uint8_t>(WeatherKind::Overcast), 0.0f, false, false},
        {"alarm of 0.5: back home", 10, 1.0f, kClear, 0.5f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        s.w.granary = 100;  // something to be fed from at home
        // forced_weather takes the weather kind as a number and holds it for the step.
        s.w.site.forced_weather = c.weather;
        // A seed four columns east of the forager is the food near it.
        if (c.food_near) s.w.site.foods.add(34, 6, FoodKind::Seed);
        const std::size_t a = s.add_ant({30, 6}, Role::Forager, AntState::SurfaceSearch, c.crop);
        // Health is set after add_ant, so it overrides what add_ant gave.
        s.w.ants.health[a] = c.health;
        // Alarm only on the forager's own tile.
        s.w.pheromones.alarm.values[flat_index(30, 6)] = c.alarm;
        s.behave(a);
        if (c.turns_back) {
            EXPECT_EQ(s.w.ants.state[a], AntState::ReturnHome);
            // Turning back is done in place.
            EXPECT_EQ(s.tile_of(a), (TileXY{30, 6}));
        } else {
            EXPECT_EQ(s.w.ants.state[a], AntState::SurfaceSearch);
            // Searching goes on with a step.
            EXPECT_NE(s.tile_of(a), (TileXY{30, 6}));
        }
    }
}

TEST(AntBehavior, SurfaceSearchBelowTheBandClimbs) {
    AntScene s = nest_scene();
    const std::size_t a = s.add_ant({60, 20}, Role::Forager, AntState::SurfaceSearch, 10);
    s.behave(a);
    // At (60, 20), deep in the shaft, a searcher keeps SurfaceSearch and climbs one row.
    EXPECT_EQ(s.w.ants.state[a], AntState::SurfaceSearch);
    EXPECT_EQ(s.tile_of(a), (TileXY{60, 19}));
}

// ---- Feed, coming home, unloading ----------------------------------------------------------

TEST(AntBehavior, FeedingReportsTheHarvest) {
    AntScene s = nest_scene();
    // add returns the item's id, checked below as the event's subject.
    const std::uint32_t food = s.w.site.foods.add(31, 6, FoodKind::Insect);
    // A crop of 3, with an insect item one tile east.
    const std::size_t a = s.add_ant({30, 6}, Role::Forager, AntState::Feed, 3);
    s.behave(a);
    EXPECT_EQ(s.w.ants.state[a], AntState::ReturnHomeWithFood);
    // The crop is filled to 10, a take of 7, and the ant heads home with food.
    EXPECT_EQ(s.w.ants.crop[a], 10);
    ASSERT_EQ(s.w.events.size(), 1u);
    const idle::Event& e = s.w.events.back();
    EXPECT_EQ(e.kind, idle::EventKind::FoodHarvested);
    // The scene stands at tick 1,000 without a sync_tick.
    EXPECT_EQ(e.tick, 1'000u);
    // ColonyId 3 is the scene's colony, the same for colony and ant_colony.
    EXPECT_EQ(e.colony, std::optional<ColonyId>{ColonyId{3}});
    EXPECT_EQ(e.subject_kind, 1);
    EXPECT_EQ(e.subject_id, food);
    EXPECT_EQ(e.ant, s.w.ants.id[a]);
    EXPECT_EQ(e.ant_colony, ColonyId{3});
    EXPECT_EQ(e.ant_role, static_cast<std::uint8_t>(Role::Forager));
    // The first value is the 7 the crop gained.
    EXPECT_EQ(e.values, (std::array<std::uint32_t, 6>{7, 33, 0, 0, 0, 0}));
    EXPECT_EQ(e.predator_kind, idle::kNoPredator);
    EXPECT_EQ(e.cause, idle::EventCause::None);
    // The event is placed at the food's tile, not the ant's.
    EXPECT_EQ(e.x, 31);
    EXPECT_EQ(e.y, 6);

    // Nothing to take: no event.
    AntScene t = nest_scene();
    const std::size_t b = t.add_ant({30, 6}, Role::Forager, AntState::Feed, 3);
    t.behave(b);
    // With no food at all, Feed falls back to SurfaceSearch and logs nothing.
    EXPECT_EQ(t.w.ants.state[b], AntState::SurfaceSearch);
    EXPECT_TRUE(t.w.events.empty());
}

TEST(AntBehavior, ComingHome) {
    struct Case {
        const char* name;
        AntState state;
        std::uint16_t x;
        std::uint8_t crop;
        std::uint32_t granary;
        float trail;
        bool winter;
        AntState next;
        std::uint8_t crop_after;
        std::uint32_t granary_after;
        float trail_after;
    };
    // At column 58, two from the nest at 60, the ant counts as at the nest; at 50 it does not. A
    // ration brings the crop up to 5: from 2 it takes 3 of 10, leaving 7; from a granary of 2 it
    // gets both, ending at 4 with 0 left. The trail goes from 7.5 to 8.0 at the nest and from 0 to
    // 1.0 away from it.
    const Case cases[] = {
        {"with food at the nest: unload, marking the trail", AntState::ReturnHomeWithFood, 58, 10, 0, 7.5f,
            false, AntState::Unload, 10, 0, 8.0f},
        {"without food at the nest: a ration from the granary", AntState::ReturnHome, 58, 2, 10, 0.0f, false,
            AntState::SurfaceSearch, 5, 7, 0.0f},
        {"a small granary gives what it has", AntState::ReturnHome, 58, 2, 2, 0.0f, false,
            AntState::SurfaceSearch, 4, 0, 0.0f},
        {"in winter the ant stays in", AntState::ReturnHome, 58, 5, 10, 0.0f, true, AntState::Wander, 5, 10,
            0.0f},
        {"away from the nest it walks down the home field", AntState::ReturnHome, 50, 2, 10, 0.0f, false,
            AntState::ReturnHome, 2, 10, 0.0f},
        {"with food away from the nest it marks and walks", AntState::ReturnHomeWithFood, 50, 10, 0, 0.0f,
            false, AntState::ReturnHomeWithFood, 10, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        // The season is fixed one way or the other.
        s.w.site.clock.winter_override = c.winter ? kWinterAlways : kWinterNever;
        s.w.granary = c.granary;
        // Trail at the ant's own tile, the value read back below.
        s.w.pheromones.trail.values[flat_index(c.x, 40)] = c.trail;
        const std::size_t a = s.add_ant({c.x, 40}, Role::Forager, c.state, c.crop);
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], c.next);
        EXPECT_EQ(s.w.ants.crop[a], c.crop_after);
        EXPECT_EQ(s.w.granary, c.granary_after);
        EXPECT_EQ(s.w.pheromones.trail.values[flat_index(c.x, 40)], c.trail_after);
        // Only an ant carrying food marks the trail; the colony and the ant each count that one
        // deposit.
        const bool marked = c.state == AntState::ReturnHomeWithFood;
        EXPECT_EQ(s.w.trail_deposits, marked ? 1u : 0u);
        EXPECT_EQ(s.w.ants.trail_deposits[a], marked ? 1u : 0u);
        // Away from the nest, at column 50, the step down the home field goes one column east,
        // toward the nest at 60.
        if (c.x == 50) {
            EXPECT_EQ(s.tile_of(a), (TileXY{51, 40}));
        }
    }
}

TEST(AntBehavior, WithoutAHomeFieldTheFoodCarrierSearchesItsWayAndMarksTwice) {
    AntScene s = nest_scene();
    // An empty DistField gives the ant no home field to walk.
    s.w.home_field = DistField{};
    const std::size_t a = s.add_ant({50, 40}, Role::Forager, AntState::ReturnHomeWithFood, 10);
    s.behave(a);
    EXPECT_EQ(s.w.ants.state[a], AntState::ReturnHomeWithFood);
    // The ant still steps to (51, 40), as it did with a field in ComingHome.
    EXPECT_EQ(s.tile_of(a), (TileXY{51, 40}));
    // Once by the colony, once by the homing step.
    EXPECT_EQ(s.w.pheromones.trail.values[flat_index(50, 40)], 2.0f);
}

TEST(AntBehavior, UnloadingIntoTheGranary) {
    struct Case {
        const char* name;
        Role role;
        std::uint8_t crop;
        std::uint32_t granary;
        std::uint32_t granary_after;
        std::uint8_t crop_after;
        std::uint32_t delivered;
        AntState next;
    };
    // The crop is stored and a ration of 5 taken back: 100 + 10 − 5 = 105; 100 + 3 − 5 = 98 with
    // nothing counted as delivered; an empty crop takes nothing. At 20,000 nothing is added and 5
    // taken, 19,995; at 9,995 the 10 brought cannot all be stored, ending at 9,994 rather than
    // 9,995 + 10 − 5. A nurse unloads alike but then wanders.
    const Case cases[] = {
        {"a crop of 10 into 100: 105 stored, a ration of 5 kept", Role::Forager, 10, 100, 105, 5, 5,
            AntState::SurfaceSearch},
        {"a crop of 3 into 100: the ration takes more than was brought", Role::Forager, 3, 100, 98, 5, 0,
            AntState::SurfaceSearch},
        {"an empty crop takes no ration", Role::Forager, 0, 100, 100, 0, 0, AntState::SurfaceSearch},
        {"a granary above capacity keeps its value", Role::Forager, 10, 20'000, 19'995, 5, 5,
            AntState::SurfaceSearch},
        {"the granary stops at capacity", Role::Forager, 10, 9'995, 9'994, 5, 5, AntState::SurfaceSearch},
        {"a nurse unloads too, then wanders", Role::Nurse, 10, 0, 5, 5, 5, AntState::Wander},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        s.w.granary = c.granary;
        // food_gathered starts at 7 so that its growth shows.
        s.w.food_gathered = 7;
        const std::size_t a = s.add_ant({58, 40}, c.role, AntState::Unload, c.crop);
        s.behave(a);
        EXPECT_EQ(s.w.granary, c.granary_after);
        EXPECT_EQ(s.w.ants.crop[a], c.crop_after);
        EXPECT_EQ(s.w.ants.food_delivered[a], c.delivered);
        // food_gathered grows by the whole crop in every case, even when the ration took more back
        // or the granary was full.
        EXPECT_EQ(s.w.food_gathered, 7u + c.crop);
        EXPECT_EQ(s.w.ants.state[a], c.next);
        // No delivery, no event: the crop of 3 and the empty crop log nothing.
        if (c.delivered == 0) {
            EXPECT_TRUE(s.w.events.empty());
        } else {
            ASSERT_EQ(s.w.events.size(), 1u);
            const idle::Event& e = s.w.events.back();
            EXPECT_EQ(e.kind, idle::EventKind::FoodDelivered);
            // The values hold the amount delivered and the granary after.
            EXPECT_EQ(e.values, (std::array<std::uint32_t, 6>{c.delivered, c.granary_after, 0, 0, 0, 0}));
            EXPECT_EQ(e.ant, s.w.ants.id[a]);
            EXPECT_EQ(e.ant_role, static_cast<std::uint8_t>(c.role));
            EXPECT_EQ(e.colony, std::optional<ColonyId>{ColonyId{3}});
            // Subject kind 0, against 1 for the FoodHarvested event.
            EXPECT_EQ(e.subject_kind, 0);
            EXPECT_EQ(e.x, 58);
            EXPECT_EQ(e.y, 40);
        }
    }
}

TEST(AntBehavior, AnOldQueenRaisesTheGranaryCapacity) {
    AntScene s = nest_scene();
    // The queen is an idle nurse, a state the nurse's role rules keep.
    const std::size_t queen = s.add_ant({60, 40}, Role::Nurse, AntState::Idle);
    // queen_id names the queen by her id, not her index.
    s.w.queen_id = s.w.ants.id[queen];
    s.w.ants.age[queen] = 30'000'000;  // past five years: capacity 99,990
    // 50,000 is well above the 9,995 at which the granary stopped in UnloadingIntoTheGranary.
    s.w.granary = 50'000;
    const std::size_t a = s.add_ant({58, 40}, Role::Forager, AntState::Unload, 10);
    s.behave(a);
    // 50,000 + 10 − 5: the whole crop stored, less the ration.
    EXPECT_EQ(s.w.granary, 50'005u);
}

// ---- Brood, digging, spoil, corpses ----------------------------------------------------

// A carrier taken off its way sets the item down where it stands, so that another nurse can
// pick it up: kept, the item stayed marked as carried and its larva went unfed for good.
TEST(AntBehavior, ACarrierTakenOffItsWaySetsTheBroodDown) {
    struct Case {
        const char* name;
        Role role;
        AntState state;
    };
    // A builder's and a forager's role rules turn CarryBrood and PlaceBrood to Wander, and the
    // nurse is wandering already, so none of the three can go on carrying.
    const Case cases[] = {
        {"a nurse made a builder", Role::Builder, AntState::CarryBrood},
        {"a nurse made a forager", Role::Forager, AntState::PlaceBrood},
        {"a nurse a flood sent wandering", Role::Nurse, AntState::Wander},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        s.w.brood.add_egg_with_lineage_for_colony(50, 40, false, false, 0, 0.5f, s.w.colony_id);
        // A larva at (50, 40), the carrier's own tile.
        s.w.brood.stage[0] = BroodStage::Larva;
        const std::size_t carrier = s.add_ant({50, 40}, c.role, c.state);
        // Index 0 marks that item as carried.
        s.w.ants.carried_brood[carrier] = 0;
        s.behave(carrier);
        EXPECT_EQ(s.w.ants.carried_brood[carrier], std::nullopt);
        // The carrier lets go and the item stays at (50, 40).
        EXPECT_EQ(s.w.brood.tile[0], (TileXY{50, 40}));
        const std::size_t nurse = s.add_ant({51, 40}, Role::Nurse, AntState::FindBrood);
        // A nurse beside it in FindBrood picks it up in one call and carries item 0.
        s.behave(nurse);
        EXPECT_EQ(s.w.ants.state[nurse], AntState::CarryBrood);
        EXPECT_EQ(s.w.ants.carried_brood[nurse], std::optional<std::uint64_t>{0});
    }
}

TEST(AntBehavior, FindingAndPlacingBrood) {
    {
        SCOPED_TRACE("the nearest free item, the first on a tie, is walked to");
        AntScene s = nest_scene();
        s.w.brood.add_egg_with_lineage_for_colony(44, 40, false, false, 0, 0.5f, s.w.colony_id);
        // Eggs six columns either side of the nurse: a tie.
        s.w.brood.add_egg_with_lineage_for_colony(56, 40, false, false, 0, 0.5f, s.w.colony_id);
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::FindBrood);
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], AntState::FindBrood);
        // It steps west to (49, 40), toward the first-added egg at 44.
        EXPECT_EQ(s.tile_of(a), (TileXY{49, 40}));
    }
    {
        SCOPED_TRACE("a carried item is passed over");
        AntScene s = nest_scene();
        s.w.brood.add_egg_with_lineage_for_colony(51, 40, false, false, 0, 0.5f, s.w.colony_id);
        // The egg at 51 is nearer but carried, so the nurse heads for the one at 40.
        s.w.brood.add_egg_with_lineage_for_colony(40, 40, false, false, 0, 0.5f, s.w.colony_id);
        // The carrier stands far off at (70, 40): the carried mark counts, not where the carrier
        // is.
        const std::size_t carrier = s.add_ant({70, 40}, Role::Nurse, AntState::CarryBrood);
        s.w.ants.carried_brood[carrier] = 0;
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::FindBrood);
        s.behave(a);
        EXPECT_EQ(s.tile_of(a), (TileXY{49, 40}));
    }
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a stale item is not counted" : "setting an item down counts");
        AntScene s = nest_scene();
        s.w.brood.add_egg_with_lineage_for_colony(45, 40, false, false, 0, 0.5f, s.w.colony_id);
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::PlaceBrood);
        // Only item 0 exists, so index 5 names no item.
        s.w.ants.carried_brood[a] = stale ? 5 : 0;
        s.behave(a);
        EXPECT_EQ(s.w.ants.carried_brood[a], std::nullopt);
        EXPECT_EQ(s.w.ants.brood_moved[a], stale ? 0u : 1u);
        // Either way the nurse lets go and turns to FeedLarva; only a real item counts as moved.
        EXPECT_EQ(s.w.ants.state[a], AntState::FeedLarva);
        if (!stale) {
            // The item is set down on the nurse's tile, not left at (45, 40).
            EXPECT_EQ(s.w.brood.tile[0], (TileXY{50, 40}));
        }
    }
}

TEST(AntBehavior, ACompletedDigIsRecorded) {
    struct Case {
        const char* name;
        std::uint32_t timer;
        std::optional<TileXY> last_dig;
        std::size_t changed_before;
        bool dug;
    };
    // Timer 1 finishes the dig in this call; timer 5 does not. The 512 entries (0, 0) to (511, 0)
    // plus the new tile make 513, so the oldest, (0, 0), goes and (1, 0) comes first.
    const Case cases[] = {
        {"the last tick of a dig changes the tile", 1, std::nullopt, 0, true},
        {"an earlier dig of this tick stays the one reported", 1, TileXY{7, 7}, 3, true},
        {"a full list drops its oldest entry", 1, std::nullopt, 512, true},
        {"a dig still under way changes nothing", 5, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        for (std::size_t k = 0; k < c.changed_before; ++k) {
            // Fills the changed list with distinct tiles on row 0.
            s.w.changed_tiles.push_back({static_cast<std::uint16_t>(k), 0});
        }
        // A last dig recorded earlier in this tick must survive this one.
        s.w.last_dig = c.last_dig;
        const std::size_t a = s.add_ant({50, 40}, Role::Builder, AntState::Dig);
        // The wall right below the builder.
        s.w.ants.dig_target[a] = TileXY{50, 41};
        s.w.ants.dig_timer[a] = c.timer;
        s.behave(a);
        // ctx.tile_changed reports whether the call changed any tile.
        EXPECT_EQ(s.ctx.tile_changed, c.dug);
        if (c.dug) {
            EXPECT_EQ(s.w.site.grid.tile(50, 41), Tile::Tunnel);
            // A finished dig leaves the builder carrying spoil.
            EXPECT_EQ(s.w.ants.state[a], AntState::CarrySpoil);
            EXPECT_EQ(s.w.changed_tiles.back(), (TileXY{50, 41}));
            // The list never holds more than 512 entries.
            EXPECT_EQ(s.w.changed_tiles.size(), std::min<std::size_t>(c.changed_before + 1, 512));
            if (c.changed_before == 512) {
                EXPECT_EQ(s.w.changed_tiles.front(), (TileXY{1, 0}));
            }
            // value_or: (7, 7) when one was set, otherwise the new tile.
            EXPECT_EQ(s.w.last_dig, c.last_dig.value_or(TileXY{50, 41}));
        } else {
            EXPECT_EQ(s.w.ants.state[a], AntState::Dig);
            EXPECT_TRUE(s.w.changed_tiles.empty());
            EXPECT_EQ(s.w.last_dig, std::nullopt);
        }
    }
}

TEST(AntBehavior, SpoilDumpedAtTheSurfaceIsCounted) {
    AntScene s = nest_scene();
    s.at(60, 23, Tile::Tunnel);
    // Counters start above zero so that a single increment shows.
    s.w.spoil_heap = 9;
    s.w.soil_moved = 40;
    const std::size_t a = s.add_ant({60, 23}, Role::Builder, AntState::CarrySpoil);
    s.behave(a);
    EXPECT_EQ(s.w.spoil_heap, 10u);
    EXPECT_EQ(s.w.soil_moved, 41u);
    EXPECT_EQ(s.w.ants.soil_moved[a], 1u);
    // One dump adds one to the heap and to the colony's and the ant's soil moved, and ends in
    // Wander.
    EXPECT_EQ(s.w.ants.state[a], AntState::Wander);

    AntScene deep = nest_scene();
    // One row deeper, at (60, 24).
    const std::size_t b = deep.add_ant({60, 24}, Role::Builder, AntState::CarrySpoil);
    deep.behave(b);
    EXPECT_EQ(deep.w.soil_moved, 0u);
    // From row 24 nothing is dumped in this call and the ant still carries spoil.
    EXPECT_EQ(deep.w.ants.state[b], AntState::CarrySpoil);
}

TEST(AntBehavior, TheMiddenIsTheFarthestFloorTileNearTheNest) {
    struct Case {
        const char* name;
        bool shaft_to_row_25;
        bool sealed_nest;
        TileXY midden;
    };
    // The ends taken along the tunnel, (45, 40) and (75, 40), each lie 15 columns from the nest at
    // (60, 40), and the western one wins; the shaft's top, (60, 25), also 15 off, lies in an
    // earlier row and wins over both.
    const Case cases[] = {
        {"along the tunnel, the first of the two far ends", false, false, {45, 40}},
        {"a shaft 15 rows up comes first in scan order", true, false, {60, 25}},
        {"no open tile near the nest: the nest itself", false, true, {60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare scene, not nest_scene; the sealed case shows its nest at (60, 40).
        AntScene s;
        // Sealed: no tunnel is painted, so nothing near the nest is open.
        if (!c.sealed_nest) s.paint(40, 40, 80, 40, Tile::Tunnel);
        if (c.shaft_to_row_25) s.paint(60, 25, 60, 39, Tile::Tunnel);
        s.w.site.corpses.add_with_origin(50, 40, s.w.colony_id);
        const std::size_t a = s.add_ant({50, 40}, Role::Builder, AntState::CarryCorpse);
        // Carried corpse 0 is the one just added at the ant's tile.
        s.w.ants.carried_corpse[a] = 0;
        s.behave(a);
        // The midden is chosen during the first carrying step.
        EXPECT_EQ(s.w.midden_site, c.midden);
    }
    // Once chosen it is kept.
    AntScene s;
    s.paint(40, 40, 80, 40, Tile::Tunnel);
    // A preset midden at (70, 40), not the tile the scan would pick.
    s.w.midden_site = TileXY{70, 40};
    s.w.site.corpses.add_with_origin(50, 40, s.w.colony_id);
    const std::size_t a = s.add_ant({50, 40}, Role::Builder, AntState::CarryCorpse);
    s.w.ants.carried_corpse[a] = 0;
    s.behave(a);
    EXPECT_EQ(s.w.midden_site, (TileXY{70, 40}));
}

TEST(AntBehavior, CorpsesAreLaidRoundTheMidden) {
    // A two-row tunnel (rows 39-40); the midden is (50, 40).
    struct Case {
        const char* name;
        std::uint32_t laid;  // corpses already in the midden
        TileXY drop;
    };
    // The midden first, then above it, then right; below is rock, so the fourth corpse goes left;
    // the sixth goes up-right; with both lower diagonals rock, the seventh goes up-left.
    const Case cases[] = {
        {"the first corpse lies on the midden itself", 0, {50, 40}},
        {"the second above it", 1, {50, 39}},
        {"then to the right", 2, {51, 40}},
        {"below is rock, so the next to the left", 3, {49, 40}},
        {"up-right", 5, {51, 39}},
        {"down-right and down-left are rock: up-left", 6, {49, 39}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s;
        // Rows 39 and 40 are open; rows 38 and 41 stay rock.
        s.paint(40, 39, 80, 40, Tile::Tunnel);
        s.w.midden_site = TileXY{50, 40};
        s.w.site.corpses.add_with_origin(c.drop.x, c.drop.y, s.w.colony_id);
        // The carried corpse, index 0, already stands on the drop tile and is marked carried.
        s.w.site.corpses.carried[0] = 1;
        for (std::uint32_t k = 0; k < c.laid; ++k) {
            s.w.site.corpses.add_with_origin(50, 40, s.w.colony_id);
            // Corpses already laid sit on the midden with placement 1.
            s.w.site.corpses.placement.back() = 1;
        }
        const std::size_t a = s.add_ant(c.drop, Role::Builder, AntState::CarryCorpse);
        s.w.ants.carried_corpse[a] = 0;
        // Starts at 2 so that the step to 3 shows.
        s.w.ants.corpses_removed[a] = 2;
        s.behave(a);
        EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
        EXPECT_EQ(s.w.site.corpses.placement[0], 1);
        // After the drop the corpse is marked placed and lies on the drop tile.
        EXPECT_EQ(s.w.site.corpses.tile[0], c.drop);
        EXPECT_EQ(s.w.ants.corpses_removed[a], 3u);
    }
}

// ---- Allogrooming ----------------------------------------------------------------------------

TEST(AntBehavior, GroomingCuresInStepsOfTwenty) {
    AntScene s = nest_scene();
    // The first three draws are all at least 0.001, so none of the three calls exposes the
    // groomer.
    s.w.rng = rng_where([](core::SimRng& r) {
        for (int k = 0; k < 3; ++k) {
            if (r.unit_f32() < 0.001f) return false;
        }
        return true;
    });
    const std::size_t groomer = s.add_ant({50, 40}, Role::Nurse, AntState::Allogrooming);
    // Two tiles from the groomer.
    const std::size_t sick = s.add_ant({52, 40}, Role::Forager, AntState::Idle);
    s.w.ants.groom_partner[groomer] = s.w.ants.id[sick];
    s.w.ants.infected[sick] = 1;
    // 45 ticks take three steps of 20: 25, then 5, then 0, as it does not go below zero.
    s.w.ants.infection_ticks[sick] = 45;
    s.w.ants.immune_reserve[sick] = 0.2f;
    const std::uint32_t expected_ticks[] = {25, 5, 0};
    for (int call = 0; call < 3; ++call) {
        const core::SimRng before = s.w.rng;
        s.behave(groomer);
        // One draw per grooming call.
        EXPECT_EQ(s.w.rng, after_draws(before, 1));
        EXPECT_EQ(s.w.ants.infection_ticks[sick], expected_ticks[call]);
        // Groom ticks count up one per call.
        EXPECT_EQ(s.w.ants.groom_ticks[groomer], static_cast<std::uint32_t>(call + 1));
        EXPECT_EQ(s.w.ants.state[groomer], AntState::Allogrooming);
    }
    EXPECT_EQ(s.w.ants.infected[sick], 0);
    EXPECT_EQ(s.w.ants.infections_survived[sick], 1u);
    // The cure raises the reserve from 0.2 to 0.6.
    EXPECT_EQ(s.w.ants.immune_reserve[sick], 0.6f);
    EXPECT_EQ(s.w.infections_cured, 1u);
    // The sick ant's first recent event is {2, 1,000}: the cure, at tick 1,000.
    EXPECT_EQ(s.w.ants.recent_events[sick][0], (RecentAntEvent{2, 1'000}));
    // Each call costs the groomer 0.0005 energy; written as three subtractions in the order they
    // happen, so the float compares exactly.
    EXPECT_EQ(s.w.ants.energy[groomer], (1.0f - 0.0005f - 0.0005f) - 0.0005f);

    // A fourth call finds the partner healthy: the grooming ends without a draw.
    const core::SimRng before = s.w.rng;
    s.behave(groomer);
    EXPECT_EQ(s.w.ants.state[groomer], AntState::Wander);
    EXPECT_EQ(s.w.ants.groom_partner[groomer], std::nullopt);
    // Groom ticks go back to 0 on ending, from the 3 they had reached.
    EXPECT_EQ(s.w.ants.groom_ticks[groomer], 0u);
    EXPECT_EQ(s.w.rng, before);
}

TEST(AntBehavior, GroomingEnds) {
    struct Case {
        const char* name;
        bool partner;
        bool partner_alive;
        std::uint32_t groom_ticks;
        bool exposure_draw;
        AntState next;
        std::uint32_t groom_ticks_after;
        int draws;
    };
    // No partner ends without touching groom ticks; a dead partner resets them to 0; at 599 the
    // call reaches 600 and ends after one draw; a draw below 0.001 exposes the groomer, which
    // keeps grooming.
    const Case cases[] = {
        {"no partner", false, true, 4, false, AntState::Wander, 4, 0},
        {"a dead partner", true, false, 4, false, AntState::Wander, 0, 0},
        {"600 ticks of grooming", true, true, 599, false, AntState::Wander, 600, 1},
        {"a low draw exposes the groomer", true, true, 4, true, AntState::Allogrooming, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = nest_scene();
        // The first draw lands below 0.001 exactly when the case wants exposure.
        s.w.rng = rng_where([&](core::SimRng& r) { return (r.unit_f32() < 0.001f) == c.exposure_draw; });
        const std::size_t groomer = s.add_ant({50, 40}, Role::Nurse, AntState::Allogrooming);
        const std::size_t sick = s.add_ant({52, 40}, Role::Forager, AntState::Idle);
        s.w.ants.infected[sick] = 1;
        // 300 infection ticks keep the partner sick through the call.
        s.w.ants.infection_ticks[sick] = 300;
        s.w.ants.groom_ticks[groomer] = c.groom_ticks;
        if (c.partner) s.w.ants.groom_partner[groomer] = s.w.ants.id[sick];
        // kill takes the ant's index and its serial.
        if (!c.partner_alive) s.w.ants.kill(static_cast<std::uint32_t>(sick), s.w.ants.serial[sick]);
        const core::SimRng before = s.w.rng;
        s.behave(groomer);
        EXPECT_EQ(s.w.ants.state[groomer], c.next);
        EXPECT_EQ(s.w.ants.groom_ticks[groomer], c.groom_ticks_after);
        EXPECT_EQ(s.w.rng, after_draws(before, c.draws));
        // Exposure costs 0.0004 of immune reserve.
        EXPECT_EQ(s.w.ants.immune_reserve[groomer], c.exposure_draw ? 1.0f - 0.0004f : 1.0f);
        // Exposure also records one recent event.
        EXPECT_EQ(s.w.ants.recent_event_cursor[groomer], c.exposure_draw ? 1 : 0);
        if (c.next == AntState::Wander) {
            // Whenever grooming ends the partner is cleared.
            EXPECT_EQ(s.w.ants.groom_partner[groomer], std::nullopt);
        }
    }
}

// ---- Restless loops ---------------------------------------------------------------------
// Workers settle into what they do: none of these changes state on more than a tenth of its
// ticks, where each once changed on nearly every tick.

// Steps ant a's behaviour `ticks` times, one tick and one clock unit apart (so the activity
// clock runs), and counts the ticks on which its state changed.
int state_changes(AntScene& s, std::size_t a, int ticks) {
    int changes = 0;
    for (int t = 0; t < ticks; ++t) {
        const AntState before = s.w.ants.state[a];
        // The tick goes up by one per step.
        s.sync_tick(s.w.site.tick + 1);
        // With one tick per unit the age is the activity clock, so adding one moves the clock with
        // the tick.
        s.w.ants.age[a] += 1;
        s.behave(a);
        // One change is counted per tick, however the state moved within it.
        changes += s.w.ants.state[a] != before ? 1 : 0;
    }
    return changes;
}

TEST(RestlessLoops, ANurseWithNothingToFeedSettlesYetFeedsTheNextLarva) {
    AntScene s = nest_scene();
    // An egg, not a larva, on the nurse's tile: brood, but nothing to feed.
    s.w.brood.add_egg_with_lineage_for_colony(55, 40, false, false, 0, 0.5f, s.w.colony_id);
    const std::size_t a = s.add_ant({55, 40}, Role::Nurse, AntState::Wander, 5);
    // At most 60 changes in 600 ticks, a tenth.
    EXPECT_LE(state_changes(s, a, 600), 60);

    // A hungry larva is still seen to at once.
    s.w.brood.add_egg_with_lineage_for_colony(57, 40, false, false, 0, 0.5f, s.w.colony_id);
    // Item 1 made a larva: a hungry one.
    s.w.brood.stage[1] = BroodStage::Larva;
    (void)state_changes(s, a, 60);
    // Within 60 ticks it has been fed.
    EXPECT_EQ(s.w.brood.fed[1], 1);
}

TEST(RestlessLoops, ANurseInPatchyGroundCleansInBouts) {
    AntScene s = nest_scene();
    // Refuse everywhere the nurse can walk, but on every third tile.
    for (std::uint16_t y = 0; y <= 40; ++y) {
        for (std::uint16_t x = 0; x <= 120; ++x) {
            // Tiles where x + y is a multiple of 3 are clean at 0.0; the rest hold 0.9.
            s.set_layer(s.w.site.fields.organic_load, x, y, (x + y) % 3 == 0 ? 0.0f : 0.9f);
        }
    }
    const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::Wander, 5);
    int cleaning = 0;
    int changes = 0;
    for (int t = 0; t < 600; ++t) {
        // One tick at a time, so the state can be sampled after each.
        changes += state_changes(s, a, 1);
        cleaning += s.w.ants.state[a] == AntState::Hygiene ? 1 : 0;
    }
    EXPECT_LE(changes, 60);
    // cleaning counts the ticks spent in Hygiene; at least one shows the bouts still happen.
    EXPECT_GT(cleaning, 0);
}

TEST(RestlessLoops, AHungryForagerWithNothingAtHomeKeepsSearching) {
    AntScene s = nest_scene();
    // Nothing at home to eat.
    s.w.granary = 0;
    // At (60, 37), three rows up the shaft from the nest, with a crop of 2.
    const std::size_t a = s.add_ant({60, 37}, Role::Forager, AntState::ReturnHome, 2);
    EXPECT_LE(state_changes(s, a, 200), 20);
    // It ends searching, not caught between home and search.
    EXPECT_EQ(s.w.ants.state[a], AntState::SurfaceSearch);
}

TEST(RestlessLoops, AForagerWithAFullCropPassesFoodBy) {
    // 10 and 128 are full crops; 128 is far over the 10 a feed fills to.
    for (const std::uint8_t crop : {std::uint8_t{10}, std::uint8_t{128}}) {
        SCOPED_TRACE(int(crop));
        AntScene s = nest_scene();
        s.w.site.foods.add(31, 6, FoodKind::Seed);
        // The item's amount right after it was added.
        const std::uint16_t amount = s.w.site.foods.amount[0];
        const std::size_t a = s.add_ant({30, 6}, Role::Forager, AntState::SurfaceSearch, crop);
        EXPECT_LE(state_changes(s, a, 100), 10);
        // Nothing taken in 100 ticks.
        EXPECT_EQ(s.w.site.foods.amount[0], amount);
    }
    // A crop with room takes food as before.
    AntScene s = nest_scene();
    s.w.site.foods.add(31, 6, FoodKind::Seed);
    const std::size_t a = s.add_ant({30, 6}, Role::Forager, AntState::SurfaceSearch, 9);
    (void)state_changes(s, a, 2);
    EXPECT_EQ(s.w.ants.state[a], AntState::ReturnHomeWithFood);
    // A crop of 9 takes food up to 10.
    EXPECT_EQ(s.w.ants.crop[a], 10);
}

TEST(RestlessLoops, AForagerAtTheNestWaitsOutTheWeather) {
    for (const WeatherKind weather : {WeatherKind::Rain, WeatherKind::Wind, WeatherKind::ColdSnap}) {
        SCOPED_TRACE(int(weather));
        AntScene s = nest_scene();
        s.w.site.forced_weather = static_cast<std::uint8_t>(weather);
        // In the shaft at (60, 37) with a full crop.
        const std::size_t a = s.add_ant({60, 37}, Role::Forager, AntState::SurfaceSearch, 10);
        EXPECT_LE(state_changes(s, a, 200), 20);
        const TileXY t = s.tile_of(a);
        // Chebyshev distance: within 4 tiles of the nest on both axes.
        EXPECT_LE(std::max(std::abs(t.x - 60), std::abs(t.y - 40)), 4);

        // Once it clears the forager goes out again.
        s.w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
        (void)state_changes(s, a, 60);
        EXPECT_EQ(s.w.ants.state[a], AntState::SurfaceSearch);
        // A row under 8 is the band, so it is back at the surface.
        EXPECT_LT(s.tile_of(a).y, 8);
    }
}

TEST(RestlessLoops, AForagerAtHomeOnAlarmedGroundDoesNotFlipInPlace) {
    // After a raid the nest's own tiles held alarm: the searcher turned back home, was sent out
    // again from home, and flipped between the two every tick where it stood.
    AntScene s = nest_scene();
    auto& alarm = s.w.pheromones.alarm.values;
    // Alarm 0.8 over columns 50 to 70 and rows 30 to 45, the nest, its tunnel round it and the
    // shaft's lower rows; above the 0.5 that turned a searcher back in
    // ForagersTurnBackFromTheSurface.
    for (std::uint64_t y = 30; y <= 45; ++y) {
        for (std::uint64_t x = 50; x <= 70; ++x) alarm[flat_index(x, y)] = 0.8f;
    }
    const std::size_t a = s.add_ant({60, 37}, Role::Forager, AntState::SurfaceSearch, 10);
    EXPECT_LE(state_changes(s, a, 200), 20);
    // It waits in the nest, as from the weather, rather than pass whatever raised the alarm.
    const TileXY t = s.tile_of(a);
    EXPECT_LE(std::max(std::abs(t.x - 60), std::abs(t.y - 40)), 4);

    // Once the alarm fades it goes out again.
    std::fill(alarm.begin(), alarm.end(), 0.0f);
    (void)state_changes(s, a, 60);
    EXPECT_EQ(s.w.ants.state[a], AntState::SurfaceSearch);
    EXPECT_LT(s.tile_of(a).y, 8);
}

TEST(RestlessLoops, AnUnwellForagerRestsAtHomeRatherThanFlipInPlace) {
    // An unwell searcher is sent home; sent out again from home, it flipped between the two every
    // tick, and never lay still long enough to mend.
    struct Case {
        const char* what;
        float health, bioburden, immune_reserve;
    };
    // Each case spoils one measure, health 0.5, bioburden 0.7 or immune reserve 0.2, with the
    // others at healthy values.
    for (const Case c :
        {Case{"weak", 0.5f, 0.0f, 1.0f}, Case{"soiled", 1.0f, 0.7f, 1.0f}, Case{"spent", 1.0f, 0.0f, 0.2f}}) {
        SCOPED_TRACE(c.what);
        AntScene s = nest_scene();
        const std::size_t a = s.add_ant({60, 37}, Role::Forager, AntState::SurfaceSearch, 10);
        s.w.ants.health[a] = c.health;
        s.w.ants.bioburden[a] = c.bioburden;
        s.w.ants.immune_reserve[a] = c.immune_reserve;
        EXPECT_LE(state_changes(s, a, 200), 20);
        const TileXY t = s.tile_of(a);
        EXPECT_LE(std::max(std::abs(t.x - 60), std::abs(t.y - 40)), 4);

        // Well again, it goes out.
        s.w.ants.health[a] = 1.0f;
        s.w.ants.bioburden[a] = 0.0f;
        s.w.ants.immune_reserve[a] = 1.0f;
        (void)state_changes(s, a, 60);
        EXPECT_EQ(s.w.ants.state[a], AntState::SurfaceSearch);
        EXPECT_LT(s.tile_of(a).y, 8);
    }
}

TEST(RestlessLoops, FoodJustBelowTheExitIsTaken) {
    // From (60, 7), the top of the shaft, the step toward food at (60, 9) leaves the top band;
    // the climb back used to undo it every tick.
    AntScene s = nest_scene();
    s.w.site.foods.add(60, 9, FoodKind::Seed);
    // The item's amount right after it was added.
    const std::uint16_t amount = s.w.site.foods.amount[0];
    // At the shaft's top with a crop of 5.
    const std::size_t a = s.add_ant({60, 7}, Role::Forager, AntState::SurfaceSearch, 5);
    (void)state_changes(s, a, 10);
    // An item used up may leave the table; an empty table counts as nothing left.
    const std::uint16_t left = s.w.site.foods.size() == 0 ? 0 : s.w.site.foods.amount[0];
    EXPECT_LT(left, amount);
    // The crop is filled to 10.
    EXPECT_EQ(s.w.ants.crop[a], 10);
}

TEST(RestlessLoops, FoodFurtherDownTheShaftDoesNotPinASearcher) {
    // Food two rows below the band's last row: the step toward it would leave the band and the
    // searcher would climb straight back, over and over.
    AntScene s = nest_scene();
    // One row further down than in the test above, at (60, 10).
    s.w.site.foods.add(60, 10, FoodKind::Seed);
    const std::size_t a = s.add_ant({60, 7}, Role::Forager, AntState::SurfaceSearch, 5);
    int below = 0;
    for (int t = 0; t < 100; ++t) {
        (void)state_changes(s, a, 1);
        // Counts the ticks spent on (60, 8), the tile a step toward the food lands on.
        below += s.tile_of(a) == TileXY{60, 8} ? 1 : 0;
    }
    EXPECT_LE(below, 10);
}

TEST(RestlessLoops, AnAntGoingHomeWaitsAtAFloodedShaft) {
    // The step down into a flooded shaft was undone at the next tick by the flood's escape,
    // which also turned the ant to Wander; its next step sent it home again, and so on every
    // tick while the rain lasted.
    for (const auto& [role, state] : {std::pair{Role::Forager, AntState::ReturnHome},
             std::pair{Role::Forager, AntState::ReturnHomeWithFood},
             std::pair{Role::Nurse, AntState::Wander}}) {
        // The trace prints the state as a number.
        SCOPED_TRACE(static_cast<int>(state));
        AntScene s = nest_scene();
        // Floods the shaft from row 8 to row 20.
        s.flood(60, 8, 60, 20);
        const std::size_t a = s.add_ant({60, 7}, role, state, behavior::kTripRation);
        int changes = 0;
        for (int t = 0; t < 100; ++t) {
            const AntState before = s.w.ants.state[a];
            s.sync_tick(s.w.site.tick + 1);
            // The whole ant phase, not one behaviour step, so whatever the phase does about
            // flooded tiles runs too.
            s.phase();
            changes += s.w.ants.state[a] != before ? 1 : 0;
        }
        // At most two changes in 100 ticks.
        EXPECT_LE(changes, 2);
        // It waits at the shaft's top.
        EXPECT_EQ(s.tile_of(a), (TileXY{60, 7}));
        // Drained, the way home is open again.
        std::fill(s.w.site.waterlogged.begin(), s.w.site.waterlogged.end(), std::uint8_t{0});
        for (int t = 0; t < 5; ++t) {
            s.sync_tick(s.w.site.tick + 1);
            s.phase();
        }
        // Below row 7 within five ticks: it has gone down.
        EXPECT_GT(s.tile_of(a).y, 7);
    }
}

// Open sky over rows 0-7 on Stone: the ground row is 8, below the band. A shaft at x 60 from
// its mouth (60, 8) down to a tunnel at row 40 (x 40-80), between the rims (59, 7) and (61, 7);
// the air over the mouth gives no foothold. The nest is (60, 40), the exit column 61.
AntScene shaft_mouth_scene() {
    AntScene s;
    // Sky over rows 0 to 7, shaft from row 8 to 39.
    s.paint(0, 0, 120, 7, Tile::Air).paint(60, 8, 60, 39, Tile::Tunnel).paint(40, 40, 80, 40, Tile::Tunnel);
    s.w.surface_field.rebuild_from_rows(s.w.site.grid, 0, 8);
    s.w.home_field.rebuild(s.w.site.grid, world::nest_home_seeds(60, 40, 554, 312));
    // Exit column 61, one east of the shaft.
    s.w.exit_column = 61;
    return s;
}

TEST(RestlessLoops, FoodPastTheFarRimOfTheShaftIsReached) {
    // The climb out always came up on the rim by the exit column, (61, 7). From there no step
    // along the band comes nearer a seed two columns past the other rim, and with food in sight
    // the searcher never turned back either: it stood by the mouth for days.
    AntScene s = shaft_mouth_scene();
    // The air tile over the mouth must give no foothold for the case to mean anything.
    ASSERT_FALSE(behavior::is_clinging(s.w.site.grid, 60, 7));
    // Seed at (57, 7), two columns west of the far rim (59, 7).
    s.w.site.foods.add(57, 7, FoodKind::Seed);
    const std::uint16_t amount = s.w.site.foods.amount[0];
    // From deep in the shaft, with a crop of kTripRation.
    const std::size_t a = s.add_ant({60, 30}, Role::Forager, AntState::SurfaceSearch, behavior::kTripRation);
    int ticks = 0;
    // Stops on the first tick the crop changes, or after 2,000.
    while (ticks < 2'000 && s.w.ants.crop[a] == behavior::kTripRation) {
        (void)state_changes(s, a, 1);
        ++ticks;
    }
    const std::uint16_t left = s.w.site.foods.size() == 0 ? 0 : s.w.site.foods.amount[0];
    // The message reports how many ticks went by.
    EXPECT_LT(left, amount) << "no harvest in " << ticks << " ticks";
    EXPECT_GT(s.w.ants.crop[a], behavior::kTripRation);

    // Out on the near rim already, the searcher goes round by the mouth.
    AntScene rim = shaft_mouth_scene();
    rim.w.site.foods.add(57, 7, FoodKind::Seed);
    // Already on the near rim, (61, 7).
    const std::size_t b = rim.add_ant({61, 7}, Role::Forager, AntState::SurfaceSearch, behavior::kTripRation);
    (void)state_changes(rim, b, 6);
    EXPECT_GT(rim.w.ants.crop[b], behavior::kTripRation);
}

// ---- The crowding field keeps dig choices exact ----------------------------------------------

// Builders spread through a warren of short tunnels with walls of uneven
// dampness and no digging drive, so whether a wall appeals at all turns on
// whether one or two ants stand near it, and which wall wins on how many.
AntScene busy_warren() {
    // A fixed seed, so two copies run alike.
    AntScene s(0xB0B);
    // Sky over columns 0 to 553, rows 0 to 6.
    s.paint(0, 0, 553, 6, Tile::Air);
    // Shaft at column 100 from row 7 down to the first gallery row.
    s.paint(100, 7, 100, 29, Tile::Tunnel);
    // Galleries every sixth row from 30 to 90, eleven of them, across columns 60 to 150.
    for (std::uint16_t row = 30; row <= 90; row += 6) s.paint(60, row, 150, row, Tile::Tunnel);
    // Cross shafts every 11th column from 62 to 150, nine of them, over rows 30 to 90.
    for (std::uint16_t col = 62; col <= 150; col += 11) s.paint(col, 30, col, 90, Tile::Tunnel);
    for (std::size_t k = 0; k < kTileCount; ++k) {
        // 0.1 .. 0.45: one ant nearby is not enough for the driest walls, two are.
        s.w.site.grid.moisture[k] = 0.1f + static_cast<float>((k * 2654435761u >> 7) % 8) * 0.05f;
    }
    s.w.nest_site = {100, 50};
    s.w.exit_column = 100;
    // No drive: only dampness and crowding make a wall appeal.
    s.w.dig_factor = 0.0f;
    s.w.surface_field.rebuild_from_rows(s.w.site.grid, 0, 8);
    s.w.home_field.rebuild(s.w.site.grid, world::nest_home_seeds(100, 50, 554, 312));
    std::uint16_t x = 62;
    for (int k = 0; k < 40; ++k) {
        // The row cycles through the eleven galleries; the column goes up by 7 from 62 and wraps
        // to 63 once past 140, so every builder stands on a gallery tile.
        const std::uint16_t row = static_cast<std::uint16_t>(30 + 6 * (k % 11));
        // Every fourth builder starts in FindDigSite.
        const AntState state = k % 4 == 0 ? AntState::FindDigSite : AntState::Wander;
        const std::size_t a = s.add_ant({x, row}, Role::Builder, state, 0, static_cast<float>(k % 7) / 7.0f);
        // Ages 0 to 39 stagger the builders' clocks.
        s.w.ants.age[a] = static_cast<std::uint32_t>(k);
        x = static_cast<std::uint16_t>(x >= 140 ? 63 : x + 7);
    }
    // Six foragers on row 48, columns 90 to 115.
    for (int k = 0; k < 6; ++k) s.add_ant({static_cast<std::uint16_t>(90 + k * 5), 48}, Role::Forager);
    return s;
}

TEST(AntPhase, CrowdingFieldChoosesExactlyAsThePlainScan) {
    AntScene field = busy_warren();
    // Two identical warrens; one phase uses the crowding field, the other the plain scan.
    AntScene plain = busy_warren();
    int digs = 0;
    for (int tick = 0; tick < 400; ++tick) {
        SCOPED_TRACE(::testing::Message() << "tick " << tick);
        for (AntScene* s : {&field, &plain}) {
            // Both scenes at the same tick.
            s->sync_tick(5'000 + static_cast<std::uint64_t>(tick));
            // A unit boundary every tenth tick.
            s->ctx.unit_boundary = tick % 10 == 0;
        }
        world::run_ant_phase(field.w, field.ctx, world::AntPhaseOptions{.crowding_field = true});
        world::run_ant_phase(plain.w, plain.ctx, world::AntPhaseOptions{.crowding_field = false});
        // Ants, generator and grid must match exactly after every tick, not only at the end.
        ASSERT_TRUE(field.w.ants == plain.w.ants);
        ASSERT_TRUE(field.w.rng == plain.w.rng);
        ASSERT_TRUE(field.w.site.grid == plain.w.site.grid);
        // Taken every tick; only the last tick's count is checked below.
        digs = static_cast<int>(field.w.changed_tiles.size());
    }
    // The warren was really busy: walls were chosen and dug.
    EXPECT_GT(digs, 5);
    // The field is left empty between phases.
    const auto& counts = world::ant_phase_scratch().crowding.counts;
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](std::uint32_t n) { return n == 0; }));
}

// A gallery two tiles high (x 40-80, rows 40-41) dug out as far as it may be: each of its tiles
// stands on the one wall above or below it, and its ends and corners are water, so no dig of
// its walls would keep every foothold.
AntScene dug_out_gallery() {
    AntScene s;
    // A water frame over columns 39 to 81 and rows 39 to 42, stone rows 39 and 42 over columns 41
    // to 79, then the gallery over columns 40 to 80, rows 40 and 41: its end columns meet water
    // above and below.
    s.paint(39, 39, 81, 42, Tile::Water)
        .paint(41, 39, 79, 39, Tile::Stone)
        .paint(41, 42, 79, 42, Tile::Stone)
        .paint(40, 40, 80, 41, Tile::Tunnel);
    // The home field for the gallery.
    s.w.home_field.rebuild(s.w.site.grid, world::nest_home_seeds(60, 40, 554, 312));
    return s;
}

TEST(AntPhase, IdleBuildersInANestDugOutLookForWorkOnlyOnTheirRound) {
    AntScene s = dug_out_gallery();
    s.w.dig_factor = 0.75f;  // the colony wants room: any wall would do, if one could be dug
    constexpr std::size_t kBuilders = 5;
    for (std::size_t k = 0; k < kBuilders; ++k) {
        // Five builders at columns 44, 52, 60, 68 and 76 on row 40.
        const std::size_t a = s.add_ant({static_cast<std::uint16_t>(44 + 8 * k), 40}, Role::Builder);
        // Ages 0, 7, 14, 21 and 28 put their rounds on different ticks.
        s.w.ants.age[a] = static_cast<std::uint32_t>(7 * k);
    }
    constexpr std::uint64_t kTicks = 1'000;
    const std::uint64_t before = s.w.caches->dig_sites.searches();
    for (std::uint64_t tick = 0; tick < kTicks; ++tick) {
        s.sync_tick(5'000 + tick);
        // Every tick is a unit boundary.
        s.ctx.unit_boundary = true;
        s.phase();
        // The builders are ants 0 to 4, the order they were added in; none ever leaves Wander, as
        // no wall can be dug.
        for (std::size_t a = 0; a < kBuilders; ++a) ASSERT_EQ(s.w.ants.state[a], AntState::Wander);
    }
    const std::uint64_t searches = s.w.caches->dig_sites.searches() - before;
    // Each looks once a round, not once a tick.
    EXPECT_GT(searches, 0u);
    // At most one search per builder per kDigRound ticks, plus one each for a partial round.
    EXPECT_LE(searches, kBuilders * (kTicks / world::kDigRound + 1));
}

TEST(AntPhase, CrowdingFieldFollowsTheActingAnt) {
    AntScene s = nest_scene();
    // Nine builders on row 40, columns 44 to 76, every fourth column.
    for (std::uint16_t x = 44; x <= 76; x += 4) s.add_ant({x, 40}, Role::Builder);
    // begin() opens a phase in the scene's work area.
    s.begin();
    // Asked for ant 3, the field must equal a fresh count over all ants.
    const digging::CrowdingField* field = world::dig_crowding(s.w, s.work, 3);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->counts == digging::CrowdingField::of(s.w.ants).counts);
    // The acting ant steps twice before its next search.
    s.w.ants.position[3] = {tile_centre(57), tile_centre(40)};
    // Two moves before the next query; tile_centre gives a tile's centre coordinate.
    s.w.ants.position[3] = {tile_centre(60), tile_centre(33)};
    field = world::dig_crowding(s.w, s.work, 3);
    // The field follows both steps, counting ant 3 at (60, 33).
    EXPECT_TRUE(field->counts == digging::CrowdingField::of(s.w.ants).counts);
    // settle_crowding closes ant 3's turn.
    world::settle_crowding(s.w, s.work, 3);
    // The next ants act in turn.
    world::run_one_ant(s.w, s.ctx, s.work, 4);
    world::run_one_ant(s.w, s.ctx, s.work, 5);
    // After ants 4 and 5 act, the field still equals a fresh count.
    EXPECT_TRUE(s.work.crowding.counts == digging::CrowdingField::of(s.w.ants).counts);
    // end_ant_phase empties the field.
    world::end_ant_phase(s.w, s.work);
    EXPECT_TRUE(std::all_of(s.work.crowding.counts.begin(), s.work.crowding.counts.end(),
        [](std::uint32_t n) { return n == 0; }));
    // The plain scan needs no field.
    world::begin_ant_phase(s.w, s.work, world::AntPhaseOptions{.crowding_field = false});
    // With crowding_field off, no field is handed out.
    EXPECT_EQ(world::dig_crowding(s.w, s.work, 0), nullptr);
}

// ---- The food tile index keeps food choices exact -------------------------------------------

// Foragers of every crop level among food heaped on a few surface tiles: items of every
// kind stacked on one tile, repeated ids, empty herds, so ties between items are the rule.
void heap_food(AntScene& s, core::SimRng& rng, int items) {
    Foods& foods = s.w.site.foods;
    for (int k = 0; k < items; ++k) {
        // Columns 20 to 99 on rows 4 to 6.
        const auto x = static_cast<std::uint16_t>(20 + rng.draw_u64() % 80);
        const auto y = static_cast<std::uint16_t>(4 + rng.draw_u64() % 3);
        (void)foods.add(x, y, static_cast<FoodKind>(rng.draw_u64() % 3));
        // About one item in four gets an id from 0 to 7, so ids repeat; the number of draws per
        // item varies, so two heaps match only from the same generator state.
        if (rng.draw_u64() % 4 == 0) foods.ids.back() = static_cast<std::uint32_t>(rng.draw_u64() % 8);
        // About one item in nine is emptied.
        if (rng.draw_u64() % 9 == 0) foods.amount.back() = 0;
    }
}

AntScene foraging_meadow() {
    AntScene s = nest_scene(0xF00D);
    // Granary 50.
    s.w.granary = 50;
    // A separate generator, seed 35, for the meadow's items and foragers.
    core::SimRng rng = core::SimRng::from_seed(35);
    heap_food(s, rng, 90);
    const AntState states[] = {AntState::SurfaceSearch, AntState::Wander, AntState::Feed};
    for (int k = 0; k < 60; ++k) {
        // Foragers on row 6, columns 15 to 104.
        const auto x = static_cast<std::uint16_t>(15 + rng.draw_u64() % 90);
        // Crops 0 to 10.
        const auto crop = static_cast<std::uint8_t>(rng.draw_u64() % 11);
        const std::size_t a =
            s.add_ant({x, 6}, Role::Forager, states[k % 3], crop, static_cast<float>(k % 5) / 5.0f);
        // Ages 0 to 59 stagger the clocks.
        s.w.ants.age[a] = static_cast<std::uint32_t>(k);
    }
    return s;
}

TEST(AntPhase, FoodTileIndexChoosesExactlyAsTheTableWalk) {
    AntScene indexed = foraging_meadow();
    AntScene walked = foraging_meadow();
    // A generator for food added during the run.
    core::SimRng more = core::SimRng::from_seed(36);
    // Counts every item ever added.
    std::size_t items_added = indexed.w.site.foods.size();
    std::size_t fed = 0;
    for (int tick = 0; tick < 300; ++tick) {
        SCOPED_TRACE(::testing::Message() << "tick " << tick);
        // Ticks 39, 79 and so on to 279: seven batches.
        if (tick % 40 == 39) {
            // same copies more before the first heap, so both heaps see the same draws, and more
            // ends advanced for the next batch.
            core::SimRng same = more;
            heap_food(indexed, more, 6);
            heap_food(walked, same, 6);
            items_added += 6;
        }
        for (AntScene* s : {&indexed, &walked}) {
            s->sync_tick(5'000 + static_cast<std::uint64_t>(tick));
            // A unit boundary every tenth tick.
            s->ctx.unit_boundary = tick % 10 == 0;
        }
        world::run_ant_phase(indexed.w, indexed.ctx, world::AntPhaseOptions{.food_index = true});
        world::run_ant_phase(walked.w, walked.ctx, world::AntPhaseOptions{.food_index = false});
        // Ants, generator and foods must match exactly after every tick.
        ASSERT_TRUE(indexed.w.ants == walked.w.ants);
        ASSERT_TRUE(indexed.w.rng == walked.w.rng);
        ASSERT_TRUE(indexed.w.site.foods == walked.w.site.foods);
        // Counts ant-ticks in ReturnHomeWithFood, so one ant carrying food for many ticks counts
        // many times.
        for (const AntState st : indexed.w.ants.state) fed += st == AntState::ReturnHomeWithFood ? 1 : 0;
    }
    // The foragers really ate, and used items up.
    EXPECT_GT(fed, 50u);
    // Fewer items than were ever added: some were used up.
    EXPECT_LT(indexed.w.site.foods.size(), items_added);
}

TEST(AntPhase, AWandererIsCountedWhereItSteppedBeforeItsSearch) {
    // Dry walls (moisture 0.2) appeal only with two ants within 6 tiles. A
    // builder stepping from x 51 to 52 brings the wall at x 58 into reach of
    // itself and of the nurse at x 64: it finds dig work only if the search
    // counts it at its new tile. An earlier builder's search has already built
    // the field, so the step must be carried into it.
    for (const bool use_field : {true, false}) {
        SCOPED_TRACE(use_field ? "crowding field" : "plain scan");
        AntScene s;
        // The tunnel over columns 40 to 80, and a lone air tile at (20, 40) for the early builder.
        s.paint(40, 40, 80, 40, Tile::Tunnel).at(20, 40, Tile::Air);
        // Moisture 0.2 on every tile.
        std::fill(s.w.site.grid.moisture.begin(), s.w.site.grid.moisture.end(), 0.2f);
        // A generator whose first double draw is at least 0.2.
        s.w.rng = rng_where([](core::SimRng& r) { return r.unit_f64() >= 0.2; });
        // Added first, so it acts first and its search builds the field.
        const std::size_t early = s.add_ant({20, 40}, Role::Builder);
        const std::size_t walker = s.add_ant({51, 40}, Role::Builder);
        // Heading east, toward column 52.
        s.w.ants.heading[walker] = Heading{1, 0};
        const std::size_t nurse = s.add_ant({64, 40}, Role::Nurse, AntState::Idle);
        // Age 21 at tick 1,000 keeps an idle nurse idle, as in IdleWakesOnTheActivityClock, so the
        // nurse stays at 64 to be counted.
        s.w.ants.age[nurse] = 21;
        world::run_ant_phase(s.w, s.ctx, world::AntPhaseOptions{.crowding_field = use_field});
        // The early builder finds no work at its lone tile.
        EXPECT_EQ(s.w.ants.state[early], AntState::Wander);
        EXPECT_EQ(s.tile_of(walker), (TileXY{52, 40}));
        // The walker steps to 52 and, counted there, finds dig work in both modes.
        EXPECT_EQ(s.w.ants.state[walker], AntState::FindDigSite);
    }
}

}  // namespace
}  // namespace zorvane::sim
