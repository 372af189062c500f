#include "sim/grid/distance_field.hpp"

#include "sim/grid/moves.hpp"
#include "sim/testing/grid_painter.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::size_t W = WORLD_W;
constexpr std::size_t H = WORLD_H;

using Scene = testing::StoneGrid;

// The search exactly as described: every candidate neighbour's full move
// list is computed and searched for the tile being expanded.
std::vector<std::uint16_t> reference_rebuild(const Grid& grid, const std::vector<TileCoord>& sources) {
    std::vector<std::uint16_t> dist(kTileCount, 0xFFFF);
    std::deque<TileCoord> queue;
    for (const TileCoord s : sources) {
        if (s.x > 553 || s.y > 311) continue;
        if (!is_open(grid.tile(s.x, s.y))) continue;
        if (!behavior::is_clinging(grid, s.x, s.y) && behavior::valid_surface_moves(grid, s.x, s.y).empty())
            continue;
        if (dist[flat_index(s.x, s.y)] != 0xFFFF) continue;
        dist[flat_index(s.x, s.y)] = 0;
        queue.push_back(s);
    }
    constexpr int kOrder[8][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    while (!queue.empty()) {
        const TileCoord t = queue.front();
        queue.pop_front();
        const std::uint16_t d = dist[flat_index(t.x, t.y)];
        if (d >= 0xFFFE) continue;
        for (const auto& o : kOrder) {
            const auto nx = static_cast<std::int64_t>(t.x) + o[0];
            const auto ny = static_cast<std::int64_t>(t.y) + o[1];
            if (!in_grid(nx, ny)) continue;
            const TileCoord n{static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny)};
            if (dist[flat_index(n.x, n.y)] != 0xFFFF || !is_open(grid.tile(n.x, n.y))) continue;
            if (!behavior::valid_surface_moves(grid, n.x, n.y).contains(t)) continue;
            dist[flat_index(n.x, n.y)] = static_cast<std::uint16_t>(d + 1);
            queue.push_back(n);
        }
    }
    return dist;
}

// Tiles drawn independently: every local arrangement of open surface, dug
// tiles and walls turns up somewhere.
Grid noise_grid(std::uint64_t seed) {
    Grid g = Grid::filled(Tile::Stone);
    core::SimRng rng = core::SimRng::from_seed(seed);
    constexpr Tile kinds[] = {Tile::Air, Tile::Air, Tile::Air, Tile::Tunnel, Tile::Tunnel, Tile::Chamber,
        Tile::Stone, Tile::Grass, Tile::Water, Tile::Sand};
    for (Tile& t : g.tiles) t = kinds[rng.draw_u64() % std::size(kinds)];
    return g;
}

// Sky over a grass line at row 8, soil below, a nest chamber under (277, 40)
// with its entrance shaft, and random-walk tunnels ending in small chambers.
Grid cave_grid(std::uint64_t seed) {
    Scene s;
    s.paint(0, 0, W - 1, 7, Tile::Air)
        .paint(0, 8, W - 1, 8, Tile::Grass)
        .paint(0, 9, W - 1, 30, Tile::Topsoil);
    s.paint(277, 8, 277, 36, Tile::Tunnel).paint(270, 37, 284, 44, Tile::Chamber);
    core::SimRng rng = core::SimRng::from_seed(seed);
    for (int walker = 0; walker < 12; ++walker) {
        std::int64_t x = 20 + static_cast<std::int64_t>(rng.draw_u64() % (W - 40));
        std::int64_t y = walker % 2 == 0 ? 8 : 40;
        for (int step = 0; step < 900; ++step) {
            s.grid.set_tile(static_cast<std::size_t>(x), static_cast<std::size_t>(y), Tile::Tunnel);
            const std::uint64_t r = rng.draw_u64() % 7;
            if (r < 2)
                ++y;
            else if (r == 2 && y > 9)
                --y;
            else if (r < 5)
                --x;
            else
                ++x;
            x = std::clamp<std::int64_t>(x, 1, W - 2);
            y = std::clamp<std::int64_t>(y, 8, H - 2);
        }
        s.paint(static_cast<std::size_t>(x) - 1, static_cast<std::size_t>(y) - 1,
            static_cast<std::size_t>(x) + 1, static_cast<std::size_t>(y), Tile::Chamber);
    }
    return s.grid;
}

