// The shared searches against the plain ones they replace, side by side on
// random ground: the step toward a target and the dig-site search, read off
// the kept search orders and dig results, must give exactly what the plain
// searches give, also after tiles change around kept results.
#include "sim/behavior/dig.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/grid/moves.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/testing/grid_painter.hpp"
#include "sim/testing/plain_searches.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

using behavior::DigSite;

// Random ground of several kinds: caves of every tile kind, and the generated site. The caves'
// ground starts at row 8, so that the surface rows have footholds all along and some digs would
// strand a way up.
Grid ground(std::uint64_t seed) {
    if (seed % 4 != 0) {
        Grid g = testing::random_cave_grid(seed);
        testing::paint_rect(g, 0, 8, WORLD_W - 1, 9, Tile::Grass);
        return g;
    }
    const std::array<TileXY, 1> nests = {TileXY{277, 40}};
    return worldgen::generate_with_nests_in(seed, nests, std::nullopt);
}

// Starts on tiles an ant can stand on mostly, on any tile now and then.
TileCoord random_start(const Grid& grid, core::SimRng& rng) {
    for (int tries = 0; tries < 200; ++tries) {
        const std::uint64_t x = rng.draw_u64() % WORLD_W;
        const std::uint64_t y = rng.draw_u64() % WORLD_H;
        if (tries >= 150 || behavior::is_ant_traversable(grid, x, y)) return {x, y};
    }
    return {0, 0};
}

// Near the start mostly, anywhere or off the grid now and then.
TileXY random_target(TileCoord start, core::SimRng& rng) {
    const std::uint64_t kind = rng.draw_u64() % 8;
    if (kind == 0)
        return {static_cast<std::uint16_t>(rng.draw_u64() % 700),
            static_cast<std::uint16_t>(rng.draw_u64() % 400)};
    if (kind == 1) return {static_cast<std::uint16_t>(start.x), static_cast<std::uint16_t>(start.y)};
    const auto near = [&](std::uint64_t v, std::uint64_t limit) {
        const std::uint64_t span = kind < 5 ? 9 : 25;
        const std::uint64_t shifted = v + rng.draw_u64() % (2 * span + 1);
        return static_cast<std::uint16_t>(shifted < span ? 0 : std::min(shifted - span, limit - 1));
    };
    const std::uint16_t x = near(start.x, WORLD_W);
    const std::uint16_t y = near(start.y, WORLD_H);
    return {x, y};
}

// One tile within `reach` of `at` set to a random kind.
void change_near(Grid& grid, TileXY at, std::int64_t reach, core::SimRng& rng) {
    const auto span = static_cast<std::uint64_t>(2 * reach + 1);
    const std::int64_t x = std::int64_t{at.x} + static_cast<std::int64_t>(rng.draw_u64() % span) - reach;
    const std::int64_t y = std::int64_t{at.y} + static_cast<std::int64_t>(rng.draw_u64() % span) - reach;
    if (in_grid(x, y)) {
        grid.set_tile(
            static_cast<std::size_t>(x), static_cast<std::size_t>(y), testing::random_tile_kind(rng));
    }
}

struct Query {
    TileCoord start;
    TileXY target;
};

// Every query, fast (off the kept orders while the masks are open) against plain; the first
// difference is reported.
void expect_steps_match(const Grid& grid, behavior::SearchOrders& orders, const std::vector<Query>& queries,
    const std::string& when) {
    SCOPED_TRACE(when);
    for (const Query& q : queries) {
        const auto fast =
            behavior::bfs_step_toward(grid, q.start.x, q.start.y, q.target.x, q.target.y, &orders);
        const auto plain = testing::bfs_step_toward_plain(grid, q.start.x, q.start.y, q.target.x, q.target.y);
        if (fast != plain) {
            ADD_FAILURE() << "step from (" << q.start.x << ", " << q.start.y << ") toward (" << q.target.x
                          << ", " << q.target.y << ") differs";
            return;
        }
    }
}

