#pragma once
// Where an ant may stand and which single steps it may take from a tile: the
// facts every mover, search and distance field is built on.
//   for (TileCoord m : behavior::valid_surface_moves(grid, x, y)) ...
// Nothing here allocates; a tile outside the grid simply offers no moves, while a
// grid of the wrong size is fatal.
#include "sim/grid/tiles.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::sim {

// A tile address as the movers and searches pass it; may lie outside the grid.
struct TileCoord {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    friend constexpr bool operator==(const TileCoord&, const TileCoord&) = default;
};

}  // namespace zorvane::sim

namespace zorvane::sim::behavior {

// A step from a tile to one of its eight neighbours (or none).
struct TileOffset {
    std::int8_t dx;
    std::int8_t dy;
};

// The moves of one tile, at most eight, in the fixed examination order
// down, up, left, right, down-right, down-left, up-right, up-left.
struct MoveList {
    std::array<TileCoord, 8> tiles{};
    std::uint8_t count = 0;

    [[nodiscard]] std::size_t size() const { return count; }
    [[nodiscard]] bool empty() const { return count == 0; }
    [[nodiscard]] const TileCoord* data() const { return tiles.data(); }
    [[nodiscard]] const TileCoord* begin() const { return tiles.data(); }
    [[nodiscard]] const TileCoord* end() const { return tiles.data() + count; }
    [[nodiscard]] const TileCoord& operator[](std::size_t i) const { return tiles[i]; }
    [[nodiscard]] bool contains(TileCoord t) const;
    // A ninth move is a broken invariant (fatal).
    void push_back(TileCoord t);
};

// Open, and a solid tile directly below, above, left or right. False outside the grid.
[[nodiscard]] bool is_clinging(const Grid& grid, std::uint64_t x, std::uint64_t y);
// Open, and either clinging or with at least one valid move.
[[nodiscard]] bool is_ant_traversable(const Grid& grid, std::uint64_t x, std::uint64_t y);
// Neighbours that are open and clinging; a diagonal also needs its corner
// tiles solid (both over open surface, at least one where a Tunnel or Chamber
// is involved). Empty outside the grid.
[[nodiscard]] MoveList valid_surface_moves(const Grid& grid, std::uint64_t x, std::uint64_t y);

}  // namespace zorvane::sim::behavior
