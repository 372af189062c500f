// Offline catch-up of one colony: the hours it was away, each run as one coarse
// step of the site and the colony, then the foragers' food for the whole absence.
#include "sim/world/offline.hpp"

#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/food.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/hourly.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace zorvane::sim::idle {

namespace {

constexpr double kMillisecondsPerTickHour = 60'000.0;  // one real minute per tick of the unit
constexpr std::uint32_t kLayingCapacityBase = 200;
constexpr std::uint32_t kBaseLayingRate = 8;
constexpr std::uint32_t kBoostedLayingRate = 9;  // with trait bit 0
constexpr std::uint32_t kBoostedLayingBit = 1u << 0;
constexpr std::uint8_t kHeaterMat = 2;
constexpr std::uint64_t kHeaterReach = 5;  // columns and rows either side of the queen
constexpr float kHeaterWarmth = 3.0f;
constexpr float kDepthScale = -60.0f;  // rows over which the surface swing fades by e
constexpr std::size_t kLarvaeTheQueenFeeds = 10;
constexpr std::uint64_t kQueenFeedingReach = 4;  // Chebyshev distance, tiles

// Top 24 bits of a SplitMix64 finaliser over the colony and the tick, in [0, 1);
// the colony's generator is left alone. (The finaliser's last xor-shift never
// reaches those 24 bits.)
float laying_fraction(ColonyId colony, std::uint64_t tick) {
    const std::uint64_t z = (static_cast<std::uint64_t>(colony.value) << 32) ^ tick ^ core::kGoldenGamma;
    return static_cast<float>(core::splitmix64_mix(z) >> 40) * 0x1p-24f;
}

std::uint32_t ant_count_u32(const Ants& ants) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(ants.size(), std::numeric_limits<std::uint32_t>::max()));
}

// The brood columns feeding reads. The others may still lag behind in a table
// read from an older record until development repairs it.
void require_feeding_columns(const Brood& brood) {
    if (brood.stage.size() != brood.size() || brood.fed.size() != brood.size()) {
        core::fatal(Brood::kFaults.column_length);
    }
}

EventPayload colony_payload(const World& w) {
    EventPayload p;
    p.colony = w.colony_id;
    return p;
}

// The weather and season the site moved into this hour, as colony events at the nest.
void queue_site_changes(World& w, WeatherKind weather_before, Season season_before) {
    const WeatherKind weather = w.site.current_weather();
    if (weather != weather_before) world::queue_colony_event(w, w.site.tick, weather_event(weather));
    const Season season = w.site.clock.season();
    if (season != season_before) world::queue_colony_event(w, w.site.tick, season_event(season));
}

// The foragers' haul for the whole absence, taken from the site's food at once.
std::uint32_t deliver_offline_food(World& w, std::uint32_t hours) {
    const std::uint32_t demand = offline_food_demand(w.ants, hours);
    const bool hungry = larvae_hungry(w.brood);
    const std::vector<OfflineFoodDrain> drains = w.site.foods.drain_offline(demand, hungry);
    std::uint32_t delivered = 0;
    for (const OfflineFoodDrain& d : drains) delivered = core::sat_add(delivered, d.taken);
    store_offline_delivery(w, delivered);
    for (const OfflineFoodDrain& d : drains) {
        EventPayload p = colony_payload(w);
        p.subject_kind = 1;
        p.subject_id = d.food_id;
        p.values = {d.taken, d.remaining, 0, 0, 0, 0};
        queue_event(w.events, w.site.tick, EventKind::FoodHarvested, d.tile.x, d.tile.y, p);
    }
    if (delivered > 0) {
        EventPayload p = colony_payload(w);
        p.values = {delivered, 0, 0, 0, 0, 0};
        queue_event(w.events, w.site.tick, EventKind::FoodDelivered, w.nest_site.x, w.nest_site.y, p);
    }
    return delivered;
}

}  // namespace

std::uint32_t offline_hours(double elapsed_ms, std::uint64_t ticks_per_unit) {
    if (!std::isfinite(elapsed_ms) || !(elapsed_ms > 0.0)) return 0;
    const double per_hour =
        static_cast<double>(std::max<std::uint64_t>(ticks_per_unit, 1)) * kMillisecondsPerTickHour;
    const auto hours = core::sat_cast<std::uint32_t>(std::floor(elapsed_ms / per_hour));
    return std::min(hours, ticks_per_unit < 2 ? kOfflineHourCapSandbox : kOfflineHourCap);
}

std::uint64_t offline_elapsed_ms(double elapsed_ms) { return core::sat_cast<std::uint64_t>(elapsed_ms); }

