#pragma once
// The run_command tool: one line of the terminal the desktop client uses, then ticks
// to apply what it queued.
//   app::Json answer = run_command_tool(arguments);   // a tool result or a tool error
// The command is 1..4096 bytes of UTF-8 (bytes, not characters); ticks default to 1.
#include "app/json/json.hpp"

namespace zorvane::mcp {

[[nodiscard]] app::Json run_command_tool(const app::Json& arguments);

}  // namespace zorvane::mcp
