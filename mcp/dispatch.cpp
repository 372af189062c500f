#include "mcp/dispatch.hpp"

#include "mcp/answers.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/tools/scenario.hpp"
#include "mcp/tools/species.hpp"

#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace zorvane::mcp {
namespace {

using app::Json;

[[nodiscard]] const Json* member(const Json& arguments, std::string_view key) {
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

// A required integer argument: present and unsigned as the reader takes it.
[[nodiscard]] std::optional<std::uint64_t> required_u64(const Json& arguments, std::string_view key) {
    const Json* v = member(arguments, key);
    if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
    return v->get<std::uint64_t>();
}

[[nodiscard]] std::expected<std::uint64_t, std::string> exact_ticks(const Json& arguments) {
    auto ticks = bounded_u64(arguments, "ticks", 0);
    if (ticks && *ticks == 0) return std::unexpected(std::string("ticks must be at least 1"));
    return ticks;
}

struct TerminalLine {
    std::string command;
    std::uint64_t ticks = 0;
};

[[nodiscard]] std::expected<TerminalLine, std::string> run_command_arguments(const Json& arguments) {
    const Json* command = member(arguments, "command");
    if (command == nullptr || !command->is_string()) {
        return std::unexpected(std::string("run_command requires a command string"));
    }
    const auto& text = command->get_ref<const std::string&>();
    if (text.empty() || text.size() > 4096) return std::unexpected(std::string("command must contain 1..4096 bytes"));
    auto ticks = bounded_u64(arguments, "ticks", 1);
    if (!ticks) return std::unexpected(std::move(ticks.error()));
    return TerminalLine{text, *ticks};
}

// Lengths are bytes of UTF-8, not characters.
[[nodiscard]] std::expected<std::string, std::string> slot_name(const Json& arguments, std::string_view tool) {
    const Json* name = member(arguments, "name");
    if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().size() > 64) {
        return std::unexpected(std::string(tool) + " requires a name containing 1..64 bytes");
    }
    return name->get<std::string>();
}

[[nodiscard]] Json not_available(Tool tool) {
    return tool_error(std::string(tool_info(tool).name) + " is not available in this build yet");
}

}  // namespace

std::expected<std::uint64_t, std::string> bounded_u64(const Json& arguments, std::string_view key,
                                                      std::uint64_t fallback) {
    const Json* v = member(arguments, key);
    if (v == nullptr) return fallback;
    if (!v->is_number_unsigned()) return std::unexpected(std::string(key) + " must be a non-negative integer");
    const auto value = v->get<std::uint64_t>();
    if (value > kMaxTicksPerCall) {
        return std::unexpected(std::string(key) + " must not exceed " + std::to_string(kMaxTicksPerCall));
    }
    return value;
}

Json tool_call(McpState& state, std::string_view name, const Json& arguments) {
    const std::optional<Tool> tool = find_tool(name);
    if (!tool) return tool_error("unknown Zorvane MCP tool: " + std::string(name));
    switch (*tool) {
    case Tool::ScenarioSchema:
        return tool_result(scenario_schema());
    case Tool::CreateScenario:
        return not_available(*tool);
    case Tool::ColonyStatus:
        return not_available(*tool);
    case Tool::Colonies:
        return not_available(*tool);
    case Tool::Snapshot: {
        const auto max_ants = bounded_u64(arguments, "max_ants", 64);
        if (!max_ants) return tool_error(max_ants.error());
        return not_available(*tool);
    }
    case Tool::InspectTile: {
        const auto x = required_u64(arguments, "x");
        const auto y = required_u64(arguments, "y");
        if (!x || !y) return tool_error("inspect_tile requires non-negative integer x and y");
        return not_available(*tool);
    }
    case Tool::Step: {
        const auto ticks = exact_ticks(arguments);
        if (!ticks) return tool_error(ticks.error());
        if (state.setup_mode() == sim::WorldMode::Real) {
            return tool_error(
                "Real mode locks exact tick advancement; use the wall-clock scheduler or create a Sandbox scenario");
        }
        return not_available(*tool);
    }
    case Tool::PerformanceMetrics:
        return not_available(*tool);
    case Tool::PerformanceProfile: {
        const auto ticks = exact_ticks(arguments);
        if (!ticks) return tool_error(ticks.error());
        if (state.setup_mode() == sim::WorldMode::Real) {
            return tool_error("performance_profile advances exact ticks and is Sandbox-only");
        }
        return not_available(*tool);
    }
    case Tool::RunCommand: {
        const auto line = run_command_arguments(arguments);
        if (!line) return tool_error(line.error());
        return not_available(*tool);
    }
    case Tool::Reset: {
        const auto seed = required_u64(arguments, "seed");
        if (!seed) return tool_error("reset requires a non-negative integer seed");
        return not_available(*tool);
    }
    case Tool::Save:
    case Tool::Load: {
        const auto slot = slot_name(arguments, tool_info(*tool).name);
        if (!slot) return tool_error(slot.error());
        return not_available(*tool);
    }
    case Tool::SpeciesRegistry:
        return tool_result(species_registry());
    }
    core::fatal("tool outside the catalogue");
}

}  // namespace zorvane::mcp
