#pragma once
// The save and load tools: a named slot in the save directory, written or read
// through the desktop's persistence path.
//   app::Json answer = save_tool(arguments);   // a tool result or a tool error
// A slot name is 1..64 bytes of UTF-8 (bytes, not characters).
#include "app/json/json.hpp"

namespace zorvane::mcp {

[[nodiscard]] app::Json save_tool(const app::Json& arguments);
[[nodiscard]] app::Json load_tool(const app::Json& arguments);

}  // namespace zorvane::mcp
