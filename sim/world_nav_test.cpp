/*
 * Checks nest_home_seeds against a table of cases: a nest in the middle of the grid, nests near
 * opposite corners, and a nest past the width edge. It also checks the row-major order of a
 * clipped box, and that the result is empty when the box misses the area or the area has zero
 * width or height.
 */
#include "sim/world_nav.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorvane::sim {
namespace {

TEST(NestHomeSeeds, TheBoxAroundTheNestClippedToThePlayableArea) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::uint16_t y;
        std::uint16_t width;
        std::uint16_t height;
        TileXY first;
        TileXY last;
        std::size_t count;
    };
    // The cases expect a radius of 4. The standard nest at 277,40 spans 273..281 by 36..44, so 9 ×
    // 9 = 81 tiles. The bottom-right nest at 276,155 on a 277×156 map clips to 272..276 by
    // 151..155, giving 25 tiles.
    const Case cases[] = {
        {"standard nest on the full grid", 277, 40, 554, 312, {273, 36}, {281, 44}, 81},
        {"near the top-left corner of a small map", 2, 1, 277, 156, {0, 0}, {6, 5}, 42},
        {"near the bottom-right corner of a small map", 276, 155, 277, 156, {272, 151}, {276, 155}, 25},
        {"a nest just outside the playable width", 279, 40, 277, 156, {275, 36}, {276, 44}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TileXY> seeds = world::nest_home_seeds(c.x, c.y, c.width, c.height);
        // ASSERT stops this case on a wrong count, so front() and back() are never called on an
        // empty vector.
        ASSERT_EQ(seeds.size(), c.count);
        EXPECT_EQ(seeds.front(), c.first);
        EXPECT_EQ(seeds.back(), c.last);
    }
}

TEST(NestHomeSeeds, RowByRowFromTheTopEachLeftToRight) {
    const std::vector<TileXY> seeds = world::nest_home_seeds(2, 1, 277, 156);
    std::vector<TileXY> expected;
    for (std::uint16_t y = 0; y <= 5; ++y) {
        for (std::uint16_t x = 0; x <= 6; ++x) expected.push_back({x, y});
    }
    EXPECT_EQ(seeds, expected);
}

TEST(NestHomeSeeds, EmptyWhenTheBoxMissesThePlayableArea) {
    // Here 400 - 4 = 396 already exceeds the last column 276, so x1 < x0. The next call fails the
    // same way on rows.
    EXPECT_TRUE(world::nest_home_seeds(400, 40, 277, 156).empty());
    EXPECT_TRUE(world::nest_home_seeds(100, 200, 277, 156).empty());
    // A zero width makes the last column -1, which is below x0 = 0.
    EXPECT_TRUE(world::nest_home_seeds(0, 0, 0, 156).empty());
    EXPECT_TRUE(world::nest_home_seeds(0, 0, 277, 0).empty());
}

}  // namespace
}  // namespace zorvane::sim
