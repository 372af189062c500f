// Admission of command envelopes to the runner's queue, with their requested audits.
#include "app/runner/native_runner.hpp"

#include <string>

namespace zorvane::app::runner {

// Admits one envelope. ReplayScenario is refused before any audit or sequence check. Any other
// envelope files an audit: a Rejected one if its sequence is not above the last admitted one,
// otherwise a Requested one. For a Requested audit, the audit id is kept under the sequence and
// the envelope is queued.
protocol::CommandResult NativeRunner::enqueue(protocol::CommandEnvelope envelope) {
    using protocol::CommandResultCode;
    const std::uint64_t sequence = envelope.sequence;
    if (envelope.command.is<protocol::TransportCommand::ReplayScenario>()) {
        return {sequence, CommandResultCode::Unsupported, "replay scenario context is internal metadata"};
    }
    CommandAuditSubjects subjects = command_audit_subjects(envelope.command, record_.active_colony);
    // With no last sequence, the first envelope is admitted whatever its sequence, 0 included. A
    // refusal leaves last_sequence alone, so after 7 a 3 is refused and 8 is still admitted.
    const bool refused = commands_.last_sequence && sequence <= *commands_.last_sequence;

    causality::AuditDraft draft;
    draft.tick = world_.site.tick;
    draft.subject = subjects.subject;
    draft.related = std::move(subjects.related);
    draft.outcome = refused ? causality::Outcome::CommandRejected : causality::Outcome::CommandApplied;
    // Names the subject's newest ledger record as the cause, so repeated commands on one subject
    // chain together.
    if (auto latest = record_.ledger.latest(draft.subject)) draft.causes = {*latest};
    draft.components = {causality::command_component(sequence)};
    draft.origin = audit_origin(envelope.source);
    draft.stage = refused ? causality::AuditStage::Rejected : causality::AuditStage::Requested;
    draft.severity = refused ? causality::AuditSeverity::Warning : causality::AuditSeverity::Information;
    draft.retention = causality::RetentionClass::Durable;
    const std::string kind(envelope.command.kind_name());
    draft.recorded_at = unix_millis_now(*clock_);

    if (refused) {
        static constexpr const char* kReason = "command sequence must strictly increase";
        draft.code = "command." + kind + ".rejected_sequence";
        draft.fields = {{"reason", causality::AuditValue::text(kReason)}};
        record_.ledger.record_audit(std::move(draft));
        return {sequence, CommandResultCode::RejectedSequence, kReason};
    }
    commands_.last_sequence = sequence;
    draft.code = "command." + kind + ".requested";
    draft.fields = {{"issued_at_tick", causality::AuditValue::u64(envelope.issued_at_tick)}};
    // insert_or_assign keys the requested audit by sequence, for lookup once the queued command
    // runs.
    commands_.requested_audits.insert_or_assign(sequence, record_.ledger.record_audit(std::move(draft)));
    commands_.queue.push_back(std::move(envelope));
    return {sequence, CommandResultCode::Applied, "queued for next simulation tick"};
}

}  // namespace zorvane::app::runner
