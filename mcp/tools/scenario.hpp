#pragma once
// What a scenario may contain, as the scenario_schema tool describes it to clients.
//   return tool_result(scenario_schema());
// Constant apart from the admitted species list, which it shares with the tool schemas.
#include "app/json/json.hpp"

namespace zorvane::mcp {

[[nodiscard]] app::Json scenario_schema();

}  // namespace zorvane::mcp
