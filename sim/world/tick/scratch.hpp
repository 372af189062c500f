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

#include <cstddef>
#include <cstdint>
#include <optional>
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

// An ant on its way home that stepped onto a full tile `t` from the tile beside it passes a
// nestmate there that stands still or heads the way it came, when the tile it left has room: the
// two change places, as ants meeting on a path squeeze by, and the tile keeps its count. The
// nestmates looked at are those already counted on `t` (indices below `i`), the first that
// qualifies in table order; the queen and a builder at work on its wall are never moved. True
// when it passed one; the tile left is then counted once more.
[[nodiscard]] bool pass_nestmate(Ants& ants, std::size_t i, TileXY t, TileXY stepped_from, AntId queen,
    TileCounts& counts, const StandingRoom& room);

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

struct TickScratch {
    std::vector<Command> commands;  // the queue being applied
    TileCounts counts;              // every use takes them through fresh_counts and clears them after
    TileSearch search;
    std::vector<TileXY> noted_tiles;  // the sand collapse list before it runs
    std::vector<Tile> noted_kinds;    // and the kinds of those tiles
    std::vector<TileXY> home_seeds;   // the nest tiles the sand collapse checks reach from
    std::vector<TileXY> collapsed;    // the tiles the structural collapse filled

    // The counts, emptied first, so a use never starts from what another left.
    [[nodiscard]] TileCounts& fresh_counts() {
        counts.clear();
        return counts;
    }
};

// The calling thread's scratch (the simulation runs on one thread).
[[nodiscard]] TickScratch& tick_scratch();

}  // namespace zorvane::sim::world
