// The end of a colony tick: crowded ants spread out, brood is capped per tile,
// the granary thresholds are reported, and the colony's statistics, milestones,
// weather edges and extinction are settled.
#include "sim/behavior/nest.hpp"
#include "sim/grid/moves.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/hourly.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace {

constexpr std::uint32_t kAntsPerTile = behavior::kAntsPerTile;
constexpr float kTrailMilestone = 0.3f;
constexpr std::uint32_t kNuptialCountdownTicks = 30;
constexpr std::uint64_t kMinNuptialYear = 2;
constexpr std::size_t kMinSurfaceAlates = 10;
constexpr float kSurfaceBandBottom = 192.0f;  // row 24 in position units
constexpr float kNuptialWarmth = 20.0f;
// The entrance rows watched for flooding, and how far either side of the exit.
constexpr std::uint32_t kEntranceFirstRow = 21;
constexpr std::uint32_t kEntranceLastRow = 25;
constexpr std::int32_t kEntranceReach = 2;
constexpr std::uint16_t kEntranceEventRow = 23;

void award(World& w, TileXY tile, std::uint32_t points, idle::EventKind kind) {
    idle::award_and_queue(w.events, w.points, w.points_enabled, w.site.tick, idle::Award{tile, points, kind});
}

// Phase 12 step 1: no tile keeps more than four of the colony's ants. An ant on a full
// tile walks breadth-first to the nearest foothold with room for one more that is not
// flooded (its start never qualifies), and never back onto the tile it stepped from this
// tick: the walk looks up first, so in a one-wide shaft an ant on its way down was set back
// up each time it stepped onto a full tile, and one on its way up was carried on. The shaft
// then let ants out and not in; ants coming home queued on the ground over it for most of a
// day, and predators took them there.
void spread_crowded_ants(World& w) {
    Ants& ants = w.ants;
    if (ants.size() <= kAntsPerTile) return;  // four ants cannot crowd a tile
    world::TickScratch& scratch = world::tick_scratch();
    world::TileCounts& counts = scratch.fresh_counts();
    world::PassedAnts& passed = scratch.passed;
    passed.begin(ants.size());
    world::RoomWalks& walks = scratch.walks;
    walks.begin();
    StandingRoom& room = w.site.caches->standing_room;
    // Places left on the tiles a walk may end on, known from the first walk on. Counts
    // only grow, and the ground and its flooding stay as they are, so once none is left
    // every later walk would judge the whole area in vain: a colony past the area's
    // standing room would otherwise walk it once per ant left over.
    std::optional<std::uint64_t> places_left;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const TileXY t = tile_xy_of(ants.position[i]);
        const auto index = static_cast<std::uint32_t>(i);
        if (counts.get(t) < kAntsPerTile) {
            if (places_left && room.standable(t)) --*places_left;
            counts.add(t, 1);
            passed.add(t, index);
            continue;
        }
        if (!places_left) {
            room.refresh(w.site.grid, w.site.waterlogged, w.playable_width, w.playable_height);
            std::uint64_t taken = 0;
            counts.for_each_counted([&](std::size_t flat, std::uint32_t n) {
                const TileXY c{
                    static_cast<std::uint16_t>(flat % WORLD_W), static_cast<std::uint16_t>(flat / WORLD_W)};
                if (room.standable(c)) taken += std::min(n, kAntsPerTile);
            });
            places_left = std::uint64_t{kAntsPerTile} * room.tiles() - taken;
        }
        // An ant that finds no place stays where it stands.
        TileXY ends = t;
        if (*places_left != 0) {
            const TileXY stepped_from = tile_xy_of(ants.previous_position[i]);
            if (world::pass_nestmate(ants, i, t, stepped_from, w.queen_id, counts, room, &passed)) {
                --*places_left;
            } else if (const std::optional<TileXY> to = walks.nearest(scratch.search, counts, room, t,
                           stepped_from, w.playable_width, w.playable_height)) {
                const Vec2f centre{tile_centre(to->x), tile_centre(to->y)};
                ants.position[i] = centre;
                ants.previous_position[i] = centre;
                --*places_left;
                counts.add(*to, 1);
                ends = *to;
            }
        }
        passed.add(ends, index);
    }
    counts.clear();
}

