#pragma once
// Walking distances over the grid: steps from each tile to the nearest source
// along moves an ant can really make, and the step that goes one closer; and
// the visited marks every tile search reuses.
//   field.rebuild(grid, home_tiles); if (auto t = field.step_down(grid, x, y)) ...
// A field is stale once a tile changes; callers rebuild it, or follow the grid's changes.
// A rebuild reuses the field's buffer and, after the first one on a thread, allocates nothing.
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

// Visited marks over the grid's tiles for the searches, forgotten in one step:
// a tile is marked exactly when its stamp equals the current search's
// generation, so starting a search costs one increment instead of clearing a
// grid-sized set, and nothing allocates after the first search on a thread.
// The marks answer membership only; they never decide which tile comes next.
class VisitStamps {
public:
    // Starts a new search in which no tile is marked.
    void begin();
    // Marks the tile at flat index `flat` (inside the grid; begin() first);
    // false when this search had marked it already.
    bool mark(std::size_t flat) {
        std::uint32_t& s = stamp_[flat];
        if (s == generation_) return false;
        s = generation_;
        return true;
    }
    // Whether this search marked `flat`; false for any index before the first search.
    [[nodiscard]] bool marked(std::size_t flat) const {
        return flat < stamp_.size() && stamp_[flat] == generation_;
    }

private:
    std::vector<std::uint32_t> stamp_;  // kTileCount entries once begun
    std::uint32_t generation_ = 0;
};

inline constexpr std::uint16_t kUnreached = 0xFFFF;
// Farther tiles stay unreached: their distance would read as kUnreached.
inline constexpr std::uint16_t kMaxDistance = 0xFFFE;

// The columns whose dug tiles (tunnel, chamber) a way may pass through: a colony's own ground,
// so that its way home or up never leads through a rival's shaft and galleries. Open ground
// above is walked everywhere, a shaft's mouth with it; from a dug tile outside, the way leads out.
struct ColumnRange {
    std::uint16_t west = 0;
    std::uint16_t east = WORLD_W - 1;
    friend constexpr bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

struct DistField {
    std::vector<std::uint16_t> dist;  // kTileCount entries, flat index y * WORLD_W + x
    ColumnRange dug;                  // as the last rebuild was given; the whole width otherwise

    // Every tile unreached.
    DistField();

    // Refills the field by a breadth-first search from the sources, in their
    // order. A source is ignored when it is outside the grid, not open, offers
    // no foothold (neither clinging nor any valid move) or is a duplicate.
    void rebuild(const Grid& grid, std::span<const TileCoord> sources);
    void rebuild(const Grid& grid, std::span<const TileXY> sources);
    // The same, no way from a tile inside `dug` or above ground passing a dug tile outside it.
    void rebuild(const Grid& grid, std::span<const TileXY> sources, ColumnRange dug);
    // Sources: every tile of rows [first_row, end_row), all columns, row by row.
    void rebuild_from_rows(const Grid& grid, std::uint32_t first_row, std::uint32_t end_row);

    // The first valid move of (x, y) whose distance is strictly below every
    // earlier candidate and the tile's own; none on a source, on an unreached
    // tile or outside the grid. From a tile outside the dug ground beyond `dug`,
    // no move enters it: the search never came that way, however near home the
    // tile beside reads (a rival's tunnel, reached along a gallery both dug).
    [[nodiscard]] std::optional<TileCoord> step_down(
        const Grid& grid, std::uint64_t x, std::uint64_t y) const;

    // The field rebuild(grid, sources, ground) makes. After a follow with the same sources and
    // ground on this grid, only the ways near the tiles changed since (which the grid's move masks
    // log) are searched again, for the same distances: a colony's two fields are followed after
    // every dig, and a rebuild walks all its ground. Anything else (no earlier follow, a copy, a
    // plain rebuild since, another build of the masks, more changes than their log holds)
    // rebuilds the field whole.
    void follow(const Grid& grid, std::span<const TileXY> sources, ColumnRange ground);

    // Checked read of one entry.
    [[nodiscard]] std::uint16_t at(std::uint64_t x, std::uint64_t y) const;

    // Fields are equal when their distances and dug ground are: what follow keeps of the tiles
    // it last saw is no part of the field.
    friend bool operator==(const DistField& a, const DistField& b) {
        return a.dist == b.dist && a.dug == b.dug;
    }

private:
    // The changes from the tiles followed_ names to `now`, searched again; false when the grid no
    // longer logs them all.
    [[nodiscard]] bool catch_up(const Grid& grid, TileVersion now);

    std::optional<TileVersion> followed_;  // the tiles the last follow left the field true to
    std::vector<std::uint32_t> sources_;  // that follow's sources: in-grid flat indices, ascending, once each
};

}  // namespace zorvane::sim
