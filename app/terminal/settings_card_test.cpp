/*
 * Checks settings_card against the embedded en-GB catalogue, comparing whole cards as well as
 * their side effects. The table test starts every case from default settings and a default
 * AutostartState and checks the card, the settings left behind, an unchanged autostart state and
 * empty diagnostics. ARefusalKeepsEarlierChanges shares one inputs value across calls to see state
 * carry over. The SettingsAutostart fixture points a DesktopEnvironment at a scratch home
 * directory. Its tests create real autostart entries there and make them fail by placing a file or
 * directory in the entry's path.
 */
#include "app/terminal/settings_card.hpp"

#include "app/desktop/autostart.hpp"
#include "app/localisation/localiser.hpp"
#include "app/testing/card_frame.hpp"
#include "terminal_ui/accessibility_settings.hpp"
#include "command/command.hpp"
#include "core/testing/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::AccessibilitySettings;
using terminal_ui::ContrastTheme;
using terminal_ui::ResultSeverity;
using test::ExpectedCard;

// Every refused key or value shows this same body, compared verbatim, so any change to the
// catalogue text must be mirrored here; the adjacent literals join into one string.
constexpr std::string_view kRejectedBody =
    "accepted keys: contrast, motion, reduced-audio, text-scale, autostart and volume; run settings with no "
    "value "
    "to see the accepted forms";

// The settings command as the parser hands it on; some cases are ones the parser itself refuses, so
// the card's own checks are seen.
command::Command::Settings settings(std::optional<std::string> key, std::optional<std::string> value) {
    // Built directly rather than parsed, so keys such as "volume drums" or "screen" with a value
    // reach the card's own checks.
    return {std::move(key), std::move(value)};
}

struct SettingsCase {
    std::string_view name;
    command::Command::Settings command;
    ExpectedCard card;
    // A plain function pointer; captureless lambdas are turned into one with unary +, and each
    // builds the settings expected after the command.
    AccessibilitySettings (*after)();
};

// The defaults are also the starting point of each case, so this means nothing was written.
AccessibilitySettings unchanged() { return {}; }

