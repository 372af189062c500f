#pragma once
// The `colony` card: lists the colonies of the shared site, founds a daughter colony from a staged
// queen alate, introduces an outside colony and switches the active one, all through the runner.
//   if (auto card = colony_card(cmd, runner, !bridge.submissions.empty(), bridge.localiser)) ...
// nullopt means the command is not `colony` (or is `colony add`, which the bridge routes to the
// setup card). While the bridge's log or the runner's queue holds a command that changes world
// state, the portfolio does not change: only the list answers (an overlay or a follow waits on
// nothing).
#include "app/localisation/localiser.hpp"
#include "app/runner/colony_records.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "protocol/command_records.hpp"

#include <optional>
#include <string>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::app::terminal {

// One line of `colony list`: id, ACTIVE or dormant, seed, then the founder lineage and an outside
// queen when there are any.
[[nodiscard]] std::string colony_list_row(
    const runner::ColonyRecordView& colony, const localisation::Localiser& localiser);

// Whether a queued command changes world state: an inspect, a follow and an overlay do not, and
// no colony change waits for them.
[[nodiscard]] bool changes_world_state(const protocol::TransportCommand& command);

// `submissions_pending`: the bridge's log holds a submission whose queued command changes world
// state.
[[nodiscard]] std::optional<terminal_ui::ResultCard> colony_card(const command::Command& command,
    runner::NativeRunner& runner, bool submissions_pending, const localisation::Localiser& localiser);

}  // namespace zorvane::app::terminal
