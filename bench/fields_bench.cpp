// Pheromone, distance-field and move-mask passes against their floor: copying one
// 172,848-entry f32 layer. Report each case's time / BM_FloorCopyLayer.
#include "sim/behavior/movers.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/worldgen.hpp"
#include "core/random.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using zorvane::sim::DistField;
using zorvane::sim::Grid;
using zorvane::sim::kTileCount;
using zorvane::sim::PheromoneField;
using zorvane::sim::Pheromones;
using zorvane::sim::TileCoord;
using zorvane::sim::TileXY;

constexpr std::int64_t kLayerBytes = static_cast<std::int64_t>(kTileCount * sizeof(float));
constexpr std::uint16_t kNestX = 277;
constexpr std::uint16_t kNestY = 40;

const Grid& site_grid() {
    static const Grid grid = [] {
        const std::array<TileXY, 1> nests = {TileXY{kNestX, kNestY}};
        return zorvane::sim::worldgen::generate_with_nests_in(0x5A4F5256414E4501ULL, nests, std::nullopt);
    }();
    return grid;
}

// The same site after years of digging: galleries every sixth row under the
// nest, joined by shafts every 40 columns, so the search spans most of the grid.
const Grid& dug_out_grid() {
    static const Grid grid = [] {
        Grid g = site_grid();
        for (std::uint32_t y = 30; y < 300; y += 6) {
            for (std::uint32_t x = 40; x < 514; ++x) g.set_tile(x, y, zorvane::sim::Tile::Tunnel);
        }
        for (std::uint32_t x = 40; x < 514; x += 40) {
            for (std::uint32_t y = 30; y < 295; ++y) g.set_tile(x, y, zorvane::sim::Tile::Tunnel);
        }
        for (std::uint32_t y = 30; y < 45; ++y) g.set_tile(kNestX, y, zorvane::sim::Tile::Tunnel);
        return g;
    }();
    return grid;
}

// The 9 x 9 block around the nest that the home field starts from.
std::vector<TileCoord> nest_sources() {
    std::vector<TileCoord> out;
    for (std::uint64_t y = kNestY - 4u; y <= kNestY + 4u; ++y) {
        for (std::uint64_t x = kNestX - 4u; x <= kNestX + 4u; ++x) out.push_back({x, y});
    }
    return out;
}

// Every cell carries scent, as a long-running colony's trail does.
PheromoneField busy_trail() {
    PheromoneField f = Pheromones::for_new_colony().trail;
    zorvane::core::SimRng rng = zorvane::core::SimRng::from_seed(42);
    for (float& v : f.values) v = rng.unit_f32() * 8.0f;
    return f;
}

void BM_FloorCopyLayer(benchmark::State& state) {
    std::vector<float> from(kTileCount, 1.0f);
    std::vector<float> to(kTileCount, 0.0f);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kTileCount * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_FloorCopyLayer)->Unit(benchmark::kMicrosecond);

