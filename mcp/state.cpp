#include "mcp/state.hpp"

#include "mcp/tools/scenario.hpp"
#include "mcp/tools/snapshot_view.hpp"
#include "mcp/tools/status_view.hpp"
#include "mcp/tools/stepping.hpp"
#include "mcp/tools/terminal.hpp"
#include "app/runner/runner_profile.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace zorvane::mcp {

McpState McpState::start(
    std::filesystem::path save_dir, std::shared_ptr<const app::runner::RunnerClock> clock) {
    app::terminal::TerminalBridge bridge = app::terminal::TerminalBridge::with_save_dir(save_dir);
    return McpState{app::runner::NativeRunner::create(sim::kDefaultWorldSeed, std::move(clock)),
        std::move(bridge), std::move(save_dir), sim::kDefaultWorldSeed};
}

std::optional<sim::WorldMode> McpState::setup_mode() const {
    if (!runner.record.setup) return std::nullopt;
    return runner.record.setup->mode;
}

void McpState::replace_world(app::runner::NativeRunner fresh, std::uint64_t world_seed) {
    runner = std::move(fresh);
    bridge = app::terminal::TerminalBridge::with_save_dir(save_dir);
    seed = world_seed;
}

std::expected<void, std::string> McpState::configure_setup(sim::WorldSetup setup) {
    const std::uint64_t world_seed = setup.seed;
    auto built = app::runner::NativeRunner::from_setup(std::move(setup), runner.clock);
    if (!built) return std::unexpected(runner_setup_error_text(built.error()));
    replace_world(std::move(*built), world_seed);
    return {};
}

void McpState::reset(std::uint64_t world_seed) {
    replace_world(app::runner::NativeRunner::create(world_seed, runner.clock), world_seed);
}

app::Json McpState::run_terminal_command(std::string_view command, std::uint64_t ticks) {
    // Every step this request runs reports into one list, the line's own (an advance, a save
    // that applies the queue first) and those after it, so no result of the request is lost.
    std::vector<protocol::CommandResult> applied;
    runner.commands.result_sink = &applied;
    app::terminal::TerminalSubmission submission =
        bridge.submit_line(runner, command, protocol::CommandSource::Terminal);
    runner.commands.result_sink = &applied;  // `setup start` may have put a new runner in place
    // Asked after the line: `setup start` may have put a world of the other kind in place.
    const bool real = runner.is_real_world();
    std::uint64_t advanced = 0;
    if (real) {
        runner.step_inner(true, false, false);
    } else {
        runner.step_run(ticks, false);
        advanced = ticks;
    }
    runner.commands.result_sink = nullptr;
    const bool waits = real && submission.queued && runner.awaits_world(submission.queued->sequence);
    submission = bridge.settle(std::move(submission), applied, waits);
    return terminal_command_answer(command, submission, applied, status(), advanced);
}

app::Json McpState::status() const {
    // One frame for the whole answer, even if another were published meanwhile.
    const protocol::SharedFrame frame = runner.publisher->load();
    return status_view(*frame, status_inputs(runner, seed));
}

app::Json McpState::snapshot(std::uint64_t max_ants) const {
    // The status inside reads this same frame, so every part describes one step.
    const protocol::SharedFrame frame = runner.publisher->load();
    return snapshot_view(*frame, max_ants, status_inputs(runner, seed));
}

std::expected<app::Json, std::string> McpState::inspect_tile(std::uint64_t x, std::uint64_t y) const {
    const protocol::SharedFrame frame = runner.publisher->load();
    return tile_view(*frame, x, y);
}

app::Json McpState::performance_metrics() const {
    return performance_metrics_answer(runner.metrics.timings, runner.tick());
}

app::Json McpState::performance_profile(std::uint64_t ticks) const {
    const auto profile = app::runner::profile_native_runner_with_population(
        seed, kProfileWarmupSteps, ticks, std::nullopt, runner.clock);
    if (!profile) core::fatal("MCP schema requires at least one profile tick");
    return performance_profile_answer(*profile);
}

}  // namespace zorvane::mcp
