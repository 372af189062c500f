// The predators of a site that one colony has to itself: soldiers wound and
// kill them, a new one may arrive every third day, and each one ages, leaves
// when its stay is up, backs away from soldiers, stalks the exposed ants and
// bites them.
#include "sim/world/tick/predators.hpp"

#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/predators.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace zorvane::sim::world {
namespace {

constexpr std::uint64_t kArrivalUnits = 43'200;  // every third day
constexpr std::int32_t kArrivalReach = 55;       // columns either side of the nest
constexpr std::uint32_t kExposedRows = 8;        // tile rows 0..7 are open to predators
constexpr std::uint32_t kMinExposedAnts = 4;
constexpr std::uint32_t kMaxDefenceDamage = 4;
constexpr float kDefenderHealth = 0.6f;
constexpr std::uint32_t kStayTicks = 2'400;
constexpr float kOrganicStayTicks = 1'200.0f;  // more on the richest ground
constexpr float kFullMoonLight = 0.85f;
constexpr float kDarkStayBonus = 0.25f;  // a quarter longer in full darkness
constexpr std::uint32_t kBiteInterval = 600;
constexpr float kBite = 0.55f;
constexpr float kAlarmMark = 8.0f;
constexpr float kAlarmCap = 8.0f;
constexpr float kDeadHealth = std::numeric_limits<float>::epsilon();

// An ant's tile as the predators' checks keep it (see chebyshev_i32).
Tile32 ant_tile(const Ants& ants, std::size_t i) { return tile32_of(ants.position[i]); }

bool is_defender(const Ants& ants, std::size_t i, TileXY predator) {
    return ants.role[i] == Role::Soldier && ants.health[i] >= kDefenderHealth &&
           chebyshev_i32(ant_tile(ants, i), predator) <= 1;
}

// A tile coordinate as the u16 of events and tables (saturating).
std::uint16_t to_u16(std::uint32_t v) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::uint16_t>::max()));
}

// One column toward the target column (none when already there), never off
// the grid: a beetle backing away past the last column would stand on a tile no
// later bite, save or load could use. The row follows the surface of the new
// column, or stays where it has none.
void step_to_column(World& w, std::size_t p, std::int64_t target_column) {
    TileXY& t = w.site.predators.tile[p];
    if (target_column > t.x) {
        if (t.x + 1u < WORLD_W) t.x = static_cast<std::uint16_t>(t.x + 1u);
    } else if (target_column < t.x) {
        t.x = core::sat_sub(t.x, std::uint16_t{1});
    }
    follow_surface(w.site, t);
}

// Step 1: every predator next to healthy soldiers takes up to 4 damage; one that
// cannot take it dies, leaving a corpse, and its slot is visited again.
void defend(World& w, std::uint64_t tick) {
    Predators& predators = w.site.predators;
    const Ants& ants = w.ants;
    for (std::size_t p = 0; p < predators.size();) {
        if (ants.size() == 0) {
            ++p;
            continue;
        }
        const TileXY at = predators.tile[p];
        std::uint32_t defenders = 0;
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (is_defender(ants, i, at)) defenders = core::sat_add(defenders, std::uint32_t{1});
        }
        if (defenders == 0) {
            ++p;
            continue;
        }
        const std::uint32_t damage = std::min(defenders, kMaxDefenceDamage);
        if (predators.hp[p] > damage) {
            predators.hp[p] -= damage;
            ++p;
            continue;
        }
        const idle::EventPayload killed = predator_payload(predators, p, idle::EventCause::SoldierDefense);
        w.site.corpses.add_with_origin(at.x, at.y, std::nullopt);
        predators.swap_remove(p);
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (is_defender(ants, i, at)) {
                w.ants.predator_kill_assists[i] =
                    core::sat_add(w.ants.predator_kill_assists[i], std::uint64_t{1});
            }
        }
        w.predators_repulsed = core::sat_add(w.predators_repulsed, std::uint64_t{1});
        idle::queue_event(w.events, tick, idle::EventKind::PredatorKilled, at.x, at.y, killed);
    }
}

