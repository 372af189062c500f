#pragma once
// The records of the causal ledger and the compact encoding of one record.
//   AuditDraft d{.tick = t, .subject = protocol::colony_ref(1), .outcome = Outcome::BackendOperation,
//                .components = {subsystem_component("backend")}, .code = "backend.save.completed"};
// Drafts go to CausalLedger::record_audit, which numbers and normalises them;
// records read back from a save are kept exactly as they were decoded.
#include "protocol/entity_ref.hpp"
#include "core/encoding.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zorvane::causality {

using protocol::EntityKind;
using protocol::EntityRef;

// Handed out 1, 2, 3, ... in recording order within one ledger; 0 is never handed out.
struct CausalId {
    std::uint64_t value = 0;
    friend constexpr auto operator<=>(const CausalId&, const CausalId&) = default;
};
template <core::RecordOf<CausalId> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [value] = r;
    v(value);
}

// Index order is the encoding and the order of the localisation keys: append only.
enum class Outcome : std::uint8_t {
    Action = 0,
    UiTransition = 1,
    BackendOperation = 2,
    Diagnostic = 3,
    FrameSample = 4,
    CommandApplied = 5,
    CommandRejected = 6,
    TaskChanged = 7,
    RoleChanged = 8,
    BroodLaid = 9,
    BroodStageChanged = 10,
    InfectionStarted = 11,
    InfectionRecovered = 12,
    StarvationStarted = 13,
    StarvationRecovered = 14,
    FoodDiscovered = 15,
    RouteAbandoned = 16,
    Recruitment = 17,
    AlarmResponse = 18,
    BroodRelocated = 19,
    ChamberAvoided = 20,
    Ventilation = 21,
    Hygiene = 22,
    ConditionImpaired = 23,
    ConditionRecovered = 24,
    Injury = 25,
    Death = 26,
    CorpseMoved = 27,
    Collapse = 28,
    Evacuation = 29,
    QueenLayingPaused = 30,
    QueenLayingResumed = 31,
    ColonyMilestone = 32,
    Eclosion = 33,
    PredatorArrival = 34,
    PredatorDeparture = 35,
    PredatorAttack = 36,
    PredatorKilled = 37,
    ColonyExtinct = 38,
    EcosystemExtinct = 39,
    WeatherChanged = 40,
    SeasonChanged = 41,
    GranaryFull = 42,
    GranaryEmpty = 43,
    FoodSpoiled = 44,
    DehydrationStarted = 45,
    DehydrationRecovered = 46,
    WaterDiscovered = 47,
    BroodRemoved = 48,
    ItemRemoved = 49,
    ItemAppeared = 50,
    ItemMoved = 51,
    ItemQuantityChanged = 52,
    ItemClaimChanged = 53,
};
constexpr std::uint32_t enum_variant_count(Outcome) { return 54; }
inline constexpr std::array<std::string_view, 54> kOutcomeNames{
    "Action",
    "UiTransition",
    "BackendOperation",
    "Diagnostic",
    "FrameSample",
    "CommandApplied",
    "CommandRejected",
    "TaskChanged",
    "RoleChanged",
    "BroodLaid",
    "BroodStageChanged",
    "InfectionStarted",
    "InfectionRecovered",
    "StarvationStarted",
    "StarvationRecovered",
    "FoodDiscovered",
    "RouteAbandoned",
    "Recruitment",
    "AlarmResponse",
    "BroodRelocated",
    "ChamberAvoided",
    "Ventilation",
    "Hygiene",
    "ConditionImpaired",
    "ConditionRecovered",
    "Injury",
    "Death",
    "CorpseMoved",
    "Collapse",
    "Evacuation",
    "QueenLayingPaused",
    "QueenLayingResumed",
    "ColonyMilestone",
    "Eclosion",
    "PredatorArrival",
    "PredatorDeparture",
    "PredatorAttack",
    "PredatorKilled",
    "ColonyExtinct",
    "EcosystemExtinct",
    "WeatherChanged",
    "SeasonChanged",
    "GranaryFull",
    "GranaryEmpty",
    "FoodSpoiled",
    "DehydrationStarted",
    "DehydrationRecovered",
    "WaterDiscovered",
    "BroodRemoved",
    "ItemRemoved",
    "ItemAppeared",
    "ItemMoved",
    "ItemQuantityChanged",
    "ItemClaimChanged",
};
[[nodiscard]] constexpr std::string_view name(Outcome o) {
    return kOutcomeNames[static_cast<std::size_t>(o)];
}

