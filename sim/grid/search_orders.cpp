#include "sim/grid/search_orders.hpp"

#include "sim/grid/moves.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zorvane::sim::behavior {

namespace {

// One search order in columns, kSearchExamineLimit entries each.
struct OrderColumns {
    std::uint16_t* x;
    std::uint16_t* y;
    std::uint16_t* depth;
    std::uint8_t* first_move;
};

// The search order from a start inside the grid: the queue of the bounded
// search, which is the order it examines tiles in, grown only until it holds
// the limit (tiles queued later are never examined). Returns its length.
std::size_t run_search(
    const Grid& grid, std::size_t sx, std::size_t sy, VisitStamps& visited, OrderColumns out) {
    visited.begin();
    visited.mark(flat_index(sx, sy));
    std::size_t tail = 0;
    const auto push = [&](std::size_t x, std::size_t y, std::uint16_t depth, std::uint8_t first) {
        if (!visited.mark(flat_index(x, y))) return;
        out.x[tail] = static_cast<std::uint16_t>(x);
        out.y[tail] = static_cast<std::uint16_t>(y);
        out.depth[tail] = depth;
        out.first_move[tail] = first;
        ++tail;
    };
    const auto step = [](std::size_t v, std::int8_t d) {
        return v + static_cast<std::size_t>(std::ptrdiff_t{d});
    };
    const std::uint8_t start_moves = surface_move_mask(grid, sx, sy);
    for (std::uint8_t k = 0; k < kSurfaceMoveOrder.size(); ++k) {
        if ((start_moves >> k & 1u) != 0)
            push(step(sx, kSurfaceMoveOrder[k].dx), step(sy, kSurfaceMoveOrder[k].dy), 1, k);
    }
    for (std::size_t head = 0; head < tail && tail < kSearchExamineLimit; ++head) {
        const std::size_t x = out.x[head];
        const std::size_t y = out.y[head];
        const std::uint8_t moves = surface_move_mask(grid, x, y);
        const auto depth = static_cast<std::uint16_t>(out.depth[head] + 1);
        for (std::size_t k = 0; k < kSurfaceMoveOrder.size() && tail < kSearchExamineLimit; ++k) {
            if ((moves >> k & 1u) != 0) {
                push(step(x, kSurfaceMoveOrder[k].dx), step(y, kSurfaceMoveOrder[k].dy), depth,
                    out.first_move[head]);
            }
        }
    }
    return tail;
}

template <class Columns>
OrderColumns columns_at(Columns& c, std::size_t at) {
    return {c.x.data() + at, c.y.data() + at, c.depth.data() + at, c.first_move.data() + at};
}

// Where an order is worked out when none is kept.
struct OrderScratch {
    std::array<std::uint16_t, kSearchExamineLimit> x;
    std::array<std::uint16_t, kSearchExamineLimit> y;
    std::array<std::uint16_t, kSearchExamineLimit> depth;
    std::array<std::uint8_t, kSearchExamineLimit> first_move;
    VisitStamps visited;
};

}  // namespace

SearchOrder SearchOrders::get(const Grid& grid, std::size_t sx, std::size_t sy) {
    if (counts_.capacity() == 0) {
        // Room for every order the cache may keep: pages are touched only as orders fill them.
        const std::size_t room = std::size_t{kMaxOrders} * kSearchExamineLimit;
        kept_.x.reserve(room);
        kept_.y.reserve(room);
        kept_.depth.reserve(room);
        kept_.first_move.reserve(room);
        counts_.reserve(kMaxOrders);
        scratch_ = Columns{std::vector<std::uint16_t>(kSearchExamineLimit),
            std::vector<std::uint16_t>(kSearchExamineLimit), std::vector<std::uint16_t>(kSearchExamineLimit),
            std::vector<std::uint8_t>(kSearchExamineLimit)};
    }
    slots_.follow(grid.move_masks);
    const std::size_t start = flat_index(sx, sy);
    std::uint32_t slot = slots_.find(start);
    if (slot == 0) {
        // Worked out in the scratch first: adding a slot may drop every order.
        const std::size_t n = run_search(grid, sx, sy, visited_, columns_at(scratch_, 0));
        TileBox box = TileBox::of(static_cast<std::uint16_t>(sx), static_cast<std::uint16_t>(sy));
        for (std::size_t i = 0; i < n; ++i) box.include(scratch_.x[i], scratch_.y[i]);
        slot = slots_.add(start, box);
        const std::size_t size = slots_.slots() * kSearchExamineLimit;
        if (kept_.x.size() < size) {
            kept_.x.resize(size);
            kept_.y.resize(size);
            kept_.depth.resize(size);
            kept_.first_move.resize(size);
            counts_.resize(slots_.slots());
        }
        const OrderColumns to = columns_at(kept_, (slot - 1) * kSearchExamineLimit);
        std::copy_n(scratch_.x.begin(), n, to.x);
        std::copy_n(scratch_.y.begin(), n, to.y);
        std::copy_n(scratch_.depth.begin(), n, to.depth);
        std::copy_n(scratch_.first_move.begin(), n, to.first_move);
        counts_[slot - 1] = static_cast<std::uint16_t>(n);
    }
    const OrderColumns c = columns_at(kept_, (slot - 1) * kSearchExamineLimit);
    const std::size_t n = counts_[slot - 1];
    return {{c.x, n}, {c.y, n}, {c.depth, n}, {c.first_move, n}};
}

SearchOrder search_order(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y, SearchOrders* kept) {
    if (start_x >= WORLD_W || start_y >= WORLD_H) return {};
    if (kept != nullptr && grid.move_masks.usable()) return kept->get(grid, start_x, start_y);
    thread_local OrderScratch s;
    const std::size_t n = run_search(
        grid, start_x, start_y, s.visited, {s.x.data(), s.y.data(), s.depth.data(), s.first_move.data()});
    return {{s.x.data(), n}, {s.y.data(), n}, {s.depth.data(), n}, {s.first_move.data(), n}};
}

}  // namespace zorvane::sim::behavior
