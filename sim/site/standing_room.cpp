/*
 * Keeps one byte per tile saying whether an ant may stand there, plus a running count of the set
 * bytes. refresh compares the grid's tile version, a copy of the flooding and the playable size
 * with those last judged. On any mismatch rebuild judges every tile of the area afresh; otherwise
 * only the 5 x 5 blocks around each change logged since are judged again. judge is the only place
 * a byte or the count changes, which keeps the count equal to the number of set bytes.
 */
#include "sim/site/standing_room.hpp"

#include "sim/grid/moves.hpp"

#include <algorithm>

namespace zorvane::sim {

void StandingRoom::judge(
    const Grid& grid, std::span<const std::uint8_t> flooded, std::size_t x, std::size_t y) {
    // A flooded span shorter than the grid leaves the tiles past its end dry.
    const std::size_t i = flat_index(x, y);
    const bool ok = x < width_ && y < height_ && behavior::is_ant_traversable(grid, x, y) &&
                    !(i < flooded.size() && flooded[i] != 0);
    std::uint8_t& slot = ok_[i];
    // Returning when the byte already agrees means the count only moves on a real flip, so judging
    // a tile twice in overlapping blocks leaves the count right.
    if (ok == (slot != 0)) return;
    slot = ok ? 1 : 0;
    if (ok) {
        ++count_;
    } else {
        --count_;
    }
}

void StandingRoom::make_room() {
    // Only capacity is reserved; the sizes stay as they were until rebuild assigns them.
    if (ok_.capacity() < kTileCount) ok_.reserve(kTileCount);
    if (flooded_.capacity() < kTileCount) flooded_.reserve(kTileCount);
}

void StandingRoom::rebuild(
    const Grid& grid, std::span<const std::uint8_t> flooded, std::uint16_t width, std::uint16_t height) {
    // Every byte is cleared, including those outside the area, which judge is never called for
    // here and so stay 0.
    ok_.assign(kTileCount, 0);
    count_ = 0;
    width_ = width;
    height_ = height;
    // The loops are clamped to the world: a width above WORLD_W judges only WORLD_W columns.
    for (std::size_t y = 0; y < std::min<std::size_t>(height, WORLD_H); ++y) {
        for (std::size_t x = 0; x < std::min<std::size_t>(width, WORLD_W); ++x) judge(grid, flooded, x, y);
    }
    // This copy is what later refreshes compare the flooding against.
    flooded_.assign(flooded.begin(), flooded.end());
}

void StandingRoom::refresh(
    const Grid& grid, std::span<const std::uint8_t> flooded, std::uint16_t width, std::uint16_t height) {
    const std::optional<TileVersion> now = grid.tile_version();
    // The incremental path needs both versions, the same build, a change count that has not gone
    // back, a full-sized ok_, the same area and flooding equal byte for byte. A grid with no
    // version, such as one with closed masks, is rebuilt on every refresh.
    const bool same_ground = now && version_ && now->build == version_->build &&
                             now->changes >= version_->changes && ok_.size() == kTileCount &&
                             width_ == width && height_ == height && std::ranges::equal(flooded_, flooded);
    if (!same_ground) {
        rebuild(grid, flooded, width, height);
        // Stored even when it holds no version, so the next refresh rebuilds again.
        version_ = now;
        return;
    }
    // A tile's footing depends on the tiles up to two steps away: each change is judged
    // again over the 5 x 5 block around it.
    for (std::uint64_t n = version_->changes; n < now->changes; ++n) {
        const std::optional<std::size_t> changed = grid.move_masks.changed_tile(n);
        // No entry for change n means the log no longer holds it; the rebuild already reflects
        // every change, so the loop stops.
        if (!changed) {
            rebuild(grid, flooded, width, height);
            break;
        }
        // The index is decoded as y * WORLD_W + x: index 2 * WORLD_W + 5 gives (5, 2).
        const std::size_t cx = *changed % WORLD_W;
        const std::size_t cy = *changed / WORLD_W;
        // The block is clipped at the grid's edges: for cy = 0 only rows 0 to 2 are judged.
        for (std::size_t y = cy >= 2 ? cy - 2 : 0; y <= std::min<std::size_t>(cy + 2, WORLD_H - 1); ++y) {
            for (std::size_t x = cx >= 2 ? cx - 2 : 0; x <= std::min<std::size_t>(cx + 2, WORLD_W - 1); ++x) {
                judge(grid, flooded, x, y);
            }
        }
    }
    // Advanced after a replay or a rebuild alike.
    version_ = now;
}

}  // namespace zorvane::sim
