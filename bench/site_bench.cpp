// The site's start-of-tick work and each of its full-grid climate steps against
// their floor: copying one 172,848-entry f32 layer. Report each case's time /
// BM_FloorCopyLayer (in fields_bench.cpp). The begin_tick cases also count heap allocations per
// call, which must read 0.
#include "bench/alloc_counter.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/site/weather.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/tables/ants.hpp"
#include "core/random.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using zorvane::sim::AntColumns;
using zorvane::sim::AntState;
using zorvane::sim::EnvironmentalFields;
using zorvane::sim::FoodKind;
using zorvane::sim::Grid;
using zorvane::sim::kTileCount;
using zorvane::sim::SharedEcology;
using zorvane::sim::Tile;
using zorvane::sim::TileXY;
using zorvane::sim::Vec2f;
using zorvane::sim::WeatherKind;

// Bytes in one f32 layer, credited per iteration by each full-grid case so its throughput reads
// against copying one layer; at the heading's 172,848 entries that is 691,392 bytes.
constexpr std::int64_t kLayerBytes = static_cast<std::int64_t>(kTileCount * sizeof(float));
constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;
// The single nest tile handed to worldgen in busy_site(); colony() scatters its ants around the
// same tile.
constexpr std::uint16_t kNestX = 277;
constexpr std::uint16_t kNestY = 40;
// The ants used by the breathing, soil and begin_tick cases; with states dealt in turn, every
// state appears as long as kAntStateCount is at most 300.
constexpr std::size_t kAnts = 300;
// A unit index on which every climate step runs: a multiple of 600 and of 64
// (so also of 16 and even).
constexpr std::uint64_t kEveryStepUnit = 9'600;

// Parallel columns: positions[i] and states[i] describe the same ant, so both vectors always have
// the same length.
struct Colony {
    std::vector<Vec2f> positions;
    std::vector<AntState> states;
};

// A few hundred ants around the nest and on the surface, every activity
// represented (ventilating and hygiene ants included).
const Colony& colony() {
    // Built once and shared by every case; the fixed seed 11 gives each run the same colony.
    static const Colony c = [] {
        Colony out;
        zorvane::core::SimRng rng = zorvane::core::SimRng::from_seed(11);
        for (std::size_t i = 0; i < kAnts; ++i) {
            // dx spans 240 tiles centred on the nest; dy spans 70 tiles, offset so 40 of them lie
            // on the positive side and 30 on the negative.
            const float dx = rng.unit_f32() * 240.0f - 120.0f;
            const float dy = rng.unit_f32() * 70.0f - 30.0f;
            // Tile coordinates scaled by 8 to position units, so an ant with no offset sits at
            // (2216, 320).
            out.positions.push_back(
                {(static_cast<float>(kNestX) + dx) * 8.0f, (static_cast<float>(kNestY) + dy) * 8.0f});
            // Cycles through the states by index, so ant i has state i % kAntStateCount and the
            // counts per state differ by at most one.
            out.states.push_back(static_cast<AntState>(i % zorvane::sim::kAntStateCount));
        }
        return out;
    }();
    return c;
}

// A generated site that has been lived in: food and corpses lying about,
// organic matter everywhere, and rain so the moisture and waterlogging steps
// have work to do.
SharedEcology busy_site() {
    const std::array<TileXY, 1> nests = {TileXY{kNestX, kNestY}};
    SharedEcology site = SharedEcology::from_grid(
        kSeed, zorvane::sim::worldgen::generate_with_nests_in(kSeed, nests, std::nullopt));
    // Rain is forced so the weather moisture and waterlogging steps run on every call rather than
    // depending on the generated weather.
    site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Rain);
    zorvane::core::SimRng rng = zorvane::core::SimRng::from_seed(5);
    // A random organic load on every tile, seeded with 5, so the soil and organic step has a value
    // to work on at each tile.
    for (float& v : site.fields.organic_load) v = rng.unit_f32();
    for (std::uint16_t i = 0; i < 100; ++i)
        site.foods.add(static_cast<std::uint16_t>(180 + i * 2), 20, FoodKind::Seed);
    for (std::uint16_t i = 0; i < 40; ++i)
        site.corpses.add_with_origin(static_cast<std::uint16_t>(250 + i), 45, std::nullopt);
    return site;
}

