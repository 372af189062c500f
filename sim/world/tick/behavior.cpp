// Each ant's behaviour step inside the ant phase: its state and role pick the
// step, and the step's outcome becomes its next state, its events and the tiles
// it changed.
#include "sim/behavior/dig.hpp"
#include "sim/behavior/forage.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/behavior/nest.hpp"
#include "sim/grid/moves.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/ants.hpp"
#include "sim/world/tick/hourly.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace zorvane::sim::world {

namespace {

// Foragers and soldiers count as out in the open above this row.
constexpr std::uint16_t kTopBandRows = 8;
constexpr std::uint64_t kNestReach = 5;  // Chebyshev distance at which an ant is away from the nest
// A wandering nurse or builder keeps within its reach of the nest centre: past it the ant
// walks back rather than on, for a free walk took idle nest workers across the site and into
// rivals' nests. A builder's reach spans the nest it digs.
constexpr std::uint64_t kNurseReach = 7;
constexpr std::uint64_t kBuilderReach = 16;
// Brood is set down within about ten tiles of the nest (farther costs its score dearly); a nurse
// looking for it from farther than this walks home first.
constexpr std::uint64_t kBroodSearchReach = 16;
constexpr float kWellWatered = 0.25f;
constexpr std::uint8_t kFullCropForOuting = 4;
constexpr std::uint32_t kGroomingCap = 600;
// A nurse with no hungry larva looks her brood over once in this many ticks of her activity clock.
constexpr std::uint64_t kBroodRound = 120;
// A spare nurse or builder looks about for airing or cleaning once in this many ticks of its
// activity clock. A bout ends on the first good tile, so taking one up on every bad tile
// crossed changed its state every few ticks in patchy ground.
constexpr std::uint64_t kChoreRound = 100;
constexpr std::uint32_t kGroomingCure = 20;
constexpr std::size_t kChangedTilesKept = 512;
constexpr std::int32_t kMiddenReach = 15;

constexpr std::uint8_t kEventExposure = 0;
constexpr std::uint8_t kEventRecovered = 2;

struct Offset {
    std::int8_t dx;
    std::int8_t dy;
};
// Where a soldier looks for stronger alarm.
constexpr std::array<Offset, 8> kAlarmNeighbours{
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
// The ring of drop tiles around the midden, taken in turn as corpses are laid.
constexpr std::array<Offset, 8> kMiddenRing{
    {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};

bool in_top_band(TileCoord t) { return static_cast<std::uint16_t>(t.y) < kTopBandRows; }

// Weather that turns foragers back from the surface; while it holds, a forager keeps to the
// nest as in winter rather than setting out again the moment it gets home.
bool turn_back_weather(WeatherKind weather) {
    return weather == WeatherKind::Rain || weather == WeatherKind::Wind || weather == WeatherKind::ColdSnap;
}

// Alarm strong enough to turn a forager back home, and to keep it there, sheltering as from
// the weather: sent up through the exit it would pass the predator that raised it.
bool on_alarmed_ground(const World& w, TileCoord t) { return w.pheromones.alarm.sample(t.x, t.y) >= 0.5f; }

// What turns a searcher back and keeps a forager in: weather, alarm underfoot, or being unwell.
// An unwell forager rests only once sheltered, and it mends only at rest, so it stays in until
// it is well or the day's roles make it a nurse.
bool forager_kept_home(const World& w, const AntPhaseWork& work, std::size_t i) {
    return turn_back_weather(work.weather) || on_alarmed_ground(w, ant_tile_of(w.ants, i)) ||
           (w.ants.role[i] == Role::Forager && ant_unwell(w.ants, i));
}

// Food the ant would go for: it is not seeking water and its crop has room.
bool wants_food(const Ants& ants, std::size_t i) {
    return ants.hydration[i] > kWellWatered && ants.crop[i] < behavior::kCropCapacity;
}

bool in_playable(const World& w, std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < std::int64_t{w.playable_width} && y < std::int64_t{w.playable_height};
}

std::int64_t as_signed(std::uint64_t v) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max() / 4));
}

std::uint64_t activity_clock(const World& w, std::size_t i) {
    const std::uint64_t a = w.site.unit_ticks();
    return (w.site.tick % a) + a * std::uint64_t{w.ants.age[i]};
}

idle::EventPayload ant_payload(const World& w, std::size_t i) {
    idle::EventPayload p;
    p.colony = w.colony_id;
    p.ant = w.ants.id[i];
    p.ant_colony = w.colony_id;
    p.ant_role = static_cast<std::uint8_t>(w.ants.role[i]);
    return p;
}

