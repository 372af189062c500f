/*
 * Drives the stepping tools through the dispatcher with call() on a test_state, whose runner uses
 * a fixed clock, and checks each answer against the runner it changed. Step cases cover tick and
 * revision counts, results of commands queued earlier, a held rate gate, Real-mode refusals and a
 * colony introduced on the start-up world. Metrics cases pin the exact text of a fresh state and
 * the rounding of durations. The profile case shows the profile follows the state's seed, repeats
 * under the fixed clock and leaves the live world's hash and tick unchanged.
 */
#include "mcp/tools/stepping.hpp"

#include "mcp/dispatch.hpp"
#include "mcp/testing/test_state.hpp"
#include "mcp/testing/tool_call.hpp"
#include "mcp/tools/observation.hpp"
#include "mcp/tools/scenario.hpp"
#include "app/testing/runner_probe.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace zorvane::mcp {
namespace {

using app::Json;

TEST(StepTool, AdvancesOneTickPerStepAndAnswersTheStatus) {
    McpState state = test_state();
    const std::uint64_t start = state.runner.tick();
    // From a fresh state, three steps move the tick by 3 and the revision to 3, and the status
    // answered equals one rebuilt afterwards.
    const ToolAnswer a = call(state, "step", R"({"ticks":3})");
    ASSERT_FALSE(a.is_error) << a.text;
    EXPECT_EQ(a.value["ticksAdvanced"], 3u);
    EXPECT_EQ(a.value["status"]["tick"], start + 3);
    EXPECT_EQ(state.runner.tick(), start + 3);
    EXPECT_EQ(a.value["status"], status_of(state));
    EXPECT_EQ(a.value["status"]["revision"], 3u);
}

// A command queued with ticks 0 is applied and judged by the step that follows: that call tells
// its results, the world's refusal included; a step that applied nothing answers as before.
TEST(StepTool, TellsTheResultsOfTheCommandsItsStepsApplied) {
    McpState state = test_state();
    ASSERT_FALSE(call(state, "create_scenario", R"({"world_seed":7,"mode":"sandbox"})").is_error);
    // With ticks 0 the command is only queued, so the step below is the first call to apply it.
    const ToolAnswer queued = call(state, "run_command", R"({"command":"food 300,200","ticks":0})");
    ASSERT_FALSE(queued.is_error) << queued.text;
    const Json sequence = queued.value["terminal"]["queued"]["sequence"];
    const ToolAnswer a = call(state, "step", R"({"ticks":2})");
    ASSERT_FALSE(a.is_error) << a.text;
    // One command yields two results: the queue accepting it (Applied), then the world refusing
    // the placement, under the same sequence.
    ASSERT_EQ(a.value["appliedResults"].size(), 2u);
    EXPECT_EQ(a.value["appliedResults"][0]["code"], "Applied");
    EXPECT_EQ(a.value["appliedResults"][1]["code"], "RejectedInvalidPlacement");
    EXPECT_EQ(a.value["appliedResults"][1]["sequence"], sequence);
    // A later step applies nothing, so its answer has no appliedResults key.
    EXPECT_FALSE(call(state, "step", R"({"ticks":1})").value.contains("appliedResults"));
}

TEST(StepTool, CountsStepsNotTicksWhenTheRateGateHoldsTheWorld) {
    McpState state = test_state();
    // The probe swaps in a rate gate under which steps run without ticking, as the assertions
    // show: the tick stays at start while the revision counts 3.
    app::runner::RunnerProbe::rate(state.runner) = app::runner::RateGate{0, 0, 1, 0};
    const std::uint64_t start = state.runner.tick();
    const ToolAnswer a = call(state, "step", R"({"ticks":3})");
    EXPECT_EQ(a.value["ticksAdvanced"], 3u);
    EXPECT_EQ(a.value["status"]["tick"], start);
    EXPECT_EQ(a.value["status"]["revision"], 3u);
}

TEST(StepTool, ARealWorldRefusesExactTicksBeforeAnyStep) {
    McpState state = test_state();
    ASSERT_FALSE(call(state, "create_scenario", R"({"world_seed":7})").is_error);
    // The step counter is taken before the refusals to prove that neither step nor
    // performance_profile ran a step.
    const std::uint64_t frames = state.runner.metrics().step_counter;
    const ToolAnswer step = call(state, "step", R"({"ticks":1})");
    EXPECT_TRUE(step.is_error);
    EXPECT_EQ(step.text, kRealStepRefusal);
    // The tick count is checked first.
    EXPECT_EQ(call(state, "step", R"({"ticks":0})").text, "ticks must be at least 1");
    const ToolAnswer profile = call(state, "performance_profile", R"({"ticks":1})");
    EXPECT_TRUE(profile.is_error);
    EXPECT_EQ(profile.text, "performance_profile advances exact ticks and is Sandbox-only");
    EXPECT_EQ(state.runner.metrics().step_counter, frames);
}

TEST(StepTool, AColonyIntroducedOnTheStartUpWorldOpensASandboxThatStillSteps) {
    McpState state = test_state();
    // Introducing colony 77 turns the start-up world into a sandbox with two colonies; the step
    // below must still tick and change the state hash.
    ASSERT_TRUE(state.runner.create_colony(77, true).has_value());
    const ToolAnswer status = call(state, "colony_status", "{}");
    EXPECT_EQ(status.value["colonies"].size(), 2u);
    EXPECT_EQ(status.value["worldMode"], "sandbox");
    EXPECT_EQ(status.value["timeControlsAllowed"], true);
    const std::uint64_t tick = status.value["tick"].get<std::uint64_t>();

    const ToolAnswer step = call(state, "step", R"({"ticks":1})");
    ASSERT_FALSE(step.is_error) << step.text;
    EXPECT_EQ(step.value["status"]["tick"], tick + 1);
    EXPECT_NE(step.value["status"]["stateHash"], status.value["stateHash"]);

    const ToolAnswer colonies = call(state, "colonies", "{}");
    EXPECT_EQ(colonies.value, colonies_answer(state.runner));
    EXPECT_EQ(colonies.value["mode"], "shared-ecosystem");
    EXPECT_EQ(colonies.value["colonies"][1]["introduced"], true);
    EXPECT_EQ(colonies.value["colonies"][1]["seed"], 77u);
}

TEST(PerformanceMetrics, ReportTheLastStepOnlyInWholeMicroseconds) {
    McpState state = test_state();
    const ToolAnswer fresh = call(state, "performance_metrics", "{}");
    // A fresh state reports zeros at tick 0; the exact text also pins the key order and
    // formatting.
    EXPECT_EQ(fresh.text,
        "{\n"
        "  \"lastStep\": {\n"
        "    \"activityRecordUs\": 0,\n"
        "    \"causalRecords\": 0,\n"
        "    \"commandApplyUs\": 0,\n"
        "    \"eventRecordUs\": 0,\n"
        "    \"publicationUs\": 0,\n"
        "    \"simulationUs\": 0,\n"
        "    \"snapshotBuildUs\": 0,\n"
        "    \"snapshotEntities\": 0,\n"
        "    \"totalUs\": 0\n"
        "  },\n"
        "  \"note\": \"Measurements are from the last authoritative tick; simulationUs includes the field "
        "update and excludes rendering.\",\n"
        "  \"tick\": 0\n"
        "}");

    ASSERT_FALSE(call(state, "step", R"({"ticks":1})").is_error);
    const Json one = call(state, "performance_metrics", "{}").value;
    ASSERT_FALSE(call(state, "step", R"({"ticks":2})").is_error);
    const Json three = call(state, "performance_metrics", "{}").value;
    EXPECT_EQ(three["tick"], 3u);
    // The answer equals one rebuilt from the runner's own timings at tick 3.
    EXPECT_EQ(three, performance_metrics_answer(state.runner.metrics().timings, 3));
    // The fixed clock makes every step last as long: the third alone, not the sum of three.
    EXPECT_EQ(three["lastStep"]["totalUs"], one["lastStep"]["totalUs"]);
    // Nonzero shows that the fixed clock gives each step a real duration rather than none.
    EXPECT_GT(three["lastStep"]["totalUs"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(three["lastStep"]["snapshotEntities"], state.runner.metrics().timings.snapshot_entities);
}

TEST(PerformanceMetrics, DurationsRoundDownToWholeMicroseconds) {
    app::runner::StepTimings t;
    // Worked rounding: 1,999 ns becomes 1 µs, and 2 s plus 999 ns becomes 2,000,000 µs.
    t.simulation = std::chrono::nanoseconds{1'999};
    t.total = std::chrono::seconds{2} + std::chrono::nanoseconds{999};
    t.causal_records = 5;
    const Json m = performance_metrics_answer(t, 9);
    EXPECT_EQ(m["lastStep"]["simulationUs"], 1u);
    EXPECT_EQ(m["lastStep"]["totalUs"], 2'000'000u);
    EXPECT_EQ(m["lastStep"]["causalRecords"], 5u);
}

TEST(PerformanceProfile, ProfilesTheDefaultWorldOfTheStateSeedAndLeavesTheLiveOneAlone) {
    McpState state = test_state();
    // Seed 5 is set so the profile's seed can be checked, and the hash is taken to show that
    // profiling leaves the live world alone.
    reset_world(state, 5);
    const std::uint64_t hash = state.runner.state_hash();
    const ToolAnswer a = call(state, "performance_profile", R"({"ticks":2})");
    ASSERT_FALSE(a.is_error) << a.text;
    const ToolAnswer b = call(state, "performance_profile", R"({"ticks":2})");
    EXPECT_EQ(a.value["seed"], 5u);
    EXPECT_EQ(a.value["warmupTicks"], 64u);
    EXPECT_EQ(a.value["sampledTicks"], 2u);
    EXPECT_EQ(a.value["isolated"], true);
    // The world size of seed 5's default world, as the profile reports it.
    EXPECT_EQ(a.value["world"], app::parse_json(R"({"height":312,"width":554})").value());
    for (const char* key : {"antCount", "seed", "world", "warmupTicks", "sampledTicks", "note"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(a.value[key], b.value[key]);
    }
    // Under a fixed clock even the durations repeat.
    EXPECT_EQ(a.text, b.text);
    const Json& total = a.value["totalStepUs"];
    // Under the fixed clock every sampled step lasts the same, so the median equals the maximum.
    EXPECT_EQ(total["p50"], total["max"]);
    EXPECT_EQ(state.runner.state_hash(), hash);
    // The live runner never stepped: its tick is still 0.
    EXPECT_EQ(state.runner.tick(), 0u);

    ASSERT_FALSE(call(state, "create_scenario", R"({"world_seed":9,"mode":"sandbox"})").is_error);
    // After create_scenario with seed 9, the profile follows the state's new seed.
    EXPECT_EQ(call(state, "performance_profile", R"({"ticks":1})").value["seed"], 9u);
}

}  // namespace
}  // namespace zorvane::mcp
