#pragma once
// The `help` card, generated from the command language's verb table (an index of the verbs by
// what they may touch, or one verb's usage, summary, authority, availability and example), and
// the `wiki` card, which acknowledges opening the codex at a topic.
//   terminal_ui::ResultCard card = help_card(std::get<command::Command::Help>(cmd.form), ctx);
// Reads no frame and no runner state; an unknown topic is answered in the body.
#include "app/terminal/card_context.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"

namespace zorvane::app::terminal {

[[nodiscard]] terminal_ui::ResultCard help_card(const command::Command::Help& help, const CardContext& ctx);
[[nodiscard]] terminal_ui::ResultCard wiki_card(const command::Command::Wiki& wiki, const CardContext& ctx);

}  // namespace zorvane::app::terminal