// The wall a search from the ant's tile finds, if any.
std::optional<behavior::DigSite> dig_work(World& w, AntPhaseWork& work, std::size_t i) {
    const digging::CrowdingField* crowding = dig_crowding(w, work, i);
    const TileCoord t = ant_tile_of(w.ants, i);
    return behavior::bfs_best_reachable_dig(w.site.grid, w.playable_width, w.playable_height, w.ants,
        w.dig_marks, w.dig_factor, w.dig_mark_count != 0, t.x, t.y, w.site.waterlogged, crowding,
        &w.caches->dig_sites, &w.site.caches->search_orders, w.own_ground);
}

bool dig_round(const World& w, std::size_t i) { return activity_clock(w, i) % kDigRound == 0; }

// Below the top band an ant heads up the surface field, or climbs toward the exit.
void head_for_surface(World& w, std::size_t i) {
    if (!behavior::step_descend_field(w.site.grid, w.ants, w.surface_field, i)) {
        behavior::step_forager_climb(w.site.grid, w.ants, w.exit_column, i);
    }
}

// A forager that wants food and sees some in the top band climbs out toward it; otherwise
// as any ant.
void forager_head_for_surface(World& w, AntPhaseWork& work, std::size_t i) {
    if (wants_food(w.ants, i) && behavior::step_climb_toward_food(w.site.grid, w.ants, w.site.foods,
                                     work.unfed_larvae, i, phase_food_index(w, work))) {
        return;
    }
    head_for_surface(w, i);
}

// Whether the next step home (down the home field, else the short search toward the nest)
// lands on waterlogged ground. An ant there waits for the water to drain: the flood's escape
// set it back up a tile at the next tick and turned it to Wander, and it went to and fro,
// its state changing every tick, for as long as the shaft stayed flooded.
bool next_step_home_flooded(World& w, std::size_t i) {
    const TileCoord here = ant_tile_of(w.ants, i);
    std::optional<TileCoord> next = w.home_field.step_down(w.site.grid, here.x, here.y);
    if (!next) {
        next = behavior::bfs_step_toward(
            w.site.grid, here.x, here.y, w.nest_site.x, w.nest_site.y, &w.site.caches->search_orders);
    }
    return next && w.site.waterlogged_at(next->x, next->y);
}

// One step nearer the nest: down the home field from afar, the short search once there.
void step_toward_nest(World& w, std::size_t i) {
    if (next_step_home_flooded(w, i)) return;
    if (!behavior::step_descend_field(w.site.grid, w.ants, w.home_field, i)) {
        (void)behavior::greedy_step_toward(
            w.site.grid, w.ants, i, w.nest_site.x, w.nest_site.y, &w.site.caches->search_orders);
    }
}

// Past `reach` of the nest centre the ant steps back toward it; true when it did.
bool walk_back_past(World& w, std::size_t i, std::uint64_t reach) {
    if (chebyshev(ant_tile_of(w.ants, i), TileCoord{w.nest_site.x, w.nest_site.y}) <= reach) return false;
    step_toward_nest(w, i);
    return true;
}

// A builder keeps to its reach of the nest and to its colony's own ground (the columns nearer its
// nest than any other): where nests stand closer than twice its reach, the reach alone let it
// wander under a neighbour's nest, dig there and be killed by the ants that live there. True when
// it stepped home.
bool builder_walks_home(World& w, std::size_t i) {
    const TileCoord t = ant_tile_of(w.ants, i);
    const bool own = t.x >= w.own_ground.west && t.x <= w.own_ground.east;
    if (own && chebyshev(t, TileCoord{w.nest_site.x, w.nest_site.y}) <= kBuilderReach) return false;
    step_toward_nest(w, i);
    return true;
}

// The live queen is the colony's only layer: she keeps to her nest tile, and one displaced
// from it (crowding, a relocation, a save from before this rule) walks back. She rests there
// Idle; carrying brood, she sets it down first (the caller runs her step for that).
AntState queen_step(World& w, std::size_t i) {
    (void)walk_back_past(w, i, 1);
    return AntState::Idle;
}

// ---- D. Spare nurses and builders --------------------------------------------

// The infected nestmate on the first tile of the 5 x 5 block (row by row, own
// tile left out) that holds one; the lowest index on that tile.
std::optional<std::size_t> sick_nestmate(const World& w, const AntPhaseWork& work, TileCoord t) {
    const Ants& ants = w.ants;
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::int64_t best_rank = kNone;
    std::size_t best = 0;
    const std::int64_t x = as_signed(t.x);
    const std::int64_t y = as_signed(t.y);
    for (const std::uint32_t j : work.infected) {
        if (ants.infected[j] == 0 || ants.infection_ticks[j] == 0) continue;
        const TileCoord tj = ant_tile_of(ants, j);
        const std::int64_t jx = as_signed(tj.x);
        const std::int64_t jy = as_signed(tj.y);
        const std::int64_t dx = jx - x;
        const std::int64_t dy = jy - y;
        if (dx < -2 || dx > 2 || dy < -2 || dy > 2 || (dx == 0 && dy == 0)) continue;
        if (!in_playable(w, jx, jy)) continue;
        const std::int64_t rank = (dy + 2) * 5 + (dx + 2);
        if (rank < best_rank || (rank == best_rank && j < best)) {
            best_rank = rank;
            best = j;
        }
    }
    if (best_rank == kNone) return std::nullopt;
    return best;
}

