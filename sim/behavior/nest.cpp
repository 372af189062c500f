#include "sim/behavior/nest.hpp"

#include "sim/behavior/forage.hpp"
#include "sim/behavior/movers.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace zorvane::sim::behavior {

namespace {

constexpr std::uint32_t kFoodMemoryTicks = 600;
constexpr std::uint32_t kCarriableCorpseAge = 2400;
constexpr std::uint64_t kSurfaceBandRows = 24;
constexpr float kDryBroodTile = 0.25f;
constexpr std::int64_t kProtectiveRadius = 7;
constexpr float kProtectiveAlarm = 0.4f;

// Where a dry-standing carrier looks for damper ground: left, right, up, down.
constexpr std::array<TileOffset, 4> kPlacementNeighbours{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};

// A column the steps index by item must cover the whole table.
template <class Table, class T>
void require_covers(const Table& table, const std::vector<T>& column) {
    if (column.size() < table.size()) core::fatal(Table::kFaults.column_length);
}

// The ant's tile as a table stores it: each coordinate clamped to 0 .. 65535.
TileXY ant_table_tile(const Ants& ants, std::size_t index) {
    return tile_xy_of(ant_cell(ants.position, index));
}

float preferred_celsius(BroodStage stage) {
    switch (stage) {
        case BroodStage::Egg:
            return 26.0f;
        case BroodStage::Larva:
            return 25.0f;
        case BroodStage::Pupa:
            return 27.0f;
    }
    core::fatal("brood stage outside the known stages");
}

bool is_unfed_larva(const Brood& brood, std::size_t i) {
    return brood.stage[i] == BroodStage::Larva && brood.fed[i] == 0;
}

// A carried index is stale once the table has shrunk past it.
bool carried_is_live(const std::optional<std::uint64_t>& carried, std::size_t table_size) {
    return carried && *carried < table_size;
}

// The colony's ants (the carrier aside) and brood items (the carried one aside) on each tile of
// the 5 x 5 window around a carrier.
struct WindowCounts {
    std::array<std::uint8_t, 25> ants{};
    std::array<std::uint8_t, 25> brood{};

    static std::size_t cell(std::int64_t dx, std::int64_t dy) {
        return static_cast<std::size_t>((dy + 2) * 5 + dx + 2);
    }
    // No room for the carrier: it would be pushed off.
    [[nodiscard]] bool crowded(std::int64_t dx, std::int64_t dy) const {
        return ants[cell(dx, dy)] >= kAntsPerTile;
    }
    [[nodiscard]] bool full(std::int64_t dx, std::int64_t dy) const {
        return crowded(dx, dy) || brood[cell(dx, dy)] >= kBroodPerTile;
    }
};

WindowCounts window_counts(
    const Ants& ants, const Brood& brood, TileCoord here, std::size_t carrier, std::size_t item) {
    WindowCounts out;
    const std::int64_t cx = clamped_i64(here.x);
    const std::int64_t cy = clamped_i64(here.y);
    const auto count = [&](std::array<std::uint8_t, 25>& cells, TileXY t) {
        const std::int64_t dx = std::int64_t{t.x} - cx;
        const std::int64_t dy = std::int64_t{t.y} - cy;
        if (dx < -2 || dx > 2 || dy < -2 || dy > 2) return;
        std::uint8_t& n = cells[WindowCounts::cell(dx, dy)];
        if (n != 0xFF) ++n;
    };
    for (std::size_t j = 0; j < ants.size(); ++j) {
        if (j != carrier) count(out.ants, tile_xy_of(ants.position[j]));
    }
    for (std::size_t b = 0; b < brood.tile.size(); ++b) {
        if (b != item) count(out.brood, brood.tile[b]);
    }
    return out;
}

}  // namespace

float brood_site_score(std::span<const float> temperature, const PheromoneField& alarm, BroodStage stage,
    TileXY tile, TileXY nest) {
    const std::size_t i = flat_index(tile.x, tile.y);
    const float celsius = i < temperature.size() ? temperature[i] * 24.0f + 14.0f : 14.0f;
    // Eggs sit three rows below the nest row, larvae on it, pupae three above.
    const std::int64_t depth = (std::int64_t{tile.y} - nest.y) + 3 * static_cast<std::int64_t>(stage) - 3;
    const auto distance =
        static_cast<std::int64_t>(chebyshev(TileCoord{tile.x, tile.y}, TileCoord{nest.x, nest.y}));
    const float a = alarm.sample(tile.x, tile.y);
    return -std::abs(celsius - preferred_celsius(stage)) - 0.35f * static_cast<float>(std::abs(depth)) -
           2.0f * static_cast<float>(std::max<std::int64_t>(distance, 10) - 10) - a;
}

