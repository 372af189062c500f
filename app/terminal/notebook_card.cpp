/*
 * Answers the notebook-editing commands with result cards, and pins query results. notebook_card
 * first scopes older entries to the active colony on every call, before it decides whether the
 * command is its own. It then sorts the command into one of four edits, formats and colony-scopes
 * the command text, and adds it to or removes it from the pins or the watches. pin_query_result is
 * a separate path the bridge takes after a query card is built: it appends the card's canonical
 * text to the pins unscoped. In every edit, the bool returned by Notebook's bounded add or remove
 * chooses the title, body and severity.
 */
#include "app/terminal/notebook_card.hpp"

#include "command/format.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using terminal_ui::Notebook;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// `pin` and `pin cause` share Pin, and `unpin` and `unpin cause` share Unpin; all later handling
// depends only on this value.
enum class NotebookEdit : std::uint8_t { Pin, Unpin, Watch, Unwatch };

// Any other command form yields nullopt, which notebook_card turns into a decline.
[[nodiscard]] std::optional<NotebookEdit> notebook_edit(const command::Command& command) {
    using C = command::Command;
    if (std::holds_alternative<C::Pin>(command.form) || std::holds_alternative<C::PinCause>(command.form))
        return NotebookEdit::Pin;
    if (std::holds_alternative<C::Unpin>(command.form) || std::holds_alternative<C::UnpinCause>(command.form))
        return NotebookEdit::Unpin;
    if (std::holds_alternative<C::Watch>(command.form)) return NotebookEdit::Watch;
    if (std::holds_alternative<C::Unwatch>(command.form)) return NotebookEdit::Unwatch;
    return std::nullopt;
}

// Only the title is looked up as a key; the body and canonical are used as given.
[[nodiscard]] ResultCard titled(const Localiser& l, std::string_view title_key, std::string body,
    std::string canonical, ResultSeverity severity) {
    return {std::string(l.text(title_key)), std::move(body), std::move(canonical), severity};
}

}  // namespace

// The scoping happens before the decline check, so a command this card then declines (for example
// `status`) still rewrites the notebook.
std::optional<ResultCard> notebook_card(const command::Command& command, const NotebookCardInputs& in) {
    // Entries of an older save, or made before colonies were told apart, take the active colony now.
    in.notebook.scope_to_colony(in.active_colony);

    const auto edit = notebook_edit(command);
    if (!edit) return std::nullopt;
    const Localiser& l = in.localiser;
    // Cause pins and tiles come back unscoped; an entry whose scoped form would pass the entry
    // bound stays unscoped, so every stored entry can be saved and loaded again.
    std::string text =
        terminal_ui::colony_scope_notebook_expression(command::format(command), in.active_colony);

    switch (*edit) {
        case NotebookEdit::Pin: {
            // add_bounded_entry returns false both for an entry already present and for one over
            // the byte bound (the tests show a 513-byte pin answered as "already present"), so
            // pin_present covers both cases.
            const bool added = Notebook::add_bounded_entry(in.notebook.pins, text);
            return titled(l, added ? "terminal.notebook.pin_added" : "terminal.notebook.pin_present", text,
                text, added ? ResultSeverity::Success : ResultSeverity::Informational);
        }
        case NotebookEdit::Unpin: {
            // The lookup key comes from unpin_key on the scoped unpin text; in the tests `unpin
            // ant 5:1` with colony 2 removes the stored `pin ant 2/5:1`. A missing pin is a
            // Warning, whereas a missing watch below is only Informational.
            const bool removed = Notebook::remove_entry(in.notebook.pins, terminal_ui::unpin_key(text));
            return titled(l, removed ? "terminal.notebook.pin_removed" : "terminal.notebook.pin_missing",
                text, text, removed ? ResultSeverity::Success : ResultSeverity::Warning);
        }
        case NotebookEdit::Watch: {
            const bool added = Notebook::add_bounded_entry(in.notebook.watches, text);
            // A rejected watch, whether duplicate or over the bound, gets the unchanged title and
            // body, both Informational like a registered one.
            std::string body = l.format(
                added ? "terminal.notebook.watch_registered_body" : "terminal.notebook.watch_unchanged_body",
                {{"watch", text}});
            return titled(l,
                added ? "terminal.notebook.watch_registered" : "terminal.notebook.watch_unchanged",
                std::move(body), std::move(text), ResultSeverity::Informational);
        }
        case NotebookEdit::Unwatch: {
            // The body quotes the watch-form key (for example "`watch oxygen` was not
            // registered"), while the canonical stays the unwatch text.
            const std::string key = terminal_ui::unwatch_key(text);
            const bool removed = Notebook::remove_entry(in.notebook.watches, key);
            std::string body = l.format(
                removed ? "terminal.notebook.watch_removed_body" : "terminal.notebook.watch_missing_body",
                {{"watch", key}});
            return titled(l, removed ? "terminal.notebook.watch_removed" : "terminal.notebook.watch_missing",
                std::move(body), std::move(text),
                removed ? ResultSeverity::Success : ResultSeverity::Informational);
        }
    }
    // Each of the four enumerators returns inside the switch, so control reaches here only for a
    // value outside them.
    return std::nullopt;
}

// True if any stage of the pipeline is a Pin stage, wherever it sits.
bool query_pins_result(const command::Command::Query& query) {
    for (const command::Pipeline& stage : query.pipeline) {
        if (std::holds_alternative<command::Pipeline::Pin>(stage.form)) return true;
    }
    return false;
}

// A card without canonical text is returned untouched and nothing is pinned. The query text is
// copied first because the body is rewritten next. The entry is stored exactly as the canonical
// reads, with no colony scoping. The new body embeds the old one, as in "3 ants\n\nRetained in
// NOTEBOOK as query ants | pin.".
ResultCard pin_query_result(ResultCard query_card, Notebook& notebook, const Localiser& l) {
    if (!query_card.canonical) return query_card;
    const std::string query = *query_card.canonical;
    const bool added = Notebook::add_bounded_entry(notebook.pins, query);
    query_card.body =
        l.format(added ? "terminal.query.pinned_result" : "terminal.query.already_pinned_result",
            {{"result", query_card.body}, {"query", query}});
    return query_card;
}

}  // namespace zorvane::app::terminal
