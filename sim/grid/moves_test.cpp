#include "sim/grid/moves.hpp"

#include "sim/testing/grid_painter.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zorvane::sim {
namespace {

using behavior::MoveList;

using Scene = testing::StoneGrid;

using testing::flat_surface;

std::vector<TileCoord> as_vector(const MoveList& m) { return {m.begin(), m.end()}; }

TEST(BehaviorFootholds, ClingingNeedsAnOpenTileNextToAWall) {
    Scene s = flat_surface();
    s.paint(0, 0, 2, 5, Tile::Air).at(300, 3, Tile::Water).at(200, 30, Tile::Tunnel).at(199, 30, Tile::Air);
    s.paint(199, 29, 201, 29, Tile::Air).paint(199, 31, 201, 31, Tile::Air).at(201, 30, Tile::Air);
    struct Case {
        const char* name;
        std::uint64_t x;
        std::uint64_t y;
        bool clinging;
    };
    const Case cases[] = {
        {"air with grass below", 100, 9, true},
        {"air in open sky", 100, 5, false},
        {"air under water", 300, 4, true},
        {"grid edge is not a wall", 0, 3, false},
        {"solid tile", 100, 10, false},
        {"water is solid, not open", 300, 3, false},
        {"tunnel with open sides", 200, 30, false},
        {"air below stone", 199, 29, true},
        {"outside the grid", 554, 5, false},
        {"far outside the grid", std::numeric_limits<std::uint64_t>::max(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(behavior::is_clinging(s.grid, c.x, c.y), c.clinging);
    }
}

TEST(BehaviorFootholds, TraversableWhereAnAntCanClingOrStep) {
    const Scene s = flat_surface();
    struct Case {
        const char* name;
        std::uint64_t x;
        std::uint64_t y;
        bool traversable;
    };
    const Case cases[] = {
        {"walkway", 100, 9, true},
        {"just above the walkway: can drop onto it", 100, 8, true},
        {"high sky: no wall, no move", 100, 7, false},
        {"grass", 100, 10, false},
        {"outside", 100, 312, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(behavior::is_ant_traversable(s.grid, c.x, c.y), c.traversable);
    }
}

TEST(BehaviorMoves, FlatSurfaceOffersLeftThenRight) {
    const Scene s = flat_surface();
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 100, 9)),
        (std::vector<TileCoord>{{99, 9}, {101, 9}}));
    // At the grid's edge the missing side is simply absent.
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 0, 9)), (std::vector<TileCoord>{{1, 9}}));
    // From just above the walkway the only way is down.
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 100, 8)), (std::vector<TileCoord>{{100, 9}}));
}

TEST(BehaviorMoves, OneWideShaftOffersDownThenUp) {
    Scene s;
    s.paint(50, 20, 50, 40, Tile::Tunnel);
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 50, 30)),
        (std::vector<TileCoord>{{50, 31}, {50, 29}}));
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 50, 20)), (std::vector<TileCoord>{{50, 21}}));
}

TEST(BehaviorMoves, ChamberCentreAndCornerMoves) {
    // A 3 x 3 chamber. From the centre the four orthogonal tiles cling to the
    // walls; each diagonal's corner tiles are chamber, and a dug tile needs at
    // least one of them to be a wall, so no diagonal.
    Scene s;
    s.paint(10, 10, 12, 12, Tile::Chamber);
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 11, 11)),
        (std::vector<TileCoord>{{11, 12}, {11, 10}, {10, 11}, {12, 11}}));
    // From a corner the centre is no foothold (no wall beside it), so only the
    // moves along the walls remain.
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 10, 10)),
        (std::vector<TileCoord>{{10, 11}, {11, 10}}));
}

