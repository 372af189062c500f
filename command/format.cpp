/*
 * Turns parsed Command values back into command-language text, with one std::visit branch per
 * alternative, assembled from coordinates, numbers, table words and free text. Free text goes
 * through word_or_quoted, which runs the lexer on it and leaves it bare only when it lexes back as
 * that same single word; otherwise quote wraps and escapes it. Enum values and choice indices pick
 * words from fixed tables, and an out-of-range index prints "unknown". canonical_form normalises
 * the parts of a command that formatting changes (the settings value's case and float precision),
 * so that parsing format's output gives back canonical_form of the original.
 */
#include "command/format.hpp"

#include "command/lexer.hpp"
#include "command/numbers.hpp"
#include "command/world_commands.hpp"
#include "core/ascii.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <variant>

namespace zorvane::command {
namespace {

// The three pheromone layers are written with hyphens: the spaced names would not parse back.
constexpr std::array<std::string_view, 14> kOverlayNames{"moisture", "temperature", "oxygen",
    "carbon-dioxide", "soil-stress", "organic-load", "microbial-pressure", "pheromone-trail",
    "pheromone-alarm", "pheromone-nest", "trails", "activity", "depth", "none"};
// The canonical query family word; ants alone is plural.
constexpr std::array<std::string_view, 9> kQueryFamilyWords{
    "ants", "brood", "chamber", "queen", "food", "corpse", "predator", "item", "entity"};

// A name from a table, or "unknown" for an index no parser produces.
template <std::size_t N>
[[nodiscard]] std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t index) {
    // The bounds check keeps a bad index from reading past the table: with the 14 overlay names,
    // index 13 gives "none" and index 14 gives "unknown".
    return index < N ? names[index] : std::string_view("unknown");
}
// The enumerator's numeric value is the table index, so each table's order must follow the values
// of its enum.
template <class E, std::size_t N>
[[nodiscard]] std::string_view enum_word(const std::array<std::string_view, N>& names, E value) {
    return name_at(names, static_cast<std::size_t>(value));
}

// No space around the comma, e.g. x 3 and y 12 give "3,12"; the values are unsigned 16-bit, so no
// sign is ever printed.
[[nodiscard]] std::string coord(std::uint16_t x, std::uint16_t y) {
    return std::to_string(x) + ',' + std::to_string(y);
}

// The kind word comes from its table; the id stays bare only when it is a single lexer word, so an
// id containing a space is quoted.
[[nodiscard]] std::string entity_text(const Target::Entity& e) {
    return std::string(enum_word(kTargetKindWords, e.kind)) + ' ' + word_or_quoted(e.id);
}

// The tail and its separating space are appended only when present, so an absent topic or outcome
// leaves just the head, e.g. "help".
[[nodiscard]] std::string with_optional(std::string head, const std::optional<std::string>& tail) {
    if (tail) head += ' ' + word_or_quoted(*tail);
    return head;
}

// Numbers and percents share trim_float, so canonical_form rounds both; the final branch is the
// amount-with-unit form, whose unit name is lowercased.
[[nodiscard]] std::string value_text(const PredicateValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, PredicateValue::Number>) {
                return trim_float(v.value);
            } else if constexpr (std::is_same_v<V, PredicateValue::Percent>) {
                return trim_float(v.value) + '%';
            } else if constexpr (std::is_same_v<V, PredicateValue::Text>) {
                return word_or_quoted(v.text);
            } else {
                return std::to_string(v.amount) + ' ' + core::ascii_lower(name(v.unit));
            }
        },
        value.form);
}

// Sort and group fields are written as they are stored, without word_or_quoted.
[[nodiscard]] std::string stage_text(const Pipeline& stage) {
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Pipeline::Sort>) return "sort " + s.field;
            if constexpr (std::is_same_v<S, Pipeline::Limit>) return "limit " + std::to_string(s.count);
            if constexpr (std::is_same_v<S, Pipeline::Group>) return "group " + s.field;
            if constexpr (std::is_same_v<S, Pipeline::Count>) return "count";
            if constexpr (std::is_same_v<S, Pipeline::Chart>) return "chart";
            if constexpr (std::is_same_v<S, Pipeline::Pin>) return "pin";
        },
        stage.form);
}

