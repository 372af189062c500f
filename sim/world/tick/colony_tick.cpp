// The colony tick: the fixed order of its thirteen phases, and the phases that
// have no home of their own (commands, site claims, the environment's tick,
// flooded brood, pheromones and daily upkeep, collapses, the site clock).
#include "sim/world/tick/colony_tick.hpp"

#include "sim/behavior/digging.hpp"
#include "sim/grid/moves.hpp"
#include "sim/site/environment.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/navigation.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace world {

// ---- Scratch --------------------------------------------------------------

TickScratch& tick_scratch() {
    // The collapse lists are idle in most ticks; the first collapse of a run would otherwise grow
    // them from nothing in the middle of one.
    thread_local TickScratch scratch = [] {
        constexpr std::size_t kCollapseRoom = 1'024;
        TickScratch s;
        s.collapsed.reserve(kCollapseRoom);
        s.noted_tiles.reserve(kCollapseRoom);
        s.noted_kinds.reserve(kCollapseRoom);
        return s;
    }();
    return scratch;
}

std::uint32_t TileCounts::get_outside(TileXY t) const {
    for (const auto& [tile, n] : outside_) {
        if (tile == t) return n;
    }
    return 0;
}

void TileCounts::add(TileXY t, std::uint32_t n) {
    if (in_grid(t.x, t.y)) {
        if (flat_.empty()) flat_.assign(kTileCount, 0);
        const std::size_t i = flat_index(t.x, t.y);
        if (flat_[i] == 0) touched_.push_back(i);
        flat_[i] = core::sat_add(flat_[i], n);
        return;
    }
    for (auto& [tile, count] : outside_) {
        if (tile == t) {
            count = core::sat_add(count, n);
            return;
        }
    }
    outside_.emplace_back(t, n);
}

void TileCounts::subtract(TileXY t, std::uint32_t n) {
    if (in_grid(t.x, t.y)) {
        if (flat_.empty()) return;
        // A tile that drops to 0 stays in the touched list; clear() zeroes it again.
        std::uint32_t& c = flat_[flat_index(t.x, t.y)];
        c = core::sat_sub(c, n);
        return;
    }
    for (auto& [tile, count] : outside_) {
        if (tile == t) count = core::sat_sub(count, n);
    }
}

void TileCounts::clear() {
    for (const std::size_t i : touched_) flat_[i] = 0;
    touched_.clear();
    outside_.clear();
}

void TileSearch::begin() {
    // A search inside the grid queues each of its tiles at most once: room for all of them at
    // the first search, so that one wider than any before it does not grow the queue mid-tick.
    if (queue_.capacity() < kTileCount) queue_.reserve(kTileCount);
    queue_.clear();
    head_ = 0;
    outside_.clear();
    visited_.begin();
}

void PassedAnts::begin(std::size_t ants) {
    if (stamp_.size() != kTileCount) {
        stamp_.assign(kTileCount, 0);
        head_.assign(kTileCount, kNone);
        tail_.assign(kTileCount, kNone);
    }
    // Room for more ants than a site holds in play, taken once, so that no tick allocates: not
    // as its colony grows, nor when a bigger one comes after a small one on the thread.
    constexpr std::size_t kFirstRoom = std::size_t{1} << 16;
    if (next_.size() < ants) next_.resize(std::max({ants, kFirstRoom, 2 * next_.size()}));
    outside_.clear();
    drawn_up_ = false;
}

void PassedAnts::draw_up(std::span<const Vec2f> positions, std::size_t passed) {
    if (drawn_up_) return;
    drawn_up_ = true;
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        generation_ = 1;
    }
    for (std::size_t j = 0; j < passed; ++j) append(tile_xy_of(positions[j]), static_cast<std::uint32_t>(j));
}

void PassedAnts::live(std::size_t flat) {
    if (stamp_[flat] == generation_) return;
    stamp_[flat] = generation_;
    head_[flat] = kNone;
    tail_[flat] = kNone;
}

void PassedAnts::append(TileXY t, std::uint32_t i) {
    if (!in_grid(t.x, t.y)) {
        outside_.emplace_back(t, i);
        return;
    }
    // Above every ant passed so far: it goes last.
    const std::size_t flat = flat_index(t.x, t.y);
    live(flat);
    next_[i] = kNone;
    if (tail_[flat] == kNone) {
        head_[flat] = i;
    } else {
        next_[tail_[flat]] = i;
    }
    tail_[flat] = i;
}

