// The World's state hash and navigation rebuild against their floors, and the
// cost of building the default world a server starts with.
// Report BM_WorldStateHash/N ÷ BM_WorldHashFloorFnv/N (FNV-1a over a buffer as
// long as the hashed stream) and BM_WorldRebuildNav ÷ BM_WorldRebuildNavFloor
// (writing both fields and reading the rows above ground once: the move masks a tick holds
// keep the count of open tiles below). Both subjects also report
// heap allocations per call, which must read 0.
#include "bench/alloc_counter.hpp"
#include "sim/testing/stone_world.hpp"
#include "sim/world/state_hash.hpp"
#include "sim/world/world.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using zorvane::sim::World;

// 0: the default world as built; 1: a busy world, every hashed value set,
// the per-tile layers in runs of every length; 2: the worst case, the busy
// world with no two neighbouring values equal in any scent or climate layer.
const World& world_of(std::int64_t which) {
    static const World fresh = World::new_default();
    static const World busy = zorvane::sim::world_test::busy_world(1);
    static const World churned = [] {
        World w = zorvane::sim::world_test::busy_world(1);
        zorvane::core::SimRng rng = zorvane::core::SimRng::from_seed(42);
        zorvane::sim::EnvironmentalFields& f = w.site.fields;
        for (std::vector<float>* layer : {&w.pheromones.trail.values.edit(),
                 &w.pheromones.alarm.values.edit(), &w.pheromones.nest.values.edit(), &f.temperature,
                 &f.oxygen, &f.carbon_dioxide, &f.soil_stress, &f.organic_load, &f.microbial_pressure}) {
            for (float& v : *layer) v = rng.unit_f32();
        }
        return w;
    }();
    return which == 0 ? fresh : (which == 1 ? busy : churned);
}

void BM_WorldHashFloorFnv(benchmark::State& state) {
    const std::size_t length = zorvane::sim::world::state_hash_stream_length(world_of(state.range(0)));
    std::vector<std::uint8_t> buffer(length, 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zorvane::core::fnv1a64(buffer));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(length));
}
BENCHMARK(BM_WorldHashFloorFnv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WorldStateHash(benchmark::State& state) {
    const World& w = world_of(state.range(0));
    const std::size_t length = zorvane::sim::world::state_hash_stream_length(w);
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.state_hash());
    }
    state.counters["allocs_per_hash"] =
        static_cast<double>(zorvane::bench::allocations() - before) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(length));
}
BENCHMARK(BM_WorldStateHash)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WorldRebuildNavFloor(benchmark::State& state) {
    const World& w = world_of(0);
    std::vector<std::uint16_t> home(zorvane::sim::kTileCount);
    std::vector<std::uint16_t> surface(zorvane::sim::kTileCount);
    for (auto _ : state) {
        std::uint32_t open = 0;
        for (std::size_t i = 0; i < zorvane::sim::flat_index(0, zorvane::sim::kSurfaceRows); ++i) {
            open += zorvane::sim::is_open(w.site.grid.tiles[i]) ? 1u : 0u;
        }
        std::memset(home.data(), 0xFF, home.size() * sizeof(std::uint16_t));
        std::memset(surface.data(), 0xFF, surface.size() * sizeof(std::uint16_t));
        benchmark::DoNotOptimize(open);
        benchmark::DoNotOptimize(home.data());
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WorldRebuildNavFloor)->Unit(benchmark::kMicrosecond);

void BM_WorldRebuildNav(benchmark::State& state) {
    World w = world_of(0);
    // As in a tick, whose move masks keep the open tiles' count.
    w.site.grid.open_move_masks();
    w.rebuild_nav();  // the first rebuild on a thread sizes the search queue
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) {
        w.rebuild_nav();
        benchmark::DoNotOptimize(w.home_field.dist.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_rebuild"] =
        static_cast<double>(zorvane::bench::allocations() - before) / static_cast<double>(state.iterations());
    w.site.grid.close_move_masks();
}
BENCHMARK(BM_WorldRebuildNav)->Unit(benchmark::kMicrosecond);

void BM_WorldNewDefault(benchmark::State& state) {
    for (auto _ : state) {
        World w = World::new_default();
        benchmark::DoNotOptimize(w.ants.position.data());
    }
}
BENCHMARK(BM_WorldNewDefault)->Unit(benchmark::kMillisecond);

}  // namespace
