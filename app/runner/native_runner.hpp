#pragma once
// The authoritative owner of the live simulation (world, parked colonies, queue, replay log,
// ledgers, chart history, published frame); front ends queue commands and read frames only.
//   NativeRunner r = NativeRunner::create(seed);  r.enqueue(envelope);  r.step_run(1, false);
//   protocol::SharedFrame f = r.publisher().load();  // the results are in f and r.commands().last_results
// Code outside the runner reads its parts through const accessors and changes them only through
// its operations, so the hash it keeps is never stale. One thread owns the runner; only the
// frames it publishes may be shared. Its state is held in parts by who
// touches it (the saved record, the commands, the observer maps, the backend log, the metrics),
// each in its own header: a caller that needs one part includes that part alone.
#include "app/runner/backend_log.hpp"
#include "app/runner/colony_records.hpp"
#include "app/runner/command_queue.hpp"
#include "app/runner/observer_maps.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/runner/runner_record.hpp"
#include "app/runner/runner_setup_error.hpp"
#include "app/runner/spare_world.hpp"
#include "app/runner/state_hash_memo.hpp"
#include "app/runner/step_metrics.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/command_records.hpp"
#include "protocol/entity_ref.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_enums.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/offline.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

// ---- Records of the runner ------------------------------------------------------

// The time-rate gate: the rate as numerator / denominator ticks per step, and the
// wrapping sum of numerators since the last tick. `speed` is only remembered.
struct RateGate {
    std::uint8_t speed = 1;
    std::uint8_t numerator = 1;
    std::uint8_t denominator = 1;
    std::uint8_t accumulator = 0;
    friend constexpr bool operator==(const RateGate&, const RateGate&) = default;
};

// The latest published frame. A loaded frame stays valid for its holder after later
// publications; publishing never waits on a reader for longer than its load.
class SnapshotPublisher {
public:
    explicit SnapshotPublisher(protocol::SharedFrame initial) : current_(std::move(initial)) {}

    [[nodiscard]] protocol::SharedFrame load() const { return current_.load(std::memory_order_acquire); }
    void publish(protocol::SharedFrame frame) { current_.store(std::move(frame), std::memory_order_release); }

private:
    std::atomic<protocol::SharedFrame> current_;
};

// Which file an in-memory save copy was made from: the file's identity, size and last write.
// Another process replacing the slot gives a new file, so the stamp no longer matches.
struct SavedFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    friend constexpr bool operator==(const SavedFileStamp&, const SavedFileStamp&) = default;
};

// ---- Audit helpers shared with other front-end code --------------------------------

// The subject and related entities under which a command is audited.
struct CommandAuditSubjects {
    protocol::EntityRef subject;
    std::vector<protocol::EntityRef> related;
    friend bool operator==(const CommandAuditSubjects&, const CommandAuditSubjects&) = default;
};
// A rectangle command names at most this many tiles besides its subject.
inline constexpr std::size_t kMaxRelatedRectTiles = 4'095;
[[nodiscard]] CommandAuditSubjects command_audit_subjects(
    const protocol::TransportCommand& command, std::uint32_t active_colony);

// Who a command's audits say produced it.
[[nodiscard]] causality::AuditOrigin audit_origin(protocol::CommandSource source);

// The food and water memories an ant's routine folded since it last filed one, as the field
// "folded_memories" of the next it files (none when it folded none); counts afresh from there.
[[nodiscard]] std::vector<causality::AuditField> folded_memories_field(AntRoutine& routine);

// A step_run of this many steps or more gives the heap's free pages back when it ends.
inline constexpr std::uint64_t kGiveBackAfterSteps = 1'000;

// A mark_dig rectangle may name at most this many tiles.
inline constexpr std::uint64_t kMaxCommandRectTiles = 4'096;

// What a load puts in place of the runner's session, everything decoded, checked and built
// before the runner is touched, with what the load decided about the site.
struct RestoredSession {
    sim::World world;
    std::optional<sim::EcosystemSession> session;
    // The spare world of a session, when the load has it built on another core (it may still be
    // in the making when the session is put in place).
    std::future<sim::World> spare;
    RunnerRecord record;  // the saved record with the members a load derives
    std::uint64_t ticks_per_unit = 1;
    std::optional<sim::Clock> calendar;  // a Real world's calendar anchored to the save's wall time
};

