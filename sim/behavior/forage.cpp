#include "sim/behavior/forage.hpp"

#include "sim/behavior/movers.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace zorvane::sim::behavior {

namespace {

// Surface search only works this close to the top of the world.
constexpr std::uint64_t kSearchRows = 8;
constexpr std::int64_t kSightRange = 4;
constexpr float kTrailPresent = 0.05f;
constexpr float kTrailDeposit = 1.0f;
constexpr std::int64_t kArrivalRange = 4;
constexpr float kAuxiliaryWeight = 0.75f;
constexpr float kWaterloggedPenalty = 0.5f;
constexpr float kLeaveTrailTurn = 0.08f;

template <class T>
const T& food_cell(const std::vector<T>& column, std::size_t index) {
    if (index >= column.size()) core::fatal("food index outside a column");
    return column[index];
}

// Items scanned by the food lookups: an amount column shorter than the table
// ends the scan early rather than reading past it.
std::size_t scanned_food_count(const Foods& foods) {
    return std::min(foods.tile.size(), foods.amount.size());
}

// A box of tiles, bounds included, in signed coordinates: it may reach past the grid.
struct TileBox {
    std::int64_t x0;
    std::int64_t x1;
    std::int64_t y0;
    std::int64_t y1;
};

// The tiles within `range` of (x, y) in the clamped coordinates of chebyshev_clamped.
TileBox box_around(std::uint64_t x, std::uint64_t y, std::int64_t range) {
    const std::int64_t cx = clamped_i64(x);
    const std::int64_t cy = clamped_i64(y);
    return {cx - range, cx + range, cy - range, cy + range};
}

// f(row) for every scanned row whose item lies in the box, until f returns false. The
// index hands the rows over tile by tile, the table walk in table order: callers that
// rank the rows break ties on the row themselves, so both ways choose the same one.
template <class F>
void for_each_food_in(const Foods& foods, const FoodTileIndex* index, TileBox box, F&& f) {
    const std::size_t n = scanned_food_count(foods);
    if (!index) {
        for (std::size_t i = 0; i < n; ++i) {
            const TileXY t = foods.tile[i];
            if (t.x < box.x0 || t.x > box.x1 || t.y < box.y0 || t.y > box.y1) continue;
            if (!f(i)) return;
        }
        return;
    }
    if (index->rows() != n) core::fatal("food tile index out of step with the table");
    constexpr std::int64_t kLastX = WORLD_W - 1;
    constexpr std::int64_t kLastY = WORLD_H - 1;
    const std::int64_t x0 = std::max<std::int64_t>(box.x0, 0);
    const std::int64_t x1 = std::min(box.x1, kLastX);
    const std::int64_t y0 = std::max<std::int64_t>(box.y0, 0);
    const std::int64_t y1 = std::min(box.y1, kLastY);
    if (x0 <= x1) {
        for (std::int64_t y = y0; y <= y1; ++y) {
            const auto row = static_cast<std::size_t>(y);
            if (!index->for_each_on_row(row, static_cast<std::size_t>(x0), static_cast<std::size_t>(x1), f))
                return;
        }
    }
    // Only a box reaching past the grid's far edges can hold an item lying off it.
    if (box.x1 <= kLastX && box.y1 <= kLastY) return;
    for (const std::uint32_t i : index->off_grid()) {
        const TileXY t = foods.tile[i];
        if (t.x < box.x0 || t.x > box.x1 || t.y < box.y0 || t.y > box.y1) continue;
        if (!f(std::size_t{i})) return;
    }
}

// The most preferred item in sight: highest preference, then nearest, then
// smallest id, then first in the table.
std::optional<std::size_t> visible_food(
    const Foods& foods, const FoodTileIndex* index, TileCoord here, bool unfed_larvae) {
    std::optional<std::size_t> best;
    std::uint8_t best_score = 0;
    std::int64_t best_distance = 0;
    std::uint32_t best_id = 0;
    TileBox box = box_around(here.x, here.y, kSightRange);
    // Food below the search rows is out of a searcher's reach (see step_surface_search).
    box.y1 = std::min(box.y1, static_cast<std::int64_t>(kSearchRows) - 1);
    for_each_food_in(foods, index, box, [&](std::size_t i) {
        if (foods.amount[i] == 0) return true;
        const std::int64_t d = chebyshev_clamped(here, foods.tile[i]);
        const std::uint8_t score = food_preference(food_cell(foods.kind, i), unfed_larvae);
        const std::uint32_t id = food_cell(foods.ids, i);
        const bool better = !best || score > best_score ||
                            (score == best_score &&
                                (d < best_distance ||
                                    (d == best_distance && (id < best_id || (id == best_id && i < *best)))));
        if (better) {
            best = i;
            best_score = score;
            best_distance = d;
            best_id = id;
        }
        return true;
    });
    return best;
}

// The move best aligned with the heading, the first on ties.
TileCoord heading_aligned_move(const MoveList& moves, TileCoord here, Heading heading) {
    TileCoord chosen = moves[0];
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    for (const TileCoord m : moves) {
        const std::int64_t score = (clamped_i64(m.x) - clamped_i64(here.x)) * heading.dx +
                                   (clamped_i64(m.y) - clamped_i64(here.y)) * heading.dy;
        if (score > best) {
            best = score;
            chosen = m;
        }
    }
    return chosen;
}

// Follows the strongest scent among the moves that do not lead straight back;
// at a dead end, the strongest trail of all moves (the way back included).
TileCoord trail_following_move(const Pheromones& pheromones, std::span<const std::uint8_t> waterlogged,
    const MoveList& moves, TileCoord here, Heading heading) {
    std::optional<TileCoord> chosen;
    float best = 0.0f;
    for (const TileCoord m : moves) {
        if (is_back_tile(here, heading, m)) continue;
        const float score = trail_follow_score(pheromones, waterlogged, m);
        if (!chosen || score > best) {
            chosen = m;
            best = score;
        }
    }
    if (chosen) return *chosen;
    TileCoord fallback = moves[0];
    float strongest = pheromones.trail.sample(fallback.x, fallback.y);
    for (const TileCoord m : moves) {
        const float v = pheromones.trail.sample(m.x, m.y);
        if (v > strongest) {
            strongest = v;
            fallback = m;
        }
    }
    return fallback;
}

}  // namespace