// Step 2: on the first tick of every third day, with the site clear of
// predators, one may come: a beetle in rain, a woodpecker in daylight, a
// spider in the dark; in winter only a woodpecker, and then whatever the number
// of ants out on the surface.
void maybe_arrive(World& w, const TickContext& ctx) {
    SharedEcology& site = w.site;
    if (!ctx.unit_boundary || site.clock.units % kArrivalUnits != 0 || site.predators.size() != 0) return;

    std::uint32_t exposed = 0;
    for (std::size_t i = 0; i < w.ants.size(); ++i) {
        if (ant_tile(w.ants, i).y < kExposedRows) exposed = core::sat_add(exposed, std::uint32_t{1});
    }
    const WeatherKind weather = site.current_weather();
    const bool rain = weather == WeatherKind::Rain;
    const bool lit = !rain && environment::light(site.clock, site.storm_active) > 0.0f;
    PredatorKind kind = PredatorKind::WolfSpider;
    if (rain) {
        kind = PredatorKind::GroundBeetle;
    } else if (lit) {
        kind = PredatorKind::GreenWoodpecker;
    }
    const bool arrives = site.clock.is_winter() ? lit : exposed >= kMinExposedAnts;
    if (!arrives) return;

    const std::uint64_t r = w.rng.draw_u64();
    std::int32_t x = static_cast<std::int32_t>(w.nest_site.x) +
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(r) % 111u) - kArrivalReach;
    // A zero-width area has no column to arrive in; the draw is spent all the same.
    if (w.playable_width == 0) return;
    x = x < 0 ? 0 : std::min(x, static_cast<std::int32_t>(w.playable_width) - 1);
    const std::optional<TileXY> tile = predator_arrival_tile(site, x, w.playable_width);
    if (!tile) return;

    const std::uint32_t id = site.predators.add_kind(tile->x, tile->y, kind);
    idle::EventPayload payload;
    payload.predator_id = id;
    payload.predator_kind = static_cast<std::uint8_t>(kind);
    idle::queue_event(w.events, ctx.tick, idle::EventKind::PredatorArrived, tile->x, tile->y, payload);
}

void bite(World& w, std::size_t p, std::size_t prey, std::uint64_t tick) {
    Ants& ants = w.ants;
    const TileXY at = w.site.predators.tile[p];
    const Tile32 t = ant_tile(ants, prey);
    const std::uint16_t tx = to_u16(t.x);
    const std::uint16_t ty = to_u16(t.y);

    ants.health[prey] = std::max(ants.health[prey] - kBite, 0.0f);
    const std::size_t k = static_cast<std::size_t>(at.y) * WORLD_W + at.x;
    if (k >= w.pheromones.alarm.values.size()) core::fatal("tile index past the end of a per-tile layer");
    float& alarm = w.pheromones.alarm.values[k];
    alarm = std::min(alarm + kAlarmMark, kAlarmCap);
    w.alarm_deposits = core::sat_add(w.alarm_deposits, std::uint64_t{1});
    ants.alarm_deposits[prey] = core::sat_add(ants.alarm_deposits[prey], std::uint64_t{1});

    idle::EventPayload payload = predator_payload(w.site.predators, p, idle::EventCause::PredatorAttack);
    payload.colony = ants.colony[prey];
    payload.ant = ants.id[prey];
    payload.ant_colony = ants.colony[prey];
    payload.ant_role = static_cast<std::uint8_t>(ants.role[prey]);
    idle::queue_event(w.events, tick, idle::EventKind::PredatorAttacked, tx, ty, payload);
    if (ants.health[prey] > kDeadHealth) return;

    (void)bury_ant(w, w.site.corpses, prey, TileXY{tx, ty}, ants.colony[prey]);
    idle::queue_event(w.events, tick, idle::EventKind::PredatorKilledAnt, tx, ty, payload);
    idle::queue_event(w.events, tick, idle::EventKind::AntDied, tx, ty, payload);
    w.deaths = core::sat_add(w.deaths, std::uint64_t{1});
    w.predator_losses = core::sat_add(w.predator_losses, std::uint64_t{1});
}

