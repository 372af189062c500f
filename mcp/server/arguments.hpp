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

// An optional count argument: `fallback` when absent; otherwise an unsigned integer
// of at most 10,000.
[[nodiscard]] std::expected<std::uint64_t, std::string> bounded_u64(
    const app::Json& arguments, std::string_view key, std::uint64_t fallback);

// The `ticks` of a call that advances exact ticks: 1..10,000, with no default.
[[nodiscard]] std::expected<std::uint64_t, std::string> exact_ticks(const app::Json& arguments);

}  // namespace zorvane::mcp
