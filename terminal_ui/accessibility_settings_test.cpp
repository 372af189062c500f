/*
 * Tests the accessibility settings value and the text interface that changes it. The tests cover
 * the defaults, contrast-theme spellings, bus names, and the value rules of each setting key. Each
 * table row starts from default settings. The test then compares the whole struct with an expected
 * copy, so a refused value, or a stray change to another field, fails the row. Further tests check
 * that a refusal keeps earlier accepted changes, and that setting keys resolve to catalogue keys
 * for display.
 */
#include "terminal_ui/accessibility_settings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::terminal_ui {
namespace {

// Pins every field of a default-constructed value, so any later row that expects "no change" is
// measured against these numbers.
TEST(AccessibilitySettings, StartAtTheTerminalDefaults) {
    const AccessibilitySettings s;
    EXPECT_EQ(s.text_scale, 1.0f);
    // Six bus volumes held as bytes and indexed by bus: master is index 0, FX index 2 and Music
    // index 5, as the bus-name test below confirms.
    EXPECT_EQ(s.volumes, (std::array<std::uint8_t, 6>{25, 30, 70, 30, 45, 75}));
    EXPECT_EQ(s.contrast, ContrastTheme::Standard);
    EXPECT_FALSE(s.reduced_motion);
    EXPECT_FALSE(s.reduced_audio);
}

// Case is ignored, but the text is not trimmed and separators are not normalised, so the leading
// space and the underscore form are both refused.
TEST(ContrastThemes, ParseEverySpellingIgnoringAsciiCase) {
    struct Case {
        std::string_view text;
        std::optional<ContrastTheme> theme;
    };
    // A row with no theme must be refused; the aliases show that each theme accepts a short form
    // as well as its full name.
    const Case cases[] = {
        {"standard", ContrastTheme::Standard},
        {"Default", ContrastTheme::Standard},
        {"high", ContrastTheme::High},
        {"HIGH-CONTRAST", ContrastTheme::High},
        {"low", ContrastTheme::Low},
        {"low-contrast", ContrastTheme::Low},
        {"protanopia", ContrastTheme::Protanopia},
        {"Protan", ContrastTheme::Protanopia},
        {"deuteranopia", ContrastTheme::Deuteranopia},
        {"deuteran", ContrastTheme::Deuteranopia},
        {"tritanopia", ContrastTheme::Tritanopia},
        {"tritan", ContrastTheme::Tritanopia},
        {"", std::nullopt},
        {"high_contrast", std::nullopt},
        {"medium", std::nullopt},
        {" high", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_contrast_theme(c.text), c.theme);
    }
    // The catalogue key uses the lower-case full theme name, whichever alias was parsed.
    EXPECT_EQ(catalogue_key(ContrastTheme::Deuteranopia), "settings.theme.deuteranopia");
}

TEST(AccessibilitySettings, BusesAreNamedIgnoringAsciiCase) {
    // Bus lookup is by name with ASCII case ignored; an unknown name or an empty one gives no
    // index rather than a default bus.
    EXPECT_EQ(AccessibilitySettings::bus_index("master"), 0u);
    EXPECT_EQ(AccessibilitySettings::bus_index("FX"), 2u);
    EXPECT_EQ(AccessibilitySettings::bus_index("Music"), 5u);
    EXPECT_EQ(AccessibilitySettings::bus_index("drums"), std::nullopt);
    EXPECT_EQ(AccessibilitySettings::bus_index(""), std::nullopt);

    AccessibilitySettings s;
    // A known bus takes the value at its own index, and zero is a valid volume.
    EXPECT_TRUE(s.set_volume_for_bus("Predators", 0));
    EXPECT_EQ(s.volumes[static_cast<std::size_t>(AudioBus::Predators)], 0);
    // The copy lets the equality below prove that an unknown bus leaves every field untouched.
    const AccessibilitySettings before = s;
    EXPECT_FALSE(s.set_volume_for_bus("drums", 10));
    EXPECT_EQ(s, before);
}

// Each row applies one value to fresh settings: an accepted value changes exactly what `expect` changes,
// a refused one nothing.
TEST(AccessibilitySettings, ApplyEachKeysValueRulesAndChangeNothingOnRefusal) {
    // `expect` mutates a fresh default value into exactly what `apply_setting` should leave
    // behind.
    struct Case {
        std::string_view key;
        std::string_view value;
        SettingChange change;
        void (*expect)(AccessibilitySettings&);
    };
    // Used for refused rows, and also for accepted rows whose value equals the default, such as
    // "motion full" and "autostart on".
    constexpr auto none = [](AccessibilitySettings&) {};
    // Text scale is accepted from 0.8 to 2.0 inclusive, with a plus sign or exponent allowed; NaN,
    // infinities, hex floats and a comma decimal are refused. Volume takes a whole number from 0
    // to 100 and must be range-checked before any narrowing: 356 would give 100 once cut to a byte
    // (356 - 256), and 2^64 + 100 would give 100 after wrapping.
    const Case cases[] = {
        {"text-scale", "2.0", SettingChange::Applied, [](AccessibilitySettings& s) { s.text_scale = 2.0f; }},
        {"text-scale", "0.8", SettingChange::Applied, [](AccessibilitySettings& s) { s.text_scale = 0.8f; }},
        {"scale", "1.5", SettingChange::Applied, [](AccessibilitySettings& s) { s.text_scale = 1.5f; }},
        {"Text-Scale", "+1.5", SettingChange::Applied, [](AccessibilitySettings& s) { s.text_scale = 1.5f; }},
        {"text-scale", "125e-2", SettingChange::Applied,
            [](AccessibilitySettings& s) { s.text_scale = 1.25f; }},
        {"text-scale", "2.01", SettingChange::Refused, none},
        {"text-scale", "0.79", SettingChange::Refused, none},
        {"text-scale", "NaN", SettingChange::Refused, none},
        {"text-scale", "inf", SettingChange::Refused, none},
        {"text-scale", "-Infinity", SettingChange::Refused, none},
        {"text-scale", "1e39", SettingChange::Refused, none},  // past single precision: infinite
        {"text-scale", "0x1p0", SettingChange::Refused, none},
        {"text-scale", "1,5", SettingChange::Refused, none},
        {"text-scale", "", SettingChange::Refused, none},
        {"volume master", "100", SettingChange::Applied,
            [](AccessibilitySettings& s) { s.volumes[0] = 100; }},
        {"volume Music", "+7", SettingChange::Applied, [](AccessibilitySettings& s) { s.volumes[5] = 7; }},
        {"VOLUME fx", "0", SettingChange::Applied, [](AccessibilitySettings& s) { s.volumes[2] = 0; }},
        {"volume master", "101", SettingChange::Refused, none},
        {"volume master", "-5", SettingChange::Refused, none},
        {"volume master", "356", SettingChange::Refused, none},                   // 100 once cut to a byte
        {"volume master", "18446744073709551716", SettingChange::Refused, none},  // 100 after wrapping
        {"volume master", "+", SettingChange::Refused, none},
        {"volume master", "", SettingChange::Refused, none},
        {"volume master", "5%", SettingChange::Refused, none},
        {"volume drums", "10", SettingChange::Refused, none},
        {"volume ", "10", SettingChange::Refused, none},
        {"motion", "off", SettingChange::Applied, [](AccessibilitySettings& s) { s.reduced_motion = true; }},
        {"motion", "Reduced", SettingChange::Applied,
            [](AccessibilitySettings& s) { s.reduced_motion = true; }},
        {"motion", "full", SettingChange::Applied, none},
        {"motion", "on", SettingChange::Refused, none},
        {"contrast", "high-contrast", SettingChange::Applied,
            [](AccessibilitySettings& s) { s.contrast = ContrastTheme::High; }},
        {"contrast", "loud", SettingChange::Refused, none},
        {"reduced_audio", "yes", SettingChange::Applied,
            [](AccessibilitySettings& s) { s.reduced_audio = true; }},
        {"reduced-audio", "Reduced", SettingChange::Applied,
            [](AccessibilitySettings& s) { s.reduced_audio = true; }},
        {"reduced-audio", "disabled", SettingChange::Applied, none},
        {"reduced-audio", "1", SettingChange::Refused, none},
        {"autostart", "on", SettingChange::EnableAutostart, none},
        {"autostart", "Enabled", SettingChange::EnableAutostart, none},
        {"autostart", "no", SettingChange::DisableAutostart, none},
        {"autostart", "full", SettingChange::Refused, none},
        {"screen", "now", SettingChange::Refused, none},
        {"colour", "red", SettingChange::Refused, none},
    };
    // Each row gets its own fresh pair of values, so rows cannot leak changes into one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::string(c.value));
        AccessibilitySettings s;
        AccessibilitySettings expected;
        c.expect(expected);
        // Autostart rows report their own outcomes and leave the settings value unchanged, so the
        // caller must act on the returned code.
        EXPECT_EQ(apply_setting(s, c.key, c.value), c.change);
        // Whole-struct equality catches a change to a field the row did not name.
        EXPECT_EQ(s, expected);
    }
}

