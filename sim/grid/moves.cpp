#include "sim/grid/moves.hpp"

#include "core/fatal.hpp"

#include <algorithm>

namespace zorvane::sim::behavior {

namespace {

constexpr std::int64_t kW = WORLD_W;
constexpr std::int64_t kH = WORLD_H;

void require_grid(const Grid& grid) {
    if (grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
}

// Callers have checked that (x, y) is inside the grid.
Tile tile_in_grid(const Grid& grid, std::int64_t x, std::int64_t y) {
    return grid.tiles[static_cast<std::size_t>(y * kW + x)];
}

// Outside the grid nothing is solid.
bool solid_at(const Grid& grid, std::int64_t x, std::int64_t y) {
    return in_grid(x, y) && is_solid(tile_in_grid(grid, x, y));
}

bool clinging_in_grid(const Grid& grid, std::int64_t x, std::int64_t y) {
    if (!is_open(tile_in_grid(grid, x, y))) return false;
    return (y + 1 < kH && is_solid(tile_in_grid(grid, x, y + 1))) ||
           (y >= 1 && is_solid(tile_in_grid(grid, x, y - 1))) ||
           (x >= 1 && is_solid(tile_in_grid(grid, x - 1, y))) ||
           (x + 1 < kW && is_solid(tile_in_grid(grid, x + 1, y)));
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
