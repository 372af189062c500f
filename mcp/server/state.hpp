#pragma once
// The server's whole state: one exists per process, built at start-up around the default
// world and lent by mutable reference to every tool call.
//   McpState state = McpState::start(save_dir);  serve(state, streams);
// Only the create_scenario and reset tools replace the world and change the seed, both
// through replace_world; save_dir never changes during a run. An operation that serves a tool
// is defined in that tool's file under tools/, the state's own in state.cpp.
#include "app/json/json.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/terminal/terminal_bridge.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    // A new runner from the setup, or the English refusal with nothing changed.
    [[nodiscard]] std::expected<void, std::string> configure_setup(sim::WorldSetup setup);
    // The default populated world of `world_seed`, built without a setup.
    void reset(std::uint64_t world_seed);

    // One terminal line typed and submitted as a user would, then `ticks` runner steps (one
    // step that applies the queue without ticking in a Real world); always answers, the
    // line's own failures inside the card. The answer's results are those of every step the
    // call ran, and its card tells a refusal of the line's command by the queue or the world.
    [[nodiscard]] app::Json run_terminal_command(std::string_view command, std::uint64_t ticks);

    // The status view of the published frame and the live runner.
    [[nodiscard]] app::Json status() const;
    // The snapshot of the published frame with at most min(max_ants, 512) ant objects.
    [[nodiscard]] app::Json snapshot(std::uint64_t max_ants) const;
    // One tile of the published frame, or the English refusal of a tile outside it.
    [[nodiscard]] std::expected<app::Json, std::string> inspect_tile(std::uint64_t x, std::uint64_t y) const;
    // The last step's phase timings, in whole microseconds.
    [[nodiscard]] app::Json performance_metrics() const;
    // An isolated profile of `ticks` sampled steps on the default world of the state's
    // seed; `ticks` must be at least 1.
    [[nodiscard]] app::Json performance_profile(std::uint64_t ticks) const;
};

}  // namespace zorvane::mcp
