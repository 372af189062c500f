/*
 * Turns a ledger read in the legacy record form into a current CausalLedger. Each stored record is
 * moved field by field into a CausalRecord and given fixed migrated audit metadata and a code
 * built from its outcome. The whole set then goes to CausalLedger::from_migrated_records with the
 * stored next id and a raised diagnostic capacity.
 */
#include "app/persistence/legacy_causal_ledger.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::app::persistence {

std::string legacy_record_code(causality::Outcome outcome) {
    return "legacy." + core::ascii_lower(causality::name(outcome));
}

causality::CausalLedger migrate_legacy_causal_ledger(LegacyCausalLedgerV6 legacy) {
    std::vector<causality::CausalRecord> records;
    records.reserve(legacy.records.size());
    for (LegacyCausalRecordV6& old : legacy.records) {
        // Binding exactly seven names fails to compile if the legacy record gains a member.
        auto& [id, tick, subject, outcome, factors, causes, confidence] = old;
        causality::CausalRecord r;
        r.id = id;
        r.tick = tick;
        r.subject = subject;
        r.outcome = outcome;
        // `legacy` is taken by value, so moving out of it leaves the caller's ledger untouched
        // unless it was moved in.
        r.factors = std::move(factors);
        r.causes = std::move(causes);
        r.confidence = confidence;
        r.origin = causality::AuditOrigin::Migrated;
        r.stage = causality::AuditStage::Observed;
        r.severity = causality::AuditSeverity::Information;
        r.retention = causality::RetentionClass::Durable;
        r.code = legacy_record_code(outcome);
        records.push_back(std::move(r));
    }
    // Releases the emptied records' storage before the ledger is built.
    legacy.records.clear();
    legacy.records.shrink_to_fit();
    // A capacity of 100 becomes 2048, and 5000 stays 5000.
    return causality::CausalLedger::from_migrated_records(
        std::max(legacy.diagnostic_capacity, kMigratedMinDiagnosticCapacity),
        causality::CausalId{legacy.next_id}, std::move(records));
}

}  // namespace zorvane::app::persistence
