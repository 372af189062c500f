#pragma once
// Cuts one command line into words, quoted values and punctuation, under hard limits that bound the
// work of every grammar after it.
//   auto tokens = command::lex(R"(save "my colony")");  // Word "save", Quoted "my colony"
// Keywords are matched without regard to ASCII case (`keyword_is`), values keep their bytes; a quoted
// value keeps its UTF-8 bytes as typed and its 256-byte limit counts those bytes.
#include "command/parse_error.hpp"
#include "core/ascii.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::command {

inline constexpr std::size_t kMaxCommandBytes = 4096;
inline constexpr std::size_t kMaxTokens = 256;
inline constexpr std::size_t kMaxQuotedBytes = 256;

enum class TokenKind : std::uint8_t {
    Word = 0,
    Quoted = 1,
    Pipe = 2,
    Comma = 3,
    Less = 4,
    Greater = 5,
    Equals = 6,
    Percent = 7
};
constexpr std::uint32_t enum_variant_count(TokenKind) { return 8; }
inline constexpr std::array<std::string_view, 8> kTokenKindNames{
    "Word", "Quoted", "Pipe", "Comma", "Less", "Greater", "Equals", "Percent"};
[[nodiscard]] constexpr std::string_view name(TokenKind k) {
    return kTokenKindNames[static_cast<std::size_t>(k)];
}

struct Token {
    TokenKind kind = TokenKind::Word;
    // A word as typed; a quoted value decoded, without its quotes; empty for punctuation.
    std::string text;
    // Bytes [start, end) of the line; a quoted token's span includes both quotes.
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Token&, const Token&) = default;
};

[[nodiscard]] constexpr bool is_word_like(const Token& t) {
    return t.kind == TokenKind::Word || t.kind == TokenKind::Quoted;
}

// The token at `index` when it exists and is a word or quoted value, else null.
[[nodiscard]] inline const Token* word_like_at(std::span<const Token> tokens, std::size_t index) {
    return index < tokens.size() && is_word_like(tokens[index]) ? &tokens[index] : nullptr;
}

[[nodiscard]] std::expected<std::vector<Token>, ParseError> lex(std::string_view line);

// `text` equals the lower-case `keyword` once A to Z are folded, without building the folded copy.
[[nodiscard]] constexpr bool keyword_is(std::string_view text, std::string_view keyword) {
    if (text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (core::ascii_lower(text[i]) != keyword[i]) return false;
    }
    return true;
}

// The index of the first of `words` (lower case) that `text` names once ASCII capitals are folded.
template <std::size_t N>
[[nodiscard]] constexpr std::optional<std::size_t> keyword_index(
    const std::array<std::string_view, N>& words, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keyword_is(text, words[i])) return i;
    }
    return std::nullopt;
}

}  // namespace zorvane::command