std::uint8_t food_preference(FoodKind kind, bool unfed_larvae) {
    switch (kind) {
        case FoodKind::Seed:
            return 2;
        case FoodKind::Insect:
            return unfed_larvae ? 3 : 1;
        case FoodKind::Honeydew:
            return unfed_larvae ? 1 : 3;
    }
    core::fatal("food kind outside the known kinds");
}

std::optional<std::size_t> adjacent_food(
    const Foods& foods, std::uint64_t x, std::uint64_t y, const FoodTileIndex* index) {
    for (const TileOffset o : kOwnTileAndNeighbours) {
        const std::int64_t nx = clamped_i64(x) + o.dx;
        const std::int64_t ny = clamped_i64(y) + o.dy;
        if (!in_grid(nx, ny)) continue;
        std::optional<std::size_t> found;
        for_each_food_in(foods, index, TileBox{nx, nx, ny, ny}, [&](std::size_t i) {
            if (foods.amount[i] == 0) return true;
            found = i;
            return false;
        });
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<std::size_t> preferred_adjacent_food(
    const Foods& foods, std::uint64_t x, std::uint64_t y, bool unfed_larvae, const FoodTileIndex* index) {
    std::optional<std::size_t> best;
    std::uint8_t best_score = 0;
    std::uint32_t best_id = 0;
    for_each_food_in(foods, index, box_around(x, y, 1), [&](std::size_t i) {
        if (foods.amount[i] == 0) return true;
        const std::uint8_t score = food_preference(food_cell(foods.kind, i), unfed_larvae);
        const std::uint32_t id = food_cell(foods.ids, i);
        if (!best || score > best_score ||
            (score == best_score && (id < best_id || (id == best_id && i < *best)))) {
            best = i;
            best_score = score;
            best_id = id;
        }
        return true;
    });
    return best;
}

bool food_within(
    const Foods& foods, std::uint64_t x, std::uint64_t y, std::int64_t range, const FoodTileIndex* index) {
    bool found = false;
    for_each_food_in(foods, index, box_around(x, y, range), [&](std::size_t i) {
        found = foods.amount[i] != 0;
        return !found;
    });
    return found;
}

float trail_follow_score(
    const Pheromones& pheromones, std::span<const std::uint8_t> waterlogged, TileCoord tile) {
    float score = pheromones.trail.sample(tile.x, tile.y);
    // Unclamped on purpose: a tile off the grid has no foreign trail and no flag.
    const std::uint64_t i = tile.y * WORLD_W + tile.x;
    if (pheromones.auxiliary && i < pheromones.auxiliary->size()) {
        score = score + kAuxiliaryWeight * (*pheromones.auxiliary)[i];
    }
    if (i < waterlogged.size() && waterlogged[i] == 1) score = score - kWaterloggedPenalty;
    return score;
}

AntState step_surface_search(const Grid& grid, Ants& ants, const Foods& foods, const Pheromones& pheromones,
    std::optional<TileXY> food_memory, std::optional<TileXY> water_memory, bool seeking_water,
    bool unfed_larvae, std::size_t index, core::SimRng& rng, std::span<const std::uint8_t> waterlogged,
    const FoodTileIndex* food_index) {
    const TileCoord here = ant_tile(ants, index);
    const Heading heading = ant_cell(ants.heading, index);
    const float boldness = ant_cell(ants.boldness, index);
    if (here.y >= kSearchRows) return AntState::Wander;

    // A thirsty ant ignores food, even food it stands on, and so does one whose crop has
    // no room: it could take nothing, and would only stand by the item turning to Feed.
    std::optional<TileXY> target = water_memory;
    if (!seeking_water && ant_cell(ants.crop, index) < kCropCapacity) {
        if (preferred_adjacent_food(foods, here.x, here.y, unfed_larvae, food_index)) return AntState::Feed;
        const std::optional<std::size_t> seen = visible_food(foods, food_index, here, unfed_larvae);
        target = seen ? std::optional<TileXY>{foods.tile[*seen]} : food_memory;
    }
    // A searcher below the search rows is sent straight back up, so it heads only for targets
    // within them: a step down toward one further below was undone every tick, and the ant
    // stayed pinned by the exit.
    if (target && target->y >= kSearchRows) target.reset();
    const MoveList moves = valid_surface_moves(grid, here.x, here.y);
    if (moves.empty()) return AntState::SurfaceSearch;

    const float h = pheromones.trail.sample(here.x, here.y);

    if (target) {
        const std::int64_t d0 = chebyshev_clamped(here, *target);
        // The first move nearest the food among those `keep` allows, if it gets closer.
        const auto closer_step = [&](auto keep) -> std::optional<TileCoord> {
            std::optional<TileCoord> closest;
            std::int64_t closest_d = 0;
            for (const TileCoord m : moves) {
                if (!keep(m)) continue;
                const std::int64_t d = chebyshev_clamped(m, *target);
                if (!closest || d < closest_d) {
                    closest_d = d;
                    closest = m;
                }
            }
            if (closest && closest_d < d0) return closest;
            return std::nullopt;
        };
        // Steps that stay in the search rows first, for the same reason. Food past the far rim of
        // a shaft: the way round it leads one row down. The climb back from there goes toward the
        // food (step_climb_toward_food), so the distance falls at every step and the ant cannot be
        // sent to and fro.
        std::optional<TileCoord> step = closer_step([](TileCoord m) { return m.y < kSearchRows; });
        if (!step) step = closer_step([](TileCoord m) { return m.y == kSearchRows; });
        if (step) {
            move_ant(ants, index, here, *step);
            return AntState::SurfaceSearch;
        }
    }

    if (h < kTrailPresent) {
        const float p = (boldness + 1.0f) * 0.08f;
        wander_pick_with_turn_prob(ants, index, rng, moves, here, p);
        return AntState::SurfaceSearch;
    }

    const std::uint64_t u = rng.draw_u64();
    const float r = static_cast<float>(static_cast<std::uint32_t>(u)) * 0x1p-32f;
    TileCoord chosen{};
    if (r <= boldness * 0.5f) {
        // Bold ants leave the trail now and then to find new food.
        const std::uint64_t v = rng.draw_u64();
        if (static_cast<double>(kLeaveTrailTurn) > static_cast<double>(v) * 0x1p-64) {
            const std::uint64_t w = rng.draw_u64();
            chosen = moves[w % moves.size()];
        } else {
            chosen = heading_aligned_move(moves, here, heading);
        }
    } else {
        chosen = trail_following_move(pheromones, waterlogged, moves, here, heading);
    }
    move_ant(ants, index, here, chosen);
    return AntState::SurfaceSearch;
}

bool step_climb_toward_food(const Grid& grid, Ants& ants, const Foods& foods, bool unfed_larvae,
    std::size_t index, const FoodTileIndex* food_index) {
    const TileCoord here = ant_tile(ants, index);
    if (here.y < kSearchRows) return false;
    const std::optional<std::size_t> seen = visible_food(foods, food_index, here, unfed_larvae);
    if (!seen) return false;
    const TileXY food = foods.tile[*seen];
    std::optional<TileCoord> closest;
    std::int64_t closest_d = chebyshev_clamped(here, food);
    for (const TileCoord m : valid_surface_moves(grid, here.x, here.y)) {
        if (m.y >= kSearchRows) continue;
        const std::int64_t d = chebyshev_clamped(m, food);
        if (d < closest_d) {
            closest_d = d;
            closest = m;
        }
    }
    if (!closest) return false;
    move_ant(ants, index, here, *closest);
    return true;
}

void step_forager_climb(const Grid& grid, Ants& ants, std::uint16_t target_column, std::size_t index) {
    const TileCoord here = ant_tile(ants, index);
    const MoveList moves = valid_surface_moves(grid, here.x, here.y);
    if (moves.empty()) return;
    TileCoord chosen = moves[0];
    std::int64_t chosen_off = std::abs(clamped_i64(chosen.x) - target_column);
    for (const TileCoord m : moves) {
        const std::int64_t off = std::abs(clamped_i64(m.x) - target_column);
        if (m.y < chosen.y || (m.y == chosen.y && off < chosen_off)) {
            chosen = m;
            chosen_off = off;
        }
    }
    move_ant(ants, index, here, chosen);
}

AntState step_return_home(const Grid& grid, Ants& ants, PheromoneField& trail, std::uint16_t home_x,
    std::uint16_t home_y, std::size_t index, SearchOrders* orders) {
    const AntState state = ant_cell(ants.state, index);
    const TileCoord here = ant_tile(ants, index);
    const bool with_food = state == AntState::ReturnHomeWithFood;
    // A flat index of a tile off the grid would land in another row or past
    // the end of the field, so such a tile gets no deposit.
    if (with_food && here.x < WORLD_W && here.y < WORLD_H) {
        const std::size_t i = flat_index(here.x, here.y);
        if (i >= trail.values.size()) core::fatal("pheromone index outside the field");
        trail.values[i] = std::min(trail.values[i] + kTrailDeposit, kPheromoneCap);
    }
    const bool arrived = std::abs(clamped_i64(here.x) - home_x) <= kArrivalRange &&
                         std::abs(clamped_i64(here.y) - home_y) <= kArrivalRange;
    if (arrived) return with_food ? AntState::Unload : AntState::SurfaceSearch;
    (void)greedy_step_toward(grid, ants, index, home_x, home_y, orders);
    return state;
}

void step_soldier_pursue(
    const Grid& grid, Ants& ants, std::size_t index, std::uint16_t target_x, std::uint16_t target_y) {
    const TileCoord here = ant_tile(ants, index);
    const Heading heading = ant_cell(ants.heading, index);
    const MoveList moves = valid_surface_moves(grid, here.x, here.y);
    if (moves.empty()) return;
    std::optional<TileCoord> chosen;
    std::int64_t best = 0;
    for (const TileCoord m : moves) {
        if (is_back_tile(here, heading, m)) continue;
        const std::int64_t d = chebyshev_clamped(m, TileXY{target_x, target_y});
        if (!chosen || d < best) {
            chosen = m;
            best = d;
        }
    }
    if (!chosen) {
        // Every move leads back the way it came.
        for (const TileCoord m : moves) {
            const std::int64_t d = chebyshev_clamped(m, TileXY{target_x, target_y});
            if (!chosen || d < best) {
                chosen = m;
                best = d;
            }
        }
    }
    move_ant(ants, index, here, *chosen);
}

}  // namespace zorvane::sim::behavior
