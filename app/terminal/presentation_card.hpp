#pragma once
// The last card builder of the terminal: the read-only commands (status, minimap, acts, log,
// charts, inspect, query, explain, help, wiki), answered from the runner's published frame.
//   if (auto card = presentation_card(cmd, runner, bridge.localiser)) return *card;
// Changes nothing anywhere; nullopt means the command is not a read-only one. The frame is the
// one of the last completed step, so commands still in the runner's queue do not show yet.
#include "app/localisation/localiser.hpp"
#include "app/terminal/card_context.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "protocol/frame_snapshot.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::app::terminal {

inline constexpr std::size_t kMinimapRows = 12;
inline constexpr std::size_t kMinimapColumns = 48;

// Loads the runner's latest frame and answers from it.
[[nodiscard]] std::optional<terminal_ui::ResultCard> presentation_card(const command::Command& command,
    const runner::NativeRunner& runner, const localisation::Localiser& localiser);
// The same from a context the caller built.
[[nodiscard]] std::optional<terminal_ui::ResultCard> presentation_card(
    const command::Command& command, const CardContext& ctx);

// The status card, or the fallen-colony card once the frame has no ants after tick 0.
[[nodiscard]] terminal_ui::ResultCard status_card(const CardContext& ctx, std::string canonical);
// The status card's health line over a non-empty ant list.
[[nodiscard]] std::string health_summary(
    const protocol::FrameSnapshot& frame, const localisation::Localiser& l);
// Whole simulated days a world has run by `tick`: a day is 14,400 clock units, and a clock unit
// is 60 ticks in a Real world, one tick otherwise.
[[nodiscard]] std::uint64_t days_survived(std::uint64_t tick, std::optional<sim::WorldMode> mode);

// The 12 rows of 48 characters of the minimap, joined with "\n".
[[nodiscard]] std::string minimap_text(const protocol::FrameSnapshot& frame);

}  // namespace zorvane::app::terminal
