/*
 * Checks the ants' surface-move rules on the tile grid. It covers which open tiles give a
 * foothold, which neighbouring tiles a move may reach and in what order, how positions in eighths
 * of a tile map to tile coordinates of several widths, and how Chebyshev distances behave far off
 * the grid. A hand-written reference_moves judges moves from the tiles alone.
 * expect_reference_moves compares that reference, and a bit mask built from it, with the lookups
 * on every tile while the grid's cached move masks are open, closed, copied, moved or patched
 * after changes. Further tests fix when the tile version changes and which misuses end the process
 * with exit code 101.
 */
#include "sim/grid/moves.hpp"

#include "sim/testing/grid_painter.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using behavior::MoveList;

using Scene = testing::StoneGrid;

using testing::flat_surface;

// Copies the moves out in their original order so that gtest can compare and print them as a plain
// vector.
std::vector<TileCoord> as_vector(const MoveList& m) { return {m.begin(), m.end()}; }

TEST(BehaviorFootholds, ClingingNeedsAnOpenTileNextToAWall) {
    Scene s = flat_surface();
    // Sets a pocket of air at the left edge, a water tile with sky below it at x 300, and a tunnel
    // at (200, 30) with air to its left, so that each case below isolates one rule.
    s.paint(0, 0, 2, 5, Tile::Air).at(300, 3, Tile::Water).at(200, 30, Tile::Tunnel).at(199, 30, Tile::Air);
    // Opens the rows above and below the tunnel and its right side, so the tunnel has open tiles
    // on all eight sides, while the air at (199, 29) keeps the stone above it.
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
    // Left is listed before right. Down and up are absent because grass is solid and (100, 8) has
    // no wall beside it.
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
    // In a shaft one tile wide, the tiles above and below cling to the stone at their sides, and
    // down is listed before up.
    EXPECT_EQ(as_vector(behavior::valid_surface_moves(s.grid, 50, 30)),
        (std::vector<TileCoord>{{50, 31}, {50, 29}}));
    // At the top of the shaft the tile above is stone, so only down remains.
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
        // The first four cases show that between two surface tiles both corners must be walls. The
        // last four show that once either end is a tunnel or chamber, one wall is enough.
        EXPECT_EQ(behavior::valid_surface_moves(s.grid, 20, 20).contains({21, 21}), c.allowed);
    }
}

TEST(BehaviorMoves, OutsideTheGridThereAreNoMoves) {
    const Scene s = flat_surface();
    // 554 and 312 lie just past the last column 553 and the last row 311 used elsewhere in these
    // tests.
    EXPECT_TRUE(behavior::valid_surface_moves(s.grid, 554, 9).empty());
    EXPECT_TRUE(behavior::valid_surface_moves(s.grid, 9, 312).empty());
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // With the largest coordinate, adding one would wrap to 0, a tile inside the grid; the result
    // must still be empty.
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
    // Each case fixes one x in eighths of a tile, with y at 8, which is tile 1. The unsigned forms
    // floor and then saturate at 0 and at their width, floored_tile keeps the sign in 64 bits, and
    // truncated_tile_i32 rounds toward zero and saturates to 32 signed bits. For -12: -12 / 8 =
    // -1.5, floored -2, truncated -1, unsigned 0. For 524292: 524292 / 8 = 65536.5 gives 65536,
    // one past the 16-bit table's 65535.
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
        // The 16-bit coordinate taken from the 32-bit tile must match the one taken straight from
        // the position, so saturating in two steps loses nothing.
        EXPECT_EQ(tile_xy_of(tile32_of(p)), tile_xy_of(p));
        EXPECT_EQ(floored_tile(c.v), c.floored);
        EXPECT_EQ(truncated_tile_i32(c.v), c.truncated32);
    }
}