void PassedAnts::insert(TileXY t, std::uint32_t j) {
    if (!in_grid(t.x, t.y)) {
        const auto at = std::find_if(
            outside_.begin(), outside_.end(), [j](const auto& entry) { return entry.second > j; });
        outside_.insert(at, {t, j});
        return;
    }
    const std::size_t flat = flat_index(t.x, t.y);
    live(flat);
    std::uint32_t* link = &head_[flat];
    while (*link != kNone && *link < j) link = &next_[*link];
    next_[j] = *link;
    if (*link == kNone) tail_[flat] = j;
    *link = j;
}

void PassedAnts::remove(TileXY t, std::uint32_t j) {
    if (!in_grid(t.x, t.y)) {
        const auto at = std::find_if(
            outside_.begin(), outside_.end(), [j](const auto& entry) { return entry.second == j; });
        if (at == outside_.end()) core::fatal("a passed ant is not on the tile it left");
        outside_.erase(at);
        return;
    }
    const std::size_t flat = flat_index(t.x, t.y);
    live(flat);
    std::uint32_t* link = &head_[flat];
    std::uint32_t before = kNone;
    while (*link != j) {
        if (*link == kNone) core::fatal("a passed ant is not on the tile it left");
        before = *link;
        link = &next_[*link];
    }
    *link = next_[j];
    if (tail_[flat] == j) tail_[flat] = before;
}

void PassedAnts::move(std::uint32_t j, TileXY from, TileXY to) {
    remove(from, j);
    insert(to, j);
}

void RoomWalks::begin() {
    if (stamp_.size() != kTileCount) {
        stamp_.assign(kTileCount, 0);
        cursor_.assign(kTileCount, Cursor{});
    }
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        generation_ = 1;
    }
    failed_ = false;
    only_ = TileXY{};
}

RoomWalks::Cursor& RoomWalks::cursor_of(std::size_t flat) {
    if (stamp_[flat] != generation_) {
        stamp_[flat] = generation_;
        cursor_[flat] = Cursor{1, 0};  // the start itself is never judged
    }
    return cursor_[flat];
}

std::optional<TileXY> RoomWalks::nearest(TileSearch& search, const TileCounts& counts,
    const StandingRoom& room, TileXY start, TileXY stepped_from, std::int32_t width, std::int32_t height) {
    const auto has_place = [&](TileXY n) {
        return counts.get(n) < behavior::kAntsPerTile && room.standable(n);
    };
    if (failed_ && (only_ == stepped_from || !has_place(only_))) return std::nullopt;
    const std::int32_t x = start.x;
    const std::int32_t y = start.y;
    std::optional<TileXY> to;
    if (x < width && y < height && in_grid(start.x, start.y)) {
        // The walk's own order, from where the walks from this tile found their first place.
        const std::int32_t farthest = std::max(x, width - 1 - x) + std::max(y, height - 1 - y);
        Cursor& cursor = cursor_of(flat_index(start.x, start.y));
        bool all_full = true;
        for (std::int32_t d = cursor.layer; d <= farthest && !to; ++d) {
            const std::int32_t from = d == cursor.layer ? cursor.step : 0;
            walk_layer(d, from, x, y, width, height, [&](std::int32_t step, TileXY n) {
                if (!has_place(n)) {
                    if (all_full) cursor = Cursor{d, step + 1};
                    return false;
                }
                all_full = false;
                if (n == stepped_from) return false;
                to = n;
                return true;
            });
            if (all_full) cursor = Cursor{d + 1, 0};
        }
    } else {
        // A walk from outside the area enters it only where the start touches it.
        to = search.nearest(
            start, width, height, [&](TileXY n) { return spread_may_take(counts, room, n, stepped_from); });
        if (!to) return to;
    }
    if (!to && !failed_) {
        // No tile but the one its ant stepped from has a place, and once that one has none, no
        // tile has.
        failed_ = true;
        only_ = stepped_from;
    }
    return to;
}

bool TileSearch::visit_outside(TileXY t) {
    if (std::find(outside_.begin(), outside_.end(), t) != outside_.end()) return false;
    outside_.push_back(t);
    return true;
}

}  // namespace world

