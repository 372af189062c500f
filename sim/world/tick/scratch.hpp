#pragma once
// Working memory the colony tick reuses from one tick to the next, so that a
// tick allocates nothing once it has grown: per-tile counts, a visited mark per
// tile and a queue for the tile searches, the command queue being applied.
//   world::TileCounts& c = world::tick_scratch().counts;  c.add(tile, 1);  ...  c.clear();
// Nothing in here is state: every use starts from empty counts (and leaves them
// cleared), begins its own search and clears the lists it fills, so a World never
// reads what another tick or World left behind.
#include "sim/behavior/nest.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/standing_room.hpp"
#include "sim/world/world.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::sim::world {

// A count per tile, like a map from tile to count that starts empty, without
// allocating per use: grid tiles count in a flat array, tiles outside the grid
// (which no table should hold) in a short list.
class TileCounts {
public:
    // Inline for the grid's own tiles: the crowd spread asks once per tile its walks pass.
    [[nodiscard]] std::uint32_t get(TileXY t) const {
        if (in_grid(t.x, t.y)) return flat_.empty() ? 0 : flat_[flat_index(t.x, t.y)];
        return get_outside(t);
    }
    void add(TileXY t, std::uint32_t n);
    void subtract(TileXY t, std::uint32_t n);  // not below 0
    // Back to all zero; touches only the tiles that were counted.
    void clear();
    // f(flat index, count) for every grid tile counted since clear: once each, unless a
    // subtract took it back to 0 and it was counted again.
    template <class F>
    void for_each_counted(F&& f) const {
        for (const std::size_t i : touched_) f(i, flat_[i]);
    }

private:
    [[nodiscard]] std::uint32_t get_outside(TileXY t) const;

    std::vector<std::uint32_t> flat_;   // kTileCount entries once used
    std::vector<std::size_t> touched_;  // flat indices counted since clear
    std::vector<std::pair<TileXY, std::uint32_t>> outside_;
};

// Where a crowd spread may set an ant it takes off a full tile, the colony's own spread and the
// site's alike: dry standing room with a place left, and never the tile it stepped from this tick.
// The walk passes mostly over full tiles and solid ground: the cheapest test first.
[[nodiscard]] inline bool spread_may_take(
    const TileCounts& counts, const StandingRoom& room, TileXY tile, TileXY stepped_from) {
    return counts.get(tile) < behavior::kAntsPerTile && room.standable(tile) && tile != stepped_from;
}