void spare_worker(World& w, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const bool unladen = !ants.carried_brood[i] && !ants.carried_corpse[i];
    if (ants.state[i] == AntState::Wander && unladen) {
        const TileCoord t = ant_tile_of(ants, i);
        const auto mate = sick_nestmate(w, work, t);
        if (mate && ants.groom_ticks[i] == 0) {
            ants.groom_partner[i] = ants.id[*mate];
            ants.groom_ticks[i] = 0;
            ants.grooming_sessions[i] = core::sat_add(ants.grooming_sessions[i], std::uint64_t{1});
            w.grooming_sessions = core::sat_add(w.grooming_sessions, std::uint64_t{1});
            ants.state[i] = AntState::Allogrooming;
        } else if (activity_clock(w, i) % kChoreRound == 0) {
            const EnvironmentalFields& f = w.site.fields;
            if (layer_at(f.oxygen, t.x, t.y) < 0.3f || layer_at(f.carbon_dioxide, t.x, t.y) > 0.68f) {
                ants.state[i] = AntState::Ventilate;
            } else if (layer_at(f.microbial_pressure, t.x, t.y) > 0.55f ||
                       layer_at(f.organic_load, t.x, t.y) > 0.6f) {
                ants.state[i] = AntState::Hygiene;
            }
        }
    }
    if (ants.state[i] == AntState::Wander && !work.winter && ants.crop[i] == 0 && unladen &&
        ants.food_memory[i]) {
        const auto patience = core::sat_cast<std::uint32_t>((1.0f - ants.boldness[i]) * 300.0f);
        const bool restless = std::uint64_t{ants.food_memory_ticks[i]} >= std::uint64_t{patience} + 150;
        const bool nurse = ants.role[i] == Role::Nurse;
        // A builder weighs its work only when it looks for a wall, on its round.
        if (restless && (nurse || dig_round(w, i))) {
            const bool has_work =
                nurse ? w.brood.size() != 0
                      : has_carriable_corpse(w.site.corpses, w.nest_site) || dig_work(w, work, i).has_value();
            if (!has_work) ants.state[i] = AntState::SurfaceSearch;
        }
    }
}

// ---- E. The steps of the states -------------------------------------------------

AntState forager_wander(World& w, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const Foods& foods = w.site.foods;
    TileCoord t = ant_tile_of(ants, i);
    const bool at_food = wants_food(ants, i) &&
                         behavior::adjacent_food(foods, t.x, t.y, phase_food_index(w, work)).has_value();
    if (!at_food && ants.crop[i] >= kFullCropForOuting) {
        if (in_top_band(t)) {
            behavior::step_wander(w.site.grid, ants, i, w.rng);
        } else {
            forager_head_for_surface(w, work, i);
        }
    }
    t = ant_tile_of(ants, i);
    if (wants_food(ants, i) && behavior::adjacent_food(foods, t.x, t.y, phase_food_index(w, work))) {
        return AntState::Feed;
    }
    if (ants.crop[i] < kFullCropForOuting) return AntState::ReturnHome;
    if (!in_top_band(t)) return AntState::Wander;
    if (work.winter || w.site.storm_active) return AntState::Wander;
    bool go = work.daylight > 0.0f;
    if (!go) {
        const float u1 = w.rng.unit_f32();
        const float p = std::clamp(w.site.clock.night_illumination() / 0.85f, 0.0f, 1.0f) * 0.4f + 0.35f;
        go = p > u1;
    }
    if (!go) return AntState::Wander;
    const float m = std::clamp((1.0f - w.site.storm_outlook) / 0.45f, 0.0f, 1.0f);
    if (m <= std::numeric_limits<float>::epsilon()) return AntState::SurfaceSearch;
    const float u2 = w.rng.unit_f32();
    return u2 < m * 0.45f ? AntState::Wander : AntState::SurfaceSearch;
}

// Soldiers defend the nest's area (behavior::in_nest_area): they follow alarm and go for
// predators only there, and one outside it walks home. Chasing the nearest predator anywhere
// on the site, and the alarm wherever it led, sent them into their rivals' nests to die.
bool defended(const World& w, std::int64_t x) { return behavior::in_nest_area(x, w.nest_site); }

// A soldier with nowhere to go: a free step in the nest's area, a step home outside it.
void soldier_patrol(World& w, std::size_t i) {
    if (defended(w, as_signed(ant_tile_of(w.ants, i).x))) {
        behavior::step_wander(w.site.grid, w.ants, i, w.rng);
    } else {
        step_toward_nest(w, i);
    }
}