// Where a runner's steps also append their results while a StepResults lives. It belongs to
// the runner object, not to the world in it: a runner moved into this one keeps feeding the
// same collector (a world start in the middle of a request), and one built by moving feeds none.
class ResultSink {
public:
    ResultSink() = default;
    ResultSink(ResultSink&&) noexcept {}
    ResultSink& operator=(ResultSink&&) noexcept { return *this; }
    ResultSink(const ResultSink&) = delete;
    ResultSink& operator=(const ResultSink&) = delete;
    ~ResultSink() = default;

    std::vector<protocol::CommandResult>* target = nullptr;
};

class StepResults;
struct RunnerProbe;

// ---- The runner -------------------------------------------------------------------

class NativeRunner {
public:
    // The default single-colony world of `seed` (colony 1), with a replay log of that seed.
    [[nodiscard]] static NativeRunner create(
        std::uint64_t seed, std::shared_ptr<const RunnerClock> clock = system_clock());
    // A runner around a world; every other constructor goes through it. The active
    // colony is 1 whatever the world's own id.
    [[nodiscard]] static NativeRunner from_world(
        sim::World world, std::shared_ptr<const RunnerClock> clock = system_clock());
    // Every colony of the setup on one site, the player's active; a Real world's clock
    // is anchored to the wall clock before the first frame is built.
    [[nodiscard]] static std::expected<NativeRunner, RunnerSetupError> from_setup(
        sim::WorldSetup setup, std::shared_ptr<const RunnerClock> clock = system_clock());

    NativeRunner(NativeRunner&&) = default;
    NativeRunner& operator=(NativeRunner&&) = default;
    NativeRunner(const NativeRunner&) = delete;
    NativeRunner& operator=(const NativeRunner&) = delete;
    ~NativeRunner() = default;

    // ---- Commands and steps -------------------------------------------------------
    // Admits an envelope to the queue (Applied means queued) or refuses it; never fails.
    [[nodiscard]] protocol::CommandResult enqueue(protocol::CommandEnvelope envelope);

    // `steps` steps (each as step_inner below: the queue applied, at most one tick, audits) for a
    // caller that reads only the last frame: the steps between build and publish none, while
    // every step's audits, transitions and chart samples stay as exact as if each had published
    // its own. The last frame is computed in full.
    void step_run(std::uint64_t steps, bool bypass_gate);
    // A step that applies the queue, audits and publishes a fresh frame but never ticks: how a
    // Real world takes its commands, and how a save applies the queue before it stores.
    void step_without_ticking() { step_inner(true, false, false); }

    // Whether the world has yet to give its verdict on the command of `sequence`: a food placement
    // or dig marking applied from the queue but not yet ticked (a paused or Real world).
    [[nodiscard]] bool awaits_world(std::uint64_t sequence) const;

    // Catches the site up for wall-clock time spent away, with the hourly weather observed over
    // it when there is any (used for the catch-up alone); publishes only when an hour passed.
    sim::idle::OfflineReport apply_offline(
        double elapsed_ms, std::vector<sim::ObservedWeatherHour> observed = {});

    // Puts a loaded session in place of the running one: its world, parked colonies and saved
    // record, an empty queue and no overlay; a shared site's spare, unless the load built it, is
    // built when first needed.
    // The frame it publishes shows the clock as saved; the site's rate and calendar are set after it.
    void restore(RestoredSession restored);

    // ---- Audits -------------------------------------------------------------------
    causality::CausalId record_backend_event(std::string_view code, causality::AuditStage stage,
        causality::AuditSeverity severity, std::vector<causality::AuditField> fields);

