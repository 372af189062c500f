#pragma once
// Who may hold on where and step from a tile to a neighbour, written once for every walk that
// needs it: the movers' masks, the distance fields' search and the dig reachability check.
//   const move_rule::Tiles read{grid.tiles.data()};
//   if (move_rule::may_step(read, move_rule::Place::at(x, y), move_rule::Place::at(x + 1, y + 1))) ...
// Constexpr over a tile reader (a callable answering the Tile at an in-grid flat index), so a
// check that tries a ground on paper asks the same rule as the grid itself. Every Place given
// lies inside the grid; beyond its edge nothing is solid and nothing is stepped into.
#include "sim/grid/move_steps.hpp"
#include "sim/grid/tiles.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace zorvane::sim::move_rule {

template <class R>
concept TileReader = requires(const R& read, std::size_t i) {
    { read(i) } -> std::same_as<Tile>;
};

// The tiles of a grid as they stand.
struct Tiles {
    const Tile* tiles = nullptr;
    [[nodiscard]] constexpr Tile operator()(std::size_t i) const { return tiles[i]; }
};

// A tile inside the grid: its flat index beside its coordinates, so that the rule finds a
// neighbour without dividing and the grid's edge without multiplying.
struct Place {
    std::size_t i = 0;
    std::size_t x = 0;
    std::size_t y = 0;

    [[nodiscard]] static constexpr Place at(std::size_t x, std::size_t y) { return {flat_index(x, y), x, y}; }
    // The neighbour by (dx, dy), which the caller knows lies inside the grid.
    [[nodiscard]] constexpr Place moved(std::int64_t dx, std::int64_t dy) const {
        return {static_cast<std::size_t>(static_cast<std::int64_t>(i) + dy * std::int64_t{WORLD_W} + dx),
            static_cast<std::size_t>(static_cast<std::int64_t>(x) + dx),
            static_cast<std::size_t>(static_cast<std::int64_t>(y) + dy)};
    }
};

// Which of the four tiles beside a tile are solid, beyond the grid's edge none, a bit each. They
// are what a tile offers to hold on to, and they are the corners a diagonal step onto it swings
// round.
struct Walls {
    static constexpr std::uint8_t kBelow = 1;
    static constexpr std::uint8_t kAbove = 2;
    static constexpr std::uint8_t kLeft = 4;
    static constexpr std::uint8_t kRight = 8;
    std::uint8_t sides = 0;

    [[nodiscard]] constexpr bool any() const { return sides != 0; }
    [[nodiscard]] constexpr bool on(std::uint8_t side) const { return (sides & side) != 0; }
};

// Whether the tile beside `t` on one side is a wall.
template <TileReader R>
[[nodiscard, gnu::always_inline]] constexpr bool wall(const R& read, Place t, std::uint8_t side) {
    switch (side) {
        case Walls::kBelow:
            return t.y + 1 < WORLD_H && is_solid(read(t.i + WORLD_W));
        case Walls::kAbove:
            return t.y > 0 && is_solid(read(t.i - WORLD_W));
        case Walls::kLeft:
            return t.x > 0 && is_solid(read(t.i - 1));
        case Walls::kRight:
            return t.x + 1 < WORLD_W && is_solid(read(t.i + 1));
    }
    return false;
}

// All four, for a walk that asks several steps onto the same tile.
template <TileReader R>
[[nodiscard, gnu::always_inline]] constexpr Walls walls(const R& read, Place t) {
    return {static_cast<std::uint8_t>((wall(read, t, Walls::kBelow) ? Walls::kBelow : 0) |
                                      (wall(read, t, Walls::kAbove) ? Walls::kAbove : 0) |
                                      (wall(read, t, Walls::kLeft) ? Walls::kLeft : 0) |
                                      (wall(read, t, Walls::kRight) ? Walls::kRight : 0))};
}

// Open, with a wall to hold on to (looked for side by side: one is enough).
template <TileReader R>
[[nodiscard, gnu::always_inline]] constexpr bool clinging(const R& read, Place t) {
    return is_open(read(t.i)) && (wall(read, t, Walls::kBelow) || wall(read, t, Walls::kAbove) ||
                                     wall(read, t, Walls::kLeft) || wall(read, t, Walls::kRight));
}

// Whether a step onto a tile that clings goes, from its neighbour (dx, dy) away, where `onto`
// are the tile's walls and `dug` says whether a Tunnel or Chamber is at either end. An orthogonal
// step passes no corner. A diagonal swings round the two tiles beside both ends, the walls of
// the tile stepped onto on the side the step comes from: over open surface it needs both to be
// solid, while once a dug tile is involved one is enough to hold on to.
[[nodiscard, gnu::always_inline]] constexpr bool step_holds(
    Walls onto, std::int64_t dx, std::int64_t dy, bool dug) {
    if (dx == 0 || dy == 0) return true;
    const bool corner_above_or_below = onto.on(dy < 0 ? Walls::kAbove : Walls::kBelow);
    const bool corner_beside = onto.on(dx < 0 ? Walls::kLeft : Walls::kRight);
    return dug ? corner_above_or_below || corner_beside : corner_above_or_below && corner_beside;
}

// A step from `from` onto `to`, one of its eight neighbours: `to` clings and the step holds.
// Of `from` the rule asks only whether it is dug: where an ant may stand is its caller's question.
template <TileReader R>
[[nodiscard, gnu::always_inline]] constexpr bool may_step(const R& read, Place from, Place to) {
    if (!clinging(read, to)) return false;
    return step_holds(walls(read, to), static_cast<std::int64_t>(from.x) - static_cast<std::int64_t>(to.x),
        static_cast<std::int64_t>(from.y) - static_cast<std::int64_t>(to.y),
        is_tunnel_or_chamber(read(from.i)) || is_tunnel_or_chamber(read(to.i)));
}

// Every step of `from` as bits: bit k for the step by behavior::kSurfaceMoveOrder[k].
template <TileReader R>
[[nodiscard]] constexpr std::uint8_t move_mask(const R& read, Place from) {
    std::uint8_t mask = 0;
    // Unrolled, each step reads only the walls it swings round.
#pragma GCC unroll 8
    for (std::size_t k = 0; k < behavior::kSurfaceMoveOrder.size(); ++k) {
        const behavior::TileOffset o = behavior::kSurfaceMoveOrder[k];
        if (!in_grid(static_cast<std::int64_t>(from.x) + o.dx, static_cast<std::int64_t>(from.y) + o.dy))
            continue;
        if (may_step(read, from, from.moved(o.dx, o.dy))) mask = static_cast<std::uint8_t>(mask | 1u << k);
    }
    return mask;
}

// Where a search may start: an open tile that clings or has a step to make. One that does not
// cling has no wall beside it, and those four tiles are the corners of its diagonals, so its
// only steps are orthogonal ones, onto a neighbour that clings.
template <TileReader R>
[[nodiscard, gnu::always_inline]] constexpr bool foothold(const R& read, Place t) {
    return is_open(read(t.i)) &&
           (clinging(read, t) || (t.y + 1 < WORLD_H && clinging(read, t.moved(0, 1))) ||
               (t.y > 0 && clinging(read, t.moved(0, -1))) || (t.x > 0 && clinging(read, t.moved(-1, 0))) ||
               (t.x + 1 < WORLD_W && clinging(read, t.moved(1, 0))));
}

}  // namespace zorvane::sim::move_rule
