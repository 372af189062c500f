// The state's own operations: start-up and replacing the world. Each operation that serves a
// tool is defined beside that tool, in tools/.
#include "mcp/server/state.hpp"

#include <utility>

namespace zorvane::mcp {

McpState McpState::start(
    std::filesystem::path save_dir, std::shared_ptr<const app::runner::RunnerClock> clock) {
    app::terminal::TerminalBridge bridge = app::terminal::TerminalBridge::with_save_dir(save_dir);
    return McpState{app::runner::NativeRunner::create(sim::kDefaultWorldSeed, std::move(clock)),
        std::move(bridge), std::move(save_dir), sim::kDefaultWorldSeed};
}

std::optional<sim::WorldMode> McpState::setup_mode() const {
    if (!runner.record().setup) return std::nullopt;
    return runner.record().setup->mode;
}

void McpState::replace_world(app::runner::NativeRunner fresh, std::uint64_t world_seed) {
    runner = std::move(fresh);
    bridge = app::terminal::TerminalBridge::with_save_dir(save_dir);
    seed = world_seed;
}

}  // namespace zorvane::mcp
