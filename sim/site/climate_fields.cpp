/*
 * Keeps the six per-tile climate layers of a site and advances them. Construction (new_for,
 * reseed, reseed_with_climate) or restore fills every layer; then the update steps change them in
 * place. Temperature is worked out once per row and copied along each row, while gases, soil and
 * organic matter are changed per tile by the climate kernels and by the listed ants, food and
 * corpses. Every public step first checks that each layer and input span it touches has kTileCount
 * entries and exits through core::fatal otherwise, so a kernel never reads or writes past a layer.
 */
#include "sim/site/climate_fields.hpp"

#include "sim/site/climate_kernels.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace zorvane::sim {

namespace {

using climate::ant_tile_index;
using climate::has_state;
using climate::item_tile_index;
using climate::kind_bytes;

constexpr char kLayerFault[] = "environment layer is not one entry per tile";
constexpr char kTileFault[] = "tile sequence is not one entry per tile";
constexpr char kMoistureFault[] = "moisture sequence is not one entry per tile";

// Each check has its own message, so a fatal exit names which input had the wrong length.
void require_tiles(std::span<const Tile> tiles) {
    if (tiles.size() != kTileCount) core::fatal(kTileFault);
}
void require_moisture(std::span<const float> moisture) {
    if (moisture.size() != kTileCount) core::fatal(kMoistureFault);
}
void require_layer(const std::vector<float>& layer) {
    if (layer.size() != kTileCount) core::fatal(kLayerFault);
}

// Depth fade of the day, season, biome and weather swings: a scale of 60 rows.
float depth_fade(std::uint32_t row) { return std::exp(static_cast<float>(row) / -60.0f); }

// The soil model for one row; the thermal term only reaches tiles in the surface band.
float soil_temperature_of_row(const SoilClimate& c, std::uint32_t row, bool in_surface_band) {
    // Row 0 gets the full swing (1.0); at row 60 it is e^-1 ≈ 0.37, and the deepest rows keep only
    // a few percent of it.
    const float g = depth_fade(row);
    // The thermal offset is added without depth fade, so a heatwave or cold snap moves every band
    // row by the same amount and leaves rows below the band untouched.
    const float h = (in_surface_band && c.thermal) ? weather::thermal_temp_offset(*c.thermal) : 0.0f;
    // An override pins row 0 at the observed temperature and pulls deeper rows toward 15 °C: an
    // override of 15 gives 15 °C at every depth, and 27.3 gives about 19.4 at row 60.
    if (c.surface_override) return (g * (*c.surface_override - 15.0f) + 15.0f) + h;
    const float b = weather::biome_temp_offset(c.biome);
    const float w = weather::weather_temp_offset(c.weather);
    // The clock's own temperature for the row is taken as it is, while only the biome and weather
    // offsets fade with depth.
    return g * (b + w) + (h + environment::temp_at(c.clock, static_cast<std::uint16_t>(row)));
}

// The temperature of a tile depends only on its row (the surface band is whole
// rows), so a layer is one value per row, written out along the row.
void fill_rows(std::vector<float>& layer, const std::array<float, WORLD_H>& by_row) {
    // Assumes the layer already has kTileCount entries; every caller has sized or checked it
    // first.
    float* out = layer.data();
    for (std::uint32_t y = 0; y < WORLD_H; ++y) {
        std::fill_n(out + static_cast<std::size_t>(y) * WORLD_W, WORLD_W, by_row[y]);
    }
}

// Starting gases, soil stress and organic matter; sizes every layer.
void reseed_all_but_temperature(
    EnvironmentalFields& f, std::span<const Tile> tiles, std::span<const float> moisture) {
    require_tiles(tiles);
    require_moisture(moisture);
    // resize instead of assign keeps this usable on a default-built or restored struct. Every
    // layer except temperature is then overwritten below, and temperature is overwritten by the
    // caller.
    EnvironmentalFields::visit_members(f, [](std::vector<float>& layer) { layer.resize(kTileCount); });
    for (std::size_t i = 0; i < kTileCount; ++i) {
        const float o = base_oxygen(tiles[i]);
        // Depth runs from 0 on the top row to 311/312 on the last one.
        const float depth = static_cast<float>(i / WORLD_W) / 312.0f;
        f.oxygen[i] = o;
        f.carbon_dioxide[i] = (1.0f - o) * 0.35f;
        // Tiles with base oxygen above 0.5 (open air, tunnel, chamber) start with little stress.
        // Any other kind starts higher, e.g. stone at row 100 is 100/312 × 0.6 + 0.3 ≈ 0.492.
        f.soil_stress[i] = o > 0.5f ? depth * 0.12f + 0.08f : std::min(depth * 0.6f + 0.3f, 1.0f);
        f.organic_load[i] = 0.0f;
        // This is the same moisture × load × 1.25 rule, capped at 1, that step 4 applies. Here the
        // load was just set to 0, so the pressure starts at 0.
        f.microbial_pressure[i] = std::min(moisture[i] * f.organic_load[i] * 1.25f, 1.0f);
    }
}

}  // namespace

