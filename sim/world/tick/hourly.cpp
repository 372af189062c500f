// Once an hour the queen lays and the colony eats and drinks: larvae tended,
// the laying drive and its pause, crop and water upkeep, feeding from the
// granary, humidifiers and feeders, and (owning the site) old corpses and
// ambient food.
#include "sim/world/tick/hourly.hpp"

#include "sim/grid/moves.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

namespace {

using core::u128;

// Queen-age ramp: one year, then four more to full strength.
constexpr std::uint64_t kRampStartUnits = 5'184'000;
// Four times kRampStartUnits, so the ramp reaches full strength five years into the queen's life.
constexpr std::uint64_t kRampLengthUnits = 20'736'000;
// The largest ramp value. It is added to the laying capacity and feeds the granary capacity and
// the alate threshold.
constexpr std::uint32_t kRampTop = 1'800;

// Granary capacity while no live queen exists. It equals the ramp-zero value of the formula in
// granary_capacity.
constexpr std::uint32_t kNoQueenCapacity = 9'999;
constexpr std::uint32_t kGranaryPerRamp = 9'999;
// Capacity is (ramp × 9,999 + 1,999,800) / 200. Ramp 0 gives 9,999, and the full ramp of 1,800
// gives 19,998,000 / 200 = 99,990.
constexpr std::uint32_t kGranaryBase = 1'999'800;

// Alate permission.
constexpr std::uint64_t kMinYearForAlates = 2;
// Ants needed for alates without a queen. With a queen the need is (800 + 4 × ramp) / 5, which is
// also 160 at ramp 0 and 1,600 at full ramp.
constexpr std::uint32_t kAlateColonyNoQueen = 160;
// The granary must strictly exceed this for alates to be laid.
constexpr std::uint32_t kMinGranaryForAlates = 199;

// Laying.
constexpr std::size_t kLarvaeTendedPerHour = 10;
// A Chebyshev distance, so the queen tends within a 9 × 9 block around her tile.
constexpr std::int32_t kTendRadius = 4;
constexpr std::uint64_t kFoodPerMember = 20;
// Laying capacity is this base plus the queen-age ramp, so it runs from 200 to 2,000.
constexpr std::uint32_t kLayingCapacityBase = 200;
constexpr std::uint64_t kFoodTarget = 9'999;
constexpr std::uint32_t kLargeColony = 200;
constexpr std::uint32_t kSmallColony = 35;
constexpr float kStoresFloor = 0.005f;
// A drive at or below this pauses laying. water_ants also uses it as the hydration level at which
// drought starts to harm.
constexpr float kPauseDrive = 1.1920929e-7f;  // 2^-23

// Upkeep.
constexpr std::uint32_t kHungerStep = 600;
// Hydration lost per dry hour, scaled by 1.5 in wind. After five dry hours a full ant is near
// zero.
constexpr float kDryLoss = 0.055f;
constexpr float kDroughtDamage = 0.045f;
constexpr float kDrink = 0.24f;
constexpr float kDampTile = 0.32f;
// Queen nourishment spent to refill one crop when the granary is empty. It is taken only while she
// has at least this much.
constexpr float kQueenReserve = 0.1f;
constexpr std::uint8_t kCropRefill = 10;
// A nest worker eats one stored unit and is fed for kCropRefill hours, a crop unit an hour.
// A forager's crop holds units it carries (its trip ration, what it harvests), so it burns
// one of them in kCropRefill hours, the same share: burning one an hour made each forager
// eat ten nest workers' food.
constexpr std::uint64_t kForagerBurnBeats = kCropRefill;
// A Chebyshev reach around the nest site that still counts as home for a forager.
constexpr std::int32_t kForagerHomeReach = 4;

// Upgrades.
constexpr std::uint8_t kFeeder = 1;
constexpr std::uint8_t kHumidifier = 3;
constexpr std::int32_t kHumidifierRadius = 5;
constexpr float kHumidifierTarget = 0.6f;
constexpr std::int32_t kFeederRadius = 6;
// 13 × 13 = 169, the most tiles one feeder can scan, so the candidate array never overflows.
constexpr std::size_t kFeederCandidatesMax = (2 * kFeederRadius + 1) * (2 * kFeederRadius + 1);

// An hourly job runs only on a unit boundary whose unit count is a whole number of hours.
bool is_hourly_tick(const World& w, const TickContext& ctx) {
    return ctx.unit_boundary && w.site.clock.units % kUnitsPerHour == 0;
}

// Top 24 bits of a SplitMix64-style mix of the colony and the tick, in [0, 1);
// it leaves the colony's generator alone.
float hourly_fraction(ColonyId colony, std::uint64_t tick) {
    // The colony sits in the high 32 bits and is XORed with the tick. The two multiply-shift
    // rounds spread the bits, and z >> 40 keeps 24 bits, which × 2^-24 gives a float below 1
    // exactly.
    std::uint64_t z = (static_cast<std::uint64_t>(colony.value) << 32) ^ tick ^ 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<float>(z >> 40) * 0x1p-24f;
}

void queue_queen_event(World& w, const TickContext& ctx, idle::EventKind kind) {
    idle::queue_event(w.events, ctx.tick, kind, w.queen.tile.x, w.queen.tile.y, idle::EventPayload::empty());
}

// Step 2: the queen tends larvae, her drive follows the stores, and she lays.
void queen_lays(World& w, const TickContext& ctx) {
    Brood& brood = w.brood;
    std::size_t tended = 0;
    // run_hourly_jobs clears every fed flag just before this call. The loop therefore marks the
    // first ten larvae, in table order, that lie within reach of the queen.
    for (std::size_t i = 0; i < brood.size() && tended < kLarvaeTendedPerHour; ++i) {
        if (brood.stage[i] != BroodStage::Larva || brood.fed[i] != 0) continue;
        const std::int32_t dx = std::abs(static_cast<std::int32_t>(brood.tile[i].x) - w.queen.tile.x);
        const std::int32_t dy = std::abs(static_cast<std::int32_t>(brood.tile[i].y) - w.queen.tile.y);
        if (std::max(dx, dy) > kTendRadius) continue;
        brood.fed[i] = 1;
        ++tended;
    }

    const std::vector<TileXY> heaters = w.heater_tiles();
    const float temperature = w.ambient_temp_at_tile(w.queen.tile.x, w.queen.tile.y, heaters);
    const bool alates_allowed = w.can_lay_alates();

    // Only worker brood counts toward the population; alate brood is left out.
    std::uint32_t worker_brood = 0;
    for (const std::uint8_t a : brood.alate) {
        if (a == 0) ++worker_brood;
    }
    const std::uint32_t population = core::sat_add(
        static_cast<std::uint32_t>(std::min<std::size_t>(w.ants.size(), UINT32_MAX)), worker_brood);

    // food_ratio is granary / (population × 20), capped at 1. For example, 50 members want 1,000,
    // so a granary of 500 gives 0.5. With no members it stays 1.
    float food_ratio = 1.0f;
    if (population != 0) {
        const std::uint64_t wanted = std::uint64_t{population} * kFoodPerMember;
        const std::uint32_t d = wanted > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(wanted);
        food_ratio = std::min(static_cast<float>(w.granary) / static_cast<float>(d), 1.0f);
    }

    const std::uint32_t capacity = kLayingCapacityBase + world::queen_age_ramp(w);
    // Below 200 members the target is 9,999. Above that it scales with the population capped at
    // capacity: 400 members with capacity 300 give 9,999 × 300 / 200 = 14,998.
    const std::uint64_t target =
        population < kLargeColony ? kFoodTarget : kFoodTarget * std::min(population, capacity) / kLargeColony;
    // Trait bit 0 raises the base drive from 8 to 9.
    const float base = (w.trait_flags & 1u) != 0 ? 9.0f : 8.0f;

    const std::uint64_t stores = w.granary;
    float s1 = 1.0f;
    float s2 = 1.0f;
    // Colonies under 35 members skip both store factors, which then stay at 1.
    if (population >= kSmallColony) {
        const std::uint64_t high = target - 1;
        const std::uint64_t half = target / 2;
        // At or below half the target, s1 is the floor. Between half and target − 1, s1 = 0.005 +
        // 0.995·x^50, built by squaring and fifth powers: x = 0.9 gives about 0.0101. At or above
        // target − 1, s1 stays 1.
        if (stores < high) {
            if (stores <= half) {
                s1 = kStoresFloor;
            } else {
                const float x =
                    std::min(static_cast<float>(stores - half) / static_cast<float>(high - half), 1.0f);
                const float q = x * x;
                const float r = (((q * q) * q) * q) * q;
                const float x50 = (((r * r) * r) * r) * r;
                s1 = x50 * 0.995f + kStoresFloor;
            }
        }
        // s2 drops to the floor only while stores are below half and lower than last hour.
        // previous_granary is then updated for the next hour's comparison.
        if (stores < half && stores < w.previous_granary) s2 = kStoresFloor;
    }
    w.previous_granary = w.granary;

    // Unclamped, a full colony has drive 8 × 1 × 1 = 8. Because both floors keep s1 × s2 at
    // 0.000025 or more, a pause mostly comes from food_ratio falling to about zero, as with an
    // empty granary and members to feed.
    const float drive = std::max(food_ratio * base * s1 * s2, 0.0f);

    // Each transition queues its event only once, because the reported flag is set, and the flag
    // is reset on the opposite transition.
    if (drive <= kPauseDrive) {
        if (!w.laying_paused && !w.laying_pause_reported) {
            w.laying_pause_reported = true;
            queue_queen_event(w, ctx, idle::EventKind::QueenLayingPaused);
        }
        if (!w.laying_paused) {
            w.laying_paused = true;
            w.laying_resume_reported = false;
        }
    } else {
        if (w.laying_paused && !w.laying_resume_reported) {
            w.laying_resume_reported = true;
            queue_queen_event(w, ctx, idle::EventKind::QueenLayingResumed);
        }
        if (w.laying_paused) {
            w.laying_paused = false;
            w.laying_pause_reported = false;
        }
    }

    // The drive is split into a whole base_rate and a fractional rate_bonus: 8.4 gives 8 and 0.4.
    // These go with the hourly fraction to lay_eggs_for_colony.
    const float fraction = hourly_fraction(w.colony_id, ctx.tick);
    const float whole = std::floor(drive);
    const LayingContext laying{
        .alate_permille_carry = w.alate_permille_carry,
        .temperature = temperature,
        .ant_count = population,
        .capacity = capacity,
        .base_rate = core::sat_cast<std::uint32_t>(whole),
        .rate_bonus = drive - whole,
        .fraction = fraction,
        .alates_allowed = alates_allowed,
    };
    // The eggs laid are added to the running total, saturating rather than wrapping.
    const std::uint32_t laid = w.queen.lay_eggs_for_colony(brood, w.granary, laying, w.colony_id);
    w.eggs_laid = core::sat_add(w.eggs_laid, std::uint64_t{laid});
}

// Whether a forager burns a crop unit this hour: on one beat in kForagerBurnBeats, its own
// beat set by its serial so that the foragers of a colony do not all burn in the same hour.
// A beat is an hour, or in winter each twelfth hour, the only ones that burn at all then.
bool forager_burns(const World& w, const Ants& ants, std::size_t i) {
    // A forager burns when (beat + serial) is a multiple of 10, so serial 3 burns at hours 7, 17,
    // 27 and so on. In winter burn_crops runs once every 12 hours and the beat rises by one each
    // time, so a burn comes on one winter run in ten.
    const std::uint64_t hour = w.site.clock.units / kUnitsPerHour;
    const std::uint64_t beat = w.site.clock.is_winter() ? hour / 12 : hour;
    return (beat + ants.serial[i]) % kForagerBurnBeats == 0;
}

// Step 4: an empty crop starves the ant, the worse the air and soil around it.
void burn_crops(World& w) {
    Ants& ants = w.ants;
    const EnvironmentalFields& f = w.site.fields;
    // Every climate layer must match the grid size before it is indexed; otherwise the run is
    // fatal.
    for (const auto* layer : {&f.oxygen, &f.carbon_dioxide, &f.temperature, &f.soil_stress, &f.organic_load,
             &f.microbial_pressure}) {
        if (layer->size() != kTileCount) core::fatal("climate layer is not the size of the grid");
    }
    const std::int64_t max_x = std::max<std::int64_t>(w.playable_width - 1, 0);
    const std::int64_t max_y = std::max<std::int64_t>(w.playable_height - 1, 0);
    for (std::size_t i = 0; i < ants.size(); ++i) {
        // Tiles are clamped into the playable area, so t always lies inside the layers just
        // checked.
        const std::int64_t x = std::clamp<std::int64_t>(floored_tile(ants.position[i].x), 0, max_x);
        const std::int64_t y = std::clamp<std::int64_t>(floored_tile(ants.position[i].y), 0, max_y);
        const std::size_t t = flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
        const float oxygen = f.oxygen[t];
        const float carbon_dioxide = f.carbon_dioxide[t];
        const float temperature = f.temperature[t];
        const float soil_stress = f.soil_stress[t];
        const float organic_load = f.organic_load[t];
        const float microbial_pressure = f.microbial_pressure[t];

        const std::uint8_t k = ants.crop[i];
        // A nest worker burns a crop unit every time this runs, and a forager only on its beat.
        // Any food in the crop resets starvation either way.
        if (k > 0) {
            if (ants.role[i] != Role::Forager || forager_burns(w, ants, i))
                ants.crop[i] = static_cast<std::uint8_t>(k - 1);
            ants.starving_ticks[i] = 0;
            continue;
        }
        // Each term is the stress beyond a comfort point, and all but the first two are capped.
        // Oxygen at 0.15 alone gives 0.1 × 0.02 = 0.002, so health drops by 0.014. Starvation
        // grows by 600 per hungry hour, reaching the 7,200 death limit after 12 hours.
        const float stress =
            std::max(0.25f - oxygen, 0.0f) * 0.02f + std::max(carbon_dioxide - 0.6f, 0.0f) * 0.012f +
            std::min(std::max(std::fabs(temperature) - 0.45f, 0.0f) * 0.008f, 0.008f) +
            std::min(soil_stress * 0.002f, 0.002f) + std::min(organic_load * 0.001f, 0.001f) +
            std::min(microbial_pressure * 0.004f, 0.004f);
        ants.energy[i] = std::max(ants.energy[i] - stress, 0.0f);
        ants.health[i] = std::max((ants.health[i] - 0.012f) - stress, 0.0f);
        ants.starving_ticks[i] = core::sat_add(ants.starving_ticks[i], kHungerStep);
    }
}

bool tile_is(const World& w, std::int64_t x, std::int64_t y, Tile kind) {
    return in_grid(x, y) &&
           w.site.grid.tiles[flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y))] == kind;
}

