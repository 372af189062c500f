/*
 * Builds the card that answers a `settings` command. settings_card formats the command into its
 * canonical text and then branches: no key gives the help card, a key alone goes to
 * SettingsAnswer::show, and a key with a value goes to SettingsAnswer::change. change lets
 * terminal_ui::apply_setting edit the caller's AccessibilitySettings in place. Autostart values
 * come back from it as requests, which switch_autostart carries out on the desktop environment,
 * and it updates the shared AutostartState only when that succeeds. setting_name and setting_value
 * turn keys and stored values into localised text for these cards.
 */
#include "app/terminal/settings_card.hpp"

#include "app/desktop/autostart.hpp"
#include "command/format.hpp"

#include <cstddef>
#include <utility>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using terminal_ui::AccessibilitySettings;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;
using terminal_ui::SettingKey;

// Returns catalogue keys rather than text, so every caller passes the result through
// Localiser::text.
[[nodiscard]] std::string_view on_off(bool on) {
    return on ? "terminal.setting.value.enabled" : "terminal.setting.value.disabled";
}

// Per-call helper holding the caller's inputs by reference plus the canonical command text, which
// every card it builds carries, so cards echo the normalised form ("volume Music" comes back as
// "volume music").
struct SettingsAnswer {
    const SettingsCardInputs& in;
    std::string canonical;

    [[nodiscard]] const Localiser& l() const { return in.localiser; }

    [[nodiscard]] ResultCard card(
        std::string_view title_key, std::string body, ResultSeverity severity) const {
        return {std::string(l().text(title_key)), std::move(body), canonical, severity};
    }

    // "Current value" cards are always Informational under the "terminal.setting" title; applied
    // below is the Success counterpart.
    [[nodiscard]] ResultCard current(std::string_view key, std::string_view value) const {
        return card("terminal.setting",
            l().format("terminal.setting_current", {{"setting", setting_name(l(), key)}, {"value", value}}),
            ResultSeverity::Informational);
    }

    [[nodiscard]] ResultCard applied(std::string_view key, std::string_view value) const {
        return card("terminal.setting_applied",
            l().format(
                "terminal.setting_applied_body", {{"setting", setting_name(l(), key)}, {"value", value}}),
            ResultSeverity::Success);
    }

    [[nodiscard]] ResultCard show(std::string_view key) const {
        // Only the parsed key decides the branch here; for volume keys the bus is re-read later by
        // setting_value from the raw key.
        const SettingKey read = terminal_ui::read_setting_key(key).key;
        // `settings screen` reports that the panel opened instead of showing a value.
        if (read == SettingKey::Screen) {
            return card(
                "terminal.settings_panel", std::string(l().text("terminal.opened")), ResultSeverity::Success);
        }
        // Autostart is answered from the stored AutostartState without touching the disk; a read
        // error recorded earlier wins over the enabled flag, so the card shows the failure rather
        // than "disabled".
        if (read == SettingKey::Autostart) {
            if (in.autostart.error) {
                return card("terminal.autostart_error",
                    l().format("terminal.autostart_status_error", {{"error", *in.autostart.error}}),
                    ResultSeverity::Error);
            }
            return current(key, l().text(on_off(in.autostart.enabled)));
        }
        // Every other key, including unknown ones, falls to setting_value, which has a text for
        // unknown keys and buses.
        return current(key, setting_value(l(), in.settings, key));
    }

    // Carries out an autostart change on disk; on failure it writes one diagnostics line, returns
    // an Error card and leaves the stored state exactly as it was.
    [[nodiscard]] ResultCard switch_autostart(std::string_view key, bool enable) const {
        const auto done = enable ? autostart::enable(in.environment) : autostart::disable(in.environment);
        if (!done) {
            const std::string error = done.error().display();
            in.diagnostics << (enable ? "Failed to enable autostart: " : "Failed to disable autostart: ")
                           << error << '\n';
            return card("terminal.autostart_error",
                l().format(enable ? "terminal.autostart_enable_error" : "terminal.autostart_disable_error",
                    {{"error", error}}),
                ResultSeverity::Error);
        }
        // State is written only after the file change succeeded, and the error is cleared so a
        // later `settings autostart` shows the new value and not an old read failure.
        in.autostart.enabled = enable;
        in.autostart.error.reset();
        return applied(key, l().text(on_off(enable)));
    }

