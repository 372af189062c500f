// The colony tick of the default world, on day 0, 1 and 14, against its
// floor: the full-grid passes every tick must make (the three pheromone decays
// and one chamber flood fill of the grid) written as plain loops. Each tick case
// reports ticks per second (items), heap allocations per tick, and its time per
// tick over the floor's (tick_per_floor; the goal is at most 5). BM_TickAgedOverDay1 ticks the
// world of day 365 and that of day 1 in turns, an hour each, and reports the aged tick over the
// young one (aged_per_day1, and per ant: aged_per_day1_per_ant; the goal is at most 1.1).
#include "bench/alloc_counter.hpp"
#include "bench/day_worlds.hpp"
#include "bench/floors.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using zorvane::sim::ColonyId;
using zorvane::sim::kTileCount;
using zorvane::sim::SpeciesId;
using zorvane::sim::Tile;
using zorvane::sim::World;
using zorvane::sim::WORLD_H;
using zorvane::sim::WORLD_W;

// Ten simulated hours per measurement, so hourly work and the 64-tick collapse
// check weigh in as they do in play.
constexpr benchmark::IterationCount kTicksMeasured = 6'000;
constexpr std::uint64_t kWarmUpTicks = 600;

const World& world_after(std::uint64_t days) { return zorvane::bench::default_world_after_days(days); }

// The least a tick must do to the data it is given.
struct Floor {
    std::vector<float> trail;
    std::vector<float> alarm;
    std::vector<float> nest;
    zorvane::bench::OpenRegionFill fill;

    explicit Floor(const World& w)
        : trail(w.pheromones.trail.values),
          alarm(w.pheromones.alarm.values),
          nest(w.pheromones.nest.values),
          fill(w.site.grid.tiles) {}

    std::uint64_t run() {
        zorvane::bench::decay_layer(trail, zorvane::sim::kTrailDecay);
        zorvane::bench::decay_layer(alarm, zorvane::sim::kAlarmDecay);
        zorvane::bench::decay_layer(nest, zorvane::sim::kNestDecay);
        return fill.run();
    }
};

// Seconds of one floor pass on the world's data, measured once per world.
double floor_seconds(const World& w) {
    Floor f(w);
    return zorvane::bench::seconds_per_run(f, 20, 200);
}

void run_ticks(benchmark::State& state, std::uint64_t days) {
    const World& start = world_after(days);
    const double floor = floor_seconds(start);
    World w = start;
    // A copied World's lists hold no spare room; an hour of ticks lets them grow
    // to their working size before anything is counted.
    for (std::uint64_t t = 0; t < kWarmUpTicks; ++t) w.tick_with_scope(true, true);
    // Counted around each tick alone, so the harness's own allocations stay out.
    std::uint64_t made = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::allocations();
        w.tick_with_scope(true, true);
        made += zorvane::bench::allocations() - before;
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_tick"] = static_cast<double>(made) / ticks;
    state.counters["tick_per_floor"] = std::chrono::duration<double>(t1 - t0).count() / ticks / floor;
    state.counters["ants"] = static_cast<double>(w.ants.size());
}

void BM_TickDay0(benchmark::State& state) { run_ticks(state, 0); }
BENCHMARK(BM_TickDay0)->Iterations(kTicksMeasured)->Unit(benchmark::kMicrosecond);

void BM_TickDay1(benchmark::State& state) { run_ticks(state, 1); }
BENCHMARK(BM_TickDay1)->Iterations(kTicksMeasured)->Unit(benchmark::kMicrosecond);

void BM_TickDay14(benchmark::State& state) { run_ticks(state, 14); }
BENCHMARK(BM_TickDay14)->Iterations(kTicksMeasured)->Unit(benchmark::kMicrosecond);

// The year-old world beside the day-old one, an hour of ticks each in turn, so that both meet the
// same load of a shared machine.
void BM_TickAgedOverDay1(benchmark::State& state) {
    World young = world_after(1);
    World aged = world_after(365);
    for (std::uint64_t t = 0; t < kWarmUpTicks; ++t) {
        young.tick_with_scope(true, true);
        aged.tick_with_scope(true, true);
    }
    const auto hour_of = [](World& w) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::uint64_t t = 0; t < kWarmUpTicks; ++t) w.tick_with_scope(true, true);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double young_s = 0.0;
    double aged_s = 0.0;
    double young_ants = 0.0;
    double aged_ants = 0.0;
    for (auto _ : state) {
        young_ants += static_cast<double>(young.ants.size());
        aged_ants += static_cast<double>(aged.ants.size());
        young_s += hour_of(young);
        aged_s += hour_of(aged);
    }
    const double ticks = static_cast<double>(state.iterations() * kWarmUpTicks);
    state.counters["day1_us"] = young_s * 1e6 / ticks;
    state.counters["day365_us"] = aged_s * 1e6 / ticks;
    state.counters["day1_ants"] = young_ants / static_cast<double>(state.iterations());
    state.counters["day365_ants"] = aged_ants / static_cast<double>(state.iterations());
    state.counters["aged_per_day1"] = aged_s / young_s;
    state.counters["aged_per_day1_per_ant"] = (aged_s / aged_ants) / (young_s / young_ants);
}
BENCHMARK(BM_TickAgedOverDay1)->Iterations(10)->Unit(benchmark::kMillisecond);

void run_floor(benchmark::State& state, std::uint64_t days) {
    Floor f(world_after(days));
    for (auto _ : state) benchmark::DoNotOptimize(f.run());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(3 * kTileCount * sizeof(float) +
                                                                           kTileCount * sizeof(Tile)));
}

void BM_TickFloorDay0(benchmark::State& state) { run_floor(state, 0); }
BENCHMARK(BM_TickFloorDay0)->Unit(benchmark::kMicrosecond);

void BM_TickFloorDay1(benchmark::State& state) { run_floor(state, 1); }
BENCHMARK(BM_TickFloorDay1)->Unit(benchmark::kMicrosecond);

void BM_TickFloorDay14(benchmark::State& state) { run_floor(state, 14); }
BENCHMARK(BM_TickFloorDay14)->Unit(benchmark::kMicrosecond);

}  // namespace
