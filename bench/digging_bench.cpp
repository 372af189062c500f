// One low-drive dig-site search in a colony of 1,000 ants, reading crowding by
// scanning the ants and from a crowding field kept in step, against two floors:
// the same search at high drive (no crowding read at all) and one pass over the
// 1,000 ant positions. Report each search / BM_DigFloorHighDriveSearch, and the
// field's upkeep per ant step beside the scan it saves, and the low-drive searches as the tick
// asks them, with a cache of sites (Kept). The dig reachability check, asked
// of walls a colony digs, plainly (two whole fields) and as the tick asks it, each against one
// read of the grid's tiles (check_per_floor), with its heap allocations per check.
#include "bench/alloc_counter.hpp"
#include "bench/day_worlds.hpp"
#include "bench/timed_site.hpp"
#include "sim/behavior/dig.hpp"
#include "sim/behavior/digging.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/plain_dig_reachability.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace {

using zorvane::sim::Ants;
using zorvane::sim::AntState;
using zorvane::sim::Grid;
using zorvane::sim::kTileCount;
using zorvane::sim::Tile;
using zorvane::sim::TileXY;
using zorvane::sim::Vec2f;
using zorvane::sim::digging::CrowdingField;

constexpr std::uint16_t kNestX = 277;
constexpr std::uint16_t kNestY = 40;
constexpr std::size_t kAnts = 1'000;

// A generated site dug out under the nest: galleries every sixth row joined by
// shafts every 40 columns, with 1,000 ants on footholds in the galleries. Ant 0
// stands at the nest.
struct Colony {
    Grid grid;
    Ants ants;
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(kTileCount, 0);
    std::vector<std::uint8_t> dry = std::vector<std::uint8_t>(kTileCount, 0);
    std::vector<std::uint8_t> flooded = std::vector<std::uint8_t>(kTileCount, 1);
};

const Colony& colony() {
    static const Colony c = [] {
        Colony out;
        const std::array<TileXY, 1> nests = {TileXY{kNestX, kNestY}};
        out.grid = zorvane::sim::worldgen::generate_with_nests_in(0x5A4F5256414E4501ULL, nests, std::nullopt);
        for (std::uint32_t y = 42; y < 160; y += 6) {
            for (std::uint32_t x = 150; x < 400; ++x) out.grid.set_tile(x, y, Tile::Tunnel);
        }
        for (std::uint32_t x = 157; x < 400; x += 40) {
            for (std::uint32_t y = 42; y < 157; ++y) out.grid.set_tile(x, y, Tile::Tunnel);
        }
        for (std::uint32_t y = 30; y < 43; ++y) out.grid.set_tile(kNestX, y, Tile::Tunnel);

        std::vector<TileXY> footholds;
        for (std::uint16_t y = 42; y < 160; ++y) {
            for (std::uint16_t x = 150; x < 400; ++x) {
                if (zorvane::sim::behavior::is_clinging(out.grid, x, y)) footholds.push_back({x, y});
            }
        }
        zorvane::core::SimRng rng = zorvane::core::SimRng::from_seed(42);
        const zorvane::sim::AntTraits traits{0.5f, 1, zorvane::sim::ColonyId{1}};
        auto spawn = [&](TileXY t) {
            (void)out.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(zorvane::sim::Role::Builder,
                AntState::FindDigSite, 0, 100'000, traits, zorvane::sim::tile_centre(t.x),
                zorvane::sim::tile_centre(t.y));
        };
        spawn({kNestX, kNestY});
        while (out.ants.size() < kAnts) spawn(footholds[rng.draw_u64() % footholds.size()]);
        return out;
    }();
    return c;
}