void report_allocations(benchmark::State& state, std::uint64_t before) {
    // The difference covers all iterations together; kAvgIterations divides it by the iteration
    // count, so the counter reads per call and must be 0.
    const std::uint64_t made = zorvane::bench::allocations() - before;
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

// Unit 9,600 on a six-hour boundary: the moisture step, temperature, gases,
// breathing, soil and organic matter, waterlogging and microbes all run.
void BM_SiteBeginTickEveryStep(benchmark::State& state) {
    SharedEcology site = busy_site();
    const Colony& ants = colony();
    const std::array<AntColumns, 1> columns = {AntColumns{ants.positions, ants.states}};
    // Tick 9,600 is a multiple of 600 and of 64, so every tick-gated climate step is due.
    site.tick = kEveryStepUnit;
    site.clock.units = 3'599;
    // This warm-up call happens before the allocation count starts, so the scratch's one-time
    // sizing is not charged to the loop.
    site.begin_tick(columns);  // sizes the waterlogging scratch once
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) {
        // Reset before each call so every iteration starts from the same clock value instead of
        // carrying on from the last call.
        site.clock.units = 3'599;
        site.begin_tick(columns);
        benchmark::DoNotOptimize(site.fields.temperature.data());
        benchmark::ClobberMemory();
    }
    report_allocations(state, before);
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteBeginTickEveryStep)->Unit(benchmark::kMicrosecond);

// The common case: 59 of 60 ticks in a Real world, nothing to do.
void BM_SiteBeginTickBetweenUnits(benchmark::State& state) {
    SharedEcology site = busy_site();
    const Colony& ants = colony();
    const std::array<AntColumns, 1> columns = {AntColumns{ants.positions, ants.states}};
    // 60 ticks per unit with tick 61, which is not a multiple of 60. The tick is never advanced,
    // so every iteration falls between units. There is no warm-up call, so even the first call
    // must not allocate.
    site.ticks_per_unit = 60;
    site.tick = 61;
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) {
        site.begin_tick(columns);
        benchmark::DoNotOptimize(site.clock.units);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_SiteBeginTickBetweenUnits);

void BM_SiteTemperatureStep(benchmark::State& state) {
    SharedEcology site = busy_site();
    site.thermal_active = true;
    site.thermal_type = 0;
    // The soil climate is computed once outside the loop, so only update_temperature is timed.
    const auto climate = site.soil_climate(site.current_weather());
    for (auto _ : state) {
        site.fields.update_temperature(climate);
        benchmark::DoNotOptimize(site.fields.temperature.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteTemperatureStep)->Unit(benchmark::kMicrosecond);

void BM_SiteGasRelaxation(benchmark::State& state) {
    SharedEcology site = busy_site();
    for (auto _ : state) {
        site.fields.relax_gases(site.grid.tiles);
        benchmark::DoNotOptimize(site.fields.oxygen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteGasRelaxation)->Unit(benchmark::kMicrosecond);

void BM_SiteBreathing(benchmark::State& state) {
    SharedEcology site = busy_site();
    const Colony& ants = colony();
    for (auto _ : state) {
        site.fields.breathe(ants.positions, ants.states);
        benchmark::DoNotOptimize(site.fields.oxygen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SiteBreathing)->Unit(benchmark::kMicrosecond);

void BM_SiteSoilAndOrganic(benchmark::State& state) {
    SharedEcology site = busy_site();
    const Colony& ants = colony();
    for (auto _ : state) {
        site.fields.update_soil_and_organic(site.grid.tiles, site.grid.moisture, site.foods.tile,
            site.corpses.tile, ants.positions, ants.states);
        benchmark::DoNotOptimize(site.fields.microbial_pressure.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteSoilAndOrganic)->Unit(benchmark::kMicrosecond);

void BM_SiteMicrobialGrowth(benchmark::State& state) {
    SharedEcology site = busy_site();
    // Every tile is set equally wet at 0.9, replacing the generated moisture, so each call sees
    // the same uniform ground.
    for (float& m : site.grid.moisture) m = 0.9f;
    for (auto _ : state) {
        site.fields.grow_microbes(site.grid.tiles, site.grid.moisture);
        benchmark::DoNotOptimize(site.fields.microbial_pressure.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteMicrobialGrowth)->Unit(benchmark::kMicrosecond);

void BM_SiteWeatherMoisture(benchmark::State& state) {
    SharedEcology site = busy_site();
    // The clock is fixed at 3,600 units and never advanced, so each call sees the same clock.
    site.clock.units = 3'600;
    for (auto _ : state) {
        site.apply_weather_moisture();
        benchmark::DoNotOptimize(site.grid.moisture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteWeatherMoisture)->Unit(benchmark::kMicrosecond);

void BM_SiteWaterlogging(benchmark::State& state) {
    SharedEcology site = busy_site();
    // One scratch is reused across iterations, as begin_tick reuses its own, so its sizing is paid
    // on the first call rather than on every call.
    zorvane::sim::weather::WaterloggingScratch scratch;
    for (auto _ : state) {
        zorvane::sim::weather::update_waterlogging(
            site.waterlogged, site.waterlog_counters, site.grid.moisture, site.grid.tiles, true, scratch);
        benchmark::DoNotOptimize(site.waterlogged.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes);
}
BENCHMARK(BM_SiteWaterlogging)->Unit(benchmark::kMicrosecond);

}  // namespace
