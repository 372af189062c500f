/*
 * Builds the help and wiki cards from the command language's verb table and the localiser, reading
 * nothing else in the context. help_index groups the verb names by CommandAuthority in the enum's
 * order. help_topic resolves one verb's usage, help text, authority, availability and example.
 * help_line takes save and load from a fixed table before falling back to the catalogue.
 */
#include "app/terminal/help_card.hpp"

#include "command/format.hpp"
#include "command/verb_table.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

struct CodeHelp {
    std::string_view verb;
    std::string_view text;
};
// The catalogue has no help line for save and load, and locale files cannot add keys to it.
constexpr std::array<CodeHelp, 2> kHelpWithoutMessage{{
    {"save", "Write the whole session to a named durable save slot."},
    {"load", "Replace the session with one from a named durable save slot."},
}};

std::string help_line(const Localiser& l, std::string_view verb) {
    // This table is checked first, so save and load never reach the catalogue. Any other verb
    // reads "terminal.help.command." followed by its name, such as "terminal.help.command.status".
    for (const CodeHelp& h : kHelpWithoutMessage) {
        if (h.verb == verb) return std::string(h.text);
    }
    std::string key = "terminal.help.command.";
    key += verb;
    return std::string(l.text(key));
}

std::string help_index(const Localiser& l) {
    std::string body(l.text("terminal.help.commands"));
    body += '\n';
    body += l.text("terminal.help.index_hint");
    const std::string_view separator = l.text("common.list_separator");
    // There is one group per CommandAuthority value, cast from its index, so a group with no verbs
    // still prints, with an empty list. Within a group, verbs keep the table's order and are
    // joined by the list separator.
    for (std::size_t group = 0; group < enum_variant_count(command::CommandAuthority{}); ++group) {
        const auto authority = static_cast<command::CommandAuthority>(group);
        std::string names;
        bool first = true;
        for (const command::VerbRow& verb : command::verb_rows()) {
            if (verb.authority != authority) continue;
            if (!first) names += separator;
            first = false;
            names += verb.name;
        }
        body += '\n';
        body += l.format("terminal.help.command_group",
            {{"group", l.text(command::catalogue_key(authority))}, {"commands", names}});
    }
    return body;
}

std::string help_topic(const Localiser& l, std::string_view topic) {
    const command::VerbRow* verb = command::find_verb(topic);
    // An unknown topic still returns a help card; its body names the topic rather than raising an
    // error.
    if (verb == nullptr) return l.format("terminal.help.unknown_topic", {{"topic", topic}});
    std::string usage(verb->name);
    // A verb with no usage shows its bare name, without a trailing blank.
    if (!verb->usage.empty()) {
        usage += ' ';
        usage += verb->usage;
    }
    const std::string help = help_line(l, verb->name);
    return l.format("terminal.help.topic_body",
        {{"usage", usage}, {"help", help}, {"authority", l.text(command::catalogue_key(verb->authority))},
            {"availability", l.text(command::catalogue_key(verb->availability))},
            {"example", verb->example}});
}

}  // namespace

ResultCard help_card(const command::Command::Help& help, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    std::string body = help.topic ? help_topic(l, *help.topic) : help_index(l);
    return {std::string(l.text("terminal.help.title")), std::move(body),
        command::format(command::Command{help}), ResultSeverity::Informational};
}

ResultCard wiki_card(const command::Command::Wiki& wiki, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    // With no topic, the body is the plain opened text. The card is marked Success rather than
    // Informational.
    std::string body = wiki.topic ? l.format("terminal.opened_at", {{"target", *wiki.topic}})
                                  : std::string(l.text("terminal.opened"));
    return {std::string(l.text("terminal.codex.title")), std::move(body),
        command::format(command::Command{wiki}), ResultSeverity::Success};
}

}  // namespace zorvane::app::terminal