float soil_temperature_c(const SoilClimate& climate, std::size_t flat_index) {
    if (flat_index >= kTileCount) core::fatal("soil temperature asked for a tile outside the grid");
    const auto row = static_cast<std::uint32_t>(flat_index / WORLD_W);
    // The band test uses the flat index, and the row-based fill uses y < kSurfaceRows; both must
    // describe the same rows for the layer to match this function tile by tile.
    return soil_temperature_of_row(climate, row, flat_index < kSurfaceBandEnd);
}

// For example 15 °C becomes 1/24. The range ends at 38 °C (1) and −10 °C (−1), and anything beyond
// is clamped.
float temperature_layer_value(float celsius) { return std::clamp((celsius - 14.0f) / 24.0f, -1.0f, 1.0f); }

EnvironmentalFields EnvironmentalFields::new_for(
    std::span<const Tile> tiles, std::span<const float> moisture, const Clock& clock) {
    EnvironmentalFields f;
    // Starting from zeroed layers means nothing is left from a default-built struct before reseed
    // runs.
    visit_members(f, [](std::vector<float>& layer) { layer.assign(kTileCount, 0.0f); });
    f.reseed(tiles, moisture, clock);
    return f;
}

void EnvironmentalFields::reseed(
    std::span<const Tile> tiles, std::span<const float> moisture, const Clock& clock) {
    reseed_all_but_temperature(*this, tiles, moisture);
    // Only the clock enters here, so biome, weather, thermal events and overrides have no effect
    // until update_temperature or reseed_with_climate runs.
    std::array<float, WORLD_H> by_row{};
    for (std::uint32_t y = 0; y < WORLD_H; ++y) {
        by_row[y] = temperature_layer_value(environment::temp_at(clock, static_cast<std::uint16_t>(y)));
    }
    fill_rows(temperature, by_row);
}

void EnvironmentalFields::reseed_with_climate(
    std::span<const Tile> tiles, std::span<const float> moisture, const SoilClimate& climate) {
    reseed_all_but_temperature(*this, tiles, moisture);
    update_temperature(climate);
}

void EnvironmentalFields::restore(std::vector<float> temperature_layer, std::vector<float> oxygen_layer,
    std::vector<float> carbon_dioxide_layer, std::vector<float> soil_stress_layer,
    std::vector<float> organic_load_layer, std::vector<float> microbial_pressure_layer) {
    temperature = std::move(temperature_layer);
    oxygen = std::move(oxygen_layer);
    carbon_dioxide = std::move(carbon_dioxide_layer);
    soil_stress = std::move(soil_stress_layer);
    organic_load = std::move(organic_load_layer);
    microbial_pressure = std::move(microbial_pressure_layer);
    // The layers are installed first and checked after, so a wrong-sized saved layer ends the
    // program instead of being resized or padded.
    visit_members(*this, [](const std::vector<float>& layer) { require_layer(layer); });
}

std::array<float, WORLD_H> temperature_layer_by_row(const SoilClimate& climate) {
    std::array<float, WORLD_H> by_row{};
    for (std::uint32_t y = 0; y < WORLD_H; ++y) {
        // Both the band test and the layer scaling are shared with soil_temperature_c, so the
        // layer equals that function applied to any tile of the row, bit for bit.
        by_row[y] = temperature_layer_value(soil_temperature_of_row(climate, y, y < kSurfaceRows));
    }
    return by_row;
}