    // ---- Colonies -----------------------------------------------------------------------
    // Founds a daughter colony from a queen alate standing on the surface (introduce false)
    // or brings in an outside one, its nest placed automatically; the new colony is parked
    // and the active one stays. The first colony made turns a lone world into a shared site.
    [[nodiscard]] std::expected<ColonyRecordView, ColonyError> create_colony(
        std::uint64_t seed, bool introduce);
    // Makes a parked colony the active one; its ledger, history, flag and cursor come back
    // exactly as they were parked. Asking for the active colony changes nothing.
    [[nodiscard]] std::expected<ColonyRecordView, ColonyError> switch_colony(std::uint32_t id);
    // Every colony of the site, ascending id.
    [[nodiscard]] std::vector<ColonyRecordView> colonies() const;

    // ---- Reading ------------------------------------------------------------------------
    // A Real world: built from a setup whose mode is Real.
    [[nodiscard]] bool is_real_world() const;
    [[nodiscard]] std::uint64_t tick() const { return world_.site.tick; }
    // The state hash of the whole site: the world's, continued over the session when there is one.
    // Taken once per published frame: answers read between steps reuse it. Only the runner's
    // own operations change what it summarises, and each of them drops the kept one.
    [[nodiscard]] std::uint64_t state_hash() const;

    // ---- Parts, each held for the code that touches it; read here, changed by the operations ----
    // The live simulation: the active colony's world and the parked colonies of a shared site.
    // Every step, command and colony operation works on them; a save encodes both.
    [[nodiscard]] const sim::World& world() const { return world_; }
    [[nodiscard]] const std::optional<sim::EcosystemSession>& session() const { return session_; }
    // What a save keeps of the runner beside the world: the encoder reads it whole, a load gives
    // it back whole. Admission, the audits, the recorders and the colony operations write it.
    [[nodiscard]] const RunnerRecord& record() const { return record_; }
    // Commands from admission to their results; the front ends read the step's results here.
    [[nodiscard]] const CommandQueue& commands() const { return commands_; }
    // What the transition recorders last observed; refilled when a switch or a load republishes.
    [[nodiscard]] const ObserverMaps& observed() const { return observed_; }
    // Backend operations as record_backend_event logs them.
    [[nodiscard]] const BackendLog& backend() const { return backend_; }
    // Frames published and the last step's phase timings, for frames and performance tools.
    [[nodiscard]] const StepMetrics& metrics() const { return metrics_; }
    // What observers chose by command: the field overlay and the time-rate gate; not saved.
    [[nodiscard]] protocol::OverlayField overlay() const { return overlay_; }
    [[nodiscard]] const RateGate& rate() const { return rate_; }
    // The save command's in-memory slots, searched first by a load, and for a copy of a save
    // also on disk, the slot file it was made from; not saved themselves.
    [[nodiscard]] const std::map<std::string, std::vector<std::uint8_t>>& named_saves() const {
        return named_saves_;
    }
    [[nodiscard]] const std::map<std::string, SavedFileStamp>& named_save_files() const {
        return named_save_files_;
    }
    // The latest frame, which every view reads instead of the live world.
    [[nodiscard]] const SnapshotPublisher& publisher() const { return *publisher_; }
    // The clocks every timing and wall-clock stamp is read from.
    [[nodiscard]] const std::shared_ptr<const RunnerClock>& clock() const { return clock_; }

    // ---- Named saves ----------------------------------------------------------------------
    // Keeps `bytes` under `name` (a slot name already checked and trimmed), replacing what it
    // held; the file the copy was made from, if any, stays recorded until stamped again.
    void keep_named_save(std::string name, std::vector<std::uint8_t> bytes);
    // Records the slot file the copy of `name` was made from, or, with none, that the copy
    // stands for no file (a load with a save directory then reads the file).
    void stamp_named_save(const std::string& name, std::optional<SavedFileStamp> made_from);
    // Forgets the copy of `name` and the file it was made from.
    void drop_named_save(const std::string& name);

    // ---- Observation ----------------------------------------------------------------------
    // Files every change from now on, routine repetition included (to compare with the folded
    // ledger), or folds repetition again.
    void file_every_change(bool every) { observed_.file_every_change = every; }

private:
    friend class StepResults;
    // Tests reach the inside-only steps below, and the parts themselves, through it
    // (app/testing/runner_probe.hpp).
    friend struct RunnerProbe;

