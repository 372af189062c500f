#include "sim/behavior/movers.hpp"

#include "sim/grid/tile_memo.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <vector>

namespace zorvane::sim::behavior {

namespace {

void require_ant(const Ants& ants, std::size_t index) {
    if (index >= ants.position.size() || index >= ants.heading.size())
        core::fatal("ant index outside a column");
}

// Two's-complement 32-bit arithmetic, as the heading score is defined;
// unsigned operands keep overflow well defined for any coordinates.
std::int32_t wrap_i32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// ---- Search orders ------------------------------------------------------------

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

// Search orders kept per start tile. A move mask looks two tiles past its own,
// so an order is read from the box of its tiles widened by two.
class SearchOrderCache {
public:
    // Room for every order the cache may keep, taken up front: growing it as the ants spread
    // would reallocate in the middle of a tick. Pages are touched only as orders fill them.
    SearchOrderCache() {
        const std::size_t room = std::size_t{kMaxOrders} * kSearchExamineLimit;
        kept_.x.reserve(room);
        kept_.y.reserve(room);
        kept_.depth.reserve(room);
        kept_.first_move.reserve(room);
        counts_.reserve(kMaxOrders);
    }

    SearchOrder get(const Grid& grid, std::size_t sx, std::size_t sy) {
        slots_.follow(grid.move_masks);
        const std::size_t start = flat_index(sx, sy);
        std::uint32_t slot = slots_.find(start);
        if (slot == 0) {
            // Worked out in the scratch first: adding a slot may drop every order.
            const std::size_t n = run_search(grid, sx, sy, visited_, columns_of(scratch_, 0));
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
            const OrderColumns to = columns_of(kept_, slot - 1);
            std::copy_n(scratch_.x.begin(), n, to.x);
            std::copy_n(scratch_.y.begin(), n, to.y);
            std::copy_n(scratch_.depth.begin(), n, to.depth);
            std::copy_n(scratch_.first_move.begin(), n, to.first_move);
            counts_[slot - 1] = static_cast<std::uint16_t>(n);
        }
        const OrderColumns c = columns_of(kept_, slot - 1);
        const std::size_t n = counts_[slot - 1];
        return {{c.x, n}, {c.y, n}, {c.depth, n}, {c.first_move, n}};
    }

private:
    struct Columns {
        std::vector<std::uint16_t> x;
        std::vector<std::uint16_t> y;
        std::vector<std::uint16_t> depth;
        std::vector<std::uint8_t> first_move;
    };

    static OrderColumns columns_of(Columns& c, std::size_t slot) {
        const std::size_t at = slot * kSearchExamineLimit;
        return {c.x.data() + at, c.y.data() + at, c.depth.data() + at, c.first_move.data() + at};
    }

