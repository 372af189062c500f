#pragma once
// Where an ant may stand, which single steps it may take, and the movers every
// behaviour step is built from (bounded search, field descent, wander).
//   for (TileCoord m : behavior::valid_surface_moves(grid, x, y)) ...
// Nothing here allocates; an ant index past the position, heading or boldness
// column is fatal, while a tile outside the grid simply offers no moves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/fatal.hpp"
#include "core/random.hpp"
#include "sim/ants.hpp"
#include "sim/nav.hpp"
#include "sim/tiles.hpp"

namespace zorvane::sim::behavior {

// A step from a tile to one of its eight neighbours (or none).
struct TileOffset {
    std::int8_t dx;
    std::int8_t dy;
};

// Where the steps look for something beside an ant, in this order: its own
// tile, the orthogonal neighbours, then the diagonals.
inline constexpr std::array<TileOffset, 9> kOwnTileAndNeighbours{{
    {0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1},
}};

// Checked access to ant `index` of one column: an index past its end is a
// broken invariant (fatal), never a read past the end.
template <class T>
[[nodiscard]] T& ant_cell(std::vector<T>& column, std::size_t index) {
    if (index >= column.size()) core::fatal("ant index outside a column");
    return column[index];
}
template <class T>
[[nodiscard]] const T& ant_cell(const std::vector<T>& column, std::size_t index) {
    if (index >= column.size()) core::fatal("ant index outside a column");
    return column[index];
}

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

// The tile ant `index` stands on: each position coordinate in whole tiles.
[[nodiscard]] TileCoord ant_tile(const Ants& ants, std::size_t index);

// Every step lands the ant this way: on the centre of `to`, heading along the
// step from `from` (cut to 8 bits).
void move_ant(Ants& ants, std::size_t index, TileCoord from, TileCoord to);

// Breadth-first over ant moves from the start, examining at most 320 tiles:
// the first step toward the earliest examined tile strictly closer (Chebyshev)
// to the target than the start; none when no tile is.
[[nodiscard]] std::optional<TileCoord> bfs_step_toward(const Grid& grid, std::uint64_t start_x,
                                                      std::uint64_t start_y, std::uint16_t target_x,
                                                      std::uint16_t target_y);

// One bfs_step_toward step of the ant; false (nothing changed) without one.
bool greedy_step_toward(const Grid& grid, Ants& ants, std::size_t index, std::uint16_t target_x,
                        std::uint16_t target_y);

// One DistField::step_down step of the ant; false (nothing changed) without one.
bool step_descend_field(const Grid& grid, Ants& ants, const DistField& field, std::size_t index);

// Turns with probability p (two draws: the test, then the pick) or keeps the
// heading (one draw), then moves the ant. `moves` must not be empty.
void wander_pick_with_turn_prob(Ants& ants, std::size_t index, core::SimRng& rng, std::span<const TileCoord> moves,
                                TileCoord tile, float p);

// A wander step with a boldness-dependent turn chance; no draw when the ant has no move.
void step_wander(const Grid& grid, Ants& ants, std::size_t index, core::SimRng& rng);

}  // namespace zorvane::sim::behavior
