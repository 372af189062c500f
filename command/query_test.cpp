/*
 * Tests the `query` grammar and its field vocabulary. The main test is a table of `ParseCase`
 * entries, checked by `test::expect_parse_cases`. Each entry pairs a typed line with either the
 * `Command` it must build or the exact `ParseError` it must report, including character spans,
 * candidates and example. Small builders such as `compare`, `percent`, `query` and `limit` keep
 * the expected values short. Two further tests pin down the candidate lists (sizes, order,
 * case-insensitive family words) and show that `canonical_query_field` resolves an alias only in a
 * family and context whose list holds the alias's target.
 */
#include "command/query.hpp"

#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zorvane::command {
namespace {

using test::err;
using test::ParseCase;
using K = ParseErrorKind;
using T = TargetKind;
using C = Comparison;

// Each error carries one of three examples: family errors use the full line, filter errors use the
// `where` part alone, and pipeline errors use the `|` part alone.
constexpr std::string_view kFamilyExample = "query ants where energy < 20% | limit 20";
constexpr std::string_view kFilterExample = "query ants where energy < 20%";
constexpr std::string_view kStageExample = "query ants | limit 20";

// The field name must be the canonical one, since a parsed query holds canonical names even when
// the line used an alias or other capitals.
Predicate compare(std::string field, C c, PredicateValue v) {
    return Predicate{Predicate::Compare{std::move(field), c, std::move(v)}};
}
PredicateValue number(float v) { return PredicateValue{PredicateValue::Number{v}}; }
PredicateValue percent(float v) { return PredicateValue{PredicateValue::Percent{v}}; }
PredicateValue text(std::string t) { return PredicateValue{PredicateValue::Text{std::move(t)}}; }
// The `alate` flag is how "query alates" is represented: the family becomes `Item`, and this flag
// stands first among the predicates.
Predicate alate() { return Predicate{Predicate::Flag{"alate"}}; }
// Predicates and pipeline default to empty, so a bare "query ants" is expected as `query(T::Ant)`.
Command query(T family, std::vector<Predicate> predicates = {}, std::vector<Pipeline> pipeline = {}) {
    return Command{Command::Query{family, std::move(predicates), std::move(pipeline)}};
}
Pipeline limit(std::uint32_t n) { return Pipeline{Pipeline::Limit{n}}; }

// Drops the descriptions, so candidate lists can be compared by name and in order.
std::vector<std::string_view> names(std::span<const FieldCandidate> list) {
    std::vector<std::string_view> out;
    for (const FieldCandidate& c : list) out.push_back(c.name);
    return out;
}
// Replaces the candidates with a list taken from `query_field_candidates`, so the ant cases follow
// the real list instead of restating its 29 names.
ParseError with_candidates(ParseError e, const std::vector<std::string_view>& candidates) {
    e.candidates.assign(candidates.begin(), candidates.end());
    return e;
}
// Every error about the family word shares this candidate list and the full example. Only the
// kind, the span and the message differ between cases.
ParseError family_error(K kind, std::size_t start, std::size_t end, std::string_view message) {
    return err(kind, start, end, message,
        {"ants", "brood", "food", "predators", "items", "corpses", "alates"}, kFamilyExample);
}
// Zero, a negative, an absent value and a value past 32 bits all give this same error and differ
// only in span.
ParseError bad_limit(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "limit requires a positive integer", {"20"}, kStageExample);
}
// Reported when a word after the family or after a filter is neither `where` nor `and`, so that
// word must start a stage after `|`.
ParseError not_piped(std::size_t start, std::size_t end) {
    return err(K::UnexpectedArgument, start, end, "pipeline must start with `|`", {"|"}, kStageExample);
}