AntState step_feed_larva(
    const Grid& grid, Ants& ants, Brood& brood, std::size_t index, SearchOrders* orders) {
    std::uint8_t& crop = ant_cell(ants.crop, index);
    const TileCoord here = ant_tile(ants, index);
    const std::size_t n = brood.size();
    require_covers(brood, brood.stage);
    require_covers(brood, brood.fed);
    if (n == 0) return AntState::FindBrood;

    if (crop != 0) {
        for (const TileOffset o : kOwnTileAndNeighbours) {
            const std::int64_t nx = clamped_i64(here.x) + o.dx;
            const std::int64_t ny = clamped_i64(here.y) + o.dy;
            if (!in_grid(nx, ny)) continue;
            for (std::size_t i = 0; i < n; ++i) {
                const TileXY t = brood.tile[i];
                if (t.x == nx && t.y == ny && is_unfed_larva(brood, i)) {
                    crop = static_cast<std::uint8_t>(crop - 1);
                    brood.fed[i] = 1;
                    return AntState::FeedLarva;
                }
            }
        }
    }

    std::optional<std::size_t> nearest;
    std::int64_t nearest_d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_unfed_larva(brood, i)) continue;
        const std::int64_t d = chebyshev_clamped(here, brood.tile[i]);
        if (!nearest || d < nearest_d) {
            nearest = i;
            nearest_d = d;
        }
    }
    // Nothing left to feed: the nurse goes back to its rounds rather than straight to
    // picking up brood again, which would start the carry-place-feed cycle anew every tick.
    if (!nearest) return AntState::Wander;
    const TileXY goal = brood.tile[*nearest];
    (void)greedy_step_toward(grid, ants, index, goal.x, goal.y, orders);
    return AntState::FeedLarva;
}

AntState step_carry_brood(const Grid& grid, Ants& ants, Brood& brood, std::span<const float> temperature,
    std::uint16_t nest_x, std::uint16_t nest_y, const PheromoneField& alarm, std::size_t index,
    SearchOrders* orders) {
    std::optional<std::uint64_t>& carried = ant_cell(ants.carried_brood, index);
    const TileCoord here = ant_tile(ants, index);
    if (!carried_is_live(carried, brood.size())) {
        carried.reset();
        return AntState::FindBrood;
    }
    require_covers(brood, brood.stage);
    const auto item = static_cast<std::size_t>(*carried);
    const BroodStage stage = brood.stage[item];
    const TileXY nest{nest_x, nest_y};

    // Who already fills the tiles of the window: a tile where the carrier could not stand (it
    // would be pushed off a tile of four) or that holds as much brood as a tile may, is no place
    // to go, however well it scores; the carrier takes the best tile it can set the item down on.
    const WindowCounts held = window_counts(ants, brood, here, index, item);
    std::optional<TileXY> best;
    float best_score = std::numeric_limits<float>::lowest();
    for (std::int64_t dy = -2; dy <= 2; ++dy) {
        for (std::int64_t dx = -2; dx <= 2; ++dx) {
            const std::int64_t x = clamped_i64(here.x) + dx;
            const std::int64_t y = clamped_i64(here.y) + dy;
            if (!in_grid(x, y)) continue;
            const auto ux = static_cast<std::uint64_t>(x);
            const auto uy = static_cast<std::uint64_t>(y);
            const bool own = dx == 0 && dy == 0;
            if (own ? !is_ant_traversable(grid, ux, uy) : !is_clinging(grid, ux, uy) || held.full(dx, dy))
                continue;
            const TileXY t{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
            const float score = brood_site_score(temperature, alarm, stage, t, nest);
            if (score > best_score) {
                best_score = score;
                best = t;
            }
        }
    }
    if (best && best->x == here.x && best->y == here.y) return AntState::PlaceBrood;
    if (best) {
        // Only a step that brings the carrier closer: the best tile of the window it stands in
        // next is then at least as good, so a carry cannot go to and fro between two windows
        // for ever. Nor a step onto a tile four nestmates fill: the carrier would be pushed back
        // off it, and carriers stood so at the door of a busy chamber for half a day. Where no
        // step is left, the item is set down here.
        const std::optional<TileCoord> step = bfs_step_toward(grid, here.x, here.y, best->x, best->y, orders);
        const TileCoord goal{best->x, best->y};
        if (!step || chebyshev(*step, goal) >= chebyshev(here, goal)) return AntState::PlaceBrood;
        if (held.crowded(
                clamped_i64(step->x) - clamped_i64(here.x), clamped_i64(step->y) - clamped_i64(here.y)))
            return AntState::PlaceBrood;
        move_ant(ants, index, here, *step);
    }
    // The item travels with its carrier.
    if (carried_is_live(carried, brood.size())) {
        brood.tile[static_cast<std::size_t>(*carried)] = ant_table_tile(ants, index);
    }
    return AntState::CarryBrood;
}

AntState step_place_brood(const Grid& grid, Ants& ants, Brood& brood, std::size_t index) {
    std::optional<std::uint64_t>& carried = ant_cell(ants.carried_brood, index);
    const TileCoord here = ant_tile(ants, index);
    if (!carried) return AntState::FeedLarva;
    if (*carried >= brood.size()) {
        carried.reset();
        return AntState::FeedLarva;
    }
    const bool inside = here.x < WORLD_W && here.y < WORLD_H;
    const float own = inside ? grid.moisture_at(here.x, here.y) : 0.0f;
    if (own < kDryBroodTile) {
        // Brood dries out on dry ground: prefer a damper dug tile next door.
        std::optional<TileCoord> wetter;
        float best = own;
        for (const TileOffset o : kPlacementNeighbours) {
            const std::int64_t nx = clamped_i64(here.x) + o.dx;
            const std::int64_t ny = clamped_i64(here.y) + o.dy;
            if (!in_grid(nx, ny)) continue;
            const TileCoord n{static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny)};
            if (!is_ant_traversable(grid, n.x, n.y) || grid.tile(n.x, n.y) == Tile::Air) continue;
            const float m = grid.moisture_at(n.x, n.y);
            if (m > best) {
                best = m;
                wetter = n;
            }
        }
        if (wetter) move_ant(ants, index, here, *wetter);
    }
    brood.tile[static_cast<std::size_t>(*carried)] = ant_table_tile(ants, index);
    carried.reset();
    return AntState::FeedLarva;
}

