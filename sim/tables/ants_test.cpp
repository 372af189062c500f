/*
 * Tests the ant table through spawn, get, kill and restore_optional_lifetime_counters, and tests
 * activity_of against a literal table. stamped_ants gives each row a value that can be recognised
 * in every column, and expect_row_stamped checks for it. Together they show which row ended up in
 * which slot after a swap-remove, and that the other rows were left alone. The death tests break
 * the length invariant and expect the table's fault text on a fatal exit.
 */
#include "sim/tables/ants.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvane::sim {
namespace {

AntTraits traits(float boldness = 0.5f, std::uint32_t lineage = 7, ColonyId colony = ColonyId{1}) {
    return AntTraits{boldness, lineage, colony};
}

// Every ant spawned here gets the same role, state, crop, lifespan and traits, so rows differ only
// in their handles until they are stamped.
AntId spawn(Ants& ants, float x = 8.0f, float y = 16.0f) {
    return ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
        Role::Forager, AntState::Wander, 128, 1000, traits(), x, y);
}

// A value of a column's element type derived from v, so each ant's row can be
// recognised in every column.
template <class T>
T stamp(std::uint32_t v) {
    if constexpr (std::is_same_v<T, Vec2f>) {
        return Vec2f{static_cast<float>(v), static_cast<float>(v) + 0.5f};
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(v) + 0.25f;
    } else if constexpr (std::is_same_v<T, AntState>) {
        // The modulo keeps the value a declared state, since the stamp values run past 18.
        return static_cast<AntState>(v % kAntStateCount);
    } else if constexpr (std::is_same_v<T, Role>) {
        // Role declares four values (0..3), so v % 4 is always one of them.
        return static_cast<Role>(v % 4);
    } else if constexpr (std::is_same_v<T, AntId>) {
        return AntId{v, v + 1};
    } else if constexpr (std::is_same_v<T, Heading>) {
        return Heading{static_cast<std::int8_t>(v % 3), static_cast<std::int8_t>(v % 2)};
    } else if constexpr (std::is_same_v<T, TileXY>) {
        return TileXY{static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v + 1)};
    } else if constexpr (std::is_same_v<T, ColonyId>) {
        return ColonyId{v};
    } else if constexpr (std::is_same_v<T, std::array<RecentAntEvent, 4>>) {
        return {RecentAntEvent{static_cast<std::uint8_t>(v % 4), v}, RecentAntEvent{}, RecentAntEvent{},
            RecentAntEvent{1, v + 2}};
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(v);
    } else {
        // The remaining column types are optionals. The stamp is built for the wrapped type, so
        // the optional is engaged rather than empty.
        return typename T::value_type(stamp<typename T::value_type>(v));  // an optional
    }
}

// Spawns n ants and stamps row i with value 100 + i in every column except the
// handle columns, which keep what spawning gave them.
Ants stamped_ants(std::uint32_t n) {
    Ants ants;
    for (std::uint32_t i = 0; i < n; ++i) spawn(ants);
    for (std::uint32_t i = 0; i < n; ++i) {
        columns::for_each_column(ants, [&](auto& column) {
            // id and serial are compared by address and skipped. This keeps the handles that spawn
            // gave, which get and kill rely on.
            if (static_cast<const void*>(&column) == &ants.id ||
                static_cast<const void*>(&column) == &ants.serial) {
                return;
            }
            // Row i receives value 100 + i. For example, row 2 holds 102.25 in float columns and
            // {102, 102.5} in position.
            column[i] = stamp<typename std::remove_reference_t<decltype(column)>::value_type>(100 + i);
        });
    }
    return ants;
}

// Row `row` holds the stamp of value v in every column except the handle columns.
void expect_row_stamped(const Ants& ants, std::size_t row, std::uint32_t v) {
    // The 1-based column count appears in failure messages, so a wrong column can be found by its
    // declared position.
    std::size_t column_index = 0;
    columns::for_each_column(ants, [&](const auto& column) {
        ++column_index;
        if (static_cast<const void*>(&column) == &ants.id ||
            static_cast<const void*>(&column) == &ants.serial) {
            return;
        }
        using T = typename std::remove_reference_t<decltype(column)>::value_type;
        EXPECT_TRUE(column[row] == stamp<T>(v)) << "column " << column_index << " row " << row;
    });
}

TEST(Ants, SpawnHandsOutIndexAndSerial) {
    Ants ants;
    // next_serial starts at 1, so the first ant is {0, 1} and the second is {1, 2}.
    EXPECT_EQ(spawn(ants), (AntId{0, 1}));
    EXPECT_EQ(spawn(ants), (AntId{1, 2}));
    EXPECT_EQ(ants.next_serial, 3u);
    EXPECT_EQ(ants.id[1], (AntId{1, 2}));
    EXPECT_EQ(ants.serial[1], 2u);
}

