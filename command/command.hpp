#pragma once
// What a parsed command line asks for: one `Command` of 35 forms, every argument already converted
// and checked against its grammar, with no reference to the world.
//   if (auto* w = std::get_if<command::Command::Watch>(&cmd.form)) show(w->target);
// Plain values: copied deeply and compared member by member; single-precision members compare by
// their bits, so a command always equals its own copy (NaN included).
#include "protocol/view_enums.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvane::command {

// The subject kinds a command can name. Names and order are external interface.
enum class TargetKind : std::uint8_t {
    Ant = 0,
    Brood = 1,
    Chamber = 2,
    Queen = 3,
    Food = 4,
    Corpse = 5,
    Predator = 6,
    Item = 7,
    Entity = 8
};
constexpr std::uint32_t enum_variant_count(TargetKind) { return 9; }
inline constexpr std::array<std::string_view, 9> kTargetKindNames{
    "Ant", "Brood", "Chamber", "Queen", "Food", "Corpse", "Predator", "Item", "Entity"};
[[nodiscard]] constexpr std::string_view name(TargetKind k) {
    return kTargetKindNames[static_cast<std::size_t>(k)];
}
// The word each kind is written with in canonical text.
inline constexpr std::array<std::string_view, 9> kTargetKindWords{
    "ant", "brood", "chamber", "queen", "food", "corpse", "predator", "item", "entity"};

// The first alternative of a variant whose members have default initialisers is declared before its
// record rather than inside it: inside, the variant would see it before those initialisers exist and
// refuse to be default-constructed. The record names it with a member alias all the same.

// A subject named by kind and id; the id text is kept as typed and read only on conversion.
struct TargetEntity {
    TargetKind kind = TargetKind::Ant;
    std::string id;
    friend bool operator==(const TargetEntity&, const TargetEntity&) = default;
};