// Step 3: each predator's turn. A predator that leaves is replaced in its slot
// by the last one, which then takes its turn.
void take_turns(World& w, std::uint64_t tick) {
    Predators& predators = w.site.predators;
    const Ants& ants = w.ants;
    for (std::size_t p = 0; p < predators.size();) {
        predators.age[p] = core::sat_add(predators.age[p], std::uint32_t{1});
        const TileXY at = predators.tile[p];
        if (predators.age[p] >= predator_stay_limit(w.site, p)) {
            const idle::EventPayload gone =
                predator_payload(predators, p, idle::EventCause::PredatorLifespan);
            idle::queue_event(w.events, tick, idle::EventKind::PredatorDeparted, at.x, at.y, gone);
            predators.swap_remove(p);
            continue;
        }
        if (ants.size() == 0) {
            ++p;
            continue;
        }

        std::uint32_t defenders = 0;
        std::optional<std::size_t> nearest_defender;
        std::int64_t nearest_defender_d = 0;
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (!is_defender(ants, i, at)) continue;
            defenders = core::sat_add(defenders, std::uint32_t{1});
            const std::int64_t d = chebyshev_i32(ant_tile(ants, i), at);
            if (!nearest_defender || d < nearest_defender_d) {
                nearest_defender = i;
                nearest_defender_d = d;
            }
        }
        if (predators.kind[p] == PredatorKind::GroundBeetle && defenders >= 2) {
            // One column away from the nearest soldier: toward its mirror image.
            const std::int64_t soldier = ant_tile(ants, *nearest_defender).x;
            step_to_column(w, p, 2 * std::int64_t{at.x} - soldier);
            ++p;
            continue;
        }

        std::optional<std::size_t> prey;
        std::int64_t prey_d = 0;
        Tile32 prey_tile{};
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (ants.id[i] == w.queen_id) continue;
            const Tile32 t = ant_tile(ants, i);
            if (t.y >= kExposedRows) continue;
            const std::int64_t d = chebyshev_i32(t, at);
            if (!prey || d < prey_d) {
                prey = i;
                prey_d = d;
                prey_tile = t;
            }
        }
        if (!prey) {
            ++p;
            continue;
        }
        if (predators.age[p] % kBiteInterval == 1 && prey_d <= 1) {
            bite(w, p, *prey, tick);
        } else {
            step_to_column(w, p, prey_tile.x);
        }
        ++p;
    }
}

}  // namespace

std::optional<TileXY> predator_arrival_tile(const SharedEcology& site, std::int64_t x, std::int64_t width) {
    const auto at = [&](std::int64_t column) -> std::optional<TileXY> {
        const auto row = World::surface_walkway_row(site.grid.tiles, static_cast<std::uint64_t>(column));
        if (!row) return std::nullopt;
        return TileXY{static_cast<std::uint16_t>(column), to_u16(*row)};
    };
    if (auto t = at(x)) return t;
    for (std::int64_t d = 1; d < width; ++d) {
        if (d <= x) {
            if (auto t = at(x - d)) return t;
        }
        if (x + d < width) {
            if (auto t = at(x + d)) return t;
        }
    }
    return std::nullopt;
}

void follow_surface(const SharedEcology& site, TileXY& tile) {
    if (const auto row = World::surface_walkway_row(site.grid.tiles, tile.x)) tile.y = to_u16(*row);
}

std::uint32_t predator_stay_limit(const SharedEcology& site, std::size_t p) {
    if (site.predators.kind[p] != PredatorKind::WolfSpider) return kStayTicks;
    const TileXY t = site.predators.tile[p];
    const std::size_t k = flat_index(t.x, t.y);
    const std::vector<float>& organic = site.fields.organic_load;
    const float v = std::clamp(k < organic.size() ? organic[k] : 0.0f, 0.0f, 1.0f);
    const std::uint32_t base =
        core::sat_add(kStayTicks, core::sat_cast<std::uint32_t>(v * kOrganicStayTicks));
    const float darkness =
        site.clock.is_daytime()
            ? 0.0f
            : std::clamp(1.0f - site.clock.night_illumination() / kFullMoonLight, 0.0f, 1.0f);
    return core::sat_cast<std::uint32_t>(static_cast<float>(base) * (1.0f + kDarkStayBonus * darkness));
}

idle::EventPayload predator_payload(const Predators& predators, std::size_t p, idle::EventCause cause) {
    idle::EventPayload payload;
    payload.predator_id = predators.ids[p];
    payload.predator_kind = static_cast<std::uint8_t>(predators.kind[p]);
    payload.cause = cause;
    return payload;
}

void run_colony_predators(World& w, TickContext& ctx) {
    if (!ctx.owns_site) return;
    columns::require_equal_lengths(w.ants);
    columns::require_equal_lengths(w.site.predators);
    defend(w, ctx.tick);
    maybe_arrive(w, ctx);
    take_turns(w, ctx.tick);
}

}  // namespace zorvane::sim::world
