/*
 * Tests the predator table: arrival hit points by kind, an id counter that stays at its maximum
 * once reached, removal during a walk, and the fatal exit on a short column.
 */
#include "sim/tables/predators.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

TEST(Predators, ArriveWithHitPointsByKind) {
    struct Case {
        std::string_view name;
        PredatorKind kind;
        std::uint32_t hp;
    };
    const Case cases[] = {
        {"ground beetle", PredatorKind::GroundBeetle, 4},
        {"wolf spider", PredatorKind::WolfSpider, 5},
        {"green woodpecker", PredatorKind::GreenWoodpecker, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Predators p;
        EXPECT_EQ(p.add_kind(100, 7, c.kind), 0u);
        EXPECT_EQ(p.next_id, 1u);
        EXPECT_EQ(p.tile[0], (TileXY{100, 7}));
        EXPECT_EQ(p.age[0], 0u);
        EXPECT_EQ(p.hp[0], c.hp);
        EXPECT_EQ(p.kind[0], c.kind);
    }
}

// At 0xFFFFFFFF the counter no longer steps, so both predators get that id and `next_id` stays
// put.
TEST(Predators, ASaturatedCounterGivesEveryLaterPredatorTheMaximumId) {
    Predators p;
    p.next_id = 0xFFFFFFFFu;
    EXPECT_EQ(p.add_kind(1, 1, PredatorKind::GroundBeetle), 0xFFFFFFFFu);
    EXPECT_EQ(p.add_kind(2, 1, PredatorKind::WolfSpider), 0xFFFFFFFFu);
    EXPECT_EQ(p.next_id, 0xFFFFFFFFu);
    EXPECT_EQ(p.size(), 2u);
}

TEST(Predators, RemovalWhileWalkingVisitsTheMovedPredator) {
    Predators p;
    for (std::uint16_t i = 0; i < 5; ++i) {
        p.add_kind(i, 7, i % 2 == 0 ? PredatorKind::WolfSpider : PredatorKind::GroundBeetle);
    }
    // Remove every wolf spider in one walk; a removed row is visited again.
    for (std::size_t i = 0; i < p.size();) {
        if (p.kind[i] == PredatorKind::WolfSpider) {
            p.swap_remove(i);
            continue;
        }
        ++i;
    }
    EXPECT_EQ(p.ids, (std::vector<std::uint32_t>{3, 1}));
    EXPECT_EQ(p.tile, (std::vector<TileXY>{{3, 7}, {1, 7}}));
    EXPECT_EQ(p.hp, (std::vector<std::uint32_t>{4, 4}));
}

// Two rows but only one hp entry, so `swap_remove` exits with code 101.
TEST(PredatorsDeathTest, AShortColumnIsFatal) {
    EXPECT_EXIT(
        {
            Predators p;
            p.add_kind(1, 1, PredatorKind::GroundBeetle);
            p.add_kind(2, 1, PredatorKind::GroundBeetle);
            p.hp.pop_back();
            p.swap_remove(0);
        },
        ::testing::ExitedWithCode(101), "predator table column length differs from the predator count");
}

}  // namespace
}  // namespace zorvane::sim
