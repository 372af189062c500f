/*
 * Answers one terminal line: it is parsed, sent through a fixed chain of card builders, and, if no
 * builder claims it, queued on the runner as a world command. `submit_line` clears the editor and
 * types the line into it. `submit_with_source` first drops logged submissions whose envelopes have
 * left the runner's queue, then parses the line and hands the command to a short-lived `Answer`
 * that borrows both the bridge and the runner. `Answer` may replace the caller's runner and empty
 * the notebook. It logs each world command the runner accepted in `submissions`, and those entries
 * hold back world starts and portfolio changes. Once the caller's steps have run, it passes the
 * submission to `settle`, which rewrites the card from the step results and the ticks that
 * followed.
 */
#include "app/terminal/terminal_bridge.hpp"

#include "app/localisation/localised_errors.hpp"
#include "app/runner/dig_mark_notes.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/terminal/card_context.hpp"
#include "app/terminal/colony_card.hpp"
#include "app/terminal/legend_card.hpp"
#include "app/terminal/notebook_card.hpp"
#include "app/terminal/persistence_card.hpp"
#include "app/terminal/presentation_card.hpp"
#include "app/terminal/settings_card.hpp"
#include "app/terminal/setup_card.hpp"
#include "app/terminal/why_card.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"
#include "command/transport.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace zorvane::app::terminal {
namespace {

using runner::NativeRunner;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// Where a Real-mode setup edit reads its start: the clock of the runner the line is submitted to.
class RunnerSetupClock final : public SetupClock {
public:
    // Holds only a reference, so the runner's clock must outlive this adapter; `offer_to_setup`
    // builds one on its stack for a single `setup_card` call.
    explicit RunnerSetupClock(const runner::RunnerClock& clock) : clock_(clock) {}
    // Reads the start tick from the runner's clock at the moment the setup card asks, not when the
    // adapter was built.
    [[nodiscard]] std::uint64_t real_world_start_tick() const override {
        return runner::real_world_start_tick(clock_);
    }

private:
    const runner::RunnerClock& clock_;
};

// One submitted line that parsed, from its command to its answer.
struct Answer {
    // Every member is a reference borrowed for one call: `submit_with_source` builds an `Answer`
    // as a temporary and drops it when `run` returns. `start_world` assigns through `runner`, so
    // the caller's runner object is the one replaced.
    TerminalBridge& bridge;
    NativeRunner& runner;
    protocol::CommandSource source;
    const command::Command& command;
    // The canonical form of the submitted line; `card` attaches it to every card built here, so
    // each answer echoes the line it answers.
    const std::string& canonical;

    [[nodiscard]] const localisation::Localiser& l() const { return bridge.localiser; }

    // The title comes from the catalogue and the body is given ready-made, for cards whose body
    // needs values formatted into it.
    [[nodiscard]] ResultCard card(
        std::string_view title_key, std::string body, ResultSeverity severity) const {
        return {std::string(l().text(title_key)), std::move(body), canonical, severity};
    }
    // Both title and body are plain catalogue texts, for fixed messages such as the Real-mode
    // locks.
    [[nodiscard]] ResultCard card_of(
        std::string_view title_key, std::string_view body_key, ResultSeverity severity) const {
        return card(title_key, std::string(l().text(body_key)), severity);
    }

    // The order of these checks is fixed. A rewritten `colony add` never reaches `colony_card`: if
    // the setup card does not claim it, the answer is "unavailable". A `why` that `why_card`
    // declines falls through, and a subject with no transport form ends up "not applied". Settings
    // and legend are always answered here. Only `world_command` can produce a submission with
    // `queued` set.
    [[nodiscard]] TerminalSubmission run() {
        if (const std::optional<command::Command> rival = rival_add_for_colony_add(command)) {
            if (auto out = offer_to_setup(*rival)) return {std::move(*out), std::nullopt};
            return {colony_add_unavailable_card(command, l()), std::nullopt};
        }
        if (const auto* why = std::get_if<command::Command::Why>(&command.form)) {
            // The why card reads the latest frame the runner has published, so it answers from
            // what was last shown, not from state stepped since then.
            const protocol::SharedFrame frame = runner.publisher().load();
            if (auto answered = why_card(*why, card_context(runner, *frame, l()))) {
                return {std::move(*answered), std::nullopt};
            }
        }
        if (const auto* settings = std::get_if<command::Command::Settings>(&command.form)) {
            // A stream with a null buffer sets badbit and discards everything written to it; it
            // stands in when the bridge has no diagnostics stream.
            std::ostream discard(nullptr);
            std::ostream& diagnostics = bridge.diagnostics != nullptr ? *bridge.diagnostics : discard;
            return {settings_card(*settings,
                        {bridge.accessibility, bridge.autostart, bridge.environment, l(), diagnostics}),
                std::nullopt};
        }
        if (const auto* legend = std::get_if<command::Command::Legend>(&command.form)) {
            return {legend_card(*legend, bridge.legend_visible, l()), std::nullopt};
        }
        // Anything no builder claims is treated as a world command.
        if (auto claimed = card_builders()) return {std::move(*claimed), std::nullopt};
        return world_command();
    }

