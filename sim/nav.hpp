#pragma once
// Walking distances over the grid: steps from each tile to the nearest source
// along moves an ant can really make, and the step that goes one closer.
//   field.rebuild(grid, home_tiles); if (auto t = field.step_down(grid, x, y)) ...
// A field is stale once a tile changes; callers rebuild it. A rebuild reuses the
// field's buffer and, after the first one on a thread, allocates nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/ants.hpp"
#include "sim/tiles.hpp"

namespace zorvane::sim {

// A tile address as the movers and searches pass it; may lie outside the grid.
struct TileCoord {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    friend constexpr bool operator==(const TileCoord&, const TileCoord&) = default;
};

inline constexpr std::uint16_t kUnreached = 0xFFFF;
// Farther tiles stay unreached: their distance would read as kUnreached.
inline constexpr std::uint16_t kMaxDistance = 0xFFFE;

struct DistField {
    std::vector<std::uint16_t> dist;  // kTileCount entries, flat index y * WORLD_W + x

    // Every tile unreached.
    DistField();

    // Refills the field by a breadth-first search from the sources, in their
    // order. A source is ignored when it is outside the grid, not open, offers
    // no foothold (neither clinging nor any valid move) or is a duplicate.
    void rebuild(const Grid& grid, std::span<const TileCoord> sources);
    void rebuild(const Grid& grid, std::span<const TileXY> sources);
    // Sources: every tile of rows [first_row, end_row), all columns, row by row.
    void rebuild_from_rows(const Grid& grid, std::uint32_t first_row, std::uint32_t end_row);

    // The first valid move of (x, y) whose distance is strictly below every
    // earlier candidate and the tile's own; none on a source, on an unreached
    // tile or outside the grid.
    [[nodiscard]] std::optional<TileCoord> step_down(const Grid& grid, std::uint64_t x, std::uint64_t y) const;

    // Checked read of one entry.
    [[nodiscard]] std::uint16_t at(std::uint64_t x, std::uint64_t y) const;

    friend bool operator==(const DistField&, const DistField&) = default;
};

}  // namespace zorvane::sim
