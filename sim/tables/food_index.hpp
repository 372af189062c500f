#pragma once
// The food table's rows sorted by tile, so a forager's look at the tiles around it
// touches only the items lying there instead of walking the whole table.
//   index.rebuild(foods);  for (auto e : index.on_row(y, x0, x1)) use(FoodTileIndex::row_of(e));
// Derived, never saved: it answers for the table it was built from only while every
// change since went through row_removed. Warm, neither call allocates.
#include "sim/tables/food.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim {

class FoodTileIndex {
public:
    // One row: (y, x, row) packed so that plain integer order is tile order, then table order.
    using Entry = std::uint64_t;

    [[nodiscard]] static constexpr Entry entry(std::uint16_t x, std::uint16_t y, std::uint32_t row) {
        return (Entry{y} << 48) | (Entry{x} << 32) | row;
    }
    [[nodiscard]] static constexpr std::size_t row_of(Entry e) { return static_cast<std::uint32_t>(e); }

    // Indexes rows [0, min(tile rows, amount rows)): the rows the food scans read.
    void rebuild(const Foods& foods);
    // Call after foods.swap_remove(row), with the tile the removed item lay on: the item
    // that was last is now at `row`. A row the index does not hold is fatal.
    void row_removed(std::size_t row, TileXY removed_tile, const Foods& foods);

    // The rows on tiles x0..x1 of row y, ordered by x, then by row.
    [[nodiscard]] std::span<const Entry> on_row(std::uint16_t y, std::uint16_t x0, std::uint16_t x1) const;

    // How many rows it indexes.
    [[nodiscard]] std::size_t rows() const { return entries_.size(); }
    // True when it holds exactly what rebuild(foods) would (the check allocates nothing).
    [[nodiscard]] bool matches(const Foods& foods) const;

private:
    std::vector<Entry> entries_;  // ascending
};

}  // namespace zorvane::sim
