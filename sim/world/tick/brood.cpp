// Brood development and the nuptial flight: larvae suffer from a poor nest every
// tick; once per clock unit outside winter the brood develops at the pace of its
// tile's temperature, and finished pupae eclose into workers or alates; alates
// climb to the top and leave when a nuptial flight ends.
#include "sim/grid/tiles.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

namespace world {
namespace {

constexpr float kEggUnits = 240'480.0f;    // 16.7 days
constexpr float kLarvaUnits = 146'880.0f;  // 10.2 days
constexpr float kPupaUnits = 208'800.0f;   // 14.5 days
constexpr float kQuickenedPace = 0.2f;

constexpr float kLarvalStressRate = 3e-5f;  // reserve lost per tick at full stress
constexpr float kFedReserveGain = 8e-5f;    // per unit
constexpr float kUnfedReserveLoss = 4e-5f;  // per unit
constexpr float kReserveToDevelop = 0.25f;

// Worker lifespan base in days: young colonies raise longer-lived workers.
constexpr float kLifespanDaysYoung = 434.35f;
constexpr float kLifespanDaysSeasoned = 309.23f;  // from the second winter on
constexpr std::uint32_t kLongLivedWorkersBit = 1u << 1;
constexpr float kUnitsPerDay = 14'400.0f;

constexpr std::size_t kEclosionSitesKept = 256;
constexpr float kAlateClimbPerTick = 8.0f;  // one tile

// A larva's reserve after one development unit, fed or not.
float fed_reserve(float reserve) { return std::min(reserve + kFedReserveGain, 1.0f); }
float unfed_reserve(float reserve) { return std::max(reserve - kUnfedReserveLoss, 0.0f); }

// Units until `progress`, advancing by `inc` a unit, reaches `threshold`: the first m of
// 1, 2, ... with progress + m x inc at or past it; none when it never does.
std::optional<std::uint64_t> units_to_reach(
    std::uint64_t progress, std::uint64_t inc, std::uint64_t threshold) {
    if (progress >= threshold) return 1;
    if (inc == 0) return std::nullopt;
    return (threshold - progress + inc - 1) / inc;
}

// `units` increments of a progress that stays below its threshold all along.
std::uint32_t advanced(std::uint32_t progress, std::uint64_t units, std::uint32_t inc) {
    return static_cast<std::uint32_t>(progress + units * inc);
}

std::uint32_t threshold(float units, float pace) {
    return std::max(core::sat_cast<std::uint32_t>(units * pace), std::uint32_t{1});
}

// A per-tile layer's value at flat index y * 554 + x; an index past the layer
// means the world holds something no operation can produce.
float layer_at(const std::vector<float>& layer, TileXY t) {
    const std::size_t k = static_cast<std::size_t>(t.y) * WORLD_W + t.x;
    if (k >= layer.size()) core::fatal("tile index past the end of a per-tile layer");
    return layer[k];
}

// Brood temperatures of one tick. Without heater mats a tile's temperature
// depends on its row alone, so each row is read once and remembered.
class BroodTemperatures {
public:
    BroodTemperatures(const World& w, std::span<const TileXY> heaters) : w_(w), heaters_(heaters) {}

