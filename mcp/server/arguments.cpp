/*
 * Reads single tool arguments out of an arguments object and validates them, returning either the
 * value or a fault that the caller turns into a tool error. argument is the shared lookup.
 * required_u64 and bounded_u64 accept only JSON unsigned integers, and exact_ticks adds a lower
 * bound on top of bounded_u64. seed_value and seed_string_fault_text split seed checking into a
 * typed fault and its wording.
 */
#include "mcp/server/arguments.hpp"

#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace zorvane::mcp {

const app::Json* argument(const app::Json& arguments, std::string_view key) {
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> required_u64(const app::Json& arguments, std::string_view key) {
    const app::Json* v = argument(arguments, key);
    // is_number_unsigned rejects negative integers, numbers with a fraction or exponent such as
    // 7.0 or 1e3, and booleans, so all of these read the same as an absent member.
    if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
    return v->get<std::uint64_t>();
}

std::expected<std::uint64_t, SeedFault> seed_value(const app::Json* value) {
    if (value == nullptr) return std::unexpected(SeedFault::NotASeed);
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (!value->is_string()) return std::unexpected(SeedFault::NotASeed);
    const std::string& digits = value->get_ref<const std::string&>();
    // from_chars alone would take a leading '-' and stop at the first non-digit.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::unexpected(SeedFault::NotDigits);
    std::uint64_t seed = 0;
    // The digit check has already passed, so the only failure left is overflow. For example,
    // "18446744073709551616" is all digits but one past the u64 maximum, so it gives TooLarge.
    // Leading zeros are harmless: "007" parses to 7.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), seed).ec != std::errc{})
        return std::unexpected(SeedFault::TooLarge);
    return seed;
}

std::string seed_string_fault_text(SeedFault fault, std::string_view key) {
    switch (fault) {
        case SeedFault::NotASeed:
            break;
        case SeedFault::NotDigits:
            return std::string(key) +
                   " given as a string must be one or more decimal digits and nothing else";
        case SeedFault::TooLarge:
            return std::string(key) + " given as a string must not exceed 18446744073709551615";
    }
    // Reached for NotASeed, whose wording each caller supplies itself.
    core::fatal("a seed fault without a text of its own");
}

std::expected<std::uint64_t, std::string> bounded_u64(
    const app::Json& arguments, std::string_view key, std::uint64_t fallback) {
    const app::Json* v = argument(arguments, key);
    if (v == nullptr) return fallback;
    if (!v->is_number_unsigned())
        return std::unexpected(std::string(key) + " must be a non-negative integer");
    const auto value = v->get<std::uint64_t>();
    if (value > kMaxTicksPerCall) {
        return std::unexpected(std::string(key) + " must not exceed " + std::to_string(kMaxTicksPerCall));
    }
    return value;
}

std::expected<std::uint64_t, std::string> exact_ticks(const app::Json& arguments) {
    auto ticks = bounded_u64(arguments, "ticks", 0);
    // Passing 0 as the fallback makes an absent ticks fail the same check as an explicit 0, so
    // ticks has no default.
    if (ticks && *ticks == 0) return std::unexpected(std::string("ticks must be at least 1"));
    return ticks;
}

}  // namespace zorvane::mcp
