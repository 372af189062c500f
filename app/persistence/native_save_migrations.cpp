// The migrations of the durable save envelope: the values older layouts lack and the legacy
// ledgers they stored, brought to what the newest layout holds. Driven by which fields a
// layout held, never by comparing schema numbers.
#include "app/persistence/legacy_causal_ledger.hpp"
#include "app/persistence/native_save_layouts.hpp"

#include <utility>

namespace zorvane::app::persistence {

NativeSaveEnvelope complete_envelope(EnvelopeAttempt attempt) {
    using F = EnvelopeField;
    NativeSaveEnvelope& e = attempt.envelope;
    // A bare envelope stores no schema, and with it no saved-at time: the load then skips catch-up.
    if (!attempt.has(F::Schema)) e.schema = static_cast<std::uint16_t>(EnvelopeSchema::Unversioned);

    // Ledgers in the legacy form become ledgers of today, which no save ever marked native.
    // A layout with ledgers of today but no flags wrote only native ones.
    if (attempt.legacy_ledger)
        e.causal_ledger = migrate_legacy_causal_ledger(std::move(*attempt.legacy_ledger));
    if (!attempt.has(F::CausalLedgerNative)) e.causal_ledger_native = attempt.has(F::CausalLedger);

    for (auto& [colony, legacy] : attempt.legacy_parked_ledgers) {
        e.parked_causal_ledgers.insert_or_assign(colony, migrate_legacy_causal_ledger(std::move(legacy)));
        if (!attempt.has(F::ParkedLedgerNative)) e.parked_ledger_native.insert_or_assign(colony, false);
    }
    if (attempt.has(F::ParkedCausalLedgers) && !attempt.has(F::ParkedLedgerNative)) {
        for (const auto& entry : e.parked_causal_ledgers)
            e.parked_ledger_native.insert_or_assign(entry.first, true);
    }
    return std::move(e);
}

}  // namespace zorvane::app::persistence
