#pragma once
// Random ground for differential tests: a sky band over soil cut by random
// tunnels, chambers, air pockets and puddles, every tile kind present, so that
// every rule of the moves (clinging, corners, dug tiles, the edges) is met.
//   Grid g = testing::random_cave_grid(seed);  testing::scatter_tiles(g, rng, 200);
// Only for tests. The same seed always gives the same grid.
#include "sim/grid/tiles.hpp"
#include "core/random.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvane::sim::testing {

// A tile kind drawn uniformly from all ten.
[[nodiscard]] inline Tile random_tile_kind(core::SimRng& rng) {
    return static_cast<Tile>(rng.draw_u64() % kTileKindCount);
}

// `count` single tiles set to random kinds through set_tile.
inline void scatter_tiles(Grid& grid, core::SimRng& rng, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t x = rng.draw_u64() % WORLD_W;
        const std::size_t y = rng.draw_u64() % WORLD_H;
        grid.set_tile(x, y, random_tile_kind(rng));
    }
}

[[nodiscard]] inline Grid random_cave_grid(std::uint64_t seed) {
    core::SimRng rng = core::SimRng::from_seed(seed);
    Grid grid = Grid::filled(Tile::Subsoil);
    const auto fill = [&grid](std::size_t x0, std::size_t y0, std::size_t w, std::size_t h, Tile t) {
        for (std::size_t y = y0; y < y0 + h && y < WORLD_H; ++y) {
            for (std::size_t x = x0; x < x0 + w && x < WORLD_W; ++x) grid.set_tile(x, y, t);
        }
    };
    fill(0, 0, WORLD_W, 10, Tile::Air);
    fill(0, 10, WORLD_W, 1, Tile::Grass);
    fill(0, 11, WORLD_W, 12, Tile::Topsoil);
    constexpr Tile kOpen[] = {Tile::Air, Tile::Tunnel, Tile::Chamber};
    constexpr Tile kSolid[] = {Tile::Clay, Tile::Sand, Tile::Stone, Tile::Water};
    for (int k = 0; k < 400; ++k) {
        const std::size_t x = rng.draw_u64() % WORLD_W;
        const std::size_t y = 8 + rng.draw_u64() % (WORLD_H - 8);
        const bool across = rng.draw_u64() % 2 == 0;
        const std::size_t length = 3 + rng.draw_u64() % 40;
        fill(x, y, across ? length : 1, across ? 1 : length, kOpen[rng.draw_u64() % 3]);
    }
    for (int k = 0; k < 120; ++k) {
        const std::size_t x = rng.draw_u64() % WORLD_W;
        const std::size_t y = rng.draw_u64() % WORLD_H;
        fill(x, y, 2 + rng.draw_u64() % 9, 2 + rng.draw_u64() % 6, kOpen[rng.draw_u64() % 3]);
    }
    for (int k = 0; k < 200; ++k) {
        const std::size_t x = rng.draw_u64() % WORLD_W;
        const std::size_t y = rng.draw_u64() % WORLD_H;
        fill(x, y, 1 + rng.draw_u64() % 3, 1 + rng.draw_u64() % 3, kSolid[rng.draw_u64() % 4]);
    }
    scatter_tiles(grid, rng, 2'000);
    return grid;
}

}  // namespace zorvane::sim::testing