TEST(Ants, SerialWrapsPastTheMaximumToOneNeverZero) {
    Ants ants;
    // Starting at the maximum serial shows the wrap. That serial is handed out once, and the
    // counter then jumps to 1 instead of 0.
    ants.next_serial = 0xFFFFFFFFu;
    EXPECT_EQ(spawn(ants), (AntId{0, 0xFFFFFFFFu}));
    EXPECT_EQ(ants.next_serial, 1u);
    EXPECT_EQ(spawn(ants), (AntId{1, 1}));
    EXPECT_EQ(ants.next_serial, 2u);
}

// Besides the given values, this checks that the columns spawn does not write still hold zero or
// empty values at length one.
TEST(Ants, SpawnWritesGivenValuesAndDefaults) {
    Ants ants;
    ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
        Role::Nurse, AntState::Idle, 255, 4321, traits(0.25f, 99, ColonyId{3}), 12.5f, 40.0f);
    ASSERT_EQ(ants.size(), 1u);
    columns::for_each_column(ants, [](const auto& column) { EXPECT_EQ(column.size(), 1u); });
    EXPECT_EQ(ants.position[0], (Vec2f{12.5f, 40.0f}));
    EXPECT_EQ(ants.previous_position[0], (Vec2f{12.5f, 40.0f}));
    EXPECT_EQ(ants.role[0], Role::Nurse);
    EXPECT_EQ(ants.state[0], AntState::Idle);
    EXPECT_EQ(ants.crop[0], 255);
    EXPECT_EQ(ants.lifespan[0], 4321u);
    EXPECT_EQ(ants.boldness[0], 0.25f);
    EXPECT_EQ(ants.lineage[0], 99u);
    EXPECT_EQ(ants.colony[0], ColonyId{3});
    EXPECT_EQ(ants.energy[0], 1.0f);
    EXPECT_EQ(ants.health[0], 1.0f);
    EXPECT_EQ(ants.immune_reserve[0], 1.0f);
    EXPECT_EQ(ants.hydration[0], 1.0f);
    EXPECT_EQ(ants.age[0], 0u);
    EXPECT_EQ(ants.heading[0], (Heading{0, 0}));
    EXPECT_EQ(ants.carried_brood[0], std::nullopt);
    EXPECT_EQ(ants.carried_corpse[0], std::nullopt);
    EXPECT_EQ(ants.groom_partner[0], std::nullopt);
    EXPECT_EQ(ants.food_memory[0], std::nullopt);
    EXPECT_EQ(ants.infected[0], 0);
    EXPECT_EQ(ants.recent_events[0], (std::array<RecentAntEvent, 4>{}));
    EXPECT_EQ(ants.recent_event_cursor[0], 0);
    EXPECT_EQ(ants.predator_kill_assists[0], 0u);
}

TEST(Ants, BoldnessIsClampedToTheUnitInterval) {
    struct Case {
        std::string_view name;
        float given;
        float stored;
    };
    // Values inside [0, 1] are kept exactly, and values outside are pinned to the nearer end.
    const Case cases[] = {{"inside", 0.7f, 0.7f}, {"below", -0.3f, 0.0f}, {"above", 1.5f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ants ants;
        ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
            Role::Nurse, AntState::Idle, 0, 1, traits(c.given), 0.0f, 0.0f);
        EXPECT_EQ(ants.boldness[0], c.stored);
    }
}

TEST(Ants, GetFindsOnlyLiveHandles) {
    Ants ants;
    spawn(ants);
    const AntId b = spawn(ants);
    // b is {1, 2}. A wrong serial (3), an index equal to the size (2) and the largest index all
    // miss, and none of them is read out of range.
    EXPECT_EQ(ants.get(b.index, b.serial), 1u);
    EXPECT_EQ(ants.get(b.index, b.serial + 1), std::nullopt);
    EXPECT_EQ(ants.get(2, 3), std::nullopt);
    EXPECT_EQ(ants.get(0xFFFFFFFFu, 1), std::nullopt);
}

TEST(Ants, KillingAMiddleAntMovesTheLastIntoItsSlotWithANewHandle) {
    // Five ants have serials 1..5, so the last ant's handle is {4, 5}.
    Ants ants = stamped_ants(5);
    const AntId last{4, ants.serial[4]};
    // Killing row 2 moves row 4, stamped 104, into slot 2. Its old handle {4, 5} dies, and {2, 5}
    // becomes live.
    ants.kill(2, ants.serial[2]);

    ASSERT_EQ(ants.size(), 4u);
    columns::for_each_column(ants, [](const auto& column) { EXPECT_EQ(column.size(), 4u); });
    EXPECT_EQ(ants.id[2], (AntId{2, last.serial}));
    EXPECT_EQ(ants.serial[2], last.serial);
    EXPECT_EQ(ants.get(last.index, last.serial), std::nullopt);
    EXPECT_EQ(ants.get(2, last.serial), 2u);
    expect_row_stamped(ants, 2, 104);
    // Rows 0, 1 and 3 keep their stamps and ids, which shows that only the moved row was
    // rewritten.
    for (std::uint32_t i : {0u, 1u, 3u}) {
        expect_row_stamped(ants, i, 100 + i);
        EXPECT_EQ(ants.id[i], (AntId{i, ants.serial[i]}));
    }
}

