#pragma once
// The food table's rows by tile, so a forager's look at the tiles around it touches
// only the items lying there instead of walking the whole table.
//   index.rebuild(foods);  index.for_each_on_tile(x, y, [&](std::size_t row) { ...; return true; });
// Derived, never saved: it answers for the table it was built from only while every
// change since went through row_removed. Warm, neither call allocates.
#include "sim/grid/tiles.hpp"
#include "sim/tables/food.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim {

class FoodTileIndex {
public:
    // Indexes rows [0, min(tile rows, amount rows)): the rows the food scans read.
    void rebuild(const Foods& foods);
    // Call after foods.swap_remove(row), with the tile the removed item lay on: the item
    // that was last is now at `row`. A row the index does not hold is fatal.
    void row_removed(std::size_t row, TileXY removed_tile, const Foods& foods);

    // f(row) for the rows on grid tile (x, y), in table order, until f returns false;
    // false when f stopped it.
    template <class F>
    bool for_each_on_tile(std::size_t x, std::size_t y, F&& f) const {
        if (head_.empty()) return true;
        for (std::uint32_t r = head_[flat_index(x, y)]; r != kNone; r = next_[r]) {
            if (!f(std::size_t{r})) return false;
        }
        return true;
    }
    // The rows whose tile lies outside the grid (no table should hold one), in table order.
    [[nodiscard]] std::span<const std::uint32_t> off_grid() const { return off_grid_; }

    // How many rows it indexes.
    [[nodiscard]] std::size_t rows() const { return tile_of_.size(); }
    // True when it holds exactly what rebuild(foods) would. Allocates nothing, but reads
    // every tile's slot: a check for tests and checked builds.
    [[nodiscard]] bool matches(const Foods& foods) const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    void unlink(std::uint32_t row);
    void link(std::uint32_t row, std::uint32_t flat);

    std::vector<std::uint32_t> head_;      // kTileCount once built: the first row on each tile
    std::vector<std::uint32_t> next_;      // per row: the next row on its tile
    std::vector<std::uint32_t> tile_of_;   // per row: its tile's flat index, kNone off the grid
    std::vector<std::uint32_t> off_grid_;  // ascending
};

}  // namespace zorvane::sim
