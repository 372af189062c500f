#include "mcp/tools/stepping.hpp"

#include "mcp/answers.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/tools/arguments.hpp"

#include <nlohmann/json.hpp>

namespace zorvane::mcp {

app::Json step_tool(const McpState& state, const app::Json& arguments) {
    const auto ticks = exact_ticks(arguments);
    if (!ticks) return tool_error(ticks.error());
    if (state.setup_mode() == sim::WorldMode::Real) {
        return tool_error(
            "Real mode locks exact tick advancement; use the wall-clock scheduler or create a Sandbox "
            "scenario");
    }
    return tool_not_available(tool_info(Tool::Step).name);
}

app::Json performance_metrics_tool() { return tool_not_available(tool_info(Tool::PerformanceMetrics).name); }

app::Json performance_profile_tool(const McpState& state, const app::Json& arguments) {
    const auto ticks = exact_ticks(arguments);
    if (!ticks) return tool_error(ticks.error());
    if (state.setup_mode() == sim::WorldMode::Real) {
        return tool_error("performance_profile advances exact ticks and is Sandbox-only");
    }
    return tool_not_available(tool_info(Tool::PerformanceProfile).name);
}

}  // namespace zorvane::mcp
