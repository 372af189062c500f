/*
 * Gathers, for one frame, the runner values that the read-only cards may use.
 */
#include "app/terminal/card_context.hpp"

#include "app/runner/native_runner.hpp"

#include <optional>

namespace zorvane::app::terminal {

CardContext card_context(const runner::NativeRunner& runner, const protocol::FrameSnapshot& frame,
    const localisation::Localiser& l) {
    // session is null when the runner has none, and setup_mode is empty when the record has no
    // setup.
    return {frame, l, &runner.record().ledger, runner.tick(), runner.record().active_colony,
        runner.record().setup ? std::optional(runner.record().setup->mode) : std::nullopt,
        &runner.record().parked_ledgers, &runner.world().pending_commands,
        runner.session() ? &*runner.session() : nullptr};
}

}  // namespace zorvane::app::terminal
