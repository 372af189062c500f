/*
 * Moves one ant per call by reading its tile from its position, choosing a neighbouring tile and
 * landing it through move_ant, which recentres the position and sets the heading from the step.
 * bfs_step_toward scans the breadth-first order an OrderReader supplies and returns the first step
 * toward the earliest tile strictly closer to the target; greedy_step_toward and
 * step_descend_field apply such a step or a field step, or leave the ant untouched. step_wander
 * turns boldness into a turn chance for wander_pick_with_turn_prob, which picks either a random
 * move or the move best aligned with the heading.
 */
#include "sim/behavior/movers.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <cstddef>

namespace zorvane::sim::behavior {

namespace {

void require_ant(const Ants& ants, std::size_t index) {
    // Both columns are checked because move_ant writes both; a short heading column is fatal
    // instead of an out-of-range write.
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

}  // namespace

TileCoord ant_tile(const Ants& ants, std::size_t index) { return tile_of(ant_cell(ants.position, index)); }

// The back tile is the current tile minus the heading: at (10, 5) with heading (1, 0) it is (9,
// 5).
bool is_back_tile(TileCoord here, Heading heading, TileCoord move) {
    return clamped_i64(move.x) == clamped_i64(here.x) - heading.dx &&
           clamped_i64(move.y) == clamped_i64(here.y) - heading.dy;
}

void move_ant(Ants& ants, std::size_t index, TileCoord from, TileCoord to) {
    require_ant(ants, index);
    ants.position[index] = {tile_centre(to.x), tile_centre(to.y)};
    // A one-tile step gives -1, 0 or 1 on each axis, so the int8 cut loses nothing for neighbours.
    ants.heading[index] = {static_cast<std::int8_t>(to.x - from.x), static_cast<std::int8_t>(to.y - from.y)};
}

std::optional<TileCoord> bfs_step_toward(const Grid& grid, std::uint64_t start_x, std::uint64_t start_y,
    std::uint16_t target_x, std::uint16_t target_y, SearchOrders* orders) {
    // The search stops at the target or the limit, keeping the first tile of
    // each new least distance: the same as the first tile of least distance
    // among all it may examine, since nothing comes closer than the target.
    std::uint64_t best = chebyshev(TileCoord{start_x, start_y}, TileCoord{target_x, target_y});
    // A move goes one tile at most each way: the target lies at least this many moves away.
    OrderReader reader(
        grid, start_x, start_y, orders, static_cast<std::uint32_t>(std::min<std::uint64_t>(best, 320)));
    // Holds a position in the search order, not a tile; first_move later maps it to the first step
    // from the start.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; reader.has(i); ++i) {
        const SearchOrder& order = reader.order();
        // The absolute difference is taken in the order that cannot underflow, and the larger of
        // the two gives the Chebyshev distance.
        const std::uint32_t dx = order.x[i] > target_x ? order.x[i] - target_x : target_x - order.x[i];
        const std::uint32_t dy = order.y[i] > target_y ? order.y[i] - target_y : target_y - order.y[i];
        const std::uint64_t d = std::max(dx, dy);
        // A strict comparison keeps the earliest examined tile on ties. From (50, 100) toward (55,
        // 100), best starts at 5 and the first tile (51, 100) at distance 4 wins.
        if (d < best) {
            best = d;
            found = i;
            if (d == 0) break;
        }
    }
    // There is no step when no examined tile beats the start, which includes a start already on
    // the target, where best is 0.
    if (!found) return std::nullopt;
    const TileOffset o = kSurfaceMoveOrder[reader.order().first_move[*found]];
    // A negative offset wraps through the unsigned conversion, so the addition still yields start
    // - 1.
    return TileCoord{start_x + static_cast<std::uint64_t>(std::int64_t{o.dx}),
        start_y + static_cast<std::uint64_t>(std::int64_t{o.dy})};
}

bool greedy_step_toward(const Grid& grid, Ants& ants, std::size_t index, std::uint16_t target_x,
    std::uint16_t target_y, SearchOrders* orders) {
    require_ant(ants, index);
    const TileCoord here = ant_tile(ants, index);
    const std::optional<TileCoord> step = bfs_step_toward(grid, here.x, here.y, target_x, target_y, orders);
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
    // Scaling by 2^-64 maps the draw into [0, 1): p of 0 never turns and p of 1 or more always
    // turns.
    if (static_cast<double>(p) > static_cast<double>(u) * 0x1p-64) {
        const std::uint64_t v = rng.draw_u64();
        chosen = moves[v % moves.size()];
    } else {
        const Heading h = ants.heading[index];
        const std::int32_t x = wrap_i32(tile.x);
        const std::int32_t y = wrap_i32(tile.y);
        // Starting below every int32 score lets the first move win. Later moves need a strictly
        // higher score, so a zero heading keeps moves[0].
        std::int64_t best = std::numeric_limits<std::int64_t>::min();
        for (const TileCoord m : moves) {
            // The score is the dot product of the step and the heading: with heading (1, 0), a
            // step left scores -1 and a step right scores +1.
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
    // Returning before any draw leaves the generator untouched for a walled-in or off-grid ant.
    if (moves.empty()) return;
    // Boldness 0 gives a turn chance of 0.08, and boldness 1 gives 0.12.
    const float p = (ants.boldness[index] * 0.5f + 1.0f) * 0.08f;
    wander_pick_with_turn_prob(ants, index, rng, moves, here, p);
}

}  // namespace zorvane::sim::behavior