TEST(TileOfPosition, FlooringBeforeSaturatingChangesNothing) {
    // The unsigned tiles were once written both ways, floor(v / 8) and v * 0.125
    // truncated; over every kind of float they are the same tile.
    core::SimRng rng = core::SimRng::from_seed(7);
    // The first 10 000 draws reinterpret random bits as floats, so NaNs, infinities, subnormals
    // and huge values all occur. The rest are ordinary values between about -5000 and 5000
    // eighths.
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
    // kClamp is 2^61 - 1, the bound chebyshev_clamped puts on each coordinate before subtracting.
    // For the largest tile against (2, 9) that yields kClamp - 2, not kClamp.
    constexpr std::uint64_t kClamp = (std::uint64_t{1} << 61) - 1;
    struct Case {
        const char* name;
        TileCoord a;
        TileXY b;
        std::uint64_t exact;
        std::int64_t clamped;
        std::int64_t i32;  // of `a` saturated to 32 bits
    };
    // i32 reads `a` as signed after saturating it to 32 bits. 2^31 becomes -2^31, whose distance
    // to 5 is 2^31 + 5 = 2 147 483 653. Both 2^62 and kU64 saturate to kU32, which reads as -1, so
    // the largest tile is (-1, -1) against (2, 9), giving 10, and 2^62 against 0 gives 1, leaving
    // 3 from the rows.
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
        // Saturates a 64-bit coordinate at the 32-bit maximum rather than cutting off its high
        // bits.
        const auto sat32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v < kU32 ? v : kU32); };
        EXPECT_EQ(chebyshev_i32(Tile32{sat32(c.a.x), sat32(c.a.y)}, c.b), c.i32);
    }
}

TEST(BehaviorMovesDeathTest, BrokenShapesAreFatal) {
    // Both shapes the lookups depend on are checked: the tile vector must hold the whole world,
    // and a move list has room for exactly eight moves, one per neighbour.
    Grid short_grid = Grid::filled(Tile::Stone);
    short_grid.tiles.resize(100);
    EXPECT_EXIT((void)behavior::valid_surface_moves(short_grid, 5, 5), ::testing::ExitedWithCode(101),
        "grid is not the size of the world");
    MoveList full;
    for (int k = 0; k < 8; ++k) full.push_back({1, 1});
    EXPECT_EXIT(
        full.push_back({1, 1}), ::testing::ExitedWithCode(101), "move list holds at most eight moves");
}

// ---- Move masks ----------------------------------------------------------------

