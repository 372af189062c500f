#pragma once
// The one failure of the command language: what was refused, where, and what would have been accepted.
//   return refuse(make_parse_error(ParseErrorKind::InvalidValue, {4, 9}, "bad id", {"<id>"}, "watch ant
//   1:0"));
// Kind, candidates, example and span feed the localised texts, so every grammar builds its errors
// with the exact texts it documents; the English message is the back end's own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::command {

// Names and order are external interface: the catalogue maps each kind to a text.
enum class ParseErrorKind : std::uint8_t {
    CommandTooLong = 0,
    TooManyTokens = 1,
    UnterminatedQuote = 2,
    QuotedValueTooLong = 3,
    InvalidCharacter = 4,
    EmptyCommand = 5,
    UnknownVerb = 6,
    MissingArgument = 7,
    InvalidValue = 8,
    UnexpectedArgument = 9,
    InvalidPipeline = 10,  // kept for the catalogue; no grammar produces it
    QuerySyntax = 11
};
constexpr std::uint32_t enum_variant_count(ParseErrorKind) { return 12; }
inline constexpr std::array<std::string_view, 12> kParseErrorKindNames{"CommandTooLong", "TooManyTokens",
    "UnterminatedQuote", "QuotedValueTooLong", "InvalidCharacter", "EmptyCommand", "UnknownVerb",
    "MissingArgument", "InvalidValue", "UnexpectedArgument", "InvalidPipeline", "QuerySyntax"};
[[nodiscard]] constexpr std::string_view name(ParseErrorKind k) {
    return kParseErrorKindNames[static_cast<std::size_t>(k)];
}

// Byte offsets into the line; start == end marks the place where something is missing.
struct ByteSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    friend constexpr bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// Owns all its texts, so a copy outlives the line it was made from.
struct ParseError {
    ParseErrorKind kind = ParseErrorKind::EmptyCommand;
    std::size_t start = 0;
    std::size_t end = 0;
    std::string message;
    std::vector<std::string> candidates;
    std::string example;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

[[nodiscard]] ParseError make_parse_error(ParseErrorKind kind, ByteSpan span, std::string_view message,
    std::span<const std::string_view> candidates, std::string_view example);
[[nodiscard]] ParseError make_parse_error(ParseErrorKind kind, ByteSpan span, std::string_view message,
    std::initializer_list<std::string_view> candidates, std::string_view example);

// A refusal as the error side of any grammar's result: `return refuse(missing(...));`.
[[nodiscard]] inline std::unexpected<ParseError> refuse(ParseError e) {
    return std::unexpected(std::move(e));
}

}  // namespace zorvane::command