// What a verb points at.
struct Target {
    using Entity = TargetEntity;
    struct Tile {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    // A first word that names no entity kind, as typed.
    struct Word {
        std::string text;
        friend bool operator==(const Word&, const Word&) = default;
    };
    std::variant<Entity, Tile, Word> form;
    friend bool operator==(const Target&, const Target&) = default;
};

// A rate multiplier from 0 to 64 inclusive.
struct TimeRate {
    float value = 1.0f;
    // "4x", "0.5x", "4": the trailing small x is optional; non-finite or out-of-range rates give nothing.
    [[nodiscard]] static std::optional<TimeRate> parse(std::string_view text);
    friend bool operator==(const TimeRate& a, const TimeRate& b) {
        return std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
    }
};

enum class ChartSpan : std::uint8_t { Hours = 0, Days = 1, Months = 2 };
constexpr std::uint32_t enum_variant_count(ChartSpan) { return 3; }
inline constexpr std::array<std::string_view, 3> kChartSpanNames{"Hours", "Days", "Months"};
[[nodiscard]] constexpr std::string_view name(ChartSpan s) {
    return kChartSpanNames[static_cast<std::size_t>(s)];
}
inline constexpr std::array<std::string_view, 3> kChartSpanWords{"hours", "days", "months"};

enum class LegendAction : std::uint8_t { Toggle = 0, Show = 1, Hide = 2 };
constexpr std::uint32_t enum_variant_count(LegendAction) { return 3; }
inline constexpr std::array<std::string_view, 3> kLegendActionNames{"Toggle", "Show", "Hide"};
[[nodiscard]] constexpr std::string_view name(LegendAction a) {
    return kLegendActionNames[static_cast<std::size_t>(a)];
}

// Query records.
enum class Comparison : std::uint8_t {
    Less = 0,
    LessOrEqual = 1,
    Equal = 2,
    GreaterOrEqual = 3,
    Greater = 4
};
constexpr std::uint32_t enum_variant_count(Comparison) { return 5; }
inline constexpr std::array<std::string_view, 5> kComparisonNames{
    "Less", "LessOrEqual", "Equal", "GreaterOrEqual", "Greater"};
[[nodiscard]] constexpr std::string_view name(Comparison c) {
    return kComparisonNames[static_cast<std::size_t>(c)];
}
inline constexpr std::array<std::string_view, 5> kComparisonSymbols{"<", "<=", "=", ">=", ">"};

enum class DurationUnit : std::uint8_t { Tick = 0, Second = 1, Minute = 2, Hour = 3, Day = 4 };
constexpr std::uint32_t enum_variant_count(DurationUnit) { return 5; }
inline constexpr std::array<std::string_view, 5> kDurationUnitNames{
    "Tick", "Second", "Minute", "Hour", "Day"};
[[nodiscard]] constexpr std::string_view name(DurationUnit u) {
    return kDurationUnitNames[static_cast<std::size_t>(u)];
}

struct PredicateNumber {
    float value = 0.0f;
    friend bool operator==(const PredicateNumber& a, const PredicateNumber& b) {
        return std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
    }
};

struct PredicateValue {
    using Number = PredicateNumber;
    // Any value that does not read as a number, as typed.
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // The number written before the percent sign.
    struct Percent {
        float value = 0.0f;
        friend bool operator==(const Percent& a, const Percent& b) {
            return std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
        }
    };
    // Never produced by the parser; other producers may build it.
    struct Duration {
        std::uint32_t amount = 0;
        DurationUnit unit = DurationUnit::Tick;
        friend bool operator==(const Duration&, const Duration&) = default;
    };
    std::variant<Number, Text, Percent, Duration> form;
    friend bool operator==(const PredicateValue&, const PredicateValue&) = default;
};

struct PredicateCompare {
    std::string field;  // a canonical field name of the family
    Comparison comparison = Comparison::Equal;
    PredicateValue value;
    friend bool operator==(const PredicateCompare&, const PredicateCompare&) = default;
};

struct Predicate {
    using Compare = PredicateCompare;
    // A bare word that must hold; the parser makes only "alate".
    struct Flag {
        std::string word;
        friend bool operator==(const Flag&, const Flag&) = default;
    };
    std::variant<Compare, Flag> form;
    friend bool operator==(const Predicate&, const Predicate&) = default;
};

struct Pipeline {
    struct Sort {
        std::string field;
        friend bool operator==(const Sort&, const Sort&) = default;
    };
    struct Limit {
        std::uint32_t count = 1;
        friend bool operator==(const Limit&, const Limit&) = default;
    };
    struct Group {
        std::string field;
        friend bool operator==(const Group&, const Group&) = default;
    };
    struct Count {
        friend bool operator==(const Count&, const Count&) = default;
    };
    // An energy distribution chart; ant queries only.
    struct Chart {
        friend bool operator==(const Chart&, const Chart&) = default;
    };
    struct Pin {
        friend bool operator==(const Pin&, const Pin&) = default;
    };
    std::variant<Sort, Limit, Group, Count, Chart, Pin> form;
    friend bool operator==(const Pipeline&, const Pipeline&) = default;
};

// What a notebook watch follows.
struct WatchTarget {
    struct Entity {
        Target::Entity subject;
        friend bool operator==(const Entity&, const Entity&) = default;
    };
    struct Metric {
        std::string metric;  // canonical metric name of the subject's kind
        Target::Entity subject;
        friend bool operator==(const Metric&, const Metric&) = default;
    };
    struct Field {
        std::string field;  // canonical habitat field name
        friend bool operator==(const Field&, const Field&) = default;
    };
    std::variant<Entity, Metric, Field> form;
    friend bool operator==(const WatchTarget&, const WatchTarget&) = default;
};

struct InterventionPredator {
    protocol::PredatorKindView kind = protocol::PredatorKindView::GroundBeetle;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const InterventionPredator&, const InterventionPredator&) = default;
};

// The payload of `introduce`.
struct Intervention {
    using Predator = InterventionPredator;
    // Always an ant target.
    struct Disease {
        Target target;
        friend bool operator==(const Disease&, const Disease&) = default;
    };
    struct Hazard {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint8_t intensity = 1;  // 1 to 100
        friend bool operator==(const Hazard&, const Hazard&) = default;
    };
    std::variant<Predator, Disease, Hazard> form;
    friend bool operator==(const Intervention&, const Intervention&) = default;
};

struct ColonyAction {
    struct List {
        friend bool operator==(const List&, const List&) = default;
    };
    struct Found {
        std::uint64_t value = 0;
        friend bool operator==(const Found&, const Found&) = default;
    };
    struct Introduce {
        std::uint64_t value = 0;
        friend bool operator==(const Introduce&, const Introduce&) = default;
    };
    struct Switch {
        std::uint32_t colony = 0;
        friend bool operator==(const Switch&, const Switch&) = default;
    };
    struct Add {
        std::string species;  // as typed
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Add&, const Add&) = default;
    };
    std::variant<List, Found, Introduce, Switch, Add> form;
    friend bool operator==(const ColonyAction&, const ColonyAction&) = default;
};

struct RivalAction {
    struct List {
        friend bool operator==(const List&, const List&) = default;
    };
    struct Add {
        std::string species;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Add&, const Add&) = default;
    };
    struct Move {
        std::uint64_t index = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Remove {
        std::uint64_t index = 0;
        friend bool operator==(const Remove&, const Remove&) = default;
    };
    std::variant<List, Add, Move, Remove> form;
    friend bool operator==(const RivalAction&, const RivalAction&) = default;
};

