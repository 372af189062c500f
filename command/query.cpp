/*
 * Parses the `query` verb from lexed tokens: a family word, an optional `where` clause of `field
 * op value` filters joined by `and`, then `|` stages such as sort, group, limit, count, chart and
 * pin. One position index is passed by reference through parse_filter, parse_stage and
 * parse_stage_field, each consuming its tokens and leaving the index on the next one. Field names
 * are checked against per-family tables chosen by vocabulary and context, after lower-casing,
 * hyphen folding and aliasing, and the query stores the table's canonical name. The first refusal
 * returns at once.
 */
#include "command/query.hpp"

#include "command/numbers.hpp"
#include "command/readers.hpp"
#include "command/token_errors.hpp"
#include "core/ascii.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::command {
namespace {

// Fields an ant filter accepts, name then description; kAntSort picks from this array by index, so
// inserting or reordering entries here changes the sort list too.
constexpr auto kAntFilter = std::to_array<FieldCandidate>({
    {"energy", "remaining energy"},
    {"health", "current health"},
    {"hydration", "current hydration"},
    {"crop", "individual crop reserve"},
    {"starving_ticks", "current starvation duration"},
    {"dehydrated_ticks", "current dehydration duration"},
    {"rest_ticks", "remaining recovery time"},
    {"infection_ticks", "current infection duration"},
    {"bioburden", "pathogen burden"},
    {"immune_reserve", "immune reserve"},
    {"boldness", "individual boldness"},
    {"lineage", "lineage identifier"},
    {"colony", "colony identifier"},
    {"age", "age in simulation ticks"},
    {"lifespan", "expected lifespan"},
    {"food_memory", "age of food memory"},
    {"water_memory", "age of water memory"},
    {"distance_walked", "lifetime distance walked"},
    {"food_delivered", "lifetime food delivered"},
    {"soil_moved", "lifetime soil moved"},
    {"brood_moved", "lifetime brood moves"},
    {"corpses_removed", "lifetime corpses removed"},
    {"grooming_sessions", "lifetime grooming sessions"},
    {"infections_caught", "lifetime infections caught"},
    {"infections_survived", "lifetime infections survived"},
    {"drinking_visits", "lifetime drinking visits"},
    {"trail_deposits", "lifetime trail deposits"},
    {"alarm_deposits", "lifetime alarm deposits"},
    {"predator_assists", "lifetime predator kill assists"},
});

// The filter list without lifespan and the two memories, age before lineage.
constexpr auto kAntSort = std::to_array<FieldCandidate>({
    kAntFilter[0],
    kAntFilter[1],
    kAntFilter[2],
    kAntFilter[3],
    kAntFilter[4],
    kAntFilter[5],
    kAntFilter[6],
    kAntFilter[7],
    kAntFilter[8],
    kAntFilter[9],
    kAntFilter[10],
    kAntFilter[13],
    kAntFilter[11],
    kAntFilter[12],
    kAntFilter[17],
    kAntFilter[18],
    kAntFilter[19],
    kAntFilter[20],
    kAntFilter[21],
    kAntFilter[22],
    kAntFilter[23],
    kAntFilter[24],
    kAntFilter[25],
    kAntFilter[26],
    kAntFilter[27],
    kAntFilter[28],
});

// Ant grouping fields; role and class appear only here, so `where role = x` is refused while `|
// group role` is accepted.
constexpr auto kAntGroup = std::to_array<FieldCandidate>({
    {"role", "colony role"},
    {"class", "worker class"},
    {"lineage", "lineage identifier"},
    {"colony", "colony identifier"},
});

// Brood filter fields, also used for brood sorting because candidates_of gives only ants a
// separate sort table; stage and alate can only be grouped on.
constexpr auto kBroodFilter = std::to_array<FieldCandidate>({
    {"id", "brood identifier"},
    {"condition", "current condition"},
    {"care_debt", "outstanding care debt"},
    {"colony", "colony identifier"},
    {"x", "horizontal tile coordinate"},
    {"y", "vertical tile coordinate"},
});
// Brood grouping fields; colony is in both brood tables, so it works in every context.
constexpr auto kBroodGroup = std::to_array<FieldCandidate>({
    {"stage", "development stage"},
    {"colony", "colony identifier"},
    {"alate", "reproductive brood state"},
});

// Predator filter and sort fields; kind can only be grouped on.
constexpr auto kPredatorFilter = std::to_array<FieldCandidate>({
    {"id", "predator identifier"},
    {"health", "remaining health"},
    {"age", "age in simulation ticks"},
    {"x", "horizontal tile coordinate"},
    {"y", "vertical tile coordinate"},
});
constexpr auto kPredatorGroup = std::to_array<FieldCandidate>({{"kind", "predator species"}});

// Filter and sort fields shared by food, corpses and items through the Item vocabulary.
constexpr auto kItemFilter = std::to_array<FieldCandidate>({
    {"id", "object identifier"},
    {"quantity", "remaining units"},
    {"decay", "decay progress"},
    {"boldness", "reproductive boldness"},
    {"lineage", "lineage identifier"},
    {"claimant", "claiming colony"},
    {"origin", "origin colony"},
    {"x", "horizontal tile coordinate"},
    {"y", "vertical tile coordinate"},
});
// Item grouping fields; kind is grouping-only, while claimant and origin also filter and sort.
constexpr auto kItemGroup = std::to_array<FieldCandidate>({
    {"kind", "object type"},
    {"claimant", "claiming colony"},
    {"origin", "origin colony"},
});

// The vocabulary a family reads: ants, brood, predators, or the item families (food, corpses, items).
enum class Vocabulary : std::uint8_t { None, Ant, Brood, Predator, Item };

// Maps a target kind to its field vocabulary; queens, chambers and plain entities get None, whose
// empty tables refuse every field.
[[nodiscard]] Vocabulary vocabulary_of(TargetKind family) {
    switch (family) {
        case TargetKind::Ant:
            return Vocabulary::Ant;
        case TargetKind::Brood:
            return Vocabulary::Brood;
        case TargetKind::Predator:
            return Vocabulary::Predator;
        case TargetKind::Food:
        case TargetKind::Corpse:
        case TargetKind::Item:
            return Vocabulary::Item;
        case TargetKind::Queen:
        case TargetKind::Chamber:
        case TargetKind::Entity:
            return Vocabulary::None;
    }
    // Reached only for a value outside the listed enumerators.
    return Vocabulary::None;
}

// Picks the table for a vocabulary and context: ants have three tables, the other vocabularies
// answer both Filter and Sort with their filter table, and None yields an empty span.
[[nodiscard]] std::span<const FieldCandidate> candidates_of(Vocabulary v, FieldContext context) {
    switch (v) {
        case Vocabulary::Ant:
            return context == FieldContext::Group  ? std::span<const FieldCandidate>(kAntGroup)
                   : context == FieldContext::Sort ? std::span<const FieldCandidate>(kAntSort)
                                                   : std::span<const FieldCandidate>(kAntFilter);
        case Vocabulary::Brood:
            return context == FieldContext::Group ? std::span<const FieldCandidate>(kBroodGroup)
                                                  : std::span<const FieldCandidate>(kBroodFilter);
        case Vocabulary::Predator:
            return context == FieldContext::Group ? std::span<const FieldCandidate>(kPredatorGroup)
                                                  : std::span<const FieldCandidate>(kPredatorFilter);
        case Vocabulary::Item:
            return context == FieldContext::Group ? std::span<const FieldCandidate>(kItemGroup)
                                                  : std::span<const FieldCandidate>(kItemFilter);
        case Vocabulary::None:
            return {};
    }
    return {};
}

// One accepted other form of a field name and the canonical name it stands for, compared after
// case and hyphen folding.
struct Alias {
    std::string_view typed;
    std::string_view becomes;
};
// Aliases hold per vocabulary, not per context, so an alias may name a field the context lacks:
// brood `reproductive` becomes alate, which is then found only when grouping.
constexpr auto kAntAliases = std::to_array<Alias>({{"burden", "bioburden"}, {"immune", "immune_reserve"},
    {"colony_id", "colony"}, {"food_hint", "food_memory"}, {"water_hint", "water_memory"}});
constexpr auto kBroodAliases = std::to_array<Alias>(
    {{"colony_id", "colony"}, {"reproductive", "alate"}, {"care_debt_ticks", "care_debt"}});
constexpr auto kPredatorAliases = std::to_array<Alias>({{"hp", "health"}, {"age_ticks", "age"}});
constexpr auto kItemAliases = std::to_array<Alias>(
    {{"type", "kind"}, {"units", "quantity"}, {"origin_colony", "origin"}, {"claimant_colony", "claimant"}});

[[nodiscard]] std::span<const Alias> aliases_of(Vocabulary v) {
    switch (v) {
        case Vocabulary::Ant:
            return kAntAliases;
        case Vocabulary::Brood:
            return kBroodAliases;
        case Vocabulary::Predator:
            return kPredatorAliases;
        case Vocabulary::Item:
            return kItemAliases;
        case Vocabulary::None:
            return {};
    }
    return {};
}

// Collects a table's canonical names for error candidates; the views point into the constexpr
// tables, so they outlive the call.
[[nodiscard]] std::vector<std::string_view> names_of(std::span<const FieldCandidate> list) {
    std::vector<std::string_view> names;
    names.reserve(list.size());
    for (const FieldCandidate& c : list) names.push_back(c.name);
    return names;
}

// Family words offered whenever the family is missing or refused.
constexpr std::array<std::string_view, 7> kFamilyCandidates{
    "ants", "brood", "food", "predators", "items", "corpses", "alates"};
// The full form serves family errors, the filter form filter errors, and the stage form pipeline
// errors.
constexpr std::string_view kFamilyExample = "query ants where energy < 20% | limit 20";
constexpr std::string_view kFilterExample = "query ants where energy < 20%";
constexpr std::string_view kStageExample = "query ants | limit 20";

// Syntax refusals inside a filter, spanning the token at index and always offering the filter
// example.
[[nodiscard]] ParseError query_syntax(std::span<const Token> tokens, std::size_t index,
    std::string_view message, std::initializer_list<std::string_view> candidates) {
    return make_parse_error(
        ParseErrorKind::QuerySyntax, span_of(tokens, index), message, candidates, kFilterExample);
}

// Only a Word token can act as the keyword, so a token of any other kind with the same text is
// never read as structure.
[[nodiscard]] bool is_plain_word(std::span<const Token> tokens, std::size_t index, std::string_view keyword) {
    return index < tokens.size() && tokens[index].kind == TokenKind::Word &&
           keyword_is(tokens[index].text, keyword);
}

// Bounds-checked, so callers may probe past the last token, as the `<=` and `>=` look-ahead does.
[[nodiscard]] bool is_kind(std::span<const Token> tokens, std::size_t index, TokenKind kind) {
    return index < tokens.size() && tokens[index].kind == kind;
}

// One `field op value` filter starting at `pos`; `pos` moves past it.
std::expected<Predicate, ParseError> parse_filter(
    std::span<const Token> tokens, std::size_t& pos, TargetKind family) {
    // No word-like token where the field belongs is a syntax error rather than a missing argument.
    const Token* field_token = word_like_at(tokens, pos);
    if (field_token == nullptr)
        return std::unexpected(query_syntax(tokens, pos, "predicate field expected", {"energy", "age"}));
    // Aliases resolve here too, so `burden` for ants becomes bioburden, and that canonical name is
    // what the predicate stores.
    const auto field = canonical_query_field(family, FieldContext::Filter, field_token->text);
    if (!field) {
        // The candidates are canonical names only; aliases are accepted but never offered.
        const auto names = names_of(candidates_of(vocabulary_of(family), FieldContext::Filter));
        return std::unexpected(invalid_value(
            tokens, pos, "this field is not available for that subject family", names, kFilterExample));
    }
    ++pos;

    Comparison comparison{};
    // A lone `=` is equality; `<` or `>` directly followed by an Equals token becomes the
    // inclusive form and consumes both tokens.
    if (is_kind(tokens, pos, TokenKind::Equals)) {
        comparison = Comparison::Equal;
        ++pos;
    } else if (is_kind(tokens, pos, TokenKind::Greater) || is_kind(tokens, pos, TokenKind::Less)) {
        const bool greater = tokens[pos].kind == TokenKind::Greater;
        const bool or_equal = is_kind(tokens, pos + 1, TokenKind::Equals);
        comparison = greater ? (or_equal ? Comparison::GreaterOrEqual : Comparison::Greater)
                             : (or_equal ? Comparison::LessOrEqual : Comparison::Less);
        pos += or_equal ? 2 : 1;
    } else {
        // Any other token, or the end of the line, where an operator belongs is a QuerySyntax
        // refusal.
        return std::unexpected(
            query_syntax(tokens, pos, "comparison operator expected", {"<", "<=", ">", ">=", "="}));
    }

    const Token* value_token = word_like_at(tokens, pos);
    // A missing value is MissingArgument rather than QuerySyntax, offering `<value>`.
    if (value_token == nullptr) return std::unexpected(missing(tokens, pos, {"<value>"}, kFilterExample));
    // The value's index is kept so a bad percentage is reported on the value token, not on a
    // following `%` token.
    const std::size_t value_index = pos++;
    // A percent sign may arrive as its own token after the value; it is consumed here either way.
    const bool percent_sign = is_kind(tokens, pos, TokenKind::Percent);
    if (percent_sign) ++pos;

    std::string_view text = value_token->text;
    PredicateValue value;
    // Percent form when the value ends in `%` or a `%` token follows: `20%` yields Percent{20},
    // and text that then fails to read as a number is refused instead of falling back to Text.
    if (text.ends_with('%') || percent_sign) {
        if (text.ends_with('%')) text.remove_suffix(1);
        const auto number = read_f32(text);
        if (!number) {
            return std::unexpected(
                invalid_value(tokens, value_index, "invalid percentage", {"20%"}, kFilterExample));
        }
        value.form = PredicateValue::Percent{*number};
    } else if (const auto number = read_f32(text)) {
        value.form = PredicateValue::Number{*number};
    } else {
        value.form = PredicateValue::Text{value_token->text};
    }
    return Predicate{Predicate::Compare{std::string(*field), comparison, std::move(value)}};
}

// The field after `sort` or `group` at `pos`; `pos` moves past it.
std::expected<std::string, ParseError> parse_stage_field(
    std::span<const Token> tokens, std::size_t& pos, TargetKind family, FieldContext context) {
    // Sort and group share this reader; the context picks both the field table and the example
    // shown in any refusal.
    const bool sort = context == FieldContext::Sort;
    const std::string_view example = sort ? "query ants | sort energy" : "query ants | group role";
    const Token* token = word_like_at(tokens, pos);
    // No field after the stage word is MissingArgument at pos, offering `field`.
    if (token == nullptr) return std::unexpected(missing(tokens, pos, {"field"}, example));
    const auto field = canonical_query_field(family, context, token->text);
    if (!field) {
        const auto names = names_of(candidates_of(vocabulary_of(family), context));
        return std::unexpected(invalid_value(tokens, pos,
            sort ? "this sort field is not available for that subject family"
                 : "this grouping is not available for that subject family",
            names, example));
    }
    ++pos;
    return std::string(*field);
}

// Reads one `|` stage at pos and leaves pos on the token after it; parse_query calls it until the
// tokens run out.
std::expected<Pipeline, ParseError> parse_stage(
    std::span<const Token> tokens, std::size_t& pos, TargetKind family) {
    // Anything else where a stage must begin, such as a filter without `where` or a second filter
    // without `and`, is refused as UnexpectedArgument.
    if (!is_kind(tokens, pos, TokenKind::Pipe)) {
        return std::unexpected(make_parse_error(ParseErrorKind::UnexpectedArgument, span_of(tokens, pos),
            "pipeline must start with `|`", {"|"}, kStageExample));
    }
    ++pos;
    const Token* stage = word_like_at(tokens, pos);
    if (stage == nullptr) {
        return std::unexpected(missing(tokens, pos, {"sort", "limit", "count", "chart"}, kStageExample));
    }
    const std::size_t stage_index = pos++;
    const std::string_view word = stage->text;
    // pin and count take no argument, so the next token must start another stage.
    if (keyword_is(word, "pin")) return Pipeline{Pipeline::Pin{}};
    if (keyword_is(word, "count")) return Pipeline{Pipeline::Count{}};
    if (keyword_is(word, "chart")) {
        // Charts are refused for every family but ants, with the span on the `chart` word.
        if (family != TargetKind::Ant) {
            return std::unexpected(
                invalid_value(tokens, stage_index, "energy distribution charts apply to ant queries",
                    {"sort", "limit", "group", "count", "pin"}, "query ants | chart"));
        }
        return Pipeline{Pipeline::Chart{}};
    }
    if (keyword_is(word, "sort") || keyword_is(word, "group")) {
        // Sort and group differ only in the context passed down and the alternative built.
        const FieldContext context = keyword_is(word, "sort") ? FieldContext::Sort : FieldContext::Group;
        auto field = parse_stage_field(tokens, pos, family, context);
        if (!field) return std::unexpected(std::move(field.error()));
        if (context == FieldContext::Sort) return Pipeline{Pipeline::Sort{std::move(*field)}};
        return Pipeline{Pipeline::Group{std::move(*field)}};
    }
    if (keyword_is(word, "limit")) {
        const Token* count_token = word_like_at(tokens, pos);
        // A missing, non-numeric or zero count is one refusal spanning pos, the count token or the
        // end of the line; `limit 20` gives Limit{20}.
        const auto count = count_token != nullptr ? parse_u32(count_token->text) : std::nullopt;
        if (!count || *count == 0) {
            return std::unexpected(
                invalid_value(tokens, pos, "limit requires a positive integer", {"20"}, kStageExample));
        }
        ++pos;
        return Pipeline{Pipeline::Limit{*count}};
    }
    // Any other stage word is refused on that word; the candidates here leave out group, chart and
    // pin.
    return std::unexpected(invalid_value(
        tokens, stage_index, "unknown pipeline stage", {"sort", "limit", "count"}, kStageExample));
}

}  // namespace