    NativeRunner(sim::World w, std::shared_ptr<const RunnerClock> c)
        : world_(std::move(w)), clock_(std::move(c)) {}

    // Drops the kept hash. Every operation that changes the world or the session without
    // publishing a frame calls it.
    void forget_state_hash() { state_hash_memo_.forget(); }

    // The live simulation, as world() and session() show it, and the spare world that holds the
    // active slot while the session has the active world.
    sim::World world_;
    std::optional<sim::EcosystemSession> session_;
    SpareWorld spare_;
    RunnerRecord record_;
    CommandQueue commands_;
    ObserverMaps observed_;
    BackendLog backend_;
    StepMetrics metrics_;
    // The state hash as last taken, with the frame revision (metrics_.step_counter) it belongs to.
    mutable StateHashMemo state_hash_memo_;
    protocol::OverlayField overlay_ = protocol::OverlayField::None;
    RateGate rate_;
    std::map<std::string, std::vector<std::uint8_t>> named_saves_;
    std::map<std::string, SavedFileStamp> named_save_files_;
    std::shared_ptr<SnapshotPublisher> publisher_;
    std::shared_ptr<const RunnerClock> clock_;

    // One step: applies the queue, ticks at most once, audits, builds, samples and publishes.
    //   fresh: compute the frame's planes (else carried over from the previous frame);
    //   bypass_gate: tick without consulting the rate gate; advance: false never ticks;
    //   publish: false for a step of a run before its last, which builds and publishes no frame
    //   (its records and chart sample are the same either way).
    void step_inner(bool fresh, bool bypass_gate, bool advance, bool publish = true);

    // ---- Audits and observer transitions, run by the step ------------------------------
    // Files a draft in the active ledger; a draft without causes gets the subject's latest record.
    causality::CausalId record_audit_action(causality::AuditDraft draft);
    // Audits the new events of the active colony and of every parked colony.
    void record_simulation_events();
    // Audits the food memories the last tick passed between ants (the world's transfer list).
    void audit_food_hint_transfers();
    // Files the events of `events` beyond `cursor`; returns the new cursor. With `fold` set, an
    // ambient food cycle that placed nothing is passed over, and so is every site-wide event
    // (weather, season, ambient food, honeydew) when the colony has no ant left to meet it.
    static std::uint64_t record_event_batch(causality::CausalLedger& ledger,
        const sim::idle::EventLog& events, std::uint64_t cursor, bool fold = true,
        bool colony_has_ants = true);

    // The activity records quote the climate under the ant from the frame's planes, or from
    // `climate` (the world the frame was built from, when the frame carries older planes over).
    // `only` (null: every ant) names the positions of the only ants to visit: the others are
    // known to have kept every value the maps hold of them, and count as seen unchanged.
    void record_activity_transitions(const protocol::FrameSnapshot& frame);
    void record_activity_transitions(const ObservedViews& seen, const ClimateReadings& climate,
        const std::vector<std::uint32_t>* only = nullptr);
    void record_condition_transitions(
        const ObservedViews& seen, const std::vector<std::uint32_t>* only = nullptr);
    void record_observer_transitions(
        const ObservedViews& seen, const std::vector<std::uint32_t>* only = nullptr);
    // Files one record in the ledger of `colony`: ant and brood ids repeat across colonies, so
    // each colony's transitions stay in its own ledger and a why never names another's ant.
    void record_simulation_transition(std::uint32_t colony, std::uint64_t tick, protocol::EntityRef subject,
        std::vector<protocol::EntityRef> related, causality::AuditStage stage, causality::Outcome outcome,
        std::string code, float confidence, std::vector<causality::Factor> factors,
        std::vector<causality::AuditField> fields = {});
    // The active ledger for the active world's colony, a parked colony's own ledger (made when it
    // has none) for a parked one, and the active ledger for an id the site does not hold.
    [[nodiscard]] causality::CausalLedger& colony_ledger(std::uint32_t colony);
    // Refills all but the activity and condition maps from a frame, recording nothing.
    void rebuild_observer_history(const protocol::FrameSnapshot& frame);
    // Refills all ten maps from a frame, recording nothing (a new observed colony).
    void fill_observer_maps(const protocol::FrameSnapshot& frame);

