#pragma once
// The terminal beside the runner: what the command line remembers between lines (editor, notebook,
// pending setup, settings, legend, command sequence, the log of queued submissions) and the one way
// a line gets answered, as a card or as a world command queued on the runner.
//   TerminalBridge bridge = TerminalBridge::with_save_dir(dir);
//   TerminalSubmission s = bridge.submit_line(runner, "food 10,5", protocol::CommandSource::Terminal);
// The bridge never holds the runner: every call is handed it and may replace it (`setup start`).
// A submission never fails as a call; every failure is a card.
#include "app/desktop/environment.hpp"
#include "app/localisation/localiser.hpp"
#include "app/terminal/settings_card.hpp"
#include "terminal_ui/accessibility_settings.hpp"
#include "terminal_ui/command_editor.hpp"
#include "terminal_ui/notebook.hpp"
#include "terminal_ui/result_card.hpp"
#include "protocol/command_records.hpp"
#include "sim/world/setup.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::app::terminal {

// One answered line: the card, and the runner's answer when the line was offered to it as a world
// command.
struct TerminalSubmission {
    terminal_ui::ResultCard card;
    std::optional<protocol::CommandResult> queued;
    // The ticks the line itself moved the world (an `advance`), before any step its caller runs.
    std::uint64_t ticks_advanced = 0;
    // Why a world command could not be offered to the queue at all, in the catalogue's words: the
    // card tells it, and `settle` tells it again once steps have followed.
    std::optional<std::string> not_applied_reason = std::nullopt;
    // Whether `settle` wrote a body that already tells the ticks the steps after the line ran.
    bool tells_ticks_after = false;
    friend bool operator==(const TerminalSubmission&, const TerminalSubmission&) = default;
};

struct TerminalBridge {
    terminal_ui::CommandEditor editor;
    // Submissions the runner accepted whose envelope is still in its queue, oldest first. While one
    // is here, starting a world and changing the colony portfolio wait; an entry leaves once a step
    // has applied or refused its envelope (checked at the start of every submission).
    std::deque<TerminalSubmission> submissions;
    terminal_ui::Notebook notebook;
    localisation::Localiser localiser;
    std::optional<std::filesystem::path> save_dir;
    std::optional<sim::WorldSetup> pending_setup;  // edited by `setup`, started by `setup start`
    AutostartState autostart;
    terminal_ui::AccessibilitySettings accessibility;
    std::uint64_t next_sequence = 1;  // of the next envelope built; saturates
    bool legend_visible = false;
    DesktopEnvironment environment;       // where the autostart entry lives
    std::ostream* diagnostics = nullptr;  // where a failed autostart change is also told; none: nowhere

    // The process's catalogues, environment and autostart state; diagnostics to standard error.
    [[nodiscard]] static TerminalBridge create();
    [[nodiscard]] static TerminalBridge with_save_dir(std::filesystem::path save_dir);
    // A bridge on given parts (tests): the autostart state is read from `environment`.
    [[nodiscard]] static TerminalBridge from_parts(
        localisation::Localiser localiser, DesktopEnvironment environment, std::ostream& diagnostics);

    // Answers the editor's current line; `source` goes into every envelope built.
    TerminalSubmission submit_with_source(runner::NativeRunner& runner, protocol::CommandSource source);
    // Empties the editor, types `line` into it as one edit of its own and submits it: the way a
    // client that sends whole lines enters the terminal.
    TerminalSubmission submit_line(
        runner::NativeRunner& runner, std::string_view line, protocol::CommandSource source);

    // The submission once the steps after it have run (`results`, in order): a world command that
    // the queue or the world refused is told as refused, never as queued. A served Real world's
    // step (`real_world_step`) applies the queue without ticking: a command that took effect then
    // says it was applied, and one the world takes only at a tick (`waits_for_world`) says it waits.
    // A refusal, or a command that could not be offered, after which those steps moved the world
    // `ticks_after` ticks says so in place of its claim that nothing changed (`tells_ticks_after`);
    // any other card is left to the caller, which knows whether the call failed.
    [[nodiscard]] TerminalSubmission settle(TerminalSubmission submission,
        std::span<const protocol::CommandResult> results, bool real_world_step, bool waits_for_world,
        std::uint64_t ticks_after) const;

    // Forgets the submissions whose envelope the runner's queue no longer holds.
    void drop_settled_submissions(const runner::NativeRunner& runner);
};

}  // namespace zorvane::app::terminal