// The moves as first written, judged on the tiles alone: the reference every
// lookup of the masks must reproduce, move for move and in the same order.
MoveList reference_moves(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    MoveList moves;
    // Off-grid positions, including one past the last column or row, have no moves.
    if (x >= WORLD_W || y >= WORLD_H) return moves;
    // Off-grid tiles are never solid, so the grid's edge gives no foothold.
    const auto solid = [&](std::int64_t tx, std::int64_t ty) {
        return in_grid(tx, ty) && is_solid(grid.tiles[flat_index(tx, ty)]);
    };
    // Callers check in_grid first, since this reads the tile itself. A foothold is an open tile
    // with a solid tile on one of its four sides.
    const auto clinging = [&](std::int64_t tx, std::int64_t ty) {
        return is_open(grid.tiles[flat_index(tx, ty)]) &&
               (solid(tx, ty + 1) || solid(tx, ty - 1) || solid(tx - 1, ty) || solid(tx + 1, ty));
    };
    const auto ix = static_cast<std::int64_t>(x);
    const auto iy = static_cast<std::int64_t>(y);
    // Whether the ant stands in a dug tile decides how strict the diagonal rule below is.
    const bool here_dug = is_tunnel_or_chamber(grid.tiles[flat_index(x, y)]);
    // The first four offsets are the orthogonal moves (down, up, left, right) and the last four
    // the diagonals. The result keeps this order, and the lookups must reproduce it.
    constexpr std::int64_t kOrder[8][2] = {
        {0, 1}, {0, -1}, {-1, 0}, {1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (std::size_t k = 0; k < 8; ++k) {
        const std::int64_t nx = ix + kOrder[k][0];
        const std::int64_t ny = iy + kOrder[k][1];
        if (!in_grid(nx, ny) || !clinging(nx, ny)) continue;
        // A diagonal also needs its corner tiles. side is the tile in the target's column on the
        // ant's row, and vertical is the tile in the ant's column on the target's row.
        if (k >= 4) {
            const bool side = solid(nx, iy);
            const bool vertical = solid(ix, ny);
            const bool both_surface = !here_dug && !is_tunnel_or_chamber(grid.tiles[flat_index(nx, ny)]);
            // Between two surface tiles both corners must be solid; if either end is a tunnel or
            // chamber, one solid corner is enough.
            if (both_surface ? !(side && vertical) : !(side || vertical)) continue;
        }
        moves.push_back({static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny)});
    }
    return moves;
}

// Every tile of the grid, plus a few outside it, against the reference; the
// first difference is reported.
void expect_reference_moves(const Grid& grid, const char* when) {
    SCOPED_TRACE(when);
    // The count of open tiles is compared only when the masks report one; after a change made
    // while closed it is unknown.
    if (const std::optional<std::size_t> open = grid.move_masks.open_tiles()) {
        EXPECT_EQ(
            *open, static_cast<std::size_t>(std::count_if(grid.tiles.begin(), grid.tiles.end(), is_open)));
    }
    // The loops run to WORLD_W and WORLD_H inclusive, so the column and row just past the grid are
    // checked too; they must give no moves and an empty mask.
    for (std::uint64_t y = 0; y <= WORLD_H; ++y) {
        for (std::uint64_t x = 0; x <= WORLD_W; ++x) {
            const MoveList want = reference_moves(grid, x, y);
            const MoveList got = behavior::valid_surface_moves(grid, x, y);
            // Only the first differing tile is reported, so a broken mask yields one failure, not
            // one per tile.
            if (as_vector(got) != as_vector(want)) {
                ADD_FAILURE() << "moves of (" << x << ", " << y << ") differ";
                return;
            }
            // Bit k of the expected mask stands for the kth offset of kSurfaceMoveOrder. Adding a
            // negative offset at coordinate 0 wraps to a huge value that no move list contains, so
            // edge tiles get no stray bits.
            std::uint8_t bits = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                const TileCoord m{
                    x + static_cast<std::uint64_t>(std::int64_t{behavior::kSurfaceMoveOrder[k].dx}),
                    y + static_cast<std::uint64_t>(std::int64_t{behavior::kSurfaceMoveOrder[k].dy})};
                if (want.contains(m)) bits = static_cast<std::uint8_t>(bits | 1u << k);
            }
            if (behavior::surface_move_mask(grid, x, y) != bits) {
                ADD_FAILURE() << "mask of (" << x << ", " << y << ") differs";
                return;
            }
        }
    }
}

