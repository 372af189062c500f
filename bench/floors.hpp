#pragma once
// The plain loops the tick benchmarks measure themselves against: the
// pheromone decays and the open-region flood fill that every tick must do,
// written as simply as the data allows.
//   OpenRegionFill fill(world.site.grid.tiles);  decay_layer(trail, kTrailDecay);  fill.run();
//   double s = seconds_per_run(floor, 20, 200);
// Only for benchmarks.
#include "sim/grid/tiles.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zorvane::bench {

// Fixed trip count and an unaliased pointer, so the compiler vectorises this
// loop as it does the tick's own.
inline void decay_layer(std::vector<float>& v, float factor) {
    float* p = v.data();
    for (std::size_t k = 0; k < sim::kTileCount; ++k) p[k] = p[k] * factor;
}

// Every open region of a grid, each filled once.
struct OpenRegionFill {
    std::vector<sim::Tile> tiles;
    std::vector<std::uint8_t> visited = std::vector<std::uint8_t>(sim::kTileCount, 0);
    std::vector<std::uint32_t> stack;

    explicit OpenRegionFill(const std::vector<sim::Tile>& grid_tiles) : tiles(grid_tiles) {
        stack.reserve(sim::kTileCount);
    }

    std::uint64_t run() {
        std::memset(visited.data(), 0, visited.size());
        std::uint64_t regions = 0;
        for (std::size_t start = 0; start < sim::kTileCount; ++start) {
            if (visited[start] != 0 || !sim::is_open(tiles[start])) continue;
            ++regions;
            visited[start] = 1;
            stack.push_back(static_cast<std::uint32_t>(start));
            while (!stack.empty()) {
                const std::size_t i = stack.back();
                stack.pop_back();
                const std::size_t x = i % sim::WORLD_W;
                const std::size_t y = i / sim::WORLD_W;
                auto push = [&](std::size_t n) {
                    if (visited[n] == 0 && sim::is_open(tiles[n])) {
                        visited[n] = 1;
                        stack.push_back(static_cast<std::uint32_t>(n));
                    }
                };
                if (y >= 1) push(i - sim::WORLD_W);
                if (y + 1 < sim::WORLD_H) push(i + sim::WORLD_W);
                if (x >= 1) push(i - 1);
                if (x + 1 < sim::WORLD_W) push(i + 1);
            }
        }
        return regions;
    }
};

// Seconds of one `floor.run()`, measured once, outside the benchmark's own
// loop, so a tick benchmark can report its ratio to the floor on the same data.
template <class Floor>
[[nodiscard]] double seconds_per_run(Floor& floor, int warm_runs, int runs) {
    for (int i = 0; i < warm_runs; ++i) benchmark::DoNotOptimize(floor.run());
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(floor.run());
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / runs;
}

}  // namespace zorvane::bench