AntState soldier_wander(World& w, std::size_t i) {
    Ants& ants = w.ants;
    const PheromoneField& alarm = w.pheromones.alarm;
    TileCoord t = ant_tile_of(ants, i);
    if (!(alarm.sample(t.x, t.y) > 0.0f)) soldier_patrol(w, i);

    t = ant_tile_of(ants, i);
    const float a0 = alarm.sample(t.x, t.y);
    std::optional<TileXY> target;
    if (a0 > 0.0f) {
        float best = a0;
        for (const Offset d : kAlarmNeighbours) {
            const std::int64_t nx = as_signed(t.x) + d.dx;
            const std::int64_t ny = as_signed(t.y) + d.dy;
            if (!in_playable(w, nx, ny) || !defended(w, nx)) continue;
            const float v = alarm.sample(static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny));
            if (v > best) {
                best = v;
                target = TileXY{static_cast<std::uint16_t>(nx), static_cast<std::uint16_t>(ny)};
            }
        }
    }
    if (!target) {
        std::uint64_t bound = 555;
        const Predators& predators = w.site.predators;
        for (std::size_t p = 0; p < predators.size(); ++p) {
            const TileXY pt = predators.tile[p];
            if (!defended(w, pt.x)) continue;
            const std::uint64_t d = chebyshev(t, TileCoord{pt.x, pt.y});
            if (d < bound) {
                bound = d;
                target = pt;
            }
        }
    }
    if (target) {
        if (!in_top_band(t) && target->y < kTopBandRows) {
            head_for_surface(w, i);
        } else {
            behavior::step_soldier_pursue(w.site.grid, ants, i, target->x, target->y);
        }
    } else if (a0 <= 0.0f || !defended(w, as_signed(t.x))) {
        soldier_patrol(w, i);
    }
    return AntState::Wander;
}

AntState step_wander_state(World& w, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const Role role = ants.role[i];
    const bool retreat = work.winter || (role == Role::Forager && forager_kept_home(w, work, i));
    if (role != Role::Soldier && retreat) {
        // Sheltered in the nest's tunnels is home: in a crowd the ants pushed off the few tiles
        // round its centre were sent home, stepped back in and were pushed off again, their state
        // changing every tick.
        const TileCoord t = ant_tile_of(ants, i);
        const bool home = sheltered_in_nest(w, as_signed(t.x), as_signed(t.y)) ||
                          chebyshev(t, TileCoord{w.nest_site.x, w.nest_site.y}) < kNestReach;
        return home ? AntState::Wander : AntState::ReturnHome;
    }
    switch (role) {
        case Role::Nurse:
            if (!walk_back_past(w, i, kNurseReach)) {
                behavior::step_nurse_wander_protective(w.site.grid, ants, i, w.rng, w.pheromones.alarm,
                    w.nest_site.x, w.nest_site.y, &w.site.caches->search_orders);
            }
            // Hungry larvae call at once; brood that is only lying there is looked over now
            // and then, not picked up and set down again every tick.
            // Brood that is all in other nurses' jaws is no work: looking for it would find none
            // and send the nurse back to Wander, every tick until one is set down.
            if (work.uncarried_brood == 0) return AntState::Wander;
            return work.unfed_larvae || activity_clock(w, i) % kBroodRound == 0 ? AntState::FindBrood
                                                                                : AntState::Wander;
        case Role::Builder: {
            const bool away = builder_walks_home(w, i);
            if (!away) behavior::step_wander(w.site.grid, ants, i, w.rng);
            if (has_carriable_corpse(w.site.corpses, w.nest_site)) return AntState::FindCorpse;
            // A builder out where it dumped its spoil digs nothing there on its way home: the
            // colony's ground is round its own nest, not the whole site's under the surface.
            if (away || !dig_round(w, i)) return AntState::Wander;
            // It sets out for the wall its search found, and keeps to it (step_find_dig_site_in).
            const std::optional<behavior::DigSite> site = dig_work(w, work, i);
            if (!site) return AntState::Wander;
            ants.dig_target[i] = site->wall;
            return AntState::FindDigSite;
        }
        case Role::Forager:
            return forager_wander(w, work, i);
        case Role::Soldier:
            return soldier_wander(w, i);
    }
    return AntState::Wander;
}

bool food_near(World& w, AntPhaseWork& work, TileCoord t) {
    return behavior::food_within(w.site.foods, t.x, t.y, 4, phase_food_index(w, work));
}

