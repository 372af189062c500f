/*
 * Turns positions into tiles, measures tile distances, answers which steps an ant may take from a
 * tile, and keeps the cache of move masks a grid carries. Each lookup checks bounds, then grid
 * size, then reads the cached byte when the cache is usable and judges the tile from its
 * neighbours otherwise. The cache is bracketed by open and close, which nest through a depth
 * count. The outermost open rebuilds every mask with judge_all, or, after a rewrite, patches only
 * the tiles that differ. tile_changed re-judges the block around one tile and records its index in
 * a ring of change entries numbered by a running count.
 */
#include "sim/grid/moves.hpp"

#include "sim/grid/move_rule.hpp"
#include "sim/grid/move_words.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace zorvane::sim {

TileCoord tile_of(Vec2f position) { return {position_to_tile(position.x), position_to_tile(position.y)}; }

TileXY tile_xy_of(Vec2f position) {
    return {core::sat_cast<std::uint16_t>(position.x * 0.125f),
        core::sat_cast<std::uint16_t>(position.y * 0.125f)};
}

// Flooring before saturating keeps negatives negative: -0.5 gives floor(-0.0625) = -1, and 12
// gives floor(1.5) = 1.
std::int64_t floored_tile(float v) { return core::sat_cast<std::int64_t>(std::floor(v / 8.0f)); }

// Saturated to 32 bits, then widened by the return; -9 gives -1.125, which truncates to -1.
std::int64_t truncated_tile_i32(float v) { return core::sat_cast<std::int32_t>(v * 0.125f); }

// The clamp bounds a's coordinates at 2^61 - 1 and b's are 16-bit, so neither the difference nor
// its absolute value can overflow.
std::int64_t chebyshev_clamped(TileCoord a, TileXY b) {
    return std::max(std::abs(clamped_i64(a.x) - b.x), std::abs(clamped_i64(a.y) - b.y));
}

// Each coordinate is reread as int32 before widening, so 0xFFFFFFFF counts as -1; two int32 values
// always differ by an amount that fits int64, so llabs cannot overflow.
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

// The moves of a tile inside the grid judged on the tiles themselves.
std::uint8_t judged_mask(const Tile* tiles, std::size_t x, std::size_t y) {
    return move_rule::move_mask(move_rule::Tiles{tiles}, move_rule::Place::at(x, y));
}

// Rebuilding costs about as much as this many changed blocks.
constexpr std::size_t kMaxChangedTilesToPatch = 2'048;

}  // namespace

// ---- Moves -------------------------------------------------------------------------

bool MoveList::contains(TileCoord t) const { return std::find(begin(), end(), t) != end(); }

void MoveList::push_back(TileCoord t) {
    // Checked before the write so that count never passes the eight slots of tiles.
    if (count >= tiles.size()) core::fatal("move list holds at most eight moves");
    tiles[count++] = t;
}

bool is_clinging(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    // Bounds come before require_grid, so a coordinate off the grid returns false even on a grid
    // of the wrong size.
    if (x >= WORLD_W || y >= WORLD_H) return false;
    require_grid(grid);
    return move_rule::clinging(move_rule::Tiles{grid.tiles.data()}, move_rule::Place::at(x, y));
}

bool is_ant_traversable(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H) return false;
    require_grid(grid);
    const move_rule::Tiles read{grid.tiles.data()};
    const move_rule::Place here = move_rule::Place::at(x, y);
    // A tile that is not open is never a foothold, whatever surrounds it.
    if (!is_open(read(here.i))) return false;
    return move_rule::clinging(read, here) || surface_move_mask(grid, x, y) != 0;
}

std::uint8_t surface_move_mask(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    // Movers pass the saturated tile of any position; a corrupt one must not
    // end the process, it just leaves the ant without a move.
    if (x >= WORLD_W || y >= WORLD_H) return 0;
    require_grid(grid);
    // The cached byte and the judged mask carry the same bits; the cache only spares the neighbour
    // reads.
    if (grid.move_masks.usable()) return grid.move_masks.at(flat_index(x, y));
    return judged_mask(grid.tiles.data(), x, y);
}

