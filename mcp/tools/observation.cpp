#include "mcp/tools/observation.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/server/arguments.hpp"
#include "mcp/tools/snapshot_view.hpp"
#include "mcp/tools/status_view.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace zorvane::mcp {
namespace {

// The ant objects a snapshot holds when the client does not say.
constexpr std::uint64_t kDefaultSnapshotAnts = 64;

}  // namespace

app::Json colonies_answer(const app::runner::NativeRunner& runner) {
    app::Json colonies = app::Json::array();
    for (const app::runner::ColonyRecordView& row : runner.colonies()) colonies.push_back(colony_json(row));
    app::Json out = app::Json::object();
    out["activeColonyId"] = runner.record().active_colony;
    out["colonies"] = std::move(colonies);
    // One site model serves every world, a lone colony's included.
    out["mode"] = "shared-ecosystem";
    return out;
}

app::Json colony_status_tool(const McpState& state) { return tool_result(status_of(state)); }

app::Json colonies_tool(const McpState& state) { return tool_result(colonies_answer(state.runner)); }

app::Json snapshot_tool(const McpState& state, const app::Json& arguments) {
    const auto max_ants = bounded_u64(arguments, "max_ants", kDefaultSnapshotAnts);
    if (!max_ants) return tool_error(max_ants.error());
    return tool_result(snapshot_of(state, *max_ants));
}

app::Json inspect_tile_tool(const McpState& state, const app::Json& arguments) {
    const auto x = required_u64(arguments, "x");
    const auto y = required_u64(arguments, "y");
    if (!x || !y) return tool_error("inspect_tile requires non-negative integer x and y");
    auto tile = tile_of(state, *x, *y);
    if (!tile) return tool_error(std::move(tile.error()));
    return tool_result(*tile);
}

app::Json status_of(const McpState& state) {
    // One frame for the whole answer, even if another were published meanwhile.
    const protocol::SharedFrame frame = state.runner.publisher().load();
    return status_view(*frame, status_inputs(state.runner, state.seed));
}

app::Json snapshot_of(const McpState& state, std::uint64_t max_ants) {
    // The status inside reads this same frame, so every part describes one step.
    const protocol::SharedFrame frame = state.runner.publisher().load();
    return snapshot_view(*frame, max_ants, status_inputs(state.runner, state.seed));
}

std::expected<app::Json, std::string> tile_of(const McpState& state, std::uint64_t x, std::uint64_t y) {
    const protocol::SharedFrame frame = state.runner.publisher().load();
    return tile_view(*frame, x, y);
}

}  // namespace zorvane::mcp