AntState surface_search(World& w, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const TileCoord t = ant_tile_of(ants, i);
    const bool forager = ants.role[i] == Role::Forager;
    if (forager) {
        const bool near = in_top_band(t) && ants.hydration[i] > kWellWatered && food_near(w, work, t);
        // A hungry forager turns back to be fed, but only while home has food to give: with an
        // empty granary it would be sent straight out again, every tick, and starve with food
        // lying on the surface; it keeps searching instead.
        const bool hungry = ants.crop[i] < kFullCropForOuting && !near && w.granary > 0;
        if (hungry || work.winter || forager_kept_home(w, work, i)) return AntState::ReturnHome;
    }
    if (!in_top_band(t)) {
        // Food just below the band, by the exit: the step toward it leaves the band and the
        // climb back would undo it every tick, so a forager there takes what lies beside it.
        if (forager && wants_food(ants, i) &&
            behavior::preferred_adjacent_food(
                w.site.foods, t.x, t.y, work.unfed_larvae, phase_food_index(w, work))) {
            return AntState::Feed;
        }
        if (forager) {
            forager_head_for_surface(w, work, i);
        } else {
            head_for_surface(w, i);
        }
        return AntState::SurfaceSearch;
    }
    const AntState next = behavior::step_surface_search(w.site.grid, ants, w.site.foods, w.pheromones,
        ants.food_memory[i], ants.water_memory[i], ants.hydration[i] <= kWellWatered, work.unfed_larvae, i,
        w.rng, w.site.waterlogged, phase_food_index(w, work));
    if (!forager && ants.food_memory_ticks[i] == 0 && next == AntState::SurfaceSearch)
        return AntState::Wander;
    return next;
}

AntState feed(World& w, TickContext& ctx, AntPhaseWork& work, std::size_t i) {
    const behavior::FeedOutcome out = behavior::step_feed(
        w.ants, w.site.foods, w.colony_id, work.unfed_larvae, i, phase_food_index(w, work));
    if (out.fed) {
        idle::EventPayload p = ant_payload(w, i);
        p.subject_kind = 1;
        p.subject_id = out.food_id;
        p.values = {out.taken, out.remaining, 0, 0, 0, 0};
        idle::queue_event(
            w.events, ctx.tick, idle::EventKind::FoodHarvested, out.food_tile.x, out.food_tile.y, p);
    }
    return out.next_state;
}

AntState return_home(World& w, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const AntState state = ants.state[i];
    const TileCoord t = ant_tile_of(ants, i);
    if (state == AntState::ReturnHomeWithFood) {
        ScentLayer& trail = w.pheromones.trail.values;
        if (t.x >= WORLD_W || t.y >= WORLD_H || flat_index(t.x, t.y) >= trail.size()) {
            core::fatal("tile index outside the trail field");
        }
        float& v = trail[flat_index(t.x, t.y)];
        v = std::min(v + 1.0f, kPheromoneCap);
        w.trail_deposits = core::sat_add(w.trail_deposits, std::uint64_t{1});
        ants.trail_deposits[i] = core::sat_add(ants.trail_deposits[i], std::uint64_t{1});
    }
    if (chebyshev(t, TileCoord{w.nest_site.x, w.nest_site.y}) >= kNestReach) {
        if (next_step_home_flooded(w, i)) return state;
        if (behavior::step_descend_field(w.site.grid, ants, w.home_field, i)) return state;
        return behavior::step_return_home(w.site.grid, ants, w.pheromones.trail, w.nest_site.x, w.nest_site.y,
            i, &w.site.caches->search_orders);
    }
    if (state == AntState::ReturnHomeWithFood) return AntState::Unload;
    if (ants.crop[i] < behavior::kTripRation && w.granary > 0) {
        const std::uint32_t take = std::min<std::uint32_t>(w.granary, behavior::kTripRation - ants.crop[i]);
        w.granary -= take;
        ants.crop[i] = static_cast<std::uint8_t>(ants.crop[i] + take);
    }
    // Whatever turns a searcher back home keeps it there: sent out again, it met the same
    // reason at once and flipped between the two every tick without a step.
    const bool stay = work.winter || forager_kept_home(w, work, i);
    return stay ? AntState::Wander : AntState::SurfaceSearch;
}

AntState unload(World& w, TickContext& ctx, std::size_t i) {
    Ants& ants = w.ants;
    const std::uint8_t c0 = ants.crop[i];
    const std::uint32_t capacity = granary_capacity(w);
    w.granary = std::min(std::max(capacity, w.granary), core::sat_add(w.granary, std::uint32_t{c0}));
    w.food_gathered = core::sat_add(w.food_gathered, std::uint64_t{c0});
    ants.crop[i] = 0;
    if (c0 != 0 && w.granary != 0) {
        const std::uint32_t take = std::min<std::uint32_t>(w.granary, behavior::kTripRation);
        w.granary -= take;
        ants.crop[i] = static_cast<std::uint8_t>(take);
    }
    const std::uint32_t delivered = c0 > ants.crop[i] ? std::uint32_t{c0} - ants.crop[i] : 0;
    ants.food_delivered[i] = core::sat_add(ants.food_delivered[i], std::uint64_t{delivered});
    if (delivered > 0) {
        idle::EventPayload p = ant_payload(w, i);
        p.values = {delivered, w.granary, 0, 0, 0, 0};
        const TileXY at = tile_xy_of(ants.position[i]);
        idle::queue_event(w.events, ctx.tick, idle::EventKind::FoodDelivered, at.x, at.y, p);
    }
    return ants.role[i] == Role::Forager ? AntState::SurfaceSearch : AntState::Wander;
}

