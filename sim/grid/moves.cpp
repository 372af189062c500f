#include "sim/grid/moves.hpp"

#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zorvane::sim {

TileCoord tile_of(Vec2f position) { return {position_to_tile(position.x), position_to_tile(position.y)}; }

TileXY tile_xy_of(Vec2f position) {
    return {core::sat_cast<std::uint16_t>(position.x * 0.125f),
        core::sat_cast<std::uint16_t>(position.y * 0.125f)};
}

Tile32 tile32_of(Vec2f position) {
    return {core::sat_cast<std::uint32_t>(position.x * 0.125f),
        core::sat_cast<std::uint32_t>(position.y * 0.125f)};
}

std::int64_t floored_tile(float v) { return core::sat_cast<std::int64_t>(std::floor(v / 8.0f)); }

std::int64_t truncated_tile_i32(float v) { return core::sat_cast<std::int32_t>(v * 0.125f); }

std::int64_t chebyshev_clamped(TileCoord a, TileXY b) {
    return std::max(std::abs(clamped_i64(a.x) - b.x), std::abs(clamped_i64(a.y) - b.y));
}

std::int64_t chebyshev_i32(Tile32 a, Tile32 b) {
    const std::int64_t dx = std::int64_t{static_cast<std::int32_t>(a.x)} - static_cast<std::int32_t>(b.x);
    const std::int64_t dy = std::int64_t{static_cast<std::int32_t>(a.y)} - static_cast<std::int32_t>(b.y);
    return std::max(std::llabs(dx), std::llabs(dy));
}

}  // namespace zorvane::sim

namespace zorvane::sim::behavior {

namespace {

void require_grid(const Grid& grid) {
    if (grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
}

// Callers have checked that (x, y) is inside the grid.
Tile tile_in_grid(const Grid& grid, std::int64_t x, std::int64_t y) {
    return grid.tiles[static_cast<std::size_t>(y * WORLD_W + x)];
}

// Outside the grid nothing is solid.
bool solid_at(const Grid& grid, std::int64_t x, std::int64_t y) {
    return in_grid(x, y) && is_solid(tile_in_grid(grid, x, y));
}

bool clinging_in_grid(const Grid& grid, std::int64_t x, std::int64_t y) {
    if (!is_open(tile_in_grid(grid, x, y))) return false;
    return (y + 1 < WORLD_H && is_solid(tile_in_grid(grid, x, y + 1))) ||
           (y >= 1 && is_solid(tile_in_grid(grid, x, y - 1))) ||
           (x >= 1 && is_solid(tile_in_grid(grid, x - 1, y))) ||
           (x + 1 < WORLD_W && is_solid(tile_in_grid(grid, x + 1, y)));
}

// The examination order of an ant's moves; the first four are orthogonal.
constexpr std::array<TileOffset, 8> kMoveOrder{
    {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};

}  // namespace

bool MoveList::contains(TileCoord t) const { return std::find(begin(), end(), t) != end(); }

void MoveList::push_back(TileCoord t) {
    if (count >= tiles.size()) core::fatal("move list holds at most eight moves");
    tiles[count++] = t;
}

bool is_clinging(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H) return false;
    require_grid(grid);
    return clinging_in_grid(grid, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
}

bool is_ant_traversable(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H) return false;
    require_grid(grid);
    const auto ix = static_cast<std::int64_t>(x);
    const auto iy = static_cast<std::int64_t>(y);
    if (!is_open(tile_in_grid(grid, ix, iy))) return false;
    return clinging_in_grid(grid, ix, iy) || !valid_surface_moves(grid, x, y).empty();
}

MoveList valid_surface_moves(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    MoveList moves;
    // Movers pass the saturated tile of any position; a corrupt one must not
    // end the process, it just leaves the ant without a move.
    if (x >= WORLD_W || y >= WORLD_H) return moves;
    require_grid(grid);
    const auto ix = static_cast<std::int64_t>(x);
    const auto iy = static_cast<std::int64_t>(y);
    const bool here_dug = is_tunnel_or_chamber(tile_in_grid(grid, ix, iy));
    for (std::size_t k = 0; k < kMoveOrder.size(); ++k) {
        const std::int64_t nx = ix + kMoveOrder[k].dx;
        const std::int64_t ny = iy + kMoveOrder[k].dy;
        if (!in_grid(nx, ny) || !clinging_in_grid(grid, nx, ny)) continue;
        if (k >= 4) {
            // Over open surface a diagonal needs a wall on both corners; once a
            // dug tile is involved one corner is enough to hold on to.
            const bool side = solid_at(grid, nx, iy);
            const bool vertical = solid_at(grid, ix, ny);
            const bool both_surface = !here_dug && !is_tunnel_or_chamber(tile_in_grid(grid, nx, ny));
            if (both_surface ? !(side && vertical) : !(side || vertical)) continue;
        }
        moves.push_back({static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny)});
    }
    return moves;
}

}  // namespace zorvane::sim::behavior
