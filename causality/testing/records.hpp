#pragma once
// Small builders for the causal ledger's tests: drafts and records about one
// entity, and the saved form of a ledger as bytes.
//   CausalLedger l = ledger_of({test_record(1, RetentionClass::Frame, ant(3))});
// Only tests include this header.
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "core/byte_stream.hpp"

#include <cstdint>
#include <vector>

namespace zorvane::causality::test {

[[nodiscard]] inline EntityRef ant(std::uint64_t id) { return {EntityKind::Ant, id}; }
[[nodiscard]] inline EntityRef tile(std::uint64_t id) { return {EntityKind::Tile, id}; }

// A durable draft as the runner writes it for a simulation observation.
[[nodiscard]] inline AuditDraft test_draft(
    EntityRef subject, std::uint64_t tick = 0, Outcome outcome = Outcome::TaskChanged) {
    AuditDraft d;
    d.tick = tick;
    d.subject = subject;
    d.outcome = outcome;
    d.origin = AuditOrigin::Simulation;
    d.components = {subsystem_component("simulation")};
    d.code = "simulation.transition.task";
    return d;
}

[[nodiscard]] inline CausalRecord test_record(
    std::uint64_t id, RetentionClass retention, EntityRef subject, std::vector<CausalId> causes = {}) {
    CausalRecord r;
    r.id = CausalId{id};
    r.tick = id;
    r.subject = subject;
    r.outcome = Outcome::TaskChanged;
    r.causes = std::move(causes);
    r.origin = AuditOrigin::Simulation;
    r.retention = retention;
    r.code = "t";
    return r;
}

[[nodiscard]] inline CausalLedger ledger_of(std::vector<CausalRecord> records, CausalId next_id = CausalId{1},
    std::uint64_t diagnostic_capacity = kDefaultDiagnosticCapacity) {
    return CausalLedger::from_migrated_records(diagnostic_capacity, next_id, std::move(records));
}

[[nodiscard]] inline std::vector<std::uint8_t> saved_form(const CausalLedger& ledger) {
    core::VectorByteStream sink;
    if (!ledger.serialize(sink)) return {};
    return sink.bytes();
}

// The ids the merged reader hands out from the front.
[[nodiscard]] inline std::vector<std::uint64_t> ids_in_order(const CausalLedger& ledger) {
    std::vector<std::uint64_t> ids;
    CausalRecords reader = ledger.records();
    while (const CausalRecord* r = reader.next()) ids.push_back(r->id.value);
    return ids;
}

}  // namespace zorvane::causality::test