    float at(TileXY t) {
        if (!heaters_.empty() || t.y >= WORLD_H) return w_.ambient_temp_at_tile(t.x, t.y, heaters_);
        if (!known_[t.y]) {
            rows_[t.y] = w_.ambient_temp_at_tile(t.x, t.y, heaters_);
            known_[t.y] = true;
        }
        return rows_[t.y];
    }

private:
    const World& w_;
    std::span<const TileXY> heaters_;
    std::array<float, WORLD_H> rows_{};
    std::array<bool, WORLD_H> known_{};
};

// Every larva loses reserve in a poor environment: too cold or hot, stale air,
// dry ground or microbes, each term adding to a stress of at most 1.
void apply_larval_stress(World& w, BroodTemperatures& temperatures) {
    Brood& brood = w.brood;
    brood.ensure_storage();
    columns::require_equal_lengths(brood);
    const EnvironmentalFields& f = w.site.fields;
    for (std::size_t i = 0; i < brood.size(); ++i) {
        if (brood.stage[i] != BroodStage::Larva) continue;
        const TileXY t = brood.tile[i];
        const float temp = temperatures.at(t);
        const float oxygen = layer_at(f.oxygen, t);
        const float carbon_dioxide = layer_at(f.carbon_dioxide, t);
        const float microbes = layer_at(f.microbial_pressure, t);
        const float moisture = layer_at(w.site.grid.moisture, t);

        float temperature_term = 0.0f;
        if (temp < 8.0f) {
            temperature_term = (8.0f - temp) * 0.125f;
        } else if (temp > 34.0f) {
            temperature_term = (temp - 34.0f) * 0.125f;
        }
        const float oxygen_term = std::max(0.3f - oxygen, 0.0f) / 0.3f;
        const float carbon_dioxide_term = std::max(carbon_dioxide - 0.65f, 0.0f) / 0.35f;
        const float moisture_term = std::max(0.25f - moisture, 0.0f) * 4.0f * 0.6f;
        const float microbe_term = std::clamp(microbes, 0.0f, 1.0f);
        const float total = std::min(
            (((oxygen_term + carbon_dioxide_term) + temperature_term) + moisture_term) + microbe_term, 1.0f);
        brood.reserve[i] = std::max(brood.reserve[i] - total * kLarvalStressRate, 0.0f);
    }
}

// One development unit of the whole table; the finished pupae leave it and
// their eclosions are returned in table order, in the tick's scratch.
const std::vector<Eclosion>& develop_brood(World& w, BroodTemperatures& temperatures) {
    Brood& brood = w.brood;
    brood.ensure_storage();
    columns::require_equal_lengths(brood);
    const BroodThresholds thresholds = brood_thresholds(brood.pacing);
    DevelopmentCounts counts;
    TickScratch& scratch = tick_scratch();
    std::vector<Eclosion>& eclosions = scratch.eclosions;
    std::vector<std::size_t>& eclosed = scratch.eclosed_rows;
    eclosions.clear();
    eclosed.clear();
    for (std::size_t i = 0; i < brood.size(); ++i) {
        const TileXY t = brood.tile[i];
        const float factor = brood_development_factor(temperatures.at(t));
        const auto inc = core::sat_cast<std::uint32_t>(std::ceil(factor));
        if (develop_brood_item(brood, i, inc, thresholds, counts)) {
            eclosions.push_back(eclosion_of(brood, i));
            eclosed.push_back(i);
        }
    }
    remove_eclosed_brood(brood, w.ants, eclosed);
    w.larvae_hatched = core::sat_add(w.larvae_hatched, counts.hatched);
    w.pupae_formed = core::sat_add(w.pupae_formed, counts.pupated);
    return eclosions;
}

void climb_alates(Alates& alates) {
    for (Vec2f& p : alates.position) {
        if (p.y > 0.0f) p.y = std::max(p.y - kAlateClimbPerTick, 0.0f);
    }
}

// The flight ends when the countdown reaches 0: every alate leaves, and the id
// counter goes on from where it was.
void count_down_nuptial_flight(World& w) {
    if (w.nuptial_countdown == 0) return;
    --w.nuptial_countdown;
    if (w.nuptial_countdown == 0) columns::for_each_column(w.alates, [](auto& column) { column.clear(); });
}

}  // namespace

BroodThresholds brood_thresholds(BroodPacing pacing) {
    const float pace = pacing == BroodPacing::Quickened ? kQuickenedPace : 1.0f;
    return {threshold(kEggUnits, pace), threshold(kLarvaUnits, pace), threshold(kPupaUnits, pace)};
}

float brood_development_factor(float celsius) {
    if (celsius >= 22.0f && celsius <= 28.0f) return 1.0f;
    if (celsius > 28.0f) return std::min((celsius - 28.0f) / 3.0f * 0.25f + 1.0f, 1.25f);
    const float cooled = 1.0f - (22.0f - celsius) / 22.0f;
    return cooled > 0.0f ? cooled : 0.0f;  // also 0 for NaN
}

bool develop_brood_item(Brood& brood, std::size_t i, std::uint32_t inc, const BroodThresholds& thresholds,
    DevelopmentCounts& counts) {
    if (i >= brood.size()) core::fatal(Brood::kFaults.index);
    std::uint32_t& progress = brood.progress[i];
    // Progress stays below its threshold, but widen anyway so a value from a
    // record cannot wrap past it.
    const auto advanced = static_cast<std::uint64_t>(progress) + inc;
    switch (brood.stage[i]) {
        case BroodStage::Egg:
            if (advanced < thresholds.egg) {
                progress += inc;
            } else {
                brood.stage[i] = BroodStage::Larva;
                progress = 0;
                counts.hatched = core::sat_add(counts.hatched, std::uint64_t{1});
            }
            return false;
        case BroodStage::Larva: {
            const bool fed = brood.fed[i] != 0;
            float& reserve = brood.reserve[i];
            if (fed) {
                reserve = fed_reserve(reserve);
                brood.care_debt[i] = core::sat_sub(brood.care_debt[i], std::uint32_t{1});
            } else {
                reserve = unfed_reserve(reserve);
                brood.care_debt[i] = core::sat_add(brood.care_debt[i], std::uint32_t{1});
            }
            if (!fed || !(reserve >= kReserveToDevelop)) return false;
            if (advanced < thresholds.larva) {
                progress += inc;
            } else {
                brood.stage[i] = BroodStage::Pupa;
                progress = 0;
                counts.pupated = core::sat_add(counts.pupated, std::uint64_t{1});
            }
            return false;
        }
        case BroodStage::Pupa:
            if (advanced < thresholds.pupa) {
                progress += inc;
                return false;
            }
            return true;
    }
    return false;
}

std::optional<std::uint32_t> develop_brood_item_for_units(Brood& brood, std::size_t i, std::uint32_t inc,
    const BroodThresholds& thresholds, std::uint32_t units, DevelopmentCounts& counts) {
    if (i >= brood.size()) core::fatal(Brood::kFaults.index);
    std::uint32_t& progress = brood.progress[i];
    std::uint32_t done = 0;
    while (done < units) {
        const std::uint32_t left = units - done;
        switch (brood.stage[i]) {
            case BroodStage::Egg: {
                const auto hatch = units_to_reach(progress, inc, thresholds.egg);
                if (!hatch || *hatch > left) {
                    progress = advanced(progress, left, inc);
                    return std::nullopt;
                }
                brood.stage[i] = BroodStage::Larva;
                progress = 0;
                counts.hatched = core::sat_add(counts.hatched, std::uint64_t{1});
                done += static_cast<std::uint32_t>(*hatch);
                break;
            }
            case BroodStage::Larva: {
                const bool fed = brood.fed[i] != 0;
                float& reserve = brood.reserve[i];
                std::uint32_t& debt = brood.care_debt[i];
                // Unit by unit, the same float operations in the same order, while the
                // reserve still moves; it only stops at 1, at 0 or at NaN.
                bool holds = false;
                while (done < units && !holds && brood.stage[i] == BroodStage::Larva) {
                    const float before = reserve;
                    reserve = fed ? fed_reserve(reserve) : unfed_reserve(reserve);
                    debt =
                        fed ? core::sat_sub(debt, std::uint32_t{1}) : core::sat_add(debt, std::uint32_t{1});
                    ++done;
                    holds = std::bit_cast<std::uint32_t>(reserve) == std::bit_cast<std::uint32_t>(before);
                    if (!fed || !(reserve >= kReserveToDevelop)) continue;
                    if (static_cast<std::uint64_t>(progress) + inc < thresholds.larva) {
                        progress += inc;
                    } else {
                        brood.stage[i] = BroodStage::Pupa;
                        progress = 0;
                        counts.pupated = core::sat_add(counts.pupated, std::uint64_t{1});
                    }
                }
                if (brood.stage[i] != BroodStage::Larva || done == units) break;
                // The reserve holds from here on: each unit left moves the care debt by
                // one and, for a fed larva ready to develop, the progress by inc, until it
                // pupates.
                const std::uint32_t rest = units - done;
                if (!fed || !(reserve >= kReserveToDevelop)) {
                    debt = fed ? core::sat_sub(debt, rest) : core::sat_add(debt, rest);
                    return std::nullopt;
                }
                const auto pupate = units_to_reach(progress, inc, thresholds.larva);
                if (!pupate || *pupate > rest) {
                    debt = core::sat_sub(debt, rest);
                    progress = advanced(progress, rest, inc);
                    return std::nullopt;
                }
                debt = core::sat_sub(debt, static_cast<std::uint32_t>(*pupate));
                brood.stage[i] = BroodStage::Pupa;
                progress = 0;
                counts.pupated = core::sat_add(counts.pupated, std::uint64_t{1});
                done += static_cast<std::uint32_t>(*pupate);
                break;
            }
            case BroodStage::Pupa: {
                const auto finish = units_to_reach(progress, inc, thresholds.pupa);
                if (!finish || *finish > left) {
                    progress = advanced(progress, left, inc);
                    return std::nullopt;
                }
                // The unit it finishes in leaves it as it was.
                progress = advanced(progress, *finish - 1, inc);
                return done + static_cast<std::uint32_t>(*finish - 1);
            }
        }
    }
    return std::nullopt;
}

Eclosion eclosion_of(const Brood& brood, std::size_t i) {
    if (i >= brood.size()) core::fatal(Brood::kFaults.index);
    Eclosion e;
    e.tile = brood.tile[i];
    e.trait_value = brood.trait_value[i];
    e.lineage = brood.lineage[i];
    e.colony = brood.colony[i];
    e.role = Role::Nurse;
    e.alate = brood.alate[i] != 0;
    e.male = brood.male[i] != 0;
    return e;
}

void remap_after_swap_remove(
    std::vector<std::optional<std::uint64_t>>& carried, std::size_t removed, std::size_t last) {
    for (std::optional<std::uint64_t>& held : carried) {
        if (!held) continue;
        if (*held == removed) {
            held.reset();
        } else if (*held == last) {
            held = removed;
        }
    }
}

void remove_eclosed_brood(Brood& brood, Ants& ants, std::span<const std::size_t> rows) {
    for (std::size_t k = rows.size(); k-- > 0;) {
        const std::size_t row = rows[k];
        if (row >= brood.size()) core::fatal(Brood::kFaults.index);
        const std::size_t last = brood.size() - 1;
        brood.swap_remove(row);
        remap_after_swap_remove(ants.carried_brood, row, last);
    }
}

std::uint32_t worker_lifespan(std::uint32_t winters_survived, std::uint32_t trait_flags, std::uint64_t draw) {
    float days = winters_survived < 2 ? kLifespanDaysYoung : kLifespanDaysSeasoned;
    if ((trait_flags & kLongLivedWorkersBit) != 0) days = days * 1.1f;
    const auto base = core::sat_cast<std::uint32_t>(days * kUnitsPerDay);
    const std::uint64_t v = (draw % 21 + 90) * static_cast<std::uint64_t>(base);
    if (v < 100) return 1;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(v / 100, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<AntId> eclose(World& w, const Eclosion& e, std::uint64_t tick) {
    const float qx = tile_centre(e.tile.x);
    const float qy = tile_centre(e.tile.y);
    if (e.alate) {
        w.alates_produced = core::sat_add(w.alates_produced, std::uint64_t{1});
        w.alates.add_with_lineage(
            e.male ? AlateSex::Male : AlateSex::Queen, e.lineage, qx, qy, e.trait_value);
        return std::nullopt;
    }
    w.workers_eclosed = core::sat_add(w.workers_eclosed, std::uint64_t{1});
    if (w.eclosion_sites.size() < kEclosionSitesKept) w.eclosion_sites.push_back(e.tile);
    const std::uint64_t draw = w.rng.draw_u64();
    const std::uint32_t lifespan = worker_lifespan(w.winters_survived, w.trait_flags, draw);
    const AntId ant = w.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
        e.role, AntState::Idle, 0, lifespan, AntTraits{e.trait_value, e.lineage, e.colony}, qx, qy);
    idle::queue_event(w.events, tick, idle::EventKind::WorkerEclosed, e.tile.x, e.tile.y,
        ant_payload(ant, e.colony, e.role, idle::EventCause::Eclosion));
    return ant;
}

void run_brood_development(World& w, TickContext& ctx) {
    // The heater list is empty (and allocates nothing) until heater mats are installed.
    const std::vector<TileXY> heaters = w.heater_tiles();
    BroodTemperatures temperatures(w, heaters);
    apply_larval_stress(w, temperatures);
    if (ctx.unit_boundary && !w.site.clock.is_winter()) {
        for (const Eclosion& e : develop_brood(w, temperatures)) (void)eclose(w, e, ctx.tick);
    }
    climb_alates(w.alates);
    count_down_nuptial_flight(w);
}

}  // namespace world

std::vector<float> World::brood_temperature_factors() const {
    const std::vector<TileXY> heaters = heater_tiles();
    std::vector<float> factors;
    factors.reserve(brood.size());
    for (const TileXY t : brood.tile) {
        factors.push_back(world::brood_development_factor(ambient_temp_at_tile(t.x, t.y, heaters)));
    }
    return factors;
}

}  // namespace zorvane::sim