TEST(BehaviorMoves, DiagonalsNeedWallsAtTheirCorners) {
    // The ant at (20, 20) looks at down-right (21, 21); the corner tiles are
    // (21, 20) and (20, 21). Everything else around is Stone, so the candidate
    // always clings.
    struct Case {
        const char* name;
        Tile here;
        Tile there;
        bool side_wall;
        bool below_wall;
        bool allowed;
    };
    const Case cases[] = {
        {"open surface, both corners walls", Tile::Air, Tile::Air, true, true, true},
        {"open surface, one corner open", Tile::Air, Tile::Air, true, false, false},
        {"open surface, other corner open", Tile::Air, Tile::Air, false, true, false},
        {"open surface, no wall", Tile::Air, Tile::Air, false, false, false},
        {"from a tunnel, one wall", Tile::Tunnel, Tile::Air, false, true, true},
        {"into a chamber, one wall", Tile::Air, Tile::Chamber, true, false, true},
        {"tunnel to tunnel, no wall", Tile::Tunnel, Tile::Tunnel, false, false, false},
        {"tunnel to tunnel, both walls", Tile::Tunnel, Tile::Tunnel, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.at(20, 20, c.here).at(21, 21, c.there);
        s.at(21, 20, c.side_wall ? Tile::Stone : Tile::Tunnel)
            .at(20, 21, c.below_wall ? Tile::Stone : Tile::Tunnel);
        EXPECT_EQ(behavior::valid_surface_moves(s.grid, 20, 20).contains({21, 21}), c.allowed);
    }
}

TEST(BehaviorMoves, OutsideTheGridThereAreNoMoves) {
    const Scene s = flat_surface();
    EXPECT_TRUE(behavior::valid_surface_moves(s.grid, 554, 9).empty());
    EXPECT_TRUE(behavior::valid_surface_moves(s.grid, 9, 312).empty());
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(behavior::valid_surface_moves(s.grid, huge, huge).empty());
}

TEST(TileOfPosition, TheWidthsAgreeAndTheSignedFormsDifferOnlyLeftOfTheGrid) {
    constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint32_t kU32 = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        float v;  // eighths of a tile
        std::uint64_t wide;
        std::uint32_t tile32;
        std::uint16_t table;
        std::int64_t floored;
        std::int64_t truncated32;
    };
    const Case cases[] = {
        {"the first tile", 0.0f, 0, 0, 0, 0, 0},
        {"the end of a tile", 15.9f, 1, 1, 1, 1, 1},
        {"just left of the grid: floored is -1", -0.5f, 0, 0, 0, -1, 0},
        {"a tile and a half left: truncated is -1", -12.0f, 0, 0, 0, -2, -1},
        {"past 16 bits: the table saturates", 524'292.0f, 65'536, 65'536, 65'535, 65'536, 65'536},
        {"2^31 tiles: 32 signed bits saturate", 17'179'869'184.0f, 2'147'483'648, 2'147'483'648, 65'535,
            2'147'483'648, kI32Max},
        {"2^32 tiles: 32 bits saturate", 34'359'738'368.0f, 4'294'967'296, kU32, 65'535, 4'294'967'296,
            kI32Max},
        {"huge", 1.0e30f, kU64, kU32, 65'535, kI64Max, kI32Max},
        {"infinity", std::numeric_limits<float>::infinity(), kU64, kU32, 65'535, kI64Max, kI32Max},
        {"minus infinity", -std::numeric_limits<float>::infinity(), 0, 0, 0, kI64Min, kI32Min},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2f p{c.v, 8.0f};
        EXPECT_EQ(tile_of(p), (TileCoord{c.wide, 1}));
        EXPECT_EQ(tile32_of(p), (Tile32{c.tile32, 1}));
        EXPECT_EQ(tile_xy_of(p), (TileXY{c.table, 1}));
        EXPECT_EQ(tile_xy_of(tile32_of(p)), tile_xy_of(p));
        EXPECT_EQ(floored_tile(c.v), c.floored);
        EXPECT_EQ(truncated_tile_i32(c.v), c.truncated32);
    }
}

TEST(TileOfPosition, FlooringBeforeSaturatingChangesNothing) {
    // The unsigned tiles were once written both ways, floor(v / 8) and v * 0.125
    // truncated; over every kind of float they are the same tile.
    core::SimRng rng = core::SimRng::from_seed(7);
    for (int k = 0; k < 20'000; ++k) {
        const auto bits = static_cast<std::uint32_t>(rng.draw_u64());
        const float v = k < 10'000 ? std::bit_cast<float>(bits) : (rng.unit_f32() - 0.5f) * 10'000.0f;
        SCOPED_TRACE(v);
        const Vec2f p{v, v};
        EXPECT_EQ(tile_xy_of(p).x, core::sat_cast<std::uint16_t>(std::floor(v / 8.0f)));
        EXPECT_EQ(tile32_of(p).x, core::sat_cast<std::uint32_t>(std::floor(v / 8.0f)));
        EXPECT_EQ(tile_of(p).x, core::sat_cast<std::uint64_t>(std::floor(v / 8.0f)));
    }
}

TEST(TileDistances, TheSignedFormsDifferOnlyFarOffTheGrid) {
    constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint32_t kU32 = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t kClamp = (std::uint64_t{1} << 61) - 1;
    struct Case {
        const char* name;
        TileCoord a;
        TileXY b;
        std::uint64_t exact;
        std::int64_t clamped;
        std::int64_t i32;  // of `a` saturated to 32 bits
    };
    const Case cases[] = {
        {"the same tile", {40, 7}, {40, 7}, 0, 0, 0},
        {"the larger gap counts", {10, 20}, {13, 18}, 3, 3, 3},
        {"across the whole grid", {0, 311}, {553, 0}, 553, 553, 553},
        {"from 2^31 a 32-bit coordinate reads as negative", {std::uint64_t{1} << 31, 0}, {5, 0},
            2'147'483'643, 2'147'483'643, 2'147'483'653},
        {"the largest 32-bit tile reads as -1", {kU32, 0}, {0, 0}, kU32, kU32, 1},
        {"past the clamp", {std::uint64_t{1} << 62, 3}, {0, 0}, std::uint64_t{1} << 62,
            static_cast<std::int64_t>(kClamp), 3},
        {"the largest tile", {kU64, kU64}, {2, 9}, kU64 - 2, static_cast<std::int64_t>(kClamp - 2), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TileCoord b{c.b.x, c.b.y};
        EXPECT_EQ(chebyshev(c.a, b), c.exact);
        EXPECT_EQ(chebyshev(b, c.a), c.exact);
        EXPECT_EQ(chebyshev_clamped(c.a, c.b), c.clamped);
        const auto sat32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v < kU32 ? v : kU32); };
        EXPECT_EQ(chebyshev_i32(Tile32{sat32(c.a.x), sat32(c.a.y)}, c.b), c.i32);
    }
}

TEST(BehaviorMovesDeathTest, BrokenShapesAreFatal) {
    Grid short_grid = Grid::filled(Tile::Stone);
    short_grid.tiles.resize(100);
    EXPECT_EXIT((void)behavior::valid_surface_moves(short_grid, 5, 5), ::testing::ExitedWithCode(101),
        "grid is not the size of the world");
    MoveList full;
    for (int k = 0; k < 8; ++k) full.push_back({1, 1});
    EXPECT_EXIT(
        full.push_back({1, 1}), ::testing::ExitedWithCode(101), "move list holds at most eight moves");
}

}  // namespace
}  // namespace zorvane::sim