TEST(SharedSearches, StepTowardMatchesThePlainSearchOnRandomGround) {
    std::size_t moved = 0;
    // One set of kept orders for every grid, as a site's serves whatever grid it is handed.
    behavior::SearchOrders orders;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        Grid grid = ground(seed);
        core::SimRng rng = core::SimRng::from_seed(seed * 31);
        std::vector<Query> queries;
        for (int k = 0; k < 150; ++k) {
            const TileCoord start = random_start(grid, rng);
            // Several ants often search from one tile, toward different targets.
            for (int t = 0; t < 3; ++t) queries.push_back({start, random_target(start, rng)});
        }
        queries.push_back({{WORLD_W, 3}, {5, 5}});  // off the grid: no move
        for (const Query& q : queries) {
            if (testing::bfs_step_toward_plain(grid, q.start.x, q.start.y, q.target.x, q.target.y)) ++moved;
        }

        expect_steps_match(grid, orders, queries, "closed masks");
        grid.open_move_masks();
        expect_steps_match(grid, orders, queries, "first pass, orders worked out");
        expect_steps_match(grid, orders, queries, "second pass, orders kept");
        // Tiles changed while open: the kept orders near them are forgotten.
        for (int round = 0; round < 4; ++round) {
            testing::scatter_tiles(grid, rng, 40);
            for (std::size_t k = 0; k < queries.size(); k += 5) {
                change_near(grid,
                    {static_cast<std::uint16_t>(queries[k].start.x % WORLD_W),
                        static_cast<std::uint16_t>(queries[k].start.y % WORLD_H)},
                    4, rng);
            }
            expect_steps_match(grid, orders, queries, "after changes " + std::to_string(round));
        }
        grid.close_move_masks();
        // Changed while closed: caught when the masks are opened again.
        for (int k = 0; k < 60; ++k) grid.tiles[rng.draw_u64() % kTileCount] = testing::random_tile_kind(rng);
        grid.note_tiles_rewritten();
        grid.open_move_masks();
        expect_steps_match(grid, orders, queries, "reopened after changes");
        grid.close_move_masks();
    }
    EXPECT_GT(moved, 1'000u);  // the queries mostly find a step
}

// One dig-site search setting.
struct DigQuery {
    TileCoord start;
    bool marks_present;
};

struct DigGround {
    Grid grid;
    Ants ants;
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(kTileCount, 0);
    std::vector<std::uint8_t> waterlogged = std::vector<std::uint8_t>(kTileCount, 0);
    std::uint16_t width = WORLD_W;
    std::uint16_t height = WORLD_H;
};

// Rooms of four rows at the foot of a shaft from the surface, a sand block beside the foot: the
// foot clings to it alone, so its dig would leave the tile under the foot without a way up. One
// every 60 columns from column 20, the shaft at the room's fifth column.
constexpr std::uint16_t kBlockRooms = 8;
TileXY block_room_floor(std::uint16_t k) { return {static_cast<std::uint16_t>(20 + 60 * k), 33}; }

void dig_block_rooms(Grid& grid) {
    for (std::uint16_t k = 0; k < kBlockRooms; ++k) {
        const std::uint16_t x0 = block_room_floor(k).x;
        testing::paint_rect(grid, x0 - 1, 24, x0 + 9, 34, Tile::Water);
        testing::paint_rect(grid, x0 + 4, 8, x0 + 4, 29, Tile::Tunnel);
        testing::paint_rect(grid, x0, 30, x0 + 8, 33, Tile::Tunnel);
        grid.set_tile(x0 + 5, 30, Tile::Sand);
    }
}