// Index of the first of n values above the threshold, or none. Blocks are
// tested whole first (a comparison per lane, no early exit) so that long empty
// stretches cost little.
std::optional<std::size_t> first_above(const float* v, std::size_t n, float threshold) {
    constexpr std::size_t kBlock = 256;
    const std::size_t whole = n - n % kBlock;
    std::size_t start = 0;
    for (; start < whole; start += kBlock) {
        std::uint32_t hits = 0;
        for (std::size_t i = 0; i < kBlock; ++i) hits += v[start + i] > threshold ? 1u : 0u;
        if (hits != 0) break;
    }
    for (std::size_t i = start; i < n; ++i) {
        if (v[i] > threshold) return i;
    }
    return std::nullopt;
}

// The same over a layer: a row known to hold only +0 has no value above a
// threshold of zero or more, so it is passed over unread and the first hit in
// the rows read is the first of the layer.
std::optional<std::size_t> first_above(const ScentLayer& layer, float threshold) {
    if (layer.size() != kTileCount || !(threshold >= 0.0f))
        return first_above(layer.data(), layer.size(), threshold);
    for (std::size_t y = 0; y < WORLD_H; ++y) {
        if (layer.row_clear(y)) continue;
        const std::size_t start = y * WORLD_W;
        if (const auto found = first_above(layer.data() + start, WORLD_W, threshold)) return start + *found;
    }
    return std::nullopt;
}

// The site's storm, the entrance flooding and heat or cold, each reported when
// it differs from what this colony saw last.
void check_weather_edges(World& w) {
    const SharedEcology& site = w.site;
    if (site.storm_active && !w.storm_seen) award(w, w.nest_site, 0, idle::EventKind::StormBegan);
    if (!site.storm_active && w.storm_seen) {
        award(w, w.nest_site, 0, idle::EventKind::StormEnded);
        w.flood_risk_latched = false;
    }
    w.storm_seen = site.storm_active;

    if (!w.flood_risk_latched) {
        bool flooded = false;
        for (std::uint32_t y = kEntranceFirstRow; y <= kEntranceLastRow && !flooded; ++y) {
            if (y >= w.playable_height) continue;
            for (std::int32_t dx = -kEntranceReach; dx <= kEntranceReach; ++dx) {
                const std::int32_t x = w.exit_column + dx;
                if (x < 0 || x >= w.playable_width) continue;
                if (site.waterlogged_at(static_cast<std::uint16_t>(x), y)) {
                    flooded = true;
                    break;
                }
            }
        }
        if (flooded) {
            w.flood_risk_latched = true;
            award(w, TileXY{w.exit_column, kEntranceEventRow}, 0, idle::EventKind::EntranceFloodRisk);
        }
    }

    if (!w.thermal_seen && site.thermal_active && site.thermal_type != kNoThermalEvent) {
        const auto onset = site.thermal_type == static_cast<std::uint8_t>(ThermalEventType::Heatwave)
                               ? idle::EventKind::HeatwaveOnset
                               : idle::EventKind::ColdSnapOnset;
        award(w, w.nest_site, 0, onset);
    }
    if (site.thermal_type == kNoThermalEvent) {
        w.thermal_seen.reset();
    } else {
        w.thermal_seen = static_cast<ThermalEventType>(site.thermal_type);
    }
}

}  // namespace