    // The builders in their fixed order; the first that claims the command answers it.
    [[nodiscard]] std::optional<ResultCard> card_builders() {
        // Setup goes first, so `setup ...` lines never reach persistence, colony, notebook or
        // presentation.
        if (auto out = offer_to_setup(command)) return out;
        // Persistence receives the notebook and the next sequence, and whether any accepted
        // submission is still logged, so that a save or load can take that into account.
        if (auto out = persistence_card(command, canonical, runner,
                {bridge.notebook, bridge.next_sequence, bridge.save_dir, !bridge.submissions.empty(),
                    bridge.environment, l(), bridge.diagnostics})) {
            return out;
        }
        // Colony changes wait only for queued commands that change world state (see
        // `world_changes_pending`); a queued overlay or follow does not hold them back.
        if (auto out = colony_card(command, runner, world_changes_pending(), l())) return out;
        if (auto out = notebook_card(command, {bridge.notebook, runner.record().active_colony, l()}))
            return out;
        if (auto out = presentation_card(command, runner, l())) {
            const auto* query = std::get_if<command::Command::Query>(&command.form);
            // A query whose pipeline asks to pin its result is recorded in the notebook through
            // `pin_query_result`; the same query a second time is told it is already retained and
            // is not added again.
            if (query != nullptr && query_pins_result(*query)) {
                return pin_query_result(std::move(*out), bridge.notebook, l());
            }
            return out;
        }
        return std::nullopt;
    }

    // A logged submission whose queued envelope would change world state.
    [[nodiscard]] bool world_changes_pending() const {
        // A submission counts only while its own envelope is still in the queue and that
        // envelope's command changes world state. This walks every logged submission against every
        // queued envelope.
        const auto& queue = runner.commands().queue;
        return std::any_of(
            bridge.submissions.begin(), bridge.submissions.end(), [&](const TerminalSubmission& s) {
                return std::any_of(queue.begin(), queue.end(), [&](const protocol::CommandEnvelope& e) {
                    return s.queued && e.sequence == s.queued->sequence && changes_world_state(e.command);
                });
            });
    }

    [[nodiscard]] std::optional<ResultCard> offer_to_setup(const command::Command& setup) {
        // The adapter reads the clock of the current runner, dereferenced from `runner.clock()`,
        // for the length of this one `setup_card` call.
        const RunnerSetupClock clock(*runner.clock());
        // Broader than `world_changes_pending`: any logged submission, or any envelope in the
        // queue, even one the bridge never logged, keeps a world start waiting.
        const bool pending = !bridge.submissions.empty() || !runner.commands().queue.empty();
        std::optional<SetupCardOutcome> out = setup_card(setup, {bridge.pending_setup, clock, l(), pending});
        if (!out) return std::nullopt;
        // A setup outcome is either a finished card or a request to start a world; only the
        // request goes on to build a runner.
        if (auto* answered = std::get_if<ResultCard>(&out->answer)) return std::move(*answered);
        return start_world(std::get<WorldStartRequest>(out->answer));
    }

