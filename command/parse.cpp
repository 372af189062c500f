/*
 * Turns one typed command line into a Command or a ParseError. parse lexes the line and requires a
 * word first. It then walks kGrammars in order and gives the whole token span to the first grammar
 * whose verb matches that word through keyword_is, so every grammar reads its arguments from index
 * 1. Grammars share a pattern: read a target, coordinate or word at a position, check its kind,
 * then call ensure_end just past what was consumed so trailing tokens are refused, and wrap any
 * failure with refuse. Errors carrying a shared reader's example get the matched verb's example
 * from the verb table instead.
 */
#include "command/parse.hpp"

#include "command/lexer.hpp"
#include "command/numbers.hpp"
#include "command/query.hpp"
#include "command/readers.hpp"
#include "command/settings_setup.hpp"
#include "command/token_errors.hpp"
#include "command/verb_table.hpp"
#include "command/watch_vocabulary.hpp"
#include "command/world_commands.hpp"
#include "core/ascii.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::command {
namespace {

using Result = std::expected<Command, ParseError>;
using Tokens = std::span<const Token>;

[[nodiscard]] bool is_kind_among(TargetKind kind, std::initializer_list<TargetKind> kinds) {
    for (TargetKind k : kinds) {
        if (k == kind) return true;
    }
    return false;
}

// The target's entity when it is one of `kinds`.
[[nodiscard]] const Target::Entity* entity_among(const Target& t, std::initializer_list<TargetKind> kinds) {
    // Null both for target forms that are not entities, such as tiles, and for entities of other
    // kinds, so callers test one pointer.
    const auto* e = std::get_if<Target::Entity>(&t.form);
    return e != nullptr && is_kind_among(e->kind, kinds) ? e : nullptr;
}

// Serves verbs that take no arguments: any token after the verb is refused, with the verb itself
// as the example.
Result no_argument(Tokens tokens, Command command, std::string_view verb) {
    if (auto e = ensure_end(tokens, 1, verb)) return refuse(std::move(*e));
    return command;
}

// Tiles and entities of any kind but Chamber and Entity pass; any other form also reaches the
// refusal because `entity` is null. The end check is placed using read->used, the number of tokens
// the target took.
Result parse_inspect(Tokens tokens) {
    constexpr std::string_view example = "inspect ant 1:0";
    auto read = parse_target(tokens, 1);
    if (!read) return refuse(std::move(read.error()));
    const bool tile = std::holds_alternative<Target::Tile>(read->target.form);
    const auto* entity = std::get_if<Target::Entity>(&read->target.form);
    if (!tile &&
        (entity == nullptr || entity->kind == TargetKind::Chamber || entity->kind == TargetKind::Entity)) {
        return refuse(invalid_value(tokens, 1, "this subject has no inspectable live identity",
            {"ant", "queen", "brood", "food", "corpse", "predator", "item", "tile"}, example));
    }
    if (auto e = ensure_end(tokens, 1 + read->used, example)) return refuse(std::move(*e));
    return Command{Command::Inspect{std::move(read->target)}};
}

Result parse_follow(Tokens tokens) {
    constexpr std::string_view example = "follow ant 1:0";
    auto read = parse_target(tokens, 1);
    if (!read) return refuse(std::move(read.error()));
    // entity_among also rejects tiles and other forms, so only ant and queen entities can be
    // followed.
    if (entity_among(read->target, {TargetKind::Ant, TargetKind::Queen}) == nullptr) {
        return refuse(
            invalid_value(tokens, 1, "only a live ant or queen can be followed", {"ant", "queen"}, example));
    }
    if (auto e = ensure_end(tokens, 1 + read->used, example)) return refuse(std::move(*e));
    return Command{Command::Follow{std::move(read->target)}};
}

Result parse_relocate(Tokens tokens) {
    constexpr std::string_view example = "relocate brood 0 276,41";
    auto read = parse_target(tokens, 1);
    if (!read) return refuse(std::move(read.error()));
    if (entity_among(read->target, {TargetKind::Ant, TargetKind::Brood, TargetKind::Queen, TargetKind::Food,
                                       TargetKind::Corpse, TargetKind::Predator, TargetKind::Item}) ==
        nullptr) {
        return refuse(invalid_value(tokens, 1, "this subject cannot be picked up and moved",
            {"ant", "queen", "brood", "food", "corpse", "predator", "item"}, example));
    }
    // The coordinate starts right after the target's tokens: in "relocate brood 0 276,41" the
    // target takes two tokens, so the coordinate is at index 3.
    const std::size_t at = 1 + read->used;
    auto tile = parse_coord_at(tokens, at);
    if (!tile) return refuse(std::move(tile.error()));
    if (auto e = ensure_end(tokens, at + tile->used, example)) return refuse(std::move(*e));
    return Command{Command::Relocate{std::move(read->target), tile->x, tile->y}};
}

Result parse_why(Tokens tokens) {
    constexpr std::string_view example = "why ant 1:0 task-changed";
    auto read = parse_target(tokens, 1);
    if (!read) return refuse(std::move(read.error()));
    const std::size_t at = 1 + read->used;
    auto outcome = optional_text(tokens, at, example);
    if (!outcome) return refuse(std::move(outcome.error()));
    // The end check sits one past the outcome word only when one was given, so "why ant 1:0" and
    // "why ant 1:0 task-changed" both end cleanly.
    if (auto e = ensure_end(tokens, *outcome ? at + 1 : at, example)) return refuse(std::move(*e));
    return Command{Command::Why{std::move(read->target), std::move(*outcome)}};
}

// pin and unpin: "cause <id>" or any target.
Result parse_pin(Tokens tokens, bool unpin) {
    // The word "cause" after the verb selects a record id; any other first token is read as a
    // target, so a target cannot begin with that word.
    if (const Token* first = word_like_at(tokens, 1); first != nullptr && keyword_is(first->text, "cause")) {
        constexpr std::string_view example = "pin cause 42";
        const Token* id_token = word_like_at(tokens, 2);
        const auto id = id_token != nullptr ? parse_u64(id_token->text) : std::nullopt;
        // parse_u64 refuses "-1" and an absent token yields nothing, so both fail here; 0 is
        // refused separately. The error points at index 2 even when no id was typed.
        if (!id || *id == 0) {
            return refuse(
                invalid_value(tokens, 2, "cause id must be a positive integer", {"<record-id>"}, example));
        }
        if (auto e = ensure_end(tokens, 3, example)) return refuse(std::move(*e));
        if (unpin) return Command{Command::UnpinCause{*id}};
        return Command{Command::PinCause{*id}};
    }
    constexpr std::string_view example = "pin ant 1:0";
    auto read = parse_target(tokens, 1);
    if (!read) return refuse(std::move(read.error()));
    if (auto e = ensure_end(tokens, 1 + read->used, example)) return refuse(std::move(*e));
    if (unpin) return Command{Command::Unpin{std::move(read->target)}};
    return Command{Command::Pin{std::move(read->target)}};
}

Result parse_explain(Tokens tokens) {
    constexpr std::string_view example = "explain 42";
    const Token* record = word_like_at(tokens, 1);
    if (record == nullptr) return refuse(missing(tokens, 1, {"<cause-id>"}, example));
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    // The record id is passed on as text, with no numeric check unlike the id of "pin cause".
    return Command{Command::Explain{record->text}};
}

Result parse_charts(Tokens tokens) {
    constexpr std::string_view example = "charts days";
    auto word = optional_text(tokens, 1, example);
    if (!word) return refuse(std::move(word.error()));
    std::optional<ChartSpan> span;
    if (*word) {
        std::size_t i = 0;
        while (i < kChartSpanWords.size() && !keyword_is(**word, kChartSpanWords[i])) ++i;
        if (i == kChartSpanWords.size()) {
            return refuse(invalid_value(
                tokens, 1, "chart span must be hours, days, or months", kChartSpanWords, example));
        }
        span = static_cast<ChartSpan>(i);
    }
    // Index 2 holds whether or not a word was given; with no word the span stays empty and Charts
    // carries none.
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    return Command{Command::Charts{span}};
}

Result parse_legend(Tokens tokens) {
    constexpr std::string_view example = "legend show";
    auto word = optional_text(tokens, 1, example);
    if (!word) return refuse(std::move(word.error()));
    // Extra tokens are refused before the action word is judged. After that, no word and an empty
    // word both toggle.
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    const std::string text = word->value_or(std::string());
    if (text.empty()) return Command{Command::Legend{LegendAction::Toggle}};
    if (keyword_is(text, "show")) return Command{Command::Legend{LegendAction::Show}};
    if (keyword_is(text, "hide")) return Command{Command::Legend{LegendAction::Hide}};
    return refuse(invalid_value(tokens, 1, "legend action must be show or hide", {"show", "hide"}, example));
}

Result parse_wiki(Tokens tokens) {
    constexpr std::string_view example = "wiki brood";
    auto topic = optional_text(tokens, 1, example);
    if (!topic) return refuse(std::move(topic.error()));
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    return Command{Command::Wiki{std::move(*topic)}};
}

Result parse_help(Tokens tokens) {
    constexpr std::string_view example = "help query";
    // The end check comes before the topic is read, so "help a b" reports the extra token.
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    auto topic = optional_text(tokens, 1, example);
    if (!topic) return refuse(std::move(topic.error()));
    return Command{Command::Help{std::move(*topic)}};
}

Result parse_time(Tokens tokens) {
    constexpr std::string_view example = "time 4x";
    const Token* rate_token = word_like_at(tokens, 1);
    if (rate_token == nullptr) return refuse(missing(tokens, 1, {"<rate>x"}, example));
    // Whether the rate is valid is decided by TimeRate::parse alone, and a trailing token is
    // refused before the rate is judged.
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    const auto rate = TimeRate::parse(rate_token->text);
    if (!rate)
        return refuse(invalid_value(tokens, 1, "time rate must be between 0x and 64x", {"<rate>x"}, example));
    return Command{Command::Time{*rate}};
}

Result parse_advance(Tokens tokens) {
    constexpr std::string_view example = "advance 10";
    const Token* count_token = word_like_at(tokens, 1);
    const auto count = count_token != nullptr ? parse_u32(count_token->text) : std::nullopt;
    // parse_u32 rejects signs, letters and values past 32 bits, and the range check then keeps 1
    // to 10000. So "0", "10001" and "ten" all get the same message.
    if (!count || *count < 1 || *count > 10'000) {
        return refuse(invalid_value(
            tokens, 1, "advance count must be between 1 and 10000 ticks", {"<ticks>"}, example));
    }
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    return Command{Command::Advance{*count}};
}

Result parse_watch(Tokens tokens, bool unwatch) {
    const std::string_view example = unwatch ? "unwatch predator 3 health" : "watch predator 3 health";
    const Token* subject = word_like_at(tokens, 1);
    if (subject == nullptr) {
        return refuse(missing(tokens, 1, {"ant", "brood", "predator", "item", "oxygen"}, example));
    }
    const auto wrap = [unwatch](WatchTarget target) {
        if (unwatch) return Command{Command::Unwatch{std::move(target)}};
        return Command{Command::Watch{std::move(target)}};
    };
    // A word that is not an entity kind is tried as a habitat field, as in "watch oxygen", which
    // takes no id.
    const auto kind = parse_entity_kind(subject->text);
    if (!kind) {
        const auto field = canonical_watch_field(subject->text);
        if (!field) {
            return refuse(invalid_value(
                tokens, 1, "unknown habitat field or watchable subject", kWatchFieldNames, "watch oxygen"));
        }
        if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
        return wrap(WatchTarget{WatchTarget::Field{std::string(*field)}});
    }
    // Chamber and Entity parse as kinds but are refused here.
    if (*kind == TargetKind::Chamber || *kind == TargetKind::Entity) {
        return refuse(invalid_value(tokens, 1, "this subject has no stable live identity to watch",
            {"ant", "brood", "queen", "food", "corpse", "predator", "item"}, "watch predator 3 health"));
    }
    const Token* id = word_like_at(tokens, 2);
    if (id == nullptr)
        return refuse(missing(tokens, 2, {"<id>"}, unwatch ? "unwatch ant 1:0" : "watch ant 1:0"));
    Target::Entity entity{*kind, id->text};
    // The metric at index 3 is optional. When present it must be one the kind supports, and the
    // end check then moves to index 4.
    if (const Token* metric_token = word_like_at(tokens, 3)) {
        const auto metric = canonical_watch_metric(*kind, metric_token->text);
        if (!metric) {
            return refuse(invalid_value(tokens, 3, "this metric is not available for that subject",
                watch_metric_names(*kind), "watch predator 3 health"));
        }
        if (auto e = ensure_end(tokens, 4, example)) return refuse(std::move(*e));
        return wrap(WatchTarget{WatchTarget::Metric{std::string(*metric), std::move(entity)}});
    }
    if (auto e = ensure_end(tokens, 3, example)) return refuse(std::move(*e));
    return wrap(WatchTarget{WatchTarget::Entity{std::move(entity)}});
}

Result parse_save_load(Tokens tokens, bool load) {
    constexpr std::string_view example = R"(save "founding-colony")";
    // Only a Quoted token is accepted, so a bare word is refused with a hint to quote it; the
    // token's text becomes the name.
    if (tokens.size() < 2 || tokens[1].kind != TokenKind::Quoted) {
        return refuse(
            invalid_value(tokens, 1, "save/load names must be double-quoted", {R"("name")"}, example));
    }
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    if (load) return Command{Command::Load{tokens[1].text}};
    return Command{Command::Save{tokens[1].text}};
}

using Grammar = Result (*)(Tokens);
struct VerbGrammar {
    std::string_view verb;
    Grammar grammar;
};

// Captureless lambdas convert to the Grammar pointer type, so verbs that share a reader can pass a
// flag. Lookup is a linear scan that takes the first match, so a later duplicate verb would never
// be reached.
constexpr auto kGrammars = std::to_array<VerbGrammar>({
    {"inspect", parse_inspect},
    {"follow", parse_follow},
    {"relocate", parse_relocate},
    {"query", parse_query},
    {"watch", [](Tokens t) { return parse_watch(t, false); }},
    {"unwatch", [](Tokens t) { return parse_watch(t, true); }},
    {"overlay", parse_overlay_command},
    {"mark", parse_mark},
    {"food", parse_food},
    {"tile", parse_tile},
    {"introduce", parse_introduce},
    {"weather", parse_weather},
    {"upgrade", parse_upgrade},
    {"acts", [](Tokens t) { return no_argument(t, Command{Command::Acts{}}, "acts"); }},
    {"log", [](Tokens t) { return no_argument(t, Command{Command::Log{}}, "log"); }},
    {"charts", parse_charts},
    {"status", [](Tokens t) { return no_argument(t, Command{Command::Status{}}, "status"); }},
    {"minimap", [](Tokens t) { return no_argument(t, Command{Command::Minimap{}}, "minimap"); }},
    {"legend", parse_legend},
    {"wiki", parse_wiki},
    {"time", parse_time},
    {"advance", parse_advance},
    {"colony", parse_colony},
    {"why", parse_why},
    {"explain", parse_explain},
    {"pin", [](Tokens t) { return parse_pin(t, false); }},
    {"unpin", [](Tokens t) { return parse_pin(t, true); }},
    {"help", parse_help},
    {"save", [](Tokens t) { return parse_save_load(t, false); }},
    {"load", [](Tokens t) { return parse_save_load(t, true); }},
    {"settings", parse_settings},
    {"setup", parse_setup},
});
// Fails compilation whenever entries are added or removed without updating this count.
static_assert(kGrammars.size() == 32);

}  // namespace