// The ants a crowd spread has passed so far, by the tile each stands on now, in table order: an
// ant squeezing by looks at the nestmates on its own tile, not over the whole table before it,
// which in a crowd of thousands cost more than the rest of the tick. The lists are drawn up at
// the first squeeze a spread tries, from where the ants passed stand then, and followed from
// there: most spreads try none.
//   passed.begin(ants.size());  ...  passed.add(tile, i);  passed.move(j, from, to);
// Every place the spread sets a passed ant must be told, or the lists go stale.
class PassedAnts {
public:
    void begin(std::size_t ants);
    // The lists of the first `passed` ants, where they stand, unless drawn up already.
    void draw_up(std::span<const Vec2f> positions, std::size_t passed);
    // Ant i, above every ant passed so far, stands on t.
    void add(TileXY t, std::uint32_t i) {
        if (drawn_up_) append(t, i);
    }
    // Ant j, passed already, was set from one tile onto another.
    void move(std::uint32_t j, TileXY from, TileXY to);
    // The first ant passed that stands on t and that `take(j)` takes, in table order.
    template <class Take>
    [[nodiscard]] std::optional<std::uint32_t> first_on(TileXY t, Take&& take) const {
        if (!in_grid(t.x, t.y)) {
            for (const auto& [tile, j] : outside_) {
                if (tile == t && take(j)) return j;
            }
            return std::nullopt;
        }
        const std::size_t flat = flat_index(t.x, t.y);
        if (stamp_[flat] != generation_) return std::nullopt;
        for (std::uint32_t j = head_[flat]; j != kNone; j = next_[j]) {
            if (take(j)) return j;
        }
        return std::nullopt;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFF'FFFFu;
    // The tile's list, empty unless this spread has written it.
    void live(std::size_t flat);
    void append(TileXY t, std::uint32_t i);
    void insert(TileXY t, std::uint32_t j);
    void remove(TileXY t, std::uint32_t j);

    std::vector<std::uint32_t> stamp_;  // kTileCount entries once begun: a tile's list is live
    std::vector<std::uint32_t> head_;   // when its stamp is the generation's: first and last ant
    std::vector<std::uint32_t> tail_;
    std::vector<std::uint32_t> next_;                        // by ant index: the next ant on its tile
    std::vector<std::pair<TileXY, std::uint32_t>> outside_;  // ants off the grid, in table order
    std::uint32_t generation_ = 0;
    bool drawn_up_ = false;
};

// An ant on its way home that stepped onto a full tile `t` from the tile beside it passes a
// nestmate there that stands still or heads the way it came, when the tile it left has room: the
// two change places, as ants meeting on a path squeeze by, and the tile keeps its count. The
// nestmates looked at are those already counted on `t` (indices below `i`), the first that
// qualifies in table order; the queen and a builder at work on its wall are never moved. True
// when it passed one; the tile left is then counted once more. With `passed`, the nestmates are
// read from it and the one set on the tile left is told to it; without, the table is walked.
[[nodiscard]] bool pass_nestmate(Ants& ants, std::size_t i, TileXY t, TileXY stepped_from, AntId queen,
    TileCounts& counts, const StandingRoom& room, PassedAnts* passed = nullptr);

// Visited marks and a queue for breadth-first tile searches: a search starts a
// new generation, so nothing has to be cleared between searches.
class TileSearch {
public:
    // Empties the queue and forgets every visited mark.
    void begin();
    // Marks the tile visited; false when it already was in this search. Tiles
    // outside the grid are tracked too.
    bool visit(TileXY t) {
        if (in_grid(t.x, t.y)) return visited_.mark(flat_index(t.x, t.y));
        return visit_outside(t);
    }
    void push(TileXY t) { queue_.push_back(t); }
    [[nodiscard]] bool empty() const { return head_ == queue_.size(); }
    TileXY pop() { return queue_[head_++]; }

    // The tile searches of the tick that look for the nearest place with room
    // all walk alike, so they share this walk and differ only in `accept`:
    // breadth-first from `start` over the width x height area, the steps up,
    // left, right, down; each tile is judged once, when first reached, and the
    // first one `accept(TileXY)` takes is the answer. A rejected tile is still
    // passed through, and the start itself is never judged.
    template <class Accept>
    [[nodiscard]] std::optional<TileXY> nearest(
        TileXY start, std::int32_t width, std::int32_t height, Accept&& accept);

private:
    bool visit_outside(TileXY t);

