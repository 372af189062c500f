#pragma once
// The save and load tools: the terminal's `save "name"` and `load "name"` lines, typed through
// run_command with no steps, so that they answer exactly as the terminal does.
//   app::Json answer = save_tool(state, arguments);   // a tool result or a tool error
// A slot name is 1..64 bytes of UTF-8 (bytes, not characters); only a bad argument is a tool
// error, every refusal of the save or load itself is in the answer's card, and a card that
// does not tell the save or load done also flags the result isError.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"

#include <string>
#include <string_view>

namespace zorvane::mcp {

[[nodiscard]] app::Json save_tool(McpState& state, const app::Json& arguments);
[[nodiscard]] app::Json load_tool(McpState& state, const app::Json& arguments);

// `{verb} "{name}"` with backslashes doubled and quotes escaped: the command's canonical form.
[[nodiscard]] std::string slot_command_line(std::string_view verb, std::string_view name);

}  // namespace zorvane::mcp
