#pragma once
// The argument readers the tool bodies share, each with its fixed fault text.
//   auto ticks = exact_ticks(arguments);  if (!ticks) return tool_error(ticks.error());
// `arguments` is always an object (the dispatcher passes an empty one for anything
// else); a count is an unsigned integer as the reader takes it (no sign, fraction or
// exponent).
#include "app/json/json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::mcp {

// The largest tick count any single call may ask for.
inline constexpr std::uint64_t kMaxTicksPerCall = 10'000;

// The member `key`, or null when it is absent.
[[nodiscard]] const app::Json* argument(const app::Json& arguments, std::string_view key);

// A required integer argument: present and unsigned as the reader takes it.
[[nodiscard]] std::optional<std::uint64_t> required_u64(const app::Json& arguments, std::string_view key);

// Why a value is no seed. A seed is a u64 given as an unsigned integer, or as a string of its
// decimal digits: a JavaScript client reads every JSON number as a double, so it cannot hold
// a seed above 2^53 as a number, and passes the exact one on as a string.
enum class SeedFault : unsigned char {
    NotASeed,   // absent, or neither an unsigned integer nor a string: the caller's own text
    NotDigits,  // a string that is empty or holds anything but the digits 0-9
    TooLarge,   // a string of digits above 18446744073709551615
};

// The seed `value` holds (null for an absent member).
[[nodiscard]] std::expected<std::uint64_t, SeedFault> seed_value(const app::Json* value);

// The text of a fault of a seed given as a string, naming the argument (`key`); NotASeed has
// no text of its own here.
[[nodiscard]] std::string seed_string_fault_text(SeedFault fault, std::string_view key);

// An optional count argument: `fallback` when absent; otherwise an unsigned integer
// of at most 10,000.
[[nodiscard]] std::expected<std::uint64_t, std::string> bounded_u64(
    const app::Json& arguments, std::string_view key, std::uint64_t fallback);

// The `ticks` of a call that advances exact ticks: 1..10,000, with no default.
[[nodiscard]] std::expected<std::uint64_t, std::string> exact_ticks(const app::Json& arguments);

}  // namespace zorvane::mcp
