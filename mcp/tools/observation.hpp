#pragma once
// The tools that read the live world without advancing it: colony_status, colonies,
// snapshot and inspect_tile.
//   app::Json answer = inspect_tile_tool(arguments);   // a tool result or a tool error
// Each checks its arguments first, in a fixed order; until the runner joins, an
// accepted call answers that the tool is not available in this build yet.
#include "app/json/json.hpp"

namespace zorvane::mcp {

[[nodiscard]] app::Json colony_status_tool();
[[nodiscard]] app::Json colonies_tool();
[[nodiscard]] app::Json snapshot_tool(const app::Json& arguments);
[[nodiscard]] app::Json inspect_tile_tool(const app::Json& arguments);

}  // namespace zorvane::mcp
