#pragma once
// The tests' way to the runner's inside-only steps: the audits, the transition recorders, the
// observer maps' refills, the republication and the spare world, which the step runs and no
// caller outside the runner may. The runner names it a friend, and nothing of the program includes it.
//   RunnerProbe::record_observer_transitions(r, frame);  RunnerProbe::fill_observer_maps(r, {});
// Only for tests and benchmarks; each function is the runner's own step, unchanged.
#include "app/runner/native_runner.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

namespace zorvane::app::runner {

struct RunnerProbe {
    static void step_inner(NativeRunner& r, bool fresh, bool bypass_gate, bool advance, bool publish = true) {
        r.step_inner(fresh, bypass_gate, advance, publish);
    }
    static causality::CausalId record_audit_action(NativeRunner& r, causality::AuditDraft draft) {
        return r.record_audit_action(std::move(draft));
    }
    static void audit_food_hint_transfers(NativeRunner& r) { r.audit_food_hint_transfers(); }
    static std::uint64_t record_event_batch(causality::CausalLedger& ledger,
        const sim::idle::EventLog& events, std::uint64_t cursor, bool fold = true,
        bool colony_has_ants = true) {
        return NativeRunner::record_event_batch(ledger, events, cursor, fold, colony_has_ants);
    }
    static void record_activity_transitions(NativeRunner& r, const protocol::FrameSnapshot& frame) {
        r.record_activity_transitions(frame);
    }
    static void record_condition_transitions(NativeRunner& r, const protocol::FrameSnapshot& frame) {
        r.record_condition_transitions(observed_views(frame));
    }
    static void record_observer_transitions(NativeRunner& r, const protocol::FrameSnapshot& frame) {
        r.record_observer_transitions(observed_views(frame));
    }
    // The three ant recorders as a step runs them, passing over the ants whose marks held.
    static void record_transitions(NativeRunner& r, const protocol::FrameSnapshot& frame) {
        r.record_transitions(observed_views(frame));
    }
    static void rebuild_observer_history(NativeRunner& r, const protocol::FrameSnapshot& frame) {
        r.rebuild_observer_history(frame);
    }
    static void fill_observer_maps(NativeRunner& r, const protocol::FrameSnapshot& frame) {
        r.fill_observer_maps(frame);
    }
    static causality::CausalLedger& colony_ledger(NativeRunner& r, std::uint32_t colony) {
        return r.colony_ledger(colony);
    }
    static void republish(NativeRunner& r) { r.republish(); }
    static sim::World take_or_rebuild_ecosystem_placeholder(NativeRunner& r, std::string_view operation) {
        return r.take_or_rebuild_ecosystem_placeholder(operation);
    }
};

}  // namespace zorvane::app::runner
