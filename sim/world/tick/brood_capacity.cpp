// The cap of eight brood items a tile, restored at the end of every tick.
#include "sim/behavior/nest.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {

namespace {

// At most this many brood items share one tile.
constexpr std::uint64_t kBroodPerTile = behavior::kBroodPerTile;

// Brood items per tile, flat; all zero between calls (each call clears what it
// counted), kept per thread so the end of a tick allocates nothing.
std::vector<std::uint32_t>& tile_counts() {
    thread_local std::vector<std::uint32_t> count;
    if (count.size() != kTileCount) count.assign(kTileCount, 0);
    return count;
}

bool on_grid(TileXY t) { return t.x < WORLD_W && t.y < WORLD_H; }

}  // namespace

// Items move one by one in table order to the nearest tile with room; the
// counts are per tile, so a tile's count is read as the ordered map of the
// tile's items would give it. A tile off the grid (never written by the tick)
// takes the ordered map instead.
void World::enforce_brood_tile_capacity() {
    columns::require_equal_lengths(brood);
    if (brood.size() <= kBroodPerTile) return;
    std::vector<std::uint32_t>& count = tile_counts();
    bool overfull = false;
    bool off_grid = false;
    for (const TileXY t : brood.tile) {
        if (!on_grid(t))
            off_grid = true;
        else if (++count[flat_index(t.x, t.y)] > kBroodPerTile)
            overfull = true;
    }
    if (overfull && !off_grid) {
        for (std::size_t i = 0; i < brood.size(); ++i) {
            const TileXY from = brood.tile[i];
            std::uint32_t& here = count[flat_index(from.x, from.y)];
            if (here <= kBroodPerTile) continue;
            const std::optional<TileXY> to = world::nearest_traversable_tile_with_global_capacity(
                site.grid, playable_width, playable_height, from.x, from.y, count, kBroodPerTile);
            if (!to) continue;
            brood.tile[i] = *to;
            here -= 1;
            count[flat_index(to->x, to->y)] += 1;
        }
    }
    // Only tiles that hold brood now can hold a count.
    for (const TileXY t : brood.tile) {
        if (on_grid(t)) count[flat_index(t.x, t.y)] = 0;
    }
    if (!off_grid) return;

    TileOccupancy counts;
    for (const TileXY& t : brood.tile) counts[t] += 1;
    for (std::size_t i = 0; i < brood.size(); ++i) {
        const TileXY from = brood.tile[i];
        if (counts[from] <= kBroodPerTile) continue;
        const std::optional<TileXY> to = world::nearest_traversable_tile_with_global_capacity(
            site.grid, playable_width, playable_height, from.x, from.y, counts, kBroodPerTile);
        if (!to) continue;
        brood.tile[i] = *to;
        counts[from] -= 1;
        counts[*to] += 1;
    }
}

}  // namespace zorvane::sim