    // A new runner on the request's setup replaces the old one, which stays on a refusal.
    [[nodiscard]] ResultCard start_world(const WorldStartRequest& request) {
        // The new runner is built on the current runner's clock. Until it builds successfully,
        // nothing in the bridge or the runner has been touched.
        std::expected<NativeRunner, runner::RunnerSetupError> built =
            NativeRunner::from_setup(request.setup, runner.clock());
        // On a refusal the old runner and the notebook stay exactly as they were; the card carries
        // the setup error in the catalogue's words.
        if (!built) {
            return world_start_rejected_card(
                request, localisation::localised_runner_setup_error(l(), built.error()), l());
        }
        // Told after the start: what stood here before, which nothing else will show again.
        const std::uint64_t old_tick = runner.tick();
        const std::uint64_t old_colonies = runner.colonies().size();
        // A runner whose record has no setup is the start-up world; otherwise its mode picks the
        // Real or the Sandbox wording.
        const std::string_view old_mode = !runner.record().setup   ? "terminal.world_started_replaced_startup"
                                          : runner.is_real_world() ? "wizard.summary.mode_real"
                                                                   : "wizard.summary.mode_sandbox";
        // Move-assigns through the reference, replacing the caller's runner. `next_sequence` is
        // left alone, so envelope sequences keep rising across worlds.
        runner = std::move(*built);
        // Pins refer to the world that was just replaced, so the notebook starts empty.
        bridge.notebook = {};
        ResultCard card = world_started_card(request, l());
        card.body += '\n';
        // The plural form is chosen by the old colony count, e.g. 1 gives "… at tick 0 with 1
        // colony."
        card.body += l().plural("terminal.world_started_replaced", old_colonies,
            {{"mode", l().text(old_mode)}, {"tick", l().integer(old_tick)},
                {"colonies", l().integer(old_colonies)}});
        // Only a Real world gets the extra line explaining that it does not advance when served
        // here.
        if (runner.is_real_world()) {
            card.body += '\n';
            card.body += l().text("terminal.world_started_real_served");
        }
        return card;
    }

    // The Real-mode locks are checked before anything is queued, so a locked command uses no
    // sequence and leaves the queue untouched. A runner built without a setup is not Real and
    // queues `time` and `weather` as usual.
    [[nodiscard]] TerminalSubmission world_command() {
        const bool advance = std::holds_alternative<command::Command::Advance>(command.form);
        if (runner.is_real_world()) {
            if (std::holds_alternative<command::Command::Weather>(command.form) ||
                std::holds_alternative<command::Command::Time>(command.form)) {
                return {card_of("terminal.real_mode_locked", "terminal.real_mode_weather_locked",
                            ResultSeverity::Error),
                    std::nullopt};
            }
            if (advance) {
                return {card_of("terminal.real_mode_locked", "terminal.real_mode_advance_locked",
                            ResultSeverity::Error),
                    std::nullopt};
            }
        }
        if (advance) {
            // An `advance` is never queued or logged; its tick count goes back in `ticks_advanced`
            // for the caller to account for.
            const std::uint32_t ticks = std::get<command::Command::Advance>(command.form).ticks;
            return {advance_card(ticks), std::nullopt, ticks};
        }
        return queue_transport();
    }

    // Exact steps, the rate gate bypassed; only the last builds its frame's planes afresh.
    [[nodiscard]] ResultCard advance_card(std::uint32_t ticks) {
        // The steps run synchronously before the card is built, so `runner.tick()` below already
        // includes them, e.g. tick 10 and `advance 3` report current tick 13.
        runner.step_run(ticks, true);
        // One tick is told in the singular; the catalogue has no plural family to spare for it.
        return card("terminal.time_advanced",
            l().format(ticks == 1 ? "terminal.time_advanced_one_body" : "terminal.time_advanced_body",
                {{"ticks", l().integer(ticks)}, {"current_tick", l().integer(runner.tick())}}),
            ResultSeverity::Success);
    }

