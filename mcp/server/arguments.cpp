#include "mcp/server/arguments.hpp"

#include <nlohmann/json.hpp>

namespace zorvane::mcp {

const app::Json* argument(const app::Json& arguments, std::string_view key) {
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> required_u64(const app::Json& arguments, std::string_view key) {
    const app::Json* v = argument(arguments, key);
    if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
    return v->get<std::uint64_t>();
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
    if (ticks && *ticks == 0) return std::unexpected(std::string("ticks must be at least 1"));
    return ticks;
}

}  // namespace zorvane::mcp