// Returns the field table for a family word as typed, singular or plural, in the given context;
// alate and corpse words map to the Item tables, and any other word, queen included, yields an
// empty span.
std::span<const FieldCandidate> query_field_candidates(std::string_view family_word, FieldContext context) {
    Vocabulary v = Vocabulary::None;
    if (keyword_is(family_word, "ant") || keyword_is(family_word, "ants")) {
        v = Vocabulary::Ant;
    } else if (keyword_is(family_word, "brood")) {
        v = Vocabulary::Brood;
    } else if (keyword_is(family_word, "predator") || keyword_is(family_word, "predators")) {
        v = Vocabulary::Predator;
    } else {
        // A later match in this list changes nothing, since each match sets the same vocabulary.
        for (std::string_view w : {"food", "item", "items", "alate", "alates", "corpse", "corpses"}) {
            if (keyword_is(family_word, w)) v = Vocabulary::Item;
        }
    }
    return candidates_of(v, context);
}

// Resolves typed text to a canonical field name for a family and context, or nullopt when that
// context has no such field.
std::optional<std::string_view> canonical_query_field(
    TargetKind family, FieldContext context, std::string_view text) {
    // Lower-casing and turning hyphens into underscores lets `Care-Debt` match care_debt.
    std::string folded = core::ascii_lower(text);
    for (char& c : folded) {
        if (c == '-') c = '_';
    }
    const Vocabulary v = vocabulary_of(family);
    std::string_view wanted = folded;
    // At most one alias applies, and aliases never chain.
    for (const Alias& a : aliases_of(v)) {
        if (wanted == a.typed) {
            wanted = a.becomes;
            break;
        }
    }
    // Returns the table's own view rather than wanted, which may point into the local folded
    // string and would dangle after return.
    for (const FieldCandidate& c : candidates_of(v, context)) {
        if (c.name == wanted) return c.name;
    }
    return std::nullopt;
}

