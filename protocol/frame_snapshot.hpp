#pragma once
// The immutable view of the active colony's world after one runner step: every reader
// (status, snapshot and tile tools, cards, observers) works from it, never from the world.
//   const protocol::FrameSnapshot& f = *frame;  float m = f.fields.moisture[y * f.world.width + x];
// Planes and lists are shared buffers: a frame may hand the very same buffer to the next
// one, so never cast the constness away. Planes are row-major over width × height.
#include "protocol/entity_ref.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"
#include "core/encoding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zorvane::protocol {

// The thirteen per-tile planes, over the playable area. The first ten follow OverlayField
// 0..9; activity and topology_depth are OverlayField 11 and 12.
struct FieldViews {
    Plane moisture;
    Plane temperature;  // (°C − 14) / 24
    Plane oxygen;
    Plane carbon_dioxide;
    Plane soil_stress;
    Plane organic_load;
    Plane microbial_pressure;
    Plane pheromone_trail;
    Plane pheromone_alarm;
    Plane pheromone_nest;
    Plane activity;
    Plane topology_depth;
    FlagPlane waterlogged;  // 1 = waterlogged
};
template <core::RecordOf<FieldViews> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [moisture, temperature, oxygen, carbon_dioxide, soil_stress, organic_load, microbial_pressure,
        pheromone_trail, pheromone_alarm, pheromone_nest, activity, topology_depth, waterlogged] = r;
    v(moisture);
    v(temperature);
    v(oxygen);
    v(carbon_dioxide);
    v(soil_stress);
    v(organic_load);
    v(microbial_pressure);
    v(pheromone_trail);
    v(pheromone_alarm);
    v(pheromone_nest);
    v(activity);
    v(topology_depth);
    v(waterlogged);
}

inline constexpr std::uint16_t kSpeciesProfileVersion = 5;
inline constexpr std::uint8_t kTileSizePx = 8;
inline constexpr std::uint8_t kMaxAntsPerTile = 4;

struct WorldView {
    SharedString species;             // "lasius-niger"
    SharedSlice<TileMaterial> tiles;  // width × height, row-major
    std::uint32_t colony_id = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t species_profile_version = kSpeciesProfileVersion;
    std::uint8_t tile_size_px = kTileSizePx;
    std::uint8_t max_ants_per_tile = kMaxAntsPerTile;
    BiomeView biome = BiomeView::Meadow;
};
template <core::RecordOf<WorldView> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [species, tiles, colony_id, width, height, species_profile_version, tile_size_px, max_ants_per_tile,
        biome] = r;
    v(species);
    v(tiles);
    v(colony_id);
    v(width);
    v(height);
    v(species_profile_version);
    v(tile_size_px);
    v(max_ants_per_tile);
    v(biome);
}

// The colony's lifetime statistics beyond eggs, workers, deaths and food, in the order
// of its statistics record (soil moved first, food spoiled last).
inline constexpr std::size_t kColonyStatisticsCount = 19;

struct FrameSnapshot {
    WorldView world;
    SharedSlice<AntView> ants;  // the active colony's in table order, then each parked colony's
    SharedSlice<PredatorView> predators;
    SharedSlice<BroodView> brood;  // active colony, then parked colonies
    SharedSlice<ItemView> items;   // foods, corpses, placed upgrades, alates
    FieldViews fields;
    SharedSlice<RivalSummary> rivals;               // by colony id
    SharedSlice<RivalPheromones> rival_pheromones;  // by colony id
    SharedSlice<PresentationEvent> events;          // at most 64, oldest first
    SharedSlice<TileRect> dirty_tiles;              // newest changed tiles (at most 64), one-tile rectangles
    std::uint64_t tick = 0;
    std::uint64_t revision = 0;  // the runner's step counter at publication
    std::uint64_t clock_units = 0;
    float moon_phase = 0.0f;  // 0 ≤ phase < 1
    float wind = 0.0f;
    float storm_outlook = 0.0f;
    float surface_temperature_c = 0.0f;
    std::uint16_t day_of_year = 0;
    std::uint16_t year = 0;
    std::uint8_t hour_of_day = 0;
    WeatherView weather = WeatherView::Clear;
    SeasonView season = SeasonView::Spring;
    std::uint8_t daylight_phase = 0;  // 0 morning, 1 day, 2 evening, 3 night
    bool thermal_active = false;
    bool storm_active = false;
    std::uint64_t eggs_laid = 0;
    std::uint64_t workers_born = 0;
    std::uint64_t deaths = 0;
    std::uint64_t food_gathered = 0;
    std::array<std::uint64_t, kColonyStatisticsCount> colony_statistics{};
    std::uint32_t population = 0;
    std::uint32_t queen_maturity = 0;  // 200 .. 2000 by the queen's age
    std::uint32_t granary = 0;
    std::uint32_t observation_points = 0;
    std::uint32_t owned_upgrades = 0;  // bit (kind − 1) per owned upgrade kind
    std::uint32_t winters_survived = 0;
    float queen_reproductive_condition = 0.0f;
    float entrance_moisture = 0.0f;  // mean over the 25 × 25 tiles around the entrance
    std::uint32_t entrance_water_tiles = 0;
    std::uint16_t placed_upgrades = 0;
    bool queen_alive = false;
};
template <core::RecordOf<FrameSnapshot> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [world, ants, predators, brood, items, fields, rivals, rival_pheromones, events, dirty_tiles, tick,
        revision, clock_units, moon_phase, wind, storm_outlook, surface_temperature_c, day_of_year, year,
        hour_of_day, weather, season, daylight_phase, thermal_active, storm_active, eggs_laid, workers_born,
        deaths, food_gathered, colony_statistics, population, queen_maturity, granary, observation_points,
        owned_upgrades, winters_survived, queen_reproductive_condition, entrance_moisture,
        entrance_water_tiles, placed_upgrades, queen_alive] = r;
    v(world);
    v(ants);
    v(predators);
    v(brood);
    v(items);
    v(fields);
    v(rivals);
    v(rival_pheromones);
    v(events);
    v(dirty_tiles);
    v(tick);
    v(revision);
    v(clock_units);
    v(moon_phase);
    v(wind);
    v(storm_outlook);
    v(surface_temperature_c);
    v(day_of_year);
    v(year);
    v(hour_of_day);
    v(weather);
    v(season);
    v(daylight_phase);
    v(thermal_active);
    v(storm_active);
    v(eggs_laid);
    v(workers_born);
    v(deaths);
    v(food_gathered);
    v(colony_statistics);
    v(population);
    v(queen_maturity);
    v(granary);
    v(observation_points);
    v(owned_upgrades);
    v(winters_survived);
    v(queen_reproductive_condition);
    v(entrance_moisture);
    v(entrance_water_tiles);
    v(placed_upgrades);
    v(queen_alive);
}

// How frames are held and handed on: one immutable frame, many readers.
using SharedFrame = std::shared_ptr<const FrameSnapshot>;

}  // namespace zorvane::protocol
