/*
 * Table-driven tests for the brood table and the queen's laying. They cover repair of old records,
 * appending an egg, whole-row swap removal, the temperature factor, egg trait jitter and the
 * laying rules. Each test builds a Brood or Queen directly, calls one entry point and then checks
 * every affected column, the id counter, the granary and the alate carry. Expected laying values
 * are worked numbers for drive, temperature, crowding, space and alate carry. The death tests
 * check that a column out of step with the count ends the process with exit code 101 and the brood
 * table's message.
 */
#include "sim/tables/brood.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

// A table as an older record leaves it: n items without ids, reserve, care debt
// or colony.
Brood brood_from_old_record(std::size_t n) {
    // Only eight columns are filled; ids, reserve, care_debt and colony stay empty, so each repair
    // step has something to do.
    Brood b;
    for (std::size_t i = 0; i < n; ++i) {
        // The tile x is the row index, so each row can be told apart after a repair.
        b.tile.push_back(TileXY{static_cast<std::uint16_t>(i), 40});
        b.stage.push_back(BroodStage::Larva);
        b.progress.push_back(5);
        b.fed.push_back(0);
        b.alate.push_back(0);
        b.male.push_back(0);
        b.trait_value.push_back(0.5f);
        b.lineage.push_back(3);
    }
    // A counter that is out of step with the empty ids column, so the tests can see whether repair
    // resets it (ids lagging) or keeps it (ids in step).
    b.next_id = 77;
    return b;
}