AntState find_brood(World& w, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const Brood& brood = w.brood;
    if (work.carried_marks.size() != brood.size())
        core::fatal("brood table changed size during the ant phase");
    const TileCoord t = ant_tile_of(ants, i);
    std::optional<std::size_t> best;
    std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t b = 0; b < brood.size(); ++b) {
        if (work.carried_marks[b] != 0) continue;
        const std::uint64_t d = chebyshev(t, TileCoord{brood.tile[b].x, brood.tile[b].y});
        if (d < best_distance) {
            best_distance = d;
            best = b;
        }
    }
    if (!best) return AntState::Wander;
    if (best_distance <= 1) {
        ants.carried_brood[i] = *best;
        work.carried_marks[*best] = 1;
        work.uncarried_brood -= 1;
        return AntState::CarryBrood;
    }
    // Brood lies round the nest. A nurse far out (on the surface, back from foraging) walks home
    // along the home field first: the short search toward an item deep below finds no way down
    // there, and nurses paced the ground above the nest for days, unfed, until they died.
    if (walk_back_past(w, i, kBroodSearchReach)) return AntState::FindBrood;
    behavior::greedy_step_toward(
        w.site.grid, ants, i, brood.tile[*best].x, brood.tile[*best].y, &w.site.caches->search_orders);
    return AntState::FindBrood;
}

AntState place_brood(World& w, std::size_t i) {
    Ants& ants = w.ants;
    const auto b0 = ants.carried_brood[i];
    const bool named = b0 && *b0 < w.brood.size();
    (void)behavior::step_place_brood(w.site.grid, ants, w.brood, i);
    if (named && !ants.carried_brood[i])
        ants.brood_moved[i] = core::sat_add(ants.brood_moved[i], std::uint64_t{1});
    return AntState::FeedLarva;
}

void record_dug_tile(World& w, TickContext& ctx, TileXY tile) {
    if (w.changed_tiles.size() >= kChangedTilesKept) {
        w.changed_tiles.erase(w.changed_tiles.begin(),
            w.changed_tiles.begin() +
                static_cast<std::ptrdiff_t>(w.changed_tiles.size() - kChangedTilesKept + 1));
    }
    w.changed_tiles.push_back(tile);
    ctx.tile_changed = true;
    if (!w.last_dig) w.last_dig = tile;
}

AntState dig(World& w, TickContext& ctx, std::size_t i) {
    const auto target = w.ants.dig_target[i];
    std::optional<Tile> before;
    if (target && target->x < WORLD_W && target->y < WORLD_H) before = w.site.grid.tile(target->x, target->y);
    const AntState next = behavior::step_dig_in(
        w.site.grid, w.playable_width, w.playable_height, w.ants, w.sand_collapses, w.site.clock.units, i);
    if (before && w.site.grid.tile(target->x, target->y) != *before) record_dug_tile(w, ctx, *target);
    return next;
}

AntState carry_spoil(World& w, std::size_t i) {
    const std::uint32_t h0 = w.spoil_heap;
    const AntState next = behavior::step_carry_spoil(w.site.grid, w.ants, w.surface_field, w.spoil_heap, i);
    if (w.spoil_heap > h0) {
        const std::uint64_t d = w.spoil_heap - h0;
        w.ants.soil_moved[i] = core::sat_add(w.ants.soil_moved[i], d);
        w.soil_moved = core::sat_add(w.soil_moved, d);
    }
    return next;
}

// The open tile within 15 of the nest, lying against ground, that is farthest
// from it; the nest itself when there is none.
TileXY choose_midden(const World& w) {
    const Grid& grid = w.site.grid;
    const std::int64_t nx = w.nest_site.x;
    const std::int64_t ny = w.nest_site.y;
    const auto closed = [&](std::int64_t x, std::int64_t y) {
        return in_grid(x, y) && !is_open(grid.tile(x, y));
    };
    std::optional<TileXY> best;
    std::int32_t best_distance = -1;
    for (std::int32_t dy = -kMiddenReach; dy <= kMiddenReach; ++dy) {
        for (std::int32_t dx = -kMiddenReach; dx <= kMiddenReach; ++dx) {
            const std::int64_t x = nx + dx;
            const std::int64_t y = ny + dy;
            if (!in_grid(x, y) || !is_open(grid.tile(x, y))) continue;
            if (!closed(x, y - 1) && !closed(x, y + 1) && !closed(x - 1, y) && !closed(x + 1, y)) continue;
            const std::int32_t d = std::max(std::abs(dx), std::abs(dy));
            if (d > best_distance) {
                best_distance = d;
                best = TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
            }
        }
    }
    return best.value_or(w.nest_site);
}

