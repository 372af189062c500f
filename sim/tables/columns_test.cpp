/*
 * Tests the column helpers on a small four-member table and on every real table. Swap removal
 * keeps rows whole, push_row value-initialises, id repair and the id counter behave as documented,
 * and each table's visit_members lists every member once in declared order. MiniTable follows the
 * same contract as a real table: size from one column, kFaults messages, and a structured binding
 * over all members. The death tests confirm that unequal columns and bad indices end the process
 * with code 101 and the table's own message.
 */
#include "sim/tables/columns.hpp"

#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/predators.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

// A small table with columns of three shapes and one single value, so a row that
// moves can be recognised in every column.
struct MiniTable {
    // The count is taken from ids, so any other column can be made longer or shorter to break the
    // invariant.
    std::vector<std::uint32_t> ids;
    // A single value: for_each_member visits it, but for_each_column skips it.
    std::uint32_t next_id = 0;
    std::vector<char> letter;
    // A third element type, whose value-initialised entry is nullopt.
    std::vector<std::optional<int>> maybe;

    [[nodiscard]] std::size_t size() const { return ids.size(); }
    static constexpr columns::Faults kFaults{
        "mini table column length differs", "mini table index past the end"};
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        // The binding must name every member, so a member added to MiniTable breaks the build
        // until it is listed here.
        auto& [ids, next_id, letter, maybe] = t;
        f(ids);
        f(next_id);
        f(letter);
        f(maybe);
    }
};

MiniTable mini_with_rows(std::uint32_t rows) {
    MiniTable t;
    for (std::uint32_t i = 0; i < rows; ++i) {
        // push_row returns the new row's index and the caller fills it. Ids are 10 + i, so any
        // entry's original row is its id minus 10.
        const std::size_t r = columns::push_row(t);
        t.ids[r] = 10 + i;
        t.letter[r] = static_cast<char>('a' + i);
        t.maybe[r] = static_cast<int>(i);
    }
    return t;
}

