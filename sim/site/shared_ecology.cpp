/*
 * Advances the state shared by every colony on a site. begin_tick runs once per tick, but only on
 * unit boundaries: it moves the clock one unit and runs each climate layer step on its own
 * schedule of unit indices. advance_hourly_weather_state runs at the end of the same tick and
 * steps the wind, storm, thermal event and observed-temperature winter once per hour. Forced
 * weather, whether set through set_forced_weather or matched from observed records in
 * begin_offline_hour, replaces the natural weather wherever current_weather is read, and the
 * hourly update then holds the storm and thermal machines still. advance_offline_hour replays a
 * whole hour in one climate pass, and spawn_ambient_food_in scatters food near nests from
 * stateless site_sample_u32 draws.
 */
#include "sim/site/shared_ecology.hpp"

#include "sim/grid/moves.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

namespace zorvane::sim {

namespace {

// Six hours of clock units. The tests move the clock 600 units per hour, so 3,600 units is six
// hours. This gates the weather moisture step on clock.units, not on the tick.
constexpr std::uint64_t kUnitsPerSixHours = 3'600;

// Surface items wanted per hour, by biome.
std::uint32_t ambient_food_of(Biome biome) {
    // Each biome maps to the count one nest wants. The switch covers all four kinds and has no
    // default, so any other value falls through to the fatal call. The death test expects that
    // call to end the run with exit code 101.
    switch (biome) {
        case Biome::Meadow:
            return 30;
        case Biome::WoodlandEdge:
            return 35;
        case Biome::SandyHeath:
            return 22;
        case Biome::Wetland:
            return 28;
    }
    core::fatal("biome outside the known kinds");
}

// A storm counts as rain for waterlogging, whatever kind the sky reads.
bool is_raining(WeatherKind w, bool storm_active) { return w == WeatherKind::Rain || storm_active; }

// Start of the UTC hour holding s, in wrapping arithmetic (the clock's own
// seconds wrap, so the extremes must not overflow here either).
std::int64_t hour_start_of(std::int64_t s) {
    // Floor division. C++ truncates toward zero, so a negative remainder means the quotient must
    // step down one. Example: s = -1800 gives q = 0 with remainder -1800, so q becomes -1 and the
    // result is -3600. The product is taken in unsigned arithmetic, so an extreme q wraps instead
    // of overflowing a signed value.
    std::int64_t q = s / 3'600;
    if (s % 3'600 < 0) q -= 1;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(q) * 3'600u);
}

// A forced weather holds the sky still: no storm, no heat or cold event, and
// none in the outlook.
void calm_for_forced_weather(SharedEcology& site) {
    // Clears both event machines and puts the outlook back at its no-storm value of 1. The wind is
    // left to the caller: the hourly update sets it, and set_forced_weather leaves it until the
    // next hour.
    site.storm_active = false;
    site.thermal_active = false;
    site.storm_remaining = 0;
    site.thermal_type = kNoThermalEvent;
    site.thermal_remaining = 0;
    site.storm_outlook = 1.0f;
}

}  // namespace

SharedEcology SharedEcology::from_grid(std::uint64_t seed, Grid grid) {
    SharedEcology site;
    site.grid = std::move(grid);
    site.seed = seed;
    site.biome = weather::biome_of_seed(seed);
    // new_for builds the layers from the grid and the default clock. The reseed below then
    // recomputes them through soil_climate, so a fresh site's layers equal what
    // reseed_environment_fields gives, as the from_grid test checks.
    site.fields = EnvironmentalFields::new_for(site.grid.tiles, site.grid.moisture, site.clock);
    // A fresh site has no forced weather, thermal event or override, so the full
    // recomputation uses the natural weather alone.
    site.reseed_environment_fields();
    // Both waterlogging vectors hold one entry per tile. waterlogged_at and the hourly
    // waterlogging pass index them by flat tile index.
    site.waterlogged.assign(kTileCount, 0);
    site.waterlog_counters.assign(kTileCount, 0);
    return site;
}

WeatherKind SharedEcology::current_weather() const {
    // forced_weather holds a WeatherKind as a byte, with kNoForcedWeather meaning none. Any other
    // value is cast straight back.
    if (forced_weather != kNoForcedWeather) return static_cast<WeatherKind>(forced_weather);
    return environment::weather_at(seed, biome, clock);
}

SoilClimate SharedEcology::soil_climate(WeatherKind weather) const {
    SoilClimate c;
    c.clock = clock;
    c.biome = biome;
    c.weather = weather;
    // The event is passed on only while it is active and holds a real type. A cleared or stale
    // type byte therefore never reaches the soil model.
    if (thermal_active && thermal_type < kNoThermalEvent)
        c.thermal = static_cast<ThermalEventType>(thermal_type);
    c.surface_override = surface_temperature_override;
    return c;
}

void SharedEcology::reseed_environment_fields() {
    fields.reseed_with_climate(grid.tiles, grid.moisture, soil_climate(current_weather()));
}

void SharedEcology::begin_tick(std::span<const Vec2f> positions, std::span<const AntState> states) {
    const AntColumns one[1] = {{positions, states}};
    begin_tick(one);
}

void SharedEcology::begin_tick(std::span<const AntColumns> colonies) {
    // Off a unit boundary (tick not a multiple of unit_ticks) the whole site is left untouched.
    // The fifty-nine-of-sixty test checks this member by member.
    if (!on_unit_boundary()) return;
    // The clock moves before the moisture step, so that step sees the new count. Example: units
    // 3,599 becoming 3,600 lands on a six-hour boundary and wets or dries the upper rows in that
    // same tick. Moisture therefore follows clock.units, while every other step follows the tick's
    // unit index k.
    clock.units = core::sat_add(clock.units, std::uint64_t{1});
    apply_weather_moisture();
    const WeatherKind w = current_weather();
    // Schedule by unit index k: temperature and gases every 16th unit, breathing every 2nd, and
    // soil and organic load every 64th. The soil step sits under the even check because 64 is
    // even. Waterlogging runs once an hour and microbes every 64th unit. k = 0 runs all of them; k
    // = 16 runs temperature, gases and breathing.
    const std::uint64_t k = unit_index();
    if (k % 16 == 0) {
        fields.update_temperature(soil_climate(w));
        fields.relax_gases(grid.tiles);
    }
    if (k % 2 == 0) {
        fields.breathe(colonies);
        if (k % 64 == 0) {
            fields.update_soil_and_organic(grid.tiles, grid.moisture, foods.tile, corpses.tile, colonies);
        }
    }
    if (k % kUnitsPerHour == 0) {
        weather::update_waterlogging(waterlogged, waterlog_counters, grid.moisture, grid.tiles,
            is_raining(w, storm_active), scratch->waterlogging);
    }
    // Microbes grow after the soil step, so their growth lands on the freshly recomputed pressure
    // and not on the old one.
    if (k % 64 == 0) fields.grow_microbes(grid.tiles, grid.moisture);
}

void SharedEcology::advance_hourly_weather_state() {
    const std::uint64_t k = unit_index();
    // Off the hour nothing changes, not even the wind that forced weather would otherwise set.
    if (k % kUnitsPerHour != 0) return;

    // Any clock mode other than invented, given an air temperature override, feeds a running mean
    // that decides winter. The invented calendar keeps its own winter.
    if (clock.mode != kClockInvented && surface_temperature_override) {
        float v = *surface_temperature_override;
        // The count stops at kObservedHoursCap. Once a week of hours has been counted, each new
        // reading moves the mean by 1/168 of its distance from it.
        observed_hours = std::min(core::sat_add(observed_hours, std::uint16_t{1}), kObservedHoursCap);
        if (observed_temperature_mean) {
            const float m = *observed_temperature_mean;
            // Incremental mean: m + (v - m) / n. Example: a mean of 12 after one hour and a
            // reading of 8 give (8 - 12) / 2 + 12 = 10. With no mean yet, the first reading
            // becomes the mean directly.
            v = (v - m) / static_cast<float>(observed_hours) + m;
        }
        observed_temperature_mean = v;
        // Leaving winter takes a warmer mean than entering it, so a mean that
        // hovers near the line does not flip the season every hour.
        const bool was_winter = (clock.winter_override & 1u) != 0;
        // Example: a mean of 10.32 stays winter if it already was winter, since it is below 10.5.
        // It would not start winter, since it is not below 10.0.
        clock.winter_override = (was_winter ? v < 10.5f : v < 10.0f) ? kWinterAlways : kWinterNever;
    }

    if (forced_weather != kNoForcedWeather) {
        calm_for_forced_weather(*this);
        // Under forced weather the wind is fixed: 0.8 when forced to Wind, still air otherwise.
        // The return then skips the storm and thermal machines.
        wind = forced_weather == static_cast<std::uint8_t>(WeatherKind::Wind) ? 0.8f : 0.0f;
        return;
    }

    const std::uint64_t hour_index = k / kUnitsPerHour;
    {
        // A fresh generator per hour, seeded from the site seed and the hour in wrapping unsigned
        // arithmetic, makes the drift depend only on the hour, not on earlier draws. The drift (2u
        // - 1) * 0.15 is added to the previous wind and the sum clamped to [-1, 1].
        core::SimRng rng = core::SimRng::from_seed(seed + 111 - 200 * hour_index);
        const float u = rng.unit_f32();
        wind = std::clamp((2.0f * u - 1.0f) * 0.15f + wind, -1.0f, 1.0f);
    }

    const auto hour = static_cast<std::uint32_t>(hour_index % 24);
    if (storm_active) {
        storm_outlook = 0.55f;
        // An active storm renews to the full kStormUnits whenever the draw hits again. Otherwise
        // it loses an hour, and it ends on the hour whose remaining count was at most one hour.
        // Example: 2,400 runs 1,800, 1,200, 600, then 0, ending on the fourth hour.
        if (weather::should_storm_start(seed, k, hour)) {
            storm_remaining = kStormUnits;
        } else {
            const std::uint32_t before = storm_remaining;
            storm_remaining = core::sat_sub(before, static_cast<std::uint32_t>(kUnitsPerHour));
            if (before <= kUnitsPerHour) storm_active = false;
        }
    } else {
        storm_outlook = 1.0f;
        // Looks up to six hours ahead for the nearest storm start. The outlook falls linearly from
        // 0.925 (six hours away) to 0.55 (one hour away), that is 1 - 0.45 * (7 - i) / 6. A storm
        // starting this hour is decided after the scan, so it does not lower this hour's outlook.
        for (std::uint64_t i = 1; i <= 6; ++i) {
            const std::uint64_t ahead = k + kUnitsPerHour * i;
            const auto ahead_hour = static_cast<std::uint32_t>((ahead / kUnitsPerHour) % 24);
            if (weather::should_storm_start(seed, ahead, ahead_hour)) {
                storm_outlook = (static_cast<float>(i - 1) / -6.0f + 1.0f) * -0.45f + 1.0f;
                break;
            }
        }
        if (weather::should_storm_start(seed, k, hour)) {
            storm_active = true;
            storm_remaining = kStormUnits;
        }
    }

    // The same countdown as the storm, but with no renewal. The else keeps an event that just
    // ended from restarting in the same hour; a new one may start the next hour.
    if (thermal_active) {
        const std::uint32_t before = thermal_remaining;
        thermal_remaining = core::sat_sub(before, static_cast<std::uint32_t>(kUnitsPerHour));
        if (before <= kUnitsPerHour) {
            thermal_active = false;
            thermal_type = kNoThermalEvent;
        }
    } else if (const auto t = weather::should_thermal_event_start(seed, k, hour)) {
        thermal_active = true;
        thermal_type = static_cast<std::uint8_t>(*t);
        thermal_remaining = kThermalUnits;
    }
}

void SharedEcology::set_forced_weather(std::optional<WeatherKind> weather) {
    // Forcing calms the event machines at once, while clearing the force leaves them as they are.
    // Either way the temperature layer is recomputed now rather than at the next 16th unit.
    forced_weather = weather ? static_cast<std::uint8_t>(*weather) : kNoForcedWeather;
    if (weather) calm_for_forced_weather(*this);
    fields.update_temperature(soil_climate(current_weather()));
}

std::uint32_t SharedEcology::site_sample_u32(std::uint64_t key, std::uint64_t index) const {
    // Mixes the key, the index, the site seed and the tick, so the same call within one tick
    // always gives the same value. The generator is made fresh here, so no shared random state
    // advances. Only the low 32 bits of its first draw are returned.
    const std::uint64_t x = std::rotl(key, 11) ^ (index * core::kGoldenGamma) ^ seed ^ std::rotl(tick, 17);
    core::SimRng rng = core::SimRng::from_seed(x);
    return static_cast<std::uint32_t>(rng.draw_u64());
}

AmbientFoodReport SharedEcology::spawn_ambient_food_in(
    std::span<const TileXY> nests, std::uint16_t playable_width) {
    AmbientFoodReport report;
    // Nothing is placed and an empty report is returned when there is no playable width, no nest,
    // or the feature is off. Rain, wind and a cold snap do the same just below.
    if (playable_width == 0 || nests.empty() || !ambient_food_enabled) return report;
    const WeatherKind w = current_weather();
    if (w == WeatherKind::Rain || w == WeatherKind::Wind || w == WeatherKind::ColdSnap) return report;

    const std::uint32_t per_nest = ambient_food_of(biome);
    // The hour goes into the high bits of the draw index, so each hour draws
    // fresh positions.
    const std::uint64_t hours = clock.units / kUnitsPerHour;
    // The hour count moves above the low twelve bits. It saturates to the maximum instead of
    // wrapping when the shift would lose bits.
    const std::uint64_t hour_base = hours > (std::numeric_limits<std::uint64_t>::max() >> 12)
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : hours << 12;
    // The rightmost column is the playable width clamped to the grid width, so a width past the
    // grid still ends at the grid's last column.
    const std::int64_t last_column =
        static_cast<std::int64_t>(std::min<std::uint32_t>(playable_width, WORLD_W)) - 1;
    const auto column_of = [last_column](
                               std::int64_t x) { return std::clamp<std::int64_t>(x, 0, last_column); };

    // The ceiling holds per window, not for the site: once the items by one nest (or by a
    // nest whose colony died out) filled a site-wide ceiling, no food fell by any other.
    // Each nest in turn wants the biome's count, less what its window lacks room for; the
    // attempts go round the nests that still want food.
    std::array<std::uint32_t, kMaxAmbientNests> wanted{};
    // Nests past kMaxAmbientNests are neither counted in the target nor served.
    const std::size_t nest_count = std::min(nests.size(), kMaxAmbientNests);
    for (std::size_t k = 0; k < nest_count; ++k) {
        const std::int64_t x0 = column_of(std::int64_t{nests[k].x} - kAmbientFoodReach);
        const std::int64_t x1 = column_of(std::int64_t{nests[k].x} + kAmbientFoodReach);
        std::size_t lying = 0;
        // Items count toward a window by column alone, in any row.
        for (const TileXY t : foods.tile) lying += (t.x >= x0 && t.x <= x1) ? 1 : 0;
        // Example: 125 items in a meadow nest's window leave room for 15, fewer than the biome's
        // 30, so the nest wants 15. With 140 or more items it wants none.
        wanted[k] = lying >= kAmbientFoodCeiling
                        ? 0
                        : std::min(per_nest, static_cast<std::uint32_t>(kAmbientFoodCeiling - lying));
        report.target = core::sat_add(report.target, wanted[k]);
    }
    // Each wanted item allows twenty attempts. The loop below stops at this limit even if nothing
    // could be placed.
    const std::uint32_t limit = core::sat_mul(report.target, 20u);

    std::array<std::uint32_t, kMaxAmbientNests> placed{};
    std::uint32_t made = 0;  // attempts so far, unsaturated by the report
    // Attempts go round the nests in turn. A nest that already has what it wants is skipped
    // without spending an attempt. The loop ends once the total target is placed or the attempt
    // limit is spent.
    for (std::uint64_t n = 1; report.placed < report.target && made < limit; ++n) {
        const std::size_t k = static_cast<std::size_t>((n - 1) % nest_count);
        if (placed[k] >= wanted[k]) continue;
        ++made;
        report.attempts = core::sat_add(report.attempts, 1u);
        const TileXY nest = nests[k];
        // Each attempt takes two draw indices past the hour base: d for the column and d + 1 for
        // the kind.
        const std::uint64_t d =
            core::sat_add(hour_base, core::sat_mul(std::uint64_t{2}, std::uint64_t{made}));
        const std::uint32_t r = site_sample_u32(kAmbientFoodKey, d);
        // r % 111 minus the reach gives an offset in [-55, 55] around the nest. Clamping then
        // piles any out-of-range draw onto the edge column.
        const auto x = static_cast<std::uint32_t>(column_of(
            static_cast<std::int64_t>(nest.x) + static_cast<std::int64_t>(r % 111) - kAmbientFoodReach));

        const std::optional<std::uint32_t> row = surface_row(grid, x);
        if (!row) {
            report.no_surface = core::sat_add(report.no_surface, 1u);
            continue;
        }
        const TileXY spot{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(*row)};
        // A surface tile with no foothold, or one already holding food, ends the attempt unused.
        // Only an empty tile with a foothold takes an item.
        if (!behavior::is_clinging(grid, spot.x, spot.y)) {
            report.no_foothold = core::sat_add(report.no_foothold, 1u);
        } else if (std::find(foods.tile.begin(), foods.tile.end(), spot) != foods.tile.end()) {
            report.occupied = core::sat_add(report.occupied, 1u);
        } else {
            const std::uint32_t kind_draw = site_sample_u32(kAmbientFoodKey, d + 1);
            // A kind draw divisible by 6 gives an insect, one draw in six; every other draw gives
            // a seed.
            foods.add(spot.x, spot.y, kind_draw % 6 == 0 ? FoodKind::Insect : FoodKind::Seed);
            report.placed = core::sat_add(report.placed, 1u);
            placed[k] += 1;
        }
    }
    return report;
}

void SharedEcology::advance_offline_hour(std::span<const Vec2f> positions, std::span<const AntState> states) {
    const AntColumns one[1] = {{positions, states}};
    advance_offline_hour(one);
}

void SharedEcology::advance_offline_hour(std::span<const AntColumns> colonies) {
    // The clock, tick and observed weather move first. The weather read below is then the matched
    // observation for the new hour, and the moisture step sees the new unit count.
    begin_offline_hour();
    // The moisture change, the temperature, the gases and breathing, soil and organic
    // load, waterlogging and microbes of a whole hour, in one pass.
    const WeatherKind weather = current_weather();
    const ClimateHourSite layers{grid, fields, waterlogged, waterlog_counters, foods.tile, corpses.tile,
        soil_climate(weather), weather == WeatherKind::Rain || storm_active, scratch->climate_hour,
        scratch->waterlogging};
    run_climate_hour(layers, colonies, weather_moisture_step());
    // Runs last, after begin_offline_hour has moved the tick by a whole hour of units, in the same
    // order as begin_tick followed by the hourly update.
    advance_hourly_weather_state();
}

void SharedEcology::begin_offline_hour() {
    // Both counters saturate at their maximum rather than wrapping.
    clock.units = core::sat_add(clock.units, kUnitsPerHour);
    if (clock.mode != kClockInvented) {
        // Local wall seconds minus the UTC offset give UTC seconds, computed in wrapping unsigned
        // arithmetic. Example: local 1,699,999,200 at offset 60 (an hour east) gives
        // 1,699,995,600.
        const std::int64_t s =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(clock.wall_seconds()) -
                                      static_cast<std::uint64_t>(clock.utc_offset_minutes) * 60u);
        const std::int64_t hour_start = hour_start_of(s);
        // When several records share the hour, the first one wins. With no match, the forced
        // weather and the override stay as they were.
        const auto match = std::find_if(observed_weather.begin(), observed_weather.end(),
            [&](const ObservedWeatherHour& h) { return h.hour_start == hour_start; });
        if (match != observed_weather.end()) {
            forced_weather = static_cast<std::uint8_t>(match->weather);
            surface_temperature_override = match->air_temperature;
        }
    }
    // One offline hour moves the tick by an hour's units times ticks per unit. Example: 600 * 60 =
    // 36,000 at sixty ticks per unit.
    tick = core::sat_add(tick, core::sat_mul(kUnitsPerHour, unit_ticks()));
}

std::optional<weather::MoistureStep> SharedEcology::weather_moisture_step() const {
    // Acts only on exact multiples of 3,600 clock units. The step's kind comes from the current
    // weather and the biome.
    if (clock.units % kUnitsPerSixHours != 0) return std::nullopt;
    return weather::moisture_step(current_weather(), biome);
}

void SharedEcology::apply_weather_moisture() {
    // The step covers rows 0 up to kMoistenedRows.
    if (const std::optional<weather::MoistureStep> step = weather_moisture_step())
        weather::apply_moisture_step(grid.moisture, grid.tiles, *step, 0, weather::kMoistenedRows);
}

}  // namespace zorvane::sim