    // The spare world that holds the active slot while the session has the active world (the
    // first step of lend_active_world), as spare_ gives it; a missing one is rebuilt from the
    // active site's seed and audited under `operation` (an owed one is expected, and not audited).
    [[nodiscard]] sim::World take_or_rebuild_ecosystem_placeholder(std::string_view operation);
    // Lends the active world to the session for one call, which takes it by value and answers
    // the world to put back in the active slot: the spare holds that slot for the call alone and
    // is parked again after it. Only with a session; `operation` names the call if the spare has
    // to be rebuilt. While a load's spare is still being built the slot is left empty for the
    // call instead of waiting for it: nothing reads the slot while the session has the world.
    //   lend_active_world("tick_active", [&](sim::World w) { return session_->tick_active(std::move(w)); });
    template <class Call>
    void lend_active_world(std::string_view operation, Call&& call) {
        if (spare_.still_in_making()) {
            sim::World lent = std::move(world_);
            world_ = std::forward<Call>(call)(std::move(lent));
            return;
        }
        sim::World lent = std::exchange(world_, take_or_rebuild_ecosystem_placeholder(operation));
        spare_.park(std::exchange(world_, std::forward<Call>(call)(std::move(lent))));
    }
    // A frame of the state as it now stands, after a colony switch or a load replaced it: one
    // step counted, every observer map refilled from the frame (recording nothing), published.
    void republish();

    ResultSink result_sink_;

    // One envelope from the front of the queue: replay log, the command, its result and audit.
    void apply_envelope(protocol::CommandEnvelope envelope);
    // Remembers an applied food placement or dig marking until the world's tick judges it.
    void await_world_verdict(std::uint64_t sequence, const protocol::TransportCommand& command);
    // After a tick of the active world: a result for each awaited command the world refused.
    // `events_before` is the newest event key before the tick.
    void settle_world_commands(std::uint64_t events_before);
    void refuse_awaited(const AwaitedWorldCommand& awaited, std::string_view reason);
    // Whether the rate gate lets this step tick; updates its accumulator.
    [[nodiscard]] bool gate_allows_tick();
    // One tick of the active world, through the session when there is one.
    void tick_world();
    // A frame of the current state, published with the step counter advanced.
    [[nodiscard]] protocol::SharedFrame build_frame(std::vector<protocol::CommandResult> results,
        const protocol::FrameSnapshot* carry_over, const protocol::FrameSnapshot* previous) const;
    // The transitions from the views of a frame just built from the world; from views written
    // from the world, only for the ants the walk visits, in a step that builds no frame.
    void record_transitions(const ObservedViews& seen);
    void record_world_transitions();
    // The three ant recorders and the two lists, visiting only the ants whose watched values
    // changed when `quick`; then the marks the next walk compares.
    void record_ant_transitions(const ObservedViews& seen, std::span<const AntWatch> watches, bool quick);
};

// The results of every step a runner takes while this lives, in order: for a caller that answers
// for several steps at once (one request). Collectors nest; each ends before the one it hides.
//   StepResults applied(runner);  runner.step_run(3, false);  answer(applied.results());
class StepResults {
public:
    explicit StepResults(NativeRunner& runner) : runner_(runner), outer_(runner.result_sink_.target) {
        runner_.result_sink_.target = &results_;
    }
    ~StepResults() { runner_.result_sink_.target = outer_; }
    StepResults(const StepResults&) = delete;
    StepResults& operator=(const StepResults&) = delete;

    [[nodiscard]] const std::vector<protocol::CommandResult>& results() const { return results_; }

private:
    NativeRunner& runner_;
    std::vector<protocol::CommandResult>* outer_;
    std::vector<protocol::CommandResult> results_;
};

}  // namespace zorvane::app::runner
