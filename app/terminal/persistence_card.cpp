/*
 * Answers `save` and `load` commands by running persistence against the native runner and turning
 * the outcome into a localised result card. persistence_card picks save_card or load_card by the
 * command form and declines every other form with nullopt. save_card hands the notebook,
 * diagnostics and slot size to save_session, and notes any food or dig orders still awaiting the
 * world. load_card hands the pending-submission state, notebook and sequence counter to
 * load_session, and reports offline progress after a successful load. load_error_reason maps
 * persistence error strings to localised reasons, and the caller's canonical text passes through
 * unchanged into every card.
 */
#include "app/terminal/persistence_card.hpp"

#include "app/persistence/session_restore.hpp"
#include "app/persistence/session_save.hpp"
#include "app/runner/native_runner.hpp"

#include <utility>
#include <variant>

namespace zorvane::app::terminal {
namespace {

using persistence::LoadOutcomeKind;
using persistence::SaveOutcome;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// Only the title is localised here; the body and canonical go into the card as given.
[[nodiscard]] ResultCard card(const localisation::Localiser& l, std::string_view title_key, std::string body,
    std::string canonical, ResultSeverity severity) {
    return {std::string(l.text(title_key)), std::move(body), std::move(canonical), severity};
}

[[nodiscard]] ResultCard save_card(const command::Command::Save& save, std::string canonical,
    runner::NativeRunner& runner, const PersistenceCardInputs& in) {
    const localisation::Localiser& l = in.localiser;
    // save_session receives the runner itself plus the name, save directory, notebook, diagnostics
    // and slot size from the inputs.
    const persistence::SaveResult result = persistence::save_session(
        runner, {save.name, in.save_dir, in.notebook, in.diagnostics, in.slot_bytes});
    // The save applied the queue without a tick: a food placement or dig marking it handed to the
    // world has no verdict yet, and the save's own results cannot tell a refusal still to come.
    const auto tell_undecided = [&](std::string& body) {
        // The note is added only when the runner's awaiting_world queue holds something. It is
        // added to stored and rejected bodies alike.
        if (runner.commands().awaiting_world.empty()) return;
        body += '\n';
        body += l.text("terminal.persistence.save_awaiting_world");
    };
    // Both stored and rejected move canonical out of the captured parameter; this is sound because
    // each call of save_card invokes exactly one of them once.
    const auto stored = [&](std::string_view body_key) {
        std::string body = l.format(body_key, {{"name", save.name}});
        // A non-zero history_left_out adds a plural line; for 3, the localiser picks the plural
        // form for 3 and fills count with l.integer(3).
        if (result.history_left_out != 0) {
            body += '\n';
            body += l.plural("terminal.persistence.history_left_out", result.history_left_out,
                {{"count", l.integer(result.history_left_out)}});
        }
        tell_undecided(body);
        return card(l, "terminal.persistence.save_stored", std::move(body), std::move(canonical),
            ResultSeverity::Success);
    };
    const auto rejected = [&](std::string_view reason_key) {
        std::string body = l.format(
            "terminal.persistence.save_failed_body", {{"name", save.name}, {"reason", l.text(reason_key)}});
        tell_undecided(body);
        return card(l, "terminal.persistence.save_rejected", std::move(body), std::move(canonical),
            ResultSeverity::Error);
    };
    // Both stored outcomes answer Success, and every rejection answers Error. SessionFailed breaks
    // out of the switch to the final return, as would any value not listed here.
    switch (result.outcome) {
        case SaveOutcome::StoredOnDisk:
            return stored("terminal.persistence.saved_to_disk");
        case SaveOutcome::StoredInSession:
            return stored("terminal.persistence.saved_to_session");
        case SaveOutcome::EncodeFailed:
            return rejected("terminal.persistence.save_reason.encode");
        case SaveOutcome::DiskFailed:
            return rejected("terminal.persistence.save_reason.disk");
        case SaveOutcome::NameRefused:
            return rejected("terminal.persistence.save_reason.name");
        case SaveOutcome::SessionFailed:
            break;
    }
    return rejected("terminal.persistence.save_reason.session");
}

[[nodiscard]] ResultCard load_card(const command::Command::Load& load, std::string canonical,
    runner::NativeRunner& runner, const PersistenceCardInputs& in) {
    const localisation::Localiser& l = in.localiser;
    const persistence::LoadOutcome outcome = persistence::load_session(runner,
        {load.name, in.save_dir, in.submissions_pending}, {in.notebook, in.next_sequence}, in.environment);
    switch (outcome.kind) {
        // A Blocked load answers Error under the load_pending title, and its body takes no name.
        case LoadOutcomeKind::Blocked:
            return card(l, "terminal.persistence.load_pending",
                std::string(l.text("terminal.persistence.load_pending_body")), std::move(canonical),
                ResultSeverity::Error);
        // Having no saves is only Informational, and an unavailable named save is a Warning that
        // quotes the name.
        case LoadOutcomeKind::NoSaves:
            return card(l, "terminal.persistence.no_saves",
                std::string(l.text("terminal.persistence.no_saves_body")), std::move(canonical),
                ResultSeverity::Informational);
        case LoadOutcomeKind::Unavailable:
            return card(l, "terminal.persistence.load_unavailable",
                l.format("terminal.persistence.load_unavailable_body", {{"name", load.name}}),
                std::move(canonical), ResultSeverity::Warning);
        case LoadOutcomeKind::Failed: {
            // The raw error string is translated through load_error_reason before it goes into the
            // failed body.
            const std::string reason = load_error_reason(l, outcome.error);
            return card(l, "terminal.persistence.load_failed",
                l.format("terminal.persistence.load_failed_body", {{"name", load.name}, {"reason", reason}}),
                std::move(canonical), ResultSeverity::Error);
        }
        case LoadOutcomeKind::Loaded:
            break;
    }
    const sim::idle::OfflineReport& r = outcome.offline;
    // With zero offline hours the card shows only the restored name, so the offline counts are
    // neither formatted nor shown.
    if (r.hours == 0) {
        return card(l, "terminal.persistence.save_loaded",
            l.format("terminal.persistence.restored", {{"name", load.name}}), std::move(canonical),
            ResultSeverity::Success);
    }
    const std::string hours = l.integer(r.hours);
    const std::string eggs = l.integer(r.eggs_laid);
    const std::string workers = l.integer(r.workers_born);
    const std::string food = l.integer(r.food_delivered);
    const std::string deaths = l.integer(r.deaths);
    // The plural form is chosen by the hour count, and every count is filled in pre-formatted with
    // l.integer.
    return card(l, "terminal.persistence.save_loaded",
        l.plural("terminal.persistence.restored_offline", r.hours,
            {{"name", load.name}, {"hours", hours}, {"eggs", eggs}, {"workers", workers}, {"food", food},
                {"deaths", deaths}}),
        std::move(canonical), ResultSeverity::Success);
}

}  // namespace

// The checks run in a fixed order: the unsupported-schema prefix, then the invalid-envelope
// prefix, then an exact match on the save-name error, then the unreadable fallback. For the schema
// case, whatever follows the prefix is passed on as the version argument.
std::string load_error_reason(const localisation::Localiser& localiser, std::string_view error) {
    if (error.starts_with(persistence::kUnsupportedSchemaPrefix)) {
        const std::string_view version = error.substr(persistence::kUnsupportedSchemaPrefix.size());
        return localiser.format(
            "terminal.persistence.load_reason.unsupported_version", {{"version", version}});
    }
    if (error.starts_with(persistence::kInvalidEnvelopePrefix)) {
        return std::string(localiser.text("terminal.persistence.load_reason.corrupt_data"));
    }
    // The name's own fault, told as a save tells it.
    if (error == persistence::kSaveNameError) {
        return std::string(localiser.text("terminal.persistence.save_reason.name"));
    }
    return std::string(localiser.text("terminal.persistence.load_reason.unreadable_data"));
}

// The canonical view is copied into an owned string for whichever card is built.
std::optional<ResultCard> persistence_card(const command::Command& command, std::string_view canonical,
    runner::NativeRunner& runner, const PersistenceCardInputs& in) {
    if (const auto* save = std::get_if<command::Command::Save>(&command.form)) {
        return save_card(*save, std::string(canonical), runner, in);
    }
    if (const auto* load = std::get_if<command::Command::Load>(&command.form)) {
        return load_card(*load, std::string(canonical), runner, in);
    }
    return std::nullopt;
}

}  // namespace zorvane::app::terminal