DigGround dig_ground(std::uint64_t seed, core::SimRng& rng) {
    DigGround g;
    g.grid = ground(seed);
    dig_block_rooms(g.grid);
    if (seed % 3 == 0) {
        g.width = 400;
        g.height = 225;
    }
    for (int k = 0; k < 300; ++k) g.marks[rng.draw_u64() % kTileCount] = 1;
    for (int k = 0; k < 2'000; ++k) g.waterlogged[rng.draw_u64() % kTileCount] = 1;
    for (float& m : g.grid.moisture) m = static_cast<float>(rng.draw_u64() % 100) / 100.0f;
    for (int k = 0; k < 400; ++k) {
        const TileCoord t = random_start(g.grid, rng);
        g.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(Role::Builder, AntState::Wander, 0,
            100'000, AntTraits{0.5f, 1, ColonyId{1}}, tile_centre(t.x), tile_centre(t.y));
    }
    return g;
}

void expect_dig_sites_match(DigGround& g, const std::vector<DigQuery>& queries, float dig_factor,
    behavior::DigSiteCache* sites, behavior::SearchOrders& orders, const std::string& when) {
    SCOPED_TRACE(when);
    const digging::CrowdingField crowding = digging::CrowdingField::of(g.ants);
    for (const DigQuery& q : queries) {
        const auto fast = behavior::bfs_best_reachable_dig(g.grid, g.width, g.height, g.ants, g.marks,
            dig_factor, q.marks_present, q.start.x, q.start.y, g.waterlogged, &crowding, sites, &orders);
        const auto plain = testing::bfs_best_reachable_dig_plain(g.grid, g.width, g.height, g.ants, g.marks,
            dig_factor, q.marks_present, q.start.x, q.start.y, g.waterlogged, nullptr);
        if (fast != plain) {
            ADD_FAILURE() << "dig site from (" << q.start.x << ", " << q.start.y << ") differs";
            return;
        }
    }
}

TEST(SharedSearches, DigSiteMatchesThePlainSearchOnRandomGround) {
    std::size_t found = 0;
    std::size_t refused = 0;  // searches whose wall would be another if every dig were allowed
    behavior::SearchOrders orders;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        core::SimRng rng = core::SimRng::from_seed(seed * 57);
        DigGround g = dig_ground(seed, rng);
        std::vector<DigQuery> queries;
        for (int k = 0; k < 120; ++k) {
            const TileCoord start = random_start(g.grid, rng);
            queries.push_back({start, false});
            queries.push_back({start, true});
        }
        for (std::uint16_t k = 0; k < kBlockRooms; ++k) {
            const TileXY floor = block_room_floor(k);
            for (const bool marks_present : {false, true})
                queries.push_back({{floor.x, floor.y}, marks_present});
        }
        for (const DigQuery& q : queries) {
            const auto site = testing::bfs_best_reachable_dig_plain(g.grid, g.width, g.height, g.ants,
                g.marks, 0.75f, q.marks_present, q.start.x, q.start.y, g.waterlogged);
            if (site) ++found;
            const auto unjudged = testing::bfs_best_reachable_dig_plain(g.grid, g.width, g.height, g.ants,
                g.marks, 0.75f, q.marks_present, q.start.x, q.start.y, g.waterlogged, nullptr, false);
            if (unjudged != site) ++refused;
        }

        // Low drive counts ants and is never kept; high drive is.
        for (const float dig_factor : {0.3f, 0.75f}) {
            SCOPED_TRACE(dig_factor);
            behavior::DigSiteCache sites;
            g.grid.open_move_masks();
            sites.prepare(g.marks, g.width, g.height);
            expect_dig_sites_match(g, queries, dig_factor, &sites, orders, "first pass");
            expect_dig_sites_match(g, queries, dig_factor, &sites, orders, "second pass, results kept");
            for (int round = 0; round < 3; ++round) {
                testing::scatter_tiles(g.grid, rng, 40);
                // And close to found walls, where a wall's shape is read.
                for (std::size_t k = 0; k < queries.size(); k += 7) {
                    const auto site = testing::bfs_best_reachable_dig_plain(g.grid, g.width, g.height, g.ants,
                        g.marks, dig_factor, queries[k].marks_present, queries[k].start.x, queries[k].start.y,
                        g.waterlogged);
                    if (site) change_near(g.grid, site->wall, 3, rng);
                }
                expect_dig_sites_match(
                    g, queries, dig_factor, &sites, orders, "after changes " + std::to_string(round));
            }
            // New marks are noticed by the next prepare.
            for (int k = 0; k < 200; ++k) g.marks[rng.draw_u64() % kTileCount] ^= 1;
            sites.prepare(g.marks, g.width, g.height);
            expect_dig_sites_match(g, queries, dig_factor, &sites, orders, "new marks");
            // Without a prepare for these marks the cache is not used.
            std::vector<std::uint8_t> other_marks = g.marks;
            other_marks[flat_index(10, 30)] ^= 1;
            std::swap(other_marks, g.marks);
            expect_dig_sites_match(g, queries, dig_factor, &sites, orders, "marks never prepared");
            std::swap(other_marks, g.marks);
            g.grid.close_move_masks();
            expect_dig_sites_match(g, queries, dig_factor, &sites, orders, "closed masks");
        }
    }
    EXPECT_GT(found, 500u);   // the searches mostly find a wall
    EXPECT_GT(refused, 10u);  // and some pass over a wall the dig would refuse
}

// A kept order is worked out only as far as its readers read, and goes on from there for the
// next: readers from one tile that stop after different numbers of tiles, one after another,
// each read the order worked out afresh, whatever the one before them left; and so do they after
// tiles change near some of the starts.
TEST(SharedSearches, ReadersOfAKeptOrderReadTheWholeOrderWhereverOthersStopped) {
    behavior::SearchOrders orders;
    Grid grid = ground(5);
    grid.open_move_masks();
    core::SimRng rng = core::SimRng::from_seed(55);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int k = 0; k < 60; ++k) {
            const TileCoord start = random_start(grid, rng);
            const behavior::SearchOrder plain = behavior::search_order(grid, start.x, start.y);
            const std::vector<std::uint16_t> xs(plain.x.begin(), plain.x.end());
            const std::vector<std::uint16_t> depths(plain.depth.begin(), plain.depth.end());
            const std::vector<std::uint8_t> firsts(plain.first_move.begin(), plain.first_move.end());
            for (const std::size_t stop :
                {std::size_t{3}, std::size_t{40}, std::size_t{12}, std::size_t{400}}) {
                behavior::OrderReader reader(grid, start.x, start.y, &orders);
                std::size_t i = 0;
                for (; i < stop && reader.has(i); ++i) {
                    ASSERT_LT(i, xs.size());
                    ASSERT_EQ(reader.order().x[i], xs[i]);
                    ASSERT_EQ(reader.order().depth[i], depths[i]);
                    ASSERT_EQ(reader.order().first_move[i], firsts[i]);
                }
                EXPECT_EQ(i, std::min(stop, xs.size()));
            }
        }
        testing::scatter_tiles(grid, rng, 400);
    }
    grid.close_move_masks();
}

}  // namespace
}  // namespace zorvane::sim
