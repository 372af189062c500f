/*
 * Gives each view enumeration a fixed name table in which an entry's position equals the
 * enumerator's value, so name() is one table lookup and enum_from_name() the reverse scan. Every
 * enumeration follows the same pattern: a uint8_t enum with explicit values 0..N−1, an
 * enum_variant_count overload returning N, a kXNames array of N entries and a constexpr name()
 * overload. These parts change together. A new variant takes the next value, a new last table
 * entry and a count one higher, or name() and enum_from_name() no longer agree with the encoded
 * index.
 */
#pragma once
// The view enumerations every front end reads: weather, season, biome, tile material,
// brood stage, role, activity, item and predator kinds, event kinds and causes, overlays.
//   std::string_view s = protocol::name(protocol::WeatherView::Rain);  // "Rain"
// The names (all but AntClass's) are printed by the MCP tools and the index is the
// encoded form: both are external interface, so variants are only ever appended.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::protocol {

// The explicit numbers are the byte a front end receives for the frame's weather. Wind here is a
// weather state, separate from the frame's numeric wind value.
enum class WeatherView : std::uint8_t {
    Clear = 0,
    Overcast = 1,
    Rain = 2,
    Wind = 3,
    Heatwave = 4,
    ColdSnap = 5
};
// The argument only selects the overload and is never read, as in
// enum_variant_count(AntActivity{}). The result must equal the length of the matching table.
constexpr std::uint32_t enum_variant_count(WeatherView) { return 6; }
inline constexpr std::array<std::string_view, 6> kWeatherViewNames{
    "Clear", "Overcast", "Rain", "Wind", "Heatwave", "ColdSnap"};
// The caller must pass a declared variant, because its value indexes the table directly with no
// range check. The returned view refers to the static table, so it stays valid after the call.
[[nodiscard]] constexpr std::string_view name(WeatherView v) {
    return kWeatherViewNames[static_cast<std::size_t>(v)];
}

// A frame carries one season value; the four variants take indices 0..3.
enum class SeasonView : std::uint8_t { Spring = 0, Summer = 1, Autumn = 2, Winter = 3 };
constexpr std::uint32_t enum_variant_count(SeasonView) { return 4; }
inline constexpr std::array<std::string_view, 4> kSeasonViewNames{"Spring", "Summer", "Autumn", "Winter"};
[[nodiscard]] constexpr std::string_view name(SeasonView v) {
    return kSeasonViewNames[static_cast<std::size_t>(v)];
}

// A frame's world view carries one of these; Meadow at 0 is that view's default.
enum class BiomeView : std::uint8_t { Meadow = 0, WoodlandEdge = 1, SandyHeath = 2, Wetland = 3 };
constexpr std::uint32_t enum_variant_count(BiomeView) { return 4; }
inline constexpr std::array<std::string_view, 4> kBiomeViewNames{
    "Meadow", "WoodlandEdge", "SandyHeath", "Wetland"};
[[nodiscard]] constexpr std::string_view name(BiomeView v) {
    return kBiomeViewNames[static_cast<std::size_t>(v)];
}

// A frame's row-major tiles list holds one of these per tile, one byte each. Water is the last
// index, 9.
enum class TileMaterial : std::uint8_t {
    Air = 0,
    Grass = 1,
    Topsoil = 2,
    Subsoil = 3,
    Clay = 4,
    Sand = 5,
    Stone = 6,
    Tunnel = 7,
    Chamber = 8,
    Water = 9
};
constexpr std::uint32_t enum_variant_count(TileMaterial) { return 10; }
inline constexpr std::array<std::string_view, 10> kTileMaterialNames{
    "Air", "Grass", "Topsoil", "Subsoil", "Clay", "Sand", "Stone", "Tunnel", "Chamber", "Water"};
[[nodiscard]] constexpr std::string_view name(TileMaterial v) {
    return kTileMaterialNames[static_cast<std::size_t>(v)];
}

// A brood record carries one stage; Egg at 0 is its default.
enum class BroodStageView : std::uint8_t { Egg = 0, Larva = 1, Pupa = 2 };
constexpr std::uint32_t enum_variant_count(BroodStageView) { return 3; }
inline constexpr std::array<std::string_view, 3> kBroodStageViewNames{"Egg", "Larva", "Pupa"};
[[nodiscard]] constexpr std::string_view name(BroodStageView v) {
    return kBroodStageViewNames[static_cast<std::size_t>(v)];
}

