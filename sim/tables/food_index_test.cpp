/*
 * Tests FoodTileIndex against Foods tables built by foods_at, whose rows follow the order of the
 * tiles given. The tests check that tile and row walks return rows tile by tile in table order and
 * that rows past the grid go only to the off-grid list. They check that a rebuild drops the
 * previous table's tiles and that row_removed keeps the index equal to a fresh rebuild through
 * swap removals. They also check that matches rejects changes the index was not told of, and that
 * out-of-step removals end the process with exit code 101.
 */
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

// Every item is a seed, so row i holds the i-th tile given.
Foods foods_at(const std::vector<TileXY>& tiles) {
    Foods f;
    for (const TileXY t : tiles) f.add(t.x, t.y, FoodKind::Seed);
    return f;
}

std::vector<std::size_t> rows_on(const FoodTileIndex& index, std::size_t x, std::size_t y) {
    std::vector<std::size_t> rows;
    // The walk must report that it finished, since this callback never stops it.
    EXPECT_TRUE(index.for_each_on_tile(x, y, [&](std::size_t r) {
        rows.push_back(r);
        return true;
    }));
    return rows;
}

std::vector<std::size_t> off_grid_rows(const FoodTileIndex& index) {
    return {index.off_grid().begin(), index.off_grid().end()};
}

// The first column and the first row past the grid; tiles there are indexed as off the grid.
constexpr auto kPastX = static_cast<std::uint16_t>(WORLD_W);
constexpr auto kPastY = static_cast<std::uint16_t>(WORLD_H);

TEST(FoodTileIndex, GivesEachTilesRowsInTableOrder) {
    // Rows 0..7; two lie off the grid, past its last column and row.
    const Foods foods = foods_at({{12, 5}, {10, 5}, {12, 5}, {11, 6}, {0xFFFF, 0xFFFF}, {12, 5},
        {WORLD_W - 1, WORLD_H - 1}, {kPastX, 3}});
    FoodTileIndex index;
    index.rebuild(foods);
    struct Case {
        const char* name;
        std::size_t x;
        std::size_t y;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {"three items on one tile", 12, 5, {0, 2, 5}},
        {"one item", 10, 5, {1}},
        {"a neighbour in the next row", 11, 6, {3}},
        {"an empty tile", 11, 5, {}},
        {"the grid's last tile", WORLD_W - 1, WORLD_H - 1, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_on(index, c.x, c.y), c.expected);
    }
    // Rows 4 and 7 lie past the grid, so no tile walk reaches them and only the off-grid list
    // holds them.
    EXPECT_EQ(off_grid_rows(index), (std::vector<std::size_t>{4, 7}));
    EXPECT_EQ(index.rows(), foods.size());
    EXPECT_TRUE(index.matches(foods));

    // Along a row: the tiles from left to right, each in table order.
    const auto along = [&](std::size_t y, std::size_t x0, std::size_t x1) {
        std::vector<std::size_t> rows;
        EXPECT_TRUE(index.for_each_on_row(y, x0, x1, [&](std::size_t r) {
            rows.push_back(r);
            return true;
        }));
        return rows;
    };
    // Tile 10 comes before tile 12 along the row, so row 1 leads even though rows 0, 2 and 5 come
    // earlier in the table.
    EXPECT_EQ(along(5, 0, WORLD_W - 1), (std::vector<std::size_t>{1, 0, 2, 5}));
    EXPECT_EQ(along(5, 11, 12), (std::vector<std::size_t>{0, 2, 5}));
    EXPECT_EQ(along(5, 10, 11), (std::vector<std::size_t>{1}));
    EXPECT_EQ(along(5, 13, 13), (std::vector<std::size_t>{}));
    EXPECT_EQ(along(6, 11, 11), (std::vector<std::size_t>{3}));
    EXPECT_EQ(along(WORLD_H - 1, WORLD_W - 2, WORLD_W - 1), (std::vector<std::size_t>{6}));

    // A walk stops where its function says so.
    std::vector<std::size_t> seen;
    // The callback returns false at row 2, so row 5 is never visited and the walk reports false.
    EXPECT_FALSE(index.for_each_on_tile(12, 5, [&](std::size_t r) {
        seen.push_back(r);
        return r != 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 2}));
}

