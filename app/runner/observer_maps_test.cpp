/*
 * Checks the observer-map pieces against worked cases: the condition bands and their recovery
 * margins, the clamped tile under an ant, and both map kinds. The band and tile tests are row
 * tables, each row traced under its name. The map tests drive one map through numbered passes and
 * check what put, put_at, touch, find and the sweeps return after each pass.
 */
#include "app/runner/observer_maps.hpp"

#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

TEST(ObserverMaps, ConditionBandFollowsHealthThenBioburden) {
    struct Case {
        std::string_view name;
        float health;
        float bioburden;
        ConditionBand band;
    };
    // The rows probe each threshold from both sides: 0.25 and 0.85 are inclusive for Critical, 0.6
    // is exclusive for Impaired, and NaN fails every comparison, so it lands on Stable.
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

TEST(ObserverMaps, ABetterBandNeedsAMarginPastItsThreshold) {
    struct Case {
        std::string_view name;
        ConditionBand previous;
        float health;
        float bioburden;
        ConditionBand band;
    };
    // Example row: previous Critical, health 0.9 and bioburden 0.58 make the plain band Stable.
    // Health 0.9 >= 0.3 and bioburden 0.58 <= 0.8 let the ant out of Critical. Bioburden 0.58 >
    // 0.55 misses the Stable margin, so the ant ends Impaired. With NaN, every margin comparison
    // is false, so even Critical falls to the plain Stable.
    const Case cases[] = {
        {"stable stays stable as the plain rule says", ConditionBand::Stable, 0.6f, 0.6f,
            ConditionBand::Stable},
        {"a worse band is entered at the plain threshold", ConditionBand::Stable, 1.0f, 0.601f,
            ConditionBand::Impaired},
        {"critical is entered at once", ConditionBand::Impaired, 0.25f, 0.0f, ConditionBand::Critical},
        {"just back under 0.6 stays impaired", ConditionBand::Impaired, 1.0f, 0.599f,
            ConditionBand::Impaired},
        {"bioburden 0.55 recovers", ConditionBand::Impaired, 0.65f, 0.55f, ConditionBand::Stable},
        {"health just over 0.6 stays impaired", ConditionBand::Impaired, 0.62f, 0.0f,
            ConditionBand::Impaired},
        {"health 0.65 recovers", ConditionBand::Impaired, 0.65f, 0.0f, ConditionBand::Stable},
        {"just out of critical by the plain rule stays critical", ConditionBand::Critical, 0.26f, 0.0f,
            ConditionBand::Critical},
        {"bioburden just under 0.85 stays critical", ConditionBand::Critical, 1.0f, 0.84f,
            ConditionBand::Critical},
        {"out of critical with the margin, into impaired", ConditionBand::Critical, 0.3f, 0.8f,
            ConditionBand::Impaired},
        {"from critical straight to stable when both margins are passed", ConditionBand::Critical, 0.9f, 0.1f,
            ConditionBand::Stable},
        {"from critical, short of the stable margin: impaired", ConditionBand::Critical, 0.9f, 0.58f,
            ConditionBand::Impaired},
        {"NaN counts as stable", ConditionBand::Critical, std::nanf(""), std::nanf(""),
            ConditionBand::Stable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(condition_band_after(c.previous, c.health, c.bioburden), c.band);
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
    // Example with a 40 by 30 world and 8 px tiles: 17/8 and 31.9/8 floor to 2 and 3. Also, 320/8
    // is 40 and clamps to 39, and 1e9/8 clamps to 29. NaN lands on 0 and infinities saturate to
    // the far edges.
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
    // A world with no tiles clamps every axis to 0 rather than wrapping below it.
    protocol::FrameSnapshot empty;
    empty.world.width = 0;
    empty.world.height = 0;
    protocol::AntView a;
    a.position_px = {100.0f, 100.0f};
    EXPECT_EQ(ant_tile(empty, a), (protocol::TilePos{0, 0}));
}

TEST(ObserverMaps, PutReturnsThePreviousValueAndTakeUnseenSortsByKey) {
    AntMap<int> map;
    // In pass 1, four ants are stored, two of them in slot 5 of different colonies. A second put
    // on the same key returns the value it replaced.
    EXPECT_FALSE(map.put({2, {5, 1}}, 10, 1).has_value());
    EXPECT_EQ(map.put({2, {5, 1}}, 11, 1), 10);
    // The same AntId in another colony is another ant.
    EXPECT_FALSE(map.put({1, {5, 1}}, 20, 1).has_value());
    EXPECT_FALSE(map.put({1, {3, 7}}, 30, 1).has_value());
    EXPECT_FALSE(map.put({1, {0, 9}}, 40, 1).has_value());
    EXPECT_EQ(map.size(), 4u);
    // Slot 3 holds generation 7, so generation 2 finds nothing.
    EXPECT_EQ(map.find({1, {3, 2}}), nullptr);  // another generation of a slot is another ant
    EXPECT_EQ(map.find({3, {5, 1}}), nullptr);  // and a colony never seen has none

    EXPECT_EQ(map.put({2, {5, 1}}, 12, 2), 11);  // seen in pass 2
    // Pass 2 saw only colony 2's ant, so colony 1's three ants come out sorted by slot: 0, 3, 5.
    const auto unseen = map.take_unseen(2);
    ASSERT_EQ(unseen.size(), 3u);
    EXPECT_EQ(unseen[0].first, (AntKey{1, {0, 9}}));
    EXPECT_EQ(unseen[1].first, (AntKey{1, {3, 7}}));
    EXPECT_EQ(unseen[2].first, (AntKey{1, {5, 1}}));
    EXPECT_EQ(unseen[2].second, 20);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(*map.find({2, {5, 1}}), 12);

    // Pass 3 saw nothing, so this sweep empties the map.
    map.forget_unseen(3);
    EXPECT_TRUE(map.empty());
}

TEST(ObserverMaps, AWalkInTheLastWalksOrderFindsWhatAHashWouldFind) {
    using Map = ObserverMap<protocol::ItemId, int, ItemIdHash>;
    // Stores id*10+pass for each id at its position k, then takes whatever the pass did not see.
    // It returns the values put_at replaced and the ids swept.
    const auto walk = [](Map& map, std::uint64_t pass, const std::vector<std::uint32_t>& ids) {
        std::vector<std::optional<int>> before;
        for (std::size_t k = 0; k < ids.size(); ++k)
            before.push_back(
                map.put_at(k, protocol::ItemId{ids[k]}, static_cast<int>(ids[k] * 10 + pass), pass));
        std::vector<std::uint32_t> gone;
        for (const auto& [id, v] : map.take_unseen(pass)) gone.push_back(id.value);
        return std::pair{before, gone};
    };
    Map map;
    auto [before, gone] = walk(map, 1, {5, 6, 7});
    EXPECT_EQ(before, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt}));
    // The same order, then a swap-remove (the last moved into the removed one's place), then a new one.
    std::tie(before, gone) = walk(map, 2, {5, 6, 7});
    EXPECT_EQ(before, (std::vector<std::optional<int>>{51, 61, 71}));
    // At position 0, the remembered order names 5, not 7, so 7 is found by hash (72); 6 still
    // matches position 1 (62). Id 5 went unseen and is swept.
    std::tie(before, gone) = walk(map, 3, {7, 6});
    EXPECT_EQ(before, (std::vector<std::optional<int>>{72, 62}));
    EXPECT_EQ(gone, (std::vector<std::uint32_t>{5}));
    // Id 5 was erased in pass 3, so it comes back new, as 9 does. All four were seen, so nothing
    // is swept.
    std::tie(before, gone) = walk(map, 4, {7, 6, 5, 9});
    EXPECT_EQ(before, (std::vector<std::optional<int>>{73, 63, std::nullopt, std::nullopt}));
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(map.size(), 4u);
    // A walk that meets nothing it saw before, after a clear.
    map.clear();
    std::tie(before, gone) = walk(map, 5, {7});
    EXPECT_EQ(before, (std::vector<std::optional<int>>{std::nullopt}));
    EXPECT_EQ(*map.find(protocol::ItemId{7}), 75);
}

TEST(ObserverMaps, ASlotHoldsOneAntAtATime) {
    AntMap<int> map;
    EXPECT_FALSE(map.put({1, {3, 7}}, 30, 1).has_value());
    // A death moved another ant into the slot: it is new, and the old one is gone with it.
    EXPECT_FALSE(map.put({1, {3, 8}}, 31, 2).has_value());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.find({1, {3, 7}}), nullptr);
    EXPECT_EQ(*map.find({1, {3, 8}}), 31);
    bool fresh = false;
    int& v = map.touch({1, {3, 8}}, 3, fresh);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(v, 31);
    // A third generation in the slot makes touch reset the value to its default, 0, and report it
    // fresh.
    EXPECT_EQ(map.touch({1, {3, 9}}, 3, fresh), 0);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(map.sorted_entries(), (std::vector<std::pair<AntKey, int>>{{{1, {3, 9}}, 0}}));
}

}  // namespace
}  // namespace zorvane::app::runner