TEST(BehaviorMoveMasks, OpenMasksFollowEveryChangeOfRandomGround) {
    // Each seed gives a different cave, and the stream of changes is seeded apart from it.
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Grid grid = testing::random_cave_grid(seed);
        core::SimRng rng = core::SimRng::from_seed(seed + 100);
        // Before any open, the lookups must already agree with the reference by judging the tiles
        // directly.
        expect_reference_moves(grid, "closed, never built");
        grid.open_move_masks();
        ASSERT_TRUE(grid.move_masks.usable());
        expect_reference_moves(grid, "first open");
        // Changes while open go through set_tile, at the edges too.
        testing::scatter_tiles(grid, rng, 3'000);
        // Columns 0, 1 and the last, on the top and bottom rows, cover tiles whose neighbourhoods
        // are cut by the grid's edges.
        for (const std::size_t x : {std::size_t{0}, std::size_t{1}, std::size_t{WORLD_W - 1}}) {
            grid.set_tile(x, 0, Tile::Air);
            grid.set_tile(x, WORLD_H - 1, Tile::Tunnel);
        }
        expect_reference_moves(grid, "set while open");
        grid.close_move_masks();
        // Closed, tiles change through set_tile or are written directly and announced;
        // a few changes are patched on the next open, many make it judge the grid afresh.
        for (const std::size_t count : {std::size_t{40}, std::size_t{20'000}}) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = rng.draw_u64() % kTileCount;
                const Tile t = testing::random_tile_kind(rng);
                // Half the writes go through set_tile and half straight into tiles.
                // note_tiles_rewritten must then come before the next open; in the unoptimised
                // build the death test below shows an unannounced write is fatal.
                if (k % 2 == 0) {
                    grid.set_tile(i % WORLD_W, i / WORLD_W, t);
                } else {
                    grid.tiles[i] = t;
                }
            }
            grid.note_tiles_rewritten();
            expect_reference_moves(grid, "written while closed");
            grid.open_move_masks();
            expect_reference_moves(grid, "reopened");
            grid.close_move_masks();
        }
    }
}

TEST(BehaviorMoveMasks, CopiesStartClosedAndMovesTakeThemAlong) {
    Grid grid = testing::random_cave_grid(7);
    grid.open_move_masks();
    grid.open_move_masks();  // opens nest
    grid.close_move_masks();
    // One open is still outstanding after the nested pair, so the masks remain usable.
    EXPECT_TRUE(grid.move_masks.usable());

    Grid copy = grid;
    // A copy never shares masks: it starts closed and must open its own.
    EXPECT_FALSE(copy.move_masks.usable());
    EXPECT_EQ(copy, grid);  // the masks are no part of the grid's value

    Grid moved = std::move(grid);
    // Moving hands over the masks and their outstanding open; the moved-from grid is left without
    // usable masks.
    EXPECT_TRUE(moved.move_masks.usable());
    EXPECT_FALSE(grid.move_masks.usable());  // NOLINT(bugprone-use-after-move): the move empties it
    core::SimRng rng = core::SimRng::from_seed(8);
    testing::scatter_tiles(moved, rng, 500);
    expect_reference_moves(moved, "moved and changed");

    // Copied onto an open grid, the masks are forgotten and lookups judge the
    // tiles until the grid is opened again from closed.
    Grid target = testing::random_cave_grid(9);
    target.open_move_masks();
    target = copy;
    EXPECT_FALSE(target.move_masks.usable());
    expect_reference_moves(target, "copied onto an open grid");
    // The opens still standing on target and on moved are closed so that each ends balanced.
    target.close_move_masks();
    moved.close_move_masks();
}

TEST(BehaviorMoveMasks, TheTileVersionChangesWithTheTilesAndOnlyWithThem) {
    Grid grid = testing::random_cave_grid(11);
    EXPECT_FALSE(grid.tile_version()) << "no masks built yet";
    grid.open_move_masks();
    const std::optional<TileVersion> first = grid.tile_version();
    ASSERT_TRUE(first);
    grid.close_move_masks();
    grid.open_move_masks();
    EXPECT_EQ(grid.tile_version(), first) << "reopened with no tile changed";

    // The other kind always differs from the tile's current one, so setting it below is a real
    // change.
    const Tile was = grid.tile(40, 40);
    const Tile other = was == Tile::Clay ? Tile::Air : Tile::Clay;
    grid.set_tile(40, 40, was);
    EXPECT_EQ(grid.tile_version(), first) << "a tile set to what it was";
    grid.set_tile(40, 40, other);
    const std::optional<TileVersion> open_change = grid.tile_version();
    ASSERT_TRUE(open_change);
    EXPECT_NE(open_change, first) << "set while open";
    grid.close_move_masks();

    grid.set_tile(40, 40, was);
    EXPECT_FALSE(grid.tile_version()) << "set while closed: unknown until the next open";
    EXPECT_FALSE(grid.move_masks.open_tiles()) << "and so is how many tiles are open";
    grid.open_move_masks();
    const std::optional<TileVersion> reopened = grid.tile_version();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, open_change);
    EXPECT_NE(reopened, first) << "back to the first tiles, but by a change: a new version";
    grid.close_move_masks();

    grid.note_tiles_rewritten();
    EXPECT_FALSE(grid.tile_version());
    grid.open_move_masks();
    EXPECT_EQ(grid.tile_version(), reopened) << "announced, but nothing differs";
    grid.close_move_masks();

    Grid copy = grid;
    EXPECT_FALSE(copy.tile_version()) << "a copy builds its own masks";
    copy.open_move_masks();
    ASSERT_TRUE(copy.tile_version());
    EXPECT_NE(copy.tile_version(), grid.tile_version()) << "no two builds share a version";
    copy.close_move_masks();
    const std::optional<TileVersion> before_move = grid.tile_version();
    Grid moved = std::move(grid);
    EXPECT_EQ(moved.tile_version(), before_move) << "a move takes the masks along";
}