namespace {

constexpr std::size_t kChangedTilesKept = 512;
// Brood is moved off a flooded tile only onto a tile holding at most this many.
constexpr std::uint32_t kFloodedBroodRoom = 7;
constexpr std::uint64_t kDiffusionInterval = 5;
constexpr std::uint64_t kStructuralCollapseInterval = 64;
constexpr float kNestScentPerTick = 0.05f;

// Damp granary: moisture from which stores spoil, the span above it that
// reaches the worst rate, and the rates in per mille.
constexpr float kDampMoisture = 0.72f;
constexpr float kDampSpan = 0.28f;
constexpr float kDampExtraPermille = 18.0f;
constexpr std::uint64_t kDampBasePermille = 2;
constexpr std::int32_t kDampRadius = 4;

void push_changed_tile(std::vector<TileXY>& changed, TileXY t) {
    if (changed.size() >= kChangedTilesKept) changed.erase(changed.begin());
    changed.push_back(t);
}

// Breadth-first from a flooded brood tile, through any ground, for the nearest
// dry foothold with room; none when the playable area holds no such tile.
std::optional<TileXY> dry_home_for_brood(
    const World& w, TileXY start, const world::TileCounts& counts, world::TileSearch& search) {
    const Grid& grid = w.site.grid;
    return search.nearest(start, w.playable_width, w.playable_height, [&](TileXY n) {
        return in_grid(n.x, n.y) && is_open(grid.tiles[flat_index(n.x, n.y)]) &&
               (behavior::is_clinging(grid, n.x, n.y) ||
                   !behavior::valid_surface_moves(grid, n.x, n.y).empty()) &&
               !w.site.waterlogged_at(n.x, n.y) && counts.get(n) <= kFloodedBroodRoom;
    });
}

}  // namespace

