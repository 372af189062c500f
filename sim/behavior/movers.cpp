#include "sim/behavior/movers.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace zorvane::sim::behavior {

namespace {

// Longest a bounded search's queue can grow: the start's moves plus the moves
// of every examined tile, each tile queued once.
constexpr std::size_t kBfsExamineLimit = 320;
constexpr std::size_t kBfsQueueCapacity = 8 + kBfsExamineLimit * 8;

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

// Reusable state of the bounded search: nothing is allocated after the first
// call on a thread.
struct BfsEntry {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t first_x;
    std::uint16_t first_y;
};
struct BfsScratch {
    VisitStamps visited;
    std::array<BfsEntry, kBfsQueueCapacity> queue;
};

BfsScratch& bfs_scratch() {
    thread_local BfsScratch scratch;
    scratch.visited.begin();
    return scratch;
}

}  // namespace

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
    // Outside the grid there is no move, so nothing would be queued.
    if (start_x >= WORLD_W || start_y >= WORLD_H) return std::nullopt;
    const TileCoord target{target_x, target_y};
    std::uint64_t best = chebyshev(TileCoord{start_x, start_y}, target);
    std::optional<TileCoord> answer;

    BfsScratch& s = bfs_scratch();
    std::size_t tail = 0;
    s.visited.mark(flat_index(start_x, start_y));
    for (const TileCoord m : valid_surface_moves(grid, start_x, start_y)) {
        if (!s.visited.mark(flat_index(m.x, m.y))) continue;
        const auto mx = static_cast<std::uint16_t>(m.x);
        const auto my = static_cast<std::uint16_t>(m.y);
        s.queue[tail++] = {mx, my, mx, my};
    }
    std::size_t examined = 0;
    for (std::size_t head = 0; head < tail;) {
        if (examined == kBfsExamineLimit) break;
        const BfsEntry e = s.queue[head++];
        ++examined;
        const std::uint64_t d = chebyshev(TileCoord{e.x, e.y}, target);
        if (d < best) {
            best = d;
            answer = TileCoord{e.first_x, e.first_y};
            if (d == 0) break;
        }
        for (const TileCoord m : valid_surface_moves(grid, e.x, e.y)) {
            if (!s.visited.mark(flat_index(m.x, m.y))) continue;
            if (tail == s.queue.size()) core::fatal("bounded search queue overflow");
            s.queue[tail++] = {
                static_cast<std::uint16_t>(m.x), static_cast<std::uint16_t>(m.y), e.first_x, e.first_y};
        }
    }
    return answer;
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
