// The runner's restore: a loaded session put in place of the running one.
#include "app/runner/native_runner.hpp"

#include <utility>

namespace zorvane::app::runner {

void NativeRunner::restore(RestoredSession restored) {
    world = std::move(restored.world);
    session = std::move(restored.session);
    placeholder.reset();
    record = std::move(restored.record);
    commands = CommandQueue{};
    if (!record.replay.commands.empty()) commands.last_sequence = record.replay.commands.back().sequence;
    overlay = protocol::OverlayField::None;
    // Before the rate and the calendar: the restored frame shows the clock as saved.
    republish();
    placeholder = std::move(restored.spare);
    world.site.ticks_per_unit = restored.ticks_per_unit;
    if (restored.calendar) world.site.clock = *restored.calendar;
}

}  // namespace zorvane::app::runner