    VisitStamps visited_;
    std::vector<TileXY> outside_;
    std::vector<TileXY> queue_;
    std::size_t head_ = 0;
};

template <class Accept>
std::optional<TileXY> TileSearch::nearest(
    TileXY start, std::int32_t width, std::int32_t height, Accept&& accept) {
    begin();
    visit(start);
    push(start);
    while (!empty()) {
        const TileXY t = pop();
        constexpr std::int32_t kSteps[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        for (const auto& [dx, dy] : kSteps) {
            const std::int32_t nx = t.x + dx;
            const std::int32_t ny = t.y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const TileXY n{static_cast<std::uint16_t>(nx), static_cast<std::uint16_t>(ny)};
            if (!visit(n)) continue;
            if (accept(n)) return n;
            push(n);
        }
    }
    return std::nullopt;
}

// The 4 d tiles `d` steps (d > 0) from a start (x, y), in the order TileSearch::nearest reaches them
// on open ground: the top (step 0); the rows of the upper half downward, left before right (steps
// 1 to 2 d - 2); the lower left side from its corner in (2 d - 1 to 3 d - 2); the lower right side
// likewise (3 d - 1 to 4 d - 2); the bottom (4 d - 1). Inside a w x h area the walk reaches the
// area's tiles in the same order, and only those are given: visit(step, tile) from step `from` on,
// until it returns true (then true).
template <class Visit>
bool walk_layer(std::int32_t d, std::int32_t from, std::int32_t x, std::int32_t y, std::int32_t w,
    std::int32_t h, Visit&& visit) {
    const auto tile = [&](std::int32_t dx, std::int32_t dy) {
        return TileXY{static_cast<std::uint16_t>(x + dx), static_cast<std::uint16_t>(y + dy)};
    };
    if (from <= 0 && y - d >= 0 && visit(0, tile(0, -d))) return true;
    // Rows above the area's top are passed over whole.
    for (std::int32_t row = std::min(d - 1, y); row >= 1; --row) {
        const std::int32_t side = d - row;
        const std::int32_t left = 1 + 2 * (d - 1 - row);
        if (left >= from && x - side >= 0 && visit(left, tile(-side, -row))) return true;
        if (left + 1 >= from && x + side < w && visit(left + 1, tile(side, -row))) return true;
    }
    const std::int32_t last_row = std::min(d - 1, h - 1 - y);
    for (std::int32_t m = std::max({0, d - x, from - (2 * d - 1)}); m <= last_row; ++m) {
        if (visit(2 * d - 1 + m, tile(m - d, m))) return true;
    }
    for (std::int32_t m = std::max({0, x + d - w + 1, from - (3 * d - 1)}); m <= last_row; ++m) {
        if (visit(3 * d - 1 + m, tile(d - m, m))) return true;
    }
    return from <= 4 * d - 1 && y + d < h && visit(4 * d - 1, tile(0, d));
}

// The walks of one crowd spread to the nearest tile with a place for an ant set off a full tile
// (spread_may_take): the answers of TileSearch::nearest, found for less. The walk goes in the
// order walk_layer gives, with no marks or queue; and while a spread goes on a tile only loses
// places, never gains one, so a walk from a tile goes on from where the walks from it before found
// their first place, never looking again at tiles found full. A walk from inside the area that
// finds nothing shows that no tile but the one its ant stepped from has a place left: a later walk
// that could only fail is left out. In a crowd thousands of ants walk every tick, and without the
// tile each came from the nearest place lies many steps off.
//   walks.begin();  if (auto to = walks.nearest(scratch.search, counts, room, t, stepped_from, w, h)) ...
class RoomWalks {
public:
    // A spread begins: what earlier spreads learnt is forgotten.
    void begin();
    [[nodiscard]] std::optional<TileXY> nearest(TileSearch& search, const TileCounts& counts,
        const StandingRoom& room, TileXY start, TileXY stepped_from, std::int32_t width, std::int32_t height);

private:
    // Where the walks from a start go on: every tile before it has been found without a place.
    struct Cursor {
        std::int32_t layer = 1;
        std::int32_t step = 0;
    };
    [[nodiscard]] Cursor& cursor_of(std::size_t flat);

    std::vector<std::uint32_t> stamp_;  // kTileCount entries once begun
    std::vector<Cursor> cursor_;        // per start tile, live while stamped this spread
    std::uint32_t generation_ = 0;
    bool failed_ = false;  // a walk from inside the area found nothing
    TileXY only_{};        // then: the one tile that may still have a place
};

struct TickScratch {
    std::vector<Command> commands;  // the queue being applied
    TileCounts counts;              // every use takes them through fresh_counts and clears them after
    TileSearch search;
    PassedAnts passed;                       // every crowd spread begins it afresh
    RoomWalks walks;                         // likewise
    std::vector<TileXY> noted_tiles;         // the sand collapse list before it runs
    std::vector<Tile> noted_kinds;           // and the kinds of those tiles
    std::vector<TileXY> home_seeds;          // the nest tiles the sand collapse checks reach from
    std::vector<TileXY> collapsed;           // the tiles the structural collapse filled
    std::vector<Ants*> corpse_holders;       // the corpse pruning's: the tables whose carriers keep theirs,
    std::vector<std::uint8_t> corpses_kept;  // the corpses that stay,
    std::vector<std::optional<std::uint64_t>> corpse_rows;  // and where each goes
    std::vector<Eclosion> eclosions;                        // a brood unit's eclosions, in table order,
    std::vector<std::size_t> eclosed_rows;                  // and the rows they leave

    // The counts, emptied first, so a use never starts from what another left.
    [[nodiscard]] TileCounts& fresh_counts() {
        counts.clear();
        return counts;
    }
};

// The calling thread's scratch (the simulation runs on one thread).
[[nodiscard]] TickScratch& tick_scratch();

}  // namespace zorvane::sim::world
