#pragma once
// The causal ledger as envelope schemas 2 to 6 stored it: bare records without audit metadata,
// and its conversion into a ledger of today, whose next save writes it in the current form.
//   auto legacy = core::read_as<LegacyCausalLedgerV6>(r);  CausalLedger l =
//   migrate_legacy_causal_ledger(std::move(*legacy));
// Reading checks only the form (enumerations in range, UTF-8 texts); ids may come in any
// order or repeat, and migration keeps every record exactly as read.
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/entity_ref.hpp"
#include "core/encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::app::persistence {

// The first seven fields of a record, encoded as a record of today encodes them.
struct LegacyCausalRecordV6 {
    causality::CausalId id{};
    std::uint64_t tick = 0;
    protocol::EntityRef subject{};
    causality::Outcome outcome = causality::Outcome::Action;
    std::vector<causality::Factor> factors{};
    std::vector<causality::CausalId> causes{};
    float confidence = 1.0f;
    friend bool operator==(const LegacyCausalRecordV6&, const LegacyCausalRecordV6&) = default;
};
template <core::RecordOf<LegacyCausalRecordV6> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [id, tick, subject, outcome, factors, causes, confidence] = r;  // a new member stops the build here
    v(id);
    v(tick);
    v(subject);
    v(outcome);
    v(factors);
    v(causes);
    v(confidence);
}

struct LegacyCausalLedgerV6 {
    std::uint64_t diagnostic_capacity = 0;
    std::uint64_t next_id = 0;
    std::vector<LegacyCausalRecordV6> records;  // as stored
    friend bool operator==(const LegacyCausalLedgerV6&, const LegacyCausalLedgerV6&) = default;
};
template <core::RecordOf<LegacyCausalLedgerV6> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [diagnostic_capacity, next_id, records] = r;  // a new member stops the build here
    v(diagnostic_capacity);
    v(next_id);
    v(records);
}

// Migrated ledgers keep at least the diagnostic capacity every ledger starts with.
inline constexpr std::uint64_t kMigratedMinDiagnosticCapacity = 2'048;

// "legacy." and the outcome's name with A-Z in lower case: legacy.commandapplied.
[[nodiscard]] std::string legacy_record_code(causality::Outcome outcome);

// Every record kept as stored (factors, causes and confidence untouched), marked as migrated,
// observed, informational and durable, with that code; the oldest beyond the durable ring's
// bound are archived as a live ledger's would be. Cannot fail.
[[nodiscard]] causality::CausalLedger migrate_legacy_causal_ledger(LegacyCausalLedgerV6 legacy);

}  // namespace zorvane::app::persistence
