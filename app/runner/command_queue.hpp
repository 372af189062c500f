#pragma once
// The runner's commands between admission and their results: the queue, the audits filed when
// each was admitted, the results of the last step and the verdicts still owed by the world.
//   runner.enqueue(envelope);  runner.step_run(1, false);  read(runner.commands().last_results);
// Written by admission and the step; read by the MCP and terminal callers for the step's
// results. Nothing here is saved: a load empties it.
#include "causality/causal_record.hpp"
#include "protocol/command_records.hpp"
#include "protocol/entity_ref.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvane::app::runner {

// A food placement or dig marking the queue handed to the world's pending list: the world takes
// or refuses it at the start of its next tick, and the runner reports a refusal then.
struct AwaitedWorldCommand {
    enum class Kind : std::uint8_t { Food, Mark };
    std::uint64_t sequence = 0;
    Kind kind = Kind::Food;
    protocol::TileRect rect;     // a food placement's tile is both corners
    std::size_t food_index = 0;  // Food: its place among the pending food placements
    friend bool operator==(const AwaitedWorldCommand&, const AwaitedWorldCommand&) = default;
};

// The results the runner gives for what the world itself refused.
inline constexpr std::string_view kFoodRefusedByWorld =
    "food placement rejected: the tile is not open ground with a foothold in the surface band (rows 0-23)";
inline constexpr std::string_view kMarkRefusedByWorld =
    "dig marking rejected: no tile of the rectangle is diggable ground";

// The factor of a command's audit: "command result" (1 applied, 0 refused), or, for a command
// the world judges only at its next tick, "command handed to world".
inline constexpr std::string_view kCommandResultFactor = "command result";
inline constexpr std::string_view kHandedToWorldFactor = "command handed to world";

struct CommandQueue {
    std::deque<protocol::CommandEnvelope> queue;
    std::optional<std::uint64_t> last_sequence;
    std::unordered_map<std::uint64_t, causality::CausalId> requested_audits;  // lookup only
    std::vector<protocol::CommandResult> last_results;
    // The commands whose world verdict the next tick of the active world gives.
    std::vector<AwaitedWorldCommand> awaiting_world;
};

}  // namespace zorvane::app::runner
