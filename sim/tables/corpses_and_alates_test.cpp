/*
 * Checks the corpse and alate tables: rows that an older record left without ids or later columns
 * are repaired before use, added rows get fresh ids and default values, alate traits are clamped,
 * and take_queen removes only a queen by moving the last row into its place. A column shorter than
 * its table must end the process with exit code 101 and that table's message.
 */
#include "sim/tables/corpses_and_alates.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

// A corpse table as an older record leaves it: tiles and ages only.
Corpses corpses_from_old_record(std::size_t n) {
    Corpses c;
    for (std::size_t i = 0; i < n; ++i) {
        c.tile.push_back(TileXY{static_cast<std::uint16_t>(i), 60});
        c.age.push_back(100);
    }
    // A counter with no ids to match: ensure_ids renumbers from 0 and sets the counter to the row
    // count, so three rows give 3.
    c.next_id = 50;
    return c;
}

TEST(Corpses, EnsureIdsPadsEveryLaggingColumn) {
    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> placement;
        std::vector<std::uint8_t> placement_after;
    };
    const Case cases[] = {
        {"placement missing entirely", {}, {0, 0, 0}},
        {"placement short keeps what it has", {1}, {1, 0, 0}},
        {"placement complete", {1, 0, 1}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corpses corpses = corpses_from_old_record(3);
        corpses.placement = c.placement;
        // One origin for three rows: the first entry is kept and the two missing entries are
        // padded with nullopt.
        corpses.origin = {ColonyId{4}};
        corpses.ensure_ids();
        EXPECT_EQ(corpses.ids, (std::vector<std::uint32_t>{0, 1, 2}));
        EXPECT_EQ(corpses.next_id, 3u);
        EXPECT_EQ(corpses.placement, c.placement_after);
        EXPECT_EQ(corpses.carried, (std::vector<std::uint8_t>{0, 0, 0}));
        EXPECT_EQ(
            corpses.origin, (std::vector<std::optional<ColonyId>>{ColonyId{4}, std::nullopt, std::nullopt}));
    }
}