void BM_PheromoneDiffuse(benchmark::State& state) {
    PheromoneField f = busy_trail();
    for (auto _ : state) {
        f.diffuse();
        benchmark::DoNotOptimize(f.values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_PheromoneDiffuse)->Unit(benchmark::kMicrosecond);

void BM_PheromoneDecay(benchmark::State& state) {
    PheromoneField f = busy_trail();
    // Alternating with the inverse keeps the values where a live field has
    // them; a long run of plain decay would sink them into subnormals.
    const float factors[2] = {zorvane::sim::kTrailDecay, 1.0f / zorvane::sim::kTrailDecay};
    std::size_t n = 0;
    for (auto _ : state) {
        f.decay = factors[n++ & 1u];
        f.decay_all();
        benchmark::DoNotOptimize(f.values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_PheromoneDecay)->Unit(benchmark::kMicrosecond);

void BM_DistFieldRebuildHome(benchmark::State& state) {
    const Grid& grid = site_grid();
    const std::vector<TileCoord> sources = nest_sources();
    DistField field;
    field.rebuild(grid, sources);
    std::size_t reached = 0;
    for (std::uint16_t d : field.dist) reached += d != zorvane::sim::kUnreached;
    for (auto _ : state) {
        field.rebuild(grid, sources);
        benchmark::DoNotOptimize(field.dist.data());
        benchmark::ClobberMemory();
    }
    state.counters["reached_tiles"] = static_cast<double>(reached);
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_DistFieldRebuildHome)->Unit(benchmark::kMicrosecond);

void BM_DistFieldRebuildHomeDugOut(benchmark::State& state) {
    const Grid& grid = dug_out_grid();
    const std::vector<TileCoord> sources = nest_sources();
    DistField field;
    field.rebuild(grid, sources);
    std::size_t reached = 0;
    for (std::uint16_t d : field.dist) reached += d != zorvane::sim::kUnreached;
    for (auto _ : state) {
        field.rebuild(grid, sources);
        benchmark::DoNotOptimize(field.dist.data());
        benchmark::ClobberMemory();
    }
    state.counters["reached_tiles"] = static_cast<double>(reached);
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_DistFieldRebuildHomeDugOut)->Unit(benchmark::kMicrosecond);

// The same search kept to a colony's own ground, a rival's nest 60 columns east: the galleries
// past the halfway column are walked only on the way out, and every step checks its column.
void BM_DistFieldRebuildHomeDugOutOwnGround(benchmark::State& state) {
    const Grid& grid = dug_out_grid();
    std::vector<TileXY> sources;
    for (const TileCoord& t : nest_sources()) {
        sources.push_back({static_cast<std::uint16_t>(t.x), static_cast<std::uint16_t>(t.y)});
    }
    const zorvane::sim::ColumnRange own{0, kNestX + 30};
    DistField field;
    field.rebuild(grid, sources, own);
    std::size_t reached = 0;
    for (std::uint16_t d : field.dist) reached += d != zorvane::sim::kUnreached;
    for (auto _ : state) {
        field.rebuild(grid, sources, own);
        benchmark::DoNotOptimize(field.dist.data());
        benchmark::ClobberMemory();
    }
    state.counters["reached_tiles"] = static_cast<double>(reached);
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_DistFieldRebuildHomeDugOutOwnGround)->Unit(benchmark::kMicrosecond);

void BM_DistFieldRebuildSurface(benchmark::State& state) {
    const Grid& grid = site_grid();
    DistField field;
    for (auto _ : state) {
        field.rebuild_from_rows(grid, 0, 8);
        benchmark::DoNotOptimize(field.dist.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_DistFieldRebuildSurface)->Unit(benchmark::kMicrosecond);

// Every tile's moves judged afresh, as the first tick after a load or a copy opens them.
void BM_MoveMasksJudgeWholeGrid(benchmark::State& state) {
    const Grid& grid = dug_out_grid();
    for (auto _ : state) {
        zorvane::sim::MoveMaskCache masks;
        masks.open(grid.tiles);
        benchmark::DoNotOptimize(masks.at(0));
        masks.close(grid.tiles);
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_MoveMasksJudgeWholeGrid)->Unit(benchmark::kMicrosecond);

// A dig that opens a wall beside a gallery and the refill that closes it again: the open masks
// judge the 5 x 5 block around the tile twice, as a tick does for every tile it changes.
void BM_MoveMasksPatchDigAndRefill(benchmark::State& state) {
    Grid grid = dug_out_grid();
    grid.open_move_masks();
    std::vector<TileCoord> walls;
    for (std::uint64_t x = 43; x < 513; x += 8) walls.push_back({x, 31});
    std::size_t n = 0;
    for (auto _ : state) {
        const TileCoord t = walls[n++ % walls.size()];
        const zorvane::sim::Tile kind = grid.tiles[zorvane::sim::flat_index(t.x, t.y)];
        grid.set_tile(t.x, t.y, zorvane::sim::Tile::Tunnel);
        grid.set_tile(t.x, t.y, kind);
        benchmark::DoNotOptimize(grid.move_masks.at(zorvane::sim::flat_index(t.x, t.y)));
    }
    grid.close_move_masks();
}
BENCHMARK(BM_MoveMasksPatchDigAndRefill)->Unit(benchmark::kNanosecond);

// One bounded search from the nest toward a far surface tile: the full 320
// examined tiles.
void BM_BfsStepTowardFromNest(benchmark::State& state) {
    const Grid& grid = site_grid();
    for (auto _ : state) {
        auto step = zorvane::sim::behavior::bfs_step_toward(grid, kNestX, kNestY, 20, 7);
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_BfsStepTowardFromNest)->Unit(benchmark::kMicrosecond);

}  // namespace
