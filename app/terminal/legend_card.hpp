#pragma once
// The `legend` card: shows or hides the glyph legend, the key to what the habitat view draws and
// a compact reminder of the controls.
//   terminal_ui::ResultCard card = legend_card(legend, bridge.legend_visible, bridge.localiser);
// The bridge answers every `legend` line with it, before any card builder, and keeps the flag it
// passes (clear in a new bridge); the card sets, clears or inverts it and answers the new state.
#include "app/localisation/localiser.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"

#include <string>

namespace zorvane::app::terminal {

[[nodiscard]] terminal_ui::ResultCard legend_card(
    const command::Command::Legend& legend, bool& legend_visible, const localisation::Localiser& localiser);

// The legend's lines joined with "\n": a rule, the title, each section with its entries, a rule and
// the keys and commands.
[[nodiscard]] std::string legend_text(const localisation::Localiser& localiser);

}  // namespace zorvane::app::terminal
