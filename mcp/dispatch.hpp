#pragma once
// tools/call: finds the tool in the catalogue and hands the call to its body in
// tools/, which checks the arguments in a fixed order and answers with a tool result
// or a tool error, never a protocol error.
//   app::Json result = tool_call(state, "step", arguments);
// save and load go through the terminal as typed lines.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"

#include <string_view>

namespace zorvane::mcp {

// `arguments` must be an object (the caller passes an empty one for anything else).
[[nodiscard]] app::Json tool_call(McpState& state, std::string_view name, const app::Json& arguments);

}  // namespace zorvane::mcp
