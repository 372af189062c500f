#pragma once
// The order in which a bounded search from a start tile examines the ground, and the orders
// kept per start tile so that ants searching from one tile share one search.
//   const SearchOrder order = behavior::search_order(grid, x, y, &site.caches->search_orders);
//   for (OrderReader r(grid, x, y, orders); r.has(i); ++i) ... r.order().x[i] ...
// The order depends on the ground alone: kept orders are a cache (forgotten around every tile
// that changes, all of them for another build of the move masks), never state, and give the
// same order as one worked out afresh. A kept order is worked out only as far as its readers
// have read it, and further when one reads on. A view stays valid until the next call with the
// same cache (or, without one, on the same thread).
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tile_memo.hpp"
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim::behavior {

// Most tiles a bounded search examines.
inline constexpr std::size_t kSearchExamineLimit = 320;

// The tiles a bounded search from a start examines, in its order: the start's
// moves, then breadth-first over ant moves, at most kSearchExamineLimit tiles.
// Each comes with its depth in moves (1 for the start's own moves) and the
// start's move it is reached through (an index into kSurfaceMoveOrder: of its
// shortest ways, the one whose moves come first in examination order, step by
// step). Empty outside the grid.
struct SearchOrder {
    std::span<const std::uint16_t> x;
    std::span<const std::uint16_t> y;
    std::span<const std::uint16_t> depth;
    std::span<const std::uint8_t> first_move;
    // False for the first part of an order: it holds every tile up to the depth asked, and
    // more may follow.
    bool whole = true;
    [[nodiscard]] std::size_t size() const { return x.size(); }
};

// Search orders kept per start tile. A move mask looks two tiles past its own, so an
// order is read from the box of its tiles widened by two. Its room is taken whole at the
// first order kept, so that growing it as the ants spread never reallocates mid-tick.
class SearchOrders {
public:
    // The order from (sx, sy), inside the grid, whose move masks are usable.
    [[nodiscard]] SearchOrder get(const Grid& grid, std::size_t sx, std::size_t sy);
    // Its first part, every tile at most `depth` moves away (the whole order, when it ends
    // there or before).
    [[nodiscard]] SearchOrder get_to(const Grid& grid, std::size_t sx, std::size_t sy, std::uint32_t depth);

private:
    struct Columns {
        std::vector<std::uint16_t> x;
        std::vector<std::uint16_t> y;
        std::vector<std::uint16_t> depth;
        std::vector<std::uint8_t> first_move;
    };

    // More orders than this and all are dropped: the ants have spread out.
    static constexpr std::uint32_t kMaxOrders = 4'096;
    TileMemoSlots slots_{kMaxOrders, 2};
    Columns kept_;
    std::vector<std::uint16_t> counts_;  // per slot: the tiles worked out so far
    std::vector<std::uint16_t> heads_;   // and how many of them the search has moved on from
    Columns scratch_;                    // where an order is worked out before it is kept
    VisitStamps visited_;
};

// The order from (start_x, start_y): read from `kept` while the grid's move masks are usable
// and a cache is given, else worked out afresh.
[[nodiscard]] SearchOrder search_order(
    const Grid& grid, std::uint64_t start_x, std::uint64_t start_y, SearchOrders* kept = nullptr);

// An order read front to back, as search_order gives it, but worked out in a kept order only
// as far as it is read: most searches end within a few moves of their start.
class OrderReader {
public:
    // How far a kept order is worked out for a reader at first, unless the reader knows better:
    // most readers stop within it.
    static constexpr std::uint32_t kFirstDepth = 8;

    // `first_depth`: how many moves from the start the reader will surely read, at least.
    OrderReader(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y, SearchOrders* kept,
        std::uint32_t first_depth = kFirstDepth);
    // Whether the order has an entry i (entries before it having been read), working it out
    // further when needed.
    [[nodiscard]] bool has(std::size_t i) {
        while (i >= order_.size() && !order_.whole) read_on();
        return i < order_.size();
    }
    [[nodiscard]] const SearchOrder& order() const { return order_; }

private:
    void read_on();

    const Grid& grid_;
    std::uint64_t x_;
    std::uint64_t y_;
    SearchOrders* kept_;
    std::uint32_t depth_;
    SearchOrder order_;
};

}  // namespace zorvane::sim::behavior
