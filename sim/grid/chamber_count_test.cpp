#include "sim/grid/chamber_count.hpp"

#include "sim/grid/open_regions.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace zorvane::sim {
namespace {

// The count from scratch, for the kept one to match.
std::uint64_t recounted_chambers(const Grid& g) {
    OpenRegions fresh(kChamberMinTiles, kChamberMinSpan);
    fresh.rebuild(g.tiles);
    return fresh.counted();
}

// Digs and fills as a tick makes them (through set_tile, the masks open) in batches, the count
// asked between batches: the kept labels must follow each way the tiles reach it, through the
// change log, past its end, on two grids in turn, and with the masks closed.
TEST(ChamberCount, TheKeptCountMatchesARecountAfterRandomDigsAndFills) {
    struct Case {
        const char* name;
        std::size_t edits_per_batch;  // more than the change log holds forces a fresh labelling
        bool two_grids;               // the count asked of two grids in turn
        bool masks_closed;            // tiles written with no change log to follow
    };
    const Case cases[] = {
        {"small batches through the change log", 24, false, false},
        {"batches longer than the change log", 1'500, false, false},
        {"two grids in turn", 24, true, false},
        {"masks closed", 24, false, true},
    };
    constexpr Tile kKinds[] = {
        Tile::Air, Tile::Tunnel, Tile::Chamber, Tile::Sand, Tile::Stone, Tile::Topsoil};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SimRng rng = core::SimRng::from_seed(0xC4A3u + c.edits_per_batch);
        std::vector<Grid> grids;
        grids.push_back(testing::random_cave_grid(31));
        if (c.two_grids) grids.push_back(testing::random_cave_grid(32));
        if (!c.masks_closed) {
            for (Grid& g : grids) g.open_move_masks();
        }
        // One count for every grid, as a site's serves whatever grid it is handed.
        ChamberCount kept;
        for (Grid& g : grids) EXPECT_EQ(kept.count(g), recounted_chambers(g));
        for (int round = 0; round < 60 && !HasFailure(); ++round) {
            Grid& g = grids[static_cast<std::size_t>(round) % grids.size()];
            // Edits in one window, so that they meet, split and join regions, the edges included.
            const std::size_t wx = round % 7 == 0 ? 0 : rng.draw_u64() % (WORLD_W - 16);
            const std::size_t wy = round % 5 == 0 ? WORLD_H - 16 : rng.draw_u64() % (WORLD_H - 16);
            const std::size_t span = c.edits_per_batch > 100 ? 64 : 16;
            for (std::size_t k = 0; k < c.edits_per_batch; ++k) {
                const std::size_t x = std::min(wx + rng.draw_u64() % span, std::size_t{WORLD_W - 1});
                const std::size_t y = std::min(wy + rng.draw_u64() % 16, std::size_t{WORLD_H - 1});
                g.set_tile(x, y, kKinds[rng.draw_u64() % std::size(kKinds)]);
            }
            SCOPED_TRACE(round);
            EXPECT_EQ(kept.count(g), recounted_chambers(g));
            // Asked again with nothing changed, the same.
            EXPECT_EQ(kept.count(g), recounted_chambers(g));
        }
        if (!c.masks_closed) {
            for (Grid& g : grids) g.close_move_masks();
        }
    }
}

}  // namespace
}  // namespace zorvane::sim