bool in_playable(const World& w, std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < w.playable_width && y < w.playable_height;
}

// Step 5: ants dry out unless they find water; wet ants drink.
void water_ants(World& w) {
    Ants& ants = w.ants;
    const WeatherKind weather = w.site.current_weather();
    // Wind makes both drying and drought damage 1.5 times faster.
    const float f = weather == WeatherKind::Wind ? 1.5f : 1.0f;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const std::int64_t x = floored_tile(ants.position[i].x);
        const std::int64_t y = floored_tile(ants.position[i].y);
        // The four orthogonal neighbours; only those inside the playable area count as nearby
        // water.
        constexpr std::int32_t kAround[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        bool water_nearby = false;
        for (const auto& [dx, dy] : kAround) {
            if (in_playable(w, x + dx, y + dy) && tile_is(w, x + dx, y + dy, Tile::Water)) {
                water_nearby = true;
                break;
            }
        }
        const bool damp = in_grid(x, y) && w.site.grid.moisture_at(static_cast<std::size_t>(x),
                                               static_cast<std::size_t>(y)) >= kDampTile;
        // An ant counts as wet when it stands on water, is next to water, is on the surface in
        // rain, or stands on a tile whose moisture is at least 0.32.
        const bool wet = tile_is(w, x, y, Tile::Water) || water_nearby ||
                         (weather == WeatherKind::Rain && y < static_cast<std::int64_t>(kSurfaceRows)) ||
                         damp;
        if (wet) {
            const float before = ants.hydration[i];
            ants.hydration[i] = std::min(before + kDrink, 1.0f);
            // Visits are counted only when the drink actually raised hydration, so a full ant in
            // water adds none.
            if (ants.hydration[i] > before) {
                ants.drinking_visits[i] = core::sat_add(ants.drinking_visits[i], std::uint64_t{1});
                w.drinking_visits = core::sat_add(w.drinking_visits, std::uint64_t{1});
            }
            ants.dehydrated_ticks[i] = 0;
        } else {
            ants.hydration[i] = std::max(ants.hydration[i] - kDryLoss * f, 0.0f);
            // Damage waits until hydration is about zero. Dehydration then grows by 600 per hour
            // and reaches the 4,800 limit after 8 such hours.
            if (ants.hydration[i] <= kPauseDrive) {
                ants.health[i] = std::max(ants.health[i] - kDroughtDamage * f, 0.0f);
                ants.dehydrated_ticks[i] = core::sat_add(ants.dehydrated_ticks[i], kHungerStep);
            }
        }
    }
}

