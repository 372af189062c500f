#pragma once
// Everything about a site that no single colony owns: the ground and its climate
// layers, loose food, corpses and predators, waterlogging, the clock and the
// weather state, and the operations that advance them.
//   site.begin_tick(ants.position, ants.state);  /* colony work */
//   if (site.on_unit_boundary()) site.advance_hourly_weather_state();  /* then tick + 1 */
// Whoever advances the environment calls both, in that order, once per tick. The
// climate steps never allocate once the first hourly update has sized the scratch.
#include "sim/grid/chamber_count.hpp"
#include "sim/grid/search_orders.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/site/climate_hour.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/standing_room.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/predators.hpp"
#include "core/kept.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

// One observed hour supplied by the host of a Real world.
struct ObservedWeatherHour {
    std::int64_t hour_start = 0;  // Unix seconds (UTC) of the start of the hour
    WeatherKind weather = WeatherKind::Clear;
    float air_temperature = 0.0f;  // °C

    friend bool operator==(const ObservedWeatherHour&, const ObservedWeatherHour&) = default;
};

// What one ambient-food pass wanted and how each attempt ended; counters saturate.
struct AmbientFoodReport {
    std::uint32_t target = 0;
    std::uint32_t attempts = 0;
    std::uint32_t placed = 0;
    std::uint32_t no_surface = 0;   // the drawn column had no surface row
    std::uint32_t no_foothold = 0;  // nothing to hold on to at its surface tile
    std::uint32_t occupied = 0;     // a food item already lay there

    friend bool operator==(const AmbientFoodReport&, const AmbientFoodReport&) = default;
};

// Working storage of the hourly waterlogging pass and the offline climate hour. Not state:
// the site keeps it (core::Kept), so a copy starts empty and every two compare equal.
struct SiteScratch {
    weather::WaterloggingScratch waterlogging;
    ClimateHourScratch climate_hour;
};

// What the site keeps from tick to tick that its ground (and the playable area asked about)
// alone decides, so that a count or a search after a few changed tiles costs a few tiles.
// Caches, not state: never hashed or saved, started afresh by a copy and by a load, and each
// answers for whatever grid it is handed, exactly as if it worked the answer out anew.
struct SiteCaches {
    ChamberCount chambers;                 // the end of each colony's tick
    behavior::SearchOrders search_orders;  // the bounded searches of the ant phase
    StandingRoom standing_room;            // the crowd spreads, each colony's and the site's
};

// Ambient food falls within this many columns either side of a nest, and stops falling by a
// nest once that window holds kAmbientFoodCeiling items.
inline constexpr std::int64_t kAmbientFoodReach = 55;
inline constexpr std::size_t kAmbientFoodCeiling = 140;
// Nests one call serves; a site holds fewer colonies than this, and any past it get none.
inline constexpr std::size_t kMaxAmbientNests = 8;
inline constexpr std::uint64_t kAmbientFoodKey = 0x0A11B13E5EEDC0DEull;
// Clock units a storm and a thermal event last from their start.
inline constexpr std::uint32_t kStormUnits = 2'400;
inline constexpr std::uint32_t kThermalUnits = 21'600;
// Hours of observed temperatures the running mean remembers.
inline constexpr std::uint16_t kObservedHoursCap = 168;

