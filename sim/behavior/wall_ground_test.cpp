// The kept facts of walls against the ground as it stands, after tiles change near them, at the
// edge of what a wall's facts read, in bursts longer than the grid's log, and behind closed masks.
#include "sim/behavior/wall_ground.hpp"

#include "sim/behavior/digging.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

using behavior::WallGround;

// Every tile of the grid asked of the kept facts and worked out afresh, first as a wall, then for
// the walls beside it; the count of mismatches.
std::size_t mismatches(WallGround& ground, const Grid& grid) {
    std::size_t wrong = 0;
    for (std::uint64_t y = 0; y < WORLD_H; ++y) {
        for (std::uint64_t x = 0; x < WORLD_W; ++x) {
            const WallGround::Facts kept = ground.at(grid, x, y);
            const bool diggable = digging::is_diggable_wall(grid, x, y);
            bool same = kept.diggable == diggable;
            if (same && diggable) {
                same = kept.footholds == digging::dig_keeps_footholds(grid, x, y) &&
                       kept.bias == digging::dig_form_bias(grid, x, y);
            }
            if (!same) ++wrong;
        }
    }
    // And the walls beside each tile, as the kept facts' own walls_beside tells them.
    constexpr std::array<std::array<std::int64_t, 2>, 4> kAround{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    for (std::uint64_t y = 0; y < WORLD_H; ++y) {
        for (std::uint64_t x = 0; x < WORLD_W; ++x) {
            std::uint8_t bits = 0;
            for (std::size_t k = 0; k < kAround.size(); ++k) {
                const std::int64_t nx = static_cast<std::int64_t>(x) + kAround[k][0];
                const std::int64_t ny = static_cast<std::int64_t>(y) + kAround[k][1];
                if (nx < 0 || ny < 0 || nx >= WORLD_W || ny >= WORLD_H) continue;
                const auto ux = static_cast<std::uint64_t>(nx);
                const auto uy = static_cast<std::uint64_t>(ny);
                if (!digging::is_diggable_wall(grid, ux, uy)) continue;
                bits = static_cast<std::uint8_t>(bits | (1u << k));
                if (digging::dig_keeps_footholds(grid, ux, uy))
                    bits = static_cast<std::uint8_t>(bits | (1u << (k + 4)));
            }
            if (ground.walls_beside(grid, x, y) != bits) ++wrong;
        }
    }
    return wrong;
}

// Walls of the grid the facts call diggable: where changes are set, so that they land near
// kept answers rather than in solid rock.
std::vector<TileXY> diggable_walls(WallGround& ground, const Grid& grid) {
    std::vector<TileXY> walls;
    for (std::uint16_t y = 0; y < WORLD_H; ++y) {
        for (std::uint16_t x = 0; x < WORLD_W; ++x) {
            if (ground.at(grid, x, y).diggable) walls.push_back({x, y});
        }
    }
    return walls;
}

// Sets `count` tiles, each `reach` tiles (Chebyshev, on a side or a corner) from a diggable wall,
// or the wall itself at reach 0.
void change_at_reach(
    Grid& grid, const std::vector<TileXY>& walls, core::SimRng& rng, std::int64_t reach, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const TileXY w = walls[rng.draw_u64() % walls.size()];
        const std::int64_t dx = static_cast<std::int64_t>(rng.draw_u64() % 3) - 1;
        const std::int64_t dy =
            dx == 0 ? (rng.draw_u64() % 2 == 0 ? -1 : 1) : static_cast<std::int64_t>(rng.draw_u64() % 3) - 1;
        const std::int64_t x = std::int64_t{w.x} + dx * reach;
        const std::int64_t y = std::int64_t{w.y} + dy * reach;
        if (x < 0 || y < 0 || x >= WORLD_W || y >= WORLD_H) continue;
        grid.set_tile(
            static_cast<std::size_t>(x), static_cast<std::size_t>(y), testing::random_tile_kind(rng));
    }
}

TEST(WallGround, KeptFactsAreTheGroundsAfterEveryKindOfChange) {
    struct Round {
        const char* what;
        std::int64_t reach;  // -1: scattered anywhere
        std::size_t count;
    };
    // A change two tiles off is the farthest a wall's facts read; past the log's 1,024 changes
    // the kept facts can no longer tell which changed.
    const Round rounds[] = {
        {"on the wall", 0, 40},
        {"one tile off", 1, 60},
        {"two tiles off", 2, 60},
        {"scattered", -1, 200},
        {"more than the log holds", 2, 1'500},
    };
    for (const std::uint64_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        core::SimRng rng = core::SimRng::from_seed(seed * 31);
        Grid grid = testing::random_cave_grid(seed);
        grid.open_move_masks();
        WallGround ground;
        ASSERT_TRUE(ground.follow(grid));
        EXPECT_EQ(mismatches(ground, grid), 0u);
        for (const Round& r : rounds) {
            SCOPED_TRACE(r.what);
            const std::vector<TileXY> walls = diggable_walls(ground, grid);
            ASSERT_FALSE(walls.empty());
            if (r.reach < 0) {
                testing::scatter_tiles(grid, rng, r.count);
            } else {
                change_at_reach(grid, walls, rng, r.reach, r.count);
            }
            ASSERT_TRUE(ground.follow(grid));
            EXPECT_EQ(mismatches(ground, grid), 0u);
        }
        // Tiles set behind closed masks leave no version to follow until the masks open again.
        grid.close_move_masks();
        testing::scatter_tiles(grid, rng, 300);
        EXPECT_FALSE(ground.follow(grid));
        grid.open_move_masks();
        ASSERT_TRUE(ground.follow(grid));
        EXPECT_EQ(mismatches(ground, grid), 0u);
        grid.close_move_masks();
    }
}

}  // namespace
}  // namespace zorvane::sim