std::uint64_t placement_sum(const Corpses& corpses) {
    std::uint64_t k = 0;
    for (const std::uint8_t p : corpses.placement) k += p;
    return k;
}

// Successive corpses go round the midden: the k-th laid corpse starts the ring at k - 1.
TileXY drop_tile(const World& w, TileXY midden, std::uint64_t k) {
    if (k == 0) return midden;
    const std::uint64_t base = (k - 1) % 8;
    const std::array<std::uint64_t, 8> order{
        base, k % 8, (k + 1) % 8, (k + 2) % 8, base ^ 4, (k % 8) ^ 4, (k + 5) % 8, (k + 6) % 8};
    for (const std::uint64_t r : order) {
        const std::int64_t x = std::int64_t{midden.x} + kMiddenRing[r].dx;
        const std::int64_t y = std::int64_t{midden.y} + kMiddenRing[r].dy;
        if (!in_grid(x, y)) continue;
        if (behavior::is_clinging(
                w.site.grid, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y))) {
            return TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
        }
    }
    return midden;
}

AntState carry_corpse(World& w, std::size_t i) {
    if (!w.midden_site) w.midden_site = choose_midden(w);
    const std::uint64_t k = placement_sum(w.site.corpses);
    const TileXY drop = drop_tile(w, *w.midden_site, k);
    const AntState next = behavior::step_carry_corpse(
        w.site.grid, w.ants, w.site.corpses, drop.x, drop.y, i, &w.site.caches->search_orders);
    const std::uint64_t after = placement_sum(w.site.corpses);
    if (after > k) w.ants.corpses_removed[i] = core::sat_add(w.ants.corpses_removed[i], after - k);
    return next;
}

// A bout of airing or cleaning keeps to the reach the ant keeps wandering: on the surface by
// its exit, where spoil and the dead foul the ground, a free cleaning walk took builders along
// the surface into rivals' exits.
void chore_step(World& w, std::size_t i) {
    const bool stepped_home =
        w.ants.role[i] == Role::Nurse ? walk_back_past(w, i, kNurseReach) : builder_walks_home(w, i);
    if (!stepped_home) behavior::step_wander(w.site.grid, w.ants, i, w.rng);
}

AntState ventilate(World& w, std::size_t i) {
    const TileCoord t = ant_tile_of(w.ants, i);
    const EnvironmentalFields& f = w.site.fields;
    if (layer_at(f.oxygen, t.x, t.y) >= 0.42f && layer_at(f.carbon_dioxide, t.x, t.y) <= 0.55f) {
        return AntState::Wander;
    }
    if (activity_clock(w, i) % 96 == 0) return AntState::Wander;
    chore_step(w, i);
    return AntState::Ventilate;
}

AntState hygiene(World& w, std::size_t i) {
    const TileCoord t = ant_tile_of(w.ants, i);
    const EnvironmentalFields& f = w.site.fields;
    if (layer_at(f.organic_load, t.x, t.y) <= 0.35f && layer_at(f.microbial_pressure, t.x, t.y) <= 0.3f) {
        return AntState::Wander;
    }
    if (activity_clock(w, i) % 128 == 0) return AntState::Wander;
    chore_step(w, i);
    return AntState::Hygiene;
}

AntState allogrooming(World& w, std::size_t i) {
    Ants& ants = w.ants;
    ants.energy[i] = std::max(ants.energy[i] - 0.0005f, 0.0f);
    const auto partner = ants.groom_partner[i];
    if (!partner) return AntState::Wander;
    const auto j = ants.get(partner->index, partner->serial);
    if (!j || ants.infected[*j] == 0 || ants.infection_ticks[*j] == 0) {
        ants.groom_partner[i] = std::nullopt;
        ants.groom_ticks[i] = 0;
        return AntState::Wander;
    }
    if (ants.infection_ticks[*j] <= kGroomingCure) {
        ants.infection_ticks[*j] = 0;
        ants.infected[*j] = 0;
        ants.infections_survived[*j] = core::sat_add(ants.infections_survived[*j], std::uint64_t{1});
        ants.immune_reserve[*j] = std::max(ants.immune_reserve[*j], 0.6f);
        w.infections_cured = core::sat_add(w.infections_cured, std::uint64_t{1});
        write_recent_ant_event(ants, *j, kEventRecovered, w.site.tick);
    } else {
        ants.infection_ticks[*j] -= kGroomingCure;
    }
    const float u = w.rng.unit_f32();
    if (u < 0.001f) {
        ants.immune_reserve[i] = std::max(ants.immune_reserve[i] - 0.0004f, 0.0f);
        write_recent_ant_event(ants, i, kEventExposure, w.site.tick);
    }
    ants.groom_ticks[i] = core::sat_add(ants.groom_ticks[i], 1u);
    if (ants.groom_ticks[i] >= kGroomingCap) {
        ants.groom_partner[i] = std::nullopt;
        return AntState::Wander;
    }
    return AntState::Allogrooming;
}

