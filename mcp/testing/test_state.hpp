#pragma once
// Server states for tests: the start-up world behind a fixed clock, so that a Real world's
// start and every measured phase are known.
//   McpState state = test_state();  (void)tool_call(state, "step", ticks(3));
// Test-only. Building a state builds a whole world: share one where a test only reads.
#include "mcp/server/state.hpp"
#include "app/testing/runner_support.hpp"

namespace zorvane::mcp {

[[nodiscard]] inline McpState test_state() {
    return McpState::start("/nonexistent/zorvane-test-saves", app::runner::runner_test::fixed_clock());
}

}  // namespace zorvane::mcp