// Members in declared order (the working scratch and the caches last, outside the state).
struct SharedEcology {
    Grid grid;
    EnvironmentalFields fields;
    Foods foods;
    Corpses corpses;
    Predators predators;
    std::vector<std::uint8_t> waterlogged;         // kTileCount entries, 1 = waterlogged
    std::vector<std::uint32_t> waterlog_counters;  // kTileCount entries
    std::vector<ObservedWeatherHour> observed_weather;
    std::optional<float> surface_temperature_override;  // °C; replaces the soil model
    std::optional<float> observed_temperature_mean;     // °C
    Clock clock;
    std::uint64_t seed = 0;
    std::uint64_t tick = 0;
    std::uint64_t ticks_per_unit = 1;  // 0 is read as 1
    std::uint32_t storm_remaining = 0;
    float wind = 0.0f;  // [-1, 1]
    std::uint32_t thermal_remaining = 0;
    float storm_outlook = 1.0f;
    std::uint16_t observed_hours = 0;
    bool ambient_food_enabled = true;
    bool storm_active = false;
    bool thermal_active = false;
    std::uint8_t thermal_type = kNoThermalEvent;
    Biome biome = Biome::Meadow;
    std::uint8_t forced_weather = kNoForcedWeather;
    core::Kept<SiteScratch> scratch;
    core::Kept<SiteCaches> caches;

    // A fresh site over a generated grid: the seed's biome, layers computed
    // from the grid and the natural weather, everything else empty or zero.
    [[nodiscard]] static SharedEcology from_grid(std::uint64_t seed, Grid grid);

    // Start of a tick: on a unit boundary the clock moves one unit and each
    // climate step runs on its own schedule of unit indices.
    void begin_tick(std::span<const Vec2f> positions, std::span<const AntState> states);
    // The same with one entry per colony, in the order the ants breathe.
    void begin_tick(std::span<const AntColumns> colonies);
    // End of a tick, before the counter moves: the hourly storm, thermal, wind
    // and winter updates (nothing between hours).
    void advance_hourly_weather_state();
    void set_forced_weather(std::optional<WeatherKind> weather);
    // A draw fixed by the site, its tick, the key and the index; consumes nothing.
    [[nodiscard]] std::uint32_t site_sample_u32(std::uint64_t key, std::uint64_t index) const;
    // Scatters this hour's ambient food on the surface near the nests, each nest's window
    // filled on its own: food lying by another nest does not keep a nest short.
    AmbientFoodReport spawn_ambient_food_in(std::span<const TileXY> nests, std::uint16_t playable_width);
    // One whole hour in one go, each climate step once (offline catch-up): the clock,
    // tick and observed weather move (begin_offline_hour), every per-tile layer takes the
    // hour in one pass (run_climate_hour), then the hourly weather state.
    void advance_offline_hour(std::span<const Vec2f> positions, std::span<const AntState> states);
    void advance_offline_hour(std::span<const AntColumns> colonies);
    void begin_offline_hour();
    // Rain wets and heat dries the upper 96 rows, and other weather lets dried soil
    // recover, on six-hour boundaries only.
    void apply_weather_moisture();
    // The step apply_weather_moisture takes now; none off the six-hour boundaries.
    [[nodiscard]] std::optional<weather::MoistureStep> weather_moisture_step() const;
    // All six layers from scratch with the site's full state.
    void reseed_environment_fields();

    // The forced weather, else the natural weather of the moment.
    [[nodiscard]] WeatherKind current_weather() const;
    [[nodiscard]] std::uint64_t unit_ticks() const { return ticks_per_unit == 0 ? 1 : ticks_per_unit; }
    // The unit count the climate schedule and the hourly draws use.
    [[nodiscard]] std::uint64_t unit_index() const { return tick / unit_ticks(); }
    [[nodiscard]] bool on_unit_boundary() const { return tick % unit_ticks() == 0; }
    // The soil model's inputs under a weather: biome, thermal event, override.
    [[nodiscard]] SoilClimate soil_climate(WeatherKind weather) const;
    // Whether tile (x, y) is flagged waterlogged; never off the grid or past the flags.
    [[nodiscard]] bool waterlogged_at(std::uint64_t x, std::uint64_t y) const {
        if (x >= WORLD_W || y >= WORLD_H) return false;
        const std::size_t i = flat_index(x, y);
        return i < waterlogged.size() && waterlogged[i] != 0;
    }

    friend bool operator==(const SharedEcology&, const SharedEcology&) = default;
};

}  // namespace zorvane::sim