bool open_at(const World& w, std::int64_t x, std::int64_t y) {
    return in_grid(x, y) &&
           is_open(w.site.grid.tiles[flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y))]);
}

// A forager eats from the stores only at home: on its way in, at nest work or
// at rest underground, sheltered in the nest (where it waits out winter and weather), or close
// to the nest site.
bool forager_is_home(const World& w, std::size_t i) {
    const Ants& ants = w.ants;
    const AntState state = ants.state[i];
    if (state == AntState::ReturnHome || state == AntState::ReturnHomeWithFood) return true;
    const std::int64_t x = floored_tile(ants.position[i].x);
    const std::int64_t y = floored_tile(ants.position[i].y);
    if (world::sheltered_in_nest(w, x, y)) return true;
    const bool underground_open = y >= static_cast<std::int64_t>(kSurfaceRows) && open_at(w, x, y);
    // This relies on the enum order: every state numbered at or after FindBrood counts as nest
    // work.
    if (underground_open &&
        static_cast<std::uint8_t>(state) >= static_cast<std::uint8_t>(AntState::FindBrood)) {
        return true;
    }
    if (underground_open && ants.rest_ticks[i] != 0) return true;
    return std::abs(x - w.nest_site.x) <= kForagerHomeReach &&
           std::abs(y - w.nest_site.y) <= kForagerHomeReach;
}