    [[nodiscard]] ResultCard change(std::string_view key, std::string_view value) const {
        // Applied means apply_setting has already written in.settings; autostart values are
        // returned as requests because the file work is done here.
        switch (terminal_ui::apply_setting(in.settings, key, value)) {
            case terminal_ui::SettingChange::Applied:
                // The value is read back from the stored settings, so the card shows what was
                // kept: "125e-2" is shown as "1.2x", to one place.
                return applied(key, setting_value(l(), in.settings, key));
            case terminal_ui::SettingChange::EnableAutostart:
                return switch_autostart(key, true);
            case terminal_ui::SettingChange::DisableAutostart:
                return switch_autostart(key, false);
            case terminal_ui::SettingChange::Refused:
                break;
        }
        // Reached for Refused and for any result outside the listed cases; every refusal shares
        // this one body whatever was wrong.
        return card("terminal.setting_rejected", std::string(l().text("terminal.setting_rejected_body")),
            ResultSeverity::Error);
    }
};

}  // namespace

// A failed status read gives off with the error's display text; a successful one gives its answer
// and no error.
AutostartState AutostartState::read(const DesktopEnvironment& environment) {
    const auto status = autostart::status(environment);
    if (!status) return {false, status.error().display()};
    return {*status, std::nullopt};
}

std::string setting_name(const Localiser& l, std::string_view key) {
    return std::string(l.text(terminal_ui::setting_name_key(key)));
}

std::string setting_value(const Localiser& l, const AccessibilitySettings& settings, std::string_view key) {
    const terminal_ui::SettingKeyRead read = terminal_ui::read_setting_key(key);
    switch (read.key) {
        case SettingKey::TextScale:
            // One decimal place with trailing zeros dropped in the tests: 2.0 shows "2x", 1.5
            // shows "1.5x", the default "1x".
            return l.format("common.multiplier", {{"value", l.decimal_variable(1, settings.text_scale)}});
        case SettingKey::Motion:
            return std::string(l.text(
                settings.reduced_motion ? "terminal.setting.value.reduced" : "terminal.setting.value.full"));
        case SettingKey::Screen:
            return std::string(l.text("terminal.setting.value.opens_panel"));
        case SettingKey::Contrast:
            return std::string(l.text(terminal_ui::catalogue_key(settings.contrast)));
        case SettingKey::ReducedAudio:
            return std::string(l.text(on_off(settings.reduced_audio)));
        case SettingKey::Volume:
            // bus_index yields no index for an unknown bus such as "drums", which is shown as the
            // unknown-bus text instead of a percentage.
            if (const auto bus = AccessibilitySettings::bus_index(read.bus)) {
                return l.format(
                    "common.percentage", {{"value", l.decimal_magnitude(0, settings.volumes[*bus])}});
            }
            return std::string(l.text("terminal.setting.value.unknown_bus"));
        // Autostart is never read from AccessibilitySettings; show answers it from AutostartState
        // before reaching here.
        case SettingKey::Autostart:
        case SettingKey::Unknown:
            break;
    }
    return std::string(l.text("terminal.setting.value.unknown"));
}

ResultCard settings_card(const command::Command::Settings& settings, const SettingsCardInputs& in) {
    // The canonical text is computed once, before branching, so help, show, change and refusal
    // cards all carry it.
    const SettingsAnswer answer{in, command::format(command::Command{settings})};
    if (!settings.key) {
        return answer.card("terminal.settings", std::string(in.localiser.text("terminal.settings_help")),
            ResultSeverity::Informational);
    }
    if (!settings.value) return answer.show(*settings.key);
    return answer.change(*settings.key, *settings.value);
}

}  // namespace zorvane::app::terminal
