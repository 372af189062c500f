/*
 * Turns the words of a `settings <key> <value>` line into changes to AccessibilitySettings.
 * read_setting_key maps a key through kKeyWords or through the "volume " prefix. apply_setting
 * then dispatches on that key to one value reader per setting and writes the field only when the
 * reader yields a value. Autostart is never stored; it is only reported back as a SettingChange.
 * setting_name_key reuses the same key reading to choose a display-name catalogue key.
 */
#include "terminal_ui/accessibility_settings.hpp"

#include "command/lexer.hpp"
#include "command/numbers.hpp"

#include <cmath>

namespace zorvane::terminal_ui {
namespace {

// Each spelling and the theme it names.
struct ThemeWord {
    std::string_view word;
    ContrastTheme theme;
};
// Every spelling here is distinct, so the first match found by the linear scan is the only match.
constexpr std::array<ThemeWord, 12> kThemeWords{{
    {"standard", ContrastTheme::Standard},
    {"default", ContrastTheme::Standard},
    {"high", ContrastTheme::High},
    {"high-contrast", ContrastTheme::High},
    {"low", ContrastTheme::Low},
    {"low-contrast", ContrastTheme::Low},
    {"protanopia", ContrastTheme::Protanopia},
    {"protan", ContrastTheme::Protanopia},
    {"deuteranopia", ContrastTheme::Deuteranopia},
    {"deuteran", ContrastTheme::Deuteranopia},
    {"tritanopia", ContrastTheme::Tritanopia},
    {"tritan", ContrastTheme::Tritanopia},
}};

struct KeyWord {
    std::string_view word;
    SettingKey key;
};
// These are checked before the volume prefix. A bare "volume" is not listed and is shorter than
// the prefix, so it reads as Unknown.
constexpr std::array<KeyWord, 8> kKeyWords{{
    {"text-scale", SettingKey::TextScale},
    {"scale", SettingKey::TextScale},
    {"motion", SettingKey::Motion},
    {"screen", SettingKey::Screen},
    {"contrast", SettingKey::Contrast},
    {"autostart", SettingKey::Autostart},
    {"reduced-audio", SettingKey::ReducedAudio},
    {"reduced_audio", SettingKey::ReducedAudio},
}};
// The trailing space belongs to the prefix, so "volumemaster" is Unknown while "volume master"
// gives the bus "master".
constexpr std::string_view kVolumePrefix = "volume ";

// The display-name catalogue key of each key other than Volume, by SettingKey.
constexpr std::array<std::string_view, 8> kSettingNameKeys{"terminal.setting.name.text_scale",
    "terminal.setting.name.motion", "terminal.setting.name.screen", "terminal.setting.name.contrast",
    "terminal.setting.name.autostart", "terminal.setting.name.reduced_audio", "terminal.setting.name.volume",
    "terminal.setting.name.unknown"};

// Reduces keyword_index to a yes or no when only membership matters.
template <std::size_t N>
[[nodiscard]] bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
    return command::keyword_index(words, text).has_value();
}

// The audio lists accept "reduced" and "full", which are the motion words, so either set of words
// works for both settings.
constexpr std::array<std::string_view, 5> kAudioOn{"on", "yes", "enable", "enabled", "reduced"};
constexpr std::array<std::string_view, 5> kAudioOff{"no", "off", "full", "disable", "disabled"};
constexpr std::array<std::string_view, 4> kAutostartOn{"on", "yes", "enable", "enabled"};
constexpr std::array<std::string_view, 4> kAutostartOff{"no", "off", "disable", "disabled"};

}  // namespace

std::optional<ContrastTheme> parse_contrast_theme(std::string_view text) {
    for (const ThemeWord& w : kThemeWords) {
        if (command::keyword_is(text, w.word)) return w.theme;
    }
    return std::nullopt;
}

// A position in kAudioBusWords equals the AudioBus value, so the result indexes volumes directly.
std::optional<std::size_t> AccessibilitySettings::bus_index(std::string_view name) {
    return command::keyword_index(kAudioBusWords, name);
}

bool AccessibilitySettings::set_volume_for_bus(std::string_view bus, std::uint8_t value) {
    const auto index = bus_index(bus);
    if (!index) return false;
    volumes[*index] = value;
    return true;
}

