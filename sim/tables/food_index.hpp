#pragma once
// The food table's rows by tile, so a forager's look at the tiles around it touches
// only the items lying there instead of walking the whole table.
//   index.rebuild(foods);  index.for_each_on_tile(x, y, [&](std::size_t row) { ...; return true; });
// Derived, never saved: it answers for the table it was built from only while every
// change since went through row_removed. Warm, neither call allocates.
#include "sim/grid/tiles.hpp"
#include "sim/tables/food.hpp"

#include <bit>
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
        return walk_tile(flat_index(x, y), f);
    }
    // for_each_on_tile over grid tiles x0..x1 of row y (x1 < WORLD_W), from left to right.
    // Tiles without food cost a bit test, 64 of them at a time.
    template <class F>
    bool for_each_on_row(std::size_t y, std::size_t x0, std::size_t x1, F&& f) const {
        if (head_.empty() || x0 > x1) return true;
        const std::size_t first = flat_index(x0, y);
        const std::size_t last = flat_index(x1, y);
        for (std::size_t word = first / 64; word <= last / 64; ++word) {
            std::uint64_t bits = occupied_[word];
            if (word == first / 64) bits &= ~std::uint64_t{0} << (first % 64);
            if (word == last / 64) bits &= ~std::uint64_t{0} >> (63 - last % 64);
            while (bits != 0) {
                const std::size_t flat = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                if (!walk_tile(flat, f)) return false;
                bits &= bits - 1;
            }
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
    void mark(std::uint32_t flat);

    template <class F>
    bool walk_tile(std::size_t flat, F& f) const {
        for (std::uint32_t r = head_[flat]; r != kNone; r = next_[r]) {
            if (!f(std::size_t{r})) return false;
        }
        return true;
    }

    std::vector<std::uint32_t> head_;      // kTileCount once built: the first row on each tile
    std::vector<std::uint64_t> occupied_;  // a bit per tile, set where head_ holds a row
    std::vector<std::uint32_t> next_;      // per row: the next row on its tile
    std::vector<std::uint32_t> tile_of_;   // per row: its tile's flat index, kNone off the grid
    std::vector<std::uint32_t> off_grid_;  // ascending
};

}  // namespace zorvane::sim