// Step 6.
void feed_from_stores(World& w) {
    Ants& ants = w.ants;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        // Only an empty crop is refilled. The granary pays first and the queen's nourishment
        // second; if neither can pay, the ant stays hungry.
        if (ants.crop[i] != 0) continue;
        if (ants.role[i] == Role::Forager && !forager_is_home(w, i)) continue;
        if (w.granary > 0) {
            w.granary -= 1;
        } else if (w.queen.nourishment >= kQueenReserve) {
            w.queen.nourishment = std::max(w.queen.nourishment - kQueenReserve, 0.0f);
        } else {
            continue;
        }
        ants.crop[i] = kCropRefill;
        ants.starving_ticks[i] = 0;
    }
}

// Step 7: each humidifier moistens its 11 x 11 block halfway toward 0.6.
void run_humidifiers(World& w) {
    Grid& grid = w.site.grid;
    for (const PlacedItem& item : w.placed_items) {
        if (item.kind != kHumidifier) continue;
        for (std::int32_t dy = -kHumidifierRadius; dy <= kHumidifierRadius; ++dy) {
            for (std::int32_t dx = -kHumidifierRadius; dx <= kHumidifierRadius; ++dx) {
                const std::int64_t x = std::int64_t{item.x} + dx;
                const std::int64_t y = std::int64_t{item.y} + dy;
                // A tile is skipped unless it lies in both the playable area and the grid.
                if (!in_playable(w, x, y) || !in_grid(x, y)) continue;
                if (grid.moisture.size() != kTileCount)
                    core::fatal("moisture layer is not the size of the grid");
                float& m =
                    grid.moisture[flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y))];
                // Moves the tile halfway toward 0.6, so moisture 0.2 becomes 0.4 this hour and 0.5
                // the next.
                m = m + (kHumidifierTarget - m) * 0.5f;
            }
        }
    }
}