TEST(Corpses, AddWithOriginAppendsAFreshCorpse) {
    Corpses corpses = corpses_from_old_record(2);
    // The two old rows are renumbered 0 and 1 before this row takes id 2, so the counter left at
    // 50 goes unused.
    corpses.add_with_origin(30, 61, ColonyId{2});
    corpses.add_with_origin(31, 61, std::nullopt);
    ASSERT_EQ(corpses.size(), 4u);
    // Every column, not only those checked below, must have grown to four rows.
    columns::for_each_column(corpses, [](const auto& column) { EXPECT_EQ(column.size(), 4u); });
    EXPECT_EQ(corpses.ids, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(corpses.next_id, 4u);
    EXPECT_EQ(corpses.tile[2], (TileXY{30, 61}));
    EXPECT_EQ(corpses.age[2], 0u);
    EXPECT_EQ(corpses.placement[2], 0);
    EXPECT_EQ(corpses.carried[2], 0);
    EXPECT_EQ(corpses.origin[2], ColonyId{2});
    EXPECT_EQ(corpses.origin[3], std::nullopt);
}

TEST(Alates, AddWithLineageTakesTheCounterOrRenumbersAnOldTable) {
    struct Case {
        std::string_view name;
        std::size_t old_rows;
        std::vector<std::uint32_t> ids;
        std::uint32_t next_id;
        std::vector<std::uint32_t> ids_after;
        std::uint32_t next_id_after;
    };
    // In step means as many ids as rows, and the counter is then used as it stands, even past a
    // gap (12 after 9). Otherwise the old rows are renumbered 0..n-1, so a short column's ids are
    // dropped: {5} for three rows gives 0, 1, 2, then 3. A saturated counter hands out its maximum
    // again, which leaves a duplicate id and the counter unchanged.
    const Case cases[] = {
        {"ids in step", 2, {8, 9}, 12, {8, 9, 12}, 13},
        {"ids missing", 3, {}, 0, {0, 1, 2, 3}, 4},
        {"ids short", 3, {5}, 6, {0, 1, 2, 3}, 4},
        {"counter saturated", 1, {0xFFFFFFFFu}, 0xFFFFFFFFu, {0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Alates a;
        for (std::size_t i = 0; i < c.old_rows; ++i) {
            a.position.push_back(Vec2f{1.0f, 2.0f});
            a.sex.push_back(AlateSex::Male);
            a.trait_value.push_back(0.5f);
            a.lineage.push_back(1);
        }
        a.ids = c.ids;
        a.next_id = c.next_id;
        a.add_with_lineage(AlateSex::Queen, 77, 36.0f, 324.0f, 0.3f);
        EXPECT_EQ(a.ids, c.ids_after);
        EXPECT_EQ(a.next_id, c.next_id_after);
        EXPECT_EQ(a.position.back(), (Vec2f{36.0f, 324.0f}));
        EXPECT_EQ(a.sex.back(), AlateSex::Queen);
        EXPECT_EQ(a.trait_value.back(), 0.3f);
        EXPECT_EQ(a.lineage.back(), 77u);
    }
}

TEST(Alates, TraitIsClampedToTheUnitInterval) {
    Alates a;
    a.add_with_lineage(AlateSex::Queen, 1, 0.0f, 0.0f, 1.7f);
    a.add_with_lineage(AlateSex::Queen, 1, 0.0f, 0.0f, -0.2f);
    EXPECT_EQ(a.trait_value, (std::vector<float>{1.0f, 0.0f}));
}

TEST(Alates, TakeQueenRemovesOnlyAQueen) {
    struct Case {
        std::string_view name;
        std::uint32_t id;
        std::optional<TakenAlateQueen> taken;
        std::vector<std::uint32_t> ids_after;
    };
    // Taking id 1 moves the last row (id 3) into index 1, giving {0, 3, 2}; taking the last row
    // moves nothing. A male or an unknown id yields nullopt and leaves all four rows in place.
    const Case cases[] = {
        {"queen in the middle, the last moves in", 1, TakenAlateQueen{1, 0.25f, 11}, {0, 3, 2}},
        {"the last alate", 3, TakenAlateQueen{3, 0.75f, 13}, {0, 1, 2}},
        {"a male is not taken", 2, std::nullopt, {0, 1, 2, 3}},
        {"an absent id", 9, std::nullopt, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Alates a;
        // Each row's lineage is 10 plus its id and its x is 8 times its id, so the checks below
        // show whether a row's columns moved together.
        a.add_with_lineage(AlateSex::Male, 10, 0.0f, 0.0f, 0.0f);
        a.add_with_lineage(AlateSex::Queen, 11, 8.0f, 0.0f, 0.25f);
        a.add_with_lineage(AlateSex::Male, 12, 16.0f, 0.0f, 0.5f);
        a.add_with_lineage(AlateSex::Queen, 13, 24.0f, 0.0f, 0.75f);
        EXPECT_EQ(a.take_queen(c.id), c.taken);
        EXPECT_EQ(a.ids, c.ids_after);
        columns::for_each_column(
            a, [&](const auto& column) { EXPECT_EQ(column.size(), c.ids_after.size()); });
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a.lineage[i], 10 + a.ids[i]) << "row " << i;
            EXPECT_EQ(a.position[i].x, 8.0f * static_cast<float>(a.ids[i])) << "row " << i;
        }
    }
}

TEST(WorldTablesDeathTest, AShortColumnIsFatal) {
    // The sex column ends up one short of the table, and take_queen checks the column lengths
    // before it searches.
    EXPECT_EXIT(
        {
            Alates a;
            a.add_with_lineage(AlateSex::Queen, 1, 0.0f, 0.0f, 0.5f);
            a.add_with_lineage(AlateSex::Queen, 1, 0.0f, 0.0f, 0.5f);
            a.sex.pop_back();
            (void)a.take_queen(0);
        },
        ::testing::ExitedWithCode(101), "alate table column length differs from the alate count");
    // The age column is one short after the pop, and the next add_with_origin detects it.
    EXPECT_EXIT(
        {
            Corpses c;
            c.add_with_origin(1, 1, std::nullopt);
            c.age.pop_back();
            c.add_with_origin(2, 1, std::nullopt);
        },
        ::testing::ExitedWithCode(101), "corpse table column length differs from the corpse count");
}

}  // namespace
}  // namespace zorvane::sim