OfflineReport apply_offline(World& w, double elapsed_ms) {
    const std::uint32_t hours = offline_hours(elapsed_ms, w.site.ticks_per_unit);
    if (hours == 0) return OfflineReport{};

    OfflineReport report;
    for (std::uint32_t hour = 1; hour <= hours; ++hour) {
        const std::size_t ants_at_start = w.ants.size();
        const std::uint32_t granary_at_start = w.granary;
        const WeatherKind weather_before = w.site.current_weather();
        const Season season_before = w.site.clock.season();

        w.site.advance_offline_hour(w.ants.position, w.ants.state);
        queue_site_changes(w, weather_before, season_before);

        const OfflineColonyHour colony_hour = advance_one_offline_colony_hour(w);
        report.eggs_laid = core::sat_add(report.eggs_laid, colony_hour.eggs_laid);
        report.workers_born = core::sat_add(report.workers_born, colony_hour.workers_born);
        report.deaths = core::sat_add(report.deaths, apply_old_age_deaths(w));

        if (hour == hours) report.food_delivered = deliver_offline_food(w, hours);

        w.queue_granary_threshold_event(granary_at_start);
        const bool had_ants = ants_at_start != 0;
        // The World stays whole between hours, so its weather latches carry over
        // as they do from tick to tick.
        w.finalize_colony_tick(had_ants, had_ants && w.ants.size() == 0, true);
    }
    report.hours = hours;
    report.elapsed_ms = offline_elapsed_ms(elapsed_ms);
    return report;
}

OfflineColonyHour advance_one_offline_colony_hour(World& w) {
    for (std::uint32_t& age : w.ants.age) age = core::sat_add(age, kOfflineUnitsPerHour);

    OfflineColonyHour result;
    result.eggs_laid = lay_offline_eggs(w);
    feed_offline_larvae(w);
    if (!w.site.clock.is_winter()) result.workers_born = develop_brood_for_offline_hour(w).workers_born;
    return result;
}

std::uint32_t apply_old_age_deaths(World& w) {
    Ants& ants = w.ants;
    columns::require_equal_lengths(ants);
    std::uint32_t deaths = 0;
    for (std::size_t i = 0; i < ants.size();) {
        if (!(ants.lifespan[i] < ants.age[i])) {
            ++i;
            continue;
        }
        const TileXY tile = tile_xy_of(ants.position[i]);
        (void)world::record_ant_death(
            w, w.site.corpses, i, tile, ants.colony[i], EventCause::OldAge, w.site.tick);
        deaths = core::sat_add(deaths, std::uint32_t{1});
        // Row i now holds the former last ant: look at it again.
    }
    return deaths;
}

float offline_queen_temperature(const World& w) {
    const SharedEcology& site = w.site;
    const TileXY q = w.queen.tile;
    float t = 0.0f;
    if (site.surface_temperature_override) {
        t = std::exp(static_cast<float>(q.y) / kDepthScale) * (*site.surface_temperature_override - 15.0f) +
            15.0f;
    } else {
        t = environment::temp_at(site.clock, q.y);
    }
    if (q.y < kSurfaceRows && site.thermal_active && site.thermal_type < kNoThermalEvent) {
        t += weather::thermal_temp_offset(static_cast<ThermalEventType>(site.thermal_type));
    }
    for (const PlacedItem& item : w.placed_items) {
        if (item.kind != kHeaterMat) continue;
        if (chebyshev(TileCoord{item.x, item.y}, TileCoord{q.x, q.y}) <= kHeaterReach) t += kHeaterWarmth;
    }
    return t;
}

std::uint32_t lay_offline_eggs(World& w) {
    if (!world::queen_alive(w)) return 0;
    const float temperature = offline_queen_temperature(w);
    const LayingContext context{
        .alate_permille_carry = w.alate_permille_carry,
        .temperature = temperature,
        .ant_count = ant_count_u32(w.ants),
        .capacity = kLayingCapacityBase + world::queen_age_ramp(w),
        .base_rate = (w.trait_flags & kBoostedLayingBit) != 0 ? kBoostedLayingRate : kBaseLayingRate,
        .rate_bonus = 0.0f,
        .fraction = laying_fraction(w.colony_id, w.site.tick),
        .alates_allowed = w.can_lay_alates(),
    };
    const std::uint32_t laid = w.queen.lay_eggs_for_colony(w.brood, w.granary, context, w.colony_id);
    w.eggs_laid = core::sat_add(w.eggs_laid, std::uint64_t{laid});
    return laid;
}