// Three rows with no ids: ids become 0, 1, 2 and the counter becomes 3, dropping 77. Reserve is
// padded with 1.0, care debt with 0 and colony with ColonyId{1}.
TEST(Brood, EnsureStorageRepairsAnOldRecord) {
    Brood b = brood_from_old_record(3);
    b.ensure_storage();
    EXPECT_EQ(b.ids, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(b.next_id, 3u);
    EXPECT_EQ(b.reserve, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(b.care_debt, (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(b.colony, (std::vector<ColonyId>{ColonyId{1}, ColonyId{1}, ColonyId{1}}));
}

// The ids {9, 4} already match the count of 2, so they and the counter 77 stay. Reserve grows from
// one entry to two with fill 1.0, and the three-entry care_debt is left at three.
TEST(Brood, EnsureStorageKeepsWhatIsInStepAndNeverShortens) {
    Brood b = brood_from_old_record(2);
    b.ids = {9, 4};
    b.reserve = {0.25f};
    b.care_debt = {1, 2, 3};
    b.ensure_storage();
    EXPECT_EQ(b.ids, (std::vector<std::uint32_t>{9, 4}));
    EXPECT_EQ(b.next_id, 77u);
    EXPECT_EQ(b.reserve, (std::vector<float>{0.25f, 1.0f}));
    EXPECT_EQ(b.care_debt, (std::vector<std::uint32_t>{1, 2, 3}));
}

// The male flag is stored only on an alate egg, and the trait is stored clamped to [0, 1].
TEST(Brood, AddEggAppendsAFreshEgg) {
    struct Case {
        std::string_view name;
        bool alate;
        bool male;
        float trait;
        std::uint8_t alate_stored;
        std::uint8_t male_stored;
        float trait_stored;
    };
    const Case cases[] = {
        {"worker egg", false, false, 0.4f, 0, 0, 0.4f},
        {"male flag ignored on a worker egg", false, true, 0.4f, 0, 0, 0.4f},
        {"queen alate egg", true, false, 0.6f, 1, 0, 0.6f},
        {"male alate egg", true, true, 0.6f, 1, 1, 0.6f},
        {"trait above 1 is clamped", false, false, 1.3f, 0, 0, 1.0f},
        {"trait below 0 is clamped", false, false, -0.1f, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Brood b;
        // A non-zero counter shows the egg takes the counter's value (5) and the counter moves on
        // to 6.
        b.next_id = 5;
        // Argument order is x, y, alate, male, lineage, trait, colony.
        b.add_egg_with_lineage_for_colony(10, 41, c.alate, c.male, 12, c.trait, ColonyId{4});
        ASSERT_EQ(b.size(), 1u);
        // Every column holds exactly one entry, so no column was skipped or pushed twice.
        columns::for_each_column(b, [](const auto& column) { EXPECT_EQ(column.size(), 1u); });
        EXPECT_EQ(b.ids[0], 5u);
        EXPECT_EQ(b.next_id, 6u);
        EXPECT_EQ(b.tile[0], (TileXY{10, 41}));
        EXPECT_EQ(b.stage[0], BroodStage::Egg);
        EXPECT_EQ(b.progress[0], 0u);
        EXPECT_EQ(b.fed[0], 0);
        // A fresh egg starts with reserve 1.0 and care debt 0, the same fills repair uses.
        EXPECT_EQ(b.reserve[0], 1.0f);
        EXPECT_EQ(b.care_debt[0], 0u);
        EXPECT_EQ(b.alate[0], c.alate_stored);
        EXPECT_EQ(b.male[0], c.male_stored);
        EXPECT_EQ(b.trait_value[0], c.trait_stored);
        EXPECT_EQ(b.lineage[0], 12u);
        EXPECT_EQ(b.colony[0], ColonyId{4});
    }
}

// The two-row old table is repaired before the append. Its ids become 0, 1 and the counter 2, so
// the new egg takes id 2. The old rows get colony 1 and the new row its own colony 2.
TEST(Brood, AddEggRepairsAnOldTableFirst) {
    Brood b = brood_from_old_record(2);
    b.add_egg_with_lineage_for_colony(1, 1, false, false, 0, 0.5f, ColonyId{2});
    EXPECT_EQ(b.ids, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(b.next_id, 3u);
    EXPECT_EQ(b.colony, (std::vector<ColonyId>{ColonyId{1}, ColonyId{1}, ColonyId{2}}));
}

// Only the last of the four eggs (id 3) is alate and male, with lineage 103 and colony 3, so its
// arrival at row 1 shows in every column.
TEST(Brood, SwapRemoveMovesTheLastItemWhole) {
    Brood b;
    for (std::uint16_t i = 0; i < 4; ++i) {
        b.add_egg_with_lineage_for_colony(i, 40, i == 3, i == 3, 100u + i, 0.1f * i, ColonyId{i});
    }
    // Removing row 1 moves the last row (id 3) into the gap and drops the tail: ids {0, 1, 2, 3}
    // become {0, 3, 2}.
    b.swap_remove(1);
    EXPECT_EQ(b.ids, (std::vector<std::uint32_t>{0, 3, 2}));
    EXPECT_EQ(b.tile[1], (TileXY{3, 40}));
    EXPECT_EQ(b.alate[1], 1);
    EXPECT_EQ(b.male[1], 1);
    EXPECT_EQ(b.lineage[1], 103u);
    EXPECT_EQ(b.colony[1], ColonyId{3});
    columns::for_each_column(b, [](const auto& column) { EXPECT_EQ(column.size(), 3u); });
}

// Zero at or below 10 °C and at or above 35 °C, and 1 from 24 to 28 °C. The ramps match (17 −
// 10)/(24 − 10) = 0.5 and (35 − 30)/(35 − 28) = 5/7.
TEST(Laying, TemperatureFactor) {
    struct Case {
        std::string_view name;
        float celsius;
        float factor;
    };
    const Case cases[] = {
        {"cold limit", 10.0f, 0.0f},
        {"below the cold limit", -5.0f, 0.0f},
        {"warming", 17.0f, 0.5f},
        {"optimum starts", 24.0f, 1.0f},
        {"optimum ends", 28.0f, 1.0f},
        {"too warm", 30.0f, 5.0f / 7.0f},
        {"hot limit", 35.0f, 0.0f},
        {"above the hot limit", 40.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact float equality, so the ramp arithmetic must reproduce these values bit for bit.
        EXPECT_EQ(laying_temperature_factor(c.celsius), c.factor);
    }
}

// The jitter depends on the egg count and the lineage. Expected traits are exact float literals
// compared with EXPECT_EQ, so any change to the hash or the arithmetic shows. Per the case names,
// egg 5 draws −0.02 and egg 16 draws +0.02, and the result is clamped to [0, 1]: 0.01 − 0.02 gives
// 0 and 0.99 + 0.02 gives 1.
TEST(Laying, EggTraitJitterIsAThousandthStepWithinTwoHundredths) {
    struct Case {
        std::string_view name;
        std::uint64_t eggs_laid;
        std::uint32_t lineage;
        float t;
        float trait;
    };
    const Case cases[] = {
        {"+0.013", 1, 0, 0.5f, 0x1.06a7fp-1f},
        {"+0.005", 2, 0, 0.5f, 0x1.028f5cp-1f},
        {"lineage enters the hash", 3, 7, 0.25f, 0x1.e978d4p-3f},
        {"high lineage bits", 12345, 0xDEADBEEFu, 0.75f, 0x1.883126p-1f},
        {"-0.02 on 0 stays 0", 5, 0, 0.0f, 0.0f},
        {"-0.02 on 0.01 is clamped to 0", 5, 0, 0.01f, 0.0f},
        {"+0.02 on 1 stays 1", 16, 0, 1.0f, 1.0f},
        {"+0.02 on 0.99 is clamped to 1", 16, 0, 0.99f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jittered_egg_trait(c.eggs_laid, c.lineage, c.t), c.trait);
    }
}

// The inputs to one lay_eggs_for_colony call, then the expected results.
struct LayingCase {
    std::string_view name;
    float nourishment;
    std::uint32_t granary;
    float temperature;
    std::uint32_t ant_count;
    std::uint32_t capacity;
    std::uint32_t base_rate;
    float rate_bonus;
    float fraction;
    bool alates_allowed;
    std::int32_t carry;
    std::size_t brood_before;
    // expected
    std::uint32_t eggs;
    std::uint32_t alate_eggs;
    std::uint32_t granary_after;
    float drive;
    float nourishment_after;
    std::int32_t carry_after;
};

// Nourishment drops by 0.01 each call, after any refeed. Below 0.1 the queen eats one granary unit
// (3 → 2) and is restored to 1.0. Drive follows nourishment: 0.25 → 0.5, 0.1 → 0.2 but no eggs, 1
// → 1. Base 8 with bonus 0.5 and fraction 0.6 gives 9; a bonus of 3 still gives 9; a fraction of 1
// with base 0 gives 0. Ants at or past capacity give 0 eggs. With alates allowed, each egg adds
// 100 to the carry and every 1000 is an alate egg: 950 + 100 = 1050 gives 1 alate and carry 50; 25
// eggs give 2500, so 2 alates and carry 500; −300 + 100 = −200 gives 0 alates.
constexpr LayingCase kLayingCases[] = {
    // name, nourishment, granary, T, ants, capacity, base, bonus, fraction, alates, carry, brood,
    //   eggs, alate eggs, granary after, drive, nourishment after, carry after
    {"starved with an empty granary lays nothing", 0.05f, 0, 26.0f, 0, 100, 8, 0.0f, 0.0f, false, 0, 0, 0, 0,
        0, 0.0f, 0.05f - 0.01f, 0},
    {"starved queen is refed from the granary", 0.05f, 3, 26.0f, 0, 100, 8, 0.5f, 0.6f, false, 0, 0, 9, 0, 2,
        1.0f, 1.0f - 0.01f, 0},
    {"exactly 0.1 nourishment has drive but lays nothing", 0.1f, 5, 26.0f, 0, 100, 8, 0.0f, 0.0f, false, 0, 0,
        0, 0, 5, 0.2f, 0.1f - 0.01f, 0},
    {"full rate adds the fraction before rounding down", 1.0f, 0, 26.0f, 0, 100, 8, 0.5f, 0.6f, false, 0, 0,
        9, 0, 0, 1.0f, 0.99f, 0},
    {"bonus above 1 counts as 1", 1.0f, 0, 26.0f, 0, 100, 8, 3.0f, 0.0f, false, 0, 0, 9, 0, 0, 1.0f, 0.99f,
        0},
    {"a fraction of 1 counts as 0.999999", 1.0f, 0, 26.0f, 0, 100, 0, 0.0f, 1.0f, false, 0, 0, 0, 0, 0, 1.0f,
        0.99f, 0},
    {"half drive halves the rate", 0.25f, 0, 26.0f, 0, 100, 10, 0.0f, 0.0f, false, 0, 0, 5, 0, 0, 0.5f, 0.24f,
        0},
    {"too cold to lay", 1.0f, 0, 10.0f, 0, 100, 8, 0.0f, 0.9f, false, 0, 0, 0, 0, 0, 1.0f, 0.99f, 0},
    {"crowding at capacity stops laying", 1.0f, 0, 26.0f, 100, 100, 8, 0.0f, 0.9f, false, 0, 0, 0, 0, 0, 1.0f,
        0.99f, 0},
    {"crowding past capacity is not negative", 1.0f, 0, 26.0f, 150, 100, 8, 0.0f, 0.9f, false, 0, 0, 0, 0, 0,
        1.0f, 0.99f, 0},
    {"brood fills half the space", 1.0f, 0, 26.0f, 0, 100, 10, 0.0f, 0.0f, false, 0, 6, 5, 0, 0, 1.0f, 0.99f,
        0},
    {"one alate egg from a carry of 950", 1.0f, 0, 26.0f, 0, 100, 1, 0.0f, 0.0f, true, 950, 0, 1, 1, 0, 1.0f,
        0.99f, 50},
    {"one egg in ten is an alate", 1.0f, 0, 26.0f, 0, 100, 25, 0.0f, 0.0f, true, 0, 0, 25, 2, 0, 1.0f, 0.99f,
        500},
    {"no alates unless allowed, carry untouched", 1.0f, 0, 26.0f, 0, 100, 25, 0.0f, 0.0f, false, 950, 0, 25,
        0, 0, 1.0f, 0.99f, 950},
    {"a negative carry rounds toward zero", 1.0f, 0, 26.0f, 0, 100, 1, 0.0f, 0.0f, true, -300, 0, 1, 0, 0,
        1.0f, 0.99f, -200},
};

TEST(Laying, QueenLaysByDriveTemperatureCrowdingAndSpace) {
    for (const LayingCase& c : kLayingCases) {
        SCOPED_TRACE(c.name);
        // The queen's tile and lineage are distinctive so the test can check that each new egg
        // copies them.
        Queen q;
        q.tile = TileXY{277, 40};
        q.nourishment = c.nourishment;
        q.trait_value = 0.5f;
        q.lineage = 9;
        Brood b;
        // Existing brood is added first so the space limit sees it. New rows are checked only from
        // index brood_before on.
        for (std::size_t i = 0; i < c.brood_before; ++i) {
            b.add_egg_with_lineage_for_colony(1, 1, false, false, 0, 0.5f, ColonyId{1});
        }
        std::uint32_t granary = c.granary;
        std::int32_t carry = c.carry;
        // The context is built over the local carry, and the test reads the updated carry from
        // that variable after the call.
        const LayingContext context{carry, c.temperature, c.ant_count, c.capacity, c.base_rate, c.rate_bonus,
            c.fraction, c.alates_allowed};

        // The eggs take ColonyId{2}, while pre-existing brood is on colony 1, so the colony
        // argument is shown to reach each new row.
        EXPECT_EQ(q.lay_eggs_for_colony(b, granary, context, ColonyId{2}), c.eggs);
        EXPECT_EQ(b.size(), c.brood_before + c.eggs);
        std::uint32_t alates = 0;
        for (std::size_t i = c.brood_before; i < b.size(); ++i) {
            alates += b.alate[i];
            EXPECT_EQ(b.tile[i], (TileXY{277, 40}));
            EXPECT_EQ(b.lineage[i], 9u);
            EXPECT_EQ(b.colony[i], ColonyId{2});
        }
        EXPECT_EQ(alates, c.alate_eggs);
        // A fresh queen's eggs_laid starts at 0, so it equals this call's egg count.
        EXPECT_EQ(q.eggs_laid, c.eggs);
        EXPECT_EQ(granary, c.granary_after);
        // Float comparison with tolerance, since values such as 0.05 − 0.01 come from float
        // arithmetic.
        EXPECT_FLOAT_EQ(q.laying_drive, c.drive);
        EXPECT_FLOAT_EQ(q.nourishment, c.nourishment_after);
        EXPECT_EQ(carry, c.carry_after);
    }
}

// Run for both starting sexes. Two alate eggs must be one of each sex, and the flag must end where
// it began.
TEST(Laying, AlateEggsAlternateSexAndOnlyQueensTakeTheBlendedTrait) {
    struct Case {
        std::string_view name;
        bool first_male;
    };
    const Case cases[] = {{"male first", true}, {"queen first", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queen q;
        q.nourishment = 1.0f;
        q.trait_value = 0.2f;
        q.mate_trait = 0.8f;
        // Two blended eggs: the first goes to the queen alate and the second to the first worker
        // egg.
        q.blended_eggs_left = 2;
        q.next_alate_male = c.first_male;
        q.lineage = 5;
        Brood b;
        std::uint32_t granary = 0;
        std::int32_t carry = 999;
        // 11 eggs and a carry of 999: a = 2,099, so 2 alate eggs then 9 worker eggs.
        const LayingContext context{carry, 26.0f, 0, 100, 11, 0.0f, 0.0f, true};
        ASSERT_EQ(q.lay_eggs_for_colony(b, granary, context, ColonyId{1}), 11u);
        // 2099 − 2 × 1000 leaves 99.
        EXPECT_EQ(carry, 99);

        // The blended trait is the mean of the mate's and the queen's traits, 0.5.
        const float blended = (0.8f + 0.2f) * 0.5f;
        ASSERT_EQ(b.size(), 11u);
        EXPECT_EQ(b.alate[0], 1);
        EXPECT_EQ(b.alate[1], 1);
        EXPECT_NE(b.male[0], b.male[1]);
        EXPECT_EQ(b.male[0] != 0, c.first_male);
        for (std::size_t i = 0; i < 2; ++i) {
            // A male alate takes the queen's own trait 0.2, and a queen alate takes the blended
            // trait.
            const float t = b.male[i] != 0 ? 0.2f : blended;
            // The egg count passed to the jitter is 1-based (i + 1), because eggs_laid has already
            // counted this egg when its trait is drawn.
            EXPECT_EQ(b.trait_value[i], jittered_egg_trait(i + 1, 5, t)) << "alate egg " << i;
        }
        // One blended egg went to the queen alate, the other to the first worker.
        EXPECT_EQ(b.trait_value[2], jittered_egg_trait(3, 5, blended));
        for (std::size_t i = 3; i < 11; ++i) {
            EXPECT_EQ(b.alate[i], 0);
            EXPECT_EQ(b.male[i], 0);
            EXPECT_EQ(b.trait_value[i], jittered_egg_trait(i + 1, 5, 0.2f)) << "worker egg " << i;
        }
        EXPECT_EQ(q.blended_eggs_left, 0u);
        // Two alternations bring the sex flag back to its starting value.
        EXPECT_EQ(q.next_alate_male, c.first_male);
        EXPECT_EQ(q.eggs_laid, 11u);
    }
}

// Removing one entry from a column makes the next swap_remove or add fail the length check. The
// process exits with code 101 and the table's message.
TEST(BroodDeathTest, AShortColumnIsFatal) {
    EXPECT_EXIT(
        {
            Brood b;
            b.add_egg_with_lineage_for_colony(1, 1, false, false, 0, 0.5f, ColonyId{1});
            b.add_egg_with_lineage_for_colony(2, 1, false, false, 0, 0.5f, ColonyId{1});
            b.progress.pop_back();
            b.swap_remove(0);
        },
        ::testing::ExitedWithCode(101), "brood table column length differs from the item count");
    // Adding an egg also runs the length check first, so a short stage column stops the append.
    EXPECT_EXIT(
        {
            Brood b;
            b.add_egg_with_lineage_for_colony(1, 1, false, false, 0, 0.5f, ColonyId{1});
            b.stage.pop_back();
            b.add_egg_with_lineage_for_colony(2, 1, false, false, 0, 0.5f, ColonyId{1});
        },
        ::testing::ExitedWithCode(101), "brood table column length differs from the item count");
}

}  // namespace
}  // namespace zorvane::sim
