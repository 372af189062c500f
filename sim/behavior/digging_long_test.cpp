// The dig reachability check held to the plain reference on ground colonies have lived on: the
// default world after some days and a five-colony site after some hours, every wall beside an
// opening judged as it stands, then the deep ones dug one after another where the check allows.
#include "sim/behavior/digging.hpp"
#include "sim/tables/species.hpp"
#include "sim/testing/dig_reach_twins.hpp"
#include "sim/testing/shared_scene.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

std::vector<TileXY> walls_beside_openings(const Grid& grid) {
    std::vector<TileXY> out;
    for (std::uint16_t y = 0; y < WORLD_H; ++y) {
        for (std::uint16_t x = 0; x < WORLD_W; ++x) {
            if (digging::is_diggable_wall(grid, x, y)) out.push_back({x, y});
        }
    }
    return out;
}

// Every wall judged on the ground as it stands; then, on a fresh pair, the walls below the
// surface band dug in scan order wherever the check lets them.
void expect_plain_answers_on(const Grid& ground) {
    const std::vector<TileXY> walls = walls_beside_openings(ground);
    {
        testing::DigReachTwins twins(ground);
        for (const TileXY t : walls) (void)twins.judge(t.x, t.y);
        EXPECT_GT(twins.answers().kept, 0u);
        ::testing::Test::RecordProperty("walls", static_cast<int>(walls.size()));
        ::testing::Test::RecordProperty("refused", static_cast<int>(twins.answers().refused));
    }
    testing::DigReachTwins twins(ground);
    for (const TileXY t : walls) {
        if (t.y <= digging::kDeepestSurfaceRow) continue;
        if (!digging::is_diggable_wall(twins.grid(), t.x, t.y)) continue;
        if (twins.judge(t.x, t.y)) twins.dig(t.x, t.y);
    }
}

TEST(DigReachabilityLived, AnswersAsThePlainCheckOnTheDefaultWorldAfterThreeDays) {
    World w =
        World::new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, ColonyId{1});
    while (w.site.tick < 3 * 14'400) w.tick_with_scope(true, true);
    expect_plain_answers_on(w.site.grid);
}

TEST(DigReachabilityLived, AnswersAsThePlainCheckOnAFiveColonySiteAfterTwoHours) {
    auto active = ecosystem_test::active_colony_one(kDefaultWorldSeed, 5);
    ASSERT_TRUE(active.has_value()) << active.error();
    auto& [w, session] = *active;
    while (w.site.tick < 1'200) w = session.tick_active(std::move(w));
    expect_plain_answers_on(w.site.grid);
}

}  // namespace
}  // namespace zorvane::sim