TEST(Columns, SwapRemoveMovesTheLastRowIntoTheGapInEveryColumn) {
    struct Case {
        std::string_view name;
        std::uint32_t rows;
        std::size_t index;
        std::vector<std::uint32_t> ids_after;
        bool moved;
    };
    // For 5 rows with index 2, id 14 moves into row 2 and the tail drops, giving {10, 11, 14, 13}.
    // Removing the last or only row moves nothing, so the result is false.
    const Case cases[] = {
        {"only row leaves an empty table", 1, 0, {}, false},
        {"last row just drops", 4, 3, {10, 11, 12}, false},
        {"middle row takes the last", 5, 2, {10, 11, 14, 13}, true},
        {"first row takes the last", 3, 0, {12, 11}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MiniTable t = mini_with_rows(c.rows);
        EXPECT_EQ(columns::swap_remove(t, c.index), c.moved);
        EXPECT_EQ(t.ids, c.ids_after);
        ASSERT_EQ(t.letter.size(), c.ids_after.size());
        ASSERT_EQ(t.maybe.size(), c.ids_after.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::uint32_t original = t.ids[i] - 10;  // the row this entry came from
            EXPECT_EQ(t.letter[i], static_cast<char>('a' + original));
            EXPECT_EQ(t.maybe[i], static_cast<int>(original));
        }
    }
}

// After two rows, the new row 2 holds 0, '\0' and nullopt until written.
TEST(Columns, PushRowAppendsValueInitialisedEntries) {
    MiniTable t = mini_with_rows(2);
    EXPECT_EQ(columns::push_row(t), 2u);
    EXPECT_EQ(t.ids[2], 0u);
    EXPECT_EQ(t.letter[2], '\0');
    EXPECT_EQ(t.maybe[2], std::nullopt);
}

TEST(Columns, IdRepairRenumbersOnlyWhenOutOfStep) {
    struct Case {
        std::string_view name;
        std::vector<std::uint32_t> ids;
        std::uint32_t next_id;
        std::size_t count;
        std::vector<std::uint32_t> ids_after;
        std::uint32_t next_id_after;
    };
    // Ids that match the count keep their values and the counter. Otherwise the column is resized
    // (grown or cut) and renumbered from 0, and the counter is reset to the count even when it was
    // higher.
    const Case cases[] = {
        {"in step is left alone", {7, 3}, 9, 2, {7, 3}, 9},
        {"missing ids are numbered from 0", {}, 0, 3, {0, 1, 2}, 3},
        {"a short column is renumbered whole", {5}, 6, 2, {0, 1}, 2},
        {"a long column is renumbered and cut", {5, 6, 7}, 8, 1, {0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> ids = c.ids;
        std::uint32_t next_id = c.next_id;
        columns::renumber_ids_if_out_of_step(ids, next_id, c.count);
        EXPECT_EQ(ids, c.ids_after);
        EXPECT_EQ(next_id, c.next_id_after);
    }
}

// Adding 1 saturates at the maximum, so the maximum id is handed out again rather than wrapping to
// 0.
TEST(Columns, IdCounterSaturatesInsteadOfReusingIds) {
    std::uint32_t next_id = 0xFFFFFFFEu;
    EXPECT_EQ(columns::take_next_id(next_id), 0xFFFFFFFEu);
    EXPECT_EQ(columns::take_next_id(next_id), 0xFFFFFFFFu);
    EXPECT_EQ(columns::take_next_id(next_id), 0xFFFFFFFFu);
    EXPECT_EQ(next_id, 0xFFFFFFFFu);
}

// Visits every member in declaration order: member addresses strictly increase,
// and the counts match the tables' declared members and columns.
template <class Table>
void expect_declared_order(std::size_t members, std::size_t column_count) {
    // Members with the same access are laid out at increasing addresses, so visiting them in
    // declared order gives strictly increasing addresses.
    Table t;
    std::vector<const void*> member_addresses;
    columns::for_each_member(t, [&](const auto& m) { member_addresses.push_back(&m); });
    EXPECT_EQ(member_addresses.size(), members);
    for (std::size_t i = 1; i < member_addresses.size(); ++i) {
        EXPECT_LT(
            static_cast<const char*>(member_addresses[i - 1]), static_cast<const char*>(member_addresses[i]))
            << "member " << i << " is visited out of declared order";
    }
    std::size_t seen = 0;
    // Visited through a const reference, to show for_each_column accepts a const table.
    const Table& ct = t;
    columns::for_each_column(ct, [&](const auto&) { ++seen; });
    EXPECT_EQ(seen, column_count);
}

TEST(Columns, EveryTableListsEachMemberOnceInDeclaredOrder) {
    {
        SCOPED_TRACE("ants");
        // The second count is the number of vector members; each table's other members (next_id
        // and the like) are single values.
        expect_declared_order<Ants>(49, 48);
    }
    {
        SCOPED_TRACE("brood");
        expect_declared_order<Brood>(14, 12);
    }
    {
        SCOPED_TRACE("foods");
        expect_declared_order<Foods>(6, 5);
    }
    {
        SCOPED_TRACE("predators");
        expect_declared_order<Predators>(6, 5);
    }
    {
        SCOPED_TRACE("corpses");
        expect_declared_order<Corpses>(7, 6);
    }
    {
        SCOPED_TRACE("alates");
        expect_declared_order<Alates>(6, 5);
    }
}

// Five fatal cases: a short column, a long column, a push onto unequal columns, an index equal to
// the count, and any index on an empty table.
TEST(ColumnsDeathTest, UnequalColumnsAndBadIndicesAreFatal) {
    EXPECT_EXIT(
        {
            MiniTable t = mini_with_rows(3);
            t.letter.pop_back();
            columns::swap_remove(t, 1);
        },
        ::testing::ExitedWithCode(101), "mini table column length differs");
    EXPECT_EXIT(
        {
            MiniTable t = mini_with_rows(3);
            t.maybe.push_back(9);
            columns::swap_remove(t, 1);
        },
        ::testing::ExitedWithCode(101), "mini table column length differs");
    EXPECT_EXIT(
        {
            MiniTable t = mini_with_rows(2);
            t.maybe.pop_back();
            columns::push_row(t);
        },
        ::testing::ExitedWithCode(101), "mini table column length differs");
    EXPECT_EXIT(
        {
            MiniTable t = mini_with_rows(2);
            columns::swap_remove(t, 2);
        },
        ::testing::ExitedWithCode(101), "mini table index past the end");
    EXPECT_EXIT(
        {
            MiniTable t;
            columns::swap_remove(t, 0);
        },
        ::testing::ExitedWithCode(101), "mini table index past the end");
}

}  // namespace
}  // namespace zorvane::sim
