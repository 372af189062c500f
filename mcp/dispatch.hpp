#pragma once
// tools/call: checks a tool's arguments in a fixed order and runs it, answering with a
// tool result or a tool error, never a protocol error.
//   app::Json result = tool_call(state, "step", arguments);
// Tools whose action needs the live world answer "{tool} is not available in this
// build yet" once their arguments pass.
#include "mcp/state.hpp"

#include "app/json/json.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zorvane::mcp {

// The largest tick count any single call may ask for.
inline constexpr std::uint64_t kMaxTicksPerCall = 10'000;

// An optional count argument: `fallback` when absent; otherwise it must be an unsigned
// integer as the reader takes it (no sign, fraction or exponent) of at most 10,000.
[[nodiscard]] std::expected<std::uint64_t, std::string> bounded_u64(const app::Json& arguments,
                                                                     std::string_view key,
                                                                     std::uint64_t fallback);

// `arguments` must be an object (the caller passes an empty one for anything else).
[[nodiscard]] app::Json tool_call(McpState& state, std::string_view name, const app::Json& arguments);

}  // namespace zorvane::mcp
