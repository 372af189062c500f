// The step: commands, the gated tick, audits, the frame, the chart sample, transitions and
// publication; the offline catch-up, which publishes without applying commands; and the
// republication after a switch or a load replaced the runner's state.
#include "app/frames/frame_builder.hpp"
#include "app/runner/history_window.hpp"
#include "app/runner/native_runner.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_fields.hpp"
#include "core/memory.hpp"
#include "core/saturating.hpp"

#include <span>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

bool NativeRunner::gate_allows_tick() {
    rate_.accumulator = static_cast<std::uint8_t>(rate_.accumulator + rate_.numerator);
    if (rate_.accumulator < rate_.denominator) return false;
    if (rate_.denominator != 0)
        rate_.accumulator = static_cast<std::uint8_t>(rate_.accumulator % rate_.denominator);
    return true;
}

void NativeRunner::tick_world() {
    if (!session_) {
        world_.tick_with_scope(true, true);
        return;
    }
    // The session ticks the active world by value.
    lend_active_world(
        "tick_active", [this](sim::World active) { return session_->tick_active(std::move(active)); });
}

protocol::SharedFrame NativeRunner::build_frame(std::vector<protocol::CommandResult> results,
    const protocol::FrameSnapshot* carry_over, const protocol::FrameSnapshot* previous) const {
    return std::make_shared<const protocol::FrameSnapshot>(snapshot_from_world(world_,
        session_ ? &*session_ : nullptr, metrics_.step_counter, std::move(results), carry_over, previous));
}

namespace {

// The climate of the world itself: equal to a fresh frame's planes at every tile of the
// playable area, and still current when the frame carries older planes over.
ClimateReadings climate_of(const sim::World& world) {
    const sim::EnvironmentalFields& f = world.site.fields;
    return {f.oxygen, f.carbon_dioxide, f.organic_load, f.microbial_pressure, sim::WORLD_W};
}

}  // namespace

void NativeRunner::record_ant_transitions(
    const ObservedViews& seen, std::span<const AntWatch> watches, bool quick) {
    const std::vector<std::uint32_t>* only = quick ? &observed_.changed : nullptr;
    record_activity_transitions(seen, climate_of(world_), only);
    record_condition_transitions(seen, only);
    record_observer_transitions(seen, only);
    keep_marks(observed_, watches, quick);
}

void NativeRunner::record_transitions(const ObservedViews& seen) {
    std::vector<AntWatch>& watches = observed_.views.watches;
    watches.clear();
    for (const protocol::AntView& a : seen.ants) watches.push_back(ant_watch(a));
    record_ant_transitions(seen, watches, pick_changed_ants(observed_, watches));
}

void NativeRunner::record_world_transitions() {
    // Only the ants the walk visits need their whole views.
    const sim::EcosystemSession* parked = session_ ? &*session_ : nullptr;
    ObservedViewBuffers& buffers = observed_.views;
    watch_ants(world_, parked, buffers.watches);
    const bool quick = pick_changed_ants(observed_, buffers.watches);
    const ObservedViews seen = observed_views(world_, parked, buffers, quick ? &observed_.changed : nullptr);
    record_ant_transitions(seen, buffers.watches, quick);
}

