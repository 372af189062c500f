// A runner step of the default world beside the bare tick it wraps: one step applies the
// (empty) queue, ticks, audits events and transfers, builds and publishes a frame and
// records the transitions. Cases on day 1 and day 14 report step_per_tick (the step's
// time over the bare tick's on the same world, measured in the same run), the causal
// records filed per step, the saved ledger's growth per simulated day and heap
// allocations per step; BM_RunnerBareTick* time the bare tick itself. BM_RunnerStepDay14EveryChange
// files every change, routine repetition included, as the ledger once did: its records_per_step
// beside BM_RunnerStepDay14's is what the fold saves. BM_ObserverTransitions times the three
// transition recorders over a day-14 frame in which nothing changed, beside a floor that reads
// the same members of every ant, brood item and item once (observe_per_floor).
#include "bench/alloc_counter.hpp"
#include "bench/day_worlds.hpp"
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "causality/ledger.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/world/world.hpp"
#include "core/byte_stream.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <utility>

namespace {

using zorvane::app::runner::NativeRunner;
using zorvane::app::runner::RunnerProbe;
using zorvane::sim::World;

// Ten simulated hours per measurement, as the tick benchmarks use.
constexpr benchmark::IterationCount kStepsMeasured = 6'000;
constexpr int kWarmUpSteps = 600;
constexpr double kTicksPerDay = 14'400.0;

std::uint64_t saved_ledger_bytes(const zorvane::causality::CausalLedger& ledger) {
    zorvane::core::VectorByteStream sink;
    if (!ledger.serialize(sink)) return 0;
    return sink.bytes().size();
}

// Seconds of one bare tick of the world, from an hour of ticks after an hour of warm-up.
double bare_tick_seconds(const World& start) {
    World w = start;
    for (int t = 0; t < kWarmUpSteps; ++t) w.tick_with_scope(true, true);
    constexpr int kTicks = 600;
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < kTicks; ++t) w.tick_with_scope(true, true);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kTicks;
}

void run_steps(benchmark::State& state, std::uint64_t days, bool every_change = false) {
    const World& start = zorvane::bench::default_world_after_days(days);
    const double tick_seconds = bare_tick_seconds(start);
    NativeRunner runner = NativeRunner::from_world(start);
    runner.file_every_change(every_change);
    for (int s = 0; s < kWarmUpSteps; ++s) runner.step_run(1, false);
    const std::uint64_t first_record = runner.record().ledger.next_id().value;
    const std::uint64_t first_bytes = saved_ledger_bytes(runner.record().ledger);
    std::uint64_t made = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::allocations();
        runner.step_run(1, false);
        made += zorvane::bench::allocations() - before;
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto steps = static_cast<double>(state.iterations());
    const double ledger_growth =
        static_cast<double>(saved_ledger_bytes(runner.record().ledger) - first_bytes);
    state.SetItemsProcessed(state.iterations());
    state.counters["step_per_tick"] = std::chrono::duration<double>(t1 - t0).count() / steps / tick_seconds;
    state.counters["records_per_step"] =
        static_cast<double>(runner.record().ledger.next_id().value - first_record) / steps;
    state.counters["ledger_bytes_per_day"] = ledger_growth / steps * kTicksPerDay;
    state.counters["allocs_per_step"] = static_cast<double>(made) / steps;
    state.counters["ants"] = static_cast<double>(runner.world().ants.size());
}

void BM_RunnerStepDay1(benchmark::State& state) { run_steps(state, 1); }
BENCHMARK(BM_RunnerStepDay1)->Iterations(kStepsMeasured)->Unit(benchmark::kMicrosecond);

void BM_RunnerStepDay14(benchmark::State& state) { run_steps(state, 14); }
BENCHMARK(BM_RunnerStepDay14)->Iterations(kStepsMeasured)->Unit(benchmark::kMicrosecond);

void BM_RunnerStepDay14EveryChange(benchmark::State& state) { run_steps(state, 14, true); }
BENCHMARK(BM_RunnerStepDay14EveryChange)->Iterations(kStepsMeasured)->Unit(benchmark::kMicrosecond);

// The least a comparison of a frame with what was seen before must do: read every compared
// member of every ant, brood item and item once.
std::uint64_t observe_floor(const zorvane::protocol::FrameSnapshot& f) {
    std::uint64_t sum = 0;
    for (const zorvane::protocol::AntView& a : f.ants) {
        sum += a.id.index + static_cast<std::uint64_t>(a.activity) + static_cast<std::uint64_t>(a.role) +
               (a.infected ? 1u : 0u) + a.starving_ticks + a.dehydrated_ticks +
               (a.food_hint ? a.food_hint->x : 0u) + (a.water_hint ? a.water_hint->y : 0u) +
               static_cast<std::uint64_t>(a.health > 0.6f) + static_cast<std::uint64_t>(a.bioburden > 0.6f);
    }
    for (const zorvane::protocol::BroodView& b : f.brood)
        sum += b.id.value + static_cast<std::uint64_t>(b.stage);
    for (const zorvane::protocol::ItemView& i : f.items)
        sum += i.id.value + i.tile.x + i.quantity.value_or(0);
    return sum;
}

void BM_ObserverTransitions(benchmark::State& state) {
    NativeRunner runner = NativeRunner::from_world(zorvane::bench::default_world_after_days(14));
    for (int s = 0; s < kWarmUpSteps; ++s) runner.step_run(1, false);
    const zorvane::protocol::SharedFrame frame = runner.publisher().load();
    RunnerProbe::record_activity_transitions(runner, *frame);
    RunnerProbe::record_condition_transitions(runner, *frame);
    RunnerProbe::record_observer_transitions(runner, *frame);
    const std::uint64_t first = runner.record().ledger.next_id().value;

    constexpr int kFloorRuns = 2'000;
    const auto f0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kFloorRuns; ++k) benchmark::DoNotOptimize(observe_floor(*frame));
    const double floor =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count() / kFloorRuns;

    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RunnerProbe::record_activity_transitions(runner, *frame);
        RunnerProbe::record_condition_transitions(runner, *frame);
        RunnerProbe::record_observer_transitions(runner, *frame);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (runner.record().ledger.next_id().value != first)
        state.SkipWithError("an unchanged frame filed records");
    state.counters["observe_per_floor"] = seconds / static_cast<double>(state.iterations()) / floor;
    state.counters["entities"] =
        static_cast<double>(frame->ants.size() + frame->brood.size() + frame->items.size());
}
BENCHMARK(BM_ObserverTransitions)->Iterations(kStepsMeasured)->Unit(benchmark::kMicrosecond);

void run_bare_ticks(benchmark::State& state, std::uint64_t days) {
    World w = zorvane::bench::default_world_after_days(days);
    for (int t = 0; t < kWarmUpSteps; ++t) w.tick_with_scope(true, true);
    for (auto _ : state) {
        w.tick_with_scope(true, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RunnerBareTickDay1(benchmark::State& state) { run_bare_ticks(state, 1); }
BENCHMARK(BM_RunnerBareTickDay1)->Iterations(kStepsMeasured)->Unit(benchmark::kMicrosecond);

void BM_RunnerBareTickDay14(benchmark::State& state) { run_bare_ticks(state, 14); }
BENCHMARK(BM_RunnerBareTickDay14)->Iterations(kStepsMeasured)->Unit(benchmark::kMicrosecond);

}  // namespace
