#include "app/runner/observer_maps.hpp"

#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zorvane::app::runner {
namespace {

TEST(ObserverMaps, ConditionBandFollowsHealthThenBioburden) {
    struct Case {
        std::string_view name;
        float health;
        float bioburden;
        ConditionBand band;
    };
    const Case cases[] = {
        {"healthy", 1.0f, 0.0f, ConditionBand::Stable},
        {"health exactly 0.25 is critical", 0.25f, 0.0f, ConditionBand::Critical},
        {"health 0.6 and bioburden 0.6 are stable", 0.6f, 0.6f, ConditionBand::Stable},
        {"bioburden exactly 0.85 is critical", 1.0f, 0.85f, ConditionBand::Critical},
        {"bioburden above 0.6 is impaired", 1.0f, 0.61f, ConditionBand::Impaired},
        {"health below 0.6 is impaired", 0.59f, 0.0f, ConditionBand::Impaired},
        {"NaN matches no rule", std::nanf(""), std::nanf(""), ConditionBand::Stable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(condition_band(c.health, c.bioburden), c.band);
    }
}

TEST(ObserverMaps, AntTileIsClampedToThePlayableArea) {
    struct Case {
        std::string_view name;
        float x_px;
        float y_px;
        std::uint8_t tile_size;
        protocol::TilePos tile;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"inside", 17.0f, 31.9f, 8, {2, 3}},
        {"negative positions floor below 0 and clamp", -0.5f, -100.0f, 8, {0, 0}},
        {"past the right and bottom edges", 40.0f * 8, 1e9f, 8, {39, 29}},
        {"NaN counts as 0", std::nanf(""), std::nanf(""), 8, {0, 0}},
        {"infinities saturate", inf, -inf, 8, {39, 0}},
        {"a tile size of 0 is taken as 1", 17.0f, 3.0f, 0, {17, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::FrameSnapshot f;
        f.world.width = 40;
        f.world.height = 30;
        f.world.tile_size_px = c.tile_size;
        protocol::AntView a;
        a.position_px = {c.x_px, c.y_px};
        EXPECT_EQ(ant_tile(f, a), c.tile);
    }
    protocol::FrameSnapshot empty;
    empty.world.width = 0;
    empty.world.height = 0;
    protocol::AntView a;
    a.position_px = {100.0f, 100.0f};
    EXPECT_EQ(ant_tile(empty, a), (protocol::TilePos{0, 0}));
}

TEST(ObserverMaps, PutReturnsThePreviousValueAndTakeUnseenSortsByKey) {
    AntMap<int> map;
    EXPECT_FALSE(map.put({2, {5, 1}}, 10, 1).has_value());
    EXPECT_EQ(map.put({2, {5, 1}}, 11, 1), 10);
    // The same AntId in another colony is another ant.
    EXPECT_FALSE(map.put({1, {5, 1}}, 20, 1).has_value());
    EXPECT_FALSE(map.put({1, {3, 7}}, 30, 1).has_value());
    EXPECT_FALSE(map.put({1, {3, 2}}, 40, 1).has_value());
    EXPECT_EQ(map.size(), 4u);

    EXPECT_EQ(map.put({2, {5, 1}}, 12, 2), 11);  // seen in pass 2
    const auto unseen = map.take_unseen(2);
    ASSERT_EQ(unseen.size(), 3u);
    EXPECT_EQ(unseen[0].first, (AntKey{1, {3, 2}}));
    EXPECT_EQ(unseen[1].first, (AntKey{1, {3, 7}}));
    EXPECT_EQ(unseen[2].first, (AntKey{1, {5, 1}}));
    EXPECT_EQ(unseen[2].second, 20);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(*map.find({2, {5, 1}}), 12);

    map.forget_unseen(3);
    EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace zorvane::app::runner
