#pragma once
// The notebook card: `pin`, `unpin`, `pin cause`, `unpin cause`, `watch` and `unwatch` edit the
// bridge's notebook; a pinned query result is added to it after the query card has answered.
//   if (auto card = notebook_card(cmd, {bridge.notebook, runner.active_colony_id(), bridge.localiser})) ...
// Every command that reaches this card first scopes the notebook's older entries to the active
// colony, even one the card then declines (nullopt); the bridge offers it every command that the
// setup, persistence and colony cards declined.
#include "app/localisation/localiser.hpp"
#include "terminal_ui/notebook.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"

#include <cstdint>
#include <optional>

namespace zorvane::app::terminal {

struct NotebookCardInputs {
    terminal_ui::Notebook& notebook;  // the bridge's
    std::uint32_t active_colony = 0;  // the runner's active colony id
    const localisation::Localiser& localiser;
};

[[nodiscard]] std::optional<terminal_ui::ResultCard> notebook_card(
    const command::Command& command, const NotebookCardInputs& in);

// Whether a query ends in a `pin` stage, so that its card is retained.
[[nodiscard]] bool query_pins_result(const command::Command::Query& query);
// The query card once its canonical text is pinned (unscoped): the same title, canonical and
// severity, its body followed by where the notebook keeps it, or that it already does (also when
// the text is over the entry bound).
[[nodiscard]] terminal_ui::ResultCard pin_query_result(terminal_ui::ResultCard query_card,
    terminal_ui::Notebook& notebook, const localisation::Localiser& localiser);

}  // namespace zorvane::app::terminal