void NativeRunner::step_inner(bool fresh, bool bypass_gate, bool advance, bool publish) {
    forget_state_hash();
    const RunnerClock& c = *clock_;
    const auto start = c.monotonic();
    const auto commands_start = c.monotonic();
    commands_.last_results.clear();
    while (!commands_.queue.empty()) {
        protocol::CommandEnvelope envelope = std::move(commands_.queue.front());
        commands_.queue.pop_front();
        apply_envelope(std::move(envelope));
    }
    const auto commands_end = c.monotonic();

    const bool ticks = advance && (bypass_gate || gate_allows_tick());
    std::chrono::nanoseconds simulation{};
    const std::uint64_t events_before = world_.events.empty() ? 0 : world_.events.back().key;
    if (ticks) {
        const auto tick_start = c.monotonic();
        tick_world();
        simulation = elapsed_between(tick_start, c.monotonic());
    }

    const auto events_start = c.monotonic();
    // The transfer list is the last tick's: a step that did not tick has nothing new there.
    if (ticks) {
        audit_food_hint_transfers();
        settle_world_commands(events_before);
    }
    record_simulation_events();
    const auto events_end = c.monotonic();

    metrics_.step_counter = core::sat_add(metrics_.step_counter, std::uint64_t{1});

    // One sample per tick on the hour: a paused or slowed world standing on one takes no more.
    // A step of a run that publishes no frame reads the sample from the world, as a frame shows it.
    const std::uint64_t tick = world_.site.tick;
    const bool sample_due = tick % kSampleInterval == 0 &&
                            (record_.history.hours.empty() || record_.history.hours.back().tick != tick);

    const auto frame_start = c.monotonic();
    protocol::SharedFrame previous;
    protocol::SharedFrame frame;
    if (publish) {
        previous = publisher_->load();
        frame = build_frame(commands_.last_results, fresh ? nullptr : previous.get(), previous.get());
    }
    const auto frame_end = c.monotonic();

    if (sample_due) {
        record_.history.record(
            frame ? sample_from_frame(*frame)
                  : sample_from_reading(chart_reading(world_, session_ ? &*session_ : nullptr)));
    }

    const auto transitions_start = c.monotonic();
    if (frame) {
        record_transitions(observed_views(*frame));
    } else {
        // Nobody reads a frame between the steps of a run: the recorders read the same views
        // written from the world.
        record_world_transitions();
    }
    keep_history_window(record_);
    const auto transitions_end = c.monotonic();

    const std::uint64_t entities =
        frame ? frame->ants.size() + frame->brood.size() + frame->items.size()
              : observed_.views.watches.size() + observed_.views.brood.size() + observed_.views.items.size();
    const auto publication_start = c.monotonic();
    if (frame) publisher_->publish(std::move(frame));
    const auto publication_end = c.monotonic();
    previous.reset();

    if (result_sink_.target != nullptr)
        result_sink_.target->insert(
            result_sink_.target->end(), commands_.last_results.begin(), commands_.last_results.end());

    metrics_.timings.snapshot_entities = entities;
    metrics_.timings.causal_records = record_.ledger.durable_record_count();
    metrics_.timings.command_apply = elapsed_between(commands_start, commands_end);
    metrics_.timings.simulation = simulation;
    metrics_.timings.event_record = elapsed_between(events_start, events_end);
    metrics_.timings.snapshot_build = elapsed_between(frame_start, frame_end);
    metrics_.timings.activity_record = elapsed_between(transitions_start, transitions_end);
    metrics_.timings.publication = elapsed_between(publication_start, publication_end);
    metrics_.timings.total = elapsed_between(start, c.monotonic());
}

void NativeRunner::step_run(std::uint64_t steps, bool bypass_gate) {
    for (std::uint64_t i = 0; i < steps; ++i) {
        const bool last = i + 1 == steps;
        step_inner(last, bypass_gate, true, last);
    }
    // Thousands of ticks churn through records, events and frames, and the allocator keeps the
    // pages they freed resident for good: a long-lived server would hold far more than the
    // session it runs. Giving them back costs milliseconds, against seconds of ticks.
    if (steps >= kGiveBackAfterSteps) core::return_free_memory();
}

sim::idle::OfflineReport NativeRunner::apply_offline(
    double elapsed_ms, std::vector<sim::ObservedWeatherHour> observed) {
    // Even a catch-up of no whole hour passes the world through the session, unpublished.
    forget_state_hash();
    world_.site.observed_weather = std::move(observed);
    sim::idle::OfflineReport report;
    if (!session_) {
        report = sim::idle::apply_offline(world_, elapsed_ms);
    } else if (sim::idle::offline_hours(elapsed_ms, world_.site.ticks_per_unit) != 0) {
        // Less than an hour moves nothing, and needs no spare to hold the active slot.
        lend_active_world("apply_offline", [&](sim::World active) {
            auto [caught_up, session_report] = session_->apply_offline(std::move(active), elapsed_ms);
            report = session_report;
            return std::move(caught_up);
        });
    }
    // The observations served the catch-up alone.
    world_.site.observed_weather.clear();
    if (report.hours == 0) return report;

    commands_.last_results.clear();
    record_simulation_events();
    metrics_.step_counter = core::sat_add(metrics_.step_counter, std::uint64_t{1});
    protocol::SharedFrame frame = build_frame({}, nullptr, nullptr);
    record_transitions(observed_views(*frame));
    publisher_->publish(std::move(frame));
    return report;
}

void NativeRunner::republish() {
    forget_state_hash();
    metrics_.step_counter = core::sat_add(metrics_.step_counter, std::uint64_t{1});
    protocol::SharedFrame frame = build_frame({}, nullptr, nullptr);
    fill_observer_maps(*frame);
    publisher_->publish(std::move(frame));
}

}  // namespace zorvane::app::runner
