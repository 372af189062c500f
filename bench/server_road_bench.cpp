// The server's speed as a client feels it: request lines go in and response lines come out
// through the server's own line loop (reading, parsing, the tool, encoding and writing all
// timed), on the start-up world and on a five-colony Sandbox site, each beside the bare ticks
// of the same site measured in the same run.
//   BM_ServerStep10000/<site>: one `step` of 10,000 ticks; ticks_per_second, bare_ticks_per_second,
//       step_over_bare and goal_ratio (ticks per second over the site's goal; 1 or more meets it).
//   BM_ServerCall/<site>_<tool>: one call on the site after its setup; ms_per_call.
//   BM_ServerStateHash/<site>: the site's state hash alone, taken afresh, which colony_status reports.
//   BM_ServerPhases10000/<site>: the same 10,000 runner steps split into the phases
//       performance_metrics names, as mean microseconds per step.
//   BM_ServerSaveLoad/<site>: the save tool and then the load tool on one slot, written to a
//       temporary save directory; save_ms and load_ms per call.
// Further calls join as one more BENCHMARK_CAPTURE of BM_ServerCall with their request line.
#include "bench/server_wire.hpp"
#include "mcp/loop.hpp"
#include "mcp/server/state.hpp"
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using zorvane::bench::Wire;
using zorvane::mcp::McpState;

constexpr std::uint64_t kTicks = 10'000;
constexpr std::string_view kStepLine =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"step","arguments":{"ticks":10000}}})";
constexpr std::string_view kColonyStatusLine =
    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"colony_status","arguments":{}}})";

// A site: the request lines that build it on a fresh server, and its step goal.
struct Site {
    std::vector<std::string_view> setup;
    double goal_ticks_per_second = 0.0;
};

const Site kStartUp{{}, 2'000.0};
// The player's colony and four rivals spread along the surface.
const Site kFiveColonies{
    {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_scenario","arguments":{)"
     R"("world_seed":42,"mode":"sandbox","rivals":[)"
     R"({"id":2,"seed":21,"nest_site":{"x":60,"y":40}},)"
     R"({"id":3,"seed":31,"nest_site":{"x":160,"y":40}},)"
     R"({"id":4,"seed":41,"nest_site":{"x":400,"y":40}},)"
     R"({"id":5,"seed":51,"nest_site":{"x":500,"y":40}}]}}})"},
    700.0};

McpState fresh_server(std::filesystem::path save_dir = "/nonexistent/zorvane-bench-saves") {
    return McpState::start(std::move(save_dir));
}

// A fresh server with the site built; a refused setup line stops the run.
McpState server_on(
    const Site& site, Wire& wire, std::filesystem::path save_dir = "/nonexistent/zorvane-bench-saves") {
    McpState server = fresh_server(std::move(save_dir));
    if (site.setup.empty()) return server;
    wire.load(site.setup);
    wire.serve(server);
    if (wire.output().find("\"isError\":true") != std::string::npos)
        zorvane::core::fatal("bench site refused");
    return server;
}

// Seconds of 10,000 bare ticks of the site: the world alone, or through its session.
double bare_ticks_seconds(const Site& site) {
    Wire wire;
    McpState server = server_on(site, wire);
    zorvane::sim::World world = std::move(zorvane::app::runner::RunnerProbe::world(server.runner));
    const auto t0 = std::chrono::steady_clock::now();
    if (server.runner.session()) {
        zorvane::sim::EcosystemSession& session = *zorvane::app::runner::RunnerProbe::session(server.runner);
        for (std::uint64_t t = 0; t < kTicks; ++t) world = session.tick_active(std::move(world));
    } else {
        for (std::uint64_t t = 0; t < kTicks; ++t) world.tick_with_scope(true, true);
    }
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(world.site.tick);
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_ServerStep10000(benchmark::State& state, const Site& site) {
    const double bare = bare_ticks_seconds(site);
    Wire wire;
    double seconds = 0.0;
    std::size_t response_bytes = 0;
    const std::string_view step[] = {kStepLine};
    for (auto _ : state) {
        state.PauseTiming();
        McpState server = server_on(site, wire);
        wire.load(step);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        wire.serve(server);
        const auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        state.PauseTiming();
        response_bytes = wire.output().size();
        state.ResumeTiming();
    }
    const double calls = static_cast<double>(state.iterations());
    const double ticks_per_second = static_cast<double>(kTicks) * calls / seconds;
    state.counters["ticks_per_second"] = ticks_per_second;
    state.counters["bare_ticks_per_second"] = static_cast<double>(kTicks) / bare;
    state.counters["step_over_bare"] = (seconds / calls) / bare;
    state.counters["goal_ratio"] = ticks_per_second / site.goal_ticks_per_second;
    state.counters["response_bytes"] = static_cast<double>(response_bytes);
}
BENCHMARK_CAPTURE(BM_ServerStep10000, start_up, kStartUp)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerStep10000, five_colonies, kFiveColonies)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One request line, again and again, on a site stepped 1,000 ticks past its setup.
void BM_ServerCall(benchmark::State& state, const Site& site, std::string_view line) {
    Wire wire;
    McpState server = server_on(site, wire);
    for (std::uint64_t i = 0; i < 1'000; ++i) server.runner.step_run(1, false);
    const std::string_view lines[] = {line};
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        wire.load(lines);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        wire.serve(server);
        const auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    state.counters["ms_per_call"] = seconds * 1'000.0 / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_ServerCall, start_up_colony_status, kStartUp, kColonyStatusLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerCall, five_colonies_colony_status, kFiveColonies, kColonyStatusLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr std::string_view kSaveLine =
    R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"save","arguments":{"name":"bench"}}})";