// Predicates are joined with " where " and then " and ", and each pipeline stage follows " | ".
// For example, two predicates a and b with a count stage give "query ants where a and b | count".
[[nodiscard]] std::string query_text(const Command::Query& q) {
    std::span<const Predicate> predicates = q.predicates;
    std::string out = "query ";
    // The alate flag first is what the family word alates means; "item where alate" would not parse.
    const auto* flag = predicates.empty() ? nullptr : std::get_if<Predicate::Flag>(&predicates.front().form);
    // Only an item query whose first predicate is the flag "alate" takes this form; subspan(1)
    // drops that flag so it is not printed a second time.
    if (q.family == TargetKind::Item && flag != nullptr && flag->word == "alate") {
        out += "alates";
        predicates = predicates.subspan(1);
    } else {
        out += enum_word(kQueryFamilyWords, q.family);
    }
    // i counts within the possibly shortened span, so after "alates" the next predicate still gets
    // " where ".
    for (std::size_t i = 0; i < predicates.size(); ++i) {
        out += i == 0 ? " where " : " and ";
        out += format_predicate(predicates[i]);
    }
    for (const Pipeline& stage : q.pipeline) out += " | " + stage_text(stage);
    return out;
}

// Predator and hazard carry a coordinate, while disease carries a full target formatted by
// format_target.
[[nodiscard]] std::string intervention_text(const Intervention& i) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Intervention::Predator>) {
                return "introduce predator " + std::string(enum_word(kPredatorWords, v.kind)) + ' ' +
                       coord(v.x, v.y);
            } else if constexpr (std::is_same_v<V, Intervention::Disease>) {
                return "introduce disease " + format_target(v.target);
            } else {
                return "introduce hazard " + coord(v.x, v.y) + ' ' + std::to_string(v.intensity);
            }
        },
        i.form);
}

// Counts and colony indices are printed as plain decimals; a species name is quoted when it is not
// a single word.
[[nodiscard]] std::string colony_text(const ColonyAction& a) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ColonyAction::List>) return "colony list";
            if constexpr (std::is_same_v<V, ColonyAction::Found>)
                return "colony found " + std::to_string(v.value);
            if constexpr (std::is_same_v<V, ColonyAction::Introduce>) {
                return "colony introduce " + std::to_string(v.value);
            }
            if constexpr (std::is_same_v<V, ColonyAction::Switch>)
                return "colony switch " + std::to_string(v.colony);
            if constexpr (std::is_same_v<V, ColonyAction::Add>) {
                return "colony add " + word_or_quoted(v.species) + ' ' + coord(v.x, v.y);
            }
        },
        a.form);
}

// setup_text reuses this, so a rival action inside setup reads "setup rival add ...".
[[nodiscard]] std::string rival_text(const RivalAction& a) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, RivalAction::List>) return "rival list";
            if constexpr (std::is_same_v<V, RivalAction::Add>) {
                return "rival add " + word_or_quoted(v.species) + ' ' + coord(v.x, v.y);
            }
            if constexpr (std::is_same_v<V, RivalAction::Move>) {
                return "rival move " + std::to_string(v.index) + ' ' + coord(v.x, v.y);
            }
            if constexpr (std::is_same_v<V, RivalAction::Remove>)
                return "rival remove " + std::to_string(v.index);
        },
        a.form);
}

// Every branch builds only the words after "setup", and the prefix is added once at the end; each
// boolean choice maps to one of two fixed words.
[[nodiscard]] std::string setup_text(const SetupAction& a) {
    const std::string body = std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, SetupAction::Show>) return "show";
            if constexpr (std::is_same_v<V, SetupAction::Mode>)
                return v.sandbox ? "mode sandbox" : "mode real";
            if constexpr (std::is_same_v<V, SetupAction::Species>) return "species " + word_or_quoted(v.name);
            if constexpr (std::is_same_v<V, SetupAction::Founding>) {
                return v.claustral ? "founding claustral" : "founding established";
            }
            if constexpr (std::is_same_v<V, SetupAction::Pacing>)
                return v.quickened ? "pacing quickened" : "pacing real";
            if constexpr (std::is_same_v<V, SetupAction::Time>) {
                // With no tick stored, the fixed word "invented" is printed in place of a number.
                return v.tick ? "time " + std::to_string(*v.tick) : std::string("time invented");
            }
            if constexpr (std::is_same_v<V, SetupAction::Biome>) {
                return "biome " + std::string(name_at(kSetupBiomeWords, v.choice));
            }
            if constexpr (std::is_same_v<V, SetupAction::Map>) {
                return "map " + std::string(name_at(kSetupMapWords, v.choice));
            }
            if constexpr (std::is_same_v<V, SetupAction::Seed>) return "seed " + std::to_string(v.seed);
            if constexpr (std::is_same_v<V, SetupAction::Nest>) return "nest " + coord(v.x, v.y);
            if constexpr (std::is_same_v<V, SetupAction::Rival>) return rival_text(v.action);
            if constexpr (std::is_same_v<V, SetupAction::Start>) return "start";
            if constexpr (std::is_same_v<V, SetupAction::Wizard>) return "wizard";
        },
        a.form);
    return "setup " + body;
}