TEST(FoodTileIndex, ARebuildForgetsTheTilesOfTheLastTable) {
    FoodTileIndex index;
    index.rebuild(foods_at({{12, 5}, {10, 5}, {kPastX, 1}}));
    const Foods now = foods_at({{10, 5}, {30, 2}});
    // The tile (12, 5) and the off-grid row left by the first table must be cleared by this
    // rebuild.
    index.rebuild(now);
    EXPECT_EQ(rows_on(index, 12, 5), (std::vector<std::size_t>{}));
    EXPECT_EQ(rows_on(index, 10, 5), (std::vector<std::size_t>{0}));
    EXPECT_EQ(off_grid_rows(index), (std::vector<std::size_t>{}));
    EXPECT_TRUE(index.matches(now));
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
        {"an item off the grid", {{4, 4}, {kPastX, 4}, {5, 4}}, 1},
        {"the last item off the grid moves among others off it",
            {{kPastX, 4}, {4, 4}, {4, kPastY}, {0xFFFF, 0}}, 1},
        {"the last item moves onto the grid's list", {{4, 4}, {kPastX, 4}, {4, 4}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Foods foods = foods_at(c.tiles);
        FoodTileIndex index;
        index.rebuild(foods);
        // Read before the swap, since afterwards this slot holds the item that was last.
        const TileXY removed_tile = foods.tile[c.removed];
        foods.swap_remove(c.removed);
        // The table is changed first, because row_removed checks that it is already one row
        // shorter.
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
            // Now and then past the grid's last column.
            const auto x = static_cast<std::uint16_t>(WORLD_W - 2 + rng.draw_u64() % 4);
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
            // take removed a row only if the count fell; the last row is then at i, and the index
            // must follow it.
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
        {"an item moved",
            [](Foods& f) {
                f.tile[1] = {5, 5};
            }},
        {"an item moved off the grid",
            [](Foods& f) {
                f.tile[1] = {kPastX, 4};
            }},
        {"two items swapped places", [](Foods& f) { std::swap(f.tile[0], f.tile[2]); }},
        {"an item added", [](Foods& f) { (void)f.add(4, 4, FoodKind::Seed); }},
        {"an item removed", [](Foods& f) { f.swap_remove(2); }},
        {"the amount column cut short", [](Foods& f) { f.amount.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change is made on a copy, so the index still describes the original table in every
        // case.
        Foods changed = foods;
        c.change(changed);
        EXPECT_FALSE(index.matches(changed));
    }
}

TEST(FoodTileIndex, IndexesOnlyTheRowsTheScansRead) {
    Foods foods = foods_at({{4, 4}, {4, 4}, {4, 4}});
    // Cutting the amount column leaves two rows for the scans to read, so the third row is not
    // indexed.
    foods.amount.pop_back();
    FoodTileIndex index;
    index.rebuild(foods);
    EXPECT_EQ(index.rows(), 2u);
    EXPECT_EQ(rows_on(index, 4, 4), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(index.matches(foods));
}

TEST(FoodTileIndexDeathTest, ARemovalOutOfStepIsFatal) {
    Foods foods = foods_at({{4, 4}, {5, 4}, {6, 4}});
    FoodTileIndex index;
    index.rebuild(foods);
    // Not removed from the table.
    EXPECT_EXIT(index.row_removed(1, {5, 4}, foods), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
    // EXPECT_EXIT runs its statement in a child process, so this index is still the one built for
    // three rows, and only this table swap is applied.
    foods.swap_remove(1);
    // The wrong tile for the removed row.
    EXPECT_EXIT(index.row_removed(1, {4, 4}, foods), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
    // A row past the table.
    EXPECT_EXIT(index.row_removed(3, {5, 4}, foods), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
    // An index that was never built holds no rows, so any removal is out of step with it.
    FoodTileIndex empty;
    EXPECT_EXIT(empty.row_removed(0, {5, 4}, Foods{}), ::testing::ExitedWithCode(101),
        "food tile index out of step with the table");
}

}  // namespace
}  // namespace zorvane::sim
