#pragma once
// The fourteen tools: one constant table gives their order, names and descriptions,
// and drives tools/list, name lookup and the dispatcher's switch.
//   if (auto tool = find_tool(name)) ...;   app::Json list = tool_definitions();
// The input schemas tell clients what to send; the dispatcher refuses members they do not
// name and applies its own checks to the values.
#include "app/json/json.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::mcp {

enum class Tool : unsigned char {
    ScenarioSchema,
    CreateScenario,
    ColonyStatus,
    Colonies,
    Snapshot,
    InspectTile,
    Step,
    PerformanceMetrics,
    PerformanceProfile,
    RunCommand,
    Reset,
    Save,
    Load,
    SpeciesRegistry,
};

struct ToolInfo {
    Tool tool;
    std::string_view name;
    std::string_view description;
};

// In tools/list order; row i describes the tool whose enumerator value is i.
inline constexpr std::array<ToolInfo, 14> kTools{{
    {Tool::ScenarioSchema, "scenario_schema",
        "Read the currently runnable immutable setup schema and explicit shared-colony limitation."},
    {Tool::CreateScenario, "create_scenario",
        "Create a deterministic explicit-colony scenario through the authoritative shared Ecosystem setup "
        "path used "
        "by the native runner. Omitted mode defaults to Real; Sandbox must be explicit."},
    {Tool::ColonyStatus, "colony_status", "Read bounded authoritative colony state from the native runner."},
    {Tool::Colonies, "colonies",
        "Read every explicitly configured colony in the live authoritative shared Ecosystem."},
    {Tool::Snapshot, "snapshot", "Read the immutable native frame with a bounded ant sample (maximum 512)."},
    {Tool::InspectTile, "inspect_tile",
        "Read one exact immutable tile, its authoritative environmental fields, and occupants without "
        "advancing the "
        "colony."},
    {Tool::Step, "step", "Advance the authoritative runner by an exact bounded number of ticks."},
    {Tool::PerformanceMetrics, "performance_metrics",
        "Read measured phase timings from the most recent authoritative tick; this is not a synthetic "
        "benchmark."},
    {Tool::PerformanceProfile, "performance_profile",
        "Profile 1..10000 isolated deterministic native ticks without advancing the active colony; returns "
        "p50/p95/max authoritative timings."},
    {Tool::RunCommand, "run_command",
        "Submit the same terminal command used by the desktop client, then advance ticks to apply queued "
        "mutations."},
    {Tool::Reset, "reset",
        "Reset the native runner to a deterministic populated world using a supplied seed."},
    {Tool::Save, "save", "Persist a named native save through the desktop terminal persistence path."},
    {Tool::Load, "load", "Load a named native save through the desktop terminal persistence path."},
    {Tool::SpeciesRegistry, "species_registry",
        "List every known species with their admission status and evidence requirements."},
}};

[[nodiscard]] constexpr const ToolInfo& tool_info(Tool tool) {
    return kTools[static_cast<std::size_t>(tool)];
}

// Exact, case-sensitive match.
[[nodiscard]] std::optional<Tool> find_tool(std::string_view name);

[[nodiscard]] app::Json input_schema(Tool tool);

// The species the tools admit, as clients write them. Tool schemas and the scenario schema read
// the same list, so a species admitted here shows up everywhere at once.
[[nodiscard]] std::span<const std::string_view> admitted_species_codes();

// The fault of arguments that name a member the tool's schema does not (at the top or inside a
// rival), or none. Unknown members are refused before any other check, so a misspelt argument
// never runs a call with its default in place.
//   if (auto fault = unknown_argument_error(tool, arguments)) return tool_error(*fault);
[[nodiscard]] std::optional<std::string> unknown_argument_error(Tool tool, const app::Json& arguments);

// Built afresh on every call: {name, description, inputSchema} per tool, in table order.
[[nodiscard]] app::Json tool_definitions();

}  // namespace zorvane::mcp
