/*
 * Answers the `colony` command by visiting its action variant with a ColonyCard, which carries the
 * runner, the pending flag, the localiser and the command's formatted text into every card it
 * returns. List only reads the runner's colonies. Found, introduce and switch first check
 * portfolio_locked, then call create_colony or switch_colony, and turn a returned error into an
 * Error card through localised_colony_error. Found then switches to the new colony, so a
 * successful found leaves the daughter active, while introduce leaves the active colony as it was.
 */
#include "app/terminal/colony_card.hpp"

#include "app/localisation/localised_errors.hpp"
#include "app/runner/native_runner.hpp"
#include "app/terminal/view_labels.hpp"
#include "command/format.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zorvane::app::terminal {
namespace {

using runner::ColonyRecordView;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// Built fresh in colony_card for each command; it borrows the runner and the localiser for that
// call only.
struct ColonyCard {
    runner::NativeRunner& runner;
    bool pending;
    const localisation::Localiser& l;
    std::string canonical;

    [[nodiscard]] ResultCard card(
        std::string_view title_key, std::string body, ResultSeverity severity) const {
        return {std::string(l.text(title_key)), std::move(body), canonical, severity};
    }

    // Queued commands still refer to the colonies as they are; those that change no world state
    // (an overlay, a follow, an inspect) refer to none of it.
    [[nodiscard]] bool portfolio_locked() const {
        const auto& queue = runner.commands().queue;
        // pending covers the bridge's log, and the scan covers envelopes already in the runner's
        // queue, so either one locks found, introduce and switch. A queue holding only inspects,
        // follows and overlays locks nothing.
        return pending || std::any_of(queue.begin(), queue.end(), [](const protocol::CommandEnvelope& e) {
            return changes_world_state(e.command);
        });
    }

    [[nodiscard]] std::string created_body(std::string_view kind_key, const ColonyRecordView& colony) const {
        return l.format("terminal.colony.created_body",
            {{"kind", l.text(kind_key)}, {"id", plain(colony.id)}, {"seed", plain(colony.seed)}});
    }

    // Rows are joined by newlines with none trailing, so one colony gives a single row. The list
    // is never refused by the lock.
    std::optional<ResultCard> operator()(const command::ColonyAction::List&) const {
        std::string rows;
        for (const ColonyRecordView& colony : runner.colonies()) {
            if (!rows.empty()) rows += '\n';
            rows += colony_list_row(colony, l);
        }
        return card("terminal.colony.status", l.format("terminal.colony.status_body", {{"rows", rows}}),
            ResultSeverity::Informational);
    }

    std::optional<ResultCard> operator()(const command::ColonyAction::Found& found) const {
        if (portfolio_locked()) return pending_refusal("terminal.colony.rejected");
        // This is the same call introduce makes with true. With false, the colony shows its
        // founder lineage rather than an outside queen in the list.
        auto created = runner.create_colony(found.value, false);
        if (!created) return rejected("terminal.colony.rejected", created.error());
        // A founded colony is the one the player goes on to watch.
        auto switched = runner.switch_colony(created->id);
        // The colony already exists when the switch fails, so the card is a Warning naming its id
        // and seed rather than an Error; the portfolio has changed either way.
        if (!switched) {
            return card("terminal.colony.created_switch_failed",
                l.format("terminal.colony.created_switch_failed_body",
                    {{"id", plain(created->id)}, {"seed", plain(created->seed)},
                        {"reason", localisation::localised_colony_error(l, switched.error())}}),
                ResultSeverity::Warning);
        }
        return card("terminal.colony.daughter_founded", created_body("terminal.colony.daughter", *switched),
            ResultSeverity::Success);
    }

    std::optional<ResultCard> operator()(const command::ColonyAction::Introduce& introduce) const {
        if (portfolio_locked()) return pending_refusal("terminal.colony.rejected");
        auto created = runner.create_colony(introduce.value, true);
        if (!created) return rejected("terminal.colony.rejected", created.error());
        // No switch follows, so the new colony is listed as dormant and the active one stays as it
        // was.
        return card("terminal.colony.created", created_body("terminal.colony.external_rival", *created),
            ResultSeverity::Success);
    }

    std::optional<ResultCard> operator()(const command::ColonyAction::Switch& to) const {
        if (portfolio_locked()) return pending_refusal("terminal.colony.switch_rejected");
        // Refusals such as an unknown id or a lone world come back as the runner's error and are
        // worded by localised_colony_error.
        auto switched = runner.switch_colony(to.colony);
        if (!switched) return rejected("terminal.colony.switch_rejected", switched.error());
        return card("terminal.colony.switched",
            l.format("terminal.colony.switched_body",
                {{"id", plain(switched->id)}, {"seed", plain(switched->seed)}}),
            ResultSeverity::Success);
    }

    // The bridge routes `colony add` to the setup card before any builder.
    std::optional<ResultCard> operator()(const command::ColonyAction::Add&) const { return std::nullopt; }

    [[nodiscard]] ResultCard pending_refusal(std::string_view title_key) const {
        return card(
            title_key, std::string(l.text("terminal.colony.pending_commands")), ResultSeverity::Error);
    }
    [[nodiscard]] ResultCard rejected(std::string_view title_key, const runner::ColonyError& error) const {
        return card(title_key, localisation::localised_colony_error(l, error), ResultSeverity::Error);
    }
};

}  // namespace

bool changes_world_state(const protocol::TransportCommand& command) {
    using C = protocol::TransportCommand;
    // Only these three forms are excluded. Every other TransportCommand form, including any added
    // to the variant later, counts as changing world state.
    return !std::holds_alternative<C::Inspect>(command.form) &&
           !std::holds_alternative<C::Follow>(command.form) &&
           !std::holds_alternative<C::SetOverlay>(command.form);
}

// details collects the lineage and the outside-queen note, joined by the detail separator only
// when both are present, as in "lineage=7; external queen". With neither, the shorter row format
// is used.
std::string colony_list_row(const ColonyRecordView& colony, const localisation::Localiser& l) {
    std::string details;
    if (colony.founder_lineage) {
        details = l.format("terminal.colony.lineage", {{"lineage", plain(*colony.founder_lineage)}});
    }
    if (colony.introduced) {
        if (!details.empty()) details += l.text("common.detail_separator");
        details += l.text("terminal.colony.external_queen");
    }
    const std::string_view state =
        l.text(colony.active ? "terminal.colony.active" : "terminal.colony.dormant");
    const std::string id = plain(colony.id);
    const std::string seed = plain(colony.seed);
    if (details.empty())
        return l.format("terminal.colony.list_row", {{"id", id}, {"state", state}, {"seed", seed}});
    return l.format("terminal.colony.list_row_details",
        {{"id", id}, {"state", state}, {"seed", seed}, {"details", details}});
}

std::optional<ResultCard> colony_card(const command::Command& command, runner::NativeRunner& runner,
    bool submissions_pending, const localisation::Localiser& localiser) {
    // A command that is not a colony command declines with nullopt so the caller can try other
    // cards. `colony add` also declines, through its own overload.
    const auto* colony = std::get_if<command::Command::Colony>(&command.form);
    if (colony == nullptr) return std::nullopt;
    return std::visit(
        ColonyCard{runner, submissions_pending, localiser, command::format(command)}, colony->action.form);
}

}  // namespace zorvane::app::terminal