namespace world {

void queue_colony_event(Colony& colony, std::uint64_t tick, idle::EventKind kind) {
    idle::EventPayload payload;
    payload.colony = colony.colony_id;
    idle::queue_event(colony.events, tick, kind, colony.nest_site.x, colony.nest_site.y, payload);
}

bool pass_nestmate(Ants& ants, std::size_t i, TileXY t, TileXY stepped_from, AntId queen, TileCounts& counts,
    const StandingRoom& room, PassedAnts* passed) {
    // Only an ant on its way home squeezes by. Let any ant do so and builders slip through the
    // crowds to the walls they head for, several reach one wall together, and a nest in sand
    // spends three or four times as long digging.
    if (ants.state[i] != AntState::ReturnHome && ants.state[i] != AntState::ReturnHomeWithFood) return false;
    const std::int32_t bx = std::int32_t{stepped_from.x} - std::int32_t{t.x};
    const std::int32_t by = std::int32_t{stepped_from.y} - std::int32_t{t.y};
    // A step, not a jump: an ant set down elsewhere this tick has no tile beside it to give up.
    if (std::max(std::abs(bx), std::abs(by)) != 1) return false;
    if (counts.get(stepped_from) >= kAntsPerTile || !room.standable(stepped_from)) return false;
    const auto passable = [&](std::size_t j) {
        // A builder at its wall keeps its place.
        if (ants.id[j] == queen || ants.state[j] == AntState::Dig) return false;
        const bool still = tile_xy_of(ants.previous_position[j]) == t;
        const bool coming_back =
            std::int32_t{ants.heading[j].dx} * bx + std::int32_t{ants.heading[j].dy} * by > 0;
        return still || coming_back;
    };
    std::optional<std::size_t> mate;
    if (passed != nullptr) {
        passed->draw_up(ants.position, i);
        mate = passed->first_on(t, passable);
    } else {
        for (std::size_t j = 0; j < i && !mate; ++j) {
            if (tile_xy_of(ants.position[j]) == t && passable(j)) mate = j;
        }
    }
    if (!mate) return false;
    const Vec2f centre{tile_centre(stepped_from.x), tile_centre(stepped_from.y)};
    ants.position[*mate] = centre;
    ants.previous_position[*mate] = centre;
    counts.add(stepped_from, 1);
    if (passed != nullptr) passed->move(static_cast<std::uint32_t>(*mate), t, stepped_from);
    return true;
}

void run_end_of_tick(World& w, TickContext& ctx) {
    spread_crowded_ants(w);
    w.enforce_brood_tile_capacity();
    w.queue_granary_threshold_event(ctx.granary_at_entry);
    const bool had_ants = ctx.ant_count_at_entry != 0;
    // A World ticked on its own keeps its weather latches from tick to tick.
    w.finalize_colony_tick(
        had_ants, had_ants && w.ants.size() == 0, ctx.advance_environment && ctx.owns_site);
}

}  // namespace world

void World::queue_granary_threshold_event(std::uint32_t previous_granary) {
    const std::uint32_t capacity = world::granary_capacity(*this);
    if (previous_granary < capacity && capacity <= granary) {
        world::queue_colony_event(*this, site.tick, idle::EventKind::GranaryFull);
    } else if (previous_granary != 0 && granary == 0) {
        world::queue_colony_event(*this, site.tick, idle::EventKind::GranaryEmpty);
    }
}

void World::finalize_colony_tick(bool had_ants, bool ecosystem_extinct, bool weather_edges_every_call) {
    pack_xy();
    chambers_held = std::max(chambers_held, site.caches->chambers.count(site.grid));

    std::uint64_t midden = 0;
    for (const std::uint8_t p : site.corpses.placement) midden += p;
    midden_peak = std::max(midden_peak, midden);

    const std::uint64_t predators = site.predators.size();
    if (predators > predator_count_mark) {
        predators_arrived = core::sat_add(predators_arrived, predators - predator_count_mark);
    }
    predator_count_mark = predators;

    const bool queen_lives = world::queen_alive(*this);
    float worker_sum = 0.0f;
    float queen_sum = 0.0f;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const float dx = ants.position[i].x - ants.previous_position[i].x;
        const float dy = ants.position[i].y - ants.previous_position[i].y;
        const float d = std::sqrt(dy * dy + dx * dx);
        const float v = d * 0.125f + ants.distance_carry[i];
        ants.distance_walked[i] = core::sat_add(ants.distance_walked[i], core::sat_cast<std::uint64_t>(v));
        ants.distance_carry[i] = v - std::floor(v);
        if (queen_lives && i == queen_id.index) {
            queen_sum = queen_sum + d;
        } else {
            worker_sum = worker_sum + d;
        }
        longest_lived = std::max(longest_lived, ants.age[i]);
        deepest_row = std::max(deepest_row, tile_xy_of(ants.position[i]).y);
    }
    const float walked = worker_distance_carry + worker_sum * 0.125f;
    const float carried = queen_distance_carry + queen_sum * 0.125f;
    worker_distance = core::sat_add(worker_distance, core::sat_cast<std::uint64_t>(walked));
    queen_distance = core::sat_add(queen_distance, core::sat_cast<std::uint64_t>(carried));
    worker_distance_carry = walked - std::floor(walked);
    queen_distance_carry = carried - std::floor(carried);

    const auto population = static_cast<std::uint32_t>(std::min<std::size_t>(ants.size(), UINT32_MAX));
    peak_population = std::max(peak_population, population);

    detect_events(weather_edges_every_call);

    if (had_ants && ants.size() == 0)
        world::queue_colony_event(*this, site.tick, idle::EventKind::ColonyExtinct);
    if (ecosystem_extinct) {
        idle::queue_event(events, site.tick, idle::EventKind::EcosystemExtinct, nest_site.x, nest_site.y,
            idle::EventPayload::empty());
    }
}

