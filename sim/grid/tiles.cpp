/*
 * Defines the grid helpers declared in the header: position-to-tile conversion, a filled grid,
 * checked tile and moisture reads, and tile writes that keep the move masks informed. Also finds
 * the surface row of a column and maps between map sizes, their names and their dimensions.
 */
#include "sim/grid/tiles.hpp"

#include "core/fatal.hpp"
#include "core/saturating.hpp"

namespace zorvane::sim {

std::uint64_t position_to_tile(float v) { return core::sat_cast<std::uint64_t>(v * 0.125f); }

Grid Grid::filled(Tile kind) {
    Grid g;
    g.tiles.assign(kTileCount, kind);
    g.moisture.assign(kTileCount, 0.0f);
    return g;
}

Tile Grid::tile(std::size_t x, std::size_t y) const {
    const std::size_t i = flat_index(x, y);
    // Both checks are needed: flat_index(554, 0) is 554, which lies inside the vector, so an x
    // past the row would otherwise read the next row's tile.
    if (x >= WORLD_W || i >= tiles.size()) core::fatal("tile index outside the grid");
    return tiles[i];
}

void Grid::set_tile(std::size_t x, std::size_t y, Tile t) {
    const std::size_t i = flat_index(x, y);
    if (x >= WORLD_W || i >= tiles.size()) core::fatal("tile index outside the grid");
    // Writing the kind a tile already has logs no change, so caches keyed on the change count stay
    // valid.
    if (tiles[i] == t) return;
    tiles[i] = t;
    if (move_masks.usable()) {
        move_masks.tile_changed(tiles, x, y);
    } else {
        // With the masks unbuilt or closed, they cannot follow the write, so it is flagged and the
        // next open compares every tile.
        move_masks.note_tiles_rewritten();
    }
}

void Grid::note_tile_set_and_restored(std::size_t x, std::size_t y) {
    const std::size_t i = flat_index(x, y);
    if (x >= WORLD_W || i >= tiles.size()) core::fatal("tile index outside the grid");
    if (move_masks.usable()) {
        move_masks.tile_changed_and_back(tiles, x, y);
    } else {
        move_masks.note_tiles_rewritten();
    }
}

float Grid::moisture_at(std::size_t x, std::size_t y) const {
    const std::size_t i = flat_index(x, y);
    if (x >= WORLD_W || i >= moisture.size()) core::fatal("moisture index outside the grid");
    return moisture[i];
}

std::optional<std::uint32_t> surface_row(const Grid& grid, std::uint32_t x) {
    for (std::uint32_t y = 1; y < kSurfaceRows; ++y) {
        // Row 0 is never checked; the first closed tile at y = 10 gives 9.
        if (!is_open(grid.tile(x, y))) return y - 1;
    }
    return std::nullopt;
}

std::string_view map_size_name(MapSize m) {
    switch (m) {
        case MapSize::Small:
            return "Small";
        case MapSize::Medium:
            return "Medium";
        case MapSize::Standard:
            return "Standard";
    }
    // Reached only for a byte outside the three enumerators.
    return "Standard";
}

std::optional<MapSize> map_size_of(std::uint32_t width, std::uint32_t height) {
    for (const MapSize m : {MapSize::Small, MapSize::Medium, MapSize::Standard}) {
        const MapDims d = map_dims(m);
        // Both dimensions must match one size exactly; swapped or near dimensions give none.
        if (d.width == width && d.height == height) return m;
    }
    return std::nullopt;
}

}  // namespace zorvane::sim