TEST(SettingsCard, ShowsAndChangesEachSettingFromTheDefaults) {
    // The size must equal the number of entries: trailing elements would be value-initialised with
    // a null `after`, which the loop calls. Expected canonical texts show what command::format
    // normalises: "NaN" becomes "nan" and "Music" becomes "music", while "+7", "125e-2" and
    // "reduced_audio" stay as typed.
    const std::array<SettingsCase, 27> cases{{
        {"settings alone lists the accepted forms", settings(std::nullopt, std::nullopt),
            {"Settings",
                "contrast=standard|high|low|protanopia|deuteranopia|tritanopia / motion=full|reduced / "
                "reduced-audio=on|off / text-scale=0.8..2.0 / autostart=on|off\n"
                "volume <bus> <0-100>: master/ambience/fx/ants/predators/music\n"
                "screen: open settings panel",
                "settings"},
            unchanged},
        {"text scale at its upper bound", settings("text-scale", "2.0"),
            {"Setting applied", "Text scale is now 2x.", "settings text-scale 2.0", ResultSeverity::Success},
            +[] { return AccessibilitySettings{.text_scale = 2.0f}; }},
        {"text scale by its short key", settings("scale", "1.5"),
            {"Setting applied", "Text scale is now 1.5x.", "settings scale 1.5", ResultSeverity::Success},
            +[] { return AccessibilitySettings{.text_scale = 1.5f}; }},
        {"text scale with an exponent, shown to one place", settings("text-scale", "125e-2"),
            {"Setting applied", "Text scale is now 1.2x.", "settings text-scale 125e-2",
                ResultSeverity::Success},
            +[] { return AccessibilitySettings{.text_scale = 1.25f}; }},
        {"text scale above 2.0", settings("text-scale", "2.01"),
            {"Setting rejected", kRejectedBody, "settings text-scale 2.01", ResultSeverity::Error},
            unchanged},
        {"text scale below 0.8", settings("text-scale", "0.79"),
            {"Setting rejected", kRejectedBody, "settings text-scale 0.79", ResultSeverity::Error},
            unchanged},
        {"text scale NaN", settings("text-scale", "NaN"),
            {"Setting rejected", kRejectedBody, "settings text-scale nan", ResultSeverity::Error}, unchanged},
        {"text scale infinite", settings("text-scale", "inf"),
            {"Setting rejected", kRejectedBody, "settings text-scale inf", ResultSeverity::Error}, unchanged},
        {"master volume at 100", settings("volume master", "100"),
            {"Setting applied", "Master is now 100%.", "settings volume master 100", ResultSeverity::Success},
            +[] {
                // Index 0 is the master bus in the volumes array.
                AccessibilitySettings s;
                s.volumes[0] = 100;
                return s;
            }},
        {"a volume over 100", settings("volume master", "101"),
            {"Setting rejected", kRejectedBody, "settings volume master 101", ResultSeverity::Error},
            unchanged},
        {"a negative volume", settings("volume master", "-5"),
            {"Setting rejected", kRejectedBody, "settings volume master -5", ResultSeverity::Error},
            unchanged},
        {"a volume with a plus sign, bus in capitals", settings("volume Music", "+7"),
            {"Setting applied", "Music is now 7%.", "settings volume music +7", ResultSeverity::Success},
            +[] {
                // Index 5 is the music bus, following the order master, ambience, fx, ants,
                // predators, music listed in the help text.
                AccessibilitySettings s;
                s.volumes[5] = 7;
                return s;
            }},
        {"an unknown bus", settings("volume drums", "10"),
            {"Setting rejected", kRejectedBody, "settings volume drums 10", ResultSeverity::Error},
            unchanged},
        {"motion off reduces motion", settings("motion", "off"),
            {"Setting applied", "Motion is now reduced.", "settings motion off", ResultSeverity::Success},
            +[] { return AccessibilitySettings{.reduced_motion = true}; }},
        {"motion on is no motion word", settings("motion", "on"),
            {"Setting rejected", kRejectedBody, "settings motion on", ResultSeverity::Error}, unchanged},
        {"key and value in capitals", settings("MOTION", "Reduced"),
            {"Setting applied", "Motion is now reduced.", "settings motion reduced", ResultSeverity::Success},
            +[] { return AccessibilitySettings{.reduced_motion = true}; }},
        {"a contrast alias", settings("contrast", "high-contrast"),
            {"Setting applied", "Colour theme is now High contrast.", "settings contrast high-contrast",
                ResultSeverity::Success},
            +[] { return AccessibilitySettings{.contrast = ContrastTheme::High}; }},
        {"reduced audio by its underscore key", settings("reduced_audio", "yes"),
            {"Setting applied", "Low-stimulation audio is now enabled.", "settings reduced_audio yes",
                ResultSeverity::Success},
            +[] { return AccessibilitySettings{.reduced_audio = true}; }},
        {"reduced audio 1", settings("reduced-audio", "1"),
            {"Setting rejected", kRejectedBody, "settings reduced-audio 1", ResultSeverity::Error},
            unchanged},
        {"screen opens the panel", settings("screen", std::nullopt),
            {"Settings panel", "opened", "settings screen", ResultSeverity::Success}, unchanged},
        {"screen takes no value", settings("screen", "now"),
            {"Setting rejected", kRejectedBody, "settings screen now", ResultSeverity::Error}, unchanged},
        {"the contrast now", settings("contrast", std::nullopt),
            {"Setting", "Colour theme is currently Standard", "settings contrast"}, unchanged},
        {"the text scale now", settings("text-scale", std::nullopt),
            {"Setting", "Text scale is currently 1x", "settings text-scale"}, unchanged},
        {"motion now", settings("motion", std::nullopt),
            {"Setting", "Motion is currently full", "settings motion"}, unchanged},
        {"a bus volume now", settings("volume fx", std::nullopt),
            {"Setting", "FX is currently 70%", "settings volume fx"}, unchanged},
        {"an unknown bus now", settings("volume drums", std::nullopt),
            {"Setting", "Audio volume is currently unknown audio bus", "settings volume drums"}, unchanged},
        {"a key nobody knows", settings("colour", std::nullopt),
            {"Setting", "Setting is currently unknown", "settings colour"}, unchanged},
    }};
    // No table case names autostart, so nothing is written through this default environment, which
    // is why the autostart state is expected to stay default.
    const DesktopEnvironment env;
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh state per case, so a change made by one case cannot leak into the next one's
        // expectations.
        AccessibilitySettings accessibility;
        AutostartState autostart;
        std::ostringstream diagnostics;
        test::expect_card(
            settings_card(c.command,
                {accessibility, autostart, env, localisation::embedded_en_gb_localiser(), diagnostics}),
            c.card);
        // Refused cases expect the defaults, so a refusal must leave every field unwritten, not
        // partly changed.
        EXPECT_EQ(accessibility, c.after());
        EXPECT_EQ(autostart, AutostartState{});
        // Diagnostics are written only by a failed autostart change, which none of these cases
        // makes.
        EXPECT_EQ(diagnostics.str(), "");
    }
}

// One inputs value is reused, so the successful write of 0 stays in the settings, the refused "x"
// leaves it alone, and the last call reads it back as "0%".
TEST(SettingsCard, ARefusalKeepsEarlierChanges) {
    AccessibilitySettings accessibility;
    AutostartState autostart;
    const DesktopEnvironment env;
    std::ostringstream diagnostics;
    const SettingsCardInputs in{
        accessibility, autostart, env, localisation::embedded_en_gb_localiser(), diagnostics};
    ASSERT_EQ(settings_card(settings("volume ants", "0"), in).severity, ResultSeverity::Success);
    ASSERT_EQ(settings_card(settings("volume ants", "x"), in).severity, ResultSeverity::Error);
    test::expect_card(settings_card(settings("volume ants", std::nullopt), in),
        {"Setting", "Ants is currently 0%", "settings volume ants"});
}

