// The runner's restore: a loaded session put in place of the running one.
#include "app/runner/native_runner.hpp"

#include <utility>

namespace zorvane::app::runner {

void NativeRunner::restore(RestoredSession restored) {
    world = std::move(restored.world);
    session = std::move(restored.session);
    // The spare world comes from the site seed alone, and nothing reads it before a tick or a
    // colony operation needs the active slot held: one the load did not build is built then.
    placeholder = session ? std::move(restored.spare) : std::nullopt;
    spare_owed = session.has_value() && !placeholder;
    record = std::move(restored.record);
    commands = CommandQueue{};
    if (!record.replay.commands.empty()) commands.last_sequence = record.replay.commands.back().sequence;
    overlay = protocol::OverlayField::None;
    // Before the rate and the calendar: the restored frame shows the clock as saved.
    republish();
    world.site.ticks_per_unit = restored.ticks_per_unit;
    if (restored.calendar) world.site.clock = *restored.calendar;
    // The calendar moved after the restored frame was published: no hash kept for it may answer.
    forget_state_hash();
}

}  // namespace zorvane::app::runner
