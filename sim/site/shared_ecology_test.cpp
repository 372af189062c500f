/*
 * Tests SharedEcology by driving it directly. Sites are built from generated or painted grids,
 * forced weather and searched-for seeds pin the natural draws, and probe tiles let each climate
 * step be seen on its own. Tick-level runs go through run_ticks: begin_tick, then the hourly
 * update on unit boundaries, then the tick moves, the order the header asks for. The offline hour
 * is checked on its own and against a reference that runs each step in sequence. Throughout, the
 * tests take an hour as 600 clock units.
 */
#include "sim/site/shared_ecology.hpp"

#include "sim/site/worldgen.hpp"
#include "sim/testing/grid_painter.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::size_t W = WORLD_W;
constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ull;

using Scene = testing::StoneGrid;

// Sky in rows 0..9 over stone: every column's surface row is 9, with a foothold.
Scene flat_ground() {
    Scene s;
    s.paint(0, 0, W - 1, 9, Tile::Air);
    return s;
}

std::uint64_t find_seed(const std::function<bool(std::uint64_t)>& wanted) {
    // Tries seeds in order and returns the first the predicate accepts. After two million misses
    // it records a failure and returns 0, so the calling test still runs.
    for (std::uint64_t s = 1; s < 2'000'000; ++s) {
        if (wanted(s)) return s;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

bool storm_starts(std::uint64_t seed, std::uint64_t k) {
    // Mirrors the hour of day the site computes, at 600 units per hour. With one tick per unit, k
    // is both the unit index and the unit the draw uses.
    return weather::should_storm_start(seed, k, static_cast<std::uint32_t>((k / 600) % 24));
}

Vec2f centre_of(std::size_t x, std::size_t y) { return {tile_centre(x), tile_centre(y)}; }

// Drives the site the way a colony tick that owns the environment does.
void run_ticks(SharedEcology& site, std::uint64_t n, std::span<const AntColumns> ants) {
    // Each tick runs begin_tick, then the hourly update on a unit boundary only, then moves the
    // tick. The hourly update therefore reads the tick before it moves.
    for (std::uint64_t i = 0; i < n; ++i) {
        site.begin_tick(ants);
        if (site.on_unit_boundary()) site.advance_hourly_weather_state();
        site.tick = core::sat_add(site.tick, std::uint64_t{1});
    }
}

const Grid& generated_grid() {
    // Generated once and shared; each test copies it into its own site.
    static const Grid grid = [] {
        const std::array<TileXY, 2> nests = {TileXY{140, 40}, TileXY{400, 60}};
        return worldgen::generate_with_nests_in(kSeed, nests, std::nullopt);
    }();
    return grid;
}

// A fresh site has every table empty, the clock and counters at their defaults, the seed's biome
// and no forced weather.
TEST(SharedEcology, FromGridStartsAsTabled) {
    const SharedEcology site = SharedEcology::from_grid(kSeed, generated_grid());
    EXPECT_EQ(site.grid, generated_grid());
    EXPECT_EQ(site.foods, Foods{});
    EXPECT_EQ(site.corpses, Corpses{});
    EXPECT_EQ(site.predators, Predators{});
    EXPECT_EQ(site.waterlogged, std::vector<std::uint8_t>(kTileCount, 0));
    EXPECT_EQ(site.waterlog_counters, std::vector<std::uint32_t>(kTileCount, 0));
    EXPECT_TRUE(site.observed_weather.empty());
    EXPECT_FALSE(site.surface_temperature_override);
    EXPECT_FALSE(site.observed_temperature_mean);
    EXPECT_EQ(site.clock, Clock{});
    EXPECT_EQ(site.clock.mode, kClockInvented);
    EXPECT_EQ(site.clock.winter_override, kWinterAuto);
    EXPECT_EQ(site.seed, kSeed);
    EXPECT_EQ(site.tick, 0u);
    EXPECT_EQ(site.ticks_per_unit, 1u);
    EXPECT_EQ(site.storm_remaining, 0u);
    EXPECT_EQ(site.wind, 0.0f);
    EXPECT_EQ(site.thermal_remaining, 0u);
    EXPECT_EQ(site.storm_outlook, 1.0f);
    EXPECT_EQ(site.observed_hours, 0u);
    EXPECT_TRUE(site.ambient_food_enabled);
    EXPECT_FALSE(site.storm_active);
    EXPECT_FALSE(site.thermal_active);
    EXPECT_EQ(site.thermal_type, kNoThermalEvent);
    EXPECT_EQ(site.biome, weather::biome_of_seed(kSeed));
    EXPECT_EQ(site.forced_weather, kNoForcedWeather);

    // The layers are the full recomputation under the natural weather.
    SharedEcology again = site;
    // Clearing the layers and reseeding must reproduce from_grid's layers exactly.
    again.fields = EnvironmentalFields{};
    again.reseed_environment_fields();
    EXPECT_EQ(again.fields, site.fields);
    const WeatherKind w = environment::weather_at(kSeed, site.biome, site.clock);
    // Expected temperature by row: the biome and weather offsets decay with depth as exp(-y / 60)
    // on top of the clock model's temperature, so row 0 takes them whole.
    for (const std::size_t y : {0u, 23u, 24u, 200u}) {
        SCOPED_TRACE(y);
        const float b = weather::biome_temp_offset(site.biome);
        const float t = std::exp(static_cast<float>(y) / -60.0f) * (b + weather::weather_temp_offset(w)) +
                        (0.0f + environment::temp_at(site.clock, static_cast<std::uint16_t>(y)));
        // The stored value must equal temperature_layer_value of the expected temperature exactly,
        // not merely nearly.
        EXPECT_EQ(site.fields.temperature[flat_index(77, y)], temperature_layer_value(t));
    }
}

TEST(SharedEcology, FreshMeadowUnderClearSkies) {
    // A meadow seed whose natural weather at the default clock is clear, so neither the biome nor
    // the weather adds an offset.
    const std::uint64_t seed = find_seed([](std::uint64_t s) {
        return weather::biome_of_seed(s) == Biome::Meadow &&
               environment::weather_at(s, Biome::Meadow, Clock{}) == WeatherKind::Clear;
    });
    Scene s = flat_ground();
    const SharedEcology site = SharedEcology::from_grid(seed, s.grid);
    ASSERT_EQ(site.biome, Biome::Meadow);
    ASSERT_EQ(site.current_weather(), WeatherKind::Clear);
    EXPECT_EQ(site.fields.oxygen[flat_index(30, 2)], 0.95f);
    // 0.0175 is (1 - 0.95) * 0.35, the same relation Probe uses to set the breath tile's carbon
    // dioxide beside oxygen at 0.95.
    EXPECT_NEAR(site.fields.carbon_dioxide[flat_index(30, 2)], 0.0175f, 1e-7f);
    EXPECT_NEAR(site.fields.soil_stress[flat_index(30, 100)], 0.4923f, 1e-4f);
    // Meadow and Clear add nothing: the model alone.
    const float t0 = environment::temp_at(site.clock, 0);
    EXPECT_EQ(site.fields.temperature[flat_index(30, 0)], temperature_layer_value(t0));
}

TEST(SharedEcology, ReseedFollowsAChosenBiomeAndOverride) {
    SharedEcology site = SharedEcology::from_grid(kSeed, generated_grid());
    // Forcing Clear removes the weather offset, leaving the heath's 2.5 to decay with depth down
    // to row 10.
    site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
    site.biome = Biome::SandyHeath;
    site.reseed_environment_fields();
    const float g = std::exp(10.0f / -60.0f);
    const float want = g * (2.5f + 0.0f) + (0.0f + environment::temp_at(site.clock, 10));
    EXPECT_EQ(site.fields.temperature[flat_index(300, 10)], temperature_layer_value(want));

    // With an override the soil model is replaced, so rows 10 and 300 take the same layer value.
    site.surface_temperature_override = 15.0f;
    site.reseed_environment_fields();
    EXPECT_EQ(site.fields.temperature[flat_index(300, 10)], 1.0f / 24.0f);
    EXPECT_EQ(site.fields.temperature[flat_index(300, 300)], 1.0f / 24.0f);
}

// Which steps a begin_tick ran, told apart by probes each step alone disturbs.
enum Step : unsigned {
    // Each bit names one step; run() ORs in the bit of every probe that changed.
    kClockStep = 1,
    kMoistureStep = 2,
    kTemperatureStep = 4,
    kGasStep = 8,
    kBreathStep = 16,
    kSoilStep = 32,
    kWaterlogStep = 64,
    kMicrobeStep = 128,
};
constexpr unsigned kEveryClimateStep =
    kTemperatureStep | kGasStep | kBreathStep | kSoilStep | kWaterlogStep | kMicrobeStep;

// One probe tile per step, each placed where only that step can change it, so the returned bits
// show exactly which steps ran.
struct Probe {
    SharedEcology site;
    std::vector<Vec2f> positions = {centre_of(300, 5)};
    std::vector<AntState> states = {AntState::Idle};

    // Flat indices written as row * W + column.
    static constexpr std::size_t kTemperature = 20 * W + 20;  // any tile
    static constexpr std::size_t kGas = 100 * W + 200;        // stone, no ant
    static constexpr std::size_t kBreath = 5 * W + 300;       // the ant's air tile
    static constexpr std::size_t kSoil = 100 * W + 400;       // stone
    static constexpr std::size_t kWaterlog = 100 * W + 450;   // stone, never exposed
    static constexpr std::size_t kMicrobe = 50 * W + 100;     // wet, dirty tunnel
    static constexpr std::size_t kMoisture = 0 * W + 500;     // sky in the top row

    // tick and ticks_per_unit choose the unit index begin_tick sees. units_before is the clock's
    // count before the tick, and it alone decides the six-hour moisture step.
    explicit Probe(std::uint64_t ticks_per_unit, std::uint64_t tick, std::uint64_t units_before) {
        Scene s = flat_ground();
        s.at(100, 50, Tile::Tunnel).wet(100, 50, 0.8f);
        site = SharedEcology::from_grid(kSeed, s.grid);
        site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Rain);  // lets the moisture step act
        site.ticks_per_unit = ticks_per_unit;
        site.tick = tick;
        site.clock.units = units_before;
        EnvironmentalFields& f = site.fields;
        f.temperature[kTemperature] = 5.0f;  // no computed value lies outside [-1, 1]
        f.oxygen[kGas] = 0.5f;
        f.oxygen[kBreath] = 0.95f;  // at its base: relaxing leaves it alone
        f.carbon_dioxide[kBreath] = (1.0f - 0.95f) * 0.35f;
        f.organic_load[kSoil] = 0.5f;
        site.waterlog_counters[kWaterlog] = 5;
        f.organic_load[kMicrobe] = 0.2f;
        f.microbial_pressure[kMicrobe] = 0.3f;
        // Row 0 is air, which the forced rain wets on a six-hour boundary.
        site.grid.moisture[kMoisture] = 0.5f;
    }

    unsigned run() {
        // The whole site is copied before the tick for the clock and carbon dioxide comparisons.
        const SharedEcology before = site;
        site.begin_tick(positions, states);
        const EnvironmentalFields& f = site.fields;
        unsigned ran = 0;
        if (site.clock.units != before.clock.units) ran |= kClockStep;
        if (site.grid.moisture[kMoisture] != 0.5f) ran |= kMoistureStep;
        if (f.temperature[kTemperature] != 5.0f) ran |= kTemperatureStep;
        if (f.oxygen[kGas] != 0.5f) ran |= kGasStep;
        if (f.carbon_dioxide[kBreath] != before.fields.carbon_dioxide[kBreath]) ran |= kBreathStep;
        if (f.organic_load[kSoil] != 0.5f) ran |= kSoilStep;
        if (site.waterlog_counters[kWaterlog] != 5) ran |= kWaterlogStep;
        // Growth adds 0.01 on top of whatever the soil step recomputed.
        const float recomputed =
            std::min(site.grid.moisture[kMicrobe] * f.organic_load[kMicrobe] * 1.25f, 1.0f);
        // When the soil step ran, the base is its recomputation: moisture times organic load times
        // 1.25, capped at 1. Otherwise it is the 0.3 the probe set. Growth is then expected to add
        // 0.01, capped at 0.6.
        const float base = (ran & kSoilStep) ? recomputed : 0.3f;
        if (f.microbial_pressure[kMicrobe] != base) ran |= kMicrobeStep;
        if (ran & kMicrobeStep) {
            EXPECT_EQ(f.microbial_pressure[kMicrobe], std::min(base + 0.01f, 0.6f));
        }
        return ran;
    }
};

TEST(SharedEcology, BeginTickRunsEachStepOnItsOwnSchedule) {
    struct Case {
        const char* name;
        std::uint64_t ticks_per_unit, tick, units_before;
        unsigned expected;
    };
    // The tick 0 case starts the clock at 3,599, so the tick that moves it to 3,600 also crosses a
    // six-hour boundary. At 60 ticks per unit the unit is tick / 60, so tick 960 is unit 16. Unit
    // 9,600 is a multiple of 16, 64 and 600 at once. Unit 600 is a multiple of neither 16 nor 64.
    const Case cases[] = {
        {"tick 0 runs every step", 1, 0, 3'599, kClockStep | kMoistureStep | kEveryClimateStep},
        {"an odd unit only moves the clock", 1, 1, 0, kClockStep},
        {"even units breathe", 1, 2, 0, kClockStep | kBreathStep},
        {"every 16th unit: temperature and gases", 1, 16, 0,
            kClockStep | kTemperatureStep | kGasStep | kBreathStep},
        {"every 64th unit: soil and microbes too", 1, 64, 0,
            kClockStep | kTemperatureStep | kGasStep | kBreathStep | kSoilStep | kMicrobeStep},
        {"every 600th unit: waterlogging", 1, 600, 0, kClockStep | kBreathStep | kWaterlogStep},
        {"unit 9600 runs every climate step", 1, 9'600, 0, kClockStep | kEveryClimateStep},
        {"moisture follows the clock's units, not the tick", 1, 1, 3'599, kClockStep | kMoistureStep},
        {"60 ticks per unit: tick 59 does nothing", 60, 59, 3'599, 0},
        {"60 ticks per unit: tick 60 is unit 1", 60, 60, 0, kClockStep},
        {"60 ticks per unit: tick 960 is unit 16", 60, 960, 0,
            kClockStep | kTemperatureStep | kGasStep | kBreathStep},
        {"60 ticks per unit: tick 0 runs everything", 60, 0, 0, kClockStep | kEveryClimateStep},
        {"0 ticks per unit counts as 1", 0, 16, 0, kClockStep | kTemperatureStep | kGasStep | kBreathStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p(c.ticks_per_unit, c.tick, c.units_before);
        EXPECT_EQ(p.run(), c.expected);
    }
}

TEST(SharedEcology, FiftyNineOfSixtyTicksLeaveTheSiteAlone) {
    // Tick 0 moves the clock from 0 to 1. Ticks 1 to 59 must each leave every member equal, and
    // tick 60 is the next unit, moving the clock to 2.
    Probe p(60, 0, 0);
    const std::vector<AntColumns> ants = {{p.positions, p.states}};
    SharedEcology& site = p.site;
    site.begin_tick(ants);
    for (std::uint64_t t = 1; t < 60; ++t) {
        site.tick = t;
        const SharedEcology before = site;
        site.begin_tick(ants);
        ASSERT_EQ(site, before) << "tick " << t;
    }
    site.tick = 60;
    site.begin_tick(ants);
    EXPECT_EQ(site.clock.units, 2u);
}

TEST(SharedEcology, WithoutAntsTheClimateStepsStillRun) {
    Probe p(1, 64, 0);
    // With no ants, breathing changes nothing at the probe, so its bit is missing even on an even
    // unit. Unit 64 is not an hour, so waterlogging does not run either.
    p.positions.clear();
    p.states.clear();
    const unsigned ran = p.run();
    EXPECT_EQ(ran, kClockStep | kTemperatureStep | kGasStep | kSoilStep | kMicrobeStep);
}

TEST(SharedEcology, SeveralColoniesTickLikeTheirConcatenatedColumns) {
    core::SimRng rng = core::SimRng::from_seed(7);
    // Ants scattered around each nest, cycling through every state in turn.
    const auto make_ants = [&](std::size_t n, std::uint16_t nest_x, std::vector<Vec2f>& pos,
                               std::vector<AntState>& st) {
        for (std::size_t i = 0; i < n; ++i) {
            const float dx = rng.unit_f32() * 160.0f - 80.0f;
            const float dy = rng.unit_f32() * 60.0f;
            pos.push_back({tile_centre(nest_x) + dx * 8.0f, tile_centre(30) + dy * 8.0f});
            st.push_back(static_cast<AntState>(i % kAntStateCount));
        }
    };
    std::vector<Vec2f> pa, pb;
    std::vector<AntState> sa, sb;
    make_ants(150, 140, pa, sa);
    make_ants(120, 400, pb, sb);
    std::vector<Vec2f> pall = pa;
    pall.insert(pall.end(), pb.begin(), pb.end());
    std::vector<AntState> sall = sa;
    sall.insert(sall.end(), sb.begin(), sb.end());

    SharedEcology split = SharedEcology::from_grid(kSeed, generated_grid());
    split.foods.add(150, 30, FoodKind::Seed);
    split.corpses.add_with_origin(160, 45, std::nullopt);
    // joined starts as an exact copy, food and corpse included, so only the grouping of the ants
    // differs.
    SharedEcology joined = split;
    const std::vector<AntColumns> two = {{pa, sa}, {pb, sb}};
    const std::vector<AntColumns> one = {{pall, sall}};
    // 700 ticks cross the first hour at unit 600, so waterlogging and the hourly state run too.
    // The two sites must end equal, and their layers must have moved from a fresh site's.
    run_ticks(split, 700, two);
    run_ticks(joined, 700, one);
    EXPECT_EQ(split, joined);
    EXPECT_NE(split.fields, SharedEcology::from_grid(kSeed, generated_grid()).fields);
}

// A fresh site at the start of an hour: tick = k, one tick per unit.
SharedEcology site_at_hour(std::uint64_t seed, std::uint64_t hour) {
    // Scene{} is all stone. Tick and clock units both equal hour * 600, so the unit index sits on
    // the hour and the clock agrees with it.
    SharedEcology site = SharedEcology::from_grid(seed, Scene{}.grid);
    site.tick = hour * 600;
    site.clock.units = hour * 600;
    return site;
}

TEST(SharedEcology, HourlyStateWaitsForTheHour) {
    // Off the hour nothing may change, even though forced Wind would set the wind to 0.8 and the
    // running storm would count down.
    for (const std::uint64_t tick : {1ull, 599ull, 601ull}) {
        SCOPED_TRACE(tick);
        SharedEcology site = site_at_hour(kSeed, 0);
        site.tick = tick;
        site.storm_active = true;
        site.storm_remaining = 1'200;
        site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Wind);
        const SharedEcology before = site;
        site.advance_hourly_weather_state();
        EXPECT_EQ(site, before);
    }
    // At 60 ticks per unit the hour is unit 600, tick 36,000.
    SharedEcology site = site_at_hour(kSeed, 0);
    // At sixty ticks per unit, tick 600 is only unit 10, so the wind stays put. Tick 36,000 is
    // unit 600, the first hour.
    site.ticks_per_unit = 60;
    site.tick = 600;
    site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Wind);
    site.advance_hourly_weather_state();
    EXPECT_EQ(site.wind, 0.0f);
    site.tick = 36'000;
    site.advance_hourly_weather_state();
    EXPECT_EQ(site.wind, 0.8f);
}

TEST(SharedEcology, StormWithoutRenewalEndsOnTheFourthHour) {
    // A seed whose storm starts at hour 0 with no renewal in the four hours after.
    const std::uint64_t seed = find_seed([](std::uint64_t s) {
        return storm_starts(s, 0) && !storm_starts(s, 600) && !storm_starts(s, 1'200) &&
               !storm_starts(s, 1'800) && !storm_starts(s, 2'400);
    });
    SharedEcology site = site_at_hour(seed, 0);
    site.advance_hourly_weather_state();
    ASSERT_TRUE(site.storm_active);
    EXPECT_EQ(site.storm_remaining, 2'400u);
    // The storm ends on the hour its remaining count drops from 600 to 0. The outlook reads 0.55
    // on every hour it entered active, including that last one.
    const std::uint32_t remaining[] = {1'800, 1'200, 600, 0};
    const bool active[] = {true, true, true, false};
    for (std::uint64_t h = 1; h <= 4; ++h) {
        SCOPED_TRACE(h);
        site.tick = h * 600;
        site.advance_hourly_weather_state();
        EXPECT_EQ(site.storm_remaining, remaining[h - 1]);
        EXPECT_EQ(site.storm_active, active[h - 1]);
        EXPECT_EQ(site.storm_outlook, 0.55f);
    }
}

TEST(SharedEcology, StormRenewsWhenTheDrawHitsAgain) {
    // Hour 3 is unit 1,800. With 600 left, the storm would end there without the renewal.
    const std::uint64_t seed = find_seed([](std::uint64_t s) { return storm_starts(s, 1'800); });
    SharedEcology site = site_at_hour(seed, 3);
    site.storm_active = true;
    site.storm_remaining = 600;
    site.advance_hourly_weather_state();
    EXPECT_TRUE(site.storm_active);
    EXPECT_EQ(site.storm_remaining, 2'400u);
}

TEST(SharedEcology, StormOutlookLooksSixHoursAhead) {
    // The outlook for a first start i hours ahead is 1 - 0.45 * (7 - i) / 6.
    const float expected[] = {0.55f, 0.625f, 0.70f, 0.775f, 0.85f, 0.925f};
    for (std::uint64_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        // No storm at hours 0 through i - 1 and one at hour i, so the scan stops at i and no storm
        // starts now.
        const std::uint64_t seed = find_seed([i](std::uint64_t s) {
            for (std::uint64_t j = 0; j < i; ++j) {
                if (storm_starts(s, j * 600)) return false;
            }
            return storm_starts(s, i * 600);
        });
        SharedEcology site = site_at_hour(seed, 0);
        site.advance_hourly_weather_state();
        EXPECT_FLOAT_EQ(site.storm_outlook, expected[i - 1]);
        EXPECT_FALSE(site.storm_active);
    }
    const std::uint64_t calm = find_seed([](std::uint64_t s) {
        for (std::uint64_t j = 0; j <= 6; ++j) {
            if (storm_starts(s, j * 600)) return false;
        }
        return true;
    });
    // A seed calm for seven hours must reset a stale outlook to 1.
    SharedEcology site = site_at_hour(calm, 0);
    site.storm_outlook = 0.7f;
    site.advance_hourly_weather_state();
    EXPECT_EQ(site.storm_outlook, 1.0f);
}

TEST(SharedEcology, ThermalEventsStartLastThirtySixHoursAndMayFollowAtOnce) {
    // One event at hour 0 and another possible at hour 37, whose hour of day is 13.
    const std::uint64_t seed = find_seed([](std::uint64_t s) {
        return weather::should_thermal_event_start(s, 0, 0).has_value() &&
               weather::should_thermal_event_start(s, 37 * 600, 13).has_value();
    });
    SharedEcology site = site_at_hour(seed, 0);
    site.advance_hourly_weather_state();
    ASSERT_TRUE(site.thermal_active);
    EXPECT_EQ(site.thermal_type, static_cast<std::uint8_t>(*weather::should_thermal_event_start(seed, 0, 0)));
    // 21,600 units are 36 hours of 600. One hour is left after hour 35, hour 36 ends the event,
    // and hour 37 starts the next.
    EXPECT_EQ(site.thermal_remaining, 21'600u);
    for (std::uint64_t h = 1; h <= 35; ++h) {
        site.tick = h * 600;
        site.advance_hourly_weather_state();
        ASSERT_TRUE(site.thermal_active) << "hour " << h;
    }
    EXPECT_EQ(site.thermal_remaining, 600u);
    site.tick = 36 * 600;
    site.advance_hourly_weather_state();
    EXPECT_FALSE(site.thermal_active);
    EXPECT_EQ(site.thermal_type, kNoThermalEvent);
    EXPECT_EQ(site.thermal_remaining, 0u);
    // A new event can start in the very next hour.
    site.tick = 37 * 600;
    site.advance_hourly_weather_state();
    EXPECT_TRUE(site.thermal_active);
    EXPECT_EQ(site.thermal_remaining, 21'600u);
}

TEST(SharedEcology, WindDriftsFromAFreshDrawEachHour) {
    // Wind near the top of its range, so a positive drift shows the clamp.
    SharedEcology site = site_at_hour(kSeed, 5);
    site.wind = 0.95f;
    site.advance_hourly_weather_state();
    // The expected drift is rebuilt from the generator the site seeds for hour 5.
    core::SimRng rng = core::SimRng::from_seed(kSeed + 111 - 200 * 5);
    const float u = rng.unit_f32();
    EXPECT_EQ(site.wind, std::clamp((2.0f * u - 1.0f) * 0.15f + 0.95f, -1.0f, 1.0f));
    EXPECT_LE(site.wind, 1.0f);
}

TEST(SharedEcology, ForcedWeatherHoldsTheStateMachinesOff) {
    SharedEcology site = site_at_hour(kSeed, 2);
    site.storm_active = true;
    site.storm_remaining = 1'800;
    site.thermal_active = true;
    site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
    site.thermal_remaining = 6'000;
    site.storm_outlook = 0.55f;
    site.wind = -0.3f;
    // Forcing clears both events and the outlook at once, but not the wind; the hour then sets it
    // to 0.8 for forced Wind.
    site.set_forced_weather(WeatherKind::Wind);
    EXPECT_EQ(site.current_weather(), WeatherKind::Wind);
    EXPECT_FALSE(site.storm_active);
    EXPECT_FALSE(site.thermal_active);
    EXPECT_EQ(site.storm_remaining, 0u);
    EXPECT_EQ(site.thermal_remaining, 0u);
    EXPECT_EQ(site.thermal_type, kNoThermalEvent);
    EXPECT_EQ(site.storm_outlook, 1.0f);
    EXPECT_EQ(site.wind, -0.3f) << "forcing leaves the wind until the hour";
    site.advance_hourly_weather_state();
    EXPECT_EQ(site.wind, 0.8f);

    // Unforced again, hour 3 drifts from 0.8 with its own draw. Forcing Overcast then stills the
    // wind at hour 4.
    site.set_forced_weather(std::nullopt);
    EXPECT_EQ(site.forced_weather, kNoForcedWeather);
    site.tick += 600;
    site.advance_hourly_weather_state();
    core::SimRng rng = core::SimRng::from_seed(kSeed + 111 - 200 * 3);
    const float u = rng.unit_f32();
    EXPECT_EQ(site.wind, std::clamp((2.0f * u - 1.0f) * 0.15f + 0.8f, -1.0f, 1.0f));

    site.set_forced_weather(WeatherKind::Overcast);
    site.tick += 600;
    site.advance_hourly_weather_state();
    EXPECT_EQ(site.wind, 0.0f);
}

TEST(SharedEcology, ForcingRecomputesTheTemperatureAtOnce) {
    SharedEcology site = site_at_hour(kSeed, 14);
    // The cold snap set before forcing is cleared by set_forced_weather. The recomputed layer
    // therefore has no thermal event and equals one update_temperature from the cleared state.
    site.thermal_active = true;
    site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::ColdSnap);
    site.set_forced_weather(WeatherKind::Heatwave);
    EnvironmentalFields want = site.fields;
    want.update_temperature(site.soil_climate(WeatherKind::Heatwave));
    EXPECT_EQ(site.fields, want);
    EXPECT_FALSE(site.soil_climate(WeatherKind::Heatwave).thermal) << "the cold snap was cleared first";

    site.set_forced_weather(std::nullopt);
    // Unforcing recomputes the temperature at once, under the natural weather.
    want.update_temperature(site.soil_climate(environment::weather_at(kSeed, site.biome, site.clock)));
    EXPECT_EQ(site.fields, want);
}

TEST(SharedEcology, WinterFollowsTheRunningMeanOfObservedTemperatures) {
    struct Reading {
        float celsius;
        float mean;
        std::uint8_t winter;
    };
    // Trace: 12 starts the mean. 8 gives 10, not below 10. A second 8 gives 9.333, so winter
    // starts. 11.6 gives 9.9 and 12 gives 10.32, both below 10.5, so winter holds. 13 gives 10.77,
    // and winter ends.
    const Reading readings[] = {
        {12.0f, 12.0f, kWinterNever},
        {8.0f, 10.0f, kWinterNever},
        {8.0f, (8.0f - 10.0f) / 3.0f + 10.0f, kWinterAlways},            // 9.333: winter starts below 10
        {11.6f, (11.6f - 9.333333f) / 4.0f + 9.333333f, kWinterAlways},  // 9.9: still winter
        {12.0f, 10.32f, kWinterAlways},                                  // leaving needs 10.5
        {13.0f, 10.766667f, kWinterNever},
    };
    SharedEcology site = site_at_hour(kSeed, 0);
    // A real clock mode, so the override feeds the running mean.
    site.clock.mode = kClockWallFixed;
    for (std::size_t h = 0; h < std::size(readings); ++h) {
        SCOPED_TRACE(h);
        site.tick = h * 600;
        site.surface_temperature_override = readings[h].celsius;
        site.advance_hourly_weather_state();
        EXPECT_EQ(site.observed_hours, h + 1);
        ASSERT_TRUE(site.observed_temperature_mean);
        EXPECT_NEAR(*site.observed_temperature_mean, readings[h].mean, 1e-4f);
        EXPECT_EQ(site.clock.winter_override, readings[h].winter);
    }
}

TEST(SharedEcology, RunningMeanCountsAtMostAWeekOfHours) {
    SharedEcology site = site_at_hour(kSeed, 0);
    // Already at the cap, the count stays at 168 and the new reading weighs 1/168.
    site.clock.mode = kClockWallSolar;
    site.surface_temperature_override = 20.0f;
    site.observed_hours = 168;
    site.observed_temperature_mean = 10.0f;
    site.advance_hourly_weather_state();
    EXPECT_EQ(site.observed_hours, 168u);
    EXPECT_EQ(*site.observed_temperature_mean, (20.0f - 10.0f) / 168.0f + 10.0f);

    // The invented calendar ignores the override: the count, mean and winter stay at their fresh
    // values.
    SharedEcology invented = site_at_hour(kSeed, 0);
    invented.surface_temperature_override = 2.0f;
    invented.advance_hourly_weather_state();
    EXPECT_EQ(invented.observed_hours, 0u) << "the invented calendar keeps its own winter";
    EXPECT_FALSE(invented.observed_temperature_mean);
    EXPECT_EQ(invented.clock.winter_override, kWinterAuto);
}

TEST(SharedEcology, SiteSampleIsFixedByTheMomentAndConsumesNothing) {
    SharedEcology site = site_at_hour(kSeed, 0);
    site.tick = 1'234;
    const SharedEcology before = site;
    // Two calls give one value and leave the site equal. Changing the index, key, tick or seed
    // must each change the value.
    const std::uint32_t a = site.site_sample_u32(0x0BADC0DEFADEBEEFull, 1);
    EXPECT_EQ(site.site_sample_u32(0x0BADC0DEFADEBEEFull, 1), a);
    EXPECT_EQ(site, before);
    EXPECT_NE(site.site_sample_u32(0x0BADC0DEFADEBEEFull, 0), a);
    EXPECT_NE(site.site_sample_u32(0x0BADC0DEFADEBEEEull, 1), a);
    site.tick += 1;
    EXPECT_NE(site.site_sample_u32(0x0BADC0DEFADEBEEFull, 1), a);
    SharedEcology other = before;
    other.seed ^= 1;
    EXPECT_NE(other.site_sample_u32(0x0BADC0DEFADEBEEFull, 1), a);
    // The generator seeded from the mixed key gives its first output.
    const std::uint64_t x = std::rotl(0x0BADC0DEFADEBEEFull, 11) ^ (1ull * 0x9E3779B97F4A7C15ull) ^ kSeed ^
                            std::rotl(std::uint64_t{1'234}, 17);
    // The expected value spells out the mix: the rotated key, the index times a fixed constant,
    // the seed and the rotated tick, then the low 32 bits of the first draw.
    core::SimRng rng = core::SimRng::from_seed(x);
    EXPECT_EQ(a, static_cast<std::uint32_t>(rng.draw_u64()));
}

// Ambient food on a scene under clear skies at the start of an hour.
SharedEcology food_site(const Scene& s, std::uint64_t units = 0) {
    // Clear skies over a meadow, so each nest wants 30 items. units chooses the hour.
    SharedEcology site = SharedEcology::from_grid(kSeed, s.grid);
    site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
    site.biome = Biome::Meadow;
    site.clock.units = units;
    return site;
}

// Every attempt ends in exactly one of these four outcomes.
std::uint32_t outcome_total(const AmbientFoodReport& r) {
    return r.placed + r.no_surface + r.no_foothold + r.occupied;
}

TEST(SharedEcology, AmbientFoodOnFlatGround) {
    SharedEcology site = food_site(flat_ground());
    const std::array<TileXY, 1> nest = {TileXY{200, 40}};
    // A nest at column 200 has the window 145 to 255. Flat ground gives row 9 a foothold
    // everywhere, so attempts can only be placed or occupied.
    const AmbientFoodReport r = site.spawn_ambient_food_in(nest, 554);
    EXPECT_EQ(r.target, 30u);
    EXPECT_EQ(r.placed, 30u);
    EXPECT_EQ(r.no_surface + r.no_foothold, 0u);
    EXPECT_EQ(r.attempts, outcome_total(r));
    EXPECT_EQ(r.attempts, r.placed + r.occupied);
    ASSERT_EQ(site.foods.size(), 30u);
    std::set<std::pair<std::uint16_t, std::uint16_t>> spots;
    bool seeds = false;
    bool insects = false;
    // Every item must sit on surface row 9, inside the window, on a tile of its own.
    for (std::size_t i = 0; i < site.foods.size(); ++i) {
        const TileXY t = site.foods.tile[i];
        EXPECT_EQ(t.y, 9u);
        EXPECT_GE(t.x, 145u);
        EXPECT_LE(t.x, 255u);
        spots.insert({t.x, t.y});
        seeds = seeds || site.foods.kind[i] == FoodKind::Seed;
        insects = insects || site.foods.kind[i] == FoodKind::Insect;
    }
    EXPECT_EQ(spots.size(), 30u) << "never two items on one tile";
    EXPECT_TRUE(seeds);
    EXPECT_TRUE(insects);

    // The next hour draws other places.
    SharedEcology later = food_site(flat_ground(), 600);
    (void)later.spawn_ambient_food_in(nest, 554);
    // Clock units 600 are the next hour, whose draws start from another base and so land on other
    // tiles.
    EXPECT_NE(later.foods.tile, site.foods.tile);
}

TEST(SharedEcology, AmbientFoodTargetsByBiomeAndStopsAtTheCeiling) {
    struct Case {
        const char* name;
        Biome biome;
        std::size_t items_before;
        std::uint32_t target;
        std::uint16_t first_column = 245;
    };
    // Items lie in rows 200 and 201 and count for the window by column alone. first_column 245 is
    // the nest's column less 55, the window's left edge: 125 items leave room for 15, and 139 for
    // one. first_column 0 puts the items in columns 0 to 110, outside the window 245 to 355, so
    // the nest wants its full 30.
    const Case cases[] = {
        {"meadow", Biome::Meadow, 0, 30},
        {"woodland edge", Biome::WoodlandEdge, 0, 35},
        {"sandy heath", Biome::SandyHeath, 0, 22},
        {"wetland", Biome::Wetland, 0, 28},
        {"close to the ceiling", Biome::Meadow, 125, 15},
        {"139 items: one more at most", Biome::Meadow, 139, 1},
        // Items by another nest, or by a nest whose colony died out, held the site at the
        // ceiling while this nest's foragers found nothing new.
        {"139 items outside the nest's window", Biome::Meadow, 139, 30, 0},
    };
    const std::array<TileXY, 1> nest = {TileXY{300, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh site per case, with the biome set after the clear-sky setup.
        SharedEcology site = food_site(flat_ground());
        site.biome = c.biome;
        // Inside the window, columns 245 to 355, two rows deep; or off to the left of it.
        for (std::size_t i = 0; i < c.items_before; ++i) {
            const auto x = static_cast<std::uint16_t>(c.first_column + i % 111);
            site.foods.add(x, static_cast<std::uint16_t>(200 + i / 111), FoodKind::Seed);
        }
        const AmbientFoodReport r = site.spawn_ambient_food_in(nest, 554);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.placed, c.target);
        EXPECT_EQ(site.foods.size(), c.items_before + c.target);
    }
}

TEST(SharedEcology, AmbientFoodRefusesWholeHours) {
    const std::array<TileXY, 1> nest = {TileXY{300, 40}};
    struct Case {
        const char* name;
        std::function<void(SharedEcology&)> setup;
        std::span<const TileXY> nests;
        std::uint16_t width;
    };
    // The first case fills the window exactly to the ceiling of 140. Every refused case must
    // return an empty report and leave the food untouched.
    const Case cases[] = {
        {"140 items in the nest's window",
            [](SharedEcology& s) {
                for (std::uint16_t i = 0; i < 140; ++i)
                    s.foods.add(static_cast<std::uint16_t>(245 + i % 111), 200 + i / 111, FoodKind::Seed);
            },
            nest, 554},
        {"rain", [](SharedEcology& s) { s.forced_weather = static_cast<std::uint8_t>(WeatherKind::Rain); },
            nest, 554},
        {"wind", [](SharedEcology& s) { s.forced_weather = static_cast<std::uint8_t>(WeatherKind::Wind); },
            nest, 554},
        {"cold snap",
            [](SharedEcology& s) { s.forced_weather = static_cast<std::uint8_t>(WeatherKind::ColdSnap); },
            nest, 554},
        {"switched off", [](SharedEcology& s) { s.ambient_food_enabled = false; }, nest, 554},
        {"no nests", [](SharedEcology&) {}, {}, 554},
        {"no width", [](SharedEcology&) {}, nest, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedEcology site = food_site(flat_ground());
        // Each case changes one thing on a site that would otherwise receive food.
        c.setup(site);
        const Foods before = site.foods;
        EXPECT_EQ(site.spawn_ambient_food_in(c.nests, c.width), AmbientFoodReport{});
        EXPECT_EQ(site.foods, before);
    }
    // Overcast and a heatwave are not among the weathers that stop food.
    for (const WeatherKind w : {WeatherKind::Overcast, WeatherKind::Heatwave}) {
        SharedEcology site = food_site(flat_ground());
        site.forced_weather = static_cast<std::uint8_t>(w);
        EXPECT_EQ(site.spawn_ambient_food_in(nest, 554).placed, 30u);
    }
}

TEST(SharedEcology, AmbientFoodColumnsStayNearTheNestAndInsideThePlayableWidth) {
    struct Case {
        const char* name;
        TileXY nest;
        std::uint16_t width;
        std::uint32_t lowest, highest;
    };
    // Expected ranges are the nest's column plus or minus 55, clamped to 0 and to the last
    // playable column. Width 277 ends at 276, and width 60,000 is cut to the grid's last column,
    // 553.
    const Case cases[] = {
        {"nest at column 20", {20, 40}, 554, 0, 75},
        {"nest near the right edge", {540, 40}, 554, 485, 553},
        {"small map", {270, 40}, 277, 215, 276},
        {"width beyond the grid", {540, 40}, 60'000, 485, 553},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::uint32_t> columns;
        // Eight hours of draws are gathered for the edge checks below.
        for (std::uint64_t hour = 0; hour < 8; ++hour) {
            SharedEcology site = food_site(flat_ground(), hour * 600);
            const std::array<TileXY, 1> nests = {c.nest};
            (void)site.spawn_ambient_food_in(nests, c.width);
            for (const TileXY t : site.foods.tile) columns.insert(t.x);
        }
        // The edge checks apply only where the window reaches past an edge: the left for the nest
        // at 20, the right for the windows cut at 553 or 276.
        ASSERT_FALSE(columns.empty());
        EXPECT_GE(*columns.begin(), c.lowest);
        EXPECT_LE(*columns.rbegin(), c.highest);
        // Clamping piles the out-of-range draws onto the edge column.
        if (c.lowest == 0) {
            EXPECT_EQ(*columns.begin(), 0u);
        }
        if (c.highest == 553 || c.highest == 276) {
            EXPECT_EQ(*columns.rbegin(), c.highest);
        }
    }
}

TEST(SharedEcology, AmbientFoodReportsHowEachAttemptEnded) {
    const std::array<TileXY, 2> nests = {TileXY{100, 40}, TileXY{400, 40}};
    // Open sky down to row 30: no surface row anywhere.
    Scene open_sky;
    // With air through row 30, the test expects no surface row in any column.
    open_sky.paint(0, 0, W - 1, 30, Tile::Air);
    // Stone from row 0: the surface row is 0, a stone tile nobody can stand in.
    Scene bare_rock;
    // Food lying on every surface tile.
    Scene covered = flat_ground();
    struct Case {
        const char* name;
        const Scene* scene;
        bool food_on_surface;
        std::uint32_t no_surface, no_foothold, occupied;
    };
    const std::uint32_t limit = 30 * 2 * 20;  // twenty attempts for each item the two nests want
    const Case cases[] = {
        {"no surface row", &open_sky, false, limit, 0, 0},
        {"no foothold", &bare_rock, false, 0, limit, 0},
        {"no foothold even where food lies", &bare_rock, true, 0, limit, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedEcology site = food_site(*c.scene);
        if (c.food_on_surface) {
            // By the first nest only: its window has room for 20 more, the other for 30.
            for (std::uint16_t k = 0; k < 120; ++k)
                site.foods.add(static_cast<std::uint16_t>(45 + k % 111), k / 111, FoodKind::Seed);
        }
        const std::size_t items = site.foods.size();
        const AmbientFoodReport r = site.spawn_ambient_food_in(nests, 554);
        // Columns 45 to 155 are exactly the first nest's window, 100 plus or minus 55. That nest
        // wants 140 - 120 = 20 and the second 30, for a target of 50 and 1,000 attempts.
        EXPECT_EQ(r.target, c.food_on_surface ? 50u : 60u);
        const std::uint32_t attempts = r.target * 20;
        EXPECT_EQ(r.attempts, attempts);
        EXPECT_EQ(r.placed, 0u);
        // Every attempt fails the same way: no surface on open sky, no foothold on bare rock. Food
        // lying on the rock does not change that, since the foothold check comes before the
        // occupied one.
        EXPECT_EQ(r.no_surface, c.no_surface == 0 ? 0 : attempts);
        EXPECT_EQ(r.no_foothold, c.no_foothold == 0 ? 0 : attempts);
        EXPECT_EQ(r.occupied, 0u);
        EXPECT_EQ(site.foods.size(), items);
    }
    {
        SCOPED_TRACE("occupied");
        SharedEcology site = food_site(covered);
        // 111 items fill every surface tile of the window 45 to 155, leaving room for 29 under the
        // ceiling. Every drawn tile is then occupied, so all 29 * 20 attempts end that way.
        for (std::uint16_t x = 45; x <= 155; ++x) site.foods.add(x, 9, FoodKind::Seed);
        const std::array<TileXY, 1> nest = {TileXY{100, 40}};
        const AmbientFoodReport r = site.spawn_ambient_food_in(nest, 554);
        EXPECT_EQ(r.target, 29u);
        EXPECT_EQ(r.attempts, 29u * 20u);
        EXPECT_EQ(r.occupied, r.attempts);
        EXPECT_EQ(r.placed, 0u);
    }
    {
        SCOPED_TRACE("each nest's window is filled on its own");
        SharedEcology site = food_site(flat_ground());
        const AmbientFoodReport r = site.spawn_ambient_food_in(nests, 554);
        // Two nests 300 columns apart each get their own 30, and columns up to 155 belong to the
        // first.
        EXPECT_EQ(r.placed, 60u);
        const auto near_first = std::count_if(
            site.foods.tile.begin(), site.foods.tile.end(), [](TileXY t) { return t.x <= 155; });
        EXPECT_EQ(near_first, 30);
    }
}

TEST(SharedEcology, WeatherMoistureActsEverySixHoursOnTheUpperRows) {
    // A heath's ground at row 40, and a Clay tile's there.
    const float ground40 = (40.0f / -312.0f + 1.0f) + -0.18f;
    const float clay40 = ground40 + 0.2f;
    struct Case {
        const char* name;
        WeatherKind weather;
        std::uint64_t units;
        std::size_t row;
        Tile tile;
        float before, after;
    };
    // Rain adds 0.14 and heat takes 0.08, each scaled by 1 - row / 312, clamped to [0, 1]. Other
    // weather moves dried soil, but not stone, half way back to its ground moisture. Row 96 and
    // below stay untouched, as does any clock off a multiple of 3,600.
    const Case cases[] = {
        {"rain wets row 0 by 0.14", WeatherKind::Rain, 3'600, 0, Tile::Air, 0.5f,
            0.5f + (0.0f / -312.0f + 1.0f) * 0.14f},
        {"rain wets row 95 by about 0.0974", WeatherKind::Rain, 3'600, 95, Tile::Tunnel, 0.5f,
            0.5f + (95.0f / -312.0f + 1.0f) * 0.14f},
        {"rain stops above row 96", WeatherKind::Rain, 3'600, 96, Tile::Tunnel, 0.5f, 0.5f},
        {"rain caps at 1", WeatherKind::Rain, 7'200, 10, Tile::Tunnel, 0.95f, 1.0f},
        {"heat dries", WeatherKind::Heatwave, 0, 0, Tile::Air, 0.5f, 0.5f + (0.0f / -312.0f + 1.0f) * -0.08f},
        {"heat stops at 0", WeatherKind::Heatwave, 3'600, 40, Tile::Tunnel, 0.01f, 0.0f},
        {"heat dries stone too", WeatherKind::Heatwave, 3'600, 40, Tile::Stone, 0.5f,
            0.5f + (40.0f / -312.0f + 1.0f) * -0.08f},
        {"other weather takes back half of what dried soil lost", WeatherKind::Overcast, 3'600, 40,
            Tile::Tunnel, 0.1f, 0.1f + (ground40 - 0.1f) * 0.5f},
        {"a dry chamber recovers as well", WeatherKind::Clear, 3'600, 40, Tile::Chamber, 0.0f,
            ground40 * 0.5f},
        {"clay recovers toward its own wetter ground", WeatherKind::Wind, 3'600, 40, Tile::Clay, 0.3f,
            0.3f + (clay40 - 0.3f) * 0.5f},
        {"other weather leaves soil wetter than its ground", WeatherKind::Overcast, 3'600, 40, Tile::Tunnel,
            0.9f, 0.9f},
        {"stone does not recover", WeatherKind::Clear, 3'600, 40, Tile::Stone, 0.0f, 0.0f},
        {"recovery stops above row 96", WeatherKind::Clear, 3'600, 96, Tile::Tunnel, 0.1f, 0.1f},
        {"a cold snap lets soil recover", WeatherKind::ColdSnap, 3'600, 40, Tile::Tunnel, 0.1f,
            0.1f + (ground40 - 0.1f) * 0.5f},
        {"only on six-hour boundaries", WeatherKind::Rain, 3'601, 0, Tile::Air, 0.5f, 0.5f},
        {"recovery too", WeatherKind::Clear, 3'601, 40, Tile::Tunnel, 0.1f, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.paint(0, 0, W - 1, 9, Tile::Air)
            .at(70, 5, Tile::Water)
            .at(33, c.row, c.tile)
            .wet(33, c.row, c.before);
        SharedEcology site = SharedEcology::from_grid(kSeed, s.grid);
        site.biome = Biome::SandyHeath;
        site.forced_weather = static_cast<std::uint8_t>(c.weather);
        site.clock.units = c.units;
        site.apply_weather_moisture();
        EXPECT_EQ(site.grid.moisture[flat_index(33, c.row)], c.after);
        // The water tile at column 70, row 5 is expected at 1 exactly when rain or heat acted on a
        // boundary, and at 0 otherwise.
        const bool acts =
            c.units % 3'600 == 0 && (c.weather == WeatherKind::Rain || c.weather == WeatherKind::Heatwave);
        EXPECT_EQ(site.grid.moisture[flat_index(70, 5)], acts ? 1.0f : 0.0f) << "ponds fill";
    }
    EXPECT_NEAR((95.0f / -312.0f + 1.0f) * 0.14f, 0.0974f, 1e-4f);
}

constexpr std::uint64_t kSixHours = 3'600;

// A heath nested at (277, 40), its clock at the first unit of summer (Sandbox calendar).
struct HeathNest {
    SharedEcology site;
    std::vector<std::size_t> nest_tiles;  // the open tiles within 4 of the nest site

    // Seed 14 generates a heath with a nest at (277, 40). The clock starts at kUnitsPerSeason,
    // which the summer test asserts is summer.
    HeathNest()
        : site(SharedEcology::from_grid(
              14, worldgen::generate_with_nests_in(14, std::array{TileXY{277, 40}}, Biome::SandyHeath))) {
        site.biome = Biome::SandyHeath;
        site.clock.units = kUnitsPerSeason;
        for (std::size_t y = 36; y <= 44; ++y) {
            for (std::size_t x = 273; x <= 281; ++x) {
                if (is_open(site.grid.tile(x, y))) nest_tiles.push_back(flat_index(x, y));
            }
        }
    }
    // The driest nest tile after the next six-hour step of the site's weather.
    float step_six_hours() {
        // Moves the clock only, not the tick, and applies only the six-hour moisture step.
        site.clock.units += kSixHours;
        site.apply_weather_moisture();
        float driest = 1.0f;
        for (const std::size_t i : nest_tiles) driest = std::min(driest, site.grid.moisture[i]);
        return driest;
    }
};

// The moisture an ant drinks from.
constexpr float kDrinkable = 0.32f;

TEST(SharedEcology, AHeathSummerNeverLeavesTheNestDryForLong) {
    HeathNest heath;
    // The nest box must hold at least nine open tiles, and the clock must start in summer, for the
    // counts below to mean anything.
    ASSERT_GE(heath.nest_tiles.size(), 9u);
    ASSERT_EQ(heath.site.clock.season(), Season::Summer);
    int heatwaves = 0;
    int dry_steps = 0;
    int longest_dry = 0;
    float last = 0.0f;
    // One season in six-hour steps. dry_steps counts consecutive steps with a nest tile below
    // kDrinkable and resets on any step where every tile is drinkable.
    for (std::uint64_t step = 0; step < kUnitsPerSeason / kSixHours; ++step) {
        last = heath.step_six_hours();
        heatwaves += heath.site.current_weather() == WeatherKind::Heatwave ? 1 : 0;
        dry_steps = last < kDrinkable ? dry_steps + 1 : 0;
        longest_dry = std::max(longest_dry, dry_steps);
    }
    // A heath summer brings heat on about a third of its six-hour blocks, and never rain.
    EXPECT_GT(heatwaves, 90);
    // A run of heat may still dry the nest for a while (this summer's longest: a day and a
    // half of heat), but never for as long as an ant takes to die of thirst (a day and more),
    // and the season ends with it drinkable.
    EXPECT_LE(longest_dry, 2) << "six-hour steps in a row with a nest tile too dry to drink from";
    // The season's last step must leave every nest tile drinkable.
    EXPECT_GE(last, kDrinkable);
}

TEST(SharedEcology, NestSoilDriedByAHeatwaveWeekRecoversWithinDays) {
    HeathNest heath;
    heath.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Heatwave);
    float driest = 1.0f;
    // 28 six-hour steps are a week of forced heat.
    for (int step = 0; step < 28; ++step) driest = heath.step_six_hours();
    // A week of heat is still a threat: it dries the whole nest past drinking.
    EXPECT_LT(driest, kDrinkable);
    heath.site.forced_weather = kNoForcedWeather;
    // Back under natural weather, steps are counted until every nest tile is drinkable, stopping
    // at 40.
    int steps = 0;
    while (heath.step_six_hours() < kDrinkable && steps < 40) ++steps;
    EXPECT_LE(steps, 8) << "six-hour steps before every nest tile was drinkable again";
}

// A Real-world clock whose hour after the next offline step starts at `local_hour_start`.
SharedEcology offline_site(std::int64_t local_hour_start, std::int32_t utc_offset_minutes) {
    SharedEcology site = SharedEcology::from_grid(kSeed, flat_ground().grid);
    site.clock.mode = kClockWallFixed;
    // base_seconds sits an hour before the wanted hour, so after one offline hour's 600 units the
    // wall clock stands at local_hour_start.
    site.clock.base_seconds = local_hour_start - 3'600;
    site.clock.base_units = 0;
    site.clock.units = 0;
    site.clock.utc_offset_minutes = utc_offset_minutes;
    return site;
}

TEST(SharedEcology, OfflineHourPicksTheObservedHour) {
    struct Case {
        const char* name;
        std::int64_t local_start;
        std::int32_t offset;
        std::int64_t utc_start;  // the record that must match
    };
    // The UTC start is the local start less the offset in seconds. Sixty minutes east subtracts
    // 3,600. Thirty minutes west adds 1,800, which stays in the same hour and rounds down to it.
    // -1,800 floors to -3,600.
    const Case cases[] = {
        {"utc", 1'699'999'200, 0, 1'699'999'200},
        {"an hour east of utc", 1'699'999'200, 60, 1'699'995'600},
        {"half an hour west rounds down to the hour", 1'699'999'200, -30, 1'699'999'200},
        {"before 1970 rounds toward the past", -1'800, 0, -3'600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedEcology site = offline_site(c.local_start, c.offset);
        // Two records share the matching hour, and the first, rain at 7.5, must win.
        site.observed_weather = {
            {c.utc_start - 3'600, WeatherKind::Wind, 1.0f},
            {c.utc_start, WeatherKind::Rain, 7.5f},
            {c.utc_start, WeatherKind::Clear, 30.0f},
        };
        site.advance_offline_hour({}, {});
        EXPECT_EQ(site.forced_weather, static_cast<std::uint8_t>(WeatherKind::Rain));
        EXPECT_EQ(site.surface_temperature_override, 7.5f);
    }
    SharedEcology unmatched = offline_site(1'699'999'200, 0);
    // A record an hour later matches nothing, so forcing stays off and the earlier override stays
    // at 12.
    unmatched.observed_weather = {{1'699'999'200 + 3'600, WeatherKind::Rain, 7.5f}};
    unmatched.surface_temperature_override = 12.0f;
    unmatched.advance_offline_hour({}, {});
    EXPECT_EQ(unmatched.forced_weather, kNoForcedWeather);
    EXPECT_EQ(unmatched.surface_temperature_override, 12.0f);

    SharedEcology invented = SharedEcology::from_grid(kSeed, flat_ground().grid);
    invented.observed_weather = {{3'600, WeatherKind::Rain, 7.5f}};
    // An invented clock never looks up observations, whatever records it holds.
    invented.advance_offline_hour({}, {});
    EXPECT_EQ(invented.forced_weather, kNoForcedWeather) << "the invented calendar ignores observations";
}

TEST(SharedEcology, OfflineHourRunsEveryStepOnceAndTheHourlyState) {
    // A seed with no storm start at unit 600, so the running storm counts down instead of
    // renewing.
    const std::uint64_t seed = find_seed([](std::uint64_t s) { return !storm_starts(s, 600); });
    Scene s = flat_ground();
    s.at(100, 50, Tile::Tunnel).wet(100, 50, 0.8f);
    SharedEcology site = SharedEcology::from_grid(seed, s.grid);
    site.ticks_per_unit = 60;
    site.storm_active = true;
    site.storm_remaining = 1'200;
    site.fields.temperature[Probe::kTemperature] = 5.0f;
    site.fields.oxygen[Probe::kGas] = 0.5f;
    site.fields.organic_load[Probe::kSoil] = 0.5f;
    site.waterlog_counters[Probe::kWaterlog] = 5;
    site.fields.organic_load[Probe::kMicrobe] = 0.2f;
    const std::vector<Vec2f> ants = {centre_of(300, 5)};
    const std::vector<AntState> states = {AntState::Idle};
    const float co2_before = site.fields.carbon_dioxide[Probe::kBreath];

    site.advance_offline_hour(ants, states);
    // One hour at sixty ticks per unit is 600 units and 36,000 ticks.
    EXPECT_EQ(site.clock.units, 600u);
    EXPECT_EQ(site.tick, 36'000u);
    const EnvironmentalFields& f = site.fields;
    EXPECT_NE(f.temperature[Probe::kTemperature], 5.0f);
    // Each step ran once for the hour. Oxygen relaxes a quarter of the way toward 0.08, and the
    // breath tile gains 0.003 carbon dioxide. Organic load keeps 0.999 of itself, and the
    // never-exposed stone's counter returns to 0. Microbes grow 0.01 on the recomputed pressure.
    EXPECT_EQ(f.oxygen[Probe::kGas], 0.5f + (0.08f - 0.5f) * 0.25f);
    EXPECT_EQ(f.carbon_dioxide[Probe::kBreath], std::min(co2_before + 0.003f, 1.0f));
    EXPECT_EQ(f.organic_load[Probe::kSoil], 0.5f * 0.999f);
    EXPECT_EQ(site.waterlog_counters[Probe::kWaterlog], 0u);
    const float recomputed = std::min(0.8f * f.organic_load[Probe::kMicrobe] * 1.25f, 1.0f);
    EXPECT_EQ(f.microbial_pressure[Probe::kMicrobe], recomputed + 0.01f);
    EXPECT_EQ(site.storm_remaining, 600u) << "the hourly state ran at unit 600";
    EXPECT_TRUE(site.storm_active);
}

// The offline hour as the climate steps one after another, each over the whole grid:
// what the hour's single pass must reproduce bit for bit.
void offline_hour_step_by_step(SharedEcology& site, std::span<const AntColumns> colonies) {
    // The reference order runs the clock and moisture first. Then come temperature, gases,
    // breathing, soil, waterlogging and microbes, each over the whole grid, and last the hourly
    // state.
    site.begin_offline_hour();
    site.apply_weather_moisture();
    const WeatherKind w = site.current_weather();
    site.fields.update_temperature(site.soil_climate(w));
    site.fields.relax_gases(site.grid.tiles);
    site.fields.breathe(colonies);
    site.fields.update_soil_and_organic(
        site.grid.tiles, site.grid.moisture, site.foods.tile, site.corpses.tile, colonies);
    weather::update_waterlogging(site.waterlogged, site.waterlog_counters, site.grid.moisture,
        site.grid.tiles, w == WeatherKind::Rain || site.storm_active);
    site.fields.grow_microbes(site.grid.tiles, site.grid.moisture);
    site.advance_hourly_weather_state();
}

TEST(SharedEcology, OfflineHourInOnePassEqualsTheStepsOneByOne) {
    struct Case {
        const char* name;
        std::optional<WeatherKind> weather;
        bool storm;
        std::uint32_t hours;
    };
    const Case kCases[] = {
        {"a day of rain: wet rows, flooded tunnels, water spreading down", WeatherKind::Rain, false, 24},
        {"a storm over the natural weather", std::nullopt, true, 12},
        {"a heatwave drying the upper rows", WeatherKind::Heatwave, false, 12},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Random ground with every tile kind, and every layer, flag and count near the
        // thresholds its rules test.
        core::SimRng rng = core::SimRng::from_seed(0xC11A7E);
        SharedEcology site = SharedEcology::from_grid(kSeed, testing::random_cave_grid(17));
        site.ticks_per_unit = 60;
        // Forcing goes through set_forced_weather, so the temperature is recomputed as in use. The
        // storm is then set directly.
        if (c.weather) site.set_forced_weather(*c.weather);
        site.storm_active = c.storm;
        site.storm_remaining = c.storm ? 9'000 : 0;
        // Picks one of the listed values by a draw modulo the count.
        const auto pick = [&rng](std::initializer_list<float> values) {
            return *(values.begin() + rng.draw_u64() % values.size());
        };
        for (std::size_t i = 0; i < kTileCount; ++i) {
            site.grid.moisture[i] = pick({0.0f, 0.3f, 0.64f, 0.65f, 0.66f, 0.72f, 0.9f, 1.0f});
            site.fields.organic_load[i] = pick({0.0f, 0.1f, 0.15f, 0.2f, 0.9f});
            site.fields.microbial_pressure[i] = pick({0.0f, 0.55f, 0.6f, 0.65f});
            site.fields.oxygen[i] = pick({0.0f, 0.001f, 0.5f, 0.99f});
            site.waterlogged[i] = static_cast<std::uint8_t>(rng.draw_u64() % 3 == 0 ? 1 : 0);
            site.waterlog_counters[i] =
                static_cast<std::uint32_t>(pick({0.0f, 1.0f, 2.0f, 3.0f, 4'294'967'295.0f}));
        }
        // Food and corpses on the rows where the pass's bands meet, and twice on one tile.
        for (const std::uint16_t y : {0, 7, 8, 15, 16, 23, 24, 303, 311}) {
            site.foods.add(static_cast<std::uint16_t>(11 * y % W), y, FoodKind::Seed);
            site.corpses.add_with_origin(static_cast<std::uint16_t>(13 * y % W), y, std::nullopt);
        }
        // A food item and a corpse on tile (50, 7), where the mixed ants below crowd.
        site.foods.add(50, 7, FoodKind::Insect);
        site.corpses.add_with_origin(50, 7, std::nullopt);
        // Two colonies of ants: breathing, ventilating and cleaning, one off the grid, one
        // at no number at all.
        std::vector<std::vector<Vec2f>> positions(2);
        std::vector<std::vector<AntState>> states(2);
        for (std::size_t k = 0; k < 2; ++k) {
            for (int a = 0; a < 300; ++a) {
                positions[k].push_back({static_cast<float>(rng.draw_u64() % (W * 8)),
                    static_cast<float>(rng.draw_u64() % 2'500)});
                states[k].push_back(
                    a % 3 == 0 ? AntState::Ventilate : (a % 3 == 1 ? AntState::Hygiene : AntState::Idle));
            }
            // Mixed company on a tile that holds food and a corpse, at a band's last row:
            // the order of what they do there shows.
            for (const AntState state :
                {AntState::Hygiene, AntState::Ventilate, AntState::Idle, AntState::Hygiene}) {
                positions[k].push_back(centre_of(50, 7));
                states[k].push_back(state);
            }
            // Two extra positions, one far off the grid and one not a number, but only one extra
            // state, so each colony has one more position than states.
            positions[k].push_back({1e9f, -3.0f});
            positions[k].push_back({std::numeric_limits<float>::quiet_NaN(), 40.0f});
            states[k].push_back(AntState::Hygiene);  // the last ant has no state: idle
        }
        // Two colonies in order, as begin_tick and the offline hour take them.
        const AntColumns colonies[2] = {{positions[0], states[0]}, {positions[1], states[1]}};

        SharedEcology plain = site;
        std::size_t flooded = 0;
        // Both sites advance hour by hour, and the loop stops at the first hour whose states
        // differ. The flood count keeps the largest number of waterlogged entries past
        // kSurfaceBandEnd seen in any hour.
        for (std::uint32_t hour = 1; hour <= c.hours; ++hour) {
            site.advance_offline_hour(colonies);
            offline_hour_step_by_step(plain, colonies);
            // operator== compares every member, so any differing layer, flag or count fails here.
            if (!(site == plain)) {
                ADD_FAILURE() << "the hour's pass and the steps part in hour " << hour;
                break;
            }
            // Below the surface band only water beside a tunnel, and what runs on from it, floods.
            flooded = std::max<std::size_t>(flooded,
                static_cast<std::size_t>(
                    std::count(site.waterlogged.begin() + static_cast<std::ptrdiff_t>(kSurfaceBandEnd),
                        site.waterlogged.end(), 1)));
        }
        EXPECT_GT(flooded, 20u) << "tunnels flooded from the water beside them";
    }
}

TEST(SharedEcology, OfflineHourSaturatesTheCounters) {
    SharedEcology site = SharedEcology::from_grid(kSeed, flat_ground().grid);
    // The tick step, an hour's 600 units times ticks_per_unit, is far past the maximum, and the
    // clock starts 100 below it. Both counters must stop at the maximum.
    site.ticks_per_unit = std::numeric_limits<std::uint64_t>::max() / 100;
    site.tick = 5;
    site.clock.units = std::numeric_limits<std::uint64_t>::max() - 100;
    site.advance_offline_hour({}, {});
    EXPECT_EQ(site.tick, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(site.clock.units, std::numeric_limits<std::uint64_t>::max());
}

TEST(SharedEcology, CurrentWeatherIsTheForcedOneElseTheNaturalOne) {
    SharedEcology site = SharedEcology::from_grid(kSeed, flat_ground().grid);
    // The natural weather must show at several clock counts, until a forced cold snap replaces it.
    for (std::uint64_t units : {0ull, 3'600ull, 7'200ull, 1'296'000ull * 3}) {
        site.clock.units = units;
        EXPECT_EQ(site.current_weather(), environment::weather_at(kSeed, site.biome, site.clock));
    }
    site.forced_weather = static_cast<std::uint8_t>(WeatherKind::ColdSnap);
    EXPECT_EQ(site.current_weather(), WeatherKind::ColdSnap);
}

// A biome past the four is never read as another's value: wherever a biome decides a number (the
// ground's moisture and warmth, the terrain, the ambient food), it ends the run instead.
TEST(BiomeDeathTest, ABiomePastTheKnownOnesIsFatalWhereverABiomeIsRead) {
    struct Case {
        const char* name;
        std::function<void(Biome)> read;
    };
    // Each case reads a biome through a different path.
    const Case cases[] = {
        {"ground moisture", [](Biome b) { (void)weather::ground_moisture(b, 40, false); }},
        {"soil warmth", [](Biome b) { (void)weather::biome_temp_offset(b); }},
        {"terrain",
            [](Biome b) {
                const std::array nests{TileXY{277, 40}};
                (void)worldgen::generate_with_nests_in(kSeed, nests, b);
            }},
        {"ambient food",
            [](Biome b) {
                SharedEcology site = SharedEcology::from_grid(kSeed, flat_ground().grid);
                // Clear skies, so the spawn gets past the weather check and reaches the biome's
                // count.
                site.set_forced_weather(WeatherKind::Clear);
                site.biome = b;
                const std::array nests{TileXY{300, 8}};
                (void)site.spawn_ambient_food_in(nests, 554);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the first value past the four biomes and the largest byte must end the run with
        // exit code 101 and the fatal message.
        for (const std::uint8_t raw : {std::uint8_t{4}, std::uint8_t{255}}) {
            SCOPED_TRACE(raw);
            EXPECT_EXIT(c.read(static_cast<Biome>(raw)), ::testing::ExitedWithCode(101),
                "biome outside the known kinds");
        }
    }
}

}  // namespace
}  // namespace zorvane::sim