// The internal outcomes an unfiltered why query passes over.
[[nodiscard]] constexpr bool is_internal(Outcome o) {
    return o == Outcome::UiTransition || o == Outcome::BackendOperation || o == Outcome::Diagnostic ||
           o == Outcome::FrameSample;
}

// Who produced a record. Unassigned2 and Unassigned3 have no producer; an
// unfiltered why passes over them, as over Backend and Automation.
enum class AuditOrigin : std::uint8_t {
    Operator = 0,    // commands from the terminal and its siblings (sources 0, 1, 2)
    Simulation = 1,  // event batches, state transitions, food-hint transfers
    Unassigned2 = 2,
    Unassigned3 = 3,
    Backend = 4,     // backend operations; commands of sources 3 and 5
    Automation = 5,  // commands of source 4
    Migrated = 6,    // converted from the older ledger layout
};
constexpr std::uint32_t enum_variant_count(AuditOrigin) { return 7; }
inline constexpr std::array<std::string_view, 7> kAuditOriginNames{
    "Operator", "Simulation", "Unassigned2", "Unassigned3", "Backend", "Automation", "Migrated"};
[[nodiscard]] constexpr std::string_view name(AuditOrigin o) {
    return kAuditOriginNames[static_cast<std::size_t>(o)];
}

enum class AuditStage : std::uint8_t {
    Requested = 0,
    Validated = 1,
    Applied = 2,
    Rejected = 3,
    Started = 4,
    Changed = 5,
    Completed = 6,
    Failed = 7,
    Observed = 8,
};
constexpr std::uint32_t enum_variant_count(AuditStage) { return 9; }
inline constexpr std::array<std::string_view, 9> kAuditStageNames{
    "Requested", "Validated", "Applied", "Rejected", "Started", "Changed", "Completed", "Failed", "Observed"};
[[nodiscard]] constexpr std::string_view name(AuditStage s) {
    return kAuditStageNames[static_cast<std::size_t>(s)];
}

enum class AuditSeverity : std::uint8_t {
    Trace = 0,
    Debug = 1,
    Information = 2,
    Warning = 3,
    Error = 4,
    Critical = 5,
};
constexpr std::uint32_t enum_variant_count(AuditSeverity) { return 6; }
inline constexpr std::array<std::string_view, 6> kAuditSeverityNames{
    "Trace", "Debug", "Information", "Warning", "Error", "Critical"};
[[nodiscard]] constexpr std::string_view name(AuditSeverity s) {
    return kAuditSeverityNames[static_cast<std::size_t>(s)];
}

// Which store keeps a record: Durable for the ledger's life (archived when
// numerous), the other two in bounded rings.
enum class RetentionClass : std::uint8_t { Durable = 0, Diagnostic = 1, Frame = 2 };
constexpr std::uint32_t enum_variant_count(RetentionClass) { return 3; }
inline constexpr std::array<std::string_view, 3> kRetentionClassNames{"Durable", "Diagnostic", "Frame"};
[[nodiscard]] constexpr std::string_view name(RetentionClass r) {
    return kRetentionClassNames[static_cast<std::size_t>(r)];
}

