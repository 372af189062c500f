/*
 * Routes one tools/call to its tool body. The name is looked up in the catalogue, and a call whose
 * arguments fail unknown_argument_error is refused. Only then does the switch hand the state and
 * arguments to the matching function. Refusals made here come back as tool error values rather
 * than protocol errors.
 */
#include "mcp/dispatch.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/server/catalogue.hpp"
#include "mcp/tools/observation.hpp"
#include "mcp/tools/saves.hpp"
#include "mcp/tools/scenario.hpp"
#include "mcp/tools/species.hpp"
#include "mcp/tools/stepping.hpp"
#include "mcp/tools/terminal.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace zorvane::mcp {

app::Json tool_call(McpState& state, std::string_view name, const app::Json& arguments) {
    const std::optional<Tool> tool = find_tool(name);
    // Names are matched exactly, and the error echoes the name as given.
    if (!tool) return tool_error("unknown Zorvane MCP tool: " + std::string(name));
    // This check runs before any tool body, so a call refused here leaves the state as it was.
    if (auto fault = unknown_argument_error(*tool, arguments)) return tool_error(std::move(*fault));
    switch (*tool) {
        case Tool::ScenarioSchema:
            return scenario_schema_tool();
        case Tool::CreateScenario:
            return create_scenario_tool(state, arguments);
        case Tool::ColonyStatus:
            return colony_status_tool(state);
        case Tool::Colonies:
            return colonies_tool(state);
        case Tool::Snapshot:
            return snapshot_tool(state, arguments);
        case Tool::InspectTile:
            return inspect_tile_tool(state, arguments);
        case Tool::Step:
            return step_tool(state, arguments);
        case Tool::PerformanceMetrics:
            return performance_metrics_tool(state);
        case Tool::PerformanceProfile:
            return performance_profile_tool(state, arguments);
        case Tool::RunCommand:
            return run_command_tool(state, arguments);
        case Tool::Reset:
            return reset_tool(state, arguments);
        case Tool::Save:
            return save_tool(state, arguments);
        case Tool::Load:
            return load_tool(state, arguments);
        case Tool::SpeciesRegistry:
            return species_registry_tool();
    }
    // Reached only for a Tool value that no case covers; every listed case returns.
    core::fatal("tool outside the catalogue");
}

}  // namespace zorvane::mcp
