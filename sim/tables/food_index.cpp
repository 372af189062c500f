#include "sim/tables/food_index.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zorvane::sim {
namespace {

constexpr std::string_view kOutOfStep = "food tile index out of step with the table";

// An amount column shorter than the table ends the food scans early; the index
// holds what they would read.
std::size_t indexed_rows(const Foods& foods) { return std::min(foods.tile.size(), foods.amount.size()); }

FoodTileIndex::Entry entry_at(const Foods& foods, std::size_t row) {
    const TileXY t = foods.tile[row];
    return FoodTileIndex::entry(t.x, t.y, static_cast<std::uint32_t>(row));
}

}  // namespace

void FoodTileIndex::rebuild(const Foods& foods) {
    const std::size_t n = indexed_rows(foods);
    if (n > std::numeric_limits<std::uint32_t>::max()) core::fatal("food table too large to index");
    // Room to spare: the table grows an item at a time, and a regrowing list would
    // allocate in the middle of a tick.
    if (entries_.capacity() < n) entries_.reserve(std::max<std::size_t>(2 * n, 256));
    entries_.clear();
    for (std::size_t i = 0; i < n; ++i) entries_.push_back(entry_at(foods, i));
    std::sort(entries_.begin(), entries_.end());
}

void FoodTileIndex::row_removed(std::size_t row, TileXY removed_tile, const Foods& foods) {
    if (entries_.empty()) core::fatal(kOutOfStep);
    // The old last row: gone, or moved to `row`.
    const std::size_t last = entries_.size() - 1;
    if (row > last || indexed_rows(foods) != last) core::fatal(kOutOfStep);
    const auto r32 = static_cast<std::uint32_t>(row);
    const auto gone = std::lower_bound(
        entries_.begin(), entries_.end(), entry(removed_tile.x, removed_tile.y, r32));
    if (gone == entries_.end() || *gone != entry(removed_tile.x, removed_tile.y, r32)) core::fatal(kOutOfStep);
    entries_.erase(gone);
    if (row == last) return;

    // The moved item keeps its tile and takes a smaller row: it moves down within its tile's run.
    const TileXY t = foods.tile[row];
    const Entry old_entry = entry(t.x, t.y, static_cast<std::uint32_t>(last));
    const Entry new_entry = entry(t.x, t.y, r32);
    const auto from = std::lower_bound(entries_.begin(), entries_.end(), old_entry);
    if (from == entries_.end() || *from != old_entry) core::fatal(kOutOfStep);
    const auto to = std::lower_bound(entries_.begin(), from, new_entry);
    std::copy_backward(to, from, from + 1);
    *to = new_entry;
}

std::span<const FoodTileIndex::Entry> FoodTileIndex::on_row(
    std::uint16_t y, std::uint16_t x0, std::uint16_t x1) const {
    if (x0 > x1) return {};
    const auto lo = std::lower_bound(entries_.begin(), entries_.end(), entry(x0, y, 0));
    const auto hi = std::upper_bound(lo, entries_.end(), entry(x1, y, std::numeric_limits<std::uint32_t>::max()));
    return {lo, hi};
}

bool FoodTileIndex::matches(const Foods& foods) const {
    // Strictly ascending entries, each naming its row's tile, one per row: then every
    // row is held exactly once (two entries of one row would be equal).
    if (entries_.size() != indexed_rows(foods)) return false;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const Entry e = entries_[k];
        if (k > 0 && !(entries_[k - 1] < e)) return false;
        const std::size_t row = row_of(e);
        if (row >= entries_.size() || entry_at(foods, row) != e) return false;
    }
    return true;
}

}  // namespace zorvane::sim
