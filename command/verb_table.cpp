/*
 * Holds the fixed table of the command language's verbs and looks verbs up in it. The rows live in
 * one constexpr array in help order. verb_rows hands out a fixed-extent span over that array, and
 * find_verb scans it linearly, returning a pointer into the same array or null. Nothing here is
 * mutable, so pointers and spans stay valid for the whole program and compare equal across calls.
 */
#include "command/verb_table.hpp"

#include "core/ascii.hpp"

namespace zorvane::command {
namespace {

using A = CommandAuthority;
using V = CommandAvailability;
using F = ArgumentFamily;

// Row order is the help order, and other code indexes it directly: tests expect inspect at 0,
// query at 3 and setup at 31. The array is sized by kVerbCount, so adding a verb means raising
// that constant as well; a shorter list would leave the trailing rows value-initialised with empty
// names. Every example must parse to a command of its own verb, and every aliases field here is an
// empty span.
constexpr std::array<VerbRow, kVerbCount> kVerbRows{{
    {"inspect", {}, "<entity|tile>", "Inspect an authoritative snapshot entity or tile.",
        "inspect tile 10,12", F::Target, A::ReadOnly, V::ActiveWorld},
    {"follow", {}, "<ant|queen>", "Follow a live ant without mutating the simulation.", "follow ant 1:0",
        F::Target, A::Presentation, V::ActiveWorld},
    {"relocate", {}, "<ant|brood|food|corpse|item|predator> <id> <x,y>",
        "Pick up and place a movable ant-farm entity through the validated command queue.",
        "relocate brood 0 276,41", F::Target, A::Simulation, V::ActiveWorld},
    {"query", {}, "<ants|brood|food|predators|items|corpses|alates> [filters]",
        "Query every inspectable family in the immutable world snapshot.", "query ants", F::Query,
        A::ReadOnly, V::ActiveWorld},
    {"watch", {}, "<field|entity> [metric]", "Add a bounded notebook watch.", "watch oxygen", F::WatchTarget,
        A::Presentation, V::ActiveWorld},
    {"unwatch", {}, "<field|entity> [metric]", "Remove a bounded notebook watch.", "unwatch oxygen",
        F::WatchTarget, A::Presentation, V::ActiveWorld},
    {"overlay", {}, "<field|none>", "Select a semantic world overlay.", "overlay moisture", F::OverlayField,
        A::Presentation, V::ActiveWorld},
    {"mark", {}, "excavate rect <x,y> <x,y>|clear",
        "Schedule excavation marks through the simulation command path.", "mark excavate rect 266,40 270,40",
        F::Mark, A::Simulation, V::ActiveWorld},
    {"food", {}, "<x,y> [insect]", "Place food through the simulation command path.", "food 300,7 insect",
        F::Food, A::Simulation, V::ActiveWorld},
    {"tile", {}, "<material> <x,y>", "Change one physical ant-farm tile in either world mode.",
        "tile tunnel 10,12", F::TileMaterial, A::Simulation, V::ActiveWorld},
    {"introduce", {}, "predator|disease|hazard ...",
        "Introduce a biological or environmental ant-farm challenge.",
        "introduce predator ground-beetle 300,7", F::Intervention, A::Simulation, V::ActiveWorld},
    {"weather", {}, "natural|clear|overcast|rain|wind|heatwave|cold-snap",
        "Choose Sandbox weather; Real mode rejects this command.", "weather rain", F::WeatherWord,
        A::Simulation, V::ActiveWorld},
    {"upgrade", {}, "buy|place <kind> [x,y]", "Buy or place a colony upgrade.", "upgrade buy feeder",
        F::Upgrade, A::Simulation, V::ActiveWorld},
    {"acts", {}, "", "Open the colony lifetime-acts panel.", "acts", F::None, A::Presentation, V::NativeHost},
    {"log", {}, "", "Open the bounded debug and world-event log panel.", "log", F::None, A::Presentation,
        V::NativeHost},
    {"charts", {}, "[hours|days|months]", "Open colony charts at the selected span.", "charts days",
        F::ChartSpan, A::Presentation, V::NativeHost},
    {"status", {}, "", "Show current colony observations and lifetime totals.", "status", F::None,
        A::ReadOnly, V::ActiveWorld},
    {"minimap", {}, "", "Show the text minimap for the active world.", "minimap", F::None, A::ReadOnly,
        V::ActiveWorld},
    {"legend", {}, "[show|hide]", "Show, hide or toggle the semantic legend.", "legend show", F::LegendAction,
        A::Presentation, V::NativeHost},
    {"wiki", {}, "[topic]", "Open the native Codex at an optional topic.", "wiki getting-started", F::None,
        A::Presentation, V::NativeHost},
    {"time", {}, "<0x|0.5x|1x|2x|4x|8x>", "Change deterministic tick scheduling rate.", "time 4x",
        F::TimeRate, A::Scheduling, V::ActiveWorld},
    {"advance", {}, "<1..10000>", "Advance an exact number of deterministic ticks immediately.", "advance 10",
        F::TickCount, A::Scheduling, V::ActiveWorld},
    {"colony", {}, "list|found|introduce|switch|add ...", "Manage the native multi-colony world lifecycle.",
        "colony list", F::ColonyAction, A::WorldLifecycle, V::NativeHost},
    {"why", {}, "<entity|tile> [outcome]", "Query retained authored causal history.", "why ant 1:0 death",
        F::Target, A::ReadOnly, V::ActiveWorld},
    {"explain", {}, "<record-id>", "Expand one retained causal record.", "explain 42", F::None, A::ReadOnly,
        V::ActiveWorld},
    {"pin", {}, "<entity|tile>|cause <id>", "Pin an explicit notebook reference.", "pin tile 10,12",
        F::Target, A::Presentation, V::NativeHost},
    {"unpin", {}, "<entity|tile>|cause <id>", "Remove an explicit notebook reference.", "unpin tile 10,12",
        F::Target, A::Presentation, V::NativeHost},
    {"help", {}, "[command]", "Show generated general or command-specific help.", "help overlay",
        F::CommandName, A::ReadOnly, V::Always},
    {"save", {}, R"("name")", "Save the complete native session.", R"(save "founding-colony")", F::None,
        A::Persistence, V::NativeHost},
    {"load", {}, R"("name")", "Load a complete native session atomically.", R"(load "founding-colony")",
        F::None, A::Persistence, V::NativeHost},
    {"settings", {}, "[key [value]]", "Open or change native accessibility and audio settings.",
        "settings screen", F::SettingsKey, A::Presentation, V::NativeHost},
    {"setup", {}, "show|mode|species|founding|pacing|time|biome|map|seed|nest|rival|start|wizard ...",
        "Inspect or edit the pending world setup, then found it.", "setup show", F::SetupAction,
        A::WorldLifecycle, V::PendingSetup},
}};

// Compares ASCII case-insensitively by lowering each byte on both sides, with no trimming. The
// size check comes first, so the loop never indexes past the shorter view. For example, "SETUP"
// against "setup" passes the size check at 5 and then matches byte by byte, while "inspects"
// against "inspect" fails at once on length. Two empty views compare equal, but no row has an
// empty name, so an empty word finds nothing.
[[nodiscard]] constexpr bool folded_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (core::ascii_lower(a[i]) != core::ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The span views the static table directly rather than a copy of it.
std::span<const VerbRow, kVerbCount> verb_rows() { return kVerbRows; }

// Scans all 32 rows, checking each row's own name before its aliases and stopping at the first
// hit, so if a word ever matched two rows the earlier row would win. The returned pointer
// addresses the row inside kVerbRows, which is why results can be compared by address.
const VerbRow* find_verb(std::string_view word) {
    for (const VerbRow& verb : kVerbRows) {
        if (folded_equal(word, verb.name)) return &verb;
        // Aliases are empty in every row, so this inner loop currently never runs a comparison.
        for (std::string_view alias : verb.aliases) {
            if (folded_equal(word, alias)) return &verb;
        }
    }
    // Reached alike for misspellings, prefixes and words padded with spaces, since only whole-word
    // folded equality counts.
    return nullptr;
}

}  // namespace zorvane::command