// Biome choices of `setup biome`: 0 takes the biome from the world seed.
inline constexpr std::array<std::string_view, 5> kSetupBiomeWords{
    "seed", "meadow", "woodland-edge", "sandy-heath", "wetland"};
inline constexpr std::array<std::string_view, 3> kSetupMapWords{"small", "medium", "standard"};

struct SetupAction {
    struct Show {
        friend bool operator==(const Show&, const Show&) = default;
    };
    struct Mode {
        bool sandbox = false;
        friend bool operator==(const Mode&, const Mode&) = default;
    };
    struct Species {
        std::string name;  // as typed
        friend bool operator==(const Species&, const Species&) = default;
    };
    struct Founding {
        bool claustral = false;
        friend bool operator==(const Founding&, const Founding&) = default;
    };
    struct Pacing {
        bool quickened = false;
        friend bool operator==(const Pacing&, const Pacing&) = default;
    };
    // No tick: an invented start time.
    struct Time {
        std::optional<std::uint64_t> tick;
        friend bool operator==(const Time&, const Time&) = default;
    };
    struct Biome {
        std::uint8_t choice = 0;  // index into kSetupBiomeWords
        friend bool operator==(const Biome&, const Biome&) = default;
    };
    struct Map {
        std::uint8_t choice = 0;  // index into kSetupMapWords
        friend bool operator==(const Map&, const Map&) = default;
    };
    struct Seed {
        std::uint64_t seed = 0;
        friend bool operator==(const Seed&, const Seed&) = default;
    };
    struct Nest {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Nest&, const Nest&) = default;
    };
    struct Rival {
        RivalAction action;
        friend bool operator==(const Rival&, const Rival&) = default;
    };
    struct Start {
        friend bool operator==(const Start&, const Start&) = default;
    };
    struct Wizard {
        friend bool operator==(const Wizard&, const Wizard&) = default;
    };
    std::variant<Show, Mode, Species, Founding, Pacing, Time, Biome, Map, Seed, Nest, Rival, Start, Wizard>
        form;
    friend bool operator==(const SetupAction&, const SetupAction&) = default;
};

// Overlay choices: 0 to 12 are the protocol's overlay fields of the same index, 13 is no overlay
// (never contamination).
inline constexpr std::uint8_t kOverlayNone = 13;
// Weather choices: 0 is natural weather, 1 to 6 the protocol's WeatherView plus one.
inline constexpr std::uint8_t kWeatherNatural = 0;