SettingKeyRead read_setting_key(std::string_view key) {
    for (const KeyWord& w : kKeyWords) {
        if (command::keyword_is(key, w.word)) return {w.key, {}};
    }
    // The size check keeps keys shorter than the prefix out of the comparison. The bus left over
    // may be empty, as with "volume ", and set_volume_for_bus then refuses it.
    if (key.size() >= kVolumePrefix.size() &&
        command::keyword_is(key.substr(0, kVolumePrefix.size()), kVolumePrefix))
        return {SettingKey::Volume, key.substr(kVolumePrefix.size())};
    // The default read is Unknown with an empty bus.
    return {};
}

std::string_view setting_name_key(std::string_view key) {
    const SettingKeyRead read = read_setting_key(key);
    if (read.key == SettingKey::Volume) {
        // An unknown or empty bus falls through to the generic volume name, which sits at index 6.
        if (const auto bus = AccessibilitySettings::bus_index(read.bus)) return kAudioBusCatalogueKeys[*bus];
    }
    // The array has eight entries, one per SettingKey value, so Unknown (7) picks the last one.
    return kSettingNameKeys[static_cast<std::size_t>(read.key)];
}

std::optional<float> read_text_scale(std::string_view text) {
    const auto value = command::read_f32(text);
    // NaN compares false against both bounds, so without isfinite it would pass the range check
    // below.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (*value < kMinTextScale || *value > kMaxTextScale) return std::nullopt;
    return *value;
}

std::optional<std::uint8_t> read_volume(std::string_view text) {
    // The parser's own maximum keeps the value at 100 or less, so the narrowing cast cannot wrap.
    const auto value = command::parse_unsigned(text, kMaxVolume);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<bool> read_reduced_motion(std::string_view text) {
    if (command::keyword_is(text, "full")) return false;
    // "off" here means motion off, so reduced is true. That is the opposite sense from "off" in
    // read_reduced_audio.
    if (command::keyword_is(text, "reduced") || command::keyword_is(text, "off")) return true;
    return std::nullopt;
}

std::optional<bool> read_reduced_audio(std::string_view text) {
    if (is_one_of(text, kAudioOn)) return true;
    if (is_one_of(text, kAudioOff)) return false;
    return std::nullopt;
}

std::optional<bool> read_autostart(std::string_view text) {
    if (is_one_of(text, kAutostartOn)) return true;
    if (is_one_of(text, kAutostartOff)) return false;
    return std::nullopt;
}

SettingChange apply_setting(AccessibilitySettings& settings, std::string_view key, std::string_view value) {
    const SettingKeyRead read = read_setting_key(key);
    switch (read.key) {
        case SettingKey::TextScale:
            if (const auto scale = read_text_scale(value)) {
                settings.text_scale = *scale;
                return SettingChange::Applied;
            }
            return SettingChange::Refused;
        case SettingKey::Motion:
            if (const auto reduced = read_reduced_motion(value)) {
                settings.reduced_motion = *reduced;
                return SettingChange::Applied;
            }
            return SettingChange::Refused;
        case SettingKey::Contrast:
            if (const auto theme = parse_contrast_theme(value)) {
                settings.contrast = *theme;
                return SettingChange::Applied;
            }
            return SettingChange::Refused;
        case SettingKey::ReducedAudio:
            if (const auto reduced = read_reduced_audio(value)) {
                settings.reduced_audio = *reduced;
                return SettingChange::Applied;
            }
            return SettingChange::Refused;
        case SettingKey::Autostart:
            if (const auto on = read_autostart(value)) {
                // Autostart leaves settings untouched; the caller acts on the returned request.
                return *on ? SettingChange::EnableAutostart : SettingChange::DisableAutostart;
            }
            return SettingChange::Refused;
        case SettingKey::Volume:
            if (const auto level = read_volume(value)) {
                // The level is read before the bus is checked. "volume nope 50" is therefore
                // refused without any change.
                return settings.set_volume_for_bus(read.bus, *level) ? SettingChange::Applied
                                                                     : SettingChange::Refused;
            }
            return SettingChange::Refused;
        case SettingKey::Screen:
        case SettingKey::Unknown:
            return SettingChange::Refused;
    }
    // Reached only for a SettingKey value outside the enumerators, since every named case returns.
    return SettingChange::Refused;
}

}  // namespace zorvane::terminal_ui
