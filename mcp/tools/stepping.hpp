#pragma once
// The tools that advance ticks or measure them: step, performance_metrics and
// performance_profile, with the answers of the two measuring tools.
//   app::Json answer = step_tool(state, arguments);   // a tool result or a tool error
// A Real-mode world refuses exact ticks; the refusal comes after the tick count is
// checked and before anything runs. Durations are written in whole microseconds.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"
#include "app/runner/runner_profile.hpp"
#include "app/runner/step_metrics.hpp"

#include <cstdint>
#include <string_view>

namespace zorvane::mcp {

// What a Real world answers to step: it moves only with the wall clock, caught up on a load.
inline constexpr std::string_view kRealStepRefusal =
    "Real mode locks exact tick advancement; a Real world advances with the wall clock only when a save of "
    "it is loaded after time away; create a Sandbox scenario for exact ticks";

// Steps a profile runs before it starts measuring.
inline constexpr std::uint64_t kProfileWarmupSteps = 64;

[[nodiscard]] app::Json performance_metrics_answer(
    const app::runner::StepTimings& timings, std::uint64_t tick);
[[nodiscard]] app::Json performance_profile_answer(const app::runner::RunnerProfile& profile);

// The last step's phase timings, in whole microseconds.
[[nodiscard]] app::Json performance_metrics_of(const McpState& state);
// An isolated profile of `ticks` sampled steps on the default world of the state's seed;
// `ticks` must be at least 1.
[[nodiscard]] app::Json performance_profile_of(const McpState& state, std::uint64_t ticks);

[[nodiscard]] app::Json step_tool(McpState& state, const app::Json& arguments);
[[nodiscard]] app::Json performance_metrics_tool(const McpState& state);
[[nodiscard]] app::Json performance_profile_tool(const McpState& state, const app::Json& arguments);

}  // namespace zorvane::mcp