    // More orders than this and all are dropped: the ants have spread out.
    static constexpr std::uint32_t kMaxOrders = 4'096;
    TileMemoSlots slots_{kMaxOrders, 2};
    Columns kept_;
    std::vector<std::uint16_t> counts_;
    Columns scratch_{std::vector<std::uint16_t>(kSearchExamineLimit),
        std::vector<std::uint16_t>(kSearchExamineLimit), std::vector<std::uint16_t>(kSearchExamineLimit),
        std::vector<std::uint8_t>(kSearchExamineLimit)};
    VisitStamps visited_;
};

// Where an order is worked out when the masks are closed.
struct OrderScratch {
    std::array<std::uint16_t, kSearchExamineLimit> x;
    std::array<std::uint16_t, kSearchExamineLimit> y;
    std::array<std::uint16_t, kSearchExamineLimit> depth;
    std::array<std::uint8_t, kSearchExamineLimit> first_move;
    VisitStamps visited;
};

}  // namespace

SearchOrder search_order(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y) {
    if (start_x >= WORLD_W || start_y >= WORLD_H) return {};
    if (grid.move_masks.usable()) {
        thread_local SearchOrderCache cache;
        return cache.get(grid, start_x, start_y);
    }
    thread_local OrderScratch s;
    const std::size_t n = run_search(
        grid, start_x, start_y, s.visited, {s.x.data(), s.y.data(), s.depth.data(), s.first_move.data()});
    return {{s.x.data(), n}, {s.y.data(), n}, {s.depth.data(), n}, {s.first_move.data(), n}};
}

TileCoord ant_tile(const Ants& ants, std::size_t index) { return tile_of(ant_cell(ants.position, index)); }

bool is_back_tile(TileCoord here, Heading heading, TileCoord move) {
    return clamped_i64(move.x) == clamped_i64(here.x) - heading.dx &&
           clamped_i64(move.y) == clamped_i64(here.y) - heading.dy;
}

void move_ant(Ants& ants, std::size_t index, TileCoord from, TileCoord to) {
    require_ant(ants, index);
    ants.position[index] = {tile_centre(to.x), tile_centre(to.y)};
    ants.heading[index] = {static_cast<std::int8_t>(to.x - from.x), static_cast<std::int8_t>(to.y - from.y)};
}

std::optional<TileCoord> bfs_step_toward(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y,
    std::uint16_t target_x, std::uint16_t target_y) {
    // The search stops at the target or the limit, keeping the first tile of
    // each new least distance: the same as the first tile of least distance
    // among all it may examine, since nothing comes closer than the target.
    const SearchOrder order = search_order(grid, start_x, start_y);
    std::uint64_t best = chebyshev(TileCoord{start_x, start_y}, TileCoord{target_x, target_y});
    std::size_t found = order.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint32_t dx = order.x[i] > target_x ? order.x[i] - target_x : target_x - order.x[i];
        const std::uint32_t dy = order.y[i] > target_y ? order.y[i] - target_y : target_y - order.y[i];
        const std::uint64_t d = std::max(dx, dy);
        if (d < best) {
            best = d;
            found = i;
            if (d == 0) break;
        }
    }
    if (found == order.size()) return std::nullopt;
    const TileOffset o = kSurfaceMoveOrder[order.first_move[found]];
    return TileCoord{start_x + static_cast<std::uint64_t>(std::int64_t{o.dx}),
        start_y + static_cast<std::uint64_t>(std::int64_t{o.dy})};
}

bool greedy_step_toward(
    const Grid& grid, Ants& ants, std::size_t index, std::uint16_t target_x, std::uint16_t target_y) {
    require_ant(ants, index);
    const TileCoord here = ant_tile(ants, index);
    const std::optional<TileCoord> step = bfs_step_toward(grid, here.x, here.y, target_x, target_y);
    if (!step) return false;
    move_ant(ants, index, here, *step);
    return true;
}

bool step_descend_field(const Grid& grid, Ants& ants, const DistField& field, std::size_t index) {
    require_ant(ants, index);
    const TileCoord here = ant_tile(ants, index);
    const std::optional<TileCoord> step = field.step_down(grid, here.x, here.y);
    if (!step) return false;
    move_ant(ants, index, here, *step);
    return true;
}

void wander_pick_with_turn_prob(Ants& ants, std::size_t index, core::SimRng& rng,
    std::span<const TileCoord> moves, TileCoord tile, float p) {
    require_ant(ants, index);
    if (moves.empty()) core::fatal("wander pick given no moves");
    const std::uint64_t u = rng.draw_u64();
    TileCoord chosen = moves[0];
    if (static_cast<double>(p) > static_cast<double>(u) * 0x1p-64) {
        const std::uint64_t v = rng.draw_u64();
        chosen = moves[v % moves.size()];
    } else {
        const Heading h = ants.heading[index];
        const std::int32_t x = wrap_i32(tile.x);
        const std::int32_t y = wrap_i32(tile.y);
        std::int64_t best = std::numeric_limits<std::int64_t>::min();
        for (const TileCoord m : moves) {
            const std::int32_t score = wrap_add(
                wrap_mul(wrap_sub(wrap_i32(m.x), x), h.dx), wrap_mul(wrap_sub(wrap_i32(m.y), y), h.dy));
            if (score > best) {
                best = score;
                chosen = m;
            }
        }
    }
    move_ant(ants, index, tile, chosen);
}

void step_wander(const Grid& grid, Ants& ants, std::size_t index, core::SimRng& rng) {
    require_ant(ants, index);
    if (index >= ants.boldness.size()) core::fatal("ant index outside a column");
    const TileCoord here = ant_tile(ants, index);
    const MoveList moves = valid_surface_moves(grid, here.x, here.y);
    if (moves.empty()) return;
    const float p = (ants.boldness[index] * 0.5f + 1.0f) * 0.08f;
    wander_pick_with_turn_prob(ants, index, rng, moves, here, p);
}

}  // namespace zorvane::sim::behavior
