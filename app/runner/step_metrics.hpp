#pragma once
// What the runner's steps measure: how many frames it has published (each frame's revision)
// and how long each phase of the last step took.
//   for_each_phase(runner.metrics().timings, [](std::string_view name, auto d) { print(name, d); });
// The durations come from the runner's monotonic clock and are never saved; a step that did
// not tick measures no simulation time.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace zorvane::app::runner {

// What the last step measured; durations from the monotonic clock.
struct StepTimings {
    std::uint64_t snapshot_entities = 0;  // ant, brood and item views of the new frame
    std::uint64_t causal_records = 0;     // archived plus durable records of the active ledger
    std::chrono::nanoseconds command_apply{};
    std::chrono::nanoseconds simulation{};  // zero for a step that did not tick
    std::chrono::nanoseconds event_record{};
    std::chrono::nanoseconds snapshot_build{};
    std::chrono::nanoseconds activity_record{};
    std::chrono::nanoseconds publication{};
    std::chrono::nanoseconds total{};
    friend constexpr bool operator==(const StepTimings&, const StepTimings&) = default;
};

// The timed phases of a step in the order it runs them, then the total, each with the name the
// metrics give it (before the unit): f(name, duration). The one list of them.
template <class Timings, class F>  // StepTimings, const or not
void for_each_phase(Timings& t, F&& f) {
    // Names every member: a new one stops the build here until it is listed or left out.
    auto& [snapshot_entities, causal_records, command_apply, simulation, event_record, snapshot_build,
        activity_record, publication, total] = t;
    f(std::string_view("commandApply"), command_apply);
    f(std::string_view("simulation"), simulation);
    f(std::string_view("eventRecord"), event_record);
    f(std::string_view("snapshotBuild"), snapshot_build);
    f(std::string_view("activityRecord"), activity_record);
    f(std::string_view("publication"), publication);
    f(std::string_view("total"), total);
}

// Written by every publication (the step, the catch-up, colony operations, a load) and read by
// the frame builder, which stamps step_counter on the frame as its revision, and by the
// performance tools and the profile, which read the timings.
struct StepMetrics {
    std::uint64_t step_counter = 0;  // frames published since construction, saturating
    StepTimings timings;
};

}  // namespace zorvane::app::runner