void feed_offline_larvae(World& w) {
    Brood& brood = w.brood;
    require_feeding_columns(brood);
    std::fill(brood.fed.begin(), brood.fed.end(), std::uint8_t{0});

    // One worker is enough to feed every larva in the nest.
    const bool has_worker =
        std::any_of(w.ants.id.begin(), w.ants.id.end(), [&w](const AntId& id) { return id != w.queen_id; });
    if (has_worker) {
        for (std::size_t i = 0; i < brood.size(); ++i) {
            if (brood.stage[i] == BroodStage::Larva) brood.fed[i] = 1;
        }
        return;
    }
    if (!world::queen_alive(w)) return;
    const TileXY q = w.queen.tile;
    std::size_t fed = 0;
    for (std::size_t i = 0; i < brood.size() && fed < kLarvaeTheQueenFeeds; ++i) {
        if (brood.stage[i] != BroodStage::Larva || brood.fed[i] != 0) continue;
        if (chebyshev(TileCoord{brood.tile[i].x, brood.tile[i].y}, TileCoord{q.x, q.y}) > kQueenFeedingReach)
            continue;
        brood.fed[i] = 1;
        ++fed;
    }
}

OfflineDevelopment develop_brood_for_offline_hour(World& w, std::uint32_t units) {
    Brood& brood = w.brood;
    brood.ensure_storage();
    columns::require_equal_lengths(brood);
    const world::BroodThresholds thresholds = world::brood_thresholds(brood.pacing);

    // Nothing a temperature depends on (clock, weather, thermal state, heater
    // mats, the item's row) changes during the hour, so the factor of every
    // item is taken once. Each item then develops on its own, all its units in
    // one go; what ties the items together is only the eclosions, unit by unit in
    // table order, and their removals, which reorder the table. Those are replayed
    // afterwards from the unit each pupa finished in, which moves with its item.
    const std::vector<float> factors = w.brood_temperature_factors();
    constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> finished(brood.size(), kNever);
    std::vector<std::uint32_t> finish_units;
    world::DevelopmentCounts counts;
    for (std::size_t j = 0; j < brood.size(); ++j) {
        const auto inc = core::sat_cast<std::uint32_t>(std::ceil(factors[j]));
        if (const auto unit = world::develop_brood_item_for_units(brood, j, inc, thresholds, units, counts)) {
            finished[j] = *unit;
            finish_units.push_back(*unit);
        }
    }
    std::sort(finish_units.begin(), finish_units.end());
    finish_units.erase(std::unique(finish_units.begin(), finish_units.end()), finish_units.end());

    OfflineDevelopment result;
    std::vector<std::size_t> eclosed;
    std::vector<Eclosion> eclosions;
    for (const std::uint32_t unit : finish_units) {
        eclosed.clear();
        eclosions.clear();
        for (std::size_t j = 0; j < brood.size(); ++j) {
            if (finished[j] != unit) continue;
            eclosions.push_back(world::eclosion_of(brood, j));
            eclosed.push_back(j);
        }
        for (std::size_t k = eclosed.size(); k-- > 0;) {
            finished[eclosed[k]] = finished.back();
            finished.pop_back();
        }
        world::remove_eclosed_brood(brood, w.ants, eclosed);
        for (const Eclosion& e : eclosions) {
            if (world::eclose(w, e, w.site.tick))
                result.workers_born = core::sat_add(result.workers_born, 1u);
        }
    }
    w.larvae_hatched = core::sat_add(w.larvae_hatched, counts.hatched);
    w.pupae_formed = core::sat_add(w.pupae_formed, counts.pupated);
    result.hatched = counts.hatched;
    result.pupated = counts.pupated;
    return result;
}

std::uint32_t offline_food_demand(const Ants& ants, std::uint32_t hours) {
    const auto foragers =
        static_cast<std::uint64_t>(std::count(ants.role.begin(), ants.role.end(), Role::Forager));
    const std::uint64_t per_forager = std::uint64_t{hours} * kOfflineFoodPerForagerHour;
    const std::uint64_t demand = core::sat_mul(per_forager, foragers);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(demand, std::numeric_limits<std::uint32_t>::max()));
}

bool larvae_hungry(const Brood& brood) {
    require_feeding_columns(brood);
    for (std::size_t i = 0; i < brood.size(); ++i) {
        if (brood.stage[i] == BroodStage::Larva && brood.fed[i] == 0) return true;
    }
    return false;
}

void store_offline_delivery(World& w, std::uint32_t delivered) {
    const std::uint64_t capacity = world::granary_capacity(w);
    const std::uint64_t ceiling = std::max<std::uint64_t>(capacity, w.granary);
    w.granary =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(ceiling, std::uint64_t{w.granary} + delivered));
    w.food_gathered = core::sat_add(w.food_gathered, std::uint64_t{delivered});
}

}  // namespace zorvane::sim::idle