bool food_lies_on(const Foods& foods, std::int64_t x, std::int64_t y) {
    return std::any_of(
        foods.tile.begin(), foods.tile.end(), [x, y](const TileXY& t) { return t.x == x && t.y == y; });
}

// Something to stand on: the tile below, above, left or right is not open.
bool feeder_foothold(const World& w, std::int64_t x, std::int64_t y) {
    // open_at is false off the grid, so a tile on the bottom row always has a foothold below it.
    if (!open_at(w, x, y + 1)) return true;
    if (y >= 1 && !open_at(w, x, y - 1)) return true;
    if (x >= 1 && !open_at(w, x - 1, y)) return true;
    // The right neighbour is not checked on the last column, so it cannot give a foothold there.
    return x != static_cast<std::int64_t>(WORLD_W) - 1 && !open_at(w, x + 1, y);
}

// Step 8: every second hour each feeder drops a seed on a free surface tile near it.
void run_feeders(World& w) {
    // Odd hours skip feeding, so each feeder drops at most one seed every two hours.
    if ((w.site.clock.units / kUnitsPerHour) % 2 != 0) return;
    const std::int64_t width = std::min<std::int64_t>(w.playable_width, WORLD_W);
    for (const PlacedItem& item : w.placed_items) {
        if (item.kind != kFeeder) continue;
        std::array<TileXY, kFeederCandidatesMax> candidates{};
        std::size_t count = 0;
        for (std::int32_t dy = -kFeederRadius; dy <= kFeederRadius; ++dy) {
            for (std::int32_t dx = -kFeederRadius; dx <= kFeederRadius; ++dx) {
                const std::int64_t x = std::int64_t{item.x} + dx;
                const std::int64_t y = std::int64_t{item.y} + dy;
                // Only surface rows that are also inside the playable height can receive a seed.
                if (y < 0 || y >= static_cast<std::int64_t>(kSurfaceRows) || y >= w.playable_height) continue;
                if (x < 0 || x >= width) continue;
                if (!open_at(w, x, y) || !feeder_foothold(w, x, y) || food_lies_on(w.site.foods, x, y))
                    continue;
                candidates[count++] = TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
            }
        }
        if (count == 0) continue;
        // Each feeder with candidates makes one draw, and the low 32 bits modulo the count pick
        // the tile.
        const std::uint64_t r = w.rng.draw_u64();
        const TileXY t = candidates[static_cast<std::uint32_t>(r) % count];
        w.site.foods.add(t.x, t.y, FoodKind::Seed);
    }
}

