#pragma once
// The tools that set up a world: scenario_schema (what a scenario may contain, as
// clients are told), create_scenario and reset, with the parser that turns a
// create_scenario call into a world setup.
//   auto setup = parse_scenario_setup(arguments, *state.runner.clock());  // or its refusal text
// The parser checks the arguments' form only, in a fixed order, the first fault
// answering; whether the colonies fit on one site is the runner's to decide.
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/runner/runner_setup_error.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/setup.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::mcp {

[[nodiscard]] app::Json scenario_schema();

// The one species an absent value names; a present one with "_" read as "-" must be
// "lasius-niger" exactly, else "{field} must be one of the research-admitted profiles: …".
[[nodiscard]] std::expected<sim::SpeciesId, std::string> parse_admitted_species(
    std::optional<std::string_view> value, std::string_view field);

// A Real setup starts at the local date and time `clock` reads now.
[[nodiscard]] std::expected<sim::WorldSetup, std::string> parse_scenario_setup(
    const app::Json& arguments, const app::runner::RunnerClock& clock);

// What create_scenario answers when the runner refuses a parsed setup.
[[nodiscard]] std::string runner_setup_error_text(const app::runner::RunnerSetupError& error);

// A new runner from the setup in place of the state's world, or the English refusal with
// nothing changed.
[[nodiscard]] std::expected<void, std::string> configure_setup(McpState& state, sim::WorldSetup setup);
// The default populated world of `world_seed`, built without a setup, in place of the state's.
void reset_world(McpState& state, std::uint64_t world_seed);

[[nodiscard]] app::Json scenario_schema_tool();
[[nodiscard]] app::Json create_scenario_tool(McpState& state, const app::Json& arguments);
[[nodiscard]] app::Json reset_tool(McpState& state, const app::Json& arguments);

}  // namespace zorvane::mcp
