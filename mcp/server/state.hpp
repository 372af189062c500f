#pragma once
// The server's whole state: one exists per process, built at start-up around the default
// world and lent by mutable reference to every tool call.
//   McpState state = McpState::start(save_dir);  serve(state, streams);
// Only the create_scenario and reset tools replace the world and change the seed, both
// through replace_world; save_dir never changes during a run. The operations that serve a tool
// are functions declared beside it under tools/; the state holds only its own.
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/terminal/terminal_bridge.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace zorvane::mcp {

struct McpState {
    // The authoritative runner, and the terminal beside it: the bridge is handed the runner
    // for every line and never holds it.
    app::runner::NativeRunner runner;
    app::terminal::TerminalBridge bridge;
    std::filesystem::path save_dir;
    std::uint64_t seed = sim::kDefaultWorldSeed;  // the current world's, as reset or create_scenario gave it

    // The state of a new server: the default populated world of the default seed, built
    // without a setup. Every world the state builds later reads the same clock.
    [[nodiscard]] static McpState start(std::filesystem::path save_dir,
        std::shared_ptr<const app::runner::RunnerClock> clock = app::runner::system_clock());

    // The mode of the setup the current world was built from; none for a world built
    // without one.
    [[nodiscard]] std::optional<sim::WorldMode> setup_mode() const;

    // Replaces the session's world as a whole and takes on its seed. Every piece of
    // session state tied to the old world is renewed here, so nothing of it survives: the
    // terminal starts afresh on the same save directory.
    void replace_world(app::runner::NativeRunner fresh, std::uint64_t world_seed);
};

}  // namespace zorvane::mcp
