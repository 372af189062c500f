#pragma once
// What the terminal's read-only cards may look at: the one frame loaded for the call, a few
// runner values and the bridge's localiser. The bridge fills it once per submitted line.
//   const CardContext ctx = card_context(runner, *frame, bridge.localiser);
//   terminal_ui::ResultCard card = query_card(query, ctx);
// Everything is borrowed and read only; the context must not outlive the frame, the ledger or
// the localiser it names. Cards read `frame` alone, except the why card (the ledgers, live tick,
// the worlds' pending commands) and explain (ledger).
#include "app/localisation/localiser.hpp"
#include "causality/ledger.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/world/setup.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::sim {
struct EcosystemSession;
namespace world {
struct Command;
}
}  // namespace zorvane::sim

namespace zorvane::app::terminal {

struct CardContext {
    const protocol::FrameSnapshot& frame;  // published by the runner's last step
    const localisation::Localiser& localiser;
    const causality::CausalLedger* ledger = nullptr;  // the active colony's; null when it has none
    std::uint64_t live_tick = 0;                      // the live world's tick, newer than the frame's
    std::uint32_t active_colony = 0;
    std::optional<sim::WorldMode> setup_mode;  // absent for a world built without a setup
    // The other colonies' ledgers on the site, by colony id; null when there are none.
    const std::map<std::uint32_t, causality::CausalLedger>* other_ledgers = nullptr;
    // What the active world takes at the start of its next tick, and the session whose parked
    // colonies hold their own: a food placement or dig marking handed to a world waits while its
    // command is there. Null when there are none.
    const std::vector<sim::world::Command>* pending_commands = nullptr;
    const sim::EcosystemSession* session = nullptr;
};

// What a card may read of the runner, around a frame the caller holds for the call.
[[nodiscard]] CardContext card_context(const runner::NativeRunner& runner,
    const protocol::FrameSnapshot& frame, const localisation::Localiser& localiser);

}  // namespace zorvane::app::terminal