namespace world {

// Phase 1. The queue trades buffers with the scratch, so neither side
// allocates again once both have grown.
void apply_pending_commands(World& w) {
    std::vector<Command>& taken = tick_scratch().commands;
    taken.clear();
    taken.swap(w.pending_commands);
    for (const Command& c : taken) apply_command(w, c);
    taken.clear();
}

// Phase 2: nobody has claimed a food item yet this tick, and a corpse is carried
// exactly when one of this World's ants holds it.
void reset_site_claims(World& w) {
    Foods& foods = w.site.foods;
    foods.ensure_ids();
    for (auto& c : foods.claimant) c.reset();

    Corpses& corpses = w.site.corpses;
    corpses.ensure_ids();
    std::fill(corpses.carried.begin(), corpses.carried.end(), std::uint8_t{0});
    for (const auto& held : w.ants.carried_corpse) {
        if (held && *held < corpses.carried.size()) corpses.carried[static_cast<std::size_t>(*held)] = 1;
    }
}

// Phase 3.
void begin_environment_tick(World& w, const TickContext& ctx) {
    SharedEcology& site = w.site;
    const WeatherKind weather_before = site.current_weather();
    const Season season_before = site.clock.season();
    site.begin_tick(w.ants.position, w.ants.state);
    const WeatherKind weather_after = site.current_weather();
    const Season season_after = site.clock.season();
    if (weather_after != weather_before) queue_colony_event(w, ctx.tick, idle::weather_event(weather_after));
    if (season_after != season_before) queue_colony_event(w, ctx.tick, idle::season_event(season_after));
}

// Phase 4: brood lying on waterlogged tiles is carried to the nearest dry tile
// with room. The counts are only needed once some item lies in water.
void rehome_flooded_brood(World& w) {
    Brood& brood = w.brood;
    if (brood.size() == 0) return;
    world::TickScratch& scratch = world::tick_scratch();
    world::TileCounts& counts = scratch.fresh_counts();
    bool counted = false;
    for (std::size_t i = 0; i < brood.size(); ++i) {
        const TileXY t = brood.tile[i];
        if (!w.site.waterlogged_at(t.x, t.y)) continue;
        if (!counted) {
            for (const TileXY& b : brood.tile) counts.add(b, 1);
            counted = true;
        }
        counts.subtract(t, 1);
        if (const auto home = dry_home_for_brood(w, t, counts, scratch.search)) {
            brood.tile[i] = *home;
            counts.add(*home, 1);
        } else {
            counts.add(t, 1);
        }
    }
    if (counted) counts.clear();
}

// Step 5.5: stores spoil when the ground around the nest is damp.
void check_damp_granary(World& w, const TickContext& ctx) {
    if (w.site.clock.units == 0 || w.granary == 0) return;
    const Grid& grid = w.site.grid;
    float sum = 0.0f;
    std::uint32_t counted = 0;
    for (std::int32_t dy = -kDampRadius; dy <= kDampRadius; ++dy) {
        for (std::int32_t dx = -kDampRadius; dx <= kDampRadius; ++dx) {
            const std::int32_t x = w.nest_site.x + dx;
            const std::int32_t y = w.nest_site.y + dy;
            if (x < 0 || y < 0 || x >= w.playable_width || y >= w.playable_height) continue;
            sum = sum + grid.moisture_at(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            ++counted;
        }
    }
    if (counted == 0) return;
    const float mean = sum / static_cast<float>(counted);
    if (mean < kDampMoisture) return;
    const float wetness = std::clamp((mean - kDampMoisture) / kDampSpan, 0.0f, 1.0f);
    const float extra = std::round(wetness * kDampExtraPermille);  // halves away from zero
    std::uint64_t permille = core::sat_cast<std::uint64_t>(extra) + kDampBasePermille;
    if (w.site.clock.is_winter()) permille /= 4;
    const std::uint64_t granary = w.granary;
    const auto loss = static_cast<std::uint32_t>(std::min(granary, (permille * granary + 999) / 1000));
    w.granary -= loss;
    w.food_spoiled = core::sat_add(w.food_spoiled, std::uint64_t{loss});
    queue_colony_event(w, ctx.tick, idle::EventKind::FoodSpoiled);
}

// Phase 5.
void run_pheromones_and_daily_upkeep(World& w, const TickContext& ctx) {
    Pheromones& p = w.pheromones;
    const WeatherKind weather = w.site.current_weather();
    const float f = (weather == WeatherKind::Rain ? 0.4f : 1.0f) / (std::fabs(w.site.wind) * 0.5f + 1.0f);
    const float surface_decay = f * p.trail.decay;
    p.trail.scale_rows(0, kSurfaceRows, surface_decay);
    p.trail.scale_rows(kSurfaceRows, WORLD_H, p.trail.decay);
    p.alarm.decay_all();
    p.nest.decay_all();

    if (ctx.tick % kDiffusionInterval == 0) {
        p.trail.diffuse();
        p.alarm.diffuse();
        p.nest.diffuse();
    }

    if (!in_grid(w.nest_site.x, w.nest_site.y) || p.nest.values.size() != kTileCount) {
        core::fatal("nest site outside the nest scent field");
    }
    // The ants mark their nest; a colony with none left, queen or worker, marks it no more,
    // and its scent fades as a dead colony's trails do.
    if (w.ants.size() != 0) {
        float& scent = p.nest.values[flat_index(w.nest_site.x, w.nest_site.y)];
        scent = std::min(scent + kNestScentPerTick, kPheromoneCap);
    }

    if (ctx.unit_boundary && w.site.clock.units % kUnitsPerDay == 0) {
        w.recompute_roles();
        check_damp_granary(w, ctx);
    }
}

// Phase 7: dug sand falls back in, stressed soil gives way, and the navigation
// follows whatever changed this tick.
void run_collapses(World& w, TickContext& ctx) {
    SharedEcology& site = w.site;
    Grid& grid = site.grid;
    const std::uint64_t now = site.clock.units;

    // Only due entries can refill; with none due the collapse step would leave
    // the list exactly as it is.
    const bool any_due = std::any_of(w.sand_collapses.begin(), w.sand_collapses.end(),
        [now](const SandCollapse& s) { return s.due_unit <= now; });
    if (any_due) {
        world::TickScratch& scratch = world::tick_scratch();
        std::vector<Tile>& noted = scratch.noted_kinds;
        std::vector<TileXY>& tiles = scratch.noted_tiles;
        noted.clear();
        tiles.clear();
        // Note every listed tile, not just the due ones: a tile listed twice can
        // change through its due entry.
        for (const SandCollapse& s : w.sand_collapses) {
            tiles.push_back(s.tile);
            noted.push_back(
                in_grid(s.tile.x, s.tile.y) ? grid.tiles[flat_index(s.tile.x, s.tile.y)] : Tile::Stone);
        }
        std::vector<TileXY>& seeds = scratch.home_seeds;
        world::nest_home_seeds_into(w.nest_site.x, w.nest_site.y, w.playable_width, w.playable_height, seeds);
        digging::tick_sand_collapse(grid, w.ants, w.sand_collapses, now, seeds, &w.caches->refills);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const TileXY t = tiles[i];
            if (!in_grid(t.x, t.y)) continue;
            if (grid.tiles[flat_index(t.x, t.y)] != noted[i]) {
                push_changed_tile(w.changed_tiles, t);
                ctx.tile_changed = true;
            }
        }
    }

    if (ctx.tick % kStructuralCollapseInterval == 0) {
        std::vector<TileXY>& collapsed = world::tick_scratch().collapsed;
        digging::tick_structural_collapse(
            grid, w.ants, w.brood, site.foods, site.fields.soil_stress, collapsed);
        for (const TileXY t : collapsed) push_changed_tile(w.changed_tiles, t);
        if (!collapsed.empty()) {
            ctx.tile_changed = true;
            if (!w.structural_collapse_seen) {
                w.structural_collapse_seen = true;
                idle::award_and_queue(w.events, w.points, w.points_enabled, ctx.tick,
                    idle::Award{collapsed.front(), 10, idle::EventKind::StructuralCollapse});
            }
        }
    }

    if (ctx.tile_changed) w.rebuild_nav();
}

// Phase 13.
void advance_site_clock(SharedEcology& site) {
    if (site.on_unit_boundary()) site.advance_hourly_weather_state();
    site.tick = core::sat_add(site.tick, std::uint64_t{1});
}

}  // namespace world

