/*
 * Tests the food table. `add` numbers items from the counter and gives each kind its initial
 * amount. `take` draws food and swap-removes spent items, except aphid herds. `drain_offline`
 * spends a demand across the table in a preference order set by larval hunger. The helper
 * `foods_of` builds its fixtures through `add`, then overwrites ids and amounts so that every
 * column stays the same length. Mismatched columns and indices past the end stop the process with
 * code 101.
 */
#include "sim/tables/food.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

struct Item {
    std::uint32_t id;
    FoodKind kind;
    std::uint16_t amount;
};

// A table holding exactly these items, at tiles (id, 10).
Foods foods_of(const std::vector<Item>& items) {
    Foods f;
    for (const Item& it : items) {
        f.add(static_cast<std::uint16_t>(it.id), 10, it.kind);
        // `add` assigns the counter's id. Overwriting it, and lifting `next_id` past the largest
        // given id, keeps later adds from reusing one.
        f.ids.back() = it.id;
        f.amount.back() = it.amount;
        if (it.id >= f.next_id) f.next_id = it.id + 1;
    }
    return f;
}

TEST(Foods, AddGivesTheKindsInitialAmountAndNoClaimant) {
    struct Case {
        std::string_view name;
        FoodKind kind;
        std::uint16_t amount;
    };
    const Case cases[] = {{"seed", FoodKind::Seed, 10}, {"insect", FoodKind::Insect, 40},
        {"aphid herd", FoodKind::Honeydew, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Foods f;
        // A counter of 3 must come back as the new id and step on to 4.
        f.next_id = 3;
        EXPECT_EQ(f.add(20, 9, c.kind), 3u);
        EXPECT_EQ(f.next_id, 4u);
        EXPECT_EQ(f.tile[0], (TileXY{20, 9}));
        EXPECT_EQ(f.kind[0], c.kind);
        EXPECT_EQ(f.amount[0], c.amount);
        EXPECT_EQ(f.claimant[0], std::nullopt);
    }
}

TEST(Foods, AddToAnOldTableNumbersTheOldItemsFirst) {
    Foods f;
    // Tile, kind and amount columns are filled by hand, with empty ids and claimant columns. `add`
    // then ids the five existing rows 0 to 4 and the new one 5, and resets `next_id` from 40 to 6.
    for (std::uint16_t i = 0; i < 5; ++i) {
        f.tile.push_back(TileXY{i, 10});
        f.kind.push_back(FoodKind::Seed);
        f.amount.push_back(10);
    }
    f.next_id = 40;
    EXPECT_EQ(f.add(9, 9, FoodKind::Insect), 5u);
    EXPECT_EQ(f.ids, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(f.next_id, 6u);
    EXPECT_EQ(f.claimant.size(), 6u);
    for (const auto& c : f.claimant) EXPECT_EQ(c, std::nullopt);
}

TEST(Foods, EnsureIdsCutsASurplusClaimantColumn) {
    Foods f = foods_of({{1, FoodKind::Seed, 10}});
    // One claimant more than there are items; `ensure_ids` trims it to the item count and leaves
    // the ids alone.
    f.claimant.push_back(ColonyId{2});
    f.ensure_ids();
    EXPECT_EQ(f.claimant.size(), 1u);
    EXPECT_EQ(f.ids, (std::vector<std::uint32_t>{1}));
}

TEST(Foods, TakeEmptiesAndRemovesAllButAphidHerds) {
    struct Case {
        std::string_view name;
        FoodKind kind;
        std::uint16_t amount;
        std::uint16_t wanted;
        std::uint16_t taken;
        bool stays;
        std::uint16_t left;
    };
    // Taken is the smaller of amount and wanted. A row left at zero is removed unless it is
    // honeydew, even when nothing was asked of it.
    const Case cases[] = {
        {"seed emptied exactly is removed", FoodKind::Seed, 10, 10, 10, false, 0},
        {"seed taken from stays", FoodKind::Seed, 10, 9, 9, true, 1},
        {"insect asked for more than it has", FoodKind::Insect, 40, 50, 40, false, 0},
        {"herd emptied stays at 0", FoodKind::Honeydew, 12, 12, 12, true, 0},
        {"herd asked for more stays at 0", FoodKind::Honeydew, 12, 20, 12, true, 0},
        {"empty herd gives nothing", FoodKind::Honeydew, 0, 5, 0, true, 0},
        {"asking for nothing from a spent seed removes it", FoodKind::Seed, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Foods f = foods_of({{7, c.kind, c.amount}});
        EXPECT_EQ(f.take(0, c.wanted), c.taken);
        ASSERT_EQ(f.size(), c.stays ? 1u : 0u);
        // Every column must match `size()`, whether or not the row was removed.
        columns::for_each_column(f, [&](const auto& column) { EXPECT_EQ(column.size(), f.size()); });
        if (c.stays) {
            EXPECT_EQ(f.amount[0], c.left);
        }
    }
}

TEST(Foods, TakeThatRemovesMovesTheLastItemIntoTheSlot) {
    Foods f = foods_of({{1, FoodKind::Seed, 10}, {2, FoodKind::Insect, 40}, {3, FoodKind::Honeydew, 12}});
    f.claimant[2] = ColonyId{5};
    // Removing row 0 of ids 1, 2, 3 moves row 2 (id 3, with claimant 5) into slot 0, giving ids
    // {3, 2}, and `index_of` follows the move.
    EXPECT_EQ(f.take(0, 10), 10);
    EXPECT_EQ(f.ids, (std::vector<std::uint32_t>{3, 2}));
    EXPECT_EQ(f.kind[0], FoodKind::Honeydew);
    EXPECT_EQ(f.amount[0], 12);
    EXPECT_EQ(f.claimant[0], ColonyId{5});
    EXPECT_EQ(f.index_of(3), 0u);
    EXPECT_EQ(f.index_of(1), std::nullopt);
}

TEST(Foods, DrainOfflineTakesInPreferenceOrder) {
    struct Case {
        std::string_view name;
        std::vector<Item> items;
        std::uint32_t demand;
        bool larvae_hungry;
        std::vector<OfflineFoodDrain> drains;
        std::vector<std::uint32_t> ids_after;
    };
    // Records are {id, tile, taken, left}. With fed larvae the order is honeydew, then seed, then
    // insect; with hungry larvae it is insect, seed, then honeydew; equal kinds go by lower id.
    // `ids_after` shows the swap-removes: in the overflow case {1, 2, 3} loses seed 1 (3 moves to
    // slot 0), then insect 3, leaving {2}.
    const Case cases[] = {
        {"seed before insect when larvae are fed", {{3, FoodKind::Seed, 10}, {7, FoodKind::Insect, 40}}, 15,
            false, {{3, {3, 10}, 10, 0}, {7, {7, 10}, 5, 35}}, {7}},
        {"insect first for hungry larvae", {{3, FoodKind::Seed, 10}, {7, FoodKind::Insect, 40}}, 15, true,
            {{7, {7, 10}, 15, 25}}, {3, 7}},
        {"honeydew first when larvae are fed, the emptied herd stays",
            {{1, FoodKind::Insect, 40}, {2, FoodKind::Seed, 10}, {4, FoodKind::Honeydew, 12}}, 20, false,
            {{4, {4, 10}, 12, 0}, {2, {2, 10}, 8, 2}}, {1, 2, 4}},
        {"honeydew last for hungry larvae",
            {{4, FoodKind::Honeydew, 12}, {2, FoodKind::Seed, 10}, {1, FoodKind::Insect, 5}}, 16, true,
            {{1, {1, 10}, 5, 0}, {2, {2, 10}, 10, 0}, {4, {4, 10}, 1, 11}}, {4}},
        {"ties go to the lower id", {{9, FoodKind::Seed, 10}, {4, FoodKind::Seed, 10}}, 12, false,
            {{4, {4, 10}, 10, 0}, {9, {9, 10}, 2, 8}}, {9}},
        {"demand beyond everything empties the table but the herd",
            {{1, FoodKind::Seed, 10}, {2, FoodKind::Honeydew, 12}, {3, FoodKind::Insect, 40}}, 100000, false,
            {{2, {2, 10}, 12, 0}, {1, {1, 10}, 10, 0}, {3, {3, 10}, 40, 0}}, {2}},
        {"an empty herd gives no record", {{2, FoodKind::Honeydew, 0}, {1, FoodKind::Seed, 10}}, 5, false,
            {{1, {1, 10}, 5, 5}}, {2, 1}},
        {"no demand takes nothing", {{1, FoodKind::Seed, 10}}, 0, false, {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Foods f = foods_of(c.items);
        EXPECT_EQ(f.drain_offline(c.demand, c.larvae_hungry), c.drains);
        EXPECT_EQ(f.ids, c.ids_after);
    }
}

// Each check exits with code 101 and its own message: first a column shorter than the row count,
// then an index equal to the size.
TEST(FoodsDeathTest, AShortColumnOrBadIndexIsFatal) {
    EXPECT_EXIT(
        {
            Foods f = foods_of({{1, FoodKind::Seed, 10}, {2, FoodKind::Seed, 10}});
            f.amount.pop_back();
            (void)f.take(0, 1);
        },
        ::testing::ExitedWithCode(101), "food table column length differs from the item count");
    EXPECT_EXIT(
        {
            Foods f = foods_of({{1, FoodKind::Seed, 10}});
            (void)f.take(1, 1);
        },
        ::testing::ExitedWithCode(101), "food table index past the last item");
}

}  // namespace
}  // namespace zorvane::sim