void World::detect_events(bool weather_edges_every_call) {
    if (!first_egg_seen && brood.size() != 0) {
        first_egg_seen = true;
        award(*this, queen.tile, 5, idle::EventKind::FirstEgg);
    }

    if (!first_worker_seen && ants.size() > 1) {
        first_worker_seen = true;
        std::size_t first = 0;
        if (world::queen_alive(*this) && queen_id.index == 0) first = 1;
        first_worker_tile = tile_xy_of(ants.position[first]);
        award(*this, first_worker_tile, 10, idle::EventKind::FirstWorker);
    }

    if (!first_trail_seen) {
        if (const auto found = first_above(pheromones.trail.values, kTrailMilestone)) {
            const std::size_t index = *found;
            first_trail_seen = true;
            first_trail_tile = TileXY{
                static_cast<std::uint16_t>(index % WORLD_W), static_cast<std::uint16_t>(index / WORLD_W)};
            award(*this, first_trail_tile, 10, idle::EventKind::FirstTrail);
        }
    }

    if (!first_chamber_seen && site.caches->chambers.count(site.grid) != 0) {
        first_chamber_seen = true;
        award(*this, nest_site, 10, idle::EventKind::FirstChamber);
    }

    if (!first_midden_seen) {
        const Corpses& corpses = site.corpses;
        const std::size_t n = std::min(corpses.size(), corpses.placement.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (corpses.placement[i] != 1) continue;
            first_midden_seen = true;
            first_midden_tile = corpses.tile[i];
            award(*this, first_midden_tile, 10, idle::EventKind::FirstMidden);
            break;
        }
    }

    const auto hundreds = static_cast<std::uint32_t>(std::min<std::size_t>(ants.size() / 100, UINT32_MAX));
    if (hundreds > hundreds_awarded) {
        const std::uint32_t fresh = hundreds - hundreds_awarded;
        hundreds_awarded = hundreds;
        for (std::uint32_t k = 0; k < fresh; ++k) award(*this, nest_site, 10, idle::EventKind::Pop100);
    }

    const bool winter = site.clock.is_winter();
    if (!winter && was_winter) {
        winters_survived = core::sat_add(winters_survived, 1u);
        if (!winter_survived_seen) {
            winter_survived_seen = true;
            award(*this, nest_site, 50, idle::EventKind::WinterSurvived);
        }
    }
    was_winter = winter;

    const std::optional<TileXY> dug = std::exchange(last_dig, std::nullopt);
    if (dug && !first_dig_seen) {
        first_dig_seen = true;
        award(*this, *dug, 5, idle::EventKind::FirstDig);
    }

    if (!first_predator_seen && site.predators.size() != 0) {
        first_predator_seen = true;
        award(*this, site.predators.tile.at(0), 10, idle::EventKind::FirstPredator);
    }

    bool flight = false;
    const std::uint64_t year = site.clock.units / kUnitsPerYear;
    if (nuptial_countdown == 0 && year >= kMinNuptialYear && last_nuptial_year != year &&
        site.clock.season() == Season::Summer) {
        const auto surface_alates = static_cast<std::size_t>(std::count_if(alates.position.begin(),
            alates.position.end(), [](const Vec2f& p) { return p.y < kSurfaceBandBottom; }));
        flight = surface_alates >= kMinSurfaceAlates &&
                 ambient_temp_at_tile(nest_site.x, 0, heater_tiles()) >= kNuptialWarmth;
    }
    if (flight) {
        last_nuptial_year = static_cast<std::uint32_t>(std::min<std::uint64_t>(year, UINT32_MAX));
        nuptial_flights = core::sat_add(nuptial_flights, std::uint64_t{1});
        nuptial_countdown = kNuptialCountdownTicks;
        award(*this, nest_site, 100, idle::EventKind::NuptialFlight);
    }

    // On a shared site the latches start afresh every tick, so there the edges are
    // looked at only when a flight starts; a World ticked on its own keeps them
    // and reports each change once.
    if (flight || weather_edges_every_call) check_weather_edges(*this);
}

}  // namespace zorvane::sim
