#pragma once
// The six per-tile climate layers of a site (what ants sense and the overlays
// show) and the steps that advance them on the site tick's schedules.
//   fields.update_temperature(site.soil_climate(w)); fields.relax_gases(site.grid.tiles);
// Every layer and every per-tile span passed in holds kTileCount entries (else a
// fatal exit). The update steps never allocate.
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_bases.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

// Everything the soil temperature of a tile depends on besides its row.
struct SoilClimate {
    Clock clock{};
    Biome biome = Biome::Meadow;
    WeatherKind weather = WeatherKind::Clear;
    std::optional<ThermalEventType> thermal;  // the running heatwave or cold snap
    std::optional<float> surface_override;    // observed air temperature in °C; replaces the model
};

// Soil temperature in °C of the tile at a flat index (kTileCount or beyond is fatal).
[[nodiscard]] float soil_temperature_c(const SoilClimate& climate, std::size_t flat_index);
// A temperature in °C as the layer stores it: (t - 14) / 24 clamped to [-1, 1].
[[nodiscard]] float temperature_layer_value(float celsius);
// The temperature layer's value in each row (every tile of a row has its row's).
[[nodiscard]] std::array<float, WORLD_H> temperature_layer_by_row(const SoilClimate& climate);

// Members in record order: the layers are saved and hashed in this order.
struct EnvironmentalFields {
    std::vector<float> temperature;         // (°C - 14) / 24, in [-1, 1]
    std::vector<float> oxygen;              // [0, 1]
    std::vector<float> carbon_dioxide;      // [0, 1]
    std::vector<float> soil_stress;         // [0, 1]
    std::vector<float> organic_load;        // [0, 1]
    std::vector<float> microbial_pressure;  // [0, 1]

    // Zero layers, then reseed.
    [[nodiscard]] static EnvironmentalFields new_for(
        std::span<const Tile> tiles, std::span<const float> moisture, const Clock& clock);

    // Starting values from the tiles and the clock alone (no biome, weather or
    // thermal term in the temperature).
    void reseed(std::span<const Tile> tiles, std::span<const float> moisture, const Clock& clock);
    // As reseed, with the full soil temperature of the climate.
    void reseed_with_climate(
        std::span<const Tile> tiles, std::span<const float> moisture, const SoilClimate& climate);
    // Installs saved layers as they are.
    void restore(std::vector<float> temperature_layer, std::vector<float> oxygen_layer,
        std::vector<float> carbon_dioxide_layer, std::vector<float> soil_stress_layer,
        std::vector<float> organic_load_layer, std::vector<float> microbial_pressure_layer);

    // Step 1: every tile's temperature from the full soil temperature.
    void update_temperature(const SoilClimate& climate);
    // Step 2: oxygen and carbon dioxide a quarter of the way back to their bases.
    void relax_gases(std::span<const Tile> tiles);
    // Step 3: every ant breathes at its tile, in order; ventilating ants then
    // freshen it.
    void breathe(std::span<const AntColumns> colonies);
    void breathe(std::span<const Vec2f> positions, std::span<const AntState> states);
    // Step 4: soil stress settles, organic matter decays, food and corpses
    // (in table order) enrich their tiles, hygiene ants clean theirs, and the
    // microbial pressure follows moisture and organic load.
    void update_soil_and_organic(std::span<const Tile> tiles, std::span<const float> moisture,
        std::span<const TileXY> food_tiles, std::span<const TileXY> corpse_tiles,
        std::span<const AntColumns> colonies);
    void update_soil_and_organic(std::span<const Tile> tiles, std::span<const float> moisture,
        std::span<const TileXY> food_tiles, std::span<const TileXY> corpse_tiles,
        std::span<const Vec2f> positions, std::span<const AntState> states);
    // Step 5: wet, dirty tunnels and chambers breed microbes a little beyond
    // what step 4 gives them.
    void grow_microbes(std::span<const Tile> tiles, std::span<const float> moisture);

    // Every member in declared order; a new member stops the build at the binding.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [temperature, oxygen, carbon_dioxide, soil_stress, organic_load, microbial_pressure] = t;
        f(temperature);
        f(oxygen);
        f(carbon_dioxide);
        f(soil_stress);
        f(organic_load);
        f(microbial_pressure);
    }

    friend bool operator==(const EnvironmentalFields&, const EnvironmentalFields&) = default;
};

}  // namespace zorvane::sim
