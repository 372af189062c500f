#pragma once
// The tests' way inside the runner: its inside-only steps (the audits, the transition recorders,
// the observer maps' refills, the republication and the spare world), which the step runs and no
// caller outside the runner may, and its parts themselves, to set up a case the operations do
// not reach. The runner names it a friend, and nothing of the program includes it.
//   RunnerProbe::record_observer_transitions(r, frame);  RunnerProbe::world(r).points = 10;
// Only for tests and benchmarks. A part handed out here may be written: the hash the runner kept
// is dropped first, so write through the reference at once, not after another state_hash().
#include "app/runner/native_runner.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

struct RunnerProbe {
    // ---- The parts, to be written ----------------------------------------------------------
    // The live simulation; each drops the kept hash, since what it summarises may change.
    static sim::World& world(NativeRunner& r) {
        r.state_hash_memo_.forget();
        return r.world_;
    }
    static std::optional<sim::EcosystemSession>& session(NativeRunner& r) {
        r.state_hash_memo_.forget();
        return r.session_;
    }
    // The world written past the kept hash, which stays: how a test shows the checked build
    // catching a change that no operation announced.
    static sim::World& world_keeping_hash(NativeRunner& r) { return r.world_; }
    // A fresh hash at the next answer, the state unchanged: for a benchmark of the hash itself.
    static void drop_kept_hash(NativeRunner& r) { r.state_hash_memo_.forget(); }
    // The hash kept for the frame now published, if one is.
    static std::optional<std::uint64_t> kept_hash(const NativeRunner& r) {
        return r.state_hash_memo_.at(r.metrics_.step_counter);
    }

    // Parts outside the hash.
    // The spare world, a load's parked first if it was still being built.
    static SpareWorld& spare(NativeRunner& r) {
        r.spare_.park_when_made();
        return r.spare_;
    }
    static RunnerRecord& record(NativeRunner& r) { return r.record_; }
    static CommandQueue& commands(NativeRunner& r) { return r.commands_; }
    static ObserverMaps& observed(NativeRunner& r) { return r.observed_; }
    static RateGate& rate(NativeRunner& r) { return r.rate_; }
    static protocol::OverlayField& overlay(NativeRunner& r) { return r.overlay_; }
    static std::map<std::string, std::vector<std::uint8_t>>& named_saves(NativeRunner& r) {
        return r.named_saves_;
    }
    static std::shared_ptr<const RunnerClock>& clock(NativeRunner& r) { return r.clock_; }

    // ---- The inside-only steps -------------------------------------------------------------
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