AntState step_carry_spoil(const Grid& grid, Ants& ants, const DistField& surface_field,
    std::uint32_t& spoil_heap, std::size_t index) {
    const TileCoord here = ant_tile(ants, index);
    const Heading heading = ant_cell(ants.heading, index);
    if (here.y < kSurfaceBandRows) {
        spoil_heap = core::sat_add(spoil_heap, std::uint32_t{1});
        return AntState::Wander;
    }
    if (step_descend_field(grid, ants, surface_field, index)) return AntState::CarrySpoil;

    const MoveList moves = valid_surface_moves(grid, here.x, here.y);
    if (moves.empty()) return AntState::CarrySpoil;
    // Climb without doubling back; only a dead end turns the ant around.
    std::optional<TileCoord> chosen;
    for (const TileCoord m : moves) {
        if (is_back_tile(here, heading, m)) continue;
        if (!chosen || m.y < chosen->y) chosen = m;
    }
    if (!chosen) {
        for (const TileCoord m : moves) {
            if (!chosen || m.y < chosen->y) chosen = m;
        }
    }
    move_ant(ants, index, here, *chosen);
    return AntState::CarrySpoil;
}

bool in_nest_area(std::int64_t x, TileXY nest) {
    return std::abs(x - std::int64_t{nest.x}) <= kNestAreaReach;
}

AntState step_find_corpse(
    const Grid& grid, Ants& ants, Corpses& corpses, TileXY nest, std::size_t index, SearchOrders* orders) {
    std::optional<std::uint64_t>& carried_corpse = ant_cell(ants.carried_corpse, index);
    const TileCoord here = ant_tile(ants, index);
    const std::size_t n = corpses.size();
    if (n == 0) return AntState::Wander;
    require_covers(corpses, corpses.age);
    require_covers(corpses, corpses.placement);

    std::optional<std::size_t> nearest;
    std::int64_t nearest_d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The carried marks may lag behind an older table: missing means free.
        const bool carried = i < corpses.carried.size() && corpses.carried[i] != 0;
        if (corpses.age[i] < kCarriableCorpseAge || corpses.placement[i] != 0 || carried) continue;
        if (!in_nest_area(corpses.tile[i].x, nest)) continue;
        const std::int64_t d = chebyshev_clamped(here, corpses.tile[i]);
        if (!nearest || d < nearest_d) {
            nearest = i;
            nearest_d = d;
        }
    }
    if (!nearest) return AntState::Wander;
    const std::size_t c = *nearest;

    if (nearest_d <= 1) {
        corpses.ensure_ids();
        if (corpses.carried[c] != 0) return AntState::FindCorpse;
        corpses.carried[c] = 1;
        carried_corpse = c;
        return AntState::CarryCorpse;
    }
    const TileXY goal = corpses.tile[c];
    if (greedy_step_toward(grid, ants, index, goal.x, goal.y, orders)) return AntState::FindCorpse;
    // Out of reach: give up on it for good rather than retrying every tick.
    corpses.placement[c] = 1;
    return AntState::Wander;
}

