// Building the frame a runner publishes after every step, against its floor: reading
// the ten source planes (moisture, six climate layers, three scents) once each, the
// least a frame that compares or copies them must do. Cases: the default world on
// day 14 one tick after the previous frame, with its planes compared (BM_FrameDay14)
// and carried over (BM_FrameDay14CarryOver), and a five-colony site (BM_FrameFiveColonies).
// Each reports frame_per_floor (its time over the floor's) and heap allocations per frame.
#include "bench/alloc_counter.hpp"
#include "bench/day_worlds.hpp"
#include "bench/floors.hpp"
#include "app/frames/frame_builder.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/world.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

using zorvane::protocol::FrameSnapshot;
using zorvane::sim::EcosystemSession;
using zorvane::sim::kTileCount;
using zorvane::sim::World;

constexpr std::int64_t kPlaneBytes = static_cast<std::int64_t>(kTileCount * sizeof(float));

// The ten source planes of a world, read once: their bits folded together in
// fixed-size blocks, so the loop streams at the speed of memory.
struct Floor {
    std::vector<const float*> planes;

    explicit Floor(const World& w) {
        const auto& f = w.site.fields;
        planes = {w.site.grid.moisture.data(), f.temperature.data(), f.oxygen.data(), f.carbon_dioxide.data(),
            f.soil_stress.data(), f.organic_load.data(), f.microbial_pressure.data(),
            w.pheromones.trail.values.data(), w.pheromones.alarm.values.data(),
            w.pheromones.nest.values.data()};
    }

    std::uint32_t run() const {
        std::uint32_t folded = 0;
        for (const float* p : planes) {
            for (std::size_t i = 0; i + 64 <= kTileCount; i += 64) {
                std::uint32_t block[64];
                std::memcpy(block, p + i, sizeof block);
                for (std::uint32_t b : block) folded ^= b;
            }
        }
        return folded;
    }
};

double floor_seconds(const World& w) {
    Floor f(w);
    return zorvane::bench::seconds_per_run(f, 5, 50);
}

// A world one tick after the frame that a runner would have published for it.
struct Scene {
    World world;
    std::optional<EcosystemSession> session;
    FrameSnapshot previous;
};

Scene day14_scene() {
    Scene s{zorvane::bench::default_world_after_days(14), std::nullopt, {}};
    s.previous = zorvane::app::snapshot_from_world(s.world, nullptr, 0, {}, nullptr, nullptr);
    s.world.tick_with_scope(true, true);
    return s;
}

// Five colonies on one site, an hour into the game.
Scene five_colony_scene() {
    auto eco = zorvane::sim::Ecosystem::from_setup(zorvane::sim::ecosystem_test::shared_setup(42, 5));
    auto split = zorvane::sim::Ecosystem::into_active_session(std::move(*eco), zorvane::sim::ColonyId{1});
    Scene s{std::move(split->first), std::move(split->second), {}};
    for (int t = 0; t < 600; ++t) s.world = s.session->tick_active(std::move(s.world));
    s.previous = zorvane::app::snapshot_from_world(s.world, &*s.session, 0, {}, nullptr, nullptr);
    s.world = s.session->tick_active(std::move(s.world));
    return s;
}

void run_frames(benchmark::State& state, const Scene& s, bool carry_over) {
    const double floor = floor_seconds(s.world);
    const EcosystemSession* session = s.session ? &*s.session : nullptr;
    std::uint64_t made = 0;
    std::uint64_t revision = 1;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::allocations();
        FrameSnapshot f = zorvane::app::snapshot_from_world(
            s.world, session, revision++, {}, carry_over ? &s.previous : nullptr, &s.previous);
        made += zorvane::bench::allocations() - before;
        benchmark::DoNotOptimize(f.fields.moisture.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["frame_per_floor"] = std::chrono::duration<double>(t1 - t0).count() / frames / floor;
    state.counters["allocs_per_frame"] = static_cast<double>(made) / frames;
    state.counters["ants"] = static_cast<double>(s.world.ants.size());
}

const Scene& day14() {
    static const Scene s = day14_scene();
    return s;
}

void BM_FrameFloorDay14(benchmark::State& state) {
    const Floor f(day14().world);
    for (auto _ : state) benchmark::DoNotOptimize(f.run());
    state.SetBytesProcessed(state.iterations() * 10 * kPlaneBytes);
}
BENCHMARK(BM_FrameFloorDay14)->Unit(benchmark::kMicrosecond);

void BM_FrameDay14(benchmark::State& state) { run_frames(state, day14(), false); }
BENCHMARK(BM_FrameDay14)->Unit(benchmark::kMicrosecond);

void BM_FrameDay14CarryOver(benchmark::State& state) { run_frames(state, day14(), true); }
BENCHMARK(BM_FrameDay14CarryOver)->Unit(benchmark::kMicrosecond);

void BM_FrameFiveColonies(benchmark::State& state) {
    static const Scene s = five_colony_scene();
    run_frames(state, s, false);
}
BENCHMARK(BM_FrameFiveColonies)->Unit(benchmark::kMicrosecond);

}  // namespace