void World::tick_with_scope(bool advance_environment, bool owns_site) {
    TickContext ctx;
    ctx.advance_environment = advance_environment;
    ctx.owns_site = owns_site;
    ctx.tick = site.tick;
    ctx.unit_boundary = site.on_unit_boundary();
    ctx.ant_count_at_entry = ants.size();
    ctx.granary_at_entry = granary;

    // The newest changed tiles are kept, so the list has a bound: room for all of it up
    // front (once per World, and once more per copy) keeps it from growing inside a tick.
    if (changed_tiles.capacity() < kChangedTilesKept) changed_tiles.reserve(kChangedTilesKept);
    // Likewise the tables a tick may add rows to, when they hold no row to spare, and the dug
    // sand waiting to fall back in, which grows with the digging as a table does.
    if (sand_collapses.capacity() == sand_collapses.size())
        sand_collapses.reserve(columns::grown_room(sand_collapses.size()));
    if (owns_site) site.caches->standing_room.make_room();
    columns::make_room_ahead(ants);
    columns::make_room_ahead(brood);
    columns::make_room_ahead(alates);
    if (owns_site) {
        columns::make_room_ahead(site.foods);
        columns::make_room_ahead(site.corpses);
        columns::make_room_ahead(site.predators);
    }

    // Every tile the tick changes goes through set_tile, which keeps the masks.
    site.grid.open_move_masks();
    world::apply_pending_commands(*this);                                // 1
    if (owns_site) world::reset_site_claims(*this);                      // 2
    if (advance_environment) world::begin_environment_tick(*this, ctx);  // 3
    world::rehome_flooded_brood(*this);                                  // 4
    world::run_pheromones_and_daily_upkeep(*this, ctx);                  // 5
    world::run_ant_phase(*this, ctx);                                    // 6
    world::run_collapses(*this, ctx);                                    // 7
    world::run_hourly_jobs(*this, ctx);                                  // 8
    world::run_deaths_and_corpses(*this, ctx);                           // 9
    world::run_brood_development(*this, ctx);                            // 10
    if (owns_site) world::run_colony_predators(*this, ctx);              // 11
    if (owns_site) world::run_end_of_tick(*this, ctx);                   // 12
    if (advance_environment) world::advance_site_clock(site);            // 13
    site.grid.close_move_masks();
}

}  // namespace zorvane::sim