// Step 11.
void spawn_ambient_food(World& w, const TickContext& ctx) {
    // A nest with no ant left draws no food, as on a shared site.
    const std::array<TileXY, 1> nests{w.nest_site};
    // An empty colony passes no nest, so spawn_ambient_food_in is given nothing to place food
    // near.
    const std::span<const TileXY> live =
        w.ants.size() != 0 ? std::span<const TileXY>(nests) : std::span<const TileXY>();
    const AmbientFoodReport report = w.site.spawn_ambient_food_in(live, w.playable_width);
    idle::EventPayload payload;
    payload.colony = w.colony_id;
    // The payload holds the seeds placed, the food count now on the site, and the attempts and
    // their three kinds of failure.
    payload.values = {report.placed,
        static_cast<std::uint32_t>(std::min<std::size_t>(w.site.foods.size(), UINT32_MAX)), report.attempts,
        report.no_surface, report.no_foothold, report.occupied};
    idle::queue_event(
        w.events, ctx.tick, idle::EventKind::AmbientFoodCycle, w.nest_site.x, w.nest_site.y, payload);
}

}  // namespace

namespace world {

bool queen_alive(const World& w) { return w.ants.get(w.queen_id.index, w.queen_id.serial).has_value(); }

std::uint32_t queen_age_ramp_for_age(std::uint32_t age_units) {
    const std::uint64_t g = age_units;
    // This is a smoothstep, top × (3s² − 2s³) with s = t / L clamped to [0, 1]; halfway gives 900.
    // L³ is near 8.9 × 10^21, beyond 64 bits, hence u128.
    const u128 t = std::min(g > kRampStartUnits ? g - kRampStartUnits : 0, kRampLengthUnits);
    const u128 l = kRampLengthUnits;
    const u128 numerator = t * t * (3 * l - 2 * t) * kRampTop;
    return static_cast<std::uint32_t>(numerator / (l * l * l));
}

std::uint32_t queen_age_ramp(const World& w) {
    // Without a live queen there is no age to ramp, so capacity and the alate threshold fall back
    // to their base values.
    if (!queen_alive(w)) return 0;
    return queen_age_ramp_for_age(w.ants.age[w.queen_id.index]);
}

std::uint32_t granary_capacity(const World& w) {
    if (!queen_alive(w)) return kNoQueenCapacity;
    return (queen_age_ramp(w) * kGranaryPerRamp + kGranaryBase) / 200;
}

void run_hourly_jobs(World& w, TickContext& ctx) {
    if (!is_hourly_tick(w, ctx)) return;
    // Clearing every fed flag first means each larva can be tended again this hour.
    std::fill(w.brood.fed.begin(), w.brood.fed.end(), std::uint8_t{0});
    if (queen_alive(w)) queen_lays(w, ctx);
    // In winter the crops burn only at hours of the day divisible by 12. Watering and feeding
    // still run every hour.
    const bool winter_rest = w.site.clock.is_winter() && w.site.clock.hour_of_day() % 12 != 0;
    if (!winter_rest) burn_crops(w);
    water_ants(w);
    feed_from_stores(w);
    run_humidifiers(w);
    run_feeders(w);
    w.rebuild_nav();
    // Corpse pruning and ambient food belong to the whole site, so only the world that owns it
    // runs them.
    if (ctx.owns_site) {
        prune_old_corpses(w.site.corpses, w.ants);
        spawn_ambient_food(w, ctx);
    }
}

}  // namespace world

// Alates need summer outside winter, a clock at year 2 or later, enough ants and a granary above
// 199.
bool World::can_lay_alates() const {
    if (site.clock.is_winter()) return false;
    if (site.clock.season() != Season::Summer) return false;
    if (site.clock.units / kUnitsPerYear < kMinYearForAlates) return false;
    // A queen at full ramp needs (800 + 7,200) / 5 = 1,600 ants; a queenless colony needs 160.
    const std::uint32_t needed =
        world::queen_alive(*this) ? (800 + 4 * world::queen_age_ramp(*this)) / 5 : kAlateColonyNoQueen;
    if (ants.size() < needed) return false;
    return granary > kMinGranaryForAlates;
}

}  // namespace zorvane::sim
