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

// Where a search stands: the tiles queued (each examined as it is queued) and how many of
// them it has moved on from.
struct Progress {
    std::size_t tail = 0;
    std::size_t head = 0;
};

// The search order from a start inside the grid: the queue of the bounded search, which is the
// order it examines tiles in, grown only until it holds the limit (tiles queued later are never
// examined). From a start (`at` empty) it queues the start's moves first; it moves on from the
// queued tiles only while they are fewer than `until` moves away, so that it stops with every
// tile up to that depth queued, and goes on from there when called again with the marks of the
// tiles queued (and of the start) set.
Progress run_search(const Grid& grid, std::size_t sx, std::size_t sy, VisitStamps& visited, OrderColumns out,
    Progress at, std::uint32_t until) {
    std::size_t tail = at.tail;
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
    if (tail == 0) {
        visited.begin();
        visited.mark(flat_index(sx, sy));
        const std::uint8_t start_moves = surface_move_mask(grid, sx, sy);
        for (std::uint8_t k = 0; k < kSurfaceMoveOrder.size(); ++k) {
            if ((start_moves >> k & 1u) != 0)
                push(step(sx, kSurfaceMoveOrder[k].dx), step(sy, kSurfaceMoveOrder[k].dy), 1, k);
        }
    }
    std::size_t head = at.head;
    for (; head < tail && tail < kSearchExamineLimit && out.depth[head] < until; ++head) {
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
    return {tail, head};
}

// Whether a search that stands here has queued every tile it ever will.
bool ended(Progress p) { return p.head == p.tail || p.tail >= kSearchExamineLimit; }

constexpr std::uint32_t kWholeOrder = 0xFFFF;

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
    return get_to(grid, sx, sy, kWholeOrder);
}

SearchOrder SearchOrders::get_to(const Grid& grid, std::size_t sx, std::size_t sy, std::uint32_t depth) {
    if (counts_.capacity() == 0) {
        // Room for every order the cache may keep: pages are touched only as orders fill them.
        const std::size_t room = std::size_t{kMaxOrders} * kSearchExamineLimit;
        kept_.x.reserve(room);
        kept_.y.reserve(room);
        kept_.depth.reserve(room);
        kept_.first_move.reserve(room);
        counts_.reserve(kMaxOrders);
        heads_.reserve(kMaxOrders);
        scratch_ = Columns{std::vector<std::uint16_t>(kSearchExamineLimit),
            std::vector<std::uint16_t>(kSearchExamineLimit), std::vector<std::uint16_t>(kSearchExamineLimit),
            std::vector<std::uint8_t>(kSearchExamineLimit)};
    }
    slots_.follow(grid.move_masks);
    const std::size_t start = flat_index(sx, sy);
    std::uint32_t slot = slots_.find(start);
    const auto box_of = [&](const OrderColumns& c, std::size_t from, std::size_t to, TileBox box) {
        for (std::size_t i = from; i < to; ++i) box.include(c.x[i], c.y[i]);
        return box;
    };
    const TileBox at_start = TileBox::of(static_cast<std::uint16_t>(sx), static_cast<std::uint16_t>(sy));
    if (slot == 0) {
        // Worked out in the scratch first: adding a slot may drop every order.
        const OrderColumns work = columns_at(scratch_, 0);
        const Progress p = run_search(grid, sx, sy, visited_, work, Progress{}, depth);
        slot = slots_.add(start, box_of(work, 0, p.tail, at_start));
        const std::size_t size = slots_.slots() * kSearchExamineLimit;
        if (kept_.x.size() < size) {
            kept_.x.resize(size);
            kept_.y.resize(size);
            kept_.depth.resize(size);
            kept_.first_move.resize(size);
            counts_.resize(slots_.slots());
            heads_.resize(slots_.slots());
        }
        const OrderColumns to = columns_at(kept_, (slot - 1) * kSearchExamineLimit);
        std::copy_n(scratch_.x.begin(), p.tail, to.x);
        std::copy_n(scratch_.y.begin(), p.tail, to.y);
        std::copy_n(scratch_.depth.begin(), p.tail, to.depth);
        std::copy_n(scratch_.first_move.begin(), p.tail, to.first_move);
        counts_[slot - 1] = static_cast<std::uint16_t>(p.tail);
        heads_[slot - 1] = static_cast<std::uint16_t>(p.head);
    }
    const OrderColumns c = columns_at(kept_, (slot - 1) * kSearchExamineLimit);
    Progress p{counts_[slot - 1], heads_[slot - 1]};
    if (!ended(p) && c.depth[p.head] < depth) {
        // The order goes on from where its last reader left it: the tiles it read are the same
        // (none near them has changed, or it would be forgotten), and so is the rest.
        visited_.begin();
        visited_.mark(start);
        for (std::size_t i = 0; i < p.tail; ++i) visited_.mark(flat_index(c.x[i], c.y[i]));
        const std::size_t before = p.tail;
        p = run_search(grid, sx, sy, visited_, c, p, depth);
        slots_.widen(slot, box_of(c, before, p.tail, at_start));
        counts_[slot - 1] = static_cast<std::uint16_t>(p.tail);
        heads_[slot - 1] = static_cast<std::uint16_t>(p.head);
    }
    const std::size_t n = p.tail;
    return {{c.x, n}, {c.y, n}, {c.depth, n}, {c.first_move, n}, ended(p)};
}

SearchOrder search_order(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y, SearchOrders* kept) {
    if (start_x >= WORLD_W || start_y >= WORLD_H) return {};
    if (kept != nullptr && grid.move_masks.usable()) return kept->get(grid, start_x, start_y);
    thread_local OrderScratch s;
    const std::size_t n = run_search(grid, start_x, start_y, s.visited,
        {s.x.data(), s.y.data(), s.depth.data(), s.first_move.data()}, Progress{}, kWholeOrder)
                              .tail;
    return {{s.x.data(), n}, {s.y.data(), n}, {s.depth.data(), n}, {s.first_move.data(), n}};
}

OrderReader::OrderReader(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y, SearchOrders* kept,
    std::uint32_t first_depth)
    : grid_(grid),
      x_(start_x),
      y_(start_y),
      kept_(kept),
      depth_(std::clamp<std::uint32_t>(first_depth, 1, kWholeOrder)) {
    if (kept_ != nullptr && start_x < WORLD_W && start_y < WORLD_H && grid.move_masks.usable()) {
        order_ = kept_->get_to(grid, start_x, start_y, depth_);
    } else {
        kept_ = nullptr;
        order_ = search_order(grid, start_x, start_y);
    }
}

void OrderReader::read_on() {
    // The kept order may hold more than this reader asked for: read on past the deepest it holds.
    const std::uint32_t held = order_.size() == 0 ? 0 : order_.depth[order_.size() - 1];
    depth_ = std::min<std::uint32_t>(std::max(depth_, held) * 2, kWholeOrder);
    order_ = kept_->get_to(grid_, x_, y_, depth_);
}

}  // namespace zorvane::sim::behavior