MoveList valid_surface_moves(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    MoveList moves;
    const std::uint8_t mask = surface_move_mask(grid, x, y);
    for (std::size_t k = 0; k < kSurfaceMoveOrder.size(); ++k) {
        if ((mask >> k & 1u) == 0) continue;
        // No ninth-move check is needed, since a byte has eight bits. Converting the signed step
        // to uint64 lets adding it subtract one by wraparound.
        moves.tiles[moves.count++] = {x + static_cast<std::uint64_t>(std::int64_t{kSurfaceMoveOrder[k].dx}),
            y + static_cast<std::uint64_t>(std::int64_t{kSurfaceMoveOrder[k].dy})};
    }
    return moves;
}

}  // namespace zorvane::sim::behavior

namespace zorvane::sim {

// ---- The move masks -------------------------------------------------------------

MoveMaskCache::MoveMaskCache(MoveMaskCache&& other) noexcept
    : masks_(std::move(other.masks_)),
      seen_(std::move(other.seen_)),
      change_log_(std::move(other.change_log_)),
      version_(std::exchange(other.version_, 0)),
      changes_(std::exchange(other.changes_, 0)),
      open_tiles_(std::exchange(other.open_tiles_, 0)),
      depth_(std::exchange(other.depth_, 0)),
      rewritten_(std::exchange(other.rewritten_, false)) {}

// Nothing is copied: this cache is emptied, so its next open finds masks_ empty and rebuilds.
MoveMaskCache& MoveMaskCache::operator=(const MoveMaskCache&) noexcept {
    forget();
    return *this;
}

MoveMaskCache& MoveMaskCache::operator=(MoveMaskCache&& other) noexcept {
    masks_ = std::move(other.masks_);
    seen_ = std::move(other.seen_);
    change_log_ = std::move(other.change_log_);
    version_ = std::exchange(other.version_, 0);
    changes_ = std::exchange(other.changes_, 0);
    open_tiles_ = std::exchange(other.open_tiles_, 0);
    depth_ = std::exchange(other.depth_, 0);
    rewritten_ = std::exchange(other.rewritten_, false);
    // Clears whatever the moved-from vectors still hold, so other reads as an empty cache with
    // version 0.
    other.forget();
    return *this;
}

// depth_ is kept, so a forget inside an open bracket leaves open and close balanced.
void MoveMaskCache::forget() {
    masks_.clear();
    seen_.clear();
    change_log_.clear();
    version_ = 0;
    changes_ = 0;
    open_tiles_ = 0;
    rewritten_ = false;
}

void MoveMaskCache::rebuild(const std::vector<Tile>& tiles) {
    // Versions only tell caches apart; no result ever depends on their values.
    static std::atomic<std::uint64_t> last_version{0};
    masks_.resize(kTileCount);
    move_rule::judge_all<WORLD_W, WORLD_H>(tiles.data(), masks_.data());
    seen_ = tiles;
    open_tiles_ = static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), is_open));
    change_log_.assign(kChangeLog, 0);
    // The pre-increment returns the new value, so the first version is 1 and 0 is left to an empty
    // cache.
    version_ = ++last_version;
    changes_ = 0;
    rewritten_ = false;
}

namespace {

// Marks a change logged by tile_changed_and_back; flat indices never reach it.
constexpr std::uint32_t kAndBack = 0x8000'0000u;
static_assert(kTileCount < kAndBack);

}  // namespace

std::optional<std::size_t> MoveMaskCache::changed_tile(std::uint64_t n) const {
    // n is a change's sequence number. Only the last change_log_.size() changes are still in the
    // ring: with changes_ = 10 and eight slots, n = 2 is answered (10 - 2 = 8) and n = 1 is not (9
    // > 8). An empty cache has changes_ = 0, so every n fails.
    if (n >= changes_ || changes_ - n > change_log_.size()) return std::nullopt;
    // Strips the flag, leaving the flat index.
    return change_log_[static_cast<std::size_t>(n % kChangeLog)] & ~kAndBack;
}