TEST(Ants, KillingTheLastOrOnlyAntLeavesTheOthersUntouched) {
    struct Case {
        std::string_view name;
        std::uint32_t ants;
    };
    const Case cases[] = {{"last of three", 3}, {"only ant", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ants ants = stamped_ants(c.ants);
        const std::uint32_t last = c.ants - 1;
        // When the last row is removed, no row moves, so every remaining id stays {i, i + 1}.
        ants.kill(last, ants.serial[last]);
        EXPECT_EQ(ants.size(), last);
        columns::for_each_column(ants, [&](const auto& column) { EXPECT_EQ(column.size(), last); });
        for (std::uint32_t i = 0; i < last; ++i) {
            expect_row_stamped(ants, i, 100 + i);
            EXPECT_EQ(ants.id[i], (AntId{i, i + 1}));
        }
        // Killing does not give a serial back: next_serial is still one past the number of spawns.
        EXPECT_EQ(ants.next_serial, c.ants + 1);
    }
}

TEST(Ants, KillWithAStaleOrOutOfRangeHandleChangesNothing) {
    struct Case {
        std::string_view name;
        AntId handle;
    };
    // With three ants holding serials 1..3, {1, 3} names row 1 with row 2's serial, {3, 1} is one
    // past the end, and serial 0 was never handed out.
    const Case cases[] = {
        {"serial of another ant", AntId{1, 3}},
        {"index past the table", AntId{3, 1}},
        {"serial 0", AntId{0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ants ants = stamped_ants(3);
        const Ants before = ants;
        ants.kill(c.handle.index, c.handle.serial);
        // Comparing whole tables with the defaulted == checks every column and next_serial at
        // once.
        EXPECT_EQ(ants, before);
    }
}

TEST(Ants, AKilledAntsHandleStaysDeadWhenItsSlotIsRefilled) {
    Ants ants;
    spawn(ants);
    const AntId b = spawn(ants);
    ants.kill(b.index, b.serial);
    // c reuses slot 1 but takes serial 3. The stale handle {1, 2} therefore stays dead while {1,
    // 3} is live.
    const AntId c = spawn(ants);
    EXPECT_EQ(c.index, b.index);
    EXPECT_NE(c.serial, b.serial);
    EXPECT_EQ(ants.get(b.index, b.serial), std::nullopt);
    EXPECT_EQ(ants.get(c.index, c.serial), c.index);
}

TEST(Ants, RestoreGivesTheLifetimeCountersOneEntryPerAnt) {
    struct Case {
        std::string_view name;
        std::size_t entries;
    };
    // With ten ants: 0 entries become ten zeros, 12 entries are cut to 500..509, and 4 entries
    // keep 500..503 followed by six zeros.
    const Case cases[] = {
        {"empty after an old record", 0}, {"too long is cut", 12}, {"short is zero-filled", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ants ants;
        for (int i = 0; i < 10; ++i) spawn(ants);
        for (auto* column : {&ants.trail_deposits, &ants.alarm_deposits, &ants.predator_kill_assists}) {
            column->assign(c.entries, 0);
            for (std::size_t i = 0; i < c.entries; ++i) (*column)[i] = 500 + i;
        }
        ants.restore_optional_lifetime_counters();
        for (const auto* column : {&ants.trail_deposits, &ants.alarm_deposits, &ants.predator_kill_assists}) {
            ASSERT_EQ(column->size(), 10u);
            for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ((*column)[i], i < c.entries ? 500 + i : 0u);
        }
    }
}

TEST(Ants, ActivityHidesReturnHomeWithFood) {
    // ReturnHomeWithFood (state 6) maps to 4, and each later state maps one lower.
    const std::uint8_t expected[kAntStateCount] = {
        0, 1, 2, 3, 4, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (std::uint8_t s = 0; s < kAntStateCount; ++s) {
        SCOPED_TRACE(static_cast<int>(s));
        EXPECT_EQ(activity_of(static_cast<AntState>(s)), expected[s]);
        // Every activity also has to index arrays sized kActivityCount.
        EXPECT_LT(activity_of(static_cast<AntState>(s)), kActivityCount);
    }
}

// Each case shortens one column, then calls a table method. The second case shows that kill also
// fails on a short column even though its handle {0, 1} is live.
TEST(AntsDeathTest, AShortColumnIsFatal) {
    EXPECT_EXIT(
        {
            Ants ants;
            spawn(ants);
            ants.hydration.pop_back();
            spawn(ants);
        },
        ::testing::ExitedWithCode(101), "ants table column length differs from the ant count");
    EXPECT_EXIT(
        {
            Ants ants;
            spawn(ants);
            spawn(ants);
            ants.recent_events.pop_back();
            ants.kill(0, 1);
        },
        ::testing::ExitedWithCode(101), "ants table column length differs from the ant count");
}

}  // namespace
}  // namespace zorvane::sim
