// A year away from a Real world (8,784 offline hours, the cap) on the default
// world, against its floor: copying, once per hour, every per-tile array the hour
// reads or writes (the six climate layers, moisture, tile kinds, the waterlogging
// flags and counts: 34 bytes a tile), the least its pass over the grid must stream.
// Report BM_OfflineYearReal / BM_OfflineYearFloor; the counters show what the colony did.
#include "sim/grid/tiles.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/offline.hpp"
#include "sim/world/world.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using zorvane::sim::ColonyId;
using zorvane::sim::kTileCount;
using zorvane::sim::SpeciesId;
using zorvane::sim::World;
namespace idle = zorvane::sim::idle;

constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;
constexpr std::uint64_t kRealTicksPerUnit = 60;
constexpr double kRealHourMs = 3'600'000.0;
constexpr std::uint32_t kYearHours = idle::kOfflineHourCap;  // 8,784: a leap year
// Bytes a tile of the arrays an hour reads or writes: six f32 climate layers, f32
// moisture, the u8 tile kind, the u8 waterlogging flag and its u32 count.
constexpr std::size_t kHourBytesPerTile = 6 * 4 + 4 + 1 + 1 + 4;

const World& default_real_world() {
    static const World w = [] {
        World world = World::new_populated_for_species_and_colony(kSeed, SpeciesId::LasiusNiger, ColonyId{1});
        world.site.ticks_per_unit = kRealTicksPerUnit;
        return world;
    }();
    return w;
}

void BM_OfflineYearReal(benchmark::State& state) {
    const World& original = default_real_world();
    idle::OfflineReport report;
    std::size_t ants = 0;
    std::size_t brood = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World w = original;
        state.ResumeTiming();
        report = idle::apply_offline(w, kRealHourMs * kYearHours);
        benchmark::DoNotOptimize(report);
        state.PauseTiming();
        ants = w.ants.size();
        brood = w.brood.size();
        state.ResumeTiming();
    }
    state.counters["hours"] = report.hours;
    state.counters["eggs"] = report.eggs_laid;
    state.counters["born"] = report.workers_born;
    state.counters["deaths"] = report.deaths;
    state.counters["food"] = report.food_delivered;
    state.counters["ants_after"] = static_cast<double>(ants);
    state.counters["brood_after"] = static_cast<double>(brood);
    state.counters["time_per_hour"] = benchmark::Counter(static_cast<double>(report.hours),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OfflineYearReal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_OfflineYearFloor(benchmark::State& state) {
    const std::vector<std::uint8_t> source(kTileCount * kHourBytesPerTile, 0x5A);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        for (std::uint32_t h = 0; h < kYearHours; ++h) {
            std::memcpy(target.data(), source.data(), source.size());
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kYearHours *
                            static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_OfflineYearFloor)->Unit(benchmark::kMillisecond);

}  // namespace
