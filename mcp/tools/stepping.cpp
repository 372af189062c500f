/*
 * Builds the answers of the tools that advance or measure ticks: step, performance_metrics and
 * performance_profile. step_tool checks the tick count, refuses a Real-mode world, then runs the
 * runner's steps while a StepResults collector gathers the command results those steps produce; it
 * answers with those results and a status read after the steps. The metrics answer reads the live
 * runner's last-step timings. The profile answer comes from profile_native_runner_with_population,
 * called with the state's seed and clock rather than state.runner itself. Every duration goes out
 * through whole_micros.
 */
#include "mcp/tools/stepping.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/server/arguments.hpp"
#include "mcp/tools/observation.hpp"
#include "mcp/tools/terminal.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::runner::whole_micros;

[[nodiscard]] app::Json percentiles_json(const app::runner::PhasePercentiles& p) {
    app::Json out = app::Json::object();
    out["max"] = whole_micros(p.max);
    out["p50"] = whole_micros(p.p50);
    out["p95"] = whole_micros(p.p95);
    out["p99"] = whole_micros(p.p99);
    return out;
}

}  // namespace

// Each phase that for_each_phase reports becomes a key of its name plus "Us", for example
// simulation becomes simulationUs. Durations round down to whole microseconds: 1,999 ns gives 1.
// The two counters are copied as they are, and only the last step is told, never a sum.
app::Json performance_metrics_answer(const app::runner::StepTimings& timings, std::uint64_t tick) {
    app::Json last = app::Json::object();
    app::runner::for_each_phase(timings, [&last](std::string_view name, std::chrono::nanoseconds d) {
        last[std::string(name) + "Us"] = whole_micros(d);
    });
    last["causalRecords"] = timings.causal_records;
    last["snapshotEntities"] = timings.snapshot_entities;
    app::Json out = app::Json::object();
    out["lastStep"] = std::move(last);
    out["note"] =
        "Measurements are from the last authoritative tick; simulationUs includes the field update and "
        "excludes rendering.";
    out["tick"] = tick;
    return out;
}

// Copies the world size, ant count, warmup and sampled step counts and the seed, plus three
// percentile objects: simulation, snapshot build and whole step. "isolated" is written true
// unconditionally.
app::Json performance_profile_answer(const app::runner::RunnerProfile& profile) {
    app::Json world = app::Json::object();
    world["height"] = profile.world_height;
    world["width"] = profile.world_width;
    app::Json out = app::Json::object();
    out["antCount"] = profile.ant_count;
    out["isolated"] = true;
    out["note"] =
        "Nearest-rank p50/p95/p99 and observed maximum over an isolated deterministic runner. It measures "
        "authoritative simulation and immutable snapshot publication, excludes rendering, and is not a "
        "portability or 60 FPS claim.";
    out["sampledTicks"] = profile.sampled_steps;
    // put_seed is what writes the "seed" key that the tests read back.
    put_seed(out, profile.seed);
    out["simulationUs"] = percentiles_json(profile.simulation_phase);
    out["snapshotBuildUs"] = percentiles_json(profile.snapshot_build_phase);
    out["totalStepUs"] = percentiles_json(profile.total_step);
    out["warmupTicks"] = profile.warmup_steps;
    out["world"] = std::move(world);
    return out;
}

app::Json step_tool(McpState& state, const app::Json& arguments) {
    // The count is validated before the mode check, so ticks 0 on a Real world answers the count
    // error, not the Real refusal.
    const auto ticks = exact_ticks(arguments);
    if (!ticks) return tool_error(ticks.error());
    // Refused before any step runs, so the runner's step_counter stays as it was.
    if (state.setup_mode() == sim::WorldMode::Real) {
        return tool_error(std::string(kRealStepRefusal));
    }
    // Each step ticks at most once, as the rate gate allows; the answer counts steps. Only
    // the last frame is read, by the status below.
    std::vector<protocol::CommandResult> applied;
    {
        // The collector is made on the runner before stepping and read before the block ends, so
        // it holds exactly the results of these steps.
        const app::runner::StepResults collected(state.runner);
        state.runner.step_run(*ticks, false);
        applied = collected.results();
    }
    app::Json out = app::Json::object();
    // Commands queued earlier (a run_command with ticks 0) are applied and judged by these steps:
    // their results, refusals included, are this call's to tell.
    if (!applied.empty()) {
        app::Json results = app::Json::array();
        for (const protocol::CommandResult& result : applied) results.push_back(command_result_json(result));
        out["appliedResults"] = std::move(results);
    }
    // Read after the steps, so it shows the final tick. When the rate gate holds the world, the
    // tick stays put while the revision still counts each step.
    out["status"] = status_of(state);
    // The requested count, meaning steps run, not ticks moved: with the rate gate held this is 3
    // while the tick does not change.
    out["ticksAdvanced"] = *ticks;
    return tool_result(out);
}

app::Json performance_metrics_tool(const McpState& state) {
    return tool_result(performance_metrics_of(state));
}

app::Json performance_profile_tool(const McpState& state, const app::Json& arguments) {
    const auto ticks = exact_ticks(arguments);
    if (!ticks) return tool_error(ticks.error());
    if (state.setup_mode() == sim::WorldMode::Real) {
        return tool_error("performance_profile advances exact ticks and is Sandbox-only");
    }
    return tool_result(performance_profile_of(state, *ticks));
}

// The tick is read alongside the timings, so the answer names the step the timings belong to.
app::Json performance_metrics_of(const McpState& state) {
    return performance_metrics_answer(state.runner.metrics().timings, state.runner.tick());
}

app::Json performance_profile_of(const McpState& state, std::uint64_t ticks) {
    // Runs kProfileWarmupSteps (64) unmeasured steps and then `ticks` sampled ones, on the state's
    // seed and the live runner's clock; a fixed clock therefore gives repeatable durations.
    const auto profile = app::runner::profile_native_runner_with_population(
        state.seed, kProfileWarmupSteps, ticks, std::nullopt, state.runner.clock());
    // exact_ticks already requires at least 1, so an empty profile here means that precondition
    // was broken; this ends the process rather than answering a tool error.
    if (!profile) core::fatal("MCP schema requires at least one profile tick");
    return performance_profile_answer(*profile);
}

}  // namespace zorvane::mcp