    [[nodiscard]] TerminalSubmission queue_transport() {
        // Conversion fails for commands that have no simulation operation, such as `why brood x1`.
        std::expected<protocol::TransportCommand, command::TransportError> transport =
            command::to_transport(command);
        if (!transport) {
            std::string reason = localisation::localised_transport_error(l(), transport.error());
            ResultCard answer = card("terminal.command_not_applied",
                l().format("terminal.command_not_applied_body", {{"command", canonical}, {"reason", reason}}),
                ResultSeverity::Error);
            // The reason is kept as `not_applied_reason` so that `settle` can restate it once
            // later steps have moved the world. No sequence is used.
            return {std::move(answer), std::nullopt, 0, std::move(reason)};
        }
        // The envelope is stamped with the bridge's next sequence and the tick at which it was
        // issued.
        protocol::CommandEnvelope envelope{
            bridge.next_sequence, runner.tick(), source, std::move(*transport)};
        // At the maximum the counter stays put, so the next envelope repeats that sequence and the
        // runner refuses it with `RejectedSequence`.
        if (bridge.next_sequence != std::numeric_limits<std::uint64_t>::max()) ++bridge.next_sequence;
        protocol::CommandResult result = runner.enqueue(std::move(envelope));
        // `Applied` here means the runner took the envelope into its queue; what the world does
        // with it shows up later in step results that `settle` reads.
        const bool applied = result.code == protocol::CommandResultCode::Applied;
        TerminalSubmission out{
            applied
                ? card_of("terminal.command_queued", "terminal.command_queued_body", ResultSeverity::Success)
                : card_of("terminal.command_rejected", "terminal.command_rejected_sequence_body",
                      ResultSeverity::Error),
            std::move(result)};
        // Only envelopes the runner accepted are logged (as a copy of the returned submission); a
        // refused one never holds back a world start.
        if (applied) bridge.submissions.push_back(out);
        return out;
    }
};

}  // namespace

// Builds the bridge through `from_parts`, so the autostart state is read the same way as in tests.
TerminalBridge TerminalBridge::create() {
    return from_parts(
        localisation::Localiser::load(std::nullopt), DesktopEnvironment::from_process(), std::cerr);
}

// `save_dir` is set only here; a bridge from `create` or `from_parts` has none.
TerminalBridge TerminalBridge::with_save_dir(std::filesystem::path save_dir) {
    TerminalBridge bridge = create();
    bridge.save_dir = std::move(save_dir);
    return bridge;
}

TerminalBridge TerminalBridge::from_parts(
    localisation::Localiser localiser, DesktopEnvironment environment, std::ostream& diagnostics) {
    TerminalBridge bridge;
    bridge.localiser = std::move(localiser);
    bridge.environment = std::move(environment);
    // Only the address is stored, so the stream must outlive the bridge.
    bridge.diagnostics = &diagnostics;
    // Reads from the bridge's own copy, because the parameter has already been moved from.
    bridge.autostart = AutostartState::read(bridge.environment);
    return bridge;
}

// An entry is erased once no queued envelope carries its sequence, whether the step applied it or
// refused it; an entry without `queued` is erased as well.
void TerminalBridge::drop_settled_submissions(const NativeRunner& runner) {
    std::erase_if(submissions, [&runner](const TerminalSubmission& s) {
        return std::none_of(runner.commands().queue.begin(), runner.commands().queue.end(),
            [&s](
                const protocol::CommandEnvelope& e) { return s.queued && e.sequence == s.queued->sequence; });
    });
}