void EnvironmentalFields::update_temperature(const SoilClimate& climate) {
    require_layer(temperature);
    fill_rows(temperature, temperature_layer_by_row(climate));
}

void EnvironmentalFields::relax_gases(std::span<const Tile> tiles) {
    require_tiles(tiles);
    require_layer(oxygen);
    require_layer(carbon_dioxide);
    // The tile kinds are passed to the kernel as raw bytes, one per tile, beside the two gas
    // layers it updates in place.
    climate::relax_gases_kernel<kTileCount>(kind_bytes(tiles), oxygen.data(), carbon_dioxide.data());
}

void EnvironmentalFields::breathe(std::span<const AntColumns> colonies) {
    require_layer(oxygen);
    require_layer(carbon_dioxide);
    // Colonies are taken in span order and ants in column order, so several colonies give the same
    // result as one concatenated list. Breaths on one tile add up one after another.
    for (const AntColumns& c : colonies) {
        for (std::size_t j = 0; j < c.positions.size(); ++j) {
            // ant_tile_index clamps the position onto the grid, so negative, NaN or far-off
            // positions still name a valid tile.
            const std::size_t i = ant_tile_index(c.positions[j]);
            climate::breathe_at(oxygen[i], carbon_dioxide[i], has_state(c, j, AntState::Ventilate));
        }
    }
}

void EnvironmentalFields::breathe(std::span<const Vec2f> positions, std::span<const AntState> states) {
    // Wraps a single colony so both overloads share one loop.
    const AntColumns one[1] = {{positions, states}};
    breathe(one);
}

void EnvironmentalFields::update_soil_and_organic(std::span<const Tile> tiles,
    std::span<const float> moisture, std::span<const TileXY> food_tiles, std::span<const TileXY> corpse_tiles,
    std::span<const AntColumns> colonies) {
    require_tiles(tiles);
    require_moisture(moisture);
    require_layer(soil_stress);
    require_layer(organic_load);
    require_layer(microbial_pressure);
    // Settling runs first; it also decays the organic load, so enrichment and cleaning act on the
    // decayed value.
    climate::settle_soil_kernel<kTileCount>(kind_bytes(tiles), soil_stress.data(), organic_load.data());
    // Each entry enriches once: duplicates, or a food item and a corpse on the same tile, enrich
    // that tile more than once. Off-grid tiles are clamped onto the grid.
    for (const TileXY t : food_tiles) climate::enrich_organic(organic_load[item_tile_index(t)]);
    for (const TileXY t : corpse_tiles) climate::enrich_organic(organic_load[item_tile_index(t)]);
    // Cleaning comes after enrichment, so a hygiene ant on a food tile removes part of that step's
    // food.
    for (const AntColumns& c : colonies) {
        for (std::size_t j = 0; j < c.positions.size(); ++j) {
            if (has_state(c, j, AntState::Hygiene))
                climate::clean_organic(organic_load[ant_tile_index(c.positions[j])]);
        }
    }
    // Runs last so the pressure follows the load after decay, enrichment and cleaning.
    climate::microbial_pressure_kernel<kTileCount>(
        moisture.data(), organic_load.data(), microbial_pressure.data());
}

void EnvironmentalFields::update_soil_and_organic(std::span<const Tile> tiles,
    std::span<const float> moisture, std::span<const TileXY> food_tiles, std::span<const TileXY> corpse_tiles,
    std::span<const Vec2f> positions, std::span<const AntState> states) {
    const AntColumns one[1] = {{positions, states}};
    update_soil_and_organic(tiles, moisture, food_tiles, corpse_tiles, one);
}

void EnvironmentalFields::grow_microbes(std::span<const Tile> tiles, std::span<const float> moisture) {
    require_tiles(tiles);
    require_moisture(moisture);
    require_layer(organic_load);
    require_layer(microbial_pressure);
    climate::grow_microbes_kernel<kTileCount>(
        kind_bytes(tiles), moisture.data(), organic_load.data(), microbial_pressure.data());
}

}  // namespace zorvane::sim
