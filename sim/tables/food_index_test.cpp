#include "sim/tables/food_index.hpp"

#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

Foods foods_at(const std::vector<TileXY>& tiles) {
    Foods f;
    for (const TileXY t : tiles) f.add(t.x, t.y, FoodKind::Seed);
    return f;
}

std::vector<std::size_t> rows_of(std::span<const FoodTileIndex::Entry> entries) {
    std::vector<std::size_t> rows;
    for (const FoodTileIndex::Entry e : entries) rows.push_back(FoodTileIndex::row_of(e));
    return rows;
}

TEST(FoodTileIndex, OnRowGivesTheRowsOnTheTilesAskedForByTileThenTableOrder) {
    // Rows 0..6; the corners of the coordinate range hold items too.
    const Foods foods = foods_at(
        {{12, 5}, {10, 5}, {12, 5}, {11, 6}, {0xFFFF, 0xFFFF}, {10, 5}, {0, 0xFFFF}, {13, 4}});
    FoodTileIndex index;
    index.rebuild(foods);
    struct Case {
        const char* name;
        std::uint16_t y;
        std::uint16_t x0;
        std::uint16_t x1;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {"one tile holding two items", 5, 12, 12, {0, 2}},
        {"a span of a row: by x, then by row", 5, 9, 13, {1, 5, 0, 2}},
        {"the row above and below are left out", 5, 11, 11, {}},
        {"another row", 6, 0, 0xFFFF, {3}},
        {"the last tile of the coordinate range", 0xFFFF, 0xFFFF, 0xFFFF, {4}},
        {"the whole last row", 0xFFFF, 0, 0xFFFF, {6, 4}},
        {"a reversed span is empty", 5, 13, 9, {}},
        {"an empty row", 7, 0, 0xFFFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_of(index.on_row(c.y, c.x0, c.x1)), c.expected);
    }
    EXPECT_EQ(index.rows(), foods.size());
    EXPECT_TRUE(index.matches(foods));
}

TEST(FoodTileIndex, FollowsASwapRemove) {
    struct Case {
        const char* name;
        std::vector<TileXY> tiles;
        std::size_t removed;
    };
    const Case cases[] = {
        {"the only row", {{4, 4}}, 0},
        {"the last row", {{4, 4}, {5, 4}, {4, 4}}, 2},
        {"a middle row, the last item elsewhere", {{4, 4}, {5, 4}, {6, 4}}, 1},
        // The moved item now comes before row 2 of its tile and after row 0.
        {"a middle row, the last item on a shared tile", {{7, 7}, {4, 4}, {7, 7}, {7, 7}}, 1},
        {"the first row, moved to the front of its tile", {{7, 7}, {7, 7}, {7, 7}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Foods foods = foods_at(c.tiles);
        FoodTileIndex index;
        index.rebuild(foods);
        const TileXY removed_tile = foods.tile[c.removed];
        foods.swap_remove(c.removed);
        index.row_removed(c.removed, removed_tile, foods);
        EXPECT_EQ(index.rows(), foods.size());
        EXPECT_TRUE(index.matches(foods));
    }
}

TEST(FoodTileIndex, StaysInStepThroughRandomTakes) {
    // Items crowd a few tiles, so swaps often land on a tile holding others.
    core::SimRng rng = core::SimRng::from_seed(35);
    for (int round = 0; round < 20; ++round) {
        Foods foods;
        const std::size_t n = 1 + rng.draw_u64() % 40;
        for (std::size_t k = 0; k < n; ++k) {
            const auto x = static_cast<std::uint16_t>(rng.draw_u64() % 4);
            const auto y = static_cast<std::uint16_t>(rng.draw_u64() % 3);
            foods.add(x, y, static_cast<FoodKind>(rng.draw_u64() % 3));
        }
        FoodTileIndex index;
        index.rebuild(foods);
        while (foods.size() != 0) {
            const std::size_t i = rng.draw_u64() % foods.size();
            const TileXY at = foods.tile[i];
            const std::size_t rows = foods.size();
            (void)foods.take(i, static_cast<std::uint16_t>(1 + rng.draw_u64() % 20));
            if (foods.size() != rows) index.row_removed(i, at, foods);
            ASSERT_TRUE(index.matches(foods));
            // Herds are never removed: take them away by hand once drained.
            if (foods.size() == rows && foods.amount[i] == 0) {
                foods.swap_remove(i);
                index.row_removed(i, at, foods);
                ASSERT_TRUE(index.matches(foods));
            }
        }
        EXPECT_EQ(index.rows(), 0u);
    }
}

TEST(FoodTileIndex, MatchesNoticesAChangeItWasNotTold) {
    Foods foods = foods_at({{4, 4}, {5, 4}, {6, 4}});
    FoodTileIndex index;
    index.rebuild(foods);
    ASSERT_TRUE(index.matches(foods));
    struct Case {
        const char* name;
        void (*change)(Foods&);
    };
    const Case cases[] = {
        {"an item moved", [](Foods& f) { f.tile[1] = {5, 5}; }},
        {"two items swapped places", [](Foods& f) { std::swap(f.tile[0], f.tile[2]); }},
        {"an item added", [](Foods& f) { (void)f.add(4, 4, FoodKind::Seed); }},
        {"an item removed", [](Foods& f) { f.swap_remove(2); }},
        {"the amount column cut short", [](Foods& f) { f.amount.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Foods changed = foods;
        c.change(changed);
        EXPECT_FALSE(index.matches(changed));
    }
}

TEST(FoodTileIndex, IndexesOnlyTheRowsTheScansRead) {
    Foods foods = foods_at({{4, 4}, {5, 4}, {6, 4}});
    foods.amount.pop_back();
    FoodTileIndex index;
    index.rebuild(foods);
    EXPECT_EQ(index.rows(), 2u);
    EXPECT_EQ(rows_of(index.on_row(4, 0, 10)), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(index.matches(foods));
}

TEST(FoodTileIndexDeathTest, ARemovalOutOfStepIsFatal) {
    Foods foods = foods_at({{4, 4}, {5, 4}, {6, 4}});
    FoodTileIndex index;
    index.rebuild(foods);
    // Not removed from the table.
    EXPECT_EXIT(index.row_removed(1, {5, 4}, foods), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
    foods.swap_remove(1);
    // The wrong tile for the removed row.
    EXPECT_EXIT(index.row_removed(1, {4, 4}, foods), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
    // A row past the table.
    EXPECT_EXIT(index.row_removed(3, {5, 4}, foods), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
    FoodTileIndex empty;
    EXPECT_EXIT(empty.row_removed(0, {5, 4}, Foods{}), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
}

}  // namespace
}  // namespace zorvane::sim
