#pragma once
// The eight single steps from a tile and the fixed order every mover, mask and search takes
// them in: the words the move rule, its word-at-a-time form and the movers all speak.
//   for (std::size_t k = 0; k < kSurfaceMoveOrder.size(); ++k) if (mask & 1u << k)
//   step(kSurfaceMoveOrder[k]);
// Bit k of every move mask is the step kSurfaceMoveOrder[k]: reordering it changes every mask,
// search and hash built on it.
#include <array>
#include <cstdint>

namespace zorvane::sim::behavior {

// A step from a tile to one of its eight neighbours (or none).
struct TileOffset {
    std::int8_t dx;
    std::int8_t dy;
};

// The examination order of an ant's moves: down, up, left, right, down-right,
// down-left, up-right, up-left; the first four are orthogonal.
inline constexpr std::array<TileOffset, 8> kSurfaceMoveOrder{
    {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};

}  // namespace zorvane::sim::behavior
