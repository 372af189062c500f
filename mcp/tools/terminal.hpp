#pragma once
// The run_command tool: one line of the terminal, typed as a user would type it, then the steps
// that apply what it queued; and the answer it reports.
//   app::Json result = run_command_tool(state, arguments);   // a tool result or a tool error
// The command is 1..4096 bytes of UTF-8 (bytes, not characters); ticks default to 1. Only bad
// arguments are tool errors: a line the terminal refuses is answered in its card, and a card of
// severity Error (or a save or load that did not store or load) also flags the result isError,
// its card telling the ticks the call still ran after it.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"
#include "app/terminal/terminal_bridge.hpp"
#include "protocol/command_records.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvane::mcp {

[[nodiscard]] app::Json run_command_tool(McpState& state, const app::Json& arguments);

// One terminal line typed and submitted as a user would, then `ticks` runner steps (one step
// that applies the queue without ticking in a Real world); always answers, the line's own
// failures inside the card. The answer's results are those of every step the call ran, and
// its card tells a refusal of the line's command by the queue or the world, and, for an answer
// that tells a failed call, the ticks those steps moved the world.
[[nodiscard]] app::Json run_terminal_command(McpState& state, std::string_view command, std::uint64_t ticks);

// {code, message, sequence}: one command's result as every answer writes it.
[[nodiscard]] app::Json command_result_json(const protocol::CommandResult& result);
// {body, canonical, queued, severity, title}; canonical and queued are null when absent.
[[nodiscard]] app::Json terminal_json(const app::terminal::TerminalSubmission& submission);
// Whether the answer's card tells an error.
[[nodiscard]] bool card_is_error(const app::Json& answer);
// Whether the answer tells a failed call, flagged isError by every tool that answers with it: an
// error card, or a save or load line whose card tells anything but its success.
[[nodiscard]] bool answer_is_failure(const app::Json& answer);
// The whole run_command answer around a status view built after the steps.
[[nodiscard]] app::Json terminal_command_answer(std::string_view command,
    const app::terminal::TerminalSubmission& submission, std::span<const protocol::CommandResult> applied,
    app::Json status, std::uint64_t ticks_advanced);

}  // namespace zorvane::mcp