constexpr std::string_view kLoadLine =
    R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"load","arguments":{"name":"bench"}}})";

// A save to disk and the load of it, each a whole call through the loop.
void BM_ServerSaveLoad(benchmark::State& state, const Site& site) {
    char dir_template[] = "/tmp/zorvane-bench-saves-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) zorvane::core::fatal("bench mkdtemp failed");
    const std::filesystem::path save_dir = dir_template;
    {
        Wire wire;
        McpState server = server_on(site, wire, save_dir);
        for (std::uint64_t i = 0; i < 1'000; ++i) server.runner.step_run(1, false);
        double save_seconds = 0.0;
        double load_seconds = 0.0;
        const auto timed_call = [&](std::string_view line, std::string_view title, double& seconds) {
            const std::string_view lines[] = {line};
            wire.load(lines);
            const auto t0 = std::chrono::steady_clock::now();
            wire.serve(server);
            const auto t1 = std::chrono::steady_clock::now();
            seconds += std::chrono::duration<double>(t1 - t0).count();
            if (wire.output().find(title) == std::string::npos)
                zorvane::core::fatal("bench save or load refused");
        };
        for (auto _ : state) {
            timed_call(kSaveLine, "Save stored", save_seconds);
            timed_call(kLoadLine, "Save loaded", load_seconds);
        }
        const auto n = static_cast<double>(state.iterations());
        state.counters["save_ms"] = save_seconds * 1'000.0 / n;
        state.counters["load_ms"] = load_seconds * 1'000.0 / n;
    }
    std::filesystem::remove_all(save_dir);
}
BENCHMARK_CAPTURE(BM_ServerSaveLoad, start_up, kStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerSaveLoad, five_colonies, kFiveColonies)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The site's state hash alone, taken afresh as the first colony_status after a step takes it
// (the answers after it reuse it).
void BM_ServerStateHash(benchmark::State& state, const Site& site) {
    Wire wire;
    McpState server = server_on(site, wire);
    for (std::uint64_t i = 0; i < 1'000; ++i) server.runner.step_run(1, false);
    for (auto _ : state) {
        zorvane::app::runner::RunnerProbe::drop_kept_hash(server.runner);
        benchmark::DoNotOptimize(server.runner.state_hash());
    }
}
BENCHMARK_CAPTURE(BM_ServerStateHash, start_up, kStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerStateHash, five_colonies, kFiveColonies)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The runner steps the step tool runs, each phase of StepTimings summed over the call.
void BM_ServerPhases10000(benchmark::State& state, const Site& site) {
    std::vector<std::string> names;              // the phases, in the order the list gives them
    std::vector<std::chrono::nanoseconds> sums;  // each one's sum
    std::uint64_t steps = 0;
    Wire wire;
    for (auto _ : state) {
        state.PauseTiming();
        McpState server = server_on(site, wire);
        state.ResumeTiming();
        for (std::uint64_t i = 0; i < kTicks; ++i) {
            zorvane::app::runner::RunnerProbe::step_inner(
                server.runner, i + 1 == kTicks, false, true);  // as step_run takes them
            std::size_t k = 0;
            zorvane::app::runner::for_each_phase(
                server.runner.metrics().timings, [&](std::string_view name, std::chrono::nanoseconds d) {
                    if (k == sums.size()) {
                        names.emplace_back(name);
                        sums.emplace_back();
                    }
                    sums[k++] += d;
                });
        }
        steps += kTicks;
    }
    for (std::size_t k = 0; k < sums.size(); ++k) {
        state.counters[names[k] + "Us"] =
            static_cast<double>(sums[k].count()) / 1'000.0 / static_cast<double>(steps);
    }
}
BENCHMARK_CAPTURE(BM_ServerPhases10000, start_up, kStartUp)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerPhases10000, five_colonies, kFiveColonies)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
