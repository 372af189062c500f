// Tests of the deaths phase: the cause of each death, corpses left behind, and
// the hourly pruning of the old corpses nobody carries.
#include "sim/tables/columns.hpp"
#include "sim/testing/life_scene.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

using idle::EventCause;
using idle::EventKind;
using testing::LifeScene;

// The same threshold the deaths phase uses, where health at or below it counts as gone, so the
// cases below can test both sides of it.
constexpr float kEps = std::numeric_limits<float>::epsilon();

// Each row sets one ant's counters and checks the cause the deaths phase reports. The checks run
// in order: age past lifespan, starvation, dehydration, then spent health. For spent health, a
// waterlogged tile picks Flooding over HealthFailure.
TEST(Deaths, CauseFollowsThePriorityOfTheConditions) {
    struct Case {
        std::string_view name;
        std::uint32_t age;
        std::uint32_t lifespan;
        std::uint32_t starving;
        std::uint32_t dehydrated;
        float health;
        bool waterlogged;
        std::optional<EventCause> cause;  // none: the ant survives
    };
    // Rows come in pairs across each threshold: age must exceed lifespan (501 against 500),
    // starvation dies at 7,200 ticks, dehydration at 4,800, and health at or below epsilon. In
    // "dehydration outranks failing health" the ant has zero health on a waterlogged tile, yet
    // Dehydration is still reported because it is checked first.
    const Case cases[] = {
        {"age equal to lifespan survives", 500, 500, 0, 0, 1.0f, false, std::nullopt},
        {"one unit past lifespan is old age", 501, 500, 0, 0, 1.0f, false, EventCause::OldAge},
        {"old age outranks starvation", 501, 500, 7'200, 0, 1.0f, false, EventCause::OldAge},
        {"starving 7,199 ticks survives", 0, 500, 7'199, 0, 1.0f, false, std::nullopt},
        {"starving 7,200 ticks dies", 0, 500, 7'200, 0, 1.0f, false, EventCause::Starvation},
        {"starvation outranks dehydration", 0, 500, 7'200, 4'800, 0.0f, false, EventCause::Starvation},
        {"dehydrated 4,799 ticks survives", 0, 500, 0, 4'799, 1.0f, false, std::nullopt},
        {"dehydration outranks failing health", 0, 500, 0, 4'800, 0.0f, true, EventCause::Dehydration},
        {"no health on a waterlogged tile is flooding", 0, 500, 0, 0, 0.0f, true, EventCause::Flooding},
        {"no health on a dry tile is health failure", 0, 500, 0, 0, 0.0f, false, EventCause::HealthFailure},
        {"health exactly epsilon dies", 0, 500, 0, 0, kEps, false, EventCause::HealthFailure},
        {"health just above epsilon survives", 0, 500, 0, 0, 2.0f * kEps, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s;
        // The event is expected to carry tick 77, the value set here on the site before the
        // context is built.
        s.w.site.tick = 77;
        const std::size_t i = s.ant_at(120, 50, Role::Forager);
        s.w.ants.age[i] = c.age;
        s.w.ants.lifespan[i] = c.lifespan;
        s.w.ants.starving_ticks[i] = c.starving;
        s.w.ants.dehydrated_ticks[i] = c.dehydrated;
        s.w.ants.health[i] = c.health;
        // Marks the ant's own tile, the one death_cause looks up from the ant's position.
        if (c.waterlogged) s.w.site.waterlogged[flat_index(120, 50)] = 1;
        const AntId id = s.w.ants.id[i];
        // A context whose world does not own the site, so the corpses phase does not age the new
        // corpse.
        TickContext ctx = s.ctx(false);
        world::run_deaths_and_corpses(s.w, ctx);

        // A survivor leaves every table untouched: no event, no corpse and no death counted.
        if (!c.cause) {
            EXPECT_EQ(s.w.ants.size(), 1u);
            EXPECT_TRUE(s.w.events.empty());
            EXPECT_EQ(s.w.site.corpses.size(), 0u);
            EXPECT_EQ(s.w.deaths, 0u);
            continue;
        }
        EXPECT_EQ(s.w.ants.size(), 0u);
        EXPECT_EQ(s.w.deaths, 1u);
        // bury_ant raises longest_lived to the dead ant's age; a fresh scene starts below it.
        EXPECT_EQ(s.w.longest_lived, c.age);
        ASSERT_EQ(s.w.site.corpses.size(), 1u);
        EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{120, 50}));
        // The corpse's origin is the dead ant's colony, expected to be colony 1 in this scene.
        EXPECT_EQ(s.w.site.corpses.origin[0], ColonyId{1});
        ASSERT_EQ(s.w.events.size(), 1u);
        const idle::Event& e = s.w.events[0];
        EXPECT_EQ(e.kind, EventKind::AntDied);
        EXPECT_EQ(e.cause, *c.cause);
        EXPECT_EQ(e.tick, 77u);
        EXPECT_EQ(e.x, 120);
        EXPECT_EQ(e.y, 50);
        EXPECT_EQ(e.ant, id);
        EXPECT_EQ(e.ant_colony, ColonyId{1});
        EXPECT_EQ(e.ant_role, static_cast<std::uint8_t>(Role::Forager));
        // ant_payload fills only the ant, its colony, its role and the cause, so every other event
        // field keeps its default.
        EXPECT_EQ(e.colony, std::nullopt);
        EXPECT_EQ(e.predator_kind, idle::kNoPredator);
        EXPECT_EQ(e.subject_kind, 0);
        EXPECT_EQ(e.values, (std::array<std::uint32_t, 6>{}));
    }
}

// bury_ant flags the ant as queen when its id equals the colony's queen_id, and that flag picks
// QueenDied over AntDied.
TEST(Deaths, TheQueenDiesAsQueenDied) {
    LifeScene s;
    s.ant_at(100, 41);
    const std::size_t q = s.queen_at(100, 40);
    s.w.ants.age[q] = 2'000'000;  // past the fixture's lifespan of 1,000,000
    const AntId queen = s.w.queen_id;
    TickContext ctx = s.ctx();
    world::run_deaths_and_corpses(s.w, ctx);
    ASSERT_EQ(s.w.events.size(), 1u);
    EXPECT_EQ(s.w.events[0].kind, EventKind::QueenDied);
    EXPECT_EQ(s.w.events[0].cause, EventCause::OldAge);
    EXPECT_EQ(s.w.events[0].ant, queen);
    EXPECT_EQ(s.w.longest_lived, 2'000'000u);
    // The handle now names nobody: the colony has no live queen.
    EXPECT_EQ(s.w.ants.get(queen.index, queen.serial), std::nullopt);
}

// The queen always dies here; the worker dies only in the second pass. The brood is cleared only
// when the ant table ends empty.
TEST(Deaths, TheBroodDiesWithTheColonysLastAnt) {
    // Unfed larvae of a colony with no ant kept "alive" for ever, and the colony never read as
    // extinct. While an ant is left, queen or worker, the brood lives on.
    for (const bool last_worker_dies : {false, true}) {
        SCOPED_TRACE(last_worker_dies ? "the last worker dies" : "a worker lives on");
        LifeScene s;
        const std::size_t q = s.queen_at(100, 40);
        const std::size_t worker = s.ant_at(100, 41);
        s.w.ants.health[q] = 0.0f;
        if (last_worker_dies) s.w.ants.health[worker] = 0.0f;
        for (std::uint16_t k = 0; k < 3; ++k)
            s.w.brood.add_egg_with_lineage_for_colony(100 + k, 40, false, false, 1, 0.5f, s.w.colony_id);
        // The stages are mixed so the clear is shown to take larvae and pupae as well as eggs.
        s.w.brood.stage[1] = BroodStage::Larva;
        s.w.brood.stage[2] = BroodStage::Pupa;
        TickContext ctx = s.ctx();
        world::run_deaths_and_corpses(s.w, ctx);
        EXPECT_EQ(s.w.ants.size(), last_worker_dies ? 0u : 1u);
        EXPECT_EQ(s.w.brood.size(), last_worker_dies ? 0u : 3u);
        // for_each_column clears every column, so the lengths still agree; a mismatch would be
        // fatal here.
        columns::require_equal_lengths(s.w.brood);
    }
}

// run_deaths does not advance past a death, because the last ant is moved into the freed slot and
// examined there. Tracing "everyone dies": serial 1 dies at slot 0, serial 4 moves in and dies,
// then serial 3, then serial 2, giving {1, 4, 3, 2}. In the gap case {dies, lives, lives, dies},
// serial 1 dies, serial 4 moves in and dies, serial 3 moves in and lives, so the survivors are {3,
// 2}.
TEST(Deaths, EveryAntIsExaminedAfterASwapRemove) {
    struct Case {
        std::string_view name;
        std::vector<bool> dying;               // by initial index
        std::vector<std::uint32_t> died;       // serials, in event order
        std::vector<std::uint32_t> survivors;  // serials, in table order afterwards
    };
    // Serials are index + 1 in a fresh table.
    const Case cases[] = {
        {"two adjacent dying ants, the second last", {false, true, true}, {2, 3}, {1}},
        {"the first and the last die", {true, false, true}, {1, 3}, {2}},
        {"everyone dies", {true, true, true, true}, {1, 4, 3, 2}, {}},
        {"a dying ant moved into a survivor's gap", {true, false, false, true}, {1, 4}, {3, 2}},
        {"nobody dies", {false, false}, {}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s;
        for (std::size_t i = 0; i < c.dying.size(); ++i) {
            const std::size_t a = s.ant_at(110 + i, 60);
            if (c.dying[i]) s.w.ants.health[a] = 0.0f;
        }
        TickContext ctx = s.ctx();
        world::run_deaths_and_corpses(s.w, ctx);
        std::vector<std::uint32_t> died;
        for (const idle::Event& e : s.w.events) died.push_back(e.ant.serial);
        EXPECT_EQ(died, c.died);
        EXPECT_EQ(s.w.ants.serial, c.survivors);
        // After the moves, each surviving id's index must name its new slot, so kill has to
        // renumber the ant it moves.
        for (std::size_t i = 0; i < s.w.ants.size(); ++i) EXPECT_EQ(s.w.ants.id[i].index, i);
        EXPECT_EQ(s.w.deaths, c.died.size());
        EXPECT_EQ(s.w.site.corpses.size(), c.died.size());
    }
}

// bury_ant first puts down the corpse the dying ant carried, on the ant's own tile with its
// carried and placement flags cleared. The ant's own corpse is appended after that. An index at or
// past the table size is skipped.
TEST(Deaths, ACarriedCorpseIsPutDownBeforeTheAntsOwn) {
    struct Case {
        std::string_view name;
        std::optional<std::uint64_t> carried;
        bool dropped;
    };
    const Case cases[] = {
        {"a carried corpse lands on the dead ant's tile", 1, true},
        {"an index past the table drops nothing", 9, false},
        {"carrying nothing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s;
        Corpses& corpses = s.w.site.corpses;
        corpses.add_with_origin(10, 10, ColonyId{3});
        corpses.add_with_origin(11, 10, ColonyId{3});
        // Corpse 1 starts carried and placed, with an age that lets the test watch it age by one.
        corpses.placement[1] = 1;
        corpses.carried[1] = 1;
        corpses.age[1] = 5'000;
        const std::size_t a = s.ant_at(130, 45);
        s.w.ants.carried_corpse[a] = c.carried;
        // Exactly the starvation limit, so the ant dies this tick.
        s.w.ants.starving_ticks[a] = 7'200;
        TickContext ctx = s.ctx();
        world::run_deaths_and_corpses(s.w, ctx);

        // There are always three corpses: the two prepared ones plus the dead ant's own, whether
        // or not anything was dropped.
        ASSERT_EQ(corpses.size(), 3u);
        EXPECT_EQ(corpses.tile[1], c.dropped ? (TileXY{130, 45}) : (TileXY{11, 10}));
        EXPECT_EQ(corpses.carried[1], c.dropped ? 0 : 1);
        EXPECT_EQ(corpses.placement[1], c.dropped ? 0 : 1);
        EXPECT_EQ(corpses.age[1], 5'001u);  // aged first, dropped after
        // The ant's own corpse comes last, fresh, with its colony as origin.
        EXPECT_EQ(corpses.tile[2], (TileXY{130, 45}));
        EXPECT_EQ(corpses.age[2], 0u);
        EXPECT_EQ(corpses.placement[2], 0);
        EXPECT_EQ(corpses.carried[2], 0);
        EXPECT_EQ(corpses.origin[2], ColonyId{1});
        // The new corpse is expected to take id 2, after the two corpses added before it.
        EXPECT_EQ(corpses.ids[2], 2u);
    }
}

// tile_xy_of clamps the negative x to column 0 and truncates y down to row 11 rather than rounding
// it up. The event and the corpse both use that tile.
TEST(Deaths, DeadAntTileTruncatesAndClampsThePosition) {
    LifeScene s;
    const std::size_t a = s.ant_at(0, 0);
    s.w.ants.position[a] = Vec2f{-3.0f, 95.9f};  // x below 0, y just short of row 12
    s.w.ants.health[a] = 0.0f;
    TickContext ctx = s.ctx();
    world::run_deaths_and_corpses(s.w, ctx);
    ASSERT_EQ(s.w.events.size(), 1u);
    EXPECT_EQ(s.w.events[0].x, 0);
    EXPECT_EQ(s.w.events[0].y, 11);
    EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{0, 11}));
}

// age_corpses runs only when ctx.owns_site is set, and sat_add holds an age already at 0xFFFFFFFF
// there instead of wrapping it to 0.
TEST(Deaths, CorpsesAgeOnlyInAWorldThatOwnsItsSite) {
    struct Case {
        std::string_view name;
        bool owns_site;
        std::uint32_t age_before;
        std::uint32_t age_after;
    };
    const Case cases[] = {
        {"owning the site ages the corpse", true, 10, 11},
        {"the age saturates", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"a shared site ages its corpses elsewhere", false, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s;
        s.w.site.corpses.add_with_origin(5, 5, std::nullopt);
        s.w.site.corpses.age[0] = c.age_before;
        TickContext ctx = s.ctx(c.owns_site);
        world::run_deaths_and_corpses(s.w, ctx);
        EXPECT_EQ(s.w.site.corpses.age[0], c.age_after);
    }
}

// Five corpses of ages {28,799, 28,800, 40,000, 30,000, 10} with ids 10..14.
Corpses five_corpses() {
    Corpses c;
    // The tests expect 28,799 to be kept and 28,800 to go, so the first two ages straddle the
    // keeping age. 40,000 and 30,000 are old, and 10 is young.
    const std::uint32_t ages[] = {28'799, 28'800, 40'000, 30'000, 10};
    for (std::uint16_t i = 0; i < 5; ++i) {
        c.add_with_origin(i, 7, ColonyId{1});
        c.age[i] = ages[i];
    }
    // Ids 10 to 14 differ from the row numbers, so the tests can tell which rows survived. next_id
    // 20 lets them check that the counter is left alone.
    for (std::uint32_t i = 0; i < 5; ++i) c.ids[i] = 10 + i;
    c.next_id = 20;
    return c;
}

// In the carried case, rows 0 and 4 are young, row 2 (40,000) is carried, and rows 1 and 3 go. The
// kept ids are 10, 12 and 14. The carrier of old row 2 now holds row 1, and the carrier of row 4
// holds row 2. An index past the table, such as 9, is cleared to nullopt.
TEST(CorpsePruning, OldCorpsesLeaveUnlessCarriedAndCarriersFollowTheirCorpse) {
    using Held = std::optional<std::uint64_t>;
    struct Case {
        std::string_view name;
        std::vector<Held> carried;  // one ant per entry
        std::vector<std::uint32_t> ids_after;
        std::vector<Held> carried_after;
    };
    const Case cases[] = {
        {"uncarried old corpses go, the rest keep their order", {std::nullopt}, {10, 14}, {std::nullopt}},
        {"a carried corpse stays at any age and its carrier follows it", {Held{2}, Held{4}, std::nullopt},
            {10, 12, 14}, {Held{1}, Held{2}, std::nullopt}},
        {"an index past the table is cleared", {Held{9}, Held{0}}, {10, 14}, {std::nullopt, Held{0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s;
        Corpses corpses = five_corpses();
        // One new ant per entry, all on the same tile, each holding its entry's index.
        for (const Held& h : c.carried) s.w.ants.carried_corpse[s.ant_at(50, 50)] = h;
        world::prune_old_corpses(corpses, s.w.ants);
        EXPECT_EQ(corpses.ids, c.ids_after);
        EXPECT_EQ(corpses.next_id, 20u);
        EXPECT_EQ(s.w.ants.carried_corpse, c.carried_after);
        columns::require_equal_lengths(corpses);
        // Each survivor kept its own row values.
        for (std::size_t r = 0; r < corpses.size(); ++r) EXPECT_EQ(corpses.tile[r].x, corpses.ids[r] - 10);
    }
}

// All five corpses are at the keeping age and none is in range of the carrier, so the table
// empties. The carrier's out-of-range index 9 is still cleared by the remapping.
TEST(CorpsePruning, EveryOldFreeCorpseCanGo) {
    LifeScene s;
    Corpses corpses = five_corpses();
    corpses.age = {28'800, 28'800, 28'800, 28'800, 28'800};
    const std::size_t a = s.ant_at(50, 50);
    s.w.ants.carried_corpse[a] = 9;
    world::prune_old_corpses(corpses, s.w.ants);
    EXPECT_EQ(corpses.size(), 0u);
    columns::require_equal_lengths(corpses);
    EXPECT_EQ(corpses.next_id, 20u);
    EXPECT_EQ(s.w.ants.carried_corpse[a], std::nullopt);
}

// When nothing is old, prune returns before any remapping, so even the out-of-range index 9
// survives and the table compares equal.
TEST(CorpsePruning, NothingChangesWhenNoCorpseIsOldEnough) {
    LifeScene s;
    Corpses corpses = five_corpses();
    corpses.age = {1, 2, 3, 28'799, 0};
    const std::size_t a = s.ant_at(50, 50);
    s.w.ants.carried_corpse[a] = 9;  // out of range, but nothing is removed
    const Corpses before = corpses;
    world::prune_old_corpses(corpses, s.w.ants);
    EXPECT_EQ(corpses, before);
    EXPECT_EQ(s.w.ants.carried_corpse[a], std::optional<std::uint64_t>{9});

    // An empty table returns at once without touching any carrier.
    Corpses empty;
    world::prune_old_corpses(empty, s.w.ants);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(s.w.ants.carried_corpse[a], std::optional<std::uint64_t>{9});
}

// This table has no ids column: ensure_ids gives each corpse its index as id, and the saved
// next_id of 40 is put back afterwards. Row 1 (30,000) is pruned, leaving ids {0, 2}.
TEST(CorpsePruning, CorpsesOfAnOlderRecordKeepTheirOldIndexAsId) {
    LifeScene s;
    Corpses corpses;
    for (std::uint16_t i = 0; i < 3; ++i) {
        corpses.tile.push_back(TileXY{i, 3});
        corpses.age.push_back(i == 1 ? 30'000 : 5);
    }
    corpses.next_id = 40;
    world::prune_old_corpses(corpses, s.w.ants);
    EXPECT_EQ(corpses.ids, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(corpses.next_id, 40u);
    EXPECT_EQ(corpses.tile, (std::vector<TileXY>{{0, 3}, {2, 3}}));
}

// Carriers from two separate scenes are passed together. First keeps row 3 and second keeps row 1;
// rows 0 and 4 are young, so only rows 2 and 3... row 2 (40,000) goes. First's row 3 becomes row
// 2, and second's row 1 stays row 1.
TEST(CorpsePruning, AnyColonysCarrierKeepsACorpse) {
    LifeScene first;
    LifeScene second;
    Corpses corpses = five_corpses();
    first.w.ants.carried_corpse[first.ant_at(1, 1)] = 3;
    second.w.ants.carried_corpse[second.ant_at(1, 1)] = 1;
    Ants* const holders[] = {&first.w.ants, &second.w.ants};
    world::prune_old_corpses(corpses, holders);
    EXPECT_EQ(corpses.ids, (std::vector<std::uint32_t>{10, 11, 13, 14}));
    EXPECT_EQ(first.w.ants.carried_corpse[0], std::optional<std::uint64_t>{2});
    EXPECT_EQ(second.w.ants.carried_corpse[0], std::optional<std::uint64_t>{1});
}

// Removing one health entry makes require_equal_lengths fail. The test expects the process to exit
// with code 101 and this message.
TEST(DeathsDeathTest, AShortAntColumnIsFatal) {
    LifeScene s;
    s.ant_at(10, 10);
    s.ant_at(11, 10);
    s.w.ants.health.pop_back();
    TickContext ctx = s.ctx();
    EXPECT_EXIT(world::run_deaths_and_corpses(s.w, ctx), ::testing::ExitedWithCode(101),
        "ants table column length differs from the ant count");
}

}  // namespace
}  // namespace zorvane::sim
