// The runner's restore, a loaded session put in place of the running one, and the in-memory save
// slots a load searches first.
#include "app/runner/native_runner.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

void NativeRunner::restore(RestoredSession restored) {
    world_ = std::move(restored.world);
    session_ = std::move(restored.session);
    // The spare world comes from the site seed alone, and nothing reads it before a tick or a
    // colony operation needs the active slot held: one the load did not have built is built then.
    spare_ = session_ ? SpareWorld::from_load(std::move(restored.spare)) : SpareWorld{};
    record_ = std::move(restored.record);
    commands_ = CommandQueue{};
    if (!record_.replay.commands.empty()) commands_.last_sequence = record_.replay.commands.back().sequence;
    overlay_ = protocol::OverlayField::None;
    // Before the rate and the calendar: the restored frame shows the clock as saved.
    republish();
    world_.site.ticks_per_unit = restored.ticks_per_unit;
    if (restored.calendar) world_.site.clock = *restored.calendar;
    // The calendar moved after the restored frame was published: no hash kept for it may answer.
    forget_state_hash();
}

void NativeRunner::keep_named_save(std::string name, std::vector<std::uint8_t> bytes) {
    named_saves_.insert_or_assign(std::move(name), std::move(bytes));
}

void NativeRunner::stamp_named_save(const std::string& name, std::optional<SavedFileStamp> made_from) {
    if (made_from)
        named_save_files_.insert_or_assign(name, *made_from);
    else
        named_save_files_.erase(name);
}

void NativeRunner::drop_named_save(const std::string& name) {
    named_save_files_.erase(name);
    named_saves_.erase(name);
}

}  // namespace zorvane::app::runner
