/*
 * Checks OpenRegions' incremental labelling against plain_count, a flood fill from scratch, both
 * after a rebuild and after tile edits. Scene paints an air band over stone, rebuilds, and then
 * passes each tile it sets to tile_changed at once. A table of cases gives the counted regions
 * expected before and after each edit. Random batches of edits are reported only after the whole
 * batch is set, and rebuild alone is checked on random cave grids.
 */
#include "sim/grid/open_regions.hpp"

#include "sim/testing/grid_painter.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim {
namespace {

// A region counts from 9 tiles spanning 3 columns and 3 rows, so a 3x3 chamber counts exactly,
// while a 2x5 one (10 tiles) does not.
constexpr std::size_t kMinTiles = 9;
constexpr std::uint32_t kMinSpan = 3;

struct PlainCount {
    std::size_t regions = 0;
    std::uint64_t counted = 0;
};

// Every open region filled from scratch, the way the count was first written.
PlainCount plain_count(const std::vector<Tile>& tiles) {
    // A tile is marked when pushed, not when popped, so no tile enters the stack twice and each
    // open tile lands in exactly one region.
    std::vector<std::uint8_t> seen(kTileCount, 0);
    std::vector<std::size_t> stack;
    PlainCount out;
    for (std::size_t start = 0; start < kTileCount; ++start) {
        if (seen[start] != 0 || !is_open(tiles[start])) continue;
        seen[start] = 1;
        stack.push_back(start);
        std::size_t size = 0;
        // The bounds start past the far corner so that the first tile popped sets all four.
        std::size_t x0 = WORLD_W;
        std::size_t y0 = WORLD_H;
        std::size_t x1 = 0;
        std::size_t y1 = 0;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            ++size;
            const std::size_t x = i % WORLD_W;
            const std::size_t y = i / WORLD_W;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
            const auto visit = [&](std::size_t n) {
                if (seen[n] == 0 && is_open(tiles[n])) {
                    seen[n] = 1;
                    stack.push_back(n);
                }
            };
            // Guards use x and y rather than the flat index, so a tile at a row's end never
            // reaches the next row's first tile through i + 1.
            if (y > 0) visit(i - WORLD_W);
            if (y + 1 < WORLD_H) visit(i + WORLD_W);
            if (x > 0) visit(i - 1);
            if (x + 1 < WORLD_W) visit(i + 1);
        }
        // Every open region adds to regions, the sky band included; only those passing the size
        // and span test add to counted.
        ++out.regions;
        if (size >= kMinTiles && x1 - x0 + 1 >= kMinSpan && y1 - y0 + 1 >= kMinSpan) ++out.counted;
    }
    return out;
}

void expect_plain(const OpenRegions& r, const Grid& g) {
    const PlainCount plain = plain_count(g.tiles);
    EXPECT_EQ(r.counted(), plain.counted);
    EXPECT_EQ(r.regions(), plain.regions);
}

// A sky over stone, and one edit of a tile at a time followed as a tick follows it.
struct Scene : testing::GridPainter<Scene> {
    // Rows 0 to 9 of air across the whole width form one sky region that counts, so each case's
    // expected count includes 1 for it.
    Grid grid = Grid::filled(Tile::Stone);
    OpenRegions regions{kMinTiles, kMinSpan};
    Grid& painted_grid() { return grid; }

    Scene() {
        paint(0, 0, WORLD_W - 1, 9, Tile::Air);
        regions.rebuild(grid.tiles);
    }
    // The grid must already hold the new tile when tile_changed reads it, hence set_tile first.
    Scene& set(std::size_t x, std::size_t y, Tile t) {
        grid.set_tile(x, y, t);
        regions.tile_changed(grid.tiles, flat_index(x, y));
        return *this;
    }
};

