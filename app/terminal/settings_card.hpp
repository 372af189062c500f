#pragma once
// The `settings` card: shows the accessibility and audio preferences, changes one of them, and
// switches the autostart entry on or off.
//   auto card = settings_card(s, {bridge.accessibility, bridge.autostart, env, bridge.localiser, std::cerr});
// The bridge answers every `settings` line with it, before any card builder, and keeps the
// settings and the autostart state it passes; `AutostartState::read` is that state for a new
// bridge. A failed autostart change is also written as one line to `diagnostics`.
#include "app/desktop/environment.hpp"
#include "app/localisation/localiser.hpp"
#include "terminal_ui/accessibility_settings.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {

// Whether the autostart entry is in place, as last read or set, and why reading it failed when
// the bridge was built (shown by `settings autostart`).
struct AutostartState {
    bool enabled = false;
    std::optional<std::string> error;

    // autostart::status: its answer, or off with the error's display text.
    [[nodiscard]] static AutostartState read(const DesktopEnvironment& environment);
    friend bool operator==(const AutostartState&, const AutostartState&) = default;
};

struct SettingsCardInputs {
    terminal_ui::AccessibilitySettings& settings;  // the bridge's
    AutostartState& autostart;                     // the bridge's
    const DesktopEnvironment& environment;         // where the autostart entry lives
    const localisation::Localiser& localiser;
    std::ostream& diagnostics;  // standard error in the program
};

[[nodiscard]] terminal_ui::ResultCard settings_card(
    const command::Command::Settings& settings, const SettingsCardInputs& in);

// The display name of a settings key ("Text scale", "Master", "Audio volume", "Setting").
[[nodiscard]] std::string setting_name(const localisation::Localiser& localiser, std::string_view key);
// The display of a key's current value ("1.5x", "reduced", "High contrast", "70%", "unknown").
[[nodiscard]] std::string setting_value(const localisation::Localiser& localiser,
    const terminal_ui::AccessibilitySettings& settings, std::string_view key);

}  // namespace zorvane::app::terminal