// Error spans are character offsets into the line. For example, "query" ends at 5, so a missing
// family is the empty span 5..5, and the word in "query queen" spans 6..11.
TEST(Query, FamiliesFiltersAndStages) {
    // Both lists come from the function under test, so these cases check that the parser offers
    // the same lists.
    const auto ant_filters = names(query_field_candidates("ants", FieldContext::Filter));
    const auto ant_sorts = names(query_field_candidates("ants", FieldContext::Sort));
    // The text "inf" after an operator is read as a number (positive infinity), not as text.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Notable cases: "> =" across a blank still gives `GreaterOrEqual`; "1e3" becomes 1000;
    // "Care-Debt-Ticks" resolves to `care_debt`; "reproductive" resolves to `alate` only after
    // `group`; a bare `where` adds no predicate; "+7" is a valid limit; stages repeat freely;
    // 4294967296 (2^32) is one past the largest 32-bit value, so it is refused.
    const std::vector<ParseCase> cases = {
        {"the example", "query ants where energy < 20% | limit 20",
            query(T::Ant, {compare("energy", C::Less, percent(20))}, {limit(20)})},
        {"a quoted percentage", R"(query ants where energy < "20%")",
            query(T::Ant, {compare("energy", C::Less, percent(20))})},
        {"less or equal, a number", "query ants where energy <= 5",
            query(T::Ant, {compare("energy", C::LessOrEqual, number(5))})},
        {"greater or equal across a blank", "query ants where energy > = 5",
            query(T::Ant, {compare("energy", C::GreaterOrEqual, number(5))})},
        {"equal and greater", "query ants where age = 1e3 and health > 0.5",
            query(T::Ant,
                {compare("age", C::Equal, number(1000)), compare("health", C::Greater, number(0.5f))})},
        {"a non-finite number is a number", "query ants where energy < inf",
            query(T::Ant, {compare("energy", C::Less, number(inf))})},
        {"text keeps its case", "query brood where condition = Forager",
            query(T::Brood, {compare("condition", C::Equal, text("Forager"))})},
        {"alates are items with the alate flag", "query alates", query(T::Item, {alate()})},
        {"alate flag comes before the filters", "query ALATE where x > 3",
            query(T::Item, {alate(), compare("x", C::Greater, number(3))})},
        {"an alias with hyphens and capitals", "query brood where Care-Debt-Ticks > 3",
            query(T::Brood, {compare("care_debt", C::Greater, number(3))})},
        {"a predator alias", "query predators where hp >= 2",
            query(T::Predator, {compare("health", C::GreaterOrEqual, number(2))})},
        {"an item alias after group", "query food | group type",
            query(T::Food, {}, {Pipeline{Pipeline::Group{"kind"}}})},
        {"an alias only where its target is listed", "query brood | group reproductive",
            query(T::Brood, {}, {Pipeline{Pipeline::Group{"alate"}}})},
        {"stages in any order and number",
            "query ants where energy > 5 AND age < 2 | sort Age | count | pin | limit 2 | limit 3",
            query(T::Ant, {compare("energy", C::Greater, number(5)), compare("age", C::Less, number(2))},
                {Pipeline{Pipeline::Sort{"age"}}, Pipeline{Pipeline::Count{}}, Pipeline{Pipeline::Pin{}},
                    limit(2), limit(3)})},
        {"chart for ants", "query ants | CHART", query(T::Ant, {}, {Pipeline{Pipeline::Chart{}}})},
        {"where alone", "query ants where", query(T::Ant)},
        {"where then a pipe", "query corpses where | count",
            query(T::Corpse, {}, {Pipeline{Pipeline::Count{}}})},
        {"limit with plus", "query ants | limit +7", query(T::Ant, {}, {limit(7)})},
        {"no family", "query", family_error(K::MissingArgument, 5, 5, "an argument is required")},
        {"punctuation for family", "query |",
            family_error(K::MissingArgument, 6, 7, "an argument is required")},
        {"queen cannot be queried", "query queen",
            family_error(K::InvalidValue, 6, 11, "this subject family cannot be queried")},
        {"chambers cannot be queried", "query chambers",
            family_error(K::InvalidValue, 6, 14, "this subject family cannot be queried")},
        {"unknown family", "query rocks",
            family_error(K::InvalidValue, 6, 11, "this subject family cannot be queried")},
        {"a grouping field is no filter for ants", "query ants where role = forager",
            with_candidates(err(K::InvalidValue, 17, 21,
                                "this field is not available for that subject family", {}, kFilterExample),
                ant_filters)},
        {"an item field is no brood field", "query brood where reproductive = 1",
            err(K::InvalidValue, 18, 30, "this field is not available for that subject family",
                {"id", "condition", "care_debt", "colony", "x", "y"}, kFilterExample)},
        {"no field", "query ants where , x",
            err(K::QuerySyntax, 17, 18, "predicate field expected", {"energy", "age"}, kFilterExample)},
        {"and with nothing after", "query ants where energy < 5 and",
            err(K::QuerySyntax, 31, 31, "predicate field expected", {"energy", "age"}, kFilterExample)},
        {"no comparison", "query ants where energy",
            err(K::QuerySyntax, 23, 23, "comparison operator expected", {"<", "<=", ">", ">=", "="},
                kFilterExample)},
        {"a value for a comparison", "query ants where energy 5",
            err(K::QuerySyntax, 24, 25, "comparison operator expected", {"<", "<=", ">", ">=", "="},
                kFilterExample)},
        {"no value", "query ants where energy <",
            err(K::MissingArgument, 25, 25, "an argument is required", {"<value>"}, kFilterExample)},
        {"punctuation for a value", "query ants where energy < |",
            err(K::MissingArgument, 26, 27, "an argument is required", {"<value>"}, kFilterExample)},
        {"a percentage of a word", "query ants where energy < abc%",
            err(K::InvalidValue, 26, 29, "invalid percentage", {"20%"}, kFilterExample)},
        {"a quoted percentage of a word", R"(query ants where energy < "x%")",
            err(K::InvalidValue, 26, 30, "invalid percentage", {"20%"}, kFilterExample)},
        {"stage without a pipe", "query ants limit 5", not_piped(11, 16)},
        {"a quoted where is no keyword", R"(query ants "where" energy < 5)", not_piped(11, 18)},
        {"two filters without and", "query ants where energy < 5 age > 3", not_piped(28, 31)},
        {"nothing after the pipe", "query ants |",
            err(K::MissingArgument, 12, 12, "an argument is required", {"sort", "limit", "count", "chart"},
                kStageExample)},
        {"unknown stage", "query ants | dance",
            err(K::InvalidValue, 13, 18, "unknown pipeline stage", {"sort", "limit", "count"},
                kStageExample)},
        {"chart for brood", "query brood | chart",
            err(K::InvalidValue, 14, 19, "energy distribution charts apply to ant queries",
                {"sort", "limit", "group", "count", "pin"}, "query ants | chart")},
        {"sort without field", "query ants | sort",
            err(K::MissingArgument, 17, 17, "an argument is required", {"field"},
                "query ants | sort energy")},
        {"a field that cannot be sorted on", "query ants | sort lifespan",
            with_candidates(
                err(K::InvalidValue, 18, 26, "this sort field is not available for that subject family", {},
                    "query ants | sort energy"),
                ant_sorts)},
        {"group without field", "query ants | group %",
            err(K::MissingArgument, 19, 20, "an argument is required", {"field"}, "query ants | group role")},
        {"a field that cannot be grouped on", "query ants | group energy",
            err(K::InvalidValue, 19, 25, "this grouping is not available for that subject family",
                {"role", "class", "lineage", "colony"}, "query ants | group role")},
        {"limit zero", "query ants | limit 0", bad_limit(19, 20)},
        {"limit negative", "query ants | limit -3", bad_limit(19, 21)},
        {"limit absent", "query ants | limit", bad_limit(18, 18)},
        {"limit too large", "query ants | limit 4294967296", bad_limit(19, 29)},
    };
    test::expect_parse_cases(cases);
}

