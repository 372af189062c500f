#pragma once
// The 32 verbs of the command language with their usage, summary, example and classification: one
// constant table that help lists, lookup searches and tests walk.
//   if (const VerbRow* verb = command::find_verb("Overlay")) print(verb->usage);
// The parser does its own dispatch; a test holds the table and the parser to the same verbs, and every
// example to a command of its own verb.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvane::command {

// What a verb may touch; help groups verbs by it.
enum class CommandAuthority : std::uint8_t {
    ReadOnly = 0,
    Presentation = 1,
    Simulation = 2,
    Scheduling = 3,
    Persistence = 4,
    WorldLifecycle = 5
};
constexpr std::uint32_t enum_variant_count(CommandAuthority) { return 6; }
inline constexpr std::array<std::string_view, 6> kCommandAuthorityNames{
    "ReadOnly", "Presentation", "Simulation", "Scheduling", "Persistence", "WorldLifecycle"};
inline constexpr std::array<std::string_view, 6> kCommandAuthorityKeys{"terminal.help.authority.read_only",
    "terminal.help.authority.presentation", "terminal.help.authority.simulation",
    "terminal.help.authority.scheduling", "terminal.help.authority.persistence",
    "terminal.help.authority.world_lifecycle"};
[[nodiscard]] constexpr std::string_view name(CommandAuthority a) {
    return kCommandAuthorityNames[static_cast<std::size_t>(a)];
}
[[nodiscard]] constexpr std::string_view catalogue_key(CommandAuthority a) {
    return kCommandAuthorityKeys[static_cast<std::size_t>(a)];
}

// When a verb can be used.
enum class CommandAvailability : std::uint8_t {
    Always = 0,
    ActiveWorld = 1,
    NativeHost = 2,
    PendingSetup = 3
};
constexpr std::uint32_t enum_variant_count(CommandAvailability) { return 4; }
inline constexpr std::array<std::string_view, 4> kCommandAvailabilityNames{
    "Always", "ActiveWorld", "NativeHost", "PendingSetup"};
inline constexpr std::array<std::string_view, 4> kCommandAvailabilityKeys{"terminal.help.availability.always",
    "terminal.help.availability.active_world", "terminal.help.availability.native_host",
    "terminal.help.availability.pending_setup"};
[[nodiscard]] constexpr std::string_view name(CommandAvailability a) {
    return kCommandAvailabilityNames[static_cast<std::size_t>(a)];
}
[[nodiscard]] constexpr std::string_view catalogue_key(CommandAvailability a) {
    return kCommandAvailabilityKeys[static_cast<std::size_t>(a)];
}

// The grammar family of a verb's arguments; informative only (help shows it nowhere, nothing reads it).
enum class ArgumentFamily : std::uint8_t {
    None = 0,
    Target = 1,
    WatchTarget = 2,
    Query = 3,
    OverlayField = 4,
    Mark = 5,
    Food = 6,
    TileMaterial = 7,
    Intervention = 8,
    WeatherWord = 9,
    TimeRate = 10,
    TickCount = 11,
    Upgrade = 12,
    ChartSpan = 13,
    LegendAction = 14,
    ColonyAction = 15,
    CommandName = 16,
    SettingsKey = 17,
    SetupAction = 18
};
constexpr std::uint32_t enum_variant_count(ArgumentFamily) { return 19; }

struct VerbRow {
    std::string_view name;                      // the verb, lower case
    std::span<const std::string_view> aliases;  // other names; empty in every row
    std::string_view usage;                     // argument synopsis, possibly empty
    std::string_view summary;  // English; help takes its text from "terminal.help.command.<name>"
    std::string_view example;  // a complete line that parses to a command of this verb
    ArgumentFamily argument_family = ArgumentFamily::None;
    CommandAuthority authority = CommandAuthority::ReadOnly;
    CommandAvailability availability = CommandAvailability::Always;
};

inline constexpr std::size_t kVerbCount = 32;

// The verbs in help order.
[[nodiscard]] std::span<const VerbRow, kVerbCount> verb_rows();

// The row whose name (or alias) equals `word` once ASCII capitals are folded on both sides; no
// trimming, so " inspect" finds nothing. Null when no row matches.
[[nodiscard]] const VerbRow* find_verb(std::string_view word);

}  // namespace zorvane::command