AntState step_carry_corpse(const Grid& grid, Ants& ants, Corpses& corpses, std::uint16_t drop_x,
    std::uint16_t drop_y, std::size_t index, SearchOrders* orders) {
    std::optional<std::uint64_t>& carried = ant_cell(ants.carried_corpse, index);
    const TileCoord here = ant_tile(ants, index);
    if (!carried_is_live(carried, corpses.size())) {
        carried.reset();
        return AntState::Wander;
    }
    TileXY drop{drop_x, drop_y};
    if (here.x != drop_x || here.y != drop_y) {
        if (greedy_step_toward(grid, ants, index, drop_x, drop_y, orders)) {
            if (carried_is_live(carried, corpses.size())) {
                corpses.tile[static_cast<std::size_t>(*carried)] = ant_table_tile(ants, index);
            }
            return AntState::CarryCorpse;
        }
        // Stuck: lay it down here.
        drop = ant_table_tile(ants, index);
    }
    corpses.ensure_ids();
    require_covers(corpses, corpses.placement);
    const auto c = static_cast<std::size_t>(*carried);
    corpses.tile[c] = drop;
    corpses.carried[c] = 0;
    corpses.placement[c] = 1;
    carried.reset();
    return AntState::Wander;
}

void step_nurse_wander_protective(const Grid& grid, Ants& ants, std::size_t index, core::SimRng& rng,
    const PheromoneField& alarm, std::uint16_t centre_x, std::uint16_t centre_y, SearchOrders* orders) {
    const TileCoord here = ant_tile(ants, index);
    const bool near_centre = chebyshev_clamped(here, TileXY{centre_x, centre_y}) < kProtectiveRadius;
    if (near_centre && alarm.sample(here.x, here.y) >= kProtectiveAlarm) {
        (void)greedy_step_toward(grid, ants, index, centre_x, centre_y, orders);
        return;
    }
    step_wander(grid, ants, index, rng);
}

FeedOutcome step_feed(Ants& ants, Foods& foods, ColonyId colony, bool unfed_larvae, std::size_t index,
    FoodTileIndex* food_index) {
    std::uint8_t& crop = ant_cell(ants.crop, index);
    std::optional<TileXY>& memory = ant_cell(ants.food_memory, index);
    std::uint32_t& memory_ticks = ant_cell(ants.food_memory_ticks, index);
    const TileCoord here = ant_tile(ants, index);
    // Repair an id column lagging behind an older table before any id is read.
    foods.ensure_ids();
    columns::require_equal_lengths(foods);

    FeedOutcome out;
    const std::optional<std::size_t> found =
        preferred_adjacent_food(foods, here.x, here.y, unfed_larvae, food_index);
    if (!found) return out;
    const std::size_t i = *found;
    const auto wanted = static_cast<std::uint16_t>(crop > kCropCapacity ? 0 : kCropCapacity - crop);
    const std::uint32_t id = foods.ids[i];
    const TileXY food_tile = foods.tile[i];
    const std::uint16_t before = foods.amount[i];

    std::uint16_t taken = 0;
    std::optional<ColonyId>& claimant = foods.claimant[i];
    if (!claimant || *claimant == colony) {
        claimant = colony;
        const std::size_t rows = foods.size();
        taken = foods.take(i, wanted);  // may remove the item; nothing of it is read afterwards
        if (food_index && foods.size() != rows) food_index->row_removed(i, food_tile, foods);
    }
    crop = core::sat_add(crop, static_cast<std::uint8_t>(std::min<std::uint16_t>(taken, 255)));
    if (taken == 0) return out;

    // The ant's own tile: the item itself may lie one step away.
    memory = ant_table_tile(ants, index);
    memory_ticks = kFoodMemoryTicks;
    out.fed = true;
    out.food_id = id;
    out.food_tile = food_tile;
    out.taken = taken;
    out.remaining = core::sat_sub(before, taken);
    out.next_state = AntState::ReturnHomeWithFood;
    return out;
}

}  // namespace zorvane::sim::behavior