// Parses a query from the whole token list, where token 0 is the verb and the family word is token
// 1.
std::expected<Command, ParseError> parse_query(std::span<const Token> tokens) {
    const Token* family_token = word_like_at(tokens, 1);
    if (family_token == nullptr)
        return std::unexpected(missing(tokens, 1, kFamilyCandidates, kFamilyExample));
    // parse_entity_kind decides which words name a family; queens, chambers and plain entities are
    // then refused because they have no query fields.
    const auto kind = parse_entity_kind(family_token->text);
    if (!kind || *kind == TargetKind::Queen || *kind == TargetKind::Chamber || *kind == TargetKind::Entity) {
        return std::unexpected(invalid_value(
            tokens, 1, "this subject family cannot be queried", kFamilyCandidates, kFamilyExample));
    }
    Command::Query query;
    query.family = *kind;
    // The alate words add a Flag predicate ahead of any filter, narrowing the family to alates.
    if (keyword_is(family_token->text, "alates") || keyword_is(family_token->text, "alate")) {
        query.predicates.push_back(Predicate{Predicate::Flag{"alate"}});
    }

    // Worked trace for `query ants where energy < 20% | limit 20`: `where` moves pos to 3,
    // parse_filter consumes energy, `<` and the value with its percent sign, no `and` follows, and
    // the stage loop reads `| limit 20`.
    std::size_t pos = 2;
    if (is_plain_word(tokens, pos, "where")) {
        ++pos;
        // A pipe right after `where`, or the end of the line, adds no filter.
        if (pos < tokens.size() && tokens[pos].kind != TokenKind::Pipe) {
            // Filters are joined only by the plain word `and`; any other token ends the clause and
            // is left to the stage loop.
            while (true) {
                auto filter = parse_filter(tokens, pos, query.family);
                if (!filter) return std::unexpected(std::move(filter.error()));
                query.predicates.push_back(std::move(*filter));
                if (!is_plain_word(tokens, pos, "and")) break;
                ++pos;
            }
        }
    }
    // Every remaining token must belong to a stage, so a trailing word is refused by parse_stage
    // rather than ignored.
    while (pos < tokens.size()) {
        auto stage = parse_stage(tokens, pos, query.family);
        if (!stage) return std::unexpected(std::move(stage.error()));
        query.pipeline.push_back(std::move(*stage));
    }
    return Command{std::move(query)};
}

}  // namespace zorvane::command
