#pragma once
// The JSON-RPC line loop: one request per line on the input, one compact response line
// per request on the output, written and flushed before the next line is read.
//   serve(state, Streams{});   // returns at end of input, on a read or write error
// Only this loop writes to the output; diagnostics go to the error stream, one whole
// line at a time.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::mcp {

struct Streams {
    int in = 0;
    int out = 1;
    int err = 2;
};

// How a request line is read. A lone surrogate escape reads as U+FFFD: a JavaScript client
// writes one for a string cut inside a surrogate pair (half an emoji), and refusing the line
// would answer with id null, leaving the client's call unanswered.
inline constexpr app::JsonReadOptions kRequestReadOptions{.lone_surrogates = app::LoneSurrogates::Replace};

// The answer to one request line (already stripped of its LF and CR and within the size
// limit; any bytes, UTF-8 or not), or nothing for a notification.
[[nodiscard]] std::optional<app::Json> handle_request_line(McpState& state, std::string_view line);

// The answer to a line longer than the limit.
[[nodiscard]] app::Json oversized_request_response();

[[nodiscard]] app::Json initialize_result(const app::Json& params);

// Writes the value as one compact line and returns the operating system's error text
// when the write fails; a closed reader gives an error here, not a signal, because the
// process ignores SIGPIPE.
[[nodiscard]] std::expected<void, std::string> write_response(int fd, const app::Json& response);

// Writes one diagnostic line; failures are ignored, there is nowhere left to report them.
void write_diagnostic(int fd, std::string_view line);

void serve(McpState& state, const Streams& streams);

}  // namespace zorvane::mcp
