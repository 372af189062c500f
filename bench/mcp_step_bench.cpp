// The server's step tool at its largest, 10,000 ticks in one call on the start-up world,
// through the whole request path (the request line read, the steps, the status view, the
// pretty answer and the compact response line), against 10,000 bare ticks of the same world
// measured in the same run. BM_McpStep10000 reports ticks_per_second, bare_ticks_per_second
// and step_over_bare (BM_ServerPhases10000 splits such steps into their phases).
#include "mcp/loop.hpp"
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "sim/world/world.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using zorvane::mcp::McpState;

constexpr std::uint64_t kTicks = 10'000;
constexpr std::string_view kStepLine =
    R"({"id":1,"method":"tools/call","params":{"name":"step","arguments":{"ticks":10000}}})";

// Seconds of the bare ticks the step call wraps, on the same start-up world.
double bare_ticks_seconds() {
    zorvane::sim::World w = zorvane::sim::World::new_default();
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t t = 0; t < kTicks; ++t) w.tick_with_scope(true, true);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(w.site.tick);
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_McpStep10000(benchmark::State& state) {
    const double bare = bare_ticks_seconds();
    double seconds = 0.0;
    std::size_t response_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        McpState server = McpState::start("/nonexistent/zorvane-bench-saves");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const std::optional<zorvane::app::Json> response =
            zorvane::mcp::handle_request_line(server, kStepLine);
        const std::string line =
            zorvane::app::write_json(*response, zorvane::app::JsonStyle::Compact).value();
        const auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
        response_bytes = line.size();
        benchmark::DoNotOptimize(line.data());
    }
    const double calls = static_cast<double>(state.iterations());
    const double ticks_per_second = static_cast<double>(kTicks) * calls / seconds;
    state.counters["ticks_per_second"] = ticks_per_second;
    state.counters["bare_ticks_per_second"] = static_cast<double>(kTicks) / bare;
    state.counters["step_over_bare"] = (seconds / calls) / bare;
    state.counters["response_bytes"] = static_cast<double>(response_bytes);
}
BENCHMARK(BM_McpStep10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