TEST(OpenRegions, EachWayATileChangesARegionMatchesTheFullCount) {
    struct Case {
        const char* name;
        void (*build)(Scene&);  // painted before the rebuild
        void (*edit)(Scene&);   // followed tile by tile
        std::uint64_t before;
        std::uint64_t after;
    };
    const Case cases[] = {
        {"a corridor dug through joins two chambers into one",
            [](Scene& s) { s.paint(100, 50, 102, 52, Tile::Chamber).paint(106, 50, 108, 52, Tile::Chamber); },
            [](Scene& s) {
                // Two 3x3 chambers and the sky give 3; once the third tunnel tile lands the
                // chambers are one region, giving 2.
                s.set(103, 51, Tile::Tunnel).set(104, 51, Tile::Tunnel).set(105, 51, Tile::Tunnel);
            },
            3, 2},
        {"a shaft dug up to the sky joins a chamber to it",
            [](Scene& s) { s.paint(200, 40, 204, 44, Tile::Chamber).paint(202, 11, 202, 39, Tile::Tunnel); },
            [](Scene& s) { s.set(202, 10, Tile::Tunnel); }, 2, 1},
        {"a filled waist cuts a chamber in two too narrow to count",
            [](Scene& s) {
                // Each side is 2x4, only 8 tiles, so it counts only while the waist tile joins the
                // two (17 tiles, 5 columns); filling the waist leaves the sky alone counting.
                s.paint(100, 50, 101, 53, Tile::Chamber).at(102, 51, Tile::Tunnel);
                s.paint(103, 50, 104, 53, Tile::Chamber);
            },
            [](Scene& s) { s.set(102, 51, Tile::Sand); }, 2, 1},
        {"a filled corridor parts two chambers that both still count",
            [](Scene& s) {
                // Both 3x3 sides hold 9 tiles and span 3, so cutting the corridor turns one
                // counted region into two.
                s.paint(100, 50, 102, 52, Tile::Chamber).at(103, 51, Tile::Tunnel);
                s.paint(104, 50, 106, 52, Tile::Chamber);
            },
            [](Scene& s) { s.set(103, 51, Tile::Clay); }, 2, 3},
        {"a tile inside a chamber filled splits nothing",
            [](Scene& s) { s.paint(100, 50, 103, 52, Tile::Chamber); },
            [](Scene& s) { s.set(101, 51, Tile::Sand); }, 2, 2},
        {"a filled tile of a loop splits nothing: its neighbours meet the long way round",
            [](Scene& s) {
                // The loop is 11 by 7; the filled tile's neighbours (104,50) and (106,50) meet
                // only through the far side, not in the ring of eight around it, so the region is
                // not split.
                s.paint(100, 50, 110, 50, Tile::Tunnel).paint(100, 56, 110, 56, Tile::Tunnel);
                s.paint(100, 50, 100, 56, Tile::Tunnel).paint(110, 50, 110, 56, Tile::Tunnel);
            },
            [](Scene& s) { s.set(105, 50, Tile::Sand); }, 2, 2},
        {"a chamber three wide filled along its edge stops counting",
            [](Scene& s) { s.paint(100, 50, 102, 54, Tile::Chamber); },
            [](Scene& s) {
                // The 3x5 chamber keeps 10 tiles but spans only 2 columns once column 102 is
                // filled, so it stops counting.
                for (std::size_t y = 50; y <= 54; ++y) s.set(102, y, Tile::Clay);
            },
            2, 1},
        {"chambers filled along their left column and top row stop counting",
            [](Scene& s) { s.paint(100, 50, 102, 54, Tile::Chamber).paint(110, 50, 114, 52, Tile::Chamber); },
            [](Scene& s) {
                // The left column and the top row are removed here, the opposite sides from the
                // case above, so the bounds must narrow from the low end.
                for (std::size_t y = 50; y <= 54; ++y) s.set(100, y, Tile::Clay);
                for (std::size_t x = 110; x <= 114; ++x) s.set(x, 50, Tile::Clay);
            },
            3, 1},
        {"a lone tile filled leaves no region",
            [](Scene& s) { s.paint(100, 50, 102, 52, Tile::Chamber).at(300, 100, Tile::Tunnel); },
            [](Scene& s) { s.set(300, 100, Tile::Stone); }, 2, 2},
        {"a tile dug and filled again changes nothing",
            [](Scene& s) { s.paint(100, 50, 102, 52, Tile::Chamber); },
            [](Scene& s) {
                // The second Stone set reports a tile whose openness did not change, which must
                // leave the regions as they were.
                s.set(103, 51, Tile::Tunnel).set(103, 51, Tile::Stone).set(103, 51, Tile::Stone);
            },
            2, 2},
        {"a chamber at the grid's corner split along the edge",
            [](Scene& s) { s.paint(WORLD_W - 7, WORLD_H - 3, WORLD_W - 1, WORLD_H - 1, Tile::Chamber); },
            [](Scene& s) {
                // The 7x3 corner chamber split at column WORLD_W - 4 leaves two 3x3 parts that
                // each count: the sky plus 2 gives 3.
                for (std::size_t y = WORLD_H - 3; y < WORLD_H; ++y) s.set(WORLD_W - 4, y, Tile::Stone);
            },
            2, 3},
        {"water fills a tunnel like soil",
            [](Scene& s) { s.paint(100, 50, 108, 50, Tile::Tunnel).paint(100, 51, 102, 53, Tile::Chamber); },
            [](Scene& s) { s.set(103, 50, Tile::Water); }, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.build(s);
        // The Scene constructor rebuilt before build painted, so the labels are built again here.
        s.regions.rebuild(s.grid.tiles);
        expect_plain(s.regions, s.grid);
        EXPECT_EQ(s.regions.counted(), c.before);
        c.edit(s);
        expect_plain(s.regions, s.grid);
        EXPECT_EQ(s.regions.counted(), c.after);
    }
}

// Random tiles dug and filled, often beside one another, against a count from scratch after
// every batch; each batch's tiles are followed only after all of them were set, in any order
// and some twice, as a tick's change log hands them over.
TEST(OpenRegions, RandomEditsMatchTheFullCount) {
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        core::SimRng rng = core::SimRng::from_seed(seed);
        Grid grid = testing::random_cave_grid(seed);
        OpenRegions regions(kMinTiles, kMinSpan);
        regions.rebuild(grid.tiles);
        expect_plain(regions, grid);
        constexpr Tile kKinds[] = {
            Tile::Air, Tile::Tunnel, Tile::Chamber, Tile::Sand, Tile::Stone, Tile::Water};
        std::vector<std::size_t> batch;
        for (int round = 0; round < 150; ++round) {
            // A small window somewhere, the grid's edges included, so that edits meet.
            const std::size_t wx = rng.draw_u64() % (WORLD_W - 11);
            // Every fifth round pins the window to the bottom 12 rows so that the bottom edge is
            // edited too.
            const std::size_t wy = round % 5 == 0 ? WORLD_H - 12 : rng.draw_u64() % (WORLD_H - 11);
            const std::size_t edits = 1 + rng.draw_u64() % 40;
            batch.clear();
            for (std::size_t k = 0; k < edits; ++k) {
                const std::size_t x = wx + rng.draw_u64() % 12;
                const std::size_t y = wy + rng.draw_u64() % 12;
                grid.set_tile(x, y, kKinds[rng.draw_u64() % std::size(kKinds)]);
                batch.push_back(flat_index(x, y));
            }
            // Reversing on even rounds means tiles are reported in an order other than the one
            // they were set in.
            if (round % 2 == 0) std::reverse(batch.begin(), batch.end());
            for (const std::size_t flat : batch) regions.tile_changed(grid.tiles, flat);
            // The first tile is reported a second time, as a change log may hand it over twice.
            regions.tile_changed(grid.tiles, batch.front());
            expect_plain(regions, grid);
            // Returning on the first failure stops one divergence from flooding the output with
            // failures from every later round.
            if (HasFailure()) return;
        }
    }
}

TEST(OpenRegions, RebuildAgreesWithTheFullCountOnRandomGround) {
    for (const std::uint64_t seed : {7u, 8u, 9u, 10u}) {
        SCOPED_TRACE(seed);
        const Grid grid = testing::random_cave_grid(seed);
        OpenRegions regions(kMinTiles, kMinSpan);
        regions.rebuild(grid.tiles);
        expect_plain(regions, grid);
        // At least one counted region is required so that the comparison is not only of empty
        // counts.
        EXPECT_GT(regions.counted(), 0u);
    }
}

}  // namespace
}  // namespace zorvane::sim
