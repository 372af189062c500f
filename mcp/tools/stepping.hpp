#pragma once
// The tools that advance ticks or measure them: step, performance_metrics and
// performance_profile.
//   app::Json answer = step_tool(state, arguments);   // a tool result or a tool error
// A Real-mode world refuses exact ticks; the refusal comes after the tick count is
// checked and before anything runs.
#include "mcp/state.hpp"
#include "app/json/json.hpp"

namespace zorvane::mcp {

[[nodiscard]] app::Json step_tool(const McpState& state, const app::Json& arguments);
[[nodiscard]] app::Json performance_metrics_tool();
[[nodiscard]] app::Json performance_profile_tool(const McpState& state, const app::Json& arguments);

}  // namespace zorvane::mcp
