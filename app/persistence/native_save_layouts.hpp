#pragma once
// The field lists of every envelope layout, the one place that says which schema stored which
// field in which order, and the steps of reading one layout and completing what it lacks.
//   auto attempt = attempt_layout(body, layout_of(EnvelopeSchema::Colonies));
//   if (attempt) NativeSaveEnvelope e = complete_envelope(std::move(*attempt));
// Reading and writing both walk these lists; only complete_envelope fills in absent fields.
#include "app/persistence/legacy_causal_ledger.hpp"
#include "app/persistence/native_save_envelope.hpp"
#include "core/encoding.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace zorvane::app::persistence {

// The fields of schema 9 in encoded order, then the two legacy forms that older layouts held
// in the places of the active and the parked ledgers.
enum class EnvelopeField : std::uint8_t {
    Schema,
    SavedAtMs,
    WorldSave,
    Notebook,
    ReplayLog,
    CausalLedger,
    CausalLedgerNative,
    ParkedCausalLedgers,
    ParkedLedgerNative,
    ParkedLastAuditedEvent,
    ActiveColonyId,
    FounderLineage,
    Introduced,
    NextColonyId,
    DormantColonies,
    EcosystemSession,
    WorldSetup,
    ColonyHistory,
    ParkedColonyHistories,
    LegacyCausalLedger,         // LegacyCausalLedgerV6 where CausalLedger stands today
    LegacyParkedCausalLedgers,  // a map of them where ParkedCausalLedgers stands today
};
constexpr std::uint32_t enum_variant_count(EnvelopeField) { return 21; }

struct EnvelopeLayout {
    EnvelopeSchema schema;
    std::span<const EnvelopeField> fields;  // in encoded order
};

namespace layout_fields {
using F = EnvelopeField;
inline constexpr std::array kSchema9{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook, F::ReplayLog,
    F::CausalLedger, F::CausalLedgerNative, F::ParkedCausalLedgers, F::ParkedLedgerNative,
    F::ParkedLastAuditedEvent, F::ActiveColonyId, F::FounderLineage, F::Introduced, F::NextColonyId,
    F::DormantColonies, F::EcosystemSession, F::WorldSetup, F::ColonyHistory, F::ParkedColonyHistories};
inline constexpr std::array kSchema8{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook, F::ReplayLog,
    F::CausalLedger, F::CausalLedgerNative, F::ParkedCausalLedgers, F::ParkedLedgerNative,
    F::ParkedLastAuditedEvent, F::ActiveColonyId, F::FounderLineage, F::Introduced, F::NextColonyId,
    F::DormantColonies, F::EcosystemSession, F::WorldSetup};
inline constexpr std::array kSchema7{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook, F::CausalLedger,
    F::ParkedCausalLedgers, F::ParkedLastAuditedEvent, F::ActiveColonyId, F::FounderLineage, F::Introduced,
    F::NextColonyId, F::DormantColonies, F::EcosystemSession, F::WorldSetup};
inline constexpr std::array kSchema6{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook,
    F::LegacyCausalLedger, F::LegacyParkedCausalLedgers, F::ParkedLastAuditedEvent, F::ActiveColonyId,
    F::FounderLineage, F::Introduced, F::NextColonyId, F::DormantColonies, F::EcosystemSession,
    F::WorldSetup};
inline constexpr std::array kSchema5{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook,
    F::LegacyCausalLedger, F::ActiveColonyId, F::FounderLineage, F::Introduced, F::NextColonyId,
    F::DormantColonies, F::EcosystemSession, F::WorldSetup};
inline constexpr std::array kSchema4{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook,
    F::LegacyCausalLedger, F::ActiveColonyId, F::FounderLineage, F::Introduced, F::NextColonyId,
    F::DormantColonies, F::EcosystemSession};
inline constexpr std::array kSchema3{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook,
    F::LegacyCausalLedger, F::ActiveColonyId, F::FounderLineage, F::Introduced, F::NextColonyId,
    F::DormantColonies};
inline constexpr std::array kSchema2{
    F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook, F::LegacyCausalLedger};
inline constexpr std::array kSchema1{F::Schema, F::SavedAtMs, F::WorldSave, F::Notebook};
inline constexpr std::array kUnversioned{F::WorldSave, F::Notebook};
}  // namespace layout_fields

// Every layout the reader knows, indexed by schema number; the unversioned one at 0.
inline constexpr std::array<EnvelopeLayout, 10> kEnvelopeLayouts{{
    {EnvelopeSchema::Unversioned, layout_fields::kUnversioned},
    {EnvelopeSchema::SavedAt, layout_fields::kSchema1},
    {EnvelopeSchema::LegacyLedger, layout_fields::kSchema2},
    {EnvelopeSchema::Colonies, layout_fields::kSchema3},
    {EnvelopeSchema::EcosystemSession, layout_fields::kSchema4},
    {EnvelopeSchema::WorldSetup, layout_fields::kSchema5},
    {EnvelopeSchema::ParkedLegacyLedgers, layout_fields::kSchema6},
    {EnvelopeSchema::SavedFormLedgers, layout_fields::kSchema7},
    {EnvelopeSchema::ReplayAndLedgerFlags, layout_fields::kSchema8},
    {EnvelopeSchema::ChartHistories, layout_fields::kSchema9},
}};

[[nodiscard]] constexpr const EnvelopeLayout& layout_of(EnvelopeSchema schema) {
    return kEnvelopeLayouts[static_cast<std::size_t>(schema)];
}

// One layout read from the front of a body: the envelope with the fields read so far (the
// rest at their struct values), the legacy ledgers, and which fields the layout held.
struct EnvelopeAttempt {
    NativeSaveEnvelope envelope;
    std::optional<LegacyCausalLedgerV6> legacy_ledger;
    std::map<std::uint32_t, LegacyCausalLedgerV6> legacy_parked_ledgers;
    std::uint32_t present = 0;  // bit i: EnvelopeField i was read

    [[nodiscard]] bool has(EnvelopeField f) const { return (present >> static_cast<unsigned>(f) & 1u) != 0; }
};

// Reads the layout's fields in order; the first failure is the decoder's own error. `carried`:
// the runs of the stream the body was inflated from, by offset in the body (none for a body
// read in one go).
[[nodiscard]] core::Decoded<EnvelopeAttempt> attempt_layout(std::span<const std::uint8_t> body,
    const EnvelopeLayout& layout, std::span<const core::CarriedSegment> carried = {});

// The envelope of an accepted attempt with every field a layout lacks filled in and every
// legacy ledger migrated (native_save_migrations.cpp).
[[nodiscard]] NativeSaveEnvelope complete_envelope(EnvelopeAttempt attempt);

// The body read as an envelope: the stored schema is read once and only the layouts that could
// be accepted are tried (schema 9 for a stored 9 or more, else the stored 1 to 8, then the
// unversioned one). Errors: "unsupported native save schema {}", "invalid native save envelope: {}".
[[nodiscard]] std::expected<NativeSaveEnvelope, std::string> decode_envelope_body(
    std::span<const std::uint8_t> body, std::span<const core::CarriedSegment> carried = {});

}  // namespace zorvane::app::persistence