TEST(AccessibilitySettings, ARefusedValueKeepsAnEarlierChange) {
    AccessibilitySettings s;
    // ASSERT stops the test if setup fails, so the refusal checks below always start from known
    // changes.
    ASSERT_EQ(apply_setting(s, "text-scale", "1.25"), SettingChange::Applied);
    ASSERT_EQ(apply_setting(s, "volume ants", "12"), SettingChange::Applied);
    const AccessibilitySettings changed = s;
    // The lower-case spelling of NaN is refused like the mixed-case one in the table.
    EXPECT_EQ(apply_setting(s, "text-scale", "nan"), SettingChange::Refused);
    EXPECT_EQ(apply_setting(s, "volume ants", "1000"), SettingChange::Refused);
    // A refusal is all-or-nothing for its own key and never resets values set by earlier calls.
    EXPECT_EQ(s, changed);
}

TEST(SettingKeys, NameTheirCatalogueTexts) {
    struct Case {
        std::string_view key;
        std::string_view catalogue_key;
    };
    // A volume key with a known bus names that bus's catalogue text in lower case. An unknown bus
    // still gets the generic volume name, while a bare "volume" falls to the unknown name.
    // "screen" has a name even though applying it is refused.
    const Case cases[] = {
        {"scale", "terminal.setting.name.text_scale"},
        {"TEXT-SCALE", "terminal.setting.name.text_scale"},
        {"motion", "terminal.setting.name.motion"},
        {"screen", "terminal.setting.name.screen"},
        {"contrast", "terminal.setting.name.contrast"},
        {"autostart", "terminal.setting.name.autostart"},
        {"reduced_audio", "terminal.setting.name.reduced_audio"},
        {"reduced-audio", "terminal.setting.name.reduced_audio"},
        {"volume master", "settings.volume.master"},
        {"volume PREDATORS", "settings.volume.predators"},
        {"volume drums", "terminal.setting.name.volume"},
        {"volume", "terminal.setting.name.unknown"},
        {"colour", "terminal.setting.name.unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(setting_name_key(c.key), c.catalogue_key);
    }
    // The bus part is returned with its case as typed; only the lookups ignore case.
    EXPECT_EQ(read_setting_key("Volume Fx").key, SettingKey::Volume);
    EXPECT_EQ(read_setting_key("Volume Fx").bus, "Fx");
}

}  // namespace
}  // namespace zorvane::terminal_ui
