#pragma once
// The movers every behaviour step is built from: an ant's tile, the landing of a
// step, bounded search, field descent and wander.
//   if (!behavior::greedy_step_toward(grid, ants, i, nest.x, nest.y)) behavior::step_wander(grid, ants, i,
//   rng);
// Only the kept search orders allocate, until they have grown; an ant index past
// the position, heading or boldness column is fatal, while a tile outside the
// grid simply offers no moves.
#include "sim/grid/distance_field.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/search_orders.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::behavior {

// Where the steps look for something beside an ant, in this order: its own
// tile, the orthogonal neighbours, then the diagonals.
inline constexpr std::array<TileOffset, 9> kOwnTileAndNeighbours{
    {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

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

// The tile ant `index` stands on: each position coordinate in whole tiles.
[[nodiscard]] TileCoord ant_tile(const Ants& ants, std::size_t index);

// Whether `move` leads back to the tile the ant came from along `heading`.
[[nodiscard]] bool is_back_tile(TileCoord here, Heading heading, TileCoord move);

// Every step lands the ant this way: on the centre of `to`, heading along the
// step from `from` (cut to 8 bits).
void move_ant(Ants& ants, std::size_t index, TileCoord from, TileCoord to);

// Breadth-first over ant moves from the start, examining at most 320 tiles:
// the first step toward the earliest examined tile strictly closer (Chebyshev)
// to the target than the start; none when no tile is. Read off search_order, from `orders`
// when given (the site's kept orders, in a tick).
[[nodiscard]] std::optional<TileCoord> bfs_step_toward(const Grid& grid, std::uint64_t start_x,
    std::uint64_t start_y, std::uint16_t target_x, std::uint16_t target_y, SearchOrders* orders = nullptr);

// One bfs_step_toward step of the ant; false (nothing changed) without one.
bool greedy_step_toward(const Grid& grid, Ants& ants, std::size_t index, std::uint16_t target_x,
    std::uint16_t target_y, SearchOrders* orders = nullptr);

// One DistField::step_down step of the ant; false (nothing changed) without one.
bool step_descend_field(const Grid& grid, Ants& ants, const DistField& field, std::size_t index);

// Turns with probability p (two draws: the test, then the pick) or keeps the
// heading (one draw), then moves the ant. `moves` must not be empty.
void wander_pick_with_turn_prob(Ants& ants, std::size_t index, core::SimRng& rng,
    std::span<const TileCoord> moves, TileCoord tile, float p);

// A wander step with a boldness-dependent turn chance; no draw when the ant has no move.
void step_wander(const Grid& grid, Ants& ants, std::size_t index, core::SimRng& rng);

}  // namespace zorvane::sim::behavior
