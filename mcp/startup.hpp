#pragma once
// The process from its arguments to its exit status: build-info mode, argument errors,
// the save directory and the ready line, a warning line for each locale file refused, then
// the request loop.
//   return run_main(args, Streams{});   // args without the program name
// The ready line goes out once the world and the terminal are built, just before the loop
// reads the first request. Returns 0, or 2 after an argument error.
#include "mcp/loop.hpp"

#include <span>
#include <string>

namespace zorvane::mcp {

inline constexpr int kArgumentErrorStatus = 2;

[[nodiscard]] int run_main(std::span<const std::string> args, const Streams& streams);

// Installs a terminate handler that ends the process like any broken invariant (fixed
// message, status 101): nothing throws on outside input, so an exception that escapes
// is our fault, and a client should see the same status as for every other such fault.
void treat_escaped_exceptions_as_fatal();

}  // namespace zorvane::mcp