// There are four roles here against the eight AntClass values below. An ant record stores its role
// and its class as separate fields.
enum class AntRole : std::uint8_t { Nurse = 0, Builder = 1, Forager = 2, Soldier = 3 };
constexpr std::uint32_t enum_variant_count(AntRole) { return 4; }
inline constexpr std::array<std::string_view, 4> kAntRoleNames{"Nurse", "Builder", "Forager", "Soldier"};
[[nodiscard]] constexpr std::string_view name(AntRole v) {
    return kAntRoleNames[static_cast<std::size_t>(v)];
}

// This is the largest table, at 18 entries. The test pins Allogrooming as the last name and the
// count at 18, so appending here means updating both.
enum class AntActivity : std::uint8_t {
    Idle = 0,
    Wander = 1,
    SurfaceSearch = 2,
    Feed = 3,
    ReturnHome = 4,
    Unload = 5,
    FindBrood = 6,
    CarryBrood = 7,
    PlaceBrood = 8,
    FeedLarva = 9,
    FindDigSite = 10,
    Dig = 11,
    CarrySpoil = 12,
    FindCorpse = 13,
    CarryCorpse = 14,
    Ventilate = 15,
    Hygiene = 16,
    Allogrooming = 17
};
constexpr std::uint32_t enum_variant_count(AntActivity) { return 18; }
inline constexpr std::array<std::string_view, 18> kAntActivityNames{"Idle", "Wander", "SurfaceSearch", "Feed",
    "ReturnHome", "Unload", "FindBrood", "CarryBrood", "PlaceBrood", "FeedLarva", "FindDigSite", "Dig",
    "CarrySpoil", "FindCorpse", "CarryCorpse", "Ventilate", "Hygiene", "Allogrooming"};
[[nodiscard]] constexpr std::string_view name(AntActivity v) {
    return kAntActivityNames[static_cast<std::size_t>(v)];
}

// There are seven kinds against the four ItemFamily values in entity_ref.hpp, so an item record
// stores its kind alongside the family-tagged id.
enum class ItemKind : std::uint8_t {
    FoodSeed = 0,
    FoodInsect = 1,
    Honeydew = 2,
    Corpse = 3,
    PlacedUpgrade = 4,
    AlateQueen = 5,
    AlateMale = 6
};
constexpr std::uint32_t enum_variant_count(ItemKind) { return 7; }
inline constexpr std::array<std::string_view, 7> kItemKindNames{
    "FoodSeed", "FoodInsect", "Honeydew", "Corpse", "PlacedUpgrade", "AlateQueen", "AlateMale"};
[[nodiscard]] constexpr std::string_view name(ItemKind v) {
    return kItemKindNames[static_cast<std::size_t>(v)];
}

// A predator record carries one kind; GroundBeetle at 0 is its default.
enum class PredatorKindView : std::uint8_t { GroundBeetle = 0, WolfSpider = 1, GreenWoodpecker = 2 };
constexpr std::uint32_t enum_variant_count(PredatorKindView) { return 3; }
inline constexpr std::array<std::string_view, 3> kPredatorKindViewNames{
    "GroundBeetle", "WolfSpider", "GreenWoodpecker"};
[[nodiscard]] constexpr std::string_view name(PredatorKindView v) {
    return kPredatorKindViewNames[static_cast<std::size_t>(v)];
}

// There are fifteen kinds, 0..14. An event record defaults to ColonyMilestone at 0.
enum class PresentationEventKind : std::uint8_t {
    ColonyMilestone = 0,
    WorkerEclosed = 1,
    AntDied = 2,
    QueenDied = 3,
    PredatorArrived = 4,
    PredatorDeparted = 5,
    PredatorAttacked = 6,
    PredatorKilledAnt = 7,
    PredatorKilled = 8,
    FoodSpoiled = 9,
    ColonyExtinct = 10,
    EcosystemExtinct = 11,
    WorldAction = 12,
    CommandApplied = 13,
    CommandRejected = 14
};
constexpr std::uint32_t enum_variant_count(PresentationEventKind) { return 15; }
inline constexpr std::array<std::string_view, 15> kPresentationEventKindNames{"ColonyMilestone",
    "WorkerEclosed", "AntDied", "QueenDied", "PredatorArrived", "PredatorDeparted", "PredatorAttacked",
    "PredatorKilledAnt", "PredatorKilled", "FoodSpoiled", "ColonyExtinct", "EcosystemExtinct", "WorldAction",
    "CommandApplied", "CommandRejected"};
