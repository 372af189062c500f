#pragma once
// The terminal's accessibility and audio preferences, and the rules by which a `settings <key> <value>`
// line changes them.
//   switch (terminal_ui::apply_setting(bridge.accessibility, "volume master", "80")) { ... }
// Keys, bus names, theme names and word values compare ASCII case-insensitively; numbers are read
// without the locale. A refused value changes nothing. The autostart entry is not held here: its key
// only comes back as a request for the caller to carry out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::terminal_ui {

// Values and names are external interface.
enum class ContrastTheme : std::uint8_t {
    Standard = 0,
    High = 1,
    Low = 2,
    Protanopia = 3,
    Deuteranopia = 4,
    Tritanopia = 5
};
constexpr std::uint32_t enum_variant_count(ContrastTheme) { return 6; }
inline constexpr std::array<std::string_view, 6> kContrastThemeNames{
    "Standard", "High", "Low", "Protanopia", "Deuteranopia", "Tritanopia"};
[[nodiscard]] constexpr std::string_view name(ContrastTheme t) {
    return kContrastThemeNames[static_cast<std::size_t>(t)];
}
// The catalogue key of each theme's display text.
inline constexpr std::array<std::string_view, 6> kContrastThemeCatalogueKeys{"settings.theme.standard",
    "settings.theme.high", "settings.theme.low", "settings.theme.protanopia", "settings.theme.deuteranopia",
    "settings.theme.tritanopia"};
[[nodiscard]] constexpr std::string_view catalogue_key(ContrastTheme t) {
    return kContrastThemeCatalogueKeys[static_cast<std::size_t>(t)];
}
// "standard"/"default", "high"/"high-contrast", "low"/"low-contrast", "protanopia"/"protan",
// "deuteranopia"/"deuteran", "tritanopia"/"tritan"; anything else, the empty text included, is none.
[[nodiscard]] std::optional<ContrastTheme> parse_contrast_theme(std::string_view text);

// Index into AccessibilitySettings::volumes.
enum class AudioBus : std::uint8_t { Master = 0, Ambience = 1, Fx = 2, Ants = 3, Predators = 4, Music = 5 };
constexpr std::uint32_t enum_variant_count(AudioBus) { return 6; }
inline constexpr std::array<std::string_view, 6> kAudioBusNames{
    "Master", "Ambience", "Fx", "Ants", "Predators", "Music"};
[[nodiscard]] constexpr std::string_view name(AudioBus b) {
    return kAudioBusNames[static_cast<std::size_t>(b)];
}
// The word each bus is typed as, and the catalogue key of its display name.
inline constexpr std::array<std::string_view, 6> kAudioBusWords{
    "master", "ambience", "fx", "ants", "predators", "music"};
inline constexpr std::array<std::string_view, 6> kAudioBusCatalogueKeys{"settings.volume.master",
    "settings.volume.ambience", "settings.volume.fx", "settings.volume.ants", "settings.volume.predators",
    "settings.volume.music"};

inline constexpr float kMinTextScale = 0.8f;
inline constexpr float kMaxTextScale = 2.0f;
inline constexpr std::uint8_t kMaxVolume = 100;

struct AccessibilitySettings {
    float text_scale = 1.0f;
    std::array<std::uint8_t, 6> volumes{25, 30, 70, 30, 45, 75};  // by AudioBus, 0 to 100
    ContrastTheme contrast = ContrastTheme::Standard;
    bool reduced_motion = false;
    bool reduced_audio = false;

    [[nodiscard]] static std::optional<std::size_t> bus_index(std::string_view name);
    // Stores the value for a known bus; false (nothing changed) for an unknown one. The range is the
    // caller's to check.
    [[nodiscard]] bool set_volume_for_bus(std::string_view bus, std::uint8_t value);

    friend bool operator==(const AccessibilitySettings&, const AccessibilitySettings&) = default;
};

// What a settings key names.
enum class SettingKey : std::uint8_t {
    TextScale = 0,     // "text-scale", "scale"
    Motion = 1,        // "motion"
    Screen = 2,        // "screen"
    Contrast = 3,      // "contrast"
    Autostart = 4,     // "autostart"
    ReducedAudio = 5,  // "reduced-audio", "reduced_audio"
    Volume = 6,        // "volume " and a bus name, known or not
    Unknown = 7
};
constexpr std::uint32_t enum_variant_count(SettingKey) { return 8; }

struct SettingKeyRead {
    SettingKey key = SettingKey::Unknown;
    std::string_view bus;  // for Volume: the key after "volume ", as typed (a view into the key)
};
[[nodiscard]] SettingKeyRead read_setting_key(std::string_view key);

// The catalogue key of a settings key's display name: a known bus names itself, any other volume key is
// "Audio volume", a key nobody knows is "Setting".
[[nodiscard]] std::string_view setting_name_key(std::string_view key);

// The value readers of `settings <key> <value>`: nothing for a value the key refuses.
// A decimal single-precision number (sign, fraction and exponent allowed), finite, 0.8 to 2.0 inclusive.
[[nodiscard]] std::optional<float> read_text_scale(std::string_view text);
// An optional "+" and decimal digits, at most 100; longer digit runs never wrap.
[[nodiscard]] std::optional<std::uint8_t> read_volume(std::string_view text);
// True for reduced motion: "full" is false, "reduced" and "off" true.
[[nodiscard]] std::optional<bool> read_reduced_motion(std::string_view text);
// "on", "yes", "enable", "enabled", "reduced" are true; "no", "off", "full", "disable", "disabled" false.
[[nodiscard]] std::optional<bool> read_reduced_audio(std::string_view text);
// "on", "yes", "enable", "enabled" are true; "no", "off", "disable", "disabled" false.
[[nodiscard]] std::optional<bool> read_autostart(std::string_view text);

enum class SettingChange : std::uint8_t {
    Applied = 0,           // the settings hold the new value
    Refused = 1,           // nothing changed
    EnableAutostart = 2,   // the caller turns the autostart entry on
    DisableAutostart = 3,  // the caller turns it off
};
constexpr std::uint32_t enum_variant_count(SettingChange) { return 4; }

// `settings <key> <value>` on the record: the keys without a value of their own ("screen", unknown
// keys) and every value the key's reader refuses give Refused.
[[nodiscard]] SettingChange apply_setting(
    AccessibilitySettings& settings, std::string_view key, std::string_view value);

}  // namespace zorvane::terminal_ui