TerminalSubmission TerminalBridge::settle(TerminalSubmission submission,
    std::span<const protocol::CommandResult> results, bool real_world_step, bool waits_for_world,
    std::uint64_t ticks_after) const {
    terminal_ui::ResultCard& card = submission.card;
    // A card that claims nothing changed makes that claim of the command alone once steps moved the
    // world after it, and then tells those ticks itself; every other failed call is told them where
    // the caller judges it failed.
    const std::string ticks = localiser.integer(ticks_after);
    // A card that could not be offered keeps its original body when no tick followed it. Either
    // way it returns before the step results are read.
    if (submission.not_applied_reason) {
        if (ticks_after != 0) {
            card.body = localiser.plural("terminal.command_not_applied_ticked_body", ticks_after,
                {{"command", card.canonical.value_or(std::string())},
                    {"reason", *submission.not_applied_reason}, {"ticks", ticks}});
            submission.tells_ticks_after = true;
        }
        return submission;
    }
    // Parse errors, cards from builders and envelopes the runner refused at enqueue are returned
    // untouched; only accepted world commands go on to be judged against the results.
    if (!submission.queued || submission.queued->code != protocol::CommandResultCode::Applied) {
        return submission;
    }
    const std::uint64_t sequence = submission.queued->sequence;
    // Any non-`Applied` result for this sequence counts as a refusal, even if an `Applied` result
    // for the same sequence came earlier, e.g. "placement queued" followed by the world's refusal.
    const auto refused =
        std::find_if(results.begin(), results.end(), [sequence](const protocol::CommandResult& r) {
            return r.sequence == sequence && r.code != protocol::CommandResultCode::Applied;
        });
    if (refused != results.end()) {
        card.title = std::string(localiser.text("terminal.command_rejected"));
        const std::string command = card.canonical.value_or(std::string());
        // The tick count decides the wording: 0 gives "No world state has changed.", and 10000
        // gives the plural form "advanced the world 10,000 ticks."
        card.body = ticks_after == 0
                        ? localiser.format("terminal.command_refused_body",
                              {{"command", command}, {"reason", refused->message}})
                        : localiser.plural("terminal.command_refused_ticked_body", ticks_after,
                              {{"command", command}, {"reason", refused->message}, {"ticks", ticks}});
        card.severity = ResultSeverity::Error;
        submission.tells_ticks_after = ticks_after != 0;
    } else if (waits_for_world) {
        card.body = std::string(localiser.text("terminal.command_waiting_real_body"));
        card.severity = ResultSeverity::Warning;
    } else if (real_world_step &&
               std::any_of(results.begin(), results.end(), [sequence](const protocol::CommandResult& r) {
                   return r.sequence == sequence && r.code == protocol::CommandResultCode::Applied;
               })) {
        // Nothing ticks after it: "queued for the next simulation tick" would promise a tick that
        // never comes for a change the world already shows.
        card.title = std::string(localiser.text("terminal.command_applied"));
        card.body = std::string(localiser.text("terminal.command_applied_real_body"));
    }
    // A marking taken in part, or of walls that wait, says so on the card as in its result: one
    // who marks walls and sees none of them dug is told why there.
    const auto told =
        std::find_if(results.begin(), results.end(), [sequence](const protocol::CommandResult& r) {
            return r.sequence == sequence && runner::mark_result_tells_more(r.message);
        });
    // The extra message is appended word for word, and only when the command was not refused, so a
    // refusal body is never followed by it.
    if (refused == results.end() && told != results.end()) {
        card.body += '\n';
        card.body += told->message;
    }
    return submission;
}

TerminalSubmission TerminalBridge::submit_with_source(NativeRunner& runner, protocol::CommandSource source) {
    // Dropped first, so the gates in `Answer` see only submissions that are still queued.
    drop_settled_submissions(runner);
    // Hands back the editor's line with its canonical form, or a parse error for the line the
    // editor holds.
    std::expected<terminal_ui::SubmittedLine, command::ParseError> submitted = editor.submit();
    if (!submitted) {
        // The line stays in the editor for correction, its error in the catalogue's words.
        std::string body = localisation::localised_parse_error(localiser, submitted.error());
        // The editor's last error and its history entry take the localised wording, which the test
        // checks against the same text.
        editor.localise_last_error(body);
        return {{std::string(localiser.text("terminal.command_prevented")), std::move(body), std::nullopt,
                    ResultSeverity::Error},
            std::nullopt};
    }
    // The canonical text is parsed again to build the command; the card for this parse error
    // carries that canonical text, unlike the editor's failure above.
    const std::expected<command::Command, command::ParseError> command = command::parse(submitted->canonical);
    if (!command) {
        return {{std::string(localiser.text("terminal.command_prevented")),
                    localisation::localised_parse_error(localiser, command.error()), submitted->canonical,
                    ResultSeverity::Error},
            std::nullopt};
    }
    // The editor is emptied only after an answer, whether that answer is a success or an error
    // card; the two parse failures above leave the line in place.
    TerminalSubmission out = Answer{*this, runner, source, *command, submitted->canonical}.run();
    editor.set_input("");
    return out;
}

TerminalSubmission TerminalBridge::submit_line(
    NativeRunner& runner, std::string_view line, protocol::CommandSource source) {
    // Emptying first stops a line kept after an earlier parse failure from being joined to the new
    // one.
    editor.set_input("");
    editor.insert_with_group(line, terminal_ui::kEditGroupNone);
    return submit_with_source(runner, source);
}

}  // namespace zorvane::app::terminal
