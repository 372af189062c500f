#include "mcp/tools/terminal.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/server/arguments.hpp"
#include "mcp/tools/observation.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <utility>
#include <variant>

namespace zorvane::mcp {
namespace {

struct TerminalLine {
    std::string command;
    std::uint64_t ticks = 0;
};

[[nodiscard]] std::expected<TerminalLine, std::string> run_command_arguments(const app::Json& arguments) {
    const app::Json* command = argument(arguments, "command");
    if (command == nullptr || !command->is_string()) {
        return std::unexpected(std::string("run_command requires a command string"));
    }
    const auto& text = command->get_ref<const std::string&>();
    if (text.empty() || text.size() > 4096)
        return std::unexpected(std::string("command must contain 1..4096 bytes"));
    auto ticks = bounded_u64(arguments, "ticks", 1);
    if (!ticks) return std::unexpected(std::move(ticks.error()));
    return TerminalLine{text, *ticks};
}

// A client that retries a failed call moves the world again each time: every answer flagged isError
// after whose line the call moved the world says so, whatever its card's severity, unless its body
// already tells those ticks.
void tell_ticks_after_failure(app::Json& answer, const app::terminal::TerminalSubmission& submission,
    std::uint64_t moved, const app::localisation::Localiser& l) {
    if (moved == 0 || submission.tells_ticks_after || !answer_is_failure(answer)) return;
    std::string& body = answer["terminal"]["body"].get_ref<std::string&>();
    body += '\n';
    body += l.plural("terminal.call_advanced_after_error", moved, {{"ticks", l.integer(moved)}});
}

}  // namespace

app::Json command_result_json(const protocol::CommandResult& result) {
    app::Json out = app::Json::object();
    out["code"] = std::string(protocol::name(result.code));
    out["message"] = result.message;
    out["sequence"] = result.sequence;
    return out;
}

app::Json terminal_json(const app::terminal::TerminalSubmission& submission) {
    const terminal_ui::ResultCard& card = submission.card;
    app::Json out = app::Json::object();
    out["body"] = card.body;
    out["canonical"] = card.canonical ? app::Json(*card.canonical) : app::Json(nullptr);
    out["queued"] = submission.queued ? command_result_json(*submission.queued) : app::Json(nullptr);
    out["severity"] = std::string(terminal_ui::name(card.severity));
    out["title"] = card.title;
    return out;
}

app::Json terminal_command_answer(std::string_view command,
    const app::terminal::TerminalSubmission& submission, std::span<const protocol::CommandResult> applied,
    app::Json status, std::uint64_t ticks_advanced) {
    app::Json results = app::Json::array();
    for (const protocol::CommandResult& result : applied) results.push_back(command_result_json(result));
    app::Json out = app::Json::object();
    out["appliedResults"] = std::move(results);
    out["command"] = std::string(command);
    out["status"] = std::move(status);
    out["terminal"] = terminal_json(submission);
    out["ticksAdvanced"] = ticks_advanced;
    return out;
}

bool card_is_error(const app::Json& answer) {
    return answer["terminal"]["severity"] == terminal_ui::name(terminal_ui::ResultSeverity::Error);
}

bool answer_is_failure(const app::Json& answer) {
    if (card_is_error(answer)) return true;
    // A save or load that did not store or load failed as a call whichever tool ran its line, though
    // its card may only warn ("Load unavailable").
    const app::Json& canonical = answer["terminal"]["canonical"];
    if (!canonical.is_string()) return false;
    const auto line = command::parse(canonical.get_ref<const std::string&>());
    const bool slot_line = line && (std::holds_alternative<command::Command::Save>(line->form) ||
                                       std::holds_alternative<command::Command::Load>(line->form));
    return slot_line &&
           answer["terminal"]["severity"] != terminal_ui::name(terminal_ui::ResultSeverity::Success);
}

app::Json run_command_tool(McpState& state, const app::Json& arguments) {
    const auto line = run_command_arguments(arguments);
    if (!line) return tool_error(line.error());
    app::Json answer = run_terminal_command(state, line->command, line->ticks);
    return answer_is_failure(answer) ? tool_failure(answer) : tool_result(answer);
}

app::Json run_terminal_command(McpState& state, std::string_view command, std::uint64_t ticks) {
    app::runner::NativeRunner& runner = state.runner;
    // Every step this request runs reports into one list, the line's own (an advance, a save
    // that applies the queue first) and those after it, so no result of the request is lost; a
    // runner that `setup start` puts in place feeds it too.
    const app::runner::StepResults applied(runner);
    app::terminal::TerminalSubmission submission =
        state.bridge.submit_line(state.runner, command, protocol::CommandSource::Terminal);
    // Asked after the line: `setup start` may have put a world of the other kind in place.
    const bool real = runner.is_real_world();
    // `ticksAdvanced` counts the line's own ticks (an advance) and the steps run after it, each of
    // which ticks as the rate gate allows; the card tells how far the world really moved.
    std::uint64_t steps = 0;
    std::uint64_t moved = 0;
    if (real) {
        runner.step_without_ticking();
    } else {
        const std::uint64_t before = runner.tick();
        runner.step_run(ticks, false);
        steps = ticks;
        moved = runner.tick() - before;
    }
    const bool waits = real && submission.queued && runner.awaits_world(submission.queued->sequence);
    submission = state.bridge.settle(std::move(submission), applied.results(), real, waits, moved);
    app::Json answer = terminal_command_answer(
        command, submission, applied.results(), status_of(state), submission.ticks_advanced + steps);
    tell_ticks_after_failure(answer, submission, moved, state.bridge.localiser);
    return answer;
}

}  // namespace zorvane::mcp