void search(
    benchmark::State& state, float dig_factor, bool flooded, bool with_field, bool marks_present = false) {
    const Colony& c = colony();
    const CrowdingField field = CrowdingField::of(c.ants);
    const CrowdingField* crowding = with_field ? &field : nullptr;
    const std::vector<std::uint8_t>& waterlogged = flooded ? c.flooded : c.dry;
    std::optional<zorvane::sim::behavior::DigSite> site;
    for (auto _ : state) {
        site = zorvane::sim::behavior::bfs_best_reachable_dig(c.grid, zorvane::sim::WORLD_W,
            zorvane::sim::WORLD_H, c.ants, c.marks, dig_factor, marks_present, kNestX, kNestY, waterlogged,
            crowding);
        benchmark::DoNotOptimize(site);
    }
    state.counters["found"] = site ? 1.0 : 0.0;
}

// The floor of the search's shape: with marks present at high drive every wall
// is a candidate and nothing ends the search early, so it examines all 320
// tiles and shapes every wall beside them, but never reads crowding.
void BM_DigFloorHighDriveSearch(benchmark::State& state) { search(state, 0.75f, true, false, true); }
BENCHMARK(BM_DigFloorHighDriveSearch)->Unit(benchmark::kMicrosecond);

// The floor of one exact plain count: one pass over the ant positions.
void BM_DigFloorScanAntsOnce(benchmark::State& state) {
    const Colony& c = colony();
    for (auto _ : state) {
        std::uint32_t n = 0;
        for (const Vec2f p : c.ants.position) {
            const std::int64_t x = zorvane::core::sat_cast<std::int32_t>(p.x * 0.125f);
            const std::int64_t y = zorvane::core::sat_cast<std::int32_t>(p.y * 0.125f);
            n += (x >= 271 && x <= 283 && y >= 34 && y <= 46) ? 1u : 0u;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DigFloorScanAntsOnce)->Unit(benchmark::kMicrosecond);

// Low drive (0.3) on the site's own moisture: the search ends a few steps past
// the first well-shaped wall it finds.
void BM_DigSearchLowDrivePlainScan(benchmark::State& state) { search(state, 0.3f, false, false); }
BENCHMARK(BM_DigSearchLowDrivePlainScan)->Unit(benchmark::kMicrosecond);
void BM_DigSearchLowDriveCrowdingField(benchmark::State& state) { search(state, 0.3f, false, true); }
BENCHMARK(BM_DigSearchLowDriveCrowdingField)->Unit(benchmark::kMicrosecond);

// Low drive with every tile waterlogged: no wall qualifies, so the search
// examines all 320 tiles and scores every wall beside them.
void BM_DigSearchLowDriveNothingFoundPlainScan(benchmark::State& state) { search(state, 0.3f, true, false); }
BENCHMARK(BM_DigSearchLowDriveNothingFoundPlainScan)->Unit(benchmark::kMicrosecond);
void BM_DigSearchLowDriveNothingFoundCrowdingField(benchmark::State& state) {
    search(state, 0.3f, true, true);
}
BENCHMARK(BM_DigSearchLowDriveNothingFoundCrowdingField)->Unit(benchmark::kMicrosecond);

// The two low-drive searches as an ant phase asks them: the grid's move masks open and a
// DigSiteCache prepared, so what the tiles alone say of each wall is kept from one search to
// the next, as it is from one ant to the next.
void kept_search(benchmark::State& state, bool flooded) {
    const Colony& c = colony();
    static const Grid grid = [] {
        Grid g = colony().grid;
        g.open_move_masks();
        return g;
    }();
    const CrowdingField field = CrowdingField::of(c.ants);
    zorvane::sim::behavior::DigSiteCache sites;
    sites.prepare(c.marks, zorvane::sim::WORLD_W, zorvane::sim::WORLD_H);
    zorvane::sim::behavior::SearchOrders orders;
    std::optional<zorvane::sim::behavior::DigSite> site;
    for (auto _ : state) {
        site = zorvane::sim::behavior::bfs_best_reachable_dig(grid, zorvane::sim::WORLD_W,
            zorvane::sim::WORLD_H, c.ants, c.marks, 0.3f, false, kNestX, kNestY, flooded ? c.flooded : c.dry,
            &field, &sites, &orders);
        benchmark::DoNotOptimize(site);
    }
    state.counters["found"] = site ? 1.0 : 0.0;
}
void BM_DigSearchLowDriveKept(benchmark::State& state) { kept_search(state, false); }
BENCHMARK(BM_DigSearchLowDriveKept)->Unit(benchmark::kMicrosecond);
void BM_DigSearchLowDriveNothingFoundKept(benchmark::State& state) { kept_search(state, true); }
BENCHMARK(BM_DigSearchLowDriveNothingFoundKept)->Unit(benchmark::kMicrosecond);

// Upkeep of the field: one ant stepping to the next tile and back (two moves).
void BM_CrowdingFieldMoveOneTile(benchmark::State& state) {
    CrowdingField field = CrowdingField::of(colony().ants);
    const Vec2f a{zorvane::sim::tile_centre(200), zorvane::sim::tile_centre(48)};
    const Vec2f b{zorvane::sim::tile_centre(201), zorvane::sim::tile_centre(48)};
    field.add(a);
    for (auto _ : state) {
        field.move(a, b);
        field.move(b, a);
        benchmark::DoNotOptimize(field.counts.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CrowdingFieldMoveOneTile)->Unit(benchmark::kNanosecond);

// Building the field from the 1,000 ants, as a tick would once before its ant loop.
void BM_CrowdingFieldRebuild(benchmark::State& state) {
    const Colony& c = colony();
    CrowdingField field;
    for (auto _ : state) {
        field.rebuild(c.ants);
        benchmark::DoNotOptimize(field.counts.data());
    }
}
BENCHMARK(BM_CrowdingFieldRebuild)->Unit(benchmark::kMicrosecond);

// The chamber census every finalize runs, against reading each tile once.
void BM_DigFloorReadTiles(benchmark::State& state) {
    const Grid& grid = colony().grid;
    for (auto _ : state) {
        std::uint32_t open = 0;
        for (const Tile t : grid.tiles) open += zorvane::sim::is_open(t) ? 1u : 0u;
        benchmark::DoNotOptimize(open);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTileCount));
}
BENCHMARK(BM_DigFloorReadTiles)->Unit(benchmark::kMicrosecond);

void BM_ClassifyChambers(benchmark::State& state) {
    const Grid& grid = colony().grid;
    const zorvane::sim::Brood brood;
    const zorvane::sim::Foods foods;
    std::size_t chambers = 0;
    for (auto _ : state) {
        const auto found = zorvane::sim::digging::classify_chambers(grid, brood, foods, {});
        chambers = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["chambers"] = static_cast<double>(chambers);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTileCount));
}
BENCHMARK(BM_ClassifyChambers)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The dig reachability check

using zorvane::bench::cpu_now;

// One read of a grid's tiles: the least a check that looks at the whole grid must do.
struct ReadTiles {
    const Grid* grid;
    std::uint32_t run() const {
        std::uint32_t open = 0;
        for (const Tile t : grid->tiles) open += zorvane::sim::is_open(t) ? 1u : 0u;
        return open;
    }
};

// The walls below the surface band beside an opening: the tiles a colony's dig search picks
// from. With `losing_ways`, only those beside an open tile that clings to nothing else, whose
// dig takes a move away and so sends the check walking.
std::vector<TileXY> deep_walls(const Grid& grid, bool losing_ways) {
    std::vector<TileXY> out;
    const auto solid = [&](std::int64_t x, std::int64_t y) {
        return zorvane::sim::in_grid(x, y) && zorvane::sim::is_solid(grid.tile(x, y));
    };
    const auto clings_only_to = [&](std::int64_t x, std::int64_t y, std::int64_t wx, std::int64_t wy) {
        if (!zorvane::sim::in_grid(x, y) || !zorvane::sim::is_open(grid.tile(x, y))) return false;
        const std::array<std::array<std::int64_t, 2>, 4> around{
            {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}}};
        for (const auto& [ax, ay] : around) {
            if ((ax != wx || ay != wy) && solid(ax, ay)) return false;
        }
        return true;
    };
    for (std::uint16_t y = zorvane::sim::digging::kDeepestSurfaceRow + 1; y < zorvane::sim::WORLD_H; ++y) {
        for (std::uint16_t x = 0; x < zorvane::sim::WORLD_W; ++x) {
            if (!zorvane::sim::digging::is_diggable_wall(grid, x, y)) continue;
            if (losing_ways && !clings_only_to(x, y - 1, x, y) && !clings_only_to(x, y + 1, x, y) &&
                !clings_only_to(x - 1, y, x, y) && !clings_only_to(x + 1, y, x, y)) {
                continue;
            }
            out.push_back({x, y});
        }
    }
    return out;
}

// Asks the check of each wall in turn, on the grid's own copy with its move masks open as in a
// tick; the grid is unchanged after every check, so each round asks the same questions.
void reachability(benchmark::State& state, const Grid& ground, bool plain, bool losing_ways) {
    Grid grid = ground;
    const std::vector<TileXY> walls = deep_walls(grid, losing_ways);
    if (walls.empty()) {
        state.SkipWithError("no such walls");
        return;
    }
    // Both sides in this thread's CPU time, which a busy machine disturbs far less than the wall's.
    ReadTiles floor{&grid};
    for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(floor.run());
    const double floor_start = cpu_now();
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(floor.run());
    const double floor_seconds = (cpu_now() - floor_start) / 200;
    grid.open_move_masks();
    const auto check = [&](TileXY t) {
        return plain ? zorvane::sim::testing::dig_keeps_surface_reachability_plain(grid, t.x, t.y)
                     : zorvane::sim::digging::dig_keeps_surface_reachability(grid, t.x, t.y);
    };
    for (const TileXY t : walls) benchmark::DoNotOptimize(check(t));  // warms the thread's scratch
    std::size_t kept = 0;
    const std::uint64_t allocations = zorvane::bench::allocations();
    for (const TileXY t : walls) kept += check(t) ? 1 : 0;
    const std::uint64_t allocated = zorvane::bench::allocations() - allocations;
    std::size_t next = 0;
    const double t0 = cpu_now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(check(walls[next]));
        if (++next == walls.size()) next = 0;
    }
    const double t1 = cpu_now();
    const auto checks = static_cast<double>(state.iterations());
    grid.close_move_masks();
    state.counters["walls"] = static_cast<double>(walls.size());
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["check_per_floor"] = (t1 - t0) / checks / floor_seconds;
    state.counters["allocs_per_check"] = static_cast<double>(allocated) / static_cast<double>(walls.size());
}

