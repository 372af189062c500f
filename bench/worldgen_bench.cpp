// World generation against its floor: allocating and filling the same two
// per-tile vectors with plain loops. Report generation / floor.
#include "sim/grid/tiles.hpp"
#include "sim/site/worldgen.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using zorvane::sim::Grid;
using zorvane::sim::kTileCount;
using zorvane::sim::Tile;
using zorvane::sim::TileXY;
using zorvane::sim::WORLD_H;
using zorvane::sim::WORLD_W;

constexpr std::int64_t kGridBytes = static_cast<std::int64_t>(kTileCount * (sizeof(Tile) + sizeof(float)));

void BM_WorldgenOneNest(benchmark::State& state) {
    const std::array<TileXY, 1> nests = {TileXY{277, 40}};
    std::uint64_t seed = 0x5A4F5256414E4501ULL;
    for (auto _ : state) {
        Grid g = zorvane::sim::worldgen::generate_with_nests_in(seed, nests, std::nullopt);
        benchmark::DoNotOptimize(g.tiles.data());
        benchmark::DoNotOptimize(g.moisture.data());
        benchmark::ClobberMemory();
        ++seed;
    }
    state.SetBytesProcessed(state.iterations() * kGridBytes);
}
BENCHMARK(BM_WorldgenOneNest)->Unit(benchmark::kMicrosecond);

// The least a generation must do: allocate both vectors and write every entry
// once, with a per-row value so the loops are not a plain memset.
void BM_WorldgenFloor(benchmark::State& state) {
    for (auto _ : state) {
        Grid g;
        g.tiles.resize(kTileCount);
        g.moisture.resize(kTileCount);
        for (std::uint32_t y = 0; y < WORLD_H; ++y) {
            const Tile kind = static_cast<Tile>(y & 7u);
            const float m = static_cast<float>(y) * (1.0f / 312.0f);
            for (std::uint32_t x = 0; x < WORLD_W; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * WORLD_W + x;
                g.tiles[i] = kind;
                g.moisture[i] = m;
            }
        }
        benchmark::DoNotOptimize(g.tiles.data());
        benchmark::DoNotOptimize(g.moisture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kGridBytes);
}
BENCHMARK(BM_WorldgenFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
