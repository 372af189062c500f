// The pheromone passes of one tick on the default world's own layers at day 0
// and day 14 (decay of all three, then their diffusion), beside copying the
// three layers once (BM_FloorCopyLayer, in fields_bench.cpp). Counters give each layer's share
// of zero tiles and of subnormal tiles, the two things the passes skip or slow on.
#include "bench/day_worlds.hpp"
#include "sim/grid/pheromones.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using zorvane::sim::PheromoneField;

double share_of(const std::vector<float>& v, int kind) {
    std::size_t n = 0;
    for (const float f : v) {
        const bool hit = kind == 0 ? f == 0.0f : std::fpclassify(f) == FP_SUBNORMAL;
        n += hit ? 1u : 0u;
    }
    return static_cast<double>(n) / static_cast<double>(v.size());
}

void BM_PheromoneLayers(benchmark::State& state) {
    const auto& w = zorvane::bench::default_world_after_days(static_cast<std::uint64_t>(state.range(0)));
    PheromoneField trail = w.pheromones.trail;
    PheromoneField alarm = w.pheromones.alarm;
    PheromoneField nest = w.pheromones.nest;
    const PheromoneField* layers[] = {&trail, &alarm, &nest};
    const char* names[] = {"trail", "alarm", "nest"};
    for (int k = 0; k < 3; ++k) {
        state.counters[std::string(names[k]) + "_zero"] = share_of(layers[k]->values, 0);
        state.counters[std::string(names[k]) + "_subnormal"] = share_of(layers[k]->values, 1);
    }
    // The same layers every time: the passes run on copies.
    PheromoneField t = trail, a = alarm, n = nest;
    for (auto _ : state) {
        state.PauseTiming();
        // Copied with their row marks, as a tick finds them.
        t.values = trail.values;
        a.values = alarm.values;
        n.values = nest.values;
        state.ResumeTiming();
        t.decay_all();
        a.decay_all();
        n.decay_all();
        t.diffuse();
        a.diffuse();
        n.diffuse();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PheromoneLayers)->Arg(0)->Arg(14)->Unit(benchmark::kMicrosecond);

}  // namespace