std::vector<TileCoord> block_sources(std::uint64_t cx, std::uint64_t cy) {
    std::vector<TileCoord> out;
    for (std::uint64_t y = cy - 4; y <= cy + 4; ++y) {
        for (std::uint64_t x = cx - 4; x <= cx + 4; ++x) out.push_back({x, y});
    }
    return out;
}

std::vector<TileCoord> row_sources(std::uint32_t first, std::uint32_t end) {
    std::vector<TileCoord> out;
    for (std::uint64_t y = first; y < end; ++y) {
        for (std::uint64_t x = 0; x < W; ++x) out.push_back({x, y});
    }
    return out;
}

std::size_t count_reached(const DistField& f) {
    std::size_t n = 0;
    for (std::uint16_t d : f.dist) n += d != kUnreached;
    return n;
}

TEST(DistFields, DefaultIsUnreachedEverywhere) {
    const DistField f;
    ASSERT_EQ(f.dist.size(), kTileCount);
    EXPECT_EQ(count_reached(f), 0u);
}

TEST(DistFields, RebuildMatchesTheLiteralSearch) {
    struct Case {
        const char* name;
        Grid grid;
        std::vector<TileCoord> sources;
    };
    std::vector<TileCoord> scattered;
    core::SimRng rng = core::SimRng::from_seed(99);
    for (int i = 0; i < 200; ++i) scattered.push_back({rng.draw_u64() % 600, rng.draw_u64() % 340});
    const Case cases[] = {
        {"noise, nest block", noise_grid(1), block_sources(277, 40)},
        {"noise, top rows", noise_grid(2), row_sources(0, 8)},
        {"noise, scattered sources with duplicates and strays", noise_grid(3), scattered},
        {"cave, nest block", cave_grid(4), block_sources(277, 40)},
        {"cave, top rows", cave_grid(5), row_sources(0, 8)},
        {"cave, scattered", cave_grid(6), scattered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistField f;
        f.rebuild(c.grid, c.sources);
        const std::vector<std::uint16_t> want = reference_rebuild(c.grid, c.sources);
        ASSERT_EQ(f.dist, want);
        EXPECT_GT(count_reached(f), 100u);
    }
}

TEST(DistFields, RowAndTileSourcesGiveTheSameFieldAsAnExplicitList) {
    const Grid g = cave_grid(8);
    DistField from_list;
    from_list.rebuild(g, row_sources(0, 8));
    DistField from_rows;
    from_rows.rebuild_from_rows(g, 0, 8);
    EXPECT_EQ(from_rows, from_list);

    DistField from_xy;
    std::vector<TileXY> xy;
    for (const TileCoord t : block_sources(277, 40))
        xy.push_back({static_cast<std::uint16_t>(t.x), static_cast<std::uint16_t>(t.y)});
    from_xy.rebuild(g, xy);
    DistField from_coords;
    from_coords.rebuild(g, block_sources(277, 40));
    EXPECT_EQ(from_xy, from_coords);

    // Rows past the grid contribute nothing.
    DistField clipped;
    clipped.rebuild_from_rows(g, 305, 400);
    EXPECT_EQ(clipped.dist, reference_rebuild(g, row_sources(305, 312)));
}

TEST(DistFields, SourcesWithoutAFootholdAreIgnored) {
    Scene s;
    s.paint(0, 0, W - 1, 9, Tile::Air).paint(0, 10, W - 1, 10, Tile::Grass);
    const std::vector<TileCoord> ignored = {
        {100, 20},  // solid
        {600, 5},   // outside the grid
        {100, 3},   // open sky: no wall to cling to and no move
        {5, 400},
    };
    DistField f;
    f.rebuild(s.grid, ignored);
    EXPECT_EQ(count_reached(f), 0u);

    // Rebuilding over a used field starts from scratch.
    f.rebuild(s.grid, std::vector<TileCoord>{{100, 9}});
    EXPECT_EQ(f.at(100, 9), 0);
    f.rebuild(s.grid, ignored);
    EXPECT_EQ(count_reached(f), 0u);
}

TEST(DistFields, OneWayMovesGiveDistancesOnlyTowardTheSource) {
    // Sky over grass: the air tile just above the walkway has no wall, so no
    // ant can step onto it, but an ant there can drop onto the walkway.
    Scene s;
    s.paint(0, 0, W - 1, 9, Tile::Air).paint(0, 10, W - 1, 10, Tile::Grass);
    DistField toward_walkway;
    toward_walkway.rebuild(s.grid, std::vector<TileCoord>{{100, 9}});
    EXPECT_EQ(toward_walkway.at(100, 8), 1);           // drops straight down
    EXPECT_EQ(toward_walkway.at(103, 9), 3);           // walks along
    EXPECT_EQ(toward_walkway.at(103, 8), 4);           // drops, then walks
    EXPECT_EQ(toward_walkway.at(100, 7), kUnreached);  // nothing to stand on, no move

    DistField toward_sky;
    toward_sky.rebuild(s.grid, std::vector<TileCoord>{{100, 8}});
    EXPECT_EQ(toward_sky.at(100, 8), 0);
    EXPECT_EQ(toward_sky.at(100, 9), kUnreached);
    EXPECT_EQ(count_reached(toward_sky), 1u);
}

TEST(DistFields, StepDownAlwaysReachesASource) {
    struct Case {
        const char* name;
        Grid grid;
        std::vector<TileCoord> sources;
    };
    const Case cases[] = {
        {"cave toward the nest", cave_grid(31), block_sources(277, 40)},
        {"noise toward the top rows", noise_grid(32), row_sources(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid& g = c.grid;
        DistField f;
        f.rebuild(g, c.sources);
        // Each reached tile steps onto a move exactly one closer, so by
        // induction the walk from any of them ends on a source.
        std::size_t walked = 0;
        for (std::uint64_t y = 0; y < H; ++y) {
            for (std::uint64_t x = 0; x < W; ++x) {
                const std::uint16_t d = f.at(x, y);
                if (d == kUnreached) continue;
                const std::optional<TileCoord> next = f.step_down(g, x, y);
                if (d == 0) {
                    EXPECT_FALSE(next.has_value());
                    continue;
                }
                ASSERT_TRUE(next.has_value()) << "stuck at (" << x << ", " << y << ")";
                ASSERT_TRUE(behavior::valid_surface_moves(g, x, y).contains(*next));
                ASSERT_EQ(f.at(next->x, next->y), d - 1);
                ++walked;
            }
        }
        EXPECT_GT(walked, 1000u);
    }
}

TEST(DistFields, StepDownTakesTheFirstStrictlyLowerMove) {
    // A tunnel cross: from the centre, up and down both lead one step closer
    // to sources above and below; down comes first in move order.
    Scene s;
    s.paint(50, 40, 50, 60, Tile::Tunnel).paint(45, 50, 55, 50, Tile::Tunnel);
    DistField f;
    f.rebuild(s.grid, std::vector<TileCoord>{{50, 40}, {50, 60}});
    EXPECT_EQ(f.step_down(s.grid, 50, 50), (TileCoord{50, 51}));
    EXPECT_EQ(f.step_down(s.grid, 50, 40), std::nullopt);   // source
    EXPECT_EQ(f.step_down(s.grid, 10, 10), std::nullopt);   // unreached
    EXPECT_EQ(f.step_down(s.grid, 554, 50), std::nullopt);  // outside the grid
}

// Two nests whose galleries met: the nest's chamber at column 85 lies on a gallery (row 30)
// that runs from its own shaft at column 60 to a rival's shaft at column 100, both open to
// the walkway on row 10. From the surface by the rival's shaft, that shaft is the shorter way.
TEST(DistFields, AWayHomeThroughDugGroundKeepsToItsColumns) {
    Scene s = testing::flat_surface();
    s.paint(60, 10, 60, 30, Tile::Tunnel).paint(100, 10, 100, 30, Tile::Tunnel);
    s.paint(60, 30, 100, 30, Tile::Tunnel).paint(83, 31, 87, 33, Tile::Chamber);
    const std::vector<TileXY> home{{85, 33}};
    DistField open;
    open.rebuild(s.grid, home);
    DistField own;
    own.rebuild(s.grid, home, ColumnRange{0, 92});
    EXPECT_EQ(open.step_down(s.grid, 95, 9), (TileCoord{96, 9}));
    EXPECT_NE(open.at(100, 20), kUnreached);
    // Kept to its own columns, the rival's shaft and its end of the gallery are no way home:
    // the walkway leads back over the top to its own shaft.
    EXPECT_EQ(own.step_down(s.grid, 95, 9), (TileCoord{94, 9}));
    // Over the rival's shaft, whose top the gallery below brings nearer home, the way still
    // goes back over the surface, and the surface past the shaft is reached across its mouth.
    for (TileCoord at{103, 9}; own.at(at.x, at.y) != 0;) {
        ASSERT_TRUE(at.x <= 92 || at.y <= 10) << at.x << "," << at.y;
        const std::optional<TileCoord> next = own.step_down(s.grid, at.x, at.y);
        ASSERT_TRUE(next.has_value()) << at.x << "," << at.y;
        at = *next;
    }
    EXPECT_EQ(own.at(103, 9), own.at(100, 9) + 3);
    // On the mouth itself the shaft below reads far nearer home; the step is not down it.
    ASSERT_LT(own.at(100, 11), own.at(100, 10));
    EXPECT_EQ(own.step_down(s.grid, 100, 10), (TileCoord{99, 9}));
    EXPECT_EQ(own.at(95, 9), open.at(25, 9));  // as far as the column mirrored about its shaft
    EXPECT_EQ(own.at(70, 30), open.at(70, 30));
    // An ant already in there is led out by its nearest way, here along the gallery into its
    // own ground, even from the rival's shaft.
    EXPECT_EQ(own.step_down(s.grid, 95, 30), (TileCoord{94, 30}));
    EXPECT_EQ(own.step_down(s.grid, 100, 12), (TileCoord{100, 13}));
    EXPECT_EQ(own.at(100, 12), open.at(100, 12));
    // The whole width is the plain search.
    DistField whole;
    whole.rebuild(s.grid, home, ColumnRange{});
    EXPECT_EQ(whole, open);
}

TEST(DistFields, WalksLongerThanTheLargestDistanceStayUnreached) {
    // One serpentine tunnel through the whole grid, about 86,000 steps long.
    Scene s;
    for (std::size_t y = 0; y < H; y += 2) {
        s.paint(0, y, W - 1, y, Tile::Tunnel);
        if (y + 2 < H) {
            const std::size_t link = (y / 2) % 2 == 0 ? W - 1 : 0;
            s.paint(link, y + 1, link, y + 1, Tile::Tunnel);
        }
    }
    DistField f;
    f.rebuild(s.grid, std::vector<TileCoord>{{0, 0}});
    std::uint16_t deepest = 0;
    std::size_t open_unreached = 0;
    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (f.dist[i] != kUnreached)
            deepest = std::max(deepest, f.dist[i]);
        else if (is_open(s.grid.tiles[i]))
            ++open_unreached;
    }
    EXPECT_EQ(deepest, kMaxDistance);
    EXPECT_GT(open_unreached, 10000u);
    EXPECT_EQ(f.dist, reference_rebuild(s.grid, {{0, 0}}));
}

// A field followed through digs and fills, as a colony's are, holds what a rebuild makes. The
// changes fall round the nest and the surface rows both fields grow from: walls beside open ground
// opened, open tiles filled in, now and then any tile set to any kind or set and put back on
// paper, and a batch past the log of changes the field follows.
TEST(DistFields, AFollowedFieldIsTheRebuiltOne) {
    std::vector<TileXY> home;
    for (std::uint16_t y = 36; y <= 44; ++y) {
        for (std::uint16_t x = 273; x <= 281; ++x) home.push_back({x, y});
    }
    std::vector<TileXY> surface;
    for (std::uint16_t y = 0; y < 8; ++y) {
        for (std::uint16_t x = 0; x < W; ++x) surface.push_back({x, y});
    }
    struct Case {
        const char* name;
        const std::vector<TileXY>* sources;
        ColumnRange ground;
    };
    const Case cases[] = {
        {"home, the whole width", &home, ColumnRange{}},
        {"home, its own ground", &home, ColumnRange{250, 300}},
        {"surface, the whole width", &surface, ColumnRange{}},
        {"surface, its own ground", &surface, ColumnRange{260, 290}},
    };
    for (const Case& c : cases) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
            Grid g = cave_grid(seed);
            g.open_move_masks();
            DistField followed;
            followed.follow(g, *c.sources, c.ground);
            core::SimRng rng = core::SimRng::from_seed(seed * 977);
            for (int round = 0; round < 40; ++round) {
                const bool past_the_log = round == 25;
                const std::uint64_t changes = past_the_log ? 1'100 : 1 + rng.draw_u64() % 4;
                for (std::uint64_t k = 0; k < changes; ++k) {
                    const std::size_t x = 237 + rng.draw_u64() % 80;
                    const std::size_t y = rng.draw_u64() % 80;
                    const std::uint64_t roll = rng.draw_u64() % 10;
                    const Tile now = g.tile(x, y);
                    if (roll == 0) {
                        g.set_tile(x, y, static_cast<Tile>(rng.draw_u64() % kTileKindCount));
                    } else if (roll == 1) {
                        g.note_tile_set_and_restored(x, y);
                    } else if (is_open(now)) {
                        g.set_tile(x, y, roll < 5 ? Tile::Sand : Tile::Subsoil);
                    } else if (now != Tile::Water) {
                        g.set_tile(x, y, roll < 8 ? Tile::Tunnel : Tile::Chamber);
                    }
                }
                // A copy goes on from where the field stood; now and then the masks are closed
                // (the changes stay logged, and the steps are judged from the tiles).
                DistField copy = followed;
                const bool closed = round % 4 == 3;
                if (closed) g.close_move_masks();
                followed.follow(g, *c.sources, c.ground);
                copy.follow(g, *c.sources, c.ground);
                if (closed) g.open_move_masks();
                DistField rebuilt;
                rebuilt.rebuild(g, *c.sources, c.ground);
                ASSERT_EQ(followed.dist, rebuilt.dist) << "round " << round;
                ASSERT_EQ(copy.dist, rebuilt.dist) << "round " << round;
            }
            g.close_move_masks();
            // Tiles changed while the masks are closed leave nothing to follow by: it rebuilds.
            g.set_tile(277, 30, Tile::Stone);
            followed.follow(g, *c.sources, c.ground);
            DistField rebuilt;
            rebuilt.rebuild(g, *c.sources, c.ground);
            EXPECT_EQ(followed.dist, rebuilt.dist);
        }
    }
}

TEST(DistFieldsDeathTest, ReadsOutsideTheFieldAreBrokenInvariants) {
    DistField f;
    EXPECT_EXIT((void)f.at(554, 0), ::testing::ExitedWithCode(101), "distance index outside the field");
    f.dist.resize(10);
    const Grid g = Grid::filled(Tile::Stone);
    EXPECT_EXIT(
        (void)f.step_down(g, 100, 100), ::testing::ExitedWithCode(101), "distance index outside the field");
    Grid short_grid = Grid::filled(Tile::Stone);
    short_grid.tiles.pop_back();
    EXPECT_EXIT(f.rebuild_from_rows(short_grid, 0, 8), ::testing::ExitedWithCode(101),
        "grid is not the size of the world");
}

}  // namespace
}  // namespace zorvane::sim