// The autostart entry lives under a scratch HOME.
class SettingsAutostart : public ::testing::Test {
protected:
    core::ScratchDir home_;
    // Members initialise in declaration order, so home_ must come before env_ and entry_, which
    // both read its path.
    DesktopEnvironment env_{home_.path().string(), std::nullopt, std::string("/usr/bin/zorvane-mcp")};
    // Where the tests expect the autostart entry to be written under the scratch home.
    std::filesystem::path entry_ = home_.path() / ".config" / "autostart" / "zorvane.desktop";
    AccessibilitySettings accessibility_;
    std::ostringstream diagnostics_;

    // Always the "autostart" key; no value asks for the current state instead of a change.
    terminal_ui::ResultCard answer(AutostartState& state, std::optional<std::string> value) {
        return settings_card(settings("autostart", std::move(value)),
            {accessibility_, state, env_, localisation::embedded_en_gb_localiser(), diagnostics_});
    }
};

TEST_F(SettingsAutostart, OnAndOffSwitchTheEntryAndClearAnEarlierError) {
    // Starts with a stored read error to show that a successful change clears it.
    AutostartState state{false, "IO error: earlier"};
    test::expect_card(answer(state, "on"),
        {"Setting applied", "Autostart is now enabled.", "settings autostart on", ResultSeverity::Success});
    EXPECT_EQ(state, (AutostartState{true, std::nullopt}));
    EXPECT_TRUE(std::filesystem::is_regular_file(entry_));
    // Reading the disk afresh agrees with the state the card stored.
    EXPECT_EQ(AutostartState::read(env_), (AutostartState{true, std::nullopt}));
    test::expect_card(
        answer(state, std::nullopt), {"Setting", "Autostart is currently enabled", "settings autostart"});

    // "disabled" is accepted as an off word alongside "off".
    test::expect_card(answer(state, "disabled"), {"Setting applied", "Autostart is now disabled.",
                                                     "settings autostart disabled", ResultSeverity::Success});
    EXPECT_EQ(state, (AutostartState{false, std::nullopt}));
    EXPECT_FALSE(std::filesystem::exists(entry_));
    test::expect_card(
        answer(state, std::nullopt), {"Setting", "Autostart is currently disabled", "settings autostart"});

    // An unknown autostart word gets the shared refusal body, like any other setting.
    test::expect_card(answer(state, "maybe"),
        {"Setting rejected", kRejectedBody, "settings autostart maybe", ResultSeverity::Error});
    // Neither the successful switches nor the refusal wrote diagnostics.
    EXPECT_EQ(diagnostics_.str(), "");
    // Autostart changes never touch the accessibility settings.
    EXPECT_EQ(accessibility_, AccessibilitySettings{});
}

TEST_F(SettingsAutostart, AFailedChangeIsReportedOnTheCardAndInDiagnosticsAndChangesNothing) {
    // A regular file where the `.config` directory belongs makes creating the entry fail with "Not
    // a directory".
    core::write_file(home_.path() / ".config", "a file");
    AutostartState state{false, std::nullopt};
    // The card body and the diagnostics line carry the same text, the diagnostics line ending in a
    // newline.
    test::expect_card(
        answer(state, "on"), {"Autostart error", "Failed to enable autostart: IO error: Not a directory",
                                 "settings autostart on", ResultSeverity::Error});
    // A failed enable leaves the state as it was: still off, with no error recorded.
    EXPECT_EQ(state, (AutostartState{false, std::nullopt}));
    EXPECT_EQ(diagnostics_.str(), "Failed to enable autostart: IO error: Not a directory\n");

    std::filesystem::remove(home_.path() / ".config");
    // A directory at the entry path makes the disable fail; only the prefix is checked, leaving
    // the error detail to the filesystem.
    std::filesystem::create_directories(entry_);  // a directory where the entry belongs
    AutostartState enabled{true, std::nullopt};
    const terminal_ui::ResultCard card = answer(enabled, "off");
    EXPECT_EQ(card.title, "Autostart error");
    EXPECT_TRUE(card.body.starts_with("Failed to disable autostart: IO error: ")) << card.body;
    EXPECT_EQ(card.severity, ResultSeverity::Error);
    // The failed disable keeps the state enabled, matching the entry still present on disk.
    EXPECT_EQ(enabled, (AutostartState{true, std::nullopt}));
}

TEST_F(SettingsAutostart, AStatusThatCouldNotBeReadIsShownOnRequest) {
    // With no entry present, reading reports off with no error.
    EXPECT_EQ(AutostartState::read(env_), (AutostartState{false, std::nullopt}));
    // A directory at the entry path makes the status read itself fail.
    std::filesystem::create_directories(entry_);
    AutostartState state = AutostartState::read(env_);
    ASSERT_TRUE(state.error);
    EXPECT_FALSE(state.enabled);
    // The card shows the error stored by read rather than checking the disk again, and it is an
    // Error card.
    test::expect_card(
        answer(state, std::nullopt), {"Autostart error", "Failed to read autostart status: " + *state.error,
                                         "settings autostart", ResultSeverity::Error});
}

}  // namespace
}  // namespace zorvane::app::terminal