struct Command {
    struct Inspect {
        Target target;
        friend bool operator==(const Inspect&, const Inspect&) = default;
    };
    // An ant or queen entity.
    struct Follow {
        Target target;
        friend bool operator==(const Follow&, const Follow&) = default;
    };
    // A movable entity and its destination tile.
    struct Relocate {
        Target target;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Relocate&, const Relocate&) = default;
    };
    struct Acts {
        friend bool operator==(const Acts&, const Acts&) = default;
    };
    struct Log {
        friend bool operator==(const Log&, const Log&) = default;
    };
    struct Charts {
        std::optional<ChartSpan> span;
        friend bool operator==(const Charts&, const Charts&) = default;
    };
    struct Query {
        TargetKind family = TargetKind::Ant;
        std::vector<Predicate> predicates;  // all must hold
        std::vector<Pipeline> pipeline;     // applied left to right
        friend bool operator==(const Query&, const Query&) = default;
    };
    struct Watch {
        WatchTarget target;
        friend bool operator==(const Watch&, const Watch&) = default;
    };
    struct Unwatch {
        WatchTarget target;
        friend bool operator==(const Unwatch&, const Unwatch&) = default;
    };
    struct Overlay {
        std::uint8_t choice = kOverlayNone;  // 0 to 13
        friend bool operator==(const Overlay&, const Overlay&) = default;
    };
    // Corners are kept as typed; only clear = false carries them.
    struct Mark {
        bool clear = false;
        std::uint16_t x1 = 0;
        std::uint16_t y1 = 0;
        std::uint16_t x2 = 0;
        std::uint16_t y2 = 0;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    struct Food {
        bool insect = false;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Food&, const Food&) = default;
    };
    struct Tile {
        protocol::TileMaterial material = protocol::TileMaterial::Air;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    // Corners as typed.
    struct TileRect {
        protocol::TileMaterial material = protocol::TileMaterial::Air;
        std::uint16_t x1 = 0;
        std::uint16_t y1 = 0;
        std::uint16_t x2 = 0;
        std::uint16_t y2 = 0;
        friend bool operator==(const TileRect&, const TileRect&) = default;
    };
    struct Weather {
        std::uint8_t choice = kWeatherNatural;  // 0 to 6
        friend bool operator==(const Weather&, const Weather&) = default;
    };
    struct Introduce {
        Intervention intervention;
        friend bool operator==(const Introduce&, const Introduce&) = default;
    };
    // Buy (place = false) or place an upgrade of kind 1 to 6; the tile only when placing.
    struct Upgrade {
        bool place = false;
        std::uint8_t kind = 1;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend bool operator==(const Upgrade&, const Upgrade&) = default;
    };
    struct Status {
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct Minimap {
        friend bool operator==(const Minimap&, const Minimap&) = default;
    };
    struct Time {
        TimeRate rate;
        friend bool operator==(const Time&, const Time&) = default;
    };
    struct Advance {
        std::uint32_t ticks = 1;  // 1 to 10,000
        friend bool operator==(const Advance&, const Advance&) = default;
    };
    struct Colony {
        ColonyAction action;
        friend bool operator==(const Colony&, const Colony&) = default;
    };
    struct Why {
        Target target;
        std::optional<std::string> outcome;  // as typed
        friend bool operator==(const Why&, const Why&) = default;
    };
    // The record id is read by the terminal, not here.
    struct Explain {
        std::string record;
        friend bool operator==(const Explain&, const Explain&) = default;
    };
    struct Pin {
        Target target;
        friend bool operator==(const Pin&, const Pin&) = default;
    };
    struct Unpin {
        Target target;
        friend bool operator==(const Unpin&, const Unpin&) = default;
    };
    struct PinCause {
        std::uint64_t cause = 1;  // at least 1
        friend bool operator==(const PinCause&, const PinCause&) = default;
    };
    struct UnpinCause {
        std::uint64_t cause = 1;
        friend bool operator==(const UnpinCause&, const UnpinCause&) = default;
    };
    struct Help {
        std::optional<std::string> topic;
        friend bool operator==(const Help&, const Help&) = default;
    };
    // The decoded quoted name, possibly empty; the persistence layer judges it.
    struct Save {
        std::string name;
        friend bool operator==(const Save&, const Save&) = default;
    };
    struct Load {
        std::string name;
        friend bool operator==(const Load&, const Load&) = default;
    };
    // key: "contrast", "motion", "reduced-audio", "text-scale", "autostart", "screen" or
    // "volume <bus>"; value as typed.
    struct Settings {
        std::optional<std::string> key;
        std::optional<std::string> value;
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    struct Setup {
        SetupAction action;
        friend bool operator==(const Setup&, const Setup&) = default;
    };
    struct Legend {
        LegendAction action = LegendAction::Toggle;
        friend bool operator==(const Legend&, const Legend&) = default;
    };
    struct Wiki {
        std::optional<std::string> topic;
        friend bool operator==(const Wiki&, const Wiki&) = default;
    };

    // The index of a form is its number; forms are only ever appended.
    std::variant<Inspect, Follow, Relocate, Acts, Log, Charts, Query, Watch, Unwatch, Overlay, Mark, Food,
        Tile, TileRect, Weather, Introduce, Upgrade, Status, Minimap, Time, Advance, Colony, Why, Explain,
        Pin, Unpin, PinCause, UnpinCause, Help, Save, Load, Settings, Setup, Legend, Wiki>
        form;
    friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr std::size_t kCommandFormCount = std::variant_size_v<decltype(Command::form)>;
static_assert(kCommandFormCount == 35);

// The form names, by form index (diagnostics and tests).
inline constexpr std::array<std::string_view, kCommandFormCount> kCommandFormNames{"Inspect", "Follow",
    "Relocate", "Acts", "Log", "Charts", "Query", "Watch", "Unwatch", "Overlay", "Mark", "Food", "Tile",
    "TileRect", "Weather", "Introduce", "Upgrade", "Status", "Minimap", "Time", "Advance", "Colony", "Why",
    "Explain", "Pin", "Unpin", "PinCause", "UnpinCause", "Help", "Save", "Load", "Settings", "Setup",
    "Legend", "Wiki"};
// The verb that writes each form, by form index: TileRect is a `tile`, the cause pins are `pin`/`unpin`.
inline constexpr std::array<std::string_view, kCommandFormCount> kCommandFormVerbs{"inspect", "follow",
    "relocate", "acts", "log", "charts", "query", "watch", "unwatch", "overlay", "mark", "food", "tile",
    "tile", "weather", "introduce", "upgrade", "status", "minimap", "time", "advance", "colony", "why",
    "explain", "pin", "unpin", "pin", "unpin", "help", "save", "load", "settings", "setup", "legend", "wiki"};

[[nodiscard]] inline std::string_view verb_of(const Command& c) { return kCommandFormVerbs[c.form.index()]; }

}  // namespace zorvane::command
