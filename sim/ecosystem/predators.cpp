// The predators of a shared site: they belong to the site, arrive near one of
// its nests every third day, and in each turn meet the soldiers of every colony,
// age and leave, back away from a group of soldiers, or stalk and bite the
// nearest exposed ant of any colony.
#include "sim/tables/predators.hpp"

#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/site_phases.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/weather.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/predators.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace zorvane::sim {

namespace {

constexpr std::uint64_t kArrivalUnits = 43'200;  // every third day
constexpr std::uint64_t kArrivalKey = 0x0BADC0DEFADEBEEFull;
constexpr std::int64_t kArrivalReach = 55;  // columns either side of the nest
constexpr std::uint32_t kExposedRows = 8;   // tile rows 0..7 are open to predators
constexpr std::uint32_t kMinExposedAnts = 4;
constexpr std::uint32_t kMaxDefenceDamage = 4;
constexpr float kDefenderHealth = 0.6f;
constexpr std::uint32_t kBiteInterval = 600;
constexpr float kBite = 0.55f;

// One defending soldier: its colony's position in the list and its row.
struct Defender {
    std::size_t colony = 0;
    std::size_t ant = 0;
};

std::vector<Defender>& defender_scratch() {
    thread_local std::vector<Defender> defenders;
    return defenders;
}

bool is_defender(const Ants& ants, std::size_t i, TileXY predator) {
    return ants.role[i] == Role::Soldier && ants.health[i] >= kDefenderHealth &&
           chebyshev_i32(tile32_of(ants.position[i]), predator) <= 1;
}

// The same event in every colony's log, in list order.
void tell_every_colony(Ecosystem& eco, idle::EventKind kind, TileXY at, const idle::EventPayload& payload) {
    for (Colony& c : eco.colonies) idle::queue_event(c.events, eco.site.tick, kind, at.x, at.y, payload);
}

// Every third day, with the site clear of predators and outside winter, one
// comes to the surface near a drawn nest once four ants are out in the open.
void maybe_arrive(Ecosystem& eco) {
    SharedEcology& site = eco.site;
    if (site.clock.units % kArrivalUnits != 0 || site.predators.size() != 0 || site.clock.is_winter()) return;
    std::uint32_t exposed = 0;
    for (const Colony& c : eco.colonies) {
        for (const Vec2f& p : c.ants.position) {
            if (tile32_of(p).y < kExposedRows) exposed = core::sat_add(exposed, std::uint32_t{1});
        }
    }
    if (exposed < kMinExposedAnts) return;

    const std::uint32_t r1 = site.site_sample_u32(kArrivalKey, 1);
    const std::uint32_t r0 = site.site_sample_u32(kArrivalKey, 0);
    const Colony& near = eco.colonies[r0 % eco.colonies.size()];
    const std::int64_t width = eco.colonies.front().playable_width;
    if (width == 0) return;  // no column to arrive in
    const std::int64_t x = std::clamp<std::int64_t>(
        std::int64_t{near.nest_site.x} + static_cast<std::int64_t>(r1 % 111) - kArrivalReach, 0, width - 1);
    const std::optional<TileXY> tile = world::predator_arrival_tile(site, x, width);
    if (!tile) return;

    PredatorKind kind = PredatorKind::WolfSpider;
    if (site.current_weather() == WeatherKind::Rain) {
        kind = PredatorKind::GroundBeetle;
    } else if (environment::light(site.clock, site.storm_active) > 0.0f) {
        kind = PredatorKind::GreenWoodpecker;
    }
    const std::uint32_t id = site.predators.add_kind(tile->x, tile->y, kind);
    idle::EventPayload payload;
    payload.predator_id = id;
    payload.predator_kind = static_cast<std::uint8_t>(kind);
    tell_every_colony(eco, idle::EventKind::PredatorArrived, *tile, payload);
}

struct Prey {
    std::size_t colony = 0;
    std::size_t ant = 0;
    std::int64_t distance = 0;
    Tile32 tile{};
};

// The nearest ant in the open that is not a queen, first found on ties.
std::optional<Prey> nearest_prey(const Ecosystem& eco, TileXY at) {
    std::optional<Prey> best;
    for (std::size_t c = 0; c < eco.colonies.size(); ++c) {
        const Colony& colony = eco.colonies[c];
        const Ants& ants = colony.ants;
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (ants.id[i] == colony.queen_id) continue;
            const Tile32 t = tile32_of(ants.position[i]);
            if (t.y >= kExposedRows) continue;
            const std::int64_t d = chebyshev_i32(t, at);
            if (!best || d < best->distance) best = Prey{c, i, d, t};
        }
    }
    return best;
}

