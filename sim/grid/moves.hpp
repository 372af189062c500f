#pragma once
// Where an ant may stand and which single steps it may take from a tile, the tile
// a position lies on and the distance between tiles: the facts every mover, search
// and distance field is built on.
//   for (TileCoord m : behavior::valid_surface_moves(grid, x, y)) if (chebyshev(m, target) < best) ...
// Lookups never allocate (only a grid's first open of its move masks does); a
// tile outside the grid simply offers no moves, while a grid of the wrong size is fatal.
#include "sim/grid/move_steps.hpp"
#include "sim/grid/tiles.hpp"
#include "core/saturating.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace zorvane::sim {

// A tile address as the movers and searches pass it; may lie outside the grid.
struct TileCoord {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    friend constexpr bool operator==(const TileCoord&, const TileCoord&) = default;
};

// ---- The tile of a position ---------------------------------------------------------
// One arithmetic in three widths: each coordinate of a position (in eighths of a
// tile) divided by 8 and saturated, NaN and negatives giving 0. A narrower form is
// the wider one saturated to its width, and flooring first changes nothing.
[[nodiscard]] TileCoord tile_of(Vec2f position);
// The tile as tables and events store it: 16 bits a coordinate.
[[nodiscard]] TileXY tile_xy_of(Vec2f position);

// A tile of 32-bit coordinates, as the predators' and the rival-contact checks keep
// an ant's tile (see chebyshev_i32).
struct Tile32 {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend constexpr bool operator==(const Tile32&, const Tile32&) = default;
};
// Inline: the rival-contact checks take every ant's tile several times a tick.
[[nodiscard]] inline Tile32 tile32_of(Vec2f position) {
    return {core::sat_cast<std::uint32_t>(position.x * 0.125f),
        core::sat_cast<std::uint32_t>(position.y * 0.125f)};
}
// The same tile saturated to 16 bits a coordinate: tile_xy_of(tile32_of(p)) is tile_xy_of(p).
[[nodiscard]] constexpr TileXY tile_xy_of(Tile32 t) {
    constexpr std::uint32_t kMax = 0xFFFF;
    return {static_cast<std::uint16_t>(t.x < kMax ? t.x : kMax),
        static_cast<std::uint16_t>(t.y < kMax ? t.y : kMax)};
}

// Signed coordinates, for the checks where a position left of or above the grid
// must read as outside it rather than as tile 0. Floored (-0.5 gives -1):
[[nodiscard]] std::int64_t floored_tile(float v);
// Truncated toward zero within 32 bits (-0.5 gives 0, -9 gives -1):
[[nodiscard]] std::int64_t truncated_tile_i32(float v);

// ---- Distances between tiles ----------------------------------------------------------
// Chebyshev distance (king's moves apart), exact for any coordinates.
[[nodiscard]] constexpr std::uint64_t chebyshev(TileCoord a, TileCoord b) {
    const std::uint64_t dx = a.x > b.x ? a.x - b.x : b.x - a.x;
    const std::uint64_t dy = a.y > b.y ? a.y - b.y : b.y - a.y;
    return dx > dy ? dx : dy;
}

// A tile coordinate as the foraging and nest steps do signed arithmetic on it:
// clamped to 2^61 - 1, so sums and differences with grid coordinates never overflow.
[[nodiscard]] constexpr std::int64_t clamped_i64(std::uint64_t v) {
    constexpr std::uint64_t kBound = static_cast<std::uint64_t>(INT64_MAX / 4);
    return static_cast<std::int64_t>(v < kBound ? v : kBound);
}
// Chebyshev distance over clamped_i64 coordinates: differs from chebyshev only once
// a coordinate of `a` passes the clamp, where it reads as 2^61 - 1.
[[nodiscard]] std::int64_t chebyshev_clamped(TileCoord a, TileXY b);
// Chebyshev distance with every coordinate read as signed 32 bits: a coordinate
// from 2^31 up (only a corrupt position gives one) reads as negative, so it differs
// from chebyshev there.
[[nodiscard]] std::int64_t chebyshev_i32(Tile32 a, Tile32 b);
[[nodiscard]] inline std::int64_t chebyshev_i32(Tile32 a, TileXY b) {
    return chebyshev_i32(a, Tile32{b.x, b.y});
}

}  // namespace zorvane::sim

namespace zorvane::sim::behavior {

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
// Open, and either clinging or with at least one valid move: a foothold, where a search may start.
[[nodiscard]] bool is_ant_traversable(const Grid& grid, std::uint64_t x, std::uint64_t y);
// Neighbours that are open and clinging; a diagonal also needs its corner
// tiles solid (both over open surface, at least one where a Tunnel or Chamber
// is involved): the steps sim/grid/move_rule.hpp allows. Empty outside the grid.
[[nodiscard]] MoveList valid_surface_moves(const Grid& grid, std::uint64_t x, std::uint64_t y);
// The same moves as bits: bit k set for the move by kSurfaceMoveOrder[k]; 0
// outside the grid. A byte lookup while the grid's move masks are open.
[[nodiscard]] std::uint8_t surface_move_mask(const Grid& grid, std::uint64_t x, std::uint64_t y);

}  // namespace zorvane::sim::behavior