// The default world after two weeks: the walls its colony has dug around.
const Grid& lived_grid() { return zorvane::bench::default_world_after_days(14).site.grid; }

void BM_DigReachabilityLivedPlain(benchmark::State& state) { reachability(state, lived_grid(), true, false); }
BENCHMARK(BM_DigReachabilityLivedPlain)->Unit(benchmark::kMicrosecond);
void BM_DigReachabilityLived(benchmark::State& state) { reachability(state, lived_grid(), false, false); }
BENCHMARK(BM_DigReachabilityLived)->Unit(benchmark::kMicrosecond);
void BM_DigReachabilityLivedLosingWaysPlain(benchmark::State& state) {
    reachability(state, lived_grid(), true, true);
}
BENCHMARK(BM_DigReachabilityLivedLosingWaysPlain)->Unit(benchmark::kMicrosecond);
void BM_DigReachabilityLivedLosingWays(benchmark::State& state) {
    reachability(state, lived_grid(), false, true);
}
BENCHMARK(BM_DigReachabilityLivedLosingWays)->Unit(benchmark::kMicrosecond);

// The dug-out site of the searches above: a far larger reach for the plain check to fill.
void BM_DigReachabilityDugOutPlain(benchmark::State& state) {
    reachability(state, colony().grid, true, false);
}
BENCHMARK(BM_DigReachabilityDugOutPlain)->Unit(benchmark::kMicrosecond);
void BM_DigReachabilityDugOut(benchmark::State& state) { reachability(state, colony().grid, false, false); }
BENCHMARK(BM_DigReachabilityDugOut)->Unit(benchmark::kMicrosecond);

}  // namespace
