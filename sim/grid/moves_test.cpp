#include "sim/grid/moves.hpp"

#include "sim/testing/grid_painter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::size_t W = WORLD_W;

using behavior::MoveList;

// Paints rectangles (inclusive corners) on a Stone-filled grid.
struct Scene : testing::GridPainter<Scene> {
    Grid grid = Grid::filled(Tile::Stone);
    Grid& painted_grid() { return grid; }
};

// Sky in rows 0..9, a grass walkway at row 10, stone below.
Scene flat_surface() {
    Scene s;
    s.paint(0, 0, W - 1, 9, Tile::Air).paint(0, 10, W - 1, 10, Tile::Grass);
    return s;
}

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
