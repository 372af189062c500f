#include "sim/tables/food_index.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zorvane::sim {
namespace {

constexpr std::string_view kOutOfStep = "food tile index out of step with the table";
constexpr std::uint32_t kOffGrid = std::numeric_limits<std::uint32_t>::max();

// An amount column shorter than the table ends the food scans early; the index
// holds what they would read.
std::size_t indexed_rows(const Foods& foods) { return std::min(foods.tile.size(), foods.amount.size()); }

std::uint32_t flat_of(TileXY t) {
    return in_grid(t.x, t.y) ? static_cast<std::uint32_t>(flat_index(t.x, t.y)) : kOffGrid;
}

// Room to spare: the table grows an item at a time, and a list regrowing by one
// would allocate in the middle of a tick.
void make_room(std::vector<std::uint32_t>& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(std::max<std::size_t>(2 * n, 256));
}

}  // namespace

void FoodTileIndex::rebuild(const Foods& foods) {
    const std::size_t n = indexed_rows(foods);
    if (n >= kNone) core::fatal("food table too large to index");
    if (head_.size() != kTileCount) {
        head_.assign(kTileCount, kNone);
        occupied_.assign((kTileCount + 63) / 64, 0);
    } else {
        // Only the tiles that held rows have a head and a bit to clear.
        for (const std::uint32_t flat : tile_of_) {
            if (flat == kOffGrid) continue;
            head_[flat] = kNone;
            occupied_[flat / 64] = 0;
        }
    }
    make_room(next_, n);
    make_room(tile_of_, n);
    make_room(off_grid_, n);
    next_.assign(n, kNone);
    tile_of_.assign(n, kOffGrid);
    off_grid_.clear();
    // Last row first, each pushed in front of its tile's list: every list ends up in table order.
    for (std::size_t i = n; i-- > 0;) {
        const std::uint32_t flat = flat_of(foods.tile[i]);
        tile_of_[i] = flat;
        if (flat == kOffGrid) continue;
        next_[i] = head_[flat];
        head_[flat] = static_cast<std::uint32_t>(i);
        occupied_[flat / 64] |= std::uint64_t{1} << (flat % 64);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (tile_of_[i] == kOffGrid) off_grid_.push_back(static_cast<std::uint32_t>(i));
    }
}

void FoodTileIndex::unlink(std::uint32_t row) {
    const std::uint32_t flat = tile_of_[row];
    if (flat == kOffGrid) {
        const auto it = std::lower_bound(off_grid_.begin(), off_grid_.end(), row);
        if (it == off_grid_.end() || *it != row) core::fatal(kOutOfStep);
        off_grid_.erase(it);
        return;
    }
    std::uint32_t* link = &head_[flat];
    while (*link != row) {
        if (*link == kNone) core::fatal(kOutOfStep);
        link = &next_[*link];
    }
    *link = next_[row];
    next_[row] = kNone;
    mark(flat);
}

void FoodTileIndex::link(std::uint32_t row, std::uint32_t flat) {
    tile_of_[row] = flat;
    if (flat == kOffGrid) {
        off_grid_.insert(std::lower_bound(off_grid_.begin(), off_grid_.end(), row), row);
        return;
    }
    std::uint32_t* link = &head_[flat];
    while (*link != kNone && *link < row) link = &next_[*link];
    next_[row] = *link;
    *link = row;
    mark(flat);
}

void FoodTileIndex::mark(std::uint32_t flat) {
    const std::uint64_t bit = std::uint64_t{1} << (flat % 64);
    if (head_[flat] == kNone) {
        occupied_[flat / 64] &= ~bit;
    } else {
        occupied_[flat / 64] |= bit;
    }
}

void FoodTileIndex::row_removed(std::size_t row, TileXY removed_tile, const Foods& foods) {
    if (tile_of_.empty() || row >= tile_of_.size()) core::fatal(kOutOfStep);
    // The old last row: gone, or moved to `row`.
    const auto last = static_cast<std::uint32_t>(tile_of_.size() - 1);
    const auto r = static_cast<std::uint32_t>(row);
    if (indexed_rows(foods) != last || tile_of_[r] != flat_of(removed_tile)) core::fatal(kOutOfStep);
    unlink(r);
    if (r != last) {
        const std::uint32_t moved = tile_of_[last];
        if (flat_of(foods.tile[r]) != moved) core::fatal(kOutOfStep);
        unlink(last);
        link(r, moved);
    }
    next_.pop_back();
    tile_of_.pop_back();
}

bool FoodTileIndex::matches(const Foods& foods) const {
    const std::size_t n = indexed_rows(foods);
    if (tile_of_.size() != n || next_.size() != n) return false;
    if (n != 0 && head_.size() != kTileCount) return false;
    // Each row names its own tile, and each list runs up the table within one tile.
    std::size_t on_grid = 0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t flat = flat_of(foods.tile[i]);
        if (tile_of_[i] != flat) return false;
        if (flat == kOffGrid) {
            if (off >= off_grid_.size() || off_grid_[off] != i || next_[i] != kNone) return false;
            ++off;
            continue;
        }
        ++on_grid;
        const std::uint32_t after = next_[i];
        if (after != kNone && (after <= i || after >= n || tile_of_[after] != flat)) return false;
    }
    if (off != off_grid_.size()) return false;
    // Every head starts its tile's list, and the lists together reach every row on the
    // grid: being ascending and of one tile each, none can reach a row twice.
    std::size_t reached = 0;
    if (occupied_.size() != (head_.size() + 63) / 64) return false;
    for (std::size_t flat = 0; flat < head_.size(); ++flat) {
        const std::uint32_t first = head_[flat];
        const bool bit = ((occupied_[flat / 64] >> (flat % 64)) & 1) != 0;
        if (bit != (first != kNone)) return false;
        if (first == kNone) continue;
        if (first >= n || tile_of_[first] != flat) return false;
        for (std::uint32_t r = first; r != kNone; r = next_[r]) ++reached;
    }
    return reached == on_grid;
}

}  // namespace zorvane::sim
