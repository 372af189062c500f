#pragma once
// The `save` and `load` card: stores the session under a slot name, or replaces it with the one a
// slot holds, and answers in the catalogue's words.
//   if (auto card = persistence_card(cmd, canonical, runner, {bridge.notebook, ...})) ...
// nullopt means the command is neither. The card carries the command's canonical text as the
// editor wrote it. The English failure texts go only to the runner's backend log; the card
// names a reason class.
#include "app/desktop/environment.hpp"
#include "app/localisation/localiser.hpp"
#include "app/persistence/save_slots.hpp"
#include "terminal_ui/notebook.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::app::terminal {

struct PersistenceCardInputs {
    terminal_ui::Notebook& notebook;  // the bridge's; saved, and replaced by a load
    std::uint64_t& next_sequence;     // the bridge's; a load only raises it
    const std::optional<std::filesystem::path>& save_dir;
    bool submissions_pending = false;  // the bridge still waits on a queued command of its own
    const DesktopEnvironment& environment;
    const localisation::Localiser& localiser;
    std::ostream* diagnostics = nullptr;
    // The largest container a save may leave in a slot; its oldest history gives way to fit.
    std::uint64_t slot_bytes = persistence::kSlotFileLimitBytes;
};

[[nodiscard]] std::optional<terminal_ui::ResultCard> persistence_card(const command::Command& command,
    std::string_view canonical, runner::NativeRunner& runner, const PersistenceCardInputs& in);

// The reason a load-failure card gives for an error text: an unsupported version (with the
// number the text names), corrupt data, a name the slot-name rules refuse (in the words a save
// uses), or unreadable data.
[[nodiscard]] std::string load_error_reason(const localisation::Localiser& localiser, std::string_view error);

}  // namespace zorvane::app::terminal
