#pragma once
// The tools that read the live world without advancing it: colony_status, colonies,
// snapshot and inspect_tile.
//   app::Json answer = colonies_tool(state);   // a tool result or a tool error
// Each checks its arguments first, in a fixed order, then reads the published frame;
// none of them changes any state.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::mcp {

// {activeColonyId, colonies, mode}: every colony of the site, ascending id.
[[nodiscard]] app::Json colonies_answer(const app::runner::NativeRunner& runner);

// The status view of the published frame and the live runner.
[[nodiscard]] app::Json status_of(const McpState& state);
// The snapshot of the published frame with at most min(max_ants, 512) ant objects.
[[nodiscard]] app::Json snapshot_of(const McpState& state, std::uint64_t max_ants);
// One tile of the published frame, or the English refusal of a tile outside it.
[[nodiscard]] std::expected<app::Json, std::string> tile_of(
    const McpState& state, std::uint64_t x, std::uint64_t y);

[[nodiscard]] app::Json colony_status_tool(const McpState& state);
[[nodiscard]] app::Json colonies_tool(const McpState& state);
// max_ants: optional, 0..10,000 (64 when absent); the answer holds at most 512 ants.
[[nodiscard]] app::Json snapshot_tool(const McpState& state, const app::Json& arguments);
// x and y: required non-negative integers; a tile outside the world is a tool error.
[[nodiscard]] app::Json inspect_tile_tool(const McpState& state, const app::Json& arguments);

}  // namespace zorvane::mcp
