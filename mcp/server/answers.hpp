#pragma once
// The shapes of every answer the server writes: JSON-RPC success and error responses,
// and the tool result and tool error that a tools/call success carries.
//   return rpc_error(id, kInvalidRequest, "request is missing method");
//   return tool_error("ticks must be at least 1");
// A tool's answer is pretty-printed into the result text here; a value that cannot be
// written is a broken invariant and ends the process.
#include "app/json/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::mcp {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;

[[nodiscard]] app::Json rpc_success(app::Json id, app::Json result);
[[nodiscard]] app::Json rpc_error(app::Json id, int code, std::string message);

[[nodiscard]] app::Json tool_result(const app::Json& answer);
// A tool's whole answer when it tells that the tool's own action failed: the same text as
// tool_result, flagged as an error so that a client routing on isError sees the failure.
[[nodiscard]] app::Json tool_failure(const app::Json& answer);
[[nodiscard]] app::Json tool_error(std::string message);

// Writes a seed the one way every answer does: the number under `seed`, and its decimal digits
// under `seedText`, which a client that reads JSON numbers as doubles (JavaScript) reads exactly.
void put_seed(app::Json& out, std::uint64_t seed);

}  // namespace zorvane::mcp