// The value is lowercased here and also in canonical_form, so the reparsed command compares equal
// to the canonical one.
[[nodiscard]] std::string settings_text(const Command::Settings& s) {
    std::string out = "settings";
    // Keys are canonical words ("volume master" included), never quoted.
    if (s.key) out += ' ' + core::ascii_lower(*s.key);
    if (s.value) out += ' ' + word_or_quoted(core::ascii_lower(*s.value));
    return out;
}

// Upgrade kinds are 1-based: kind 1 prints kUpgradeWords[0], while 0 and anything above the table
// size print "unknown".
[[nodiscard]] std::string upgrade_name(std::uint8_t kind) {
    return kind >= 1 && kind <= kUpgradeWords.size() ? std::string(kUpgradeWords[kind - 1]) : "unknown";
}

}  // namespace

// Only backslash and double quote are escaped, each with a preceding backslash, so a"b becomes
// "a\"b"; every other byte is copied as it is.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The lexer is the test for bare text: a lex failure, any token count other than one, a non-word
// token, or token text that differs from the input all force quoting.
std::string word_or_quoted(std::string_view text) {
    const auto tokens = lex(text);
    const bool one_word = tokens && tokens->size() == 1 && tokens->front().kind == TokenKind::Word &&
                          tokens->front().text == text;
    return one_word ? std::string(text) : quote(text);
}

// Entity and tile targets start with their kind word or "tile"; a bare word target is quoted only
// when the lexer would not read it back as that word.
std::string format_target(const Target& target) {
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, Target::Entity>) return entity_text(t);
            if constexpr (std::is_same_v<T, Target::Tile>) return "tile " + coord(t.x, t.y);
            if constexpr (std::is_same_v<T, Target::Word>) return word_or_quoted(t.text);
        },
        target.form);
}

// A flag prints as its word alone; a comparison prints "field symbol value" with single spaces,
// the symbol taken from kComparisonSymbols by enum value.
std::string format_predicate(const Predicate& predicate) {
    return std::visit(
        [](const auto& p) -> std::string {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Predicate::Flag>) {
                return word_or_quoted(p.word);
            } else {
                return p.field + ' ' + std::string(enum_word(kComparisonSymbols, p.comparison)) + ' ' +
                       value_text(p.value);
            }
        },
        predicate.form);
}

// A metric watch is the entity text followed by the metric name; a field watch is the field name
// alone, unquoted.
std::string format_watch_target(const WatchTarget& target) {
    return std::visit(
        [](const auto& w) -> std::string {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, WatchTarget::Entity>) return entity_text(w.subject);
            if constexpr (std::is_same_v<W, WatchTarget::Metric>)
                return entity_text(w.subject) + ' ' + w.metric;
            if constexpr (std::is_same_v<W, WatchTarget::Field>) return w.field;
        },
        target.form);
}

// The command is taken by value and the modified copy is returned; settings, time and query are
// the only alternatives changed here, and every other command comes back unchanged.
Command canonical_form(Command command) {
    // Three decimals always read back: the text of a finite value is a plain decimal, and the
    // non-finite texts are the number words the reader takes.
    const auto round = [](float& value) { value = read_f32(trim_float(value)).value_or(value); };
    // A settings command with no value falls through the other tests unchanged, since it is
    // neither time nor query.
    if (auto* s = std::get_if<Command::Settings>(&command.form); s != nullptr && s->value) {
        s->value = core::ascii_lower(*s->value);
    } else if (auto* t = std::get_if<Command::Time>(&command.form)) {
        round(t->rate.value);
    } else if (auto* q = std::get_if<Command::Query>(&command.form)) {
        for (Predicate& p : q->predicates) {
            // Flag predicates hold no number and are skipped; of the value forms, only number and
            // percent are rounded.
            auto* compare = std::get_if<Predicate::Compare>(&p.form);
            if (compare == nullptr) continue;
            if (auto* n = std::get_if<PredicateValue::Number>(&compare->value.form)) round(n->value);
            if (auto* pc = std::get_if<PredicateValue::Percent>(&compare->value.form)) round(pc->value);
        }
    }
    return command;
}