AntState run_state_step(World& w, TickContext& ctx, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const Grid& grid = w.site.grid;
    switch (ants.state[i]) {
        case AntState::Idle:
            return activity_clock(w, i) % 20 == 0 ? AntState::Wander : AntState::Idle;
        case AntState::Wander:
            return step_wander_state(w, work, i);
        case AntState::SurfaceSearch:
            return surface_search(w, work, i);
        case AntState::Feed:
            return feed(w, ctx, work, i);
        case AntState::ReturnHome:
        case AntState::ReturnHomeWithFood:
            return return_home(w, work, i);
        case AntState::Unload:
            return unload(w, ctx, i);
        case AntState::FindBrood:
            return find_brood(w, work, i);
        case AntState::CarryBrood:
            return behavior::step_carry_brood(grid, ants, w.brood, w.site.fields.temperature, w.nest_site.x,
                w.nest_site.y, w.pheromones.alarm, i, &w.site.caches->search_orders);
        case AntState::PlaceBrood:
            return place_brood(w, i);
        case AntState::FeedLarva:
            return behavior::step_feed_larva(grid, ants, w.brood, i, &w.site.caches->search_orders);
        case AntState::FindDigSite: {
            const digging::CrowdingField* crowding = dig_crowding(w, work, i);
            return behavior::step_find_dig_site_in(grid, w.playable_width, w.playable_height, ants,
                w.dig_marks, w.dig_factor, w.dig_mark_count != 0, i, w.site.waterlogged, crowding,
                &w.caches->dig_sites, &w.site.caches->search_orders, w.own_ground);
        }
        case AntState::Dig:
            return dig(w, ctx, i);
        case AntState::CarrySpoil:
            return carry_spoil(w, i);
        case AntState::FindCorpse:
            return behavior::step_find_corpse(
                grid, ants, w.site.corpses, w.nest_site, i, &w.site.caches->search_orders);
        case AntState::CarryCorpse:
            return carry_corpse(w, i);
        case AntState::Ventilate:
            return ventilate(w, i);
        case AntState::Hygiene:
            return hygiene(w, i);
        case AntState::Allogrooming:
            return allogrooming(w, i);
    }
    return ants.state[i];
}

}  // namespace

// ---- C. Role rules -----------------------------------------------------------

AntState apply_role_rules(Ants& ants, std::size_t i, bool winter) {
    const AntState s = ants.state[i];
    using enum AntState;
    switch (ants.role[i]) {
        case Role::Soldier:
            return Wander;
        case Role::Forager:
            switch (s) {
                case Idle:
                case FindBrood:
                case CarryBrood:
                case PlaceBrood:
                case FeedLarva:
                case FindDigSite:
                case Dig:
                case FindCorpse:
                case Ventilate:
                case Hygiene:
                case Allogrooming:
                    return Wander;
                default:
                    return s;
            }
        case Role::Builder:
            switch (s) {
                case Idle:
                case SurfaceSearch:
                case Feed:
                case Unload:
                case ReturnHomeWithFood:
                case FindBrood:
                case CarryBrood:
                case PlaceBrood:
                case FeedLarva:
                    return Wander;
                case ReturnHome:
                    return winter ? s : Wander;
                case FindDigSite:
                case Dig:
                case FindCorpse:
                    if (!winter) return s;
                    ants.dig_target[i] = std::nullopt;
                    ants.dig_timer[i] = 0;
                    return Wander;
                default:
                    return s;
            }
        case Role::Nurse:
            switch (s) {
                case SurfaceSearch:
                case Feed:
                case FindDigSite:
                case Dig:
                case FindCorpse:
                    return Wander;
                case ReturnHome:
                    return winter ? s : Wander;
                case FeedLarva:
                    return winter ? Wander : s;
                default:
                    return s;
            }
    }
    return s;
}

namespace {

bool holds_brood(AntState s) { return s == AntState::CarryBrood || s == AntState::PlaceBrood; }

}  // namespace

void run_ant_behavior(World& w, TickContext& ctx, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    if (ants.id[i] == w.queen_id && !ants.carried_brood[i]) {
        ants.state[i] = queen_step(w, i);
        return;
    }
    ants.state[i] = apply_role_rules(ants, i, work.winter);
    // Brood is held only on the way to its place. An ant that a new role, the winter or a
    // flood takes off that way sets it down where it stands (each carry step keeps the item
    // on its carrier's tile); kept, the item would stay marked as carried, no nurse would
    // pick it up again and a larva would go unfed for good.
    if (ants.carried_brood[i] && !holds_brood(ants.state[i])) ants.carried_brood[i].reset();
    if (ants.role[i] == Role::Nurse || ants.role[i] == Role::Builder) spare_worker(w, work, i);
    ants.state[i] = run_state_step(w, ctx, work, i);
}

}  // namespace zorvane::sim::world