// The family word is matched in any case and in singular or plural ("Ant", "Predators"). The sort
// list (26 names) is shorter than the ant filter list (29), and positions 10 to 13 and the last
// name are fixed.
TEST(QueryFields, CandidateListsKeepTheirOrder) {
    EXPECT_EQ(query_field_candidates("ants", FieldContext::Filter).size(), 29u);
    const auto sorts = names(query_field_candidates("Ant", FieldContext::Sort));
    ASSERT_EQ(sorts.size(), 26u);
    EXPECT_EQ(sorts[10], "boldness");
    EXPECT_EQ(sorts[11], "age");
    EXPECT_EQ(sorts[12], "lineage");
    EXPECT_EQ(sorts[13], "colony");
    EXPECT_EQ(sorts[25], "predator_assists");
    // Predators have a single grouping field, and its description is checked along with its name.
    const auto groups = query_field_candidates("Predators", FieldContext::Group);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "kind");
    EXPECT_EQ(groups[0].description, "predator species");
    EXPECT_EQ(names(query_field_candidates("alates", FieldContext::Group)),
        (std::vector<std::string_view>{"kind", "claimant", "origin"}));
    // For brood, sort and filter offer the same names in the same order.
    EXPECT_EQ(names(query_field_candidates("brood", FieldContext::Sort)),
        names(query_field_candidates("brood", FieldContext::Filter)));
    // A family that exists but cannot be queried (queen) gets an empty list, just as an unknown
    // word does.
    EXPECT_TRUE(query_field_candidates("queen", FieldContext::Filter).empty());
    EXPECT_TRUE(query_field_candidates("rocks", FieldContext::Group).empty());
}

// An alias resolves only when its target is in the list for that family and context. For example,
// "type" becomes `kind` when grouping food but gives nothing in a food filter, and "food-hint" is
// a valid ant filter but not a sort field.
TEST(QueryFields, AliasesResolveOnlyWhereTheirTargetIsListed) {
    struct Case {
        T family;
        FieldContext context;
        std::string_view text;
        std::optional<std::string_view> canonical;
    };
    const Case cases[] = {
        {T::Brood, FieldContext::Filter, "Care-Debt-Ticks", "care_debt"},
        {T::Predator, FieldContext::Filter, "hp", "health"},
        {T::Predator, FieldContext::Sort, "age-ticks", "age"},
        {T::Food, FieldContext::Group, "type", "kind"},
        {T::Food, FieldContext::Filter, "type", std::nullopt},
        {T::Corpse, FieldContext::Filter, "Units", "quantity"},
        {T::Item, FieldContext::Group, "claimant-colony", "claimant"},
        {T::Brood, FieldContext::Group, "reproductive", "alate"},
        {T::Brood, FieldContext::Filter, "reproductive", std::nullopt},
        {T::Ant, FieldContext::Filter, "burden", "bioburden"},
        {T::Ant, FieldContext::Filter, "food-hint", "food_memory"},
        {T::Ant, FieldContext::Sort, "food-hint", std::nullopt},
        {T::Ant, FieldContext::Sort, "lifespan", std::nullopt},
        {T::Ant, FieldContext::Group, "Colony-Id", "colony"},
        {T::Queen, FieldContext::Filter, "energy", std::nullopt},
    };
    // The trace names the typed text, so a failing row can be identified among the cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(canonical_query_field(c.family, c.context, c.text), c.canonical);
    }
}

}  // namespace
}  // namespace zorvane::command