void bite(Ecosystem& eco, std::size_t p, const Prey& prey) {
    Colony& colony = eco.colonies[prey.colony];
    Ants& ants = colony.ants;
    const std::size_t t = prey.ant;
    const TileXY at = eco.site.predators.tile[p];
    const TileXY ant_at = tile_xy_of(prey.tile);
    const std::uint64_t tick = eco.site.tick;

    ants.health[t] = std::max(ants.health[t] - kBite, 0.0f);
    ecosystem::raise_alarm(colony, t, at);

    idle::EventPayload payload =
        world::predator_payload(eco.site.predators, p, idle::EventCause::PredatorAttack);
    payload.colony = ants.colony[t];
    payload.ant = ants.id[t];
    payload.ant_colony = ants.colony[t];
    payload.ant_role = static_cast<std::uint8_t>(ants.role[t]);
    idle::queue_event(colony.events, tick, idle::EventKind::PredatorAttacked, ant_at.x, ant_at.y, payload);
    if (ants.health[t] > ecosystem::kDeadHealth) return;

    (void)ecosystem::bury_on_shared_site(eco.site, colony, t, ant_at);
    idle::queue_event(colony.events, tick, idle::EventKind::PredatorKilledAnt, ant_at.x, ant_at.y, payload);
    idle::queue_event(colony.events, tick, idle::EventKind::AntDied, ant_at.x, ant_at.y, payload);
    colony.deaths = core::sat_add(colony.deaths, std::uint64_t{1});
}

// Soldiers next to the predator wound it; true when that killed it (it is then
// gone from the table). `several` tells whether two or more stood there.
bool defend(Ecosystem& eco, std::size_t p, TileXY at, const std::vector<Defender>& defenders, bool& several) {
    Predators& predators = eco.site.predators;
    several = false;
    const std::uint32_t total = static_cast<std::uint32_t>(
        std::min<std::size_t>(defenders.size(), std::numeric_limits<std::uint32_t>::max()));
    if (total == 0) return false;
    const std::uint32_t damage = std::min(total, kMaxDefenceDamage);
    if (predators.hp[p] > damage) {
        predators.hp[p] -= damage;
        several = total >= 2;
        return false;
    }
    const idle::EventPayload killed = world::predator_payload(predators, p, idle::EventCause::SoldierDefense);
    eco.site.corpses.add_with_origin(at.x, at.y, std::nullopt);
    predators.swap_remove(p);
    for (std::size_t k = 0; k < defenders.size(); ++k) {
        Colony& colony = eco.colonies[defenders[k].colony];
        std::uint64_t& assists = colony.ants.predator_kill_assists[defenders[k].ant];
        assists = core::sat_add(assists, std::uint64_t{1});
        // A colony counts once, after its last listed soldier.
        if (k + 1 == defenders.size() || defenders[k + 1].colony != defenders[k].colony) {
            colony.predators_repulsed = core::sat_add(colony.predators_repulsed, std::uint64_t{1});
        }
    }
    tell_every_colony(eco, idle::EventKind::PredatorKilled, at, killed);
    return true;
}

}  // namespace

void Ecosystem::tick_shared_predators() {
    if (colonies.empty()) return;
    maybe_arrive(*this);

    Predators& predators = site.predators;
    std::vector<Defender>& defenders = defender_scratch();
    for (std::size_t p = 0; p < predators.size();) {
        const TileXY at = predators.tile[p];

        defenders.clear();
        for (std::size_t c = 0; c < colonies.size(); ++c) {
            const Ants& ants = colonies[c].ants;
            for (std::size_t i = 0; i < ants.size(); ++i) {
                if (is_defender(ants, i, at)) defenders.push_back({c, i});
            }
        }
        bool several = false;
        if (defend(*this, p, at, defenders, several)) continue;  // slot p now holds another predator

        predators.age[p] = core::sat_add(predators.age[p], std::uint32_t{1});
        if (world::predator_stay_limit(site, p) <= predators.age[p]) {
            const idle::EventPayload gone =
                world::predator_payload(predators, p, idle::EventCause::PredatorLifespan);
            predators.swap_remove(p);
            tell_every_colony(*this, idle::EventKind::PredatorDeparted, at, gone);
            continue;
        }

        if (several && predators.kind[p] == PredatorKind::GroundBeetle) {
            // One column away from the leftmost soldier.
            std::int64_t leftmost = std::numeric_limits<std::int64_t>::max();
            for (const Defender& d : defenders) {
                const Tile32 t = tile32_of(colonies[d.colony].ants.position[d.ant]);
                leftmost = std::min<std::int64_t>(leftmost, t.x);
            }
            TileXY& tile = predators.tile[p];
            if (leftmost > tile.x) {
                tile.x = core::sat_sub(tile.x, std::uint16_t{1});
            } else if (leftmost < tile.x && tile.x + 1u < WORLD_W) {
                // Never off the grid, where no later bite, save or load could use the tile.
                tile.x = static_cast<std::uint16_t>(tile.x + 1u);
            }
            world::follow_surface(site, tile);
            ++p;
            continue;
        }

        const std::optional<Prey> prey = nearest_prey(*this, at);
        if (!prey) {
            ++p;
            continue;
        }
        if (predators.age[p] % kBiteInterval == 1 && prey->distance <= 1) {
            bite(*this, p, *prey);
        } else {
            TileXY& tile = predators.tile[p];
            if (prey->tile.x > tile.x) {
                tile.x = core::sat_add(tile.x, std::uint16_t{1});
            } else if (prey->tile.x < tile.x) {
                tile.x = core::sat_sub(tile.x, std::uint16_t{1});
            }
            world::follow_surface(site, tile);
        }
        ++p;
    }
}

}  // namespace zorvane::sim
