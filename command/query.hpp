#pragma once
// The `query` verb: one subject family, filters after `where` joined by `and`, and pipeline stages
// after `|`, with the field vocabulary of each family.
//   command::parse_query(tokens);  // "query ants where energy < 20% | limit 20"
// Field names in a parsed query are always canonical for their family and place (filter, sort or
// group), so evaluators compare them exactly; nothing here evaluates a query.
#include "command/command.hpp"
#include "command/lexer.hpp"
#include "command/parse_error.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace zorvane::command {

struct FieldCandidate {
    std::string_view name;
    std::string_view description;
};

// Where a field is used: a `where` filter, a `sort` stage or a `group` stage.
enum class FieldContext : std::uint8_t { Filter = 0, Sort = 1, Group = 2 };

// The fields of a family word (ant(s), brood, predator(s), food, item(s), alate(s), corpse(s); any case)
// in their fixed order; empty for any other word.
[[nodiscard]] std::span<const FieldCandidate> query_field_candidates(
    std::string_view family_word, FieldContext context);

// The canonical name of a typed field (any case, "-" or "_") after the family's aliases, when that
// name is in the family's list for the context.
[[nodiscard]] std::optional<std::string_view> canonical_query_field(
    TargetKind family, FieldContext context, std::string_view text);

// The whole line, verb first.
[[nodiscard]] std::expected<Command, ParseError> parse_query(std::span<const Token> tokens);

}  // namespace zorvane::command
