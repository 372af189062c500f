// The cap of eight brood items a tile, restored at the end of every tick.
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"

#include <vector>

namespace zorvane::sim {

namespace {

// At most this many brood items share one tile.
constexpr std::uint64_t kBroodPerTile = 8;

// Whether some tile holds more than kBroodPerTile items. The end of every tick
// asks, and the answer is nearly always no, so it is found without building the
// ordered count map: a per-tile count, reset behind itself, kept per thread.
bool some_tile_overfull(const std::vector<TileXY>& tiles) {
    if (tiles.size() <= kBroodPerTile) return false;
    thread_local std::vector<std::uint32_t> count;
    if (count.size() != kTileCount) count.assign(kTileCount, 0);
    bool overfull = false;
    for (const TileXY t : tiles) {
        // A tile off the grid cannot be counted here; the exact walk decides.
        if (t.x >= WORLD_W || t.y >= WORLD_H)
            overfull = true;
        else if (++count[flat_index(t.x, t.y)] > kBroodPerTile)
            overfull = true;
    }
    for (const TileXY t : tiles) {
        if (t.x < WORLD_W && t.y < WORLD_H) count[flat_index(t.x, t.y)] = 0;
    }
    return overfull;
}

}  // namespace

void World::enforce_brood_tile_capacity() {
    columns::require_equal_lengths(brood);
    if (!some_tile_overfull(brood.tile)) return;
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
