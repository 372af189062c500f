// Answers read while nothing changes, through the server's own line loop: `colony_status` and a
// `why` line (`run_command`, no ticks) asked again and again on a site stepped 1,000 ticks past its
// setup, against the floor of the answer: the status view built from the published frame, its
// hash already known, and written as the answer's text is. Three ways in turns, in one run:
//   BM_AnswerUnchanged/<site>_<tool>: kept_ms (the answer as served: the state hash kept from the
//       first answer), fresh_ms (the state hash taken afresh for each answer, as the answers were
//       served before it was kept), floor_ms, and kept_per_floor and fresh_per_floor.
#include "bench/server_wire.hpp"
#include "mcp/loop.hpp"
#include "mcp/server/state.hpp"
#include "mcp/tools/status_view.hpp"
#include "app/json/json.hpp"
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "core/fatal.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using zorvane::bench::Wire;
using zorvane::mcp::McpState;

constexpr std::string_view kColonyStatusLine =
    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"colony_status","arguments":{}}})";
constexpr std::string_view kWhyLine =
    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"run_command",)"
    R"("arguments":{"command":"why tile 277,40","ticks":0}}})";

// The request lines that build a site on a fresh server.
struct Site {
    std::vector<std::string_view> setup;
};

const Site kStartUp{{}};
// The player's colony and four rivals spread along the surface.
const Site kFiveColonies{
    {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_scenario","arguments":{)"
     R"("world_seed":42,"mode":"sandbox","rivals":[)"
     R"({"id":2,"seed":21,"nest_site":{"x":60,"y":40}},)"
     R"({"id":3,"seed":31,"nest_site":{"x":160,"y":40}},)"
     R"({"id":4,"seed":41,"nest_site":{"x":400,"y":40}},)"
     R"({"id":5,"seed":51,"nest_site":{"x":500,"y":40}}]}}})"}};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_AnswerUnchanged(benchmark::State& state, const Site& site, std::string_view line) {
    Wire wire;
    McpState server = McpState::start("/nonexistent/zorvane-bench-saves");
    if (!site.setup.empty()) {
        wire.load(site.setup);
        wire.serve(server);
        if (wire.output().find("\"isError\":true") != std::string::npos)
            zorvane::core::fatal("bench site refused");
    }
    for (std::uint64_t i = 0; i < 1'000; ++i) server.runner.step_run(1, false);

    const std::string_view lines[] = {line};
    const auto answer = [&] {
        wire.load(lines);
        const auto t0 = std::chrono::steady_clock::now();
        wire.serve(server);
        return seconds_since(t0);
    };
    (void)answer();
    if (wire.output().find("\"isError\":true") != std::string::npos)
        zorvane::core::fatal("bench answer refused");
    const zorvane::mcp::StatusInputs inputs = zorvane::mcp::status_inputs(server.runner, server.seed);
    const auto floor = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        const auto text =
            zorvane::app::write_json(zorvane::mcp::status_view(*server.runner.publisher().load(), inputs),
                zorvane::app::JsonStyle::Pretty);
        benchmark::DoNotOptimize(text->data());
        return seconds_since(t0);
    };

    double kept = 0.0;
    double fresh = 0.0;
    double floor_seconds = 0.0;
    for (auto _ : state) {
        kept += answer();
        zorvane::app::runner::RunnerProbe::drop_kept_hash(server.runner);
        fresh += answer();
        floor_seconds += floor();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["kept_ms"] = kept * 1'000.0 / n;
    state.counters["fresh_ms"] = fresh * 1'000.0 / n;
    state.counters["floor_ms"] = floor_seconds * 1'000.0 / n;
    state.counters["kept_per_floor"] = kept / floor_seconds;
    state.counters["fresh_per_floor"] = fresh / floor_seconds;
}
BENCHMARK_CAPTURE(BM_AnswerUnchanged, start_up_colony_status, kStartUp, kColonyStatusLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AnswerUnchanged, five_colonies_colony_status, kFiveColonies, kColonyStatusLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AnswerUnchanged, five_colonies_why, kFiveColonies, kWhyLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