// One weighted reading. The reference level is stored and copied, never interpreted.
struct Factor {
    std::string key{};
    float value = 0.0f;
    std::optional<float> reference{};
    float weight = 0.0f;
    friend bool operator==(const Factor&, const Factor&) = default;
};
template <core::RecordOf<Factor> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [key, value, reference, weight] = r;
    v(key);
    v(value);
    v(reference);
    v(weight);
}

// A system component involved in an outcome. The variant index is the encoded
// index; records order components by their debug text (debug_text below).
struct CommandComponent {
    std::uint64_t sequence = 0;
    friend bool operator==(const CommandComponent&, const CommandComponent&) = default;
};
struct UiControlComponent {
    std::string name;
    friend bool operator==(const UiControlComponent&, const UiControlComponent&) = default;
};
struct SurfaceComponent {
    std::string name;
    friend bool operator==(const SurfaceComponent&, const SurfaceComponent&) = default;
};
struct SubsystemComponent {
    std::string name;
    friend bool operator==(const SubsystemComponent&, const SubsystemComponent&) = default;
};
using AuditComponent =
    std::variant<CommandComponent, UiControlComponent, SurfaceComponent, SubsystemComponent>;

[[nodiscard]] inline AuditComponent command_component(std::uint64_t sequence) {
    return CommandComponent{sequence};
}
[[nodiscard]] inline AuditComponent ui_control_component(std::string name) {
    return UiControlComponent{std::move(name)};
}
[[nodiscard]] inline AuditComponent surface_component(std::string name) {
    return SurfaceComponent{std::move(name)};
}
[[nodiscard]] inline AuditComponent subsystem_component(std::string name) {
    return SubsystemComponent{std::move(name)};
}

// `Command(12)`, `Subsystem("simulation")`: the variant name and its payload, a
// text payload quoted with \" \\ \t \r \n \0 and \u{h} escapes. Records sort by these bytes.
[[nodiscard]] std::string debug_text(const AuditComponent& c);

void write_value(core::Writer& w, const AuditComponent& c);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, AuditComponent& c);
// read_value's steps and verdict, keeping nothing (core::skip).
[[nodiscard]] core::Decoded<void> skip_value(core::Reader& r, std::type_identity<AuditComponent>);

// A named value of a record. The variant index is the encoded index.
struct AuditValue {
    std::variant<bool, std::int64_t, std::uint64_t, double, std::string> value;

    [[nodiscard]] static AuditValue boolean(bool b) { return {b}; }
    [[nodiscard]] static AuditValue i64(std::int64_t n) { return {n}; }
    [[nodiscard]] static AuditValue u64(std::uint64_t n) { return {n}; }
    [[nodiscard]] static AuditValue f64(double x) { return {x}; }
    [[nodiscard]] static AuditValue text(std::string s) { return {std::move(s)}; }
    friend bool operator==(const AuditValue&, const AuditValue&) = default;
};
void write_value(core::Writer& w, const AuditValue& v);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, AuditValue& v);
[[nodiscard]] core::Decoded<void> skip_value(core::Reader& r, std::type_identity<AuditValue>);

struct AuditField {
    std::string name{};
    AuditValue value{};
    friend bool operator==(const AuditField&, const AuditField&) = default;
};
template <core::RecordOf<AuditField> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [name, value] = r;
    v(name);
    v(value);
}