// A tile set to another kind and back on paper leaves what the two set_tile calls leave: the
// tiles, the masks and how many tiles are open, the version, and the changes logged, open or closed.
TEST(BehaviorMoveMasks, ATileSetAndRestoredOnPaperLeavesWhatSetTileDoes) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        Grid by_hand = testing::random_cave_grid(13);
        Grid on_paper = by_hand;
        by_hand.open_move_masks();
        on_paper.open_move_masks();
        if (!open) {
            by_hand.close_move_masks();
            on_paper.close_move_masks();
        }
        // (40, 40) appears twice, so a tile noted a second time must log again just like a second
        // pair of set_tile calls. (0, 0) and (553, 311) reach opposite corners of the grid.
        for (const TileXY t : {TileXY{40, 40}, TileXY{0, 0}, TileXY{553, 311}, TileXY{40, 40}}) {
            const Tile was = by_hand.tile(t.x, t.y);
            // Tunnel and clay are different kinds, so each pair is a true change followed by a
            // true restore.
            by_hand.set_tile(t.x, t.y, was == Tile::Tunnel ? Tile::Clay : Tile::Tunnel);
            by_hand.set_tile(t.x, t.y, was);
            on_paper.note_tile_set_and_restored(t.x, t.y);
        }
        EXPECT_EQ(on_paper.tiles, by_hand.tiles);
        EXPECT_EQ(on_paper.tile_version().has_value(), by_hand.tile_version().has_value());
        EXPECT_EQ(on_paper.move_masks.open_tiles(), by_hand.move_masks.open_tiles());
        const std::uint64_t changes = by_hand.move_masks.change_count();
        EXPECT_EQ(on_paper.move_masks.change_count(), changes);
        for (std::uint64_t n = 0; n < changes; ++n) {
            EXPECT_EQ(on_paper.move_masks.changed_tile(n), by_hand.move_masks.changed_tile(n));
            // Only the paper change says the tile came back.
            EXPECT_EQ(
                on_paper.move_masks.changed_and_back(n), on_paper.move_masks.changed_tile(n).has_value());
            EXPECT_FALSE(by_hand.move_masks.changed_and_back(n));
        }
        if (open) {
            // Only the open grid is compared with the reference; both grids are then closed to
            // balance their opens.
            expect_reference_moves(on_paper, "set and restored on paper");
            on_paper.close_move_masks();
            by_hand.close_move_masks();
        }
    }
}

TEST(BehaviorMoveMasksDeathTest, UnbalancedOrBypassedMasksAreFatal) {
    Grid grid = Grid::filled(Tile::Stone);
    EXPECT_EXIT(
        grid.close_move_masks(), ::testing::ExitedWithCode(101), "move masks closed more often than opened");
    Grid short_grid = Grid::filled(Tile::Stone);
    short_grid.tiles.resize(100);
    EXPECT_EXIT(
        short_grid.open_move_masks(), ::testing::ExitedWithCode(101), "grid is not the size of the world");
#ifndef NDEBUG
    // Checked where the tests run unoptimised: a tile written past set_tile
    // while the masks were open.
    grid.open_move_masks();
    grid.tiles[flat_index(5, 5)] = Tile::Air;
    EXPECT_EXIT(
        grid.close_move_masks(), ::testing::ExitedWithCode(101), "tiles changed behind open move masks");
    // ... and one written past set_tile while they were closed, unannounced.
    Grid closed = Grid::filled(Tile::Stone);
    closed.open_move_masks();
    closed.close_move_masks();
    closed.tiles[flat_index(5, 5)] = Tile::Air;
    EXPECT_EXIT(
        closed.open_move_masks(), ::testing::ExitedWithCode(101), "tiles changed behind the move masks");
#endif
}

}  // namespace
}  // namespace zorvane::sim
