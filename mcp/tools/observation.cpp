#include "mcp/tools/observation.hpp"

#include "mcp/answers.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/tools/arguments.hpp"

#include <nlohmann/json.hpp>

namespace zorvane::mcp {

app::Json colony_status_tool() { return tool_not_available(tool_info(Tool::ColonyStatus).name); }

app::Json colonies_tool() { return tool_not_available(tool_info(Tool::Colonies).name); }

app::Json snapshot_tool(const app::Json& arguments) {
    const auto max_ants = bounded_u64(arguments, "max_ants", 64);
    if (!max_ants) return tool_error(max_ants.error());
    return tool_not_available(tool_info(Tool::Snapshot).name);
}

app::Json inspect_tile_tool(const app::Json& arguments) {
    const auto x = required_u64(arguments, "x");
    const auto y = required_u64(arguments, "y");
    if (!x || !y) return tool_error("inspect_tile requires non-negative integer x and y");
    return tool_not_available(tool_info(Tool::InspectTile).name);
}

}  // namespace zorvane::mcp
