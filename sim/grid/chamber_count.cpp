/*
 * Counts a grid's chambers by keeping one OpenRegions labelling between calls and updating it the
 * cheapest way the grid allows. With a tile version, an unchanged version returns the kept count.
 * A later version of the same build within the change log replays each logged tile change, and any
 * other version relabels. Without a version, a byte copy of the tiles decides whether the kept
 * count still holds.
 */
#include "sim/grid/chamber_count.hpp"

#include "core/fatal.hpp"

#include <cstring>

namespace zorvane::sim {

std::uint64_t ChamberCount::count(const Grid& grid) {
    if (grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the habitat");
    if (const std::optional<TileVersion> version = grid.tile_version()) {
        if (regions_.built() && version == counted_version_) return regions_.counted();
        // With 10 changes counted and 40 now, the 30 changes are replayed only if 30 <=
        // kChangeLog; another build or fewer changes relabels.
        const bool follows = regions_.built() && counted_version_ &&
                             counted_version_->build == version->build &&
                             counted_version_->changes <= version->changes &&
                             version->changes - counted_version_->changes <= MoveMaskCache::kChangeLog;
        if (follows) {
            for (std::uint64_t n = counted_version_->changes; n < version->changes; ++n) {
                const std::optional<std::size_t> changed = grid.move_masks.changed_tile(n);
                if (!changed) core::fatal("tile change log lost a change it should hold");
                regions_.tile_changed(grid.tiles, *changed);
            }
#ifndef NDEBUG
            // Checked builds recount every followed change from scratch, as the count once was.
            recount_.rebuild(grid.tiles);
            if (recount_.counted() != regions_.counted() || recount_.regions() != regions_.regions())
                core::fatal("kept chamber count differs from a recount");
#endif
        } else {
            regions_.rebuild(grid.tiles);
        }
        counted_version_ = version;
        counted_tiles_.clear();
        return regions_.counted();
    }
    if (regions_.built() && !counted_version_ && counted_tiles_.size() == kTileCount &&
        std::memcmp(counted_tiles_.data(), grid.tiles.data(), kTileCount * sizeof(Tile)) == 0) {
        return regions_.counted();
    }
    regions_.rebuild(grid.tiles);
    // Resetting the version makes a later versioned call relabel rather than follow from a version
    // these regions no longer match.
    counted_version_.reset();
    counted_tiles_.assign(grid.tiles.begin(), grid.tiles.end());
    return regions_.counted();
}

}  // namespace zorvane::sim
