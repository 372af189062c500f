#pragma once
// The tools that set up a world: scenario_schema (what a scenario may contain, as
// clients are told), create_scenario and reset.
//   app::Json answer = reset_tool(arguments);   // a tool result or a tool error
// The schema is constant apart from the admitted species list, which it shares with
// the tool schemas.
#include "app/json/json.hpp"

namespace zorvane::mcp {

[[nodiscard]] app::Json scenario_schema();

[[nodiscard]] app::Json scenario_schema_tool();
[[nodiscard]] app::Json create_scenario_tool();
[[nodiscard]] app::Json reset_tool(const app::Json& arguments);

}  // namespace zorvane::mcp
