#pragma once
// The server's whole state: one exists per process, built at start-up and lent by
// mutable reference to every tool call.
//   McpState state{.save_dir = choice.path};  serve(state, streams);
// Only the create_scenario and reset tools replace the world and change the seed;
// save_dir never changes during a run.
#include "sim/world/setup.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zorvane::mcp {

// The seed of the populated world the server starts with.
inline constexpr std::uint64_t DEFAULT_WORLD_SEED = 0x5A4F5256414E4501ULL;

struct McpState {
    // The native runner and the terminal bridge join here, held by value ahead of
    // save_dir; the bridge is always handed the runner, never holds it.
    std::filesystem::path save_dir;
    std::uint64_t seed = DEFAULT_WORLD_SEED;

    // The mode of the setup the current world was built from; none for a world built
    // without one, which is the only kind this build starts.
    [[nodiscard]] std::optional<sim::WorldMode> setup_mode() const { return std::nullopt; }
};

}  // namespace zorvane::mcp