// Each command alternative has a branch that starts with its command word, and it uses the same
// helpers as the nested forms, so spacing and quoting are the same everywhere.
std::string format(const Command& command) {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Command::Inspect>) return "inspect " + format_target(c.target);
            if constexpr (std::is_same_v<C, Command::Follow>) return "follow " + format_target(c.target);
            if constexpr (std::is_same_v<C, Command::Relocate>) {
                return "relocate " + format_target(c.target) + ' ' + coord(c.x, c.y);
            }
            if constexpr (std::is_same_v<C, Command::Acts>) return "acts";
            if constexpr (std::is_same_v<C, Command::Log>) return "log";
            if constexpr (std::is_same_v<C, Command::Charts>) {
                // Without a span, the bare word "charts" is printed.
                return c.span ? "charts " + std::string(enum_word(kChartSpanWords, *c.span))
                              : std::string("charts");
            }
            if constexpr (std::is_same_v<C, Command::Query>) return query_text(c);
            if constexpr (std::is_same_v<C, Command::Watch>) return "watch " + format_watch_target(c.target);
            if constexpr (std::is_same_v<C, Command::Unwatch>)
                return "unwatch " + format_watch_target(c.target);
            if constexpr (std::is_same_v<C, Command::Overlay>) {
                return "overlay " + std::string(name_at(kOverlayNames, c.choice));
            }
            if constexpr (std::is_same_v<C, Command::Mark>) {
                // The clear form ignores the rectangle corners; otherwise both corners are printed
                // in the order x1,y1 and then x2,y2.
                return c.clear ? std::string("mark clear")
                               : "mark excavate rect " + coord(c.x1, c.y1) + ' ' + coord(c.x2, c.y2);
            }
            if constexpr (std::is_same_v<C, Command::Food>) {
                // The " insect" suffix is added only when the flag is set, e.g. "food 4,5 insect".
                return "food " + coord(c.x, c.y) + (c.insect ? " insect" : "");
            }
            if constexpr (std::is_same_v<C, Command::Tile>) {
                return "tile " + std::string(enum_word(kTileMaterialWords, c.material)) + ' ' +
                       coord(c.x, c.y);
            }
            if constexpr (std::is_same_v<C, Command::TileRect>) {
                return "tile " + std::string(enum_word(kTileMaterialWords, c.material)) + " rect " +
                       coord(c.x1, c.y1) + ' ' + coord(c.x2, c.y2);
            }
            if constexpr (std::is_same_v<C, Command::Weather>) {
                return "weather " + std::string(name_at(kWeatherWords, c.choice));
            }
            if constexpr (std::is_same_v<C, Command::Introduce>) return intervention_text(c.intervention);
            if constexpr (std::is_same_v<C, Command::Upgrade>) {
                // Placing adds a coordinate after the upgrade name; buying has none.
                return c.place ? "upgrade place " + upgrade_name(c.kind) + ' ' + coord(c.x, c.y)
                               : "upgrade buy " + upgrade_name(c.kind);
            }
            if constexpr (std::is_same_v<C, Command::Status>) return "status";
            if constexpr (std::is_same_v<C, Command::Minimap>) return "minimap";
            // The rate uses the same trim_float text that canonical_form rounds with, followed
            // directly by 'x' with no space.
            if constexpr (std::is_same_v<C, Command::Time>) return "time " + trim_float(c.rate.value) + 'x';
            if constexpr (std::is_same_v<C, Command::Advance>) return "advance " + std::to_string(c.ticks);
            if constexpr (std::is_same_v<C, Command::Colony>) return colony_text(c.action);
            if constexpr (std::is_same_v<C, Command::Why>)
                return with_optional("why " + format_target(c.target), c.outcome);
            if constexpr (std::is_same_v<C, Command::Explain>) return "explain " + word_or_quoted(c.record);
            if constexpr (std::is_same_v<C, Command::Pin>) return "pin " + format_target(c.target);
            if constexpr (std::is_same_v<C, Command::Unpin>) return "unpin " + format_target(c.target);
            if constexpr (std::is_same_v<C, Command::PinCause>) return "pin cause " + std::to_string(c.cause);
            if constexpr (std::is_same_v<C, Command::UnpinCause>)
                return "unpin cause " + std::to_string(c.cause);
            if constexpr (std::is_same_v<C, Command::Help>) return with_optional("help", c.topic);
            // Save and load names are always quoted, even a single word, unlike the other free
            // text that goes through word_or_quoted.
            if constexpr (std::is_same_v<C, Command::Save>) return "save " + quote(c.name);
            if constexpr (std::is_same_v<C, Command::Load>) return "load " + quote(c.name);
            if constexpr (std::is_same_v<C, Command::Settings>) return settings_text(c);
            if constexpr (std::is_same_v<C, Command::Setup>) return setup_text(c.action);
            if constexpr (std::is_same_v<C, Command::Legend>) {
                // Any action other than Show or Hide prints the bare word "legend".
                return c.action == LegendAction::Show   ? std::string("legend show")
                       : c.action == LegendAction::Hide ? std::string("legend hide")
                                                        : std::string("legend");
            }
            if constexpr (std::is_same_v<C, Command::Wiki>) return with_optional("wiki", c.topic);
        },
        command.form);
}

}  // namespace zorvane::command