std::expected<Command, ParseError> parse(std::string_view line) {
    auto lexed = lex(line);
    if (!lexed) return refuse(std::move(lexed.error()));
    const std::vector<Token>& tokens = *lexed;
    // A line that lexes to nothing, or that starts with a quoted or other non-word token, is
    // reported as an empty command with an empty span at 0.
    if (tokens.empty() || tokens[0].kind != TokenKind::Word) {
        return refuse(make_parse_error(ParseErrorKind::EmptyCommand, {0, 0}, "enter a command verb",
            {"inspect", "query", "help"}, "help"));
    }
    for (const VerbGrammar& g : kGrammars) {
        if (!keyword_is(tokens[0].text, g.verb)) continue;
        // The grammar receives all tokens, with the verb at index 0.
        std::expected<Command, ParseError> out = g.grammar(tokens);
        // A shared reader's example belongs to one verb; the line typed is of this one.
        if (!out &&
            (out.error().example == kReaderTargetExample || out.error().example == kReaderCoordExample)) {
            if (const VerbRow* row = find_verb(g.verb)) out.error().example = std::string(row->example);
        }
        return out;
    }
    // Lowercased for the message only; matching above already went through keyword_is.
    const std::string verb = core::ascii_lower(tokens[0].text);
    return refuse(make_parse_error(ParseErrorKind::UnknownVerb, span_of(tokens, 0),
        "unknown command verb `" + verb + "`", {"inspect", "query", "overlay", "time", "help"}, "help"));
}

}  // namespace zorvane::command
