#pragma once
// The errors a grammar raises at a token of the line: an argument missing, refused or left over,
// each spanning the token's bytes so that a front end can point at it.
//   if (tokens.size() < 3) return refuse(missing(tokens, 2, {"<id>"}, "watch ant 1:0"));
// An index past the last token marks the empty span at the end of the line, where the missing
// argument would go.
#include "command/lexer.hpp"
#include "command/parse_error.hpp"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace zorvane::command {

inline constexpr std::string_view kArgumentRequired = "an argument is required";
inline constexpr std::string_view kRemoveTrailing = "remove the unexpected trailing argument";

// The span of token `index`; past the end, the empty span at the end of the last token; (0, 0) for
// an empty list.
[[nodiscard]] ByteSpan span_of(std::span<const Token> tokens, std::size_t index);

// Nothing when `index` is at or past the end, else the trailing-argument error at that token.
[[nodiscard]] std::optional<ParseError> ensure_end(
    std::span<const Token> tokens, std::size_t index, std::string_view example);
[[nodiscard]] ParseError unexpected_argument(
    std::span<const Token> tokens, std::size_t index, std::string_view example);
[[nodiscard]] ParseError missing(std::span<const Token> tokens, std::size_t index,
    std::initializer_list<std::string_view> candidates, std::string_view example);
[[nodiscard]] ParseError missing(std::span<const Token> tokens, std::size_t index,
    std::span<const std::string_view> candidates, std::string_view example);
[[nodiscard]] ParseError invalid_value(std::span<const Token> tokens, std::size_t index,
    std::string_view message, std::initializer_list<std::string_view> candidates, std::string_view example);
[[nodiscard]] ParseError invalid_value(std::span<const Token> tokens, std::size_t index,
    std::string_view message, std::span<const std::string_view> candidates, std::string_view example);

}  // namespace zorvane::command
