/*
 * Checks the climate layers against values written out from their formulas. Fresh fields come from
 * new_for on a painted or filled grid; each test then sets a few tiles, runs one step and compares
 * exact floats. Temperature is checked bit for bit against a per-tile reference, and the
 * wrong-length checks are run as death tests that expect exit code 101 and the fatal message.
 */
#include "sim/site/climate_fields.hpp"

#include "sim/testing/grid_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::size_t W = WORLD_W;

using Scene = testing::StoneGrid;

// With the default Clock, so temperature comes only from the clock start unless a test passes
// another.
EnvironmentalFields fresh(const Grid& g, const Clock& clock = {}) {
    return EnvironmentalFields::new_for(g.tiles, g.moisture, clock);
}

Vec2f centre_of(std::size_t x, std::size_t y) { return {tile_centre(x), tile_centre(y)}; }

// Comparing bit patterns instead of values also catches −0 against 0 and NaN against NaN, which ==
// would treat as equal or unequal in the wrong way for a bit-for-bit claim.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The soil temperature written out tile by tile, straight from its definition.
float reference_layer_value(const SoilClimate& c, std::size_t i) {
    const auto y = static_cast<std::uint16_t>(i / W);
    const float g = std::exp(static_cast<float>(y) / -60.0f);
    // 13'296 is the surface-band end as a flat index. Rows 23 and 24 are tested below on either
    // side of it, and any difference from the code's band would show up as mismatches in the
    // thermal cases.
    const float h = (c.thermal && i < 13'296) ? weather::thermal_temp_offset(*c.thermal) : 0.0f;
    float t = 0.0f;
    if (c.surface_override) {
        t = (g * (*c.surface_override - 15.0f) + 15.0f) + h;
    } else {
        const float b = weather::biome_temp_offset(c.biome);
        const float w = weather::weather_temp_offset(c.weather);
        t = g * (b + w) + (h + environment::temp_at(c.clock, y));
    }
    return std::clamp((t - 14.0f) / 24.0f, -1.0f, 1.0f);
}

Clock clock_at(std::uint64_t units) {
    Clock c;
    c.units = units;
    return c;
}

TEST(EnvironmentalFields, ReseedStartsFromTheTilesAndTheClock) {
    Scene s;
    // Rows 0–9 are air and everything else stays stone from the scene. The three single tiles and
    // the wet one at row 100 sit next to stone at column 3 of the same row.
    s.paint(0, 0, W - 1, 9, Tile::Air)
        .at(5, 100, Tile::Tunnel)
        .at(6, 100, Tile::Chamber)
        .at(7, 100, Tile::Water);
    // Wetting only moisture shows it has no effect on the starting gases or stress, because the
    // organic load starts at 0.
    s.wet(8, 100, 0.9f);
    const Clock clock = clock_at(7'200);  // noon of the first day
    const EnvironmentalFields f = fresh(s.grid, clock);

    for (const auto* layer : {&f.temperature, &f.oxygen, &f.carbon_dioxide, &f.soil_stress, &f.organic_load,
             &f.microbial_pressure}) {
        EXPECT_EQ(layer->size(), kTileCount);
    }
    struct Case {
        const char* name;
        std::size_t x, y;
        float oxygen, soil_stress;
    };
    // Expected stress follows the open/packed split: open tiles get depth × 0.12 + 0.08 and the
    // rest get depth × 0.6 + 0.3. Water has base oxygen 0.32, below 0.5, so it takes the packed
    // branch.
    const Case cases[] = {
        {"surface air", 3, 0, 0.95f, 0.08f},
        {"stone at row 100", 3, 100, 0.08f, 100.0f / 312.0f * 0.6f + 0.3f},
        {"tunnel at row 100", 5, 100, 0.72f, 100.0f / 312.0f * 0.12f + 0.08f},
        {"chamber at row 100", 6, 100, 0.58f, 100.0f / 312.0f * 0.12f + 0.08f},
        {"water counts as packed ground", 7, 100, 0.32f, 100.0f / 312.0f * 0.6f + 0.3f},
        {"deepest stone", 553, 311, 0.08f, 311.0f / 312.0f * 0.6f + 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t i = flat_index(c.x, c.y);
        EXPECT_EQ(f.oxygen[i], c.oxygen);
        EXPECT_EQ(f.carbon_dioxide[i], (1.0f - c.oxygen) * 0.35f);
        EXPECT_EQ(f.soil_stress[i], c.soil_stress);
        EXPECT_EQ(f.organic_load[i], 0.0f);
        EXPECT_EQ(f.microbial_pressure[i], 0.0f);
        // The clock alone: no biome, weather or thermal term.
        const float t = environment::temp_at(clock, static_cast<std::uint16_t>(c.y));
        EXPECT_EQ(f.temperature[i], std::clamp((t - 14.0f) / 24.0f, -1.0f, 1.0f));
    }
    // Checks the formula against a number: 100/312 × 0.6 + 0.3 = 0.1923 + 0.3 ≈ 0.4923.
    EXPECT_NEAR(f.soil_stress[flat_index(3, 100)], 0.4923f, 0.0001f);
    // (1 − 0.95) × 0.35 = 0.0175 for surface air.
    EXPECT_NEAR(f.carbon_dioxide[flat_index(3, 0)], 0.0175f, 1e-7f);
}

TEST(EnvironmentalFields, RowTemperatureEqualsTheTileFormulaBitForBit) {
    Clock summer_afternoon = clock_at(1'296'000 + 14 * 600);
    Clock winter_night = clock_at(3 * 1'296'000 + 2 * 600);
    SoilClimate plain;
    SoilClimate heat;
    heat.clock = summer_afternoon;
    heat.biome = Biome::SandyHeath;
    heat.weather = WeatherKind::Heatwave;
    heat.thermal = ThermalEventType::Heatwave;
    SoilClimate cold = heat;
    cold.clock = winter_night;
    cold.biome = Biome::WoodlandEdge;
    cold.weather = WeatherKind::ColdSnap;
    cold.thermal = ThermalEventType::ColdSnap;
    SoilClimate rain;
    rain.biome = Biome::Wetland;
    rain.weather = WeatherKind::Rain;
    SoilClimate observed;
    observed.surface_override = 27.3f;
    SoilClimate observed_in_cold = cold;
    observed_in_cold.surface_override = -3.7f;
    SoilClimate scorching = heat;  // clamps at the top of the range
    scorching.surface_override = 60.0f;
    SoilClimate frozen = cold;  // and at the bottom
    frozen.surface_override = -40.0f;
    struct Case {
        const char* name;
        SoilClimate climate;
    };
    // The cases cover model paths with and without thermal events, and overrides both inside the
    // range and clamped at each end.
    const Case cases[] = {
        {"plain", plain},
        {"heatwave", heat},
        {"cold snap", cold},
        {"rain in a wetland", rain},
        {"override", observed},
        {"override during a cold snap", observed_in_cold},
        {"override clamped high", scorching},
        {"override clamped low", frozen},
    };
    // An all-stone grid is used because temperature depends only on the row and the climate, never
    // on the tiles.
    EnvironmentalFields f = fresh(Grid::filled(Tile::Stone));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.update_temperature(c.climate);
        std::size_t mismatches = 0;
        // Both the stored layer and soil_temperature_c → temperature_layer_value must equal the
        // reference on every tile; the counter adds up failures instead of reporting each one.
        for (std::size_t i = 0; i < kTileCount; ++i) {
            const float want = reference_layer_value(c.climate, i);
            mismatches += bits(f.temperature[i]) != bits(want);
            mismatches += bits(temperature_layer_value(soil_temperature_c(c.climate, i))) != bits(want);
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(EnvironmentalFields, OverrideAndThermalEventsShapeTheProfile) {
    SoilClimate observed;
    observed.clock = clock_at(1'296'000 + 5 * 600);
    observed.biome = Biome::SandyHeath;
    observed.weather = WeatherKind::Heatwave;
    // With an override of 15, g × (15 − 15) + 15 = 15 at every depth, giving (15 − 14)/24 = 1/24.
    // The heatwave weather and sandy biome are ignored because the override replaces the model,
    // and no thermal event is set.
    observed.surface_override = 15.0f;
    EnvironmentalFields f = fresh(Grid::filled(Tile::Stone));
    f.update_temperature(observed);
    for (const std::size_t y : {0u, 23u, 24u, 150u, 311u}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(f.temperature[flat_index(9, y)], 1.0f / 24.0f);  // whatever the depth
    }

    SoilClimate calm;
    calm.clock = clock_at(14 * 600);
    SoilClimate heatwave = calm;
    heatwave.thermal = ThermalEventType::Heatwave;
    SoilClimate cold_snap = calm;
    cold_snap.thermal = ThermalEventType::ColdSnap;
    // Rows 0 and 23 are the first and last band rows; each gets the full ±8 °C with no depth fade.
    for (const std::size_t y : {0u, 23u}) {
        SCOPED_TRACE(y);
        const std::size_t i = flat_index(40, y);
        EXPECT_NEAR(soil_temperature_c(heatwave, i) - soil_temperature_c(calm, i), 8.0f, 1e-5f);
        EXPECT_NEAR(soil_temperature_c(cold_snap, i) - soil_temperature_c(calm, i), -8.0f, 1e-5f);
    }
    const std::size_t below = flat_index(40, 24);
    // Row 24 is the first row below the band, so thermal events change nothing there.
    EXPECT_EQ(soil_temperature_c(heatwave, below), soil_temperature_c(calm, below));
    EXPECT_EQ(soil_temperature_c(cold_snap, below), soil_temperature_c(calm, below));
}

TEST(EnvironmentalFields, EveryKindRelaxesTowardItsBases) {
    Scene s;
    // One tile of each kind side by side on row 50, so each kind's base is checked by its table
    // entry.
    for (std::uint8_t k = 0; k < kTileKindCount; ++k) s.at(10 + k, 50, static_cast<Tile>(k));
    EnvironmentalFields f = fresh(s.grid);
    std::fill(f.oxygen.begin(), f.oxygen.end(), 0.0f);
    std::fill(f.carbon_dioxide.begin(), f.carbon_dioxide.end(), 1.0f);
    f.relax_gases(s.grid.tiles);
    for (std::uint8_t k = 0; k < kTileKindCount; ++k) {
        SCOPED_TRACE(static_cast<int>(k));
        const std::size_t i = flat_index(10 + k, 50);
        const float o = kBaseOxygen[k];
        // Starting from 0, oxygen moves a quarter of the way: a tunnel (0.72) ends at 0.18.
        EXPECT_EQ(f.oxygen[i], 0.0f + (o - 0.0f) * 0.25f);
        EXPECT_EQ(f.carbon_dioxide[i], 1.0f + ((1.0f - o) * 0.35f - 1.0f) * 0.25f);
    }
    std::fill(f.soil_stress.begin(), f.soil_stress.end(), 0.5f);
    // Empty food, corpse and ant spans isolate the settling: stress moves 3% of the way toward
    // 0.12 on open tiles or 0.72 elsewhere, e.g. 0.5 → 0.5066 on stone.
    f.update_soil_and_organic(s.grid.tiles, s.grid.moisture, {}, {}, {}, {});
    for (std::uint8_t k = 0; k < kTileKindCount; ++k) {
        SCOPED_TRACE(static_cast<int>(k));
        const float target = is_open(static_cast<Tile>(k)) ? 0.12f : 0.72f;
        EXPECT_EQ(f.soil_stress[flat_index(10 + k, 50)], 0.5f + (target - 0.5f) * 0.03f);
    }
    // At the base the gases stay put.
    EnvironmentalFields settled = fresh(s.grid);
    // Fields that are already at their bases are a fixed point of the relaxation.
    const EnvironmentalFields before = settled;
    settled.relax_gases(s.grid.tiles);
    EXPECT_EQ(settled.oxygen, before.oxygen);
    EXPECT_EQ(settled.carbon_dioxide, before.carbon_dioxide);
}

TEST(EnvironmentalFields, AntsBreatheAtTheirTiles) {
    struct Case {
        const char* name;
        std::vector<Vec2f> positions;
        std::vector<AntState> states;
        std::size_t x, y;
        float oxygen_before, co2_before;
        float oxygen_after, co2_after;
    };
    // Each breath takes 0.002 oxygen and adds 0.003 carbon dioxide. The cases cover repeated
    // breaths on one tile, clamping to [0, 1], the idle default past the end of the states, and
    // how positions map to tiles.
    const Case cases[] = {
        {"one ant", {centre_of(20, 30)}, {AntState::Idle}, 20, 30, 0.5f, 0.2f, 0.5f - 0.002f, 0.2f + 0.003f},
        {"two ants on one tile breathe twice", {centre_of(20, 30), centre_of(20, 30)},
            {AntState::Wander, AntState::Dig}, 20, 30, 0.5f, 0.2f, (0.5f - 0.002f) - 0.002f,
            (0.2f + 0.003f) + 0.003f},
        {"ventilating near the top is capped at 1", {centre_of(20, 30)}, {AntState::Ventilate}, 20, 30, 0.99f,
            0.02f, 1.0f, 0.0f},
        {"oxygen never below 0, co2 never above 1", {centre_of(20, 30)}, {AntState::Idle}, 20, 30, 0.001f,
            0.999f, 0.0f, 1.0f},
        {"an ant past the end of the states does not ventilate", {centre_of(20, 30), centre_of(20, 30)},
            {AntState::Idle}, 20, 30, 0.5f, 0.2f, (0.5f - 0.002f) - 0.002f, (0.2f + 0.003f) + 0.003f},
        {"negative and NaN positions breathe at the corner", {{-30.0f, std::nanf("")}}, {AntState::Idle}, 0,
            0, 0.5f, 0.2f, 0.5f - 0.002f, 0.2f + 0.003f},
        {"far positions are clamped to the last column and row", {{1.0e9f, 1.0e9f}}, {AntState::Idle}, 553,
            311, 0.5f, 0.2f, 0.5f - 0.002f, 0.2f + 0.003f},
        {"the tile is floor(v / 8)", {{8.0f * 20 + 7.9f, 8.0f * 30}}, {AntState::Idle}, 20, 30, 0.5f, 0.2f,
            0.5f - 0.002f, 0.2f + 0.003f},
    };
    const Grid g = Grid::filled(Tile::Tunnel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentalFields f = fresh(g);
        const std::size_t i = flat_index(c.x, c.y);
        // Only the ants' tile gets non-base values, so any change elsewhere would come from a
        // wrong tile index.
        f.oxygen[i] = c.oxygen_before;
        f.carbon_dioxide[i] = c.co2_before;
        const EnvironmentalFields before = f;
        f.breathe(c.positions, c.states);
        EXPECT_EQ(f.oxygen[i], c.oxygen_after);
        EXPECT_EQ(f.carbon_dioxide[i], c.co2_after);
        // Putting the tile back lets the whole-struct comparison catch a write to any other tile
        // or layer.
        f.oxygen[i] = before.oxygen[i];
        f.carbon_dioxide[i] = before.carbon_dioxide[i];
        EXPECT_EQ(f, before) << "only the ants' tile changes";
    }
}

TEST(EnvironmentalFields, ColoniesBreatheLikeOneConcatenatedList) {
    // Ants of both colonies share tiles (5,5) and (6,5) with mixed states, so the result depends
    // on order and on the per-ant state lookup.
    const std::vector<Vec2f> a = {centre_of(5, 5), centre_of(6, 5), centre_of(5, 5)};
    const std::vector<AntState> sa = {AntState::Ventilate, AntState::Hygiene, AntState::Idle};
    const std::vector<Vec2f> b = {centre_of(5, 5), centre_of(6, 5)};
    const std::vector<AntState> sb = {AntState::Idle, AntState::Ventilate};
    std::vector<Vec2f> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::vector<AntState> all_states = sa;
    all_states.insert(all_states.end(), sb.begin(), sb.end());

    Scene s;
    // The wet tile (6,5) with organic load 0.5 lets the Hygiene ant's cleaning show up in both the
    // load and the microbial pressure.
    s.paint(0, 0, 20, 20, Tile::Tunnel).wet(6, 5, 1.0f);
    EnvironmentalFields split = fresh(s.grid);
    split.organic_load[flat_index(6, 5)] = 0.5f;
    split.oxygen[flat_index(5, 5)] = 0.9f;
    EnvironmentalFields joined = split;
    const AntColumns colonies[] = {{a, sa}, {b, sb}};
    split.breathe(colonies);
    split.update_soil_and_organic(s.grid.tiles, s.grid.moisture, {}, {}, colonies);
    joined.breathe(all, all_states);
    joined.update_soil_and_organic(s.grid.tiles, s.grid.moisture, {}, {}, all, all_states);
    EXPECT_EQ(split, joined);
}

TEST(EnvironmentalFields, SoilAndOrganicStep) {
    Scene s;
    s.paint(0, 0, W - 1, 9, Tile::Air).at(30, 50, Tile::Tunnel).wet(30, 50, 0.8f).wet(31, 50, 0.8f);
    // (900, 900) lies off the grid and is expected on the last tile (553, 311).
    const std::vector<TileXY> food = {{30, 50}, {900, 900}};
    const std::vector<TileXY> corpses = {{30, 50}};
    // The second Hygiene ant stands in the air band at row 5, where a small load lets cleaning hit
    // the 0 floor: 0.1 × 0.999 − 0.18 < 0.
    const std::vector<Vec2f> ants = {centre_of(31, 50), centre_of(30, 5)};
    const std::vector<AntState> states = {AntState::Hygiene, AntState::Hygiene};

    EnvironmentalFields f = fresh(s.grid);
    const std::size_t tunnel = flat_index(30, 50);
    const std::size_t scrubbed = flat_index(31, 50);
    const std::size_t sky = flat_index(30, 5);
    const std::size_t corner = flat_index(553, 311);
    f.organic_load[tunnel] = 0.5f;
    f.organic_load[scrubbed] = 0.5f;
    f.organic_load[sky] = 0.1f;
    f.soil_stress[tunnel] = 0.9f;
    f.soil_stress[sky] = 0.9f;
    f.soil_stress[corner] = 0.1f;
    f.update_soil_and_organic(s.grid.tiles, s.grid.moisture, food, corpses, ants, states);

    // Tunnel and air are open (target 0.12); the corner is still stone (target 0.72).
    EXPECT_EQ(f.soil_stress[tunnel], 0.9f + (0.12f - 0.9f) * 0.03f);
    EXPECT_EQ(f.soil_stress[sky], 0.9f + (0.12f - 0.9f) * 0.03f);
    EXPECT_EQ(f.soil_stress[corner], 0.1f + (0.72f - 0.1f) * 0.03f);
    // Decay, then one food item and one corpse on the tile.
    EXPECT_EQ(f.organic_load[tunnel], std::min(std::min(0.5f * 0.999f + 0.08f, 1.0f) + 0.08f, 1.0f));
    // A food tile off the grid lands on the last column and row.
    EXPECT_EQ(f.organic_load[corner], 0.08f);
    // 0.5 × 0.999 − 0.18 = 0.3195: decay first, then one cleaning.
    EXPECT_EQ(f.organic_load[scrubbed], 0.5f * 0.999f - 0.18f);
    EXPECT_EQ(f.organic_load[sky], 0.0f) << "hygiene never drives the load below 0";
    EXPECT_EQ(f.microbial_pressure[tunnel], std::min(0.8f * f.organic_load[tunnel] * 1.25f, 1.0f));
    EXPECT_EQ(f.microbial_pressure[scrubbed], 0.8f * f.organic_load[scrubbed] * 1.25f);
    // The corner got organic matter but no moisture, so moisture × load is 0.
    EXPECT_EQ(f.microbial_pressure[corner], 0.0f) << "dry ground";
}

TEST(EnvironmentalFields, OrganicLoadUnderFoodConvergesToOne) {
    const Grid g = Grid::filled(Tile::Chamber);
    EnvironmentalFields f = fresh(g);
    const std::vector<TileXY> food = {{100, 100}};
    const std::size_t i = flat_index(100, 100);
    float last = 0.0f;
    // Each step adds 0.08 after a 0.1% decay, so the load climbs about 0.08 a step and hits the
    // cap of 1 well within 40 steps. The assertions show it never drops or overshoots on the way.
    for (int step = 0; step < 40; ++step) {
        f.update_soil_and_organic(g.tiles, g.moisture, food, {}, {}, {});
        ASSERT_GE(f.organic_load[i], last);
        ASSERT_LE(f.organic_load[i], 1.0f);
        last = f.organic_load[i];
    }
    EXPECT_EQ(last, 1.0f);
}

TEST(EnvironmentalFields, MicrobesGrowOnlyInWetDirtyTunnels) {
    struct Case {
        const char* name;
        Tile kind;
        float moisture, organic, pressure;
        float expected;
    };
    // Growth adds 0.01 only on tunnels or chambers with moisture at least 0.72 and load at least
    // 0.15, and stops at 0.6. The 0.7199 and 0.1499 cases sit just under those thresholds.
    const Case cases[] = {
        {"wet dirty tunnel", Tile::Tunnel, 0.8f, 0.2f, 0.3f, 0.3f + 0.01f},
        {"chambers too", Tile::Chamber, 0.72f, 0.15f, 0.0f, 0.01f},
        {"capped at 0.6", Tile::Tunnel, 0.9f, 0.9f, 0.595f, 0.6f},
        {"nothing at 0.6", Tile::Tunnel, 0.9f, 0.9f, 0.6f, 0.6f},
        {"too dry", Tile::Tunnel, 0.7199f, 0.9f, 0.3f, 0.3f},
        {"too clean", Tile::Tunnel, 0.9f, 0.1499f, 0.3f, 0.3f},
        {"open air", Tile::Air, 0.9f, 0.9f, 0.3f, 0.3f},
        {"wet soil", Tile::Clay, 0.9f, 0.9f, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.at(60, 60, c.kind).wet(60, 60, c.moisture);
        EnvironmentalFields f = fresh(s.grid);
        const std::size_t i = flat_index(60, 60);
        f.organic_load[i] = c.organic;
        f.microbial_pressure[i] = c.pressure;
        f.grow_microbes(s.grid.tiles, s.grid.moisture);
        EXPECT_EQ(f.microbial_pressure[i], c.expected);
    }
}

TEST(EnvironmentalFields, RestoreInstallsSavedLayersAsTheyAre) {
    EnvironmentalFields f = fresh(Grid::filled(Tile::Stone));
    std::vector<std::vector<float>> layers;
    // Distinct values 0.1 to 0.6 make a swapped or misplaced layer show up in the comparison.
    for (int n = 0; n < 6; ++n) layers.emplace_back(kTileCount, 0.1f * static_cast<float>(n + 1));
    f.restore(layers[0], layers[1], layers[2], layers[3], layers[4], layers[5]);
    std::vector<std::vector<float>> seen;
    EnvironmentalFields::visit_members(f, [&](const std::vector<float>& layer) { seen.push_back(layer); });
    EXPECT_EQ(seen, layers);
}

TEST(EnvironmentalFieldsDeathTest, SequencesOfTheWrongLengthAreFatal) {
    const Grid g = Grid::filled(Tile::Stone);
    // One entry short is the smallest length that must still fail.
    const std::vector<Tile> short_tiles(kTileCount - 1, Tile::Stone);
    const std::vector<float> short_layer(kTileCount - 1, 0.0f);
    EXPECT_EXIT(fresh(g).relax_gases(short_tiles), ::testing::ExitedWithCode(101),
        "tile sequence is not one entry per tile");
    EXPECT_EXIT(fresh(g).grow_microbes(g.tiles, short_layer), ::testing::ExitedWithCode(101),
        "moisture sequence is not one entry per tile");
    // The first restored layer is short while the other five are correct, so the layer check after
    // install must fire.
    EXPECT_EXIT(
        {
            EnvironmentalFields f = fresh(g);
            f.restore(
                short_layer, f.oxygen, f.carbon_dioxide, f.soil_stress, f.organic_load, f.microbial_pressure);
        },
        ::testing::ExitedWithCode(101), "environment layer is not one entry per tile");
    // kTileCount is the first flat index past the grid.
    EXPECT_EXIT((void)soil_temperature_c(SoilClimate{}, kTileCount), ::testing::ExitedWithCode(101),
        "soil temperature asked for a tile outside the grid");
}

}  // namespace
}  // namespace zorvane::sim