[[nodiscard]] constexpr std::string_view name(PresentationEventKind v) {
    return kPresentationEventKindNames[static_cast<std::size_t>(v)];
}

// None at 0 is the cause an event record starts with. OverlayField also has a variant named None,
// so parsing a name depends on passing the right table.
enum class PresentationEventCause : std::uint8_t {
    None = 0,
    Eclosion = 1,
    OldAge = 2,
    Starvation = 3,
    Dehydration = 4,
    HealthFailure = 5,
    PredatorAttack = 6,
    RivalCombat = 7,
    PredatorLifespan = 8,
    SoldierDefense = 9,
    Flooding = 10
};
constexpr std::uint32_t enum_variant_count(PresentationEventCause) { return 11; }
inline constexpr std::array<std::string_view, 11> kPresentationEventCauseNames{"None", "Eclosion", "OldAge",
    "Starvation", "Dehydration", "HealthFailure", "PredatorAttack", "RivalCombat", "PredatorLifespan",
    "SoldierDefense", "Flooding"};
[[nodiscard]] constexpr std::string_view name(PresentationEventCause v) {
    return kPresentationEventCauseNames[static_cast<std::size_t>(v)];
}

// FieldViews in frame_snapshot.hpp has planes only for values 0..9, 11 and 12. Trails,
// Contamination and None have no plane there, so code that maps an overlay to a plane must handle
// those three separately.
enum class OverlayField : std::uint8_t {
    Moisture = 0,
    Temperature = 1,
    Oxygen = 2,
    CarbonDioxide = 3,
    SoilStress = 4,
    OrganicLoad = 5,
    MicrobialPressure = 6,
    PheromoneTrail = 7,
    PheromoneAlarm = 8,
    PheromoneNest = 9,
    Trails = 10,
    Activity = 11,
    TopologyDepth = 12,
    Contamination = 13,
    None = 14
};
constexpr std::uint32_t enum_variant_count(OverlayField) { return 15; }
inline constexpr std::array<std::string_view, 15> kOverlayFieldNames{"Moisture", "Temperature", "Oxygen",
    "CarbonDioxide", "SoilStress", "OrganicLoad", "MicrobialPressure", "PheromoneTrail", "PheromoneAlarm",
    "PheromoneNest", "Trails", "Activity", "TopologyDepth", "Contamination", "None"};
[[nodiscard]] constexpr std::string_view name(OverlayField v) {
    return kOverlayFieldNames[static_cast<std::size_t>(v)];
}

// The classes refine the roles: Queen plus one worker class per role, and three more worker
// classes beyond them.
enum class AntClass : std::uint8_t {
    Queen = 0,
    NurseWorker = 1,
    BuilderWorker = 2,
    ForagerWorker = 3,
    SoldierWorker = 4,
    VentilationWorker = 5,
    SanitationWorker = 6,
    CareWorker = 7
};
constexpr std::uint32_t enum_variant_count(AntClass) { return 8; }
inline constexpr std::array<std::string_view, 8> kAntClassNames{"Queen", "NurseWorker", "BuilderWorker",
    "ForagerWorker", "SoldierWorker", "VentilationWorker", "SanitationWorker", "CareWorker"};
[[nodiscard]] constexpr std::string_view name(AntClass v) {
    return kAntClassNames[static_cast<std::size_t>(v)];
}

// The variant a name spells exactly, if any (readers of text forms, e.g. cached weather).
template <class E, std::size_t N>
[[nodiscard]] constexpr std::optional<E> enum_from_name(
    const std::array<std::string_view, N>& names, std::string_view text) {
    // Scans in index order and returns the first exact, case-sensitive match. E cannot be deduced
    // from the arguments, so callers name it. The cast is valid only while the table's length
    // matches the enum's count.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    // Any text that is not exactly a table entry ends here, including a name that differs only in
    // case.
    return std::nullopt;
}

}  // namespace zorvane::protocol