// One filed outcome. Invariants established when filed: at most 16 factors,
// heaviest first; confidence within 0..1 (or NaN); related sorted by kind then
// id without duplicates or the subject; components sorted by debug text without
// duplicates. Causes may name records no longer retained.
struct CausalRecord {
    CausalId id{};
    std::uint64_t tick = 0;
    EntityRef subject{};
    Outcome outcome = Outcome::Action;
    std::vector<Factor> factors{};
    std::vector<CausalId> causes{};
    float confidence = 1.0f;
    std::vector<EntityRef> related{};
    std::vector<AuditComponent> components{};
    AuditOrigin origin = AuditOrigin::Operator;
    AuditStage stage = AuditStage::Observed;
    AuditSeverity severity = AuditSeverity::Information;
    RetentionClass retention = RetentionClass::Durable;
    std::string code{};
    std::vector<AuditField> fields{};
    std::optional<std::uint64_t> recorded_at{};  // wall-clock Unix milliseconds, when the recorder has one
    // Floats compare as values (a NaN is unequal to itself); compare encodings for bits.
    friend bool operator==(const CausalRecord&, const CausalRecord&) = default;
};
// Also the compact encoding's field order.
template <core::RecordOf<CausalRecord> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [id, tick, subject, outcome, factors, causes, confidence, related, components, origin, stage,
        severity, retention, code, fields, recorded_at] = r;
    v(id);
    v(tick);
    v(subject);
    v(outcome);
    v(factors);
    v(causes);
    v(confidence);
    v(related);
    v(components);
    v(origin);
    v(stage);
    v(severity);
    v(retention);
    v(code);
    v(fields);
    v(recorded_at);
}

// A record before the ledger numbers it. Factors, related entities and
// components may come in any order, with duplicates, and confidence outside 0..1.
struct AuditDraft {
    std::uint64_t tick = 0;
    EntityRef subject{};
    Outcome outcome = Outcome::Action;
    std::vector<Factor> factors{};
    std::vector<CausalId> causes{};
    float confidence = 1.0f;
    std::vector<EntityRef> related{};
    std::vector<AuditComponent> components{};
    AuditOrigin origin = AuditOrigin::Operator;
    AuditStage stage = AuditStage::Observed;
    AuditSeverity severity = AuditSeverity::Information;
    RetentionClass retention = RetentionClass::Durable;
    std::string code{};
    std::vector<AuditField> fields{};
    std::optional<std::uint64_t> recorded_at{};
};

// The record a draft becomes under an id, members moved across as they stand.
[[nodiscard]] CausalRecord record_from_draft(AuditDraft&& draft, CausalId id);

// The fewest bytes one encoded record can take: a count read from input that
// needs more than the remaining bytes is refused before anything is reserved.
inline constexpr std::size_t kMinEncodedRecordBytes = 20;

// Whether a record can be written in a form that reads back: every enumeration
// holds a known value and every text is UTF-8.
[[nodiscard]] bool is_encodable(const CausalRecord& record);

// Replaces every byte that does not belong to a well-formed UTF-8 sequence with
// U+FFFD, so that a text a recorder built from raw bytes still saves and loads.
void replace_invalid_utf8(std::string& text);

// The order of entity references inside a record: kind index, then id.
[[nodiscard]] constexpr bool entity_less(const EntityRef& a, const EntityRef& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.id < b.id;
}

// The answer of an explanation: a record with one subtree per cause, in the
// record's cause order; or an id that is no longer retained (Missing); or an
// id cut off by the depth, a repeat on its own branch, or the node budget (Truncated).
struct CausalTree {
    enum class Kind : std::uint8_t { Node = 0, Missing = 1, Truncated = 2 };
    Kind kind = Kind::Missing;
    CausalId id;                           // the record's id for a Node
    std::unique_ptr<CausalRecord> record;  // Node only
    std::vector<CausalTree> children;      // Node only

    [[nodiscard]] static CausalTree missing(CausalId id) { return {Kind::Missing, id, nullptr, {}}; }
    [[nodiscard]] static CausalTree truncated(CausalId id) { return {Kind::Truncated, id, nullptr, {}}; }
};

// The newest record about `subject` at or before `tick`; outcome_filter is an
// Outcome index, or kNoOutcomeFilter to take any outcome an observer cares about.
inline constexpr std::uint8_t kNoOutcomeFilter = 255;
struct WhyQuery {
    EntityRef subject;
    std::uint64_t tick = 0;
    std::uint8_t outcome_filter = kNoOutcomeFilter;
};

}  // namespace zorvane::causality