bool MoveMaskCache::changed_and_back(std::uint64_t n) const {
    if (n >= changes_ || changes_ - n > change_log_.size()) return false;
    return (change_log_[static_cast<std::size_t>(n % kChangeLog)] & kAndBack) != 0;
}

void MoveMaskCache::open(const std::vector<Tile>& tiles) {
    if (tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
    // depth_ rises even when the open then rebuilds, so every open still needs its close; only an
    // inner open on a filled cache returns here.
    if (depth_++ != 0 && !masks_.empty()) return;
    if (masks_.size() != kTileCount || seen_.size() != kTileCount) {
        rebuild(tiles);
        return;
    }
    // Unless rewritten, the tiles are taken to match seen_; only a debug build compares them.
    if (!rewritten_) {
#ifndef NDEBUG
        if (seen_ != tiles) core::fatal("tiles changed behind the move masks");
#endif
        return;
    }
    rewritten_ = false;
    // A byte compare spares the counting pass when a rewrite changed nothing.
    if (std::memcmp(seen_.data(), tiles.data(), kTileCount * sizeof(Tile)) == 0) return;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (seen_[i] != tiles[i]) ++changed;
    }
    // Past this count, patching each tile's block would cost more than one rebuild.
    if (changed > behavior::kMaxChangedTilesToPatch) {
        rebuild(tiles);
        return;
    }
    for (std::size_t i = 0; i < kTileCount; ++i) {
        // i % WORLD_W and i / WORLD_W recover x and y from the row-major index.
        if (seen_[i] != tiles[i]) tile_changed(tiles, i % WORLD_W, i / WORLD_W);
    }
}

void MoveMaskCache::close(const std::vector<Tile>& tiles) {
    if (depth_ == 0) core::fatal("move masks closed more often than opened");
    --depth_;
#ifndef NDEBUG
    // A tile written past set_tile while the masks were open left them stale.
    if (depth_ == 0 && !masks_.empty() && seen_ != tiles) core::fatal("tiles changed behind open move masks");
#else
    (void)tiles;
#endif
}

// The tile ends as it began, so masks and seen_ stay; the tile still takes two numbered entries,
// both flagged.
void MoveMaskCache::tile_changed_and_back(const std::vector<Tile>& tiles, std::size_t x, std::size_t y) {
    if (masks_.size() != kTileCount || seen_.size() != kTileCount || tiles.size() != kTileCount) return;
    for (int k = 0; k < 2; ++k) {
        change_log_[static_cast<std::size_t>(changes_ % kChangeLog)] =
            static_cast<std::uint32_t>(flat_index(x, y)) | kAndBack;
        ++changes_;
    }
}

void MoveMaskCache::tile_changed(const std::vector<Tile>& tiles, std::size_t x, std::size_t y) {
    if (masks_.size() != kTileCount || seen_.size() != kTileCount || tiles.size() != kTileCount) return;
    Tile& seen = seen_[flat_index(x, y)];
    // The open count is adjusted from the old and new kinds before seen_ takes the new tile.
    open_tiles_ = open_tiles_ - (is_open(seen) ? 1 : 0) + (is_open(tiles[flat_index(x, y)]) ? 1 : 0);
    seen = tiles[flat_index(x, y)];
    change_log_[static_cast<std::size_t>(changes_ % kChangeLog)] =
        static_cast<std::uint32_t>(flat_index(x, y));
    ++changes_;
    // A tile's moves depend on the tiles at most two steps away in each direction.
    const std::size_t x0 = x >= 2 ? x - 2 : 0;
    const std::size_t y0 = y >= 2 ? y - 2 : 0;
    // Clamped to the grid: a change at x = 0 re-judges columns 0 to 2.
    const std::size_t x1 = std::min<std::size_t>(x + 2, WORLD_W - 1);
    const std::size_t y1 = std::min<std::size_t>(y + 2, WORLD_H - 1);
    for (std::size_t by = y0; by <= y1; ++by) {
        for (std::size_t bx = x0; bx <= x1; ++bx) {
            // Judged from the current tiles, which seen_ now matches at the changed index.
            masks_[flat_index(bx, by)] = behavior::judged_mask(tiles.data(), bx, by);
        }
    }
}

}  // namespace zorvane::sim
