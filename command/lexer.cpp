/*
 * Cuts a command line into tokens in one left-to-right pass. Separators are skipped, each of six
 * punctuation bytes becomes a one-byte token, and a double quote starts a quoted value that
 * lex_quoted decodes. Any other printable ASCII byte starts a word, which runs until a separator
 * or a byte that ends_word lists. Checks run in a fixed order: the whole-line length first, then
 * per token the character checks, the quoted length and finally the token count, so the first
 * fault met is the one reported with its byte span.
 */
#include "command/lexer.hpp"

#include <utility>

namespace zorvane::command {
namespace {

// Example lines attached to errors: lexer-level faults show a bare command, and quote faults show
// a quoted save.
constexpr std::string_view kLexerExample = "help";
constexpr std::string_view kQuotedExample = R"(save "founding-colony")";

// Tab, line feed, form feed, carriage return and space. Vertical tab (0x0B) is not a separator, so
// it is refused at the start of a token but kept inside a word.
[[nodiscard]] constexpr bool is_separator(unsigned char c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Control and non-ASCII bytes are not listed, so once a word has started they become part of it; a
// quote ends a word, so `a"b"` gives a word and then a quoted value.
[[nodiscard]] constexpr bool ends_word(unsigned char c) {
    return is_separator(c) || c == '"' || c == '%' || c == ',' || c == '<' || c == '=' || c == '>' ||
           c == '|';
}

// `kind` is written only when the function returns true.
[[nodiscard]] constexpr bool punctuation_kind(unsigned char c, TokenKind& kind) {
    switch (c) {
        case '|':
            kind = TokenKind::Pipe;
            return true;
        case ',':
            kind = TokenKind::Comma;
            return true;
        case '<':
            kind = TokenKind::Less;
            return true;
        case '>':
            kind = TokenKind::Greater;
            return true;
        case '=':
            kind = TokenKind::Equals;
            return true;
        case '%':
            kind = TokenKind::Percent;
            return true;
        default:
            return false;
    }
}

// Lexer errors carry no list of expected tokens and always use the bare example.
ParseError lexer_error(ParseErrorKind kind, ByteSpan span, std::string_view message) {
    return make_parse_error(kind, span, message, {}, kLexerExample);
}

// One character of a quoted value: a lead byte and the continuation bytes that belong to it. The
// line is UTF-8 in practice, but a stray byte is a character of its own rather than a fault.
[[nodiscard]] std::size_t character_end(std::string_view line, std::size_t k) {
    const auto lead = static_cast<unsigned char>(line[k]);
    std::size_t want = 1;
    if ((lead & 0xE0) == 0xC0) {
        want = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        want = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        want = 4;
    }
    std::size_t end = k + 1;
    while (end < k + want && end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

// The quoted value whose opening quote is at `q`, decoded up to its closing quote.
std::expected<Token, ParseError> lex_quoted(std::string_view line, std::size_t q) {
    // The span starts at the opening quote; `end` is set only at the closing quote so that it
    // includes both quotes.
    Token token{TokenKind::Quoted, {}, q, q};
    std::size_t k = q + 1;
    while (true) {
        // Reaching the end of the line before a closing quote reports a span from the opening
        // quote to the line's end.
        if (k >= line.size()) {
            return std::unexpected(make_parse_error(ParseErrorKind::UnterminatedQuote, {q, line.size()},
                "quoted value is not terminated", {"\""}, kQuotedExample));
        }
        const char c = line[k];
        if (c == '"') {
            token.end = k + 1;
            return token;
        }
        std::size_t unit_end;
        if (c != '\\' || k + 1 >= line.size()) {
            // A backslash that ends the line is literal; the missing quote is reported next round.
            unit_end = character_end(line, k);
            token.text.append(line.substr(k, unit_end - k));
        } else {
            // `\n` decodes to a line feed; any other escaped character, including a quote, a
            // backslash or a whole multi-byte character, is copied as itself, so `\"` never closes
            // the value.
            const char escaped = line[k + 1];
            if (escaped == 'n') {
                token.text.push_back('\n');
                unit_end = k + 2;
            } else {
                unit_end = character_end(line, k + 1);
                token.text.append(line.substr(k + 1, unit_end - (k + 1)));
            }
        }
        // The limit counts decoded bytes and is checked after every unit, so an overlong value is
        // reported before a missing quote. The span ends past the whole unit: 256 a's followed by
        // `\"` after `save "` decode to 257 bytes, giving span [6, 264).
        if (token.text.size() > kMaxQuotedBytes) {
            return std::unexpected(make_parse_error(ParseErrorKind::QuotedValueTooLong, {q + 1, unit_end},
                "quoted value exceeds the 256-byte limit", {}, kQuotedExample));
        }
        k = unit_end;
    }
}

}  // namespace

std::expected<std::vector<Token>, ParseError> lex(std::string_view line) {
    // Checked before any byte is looked at; the span starts at the first byte past the limit.
    if (line.size() > kMaxCommandBytes) {
        return std::unexpected(lexer_error(ParseErrorKind::CommandTooLong, {kMaxCommandBytes, line.size()},
            "command exceeds the 4096-byte limit"));
    }
    std::vector<Token> tokens;
    std::size_t j = 0;
    while (j < line.size()) {
        const auto c = static_cast<unsigned char>(line[j]);
        TokenKind punct{};
        if (is_separator(c)) {
            ++j;
            continue;
        }
        if (punctuation_kind(c, punct)) {
            tokens.push_back(Token{punct, {}, j, j + 1});
        } else if (c == '"') {
            auto quoted = lex_quoted(line, j);
            if (!quoted) return std::unexpected(std::move(quoted.error()));
            tokens.push_back(std::move(*quoted));
        } else if (c < 0x20 || c == 0x7F) {
            return std::unexpected(lexer_error(
                ParseErrorKind::InvalidCharacter, {j, j + 1}, "control characters are not allowed"));
        } else if (c >= 0x80) {
            return std::unexpected(lexer_error(ParseErrorKind::InvalidCharacter, {j, j + 1},
                "non-ASCII input is not supported by the fixed command lexer"));
        } else {
            std::size_t end = j + 1;
            while (end < line.size() && !ends_word(static_cast<unsigned char>(line[end]))) ++end;
            tokens.push_back(Token{TokenKind::Word, std::string(line.substr(j, end - j)), j, end});
        }
        // Resumes after the token just pushed, whatever its kind; a quoted token's end is past its
        // closing quote.
        j = tokens.back().end;
        // Checked after the push, so up to kMaxTokens tokens pass and the first one over is
        // reported with its own span.
        if (tokens.size() > kMaxTokens) {
            return std::unexpected(lexer_error(ParseErrorKind::TooManyTokens,
                {tokens.back().start, tokens.back().end}, "command contains too many tokens"));
        }
    }
    return tokens;
}

}  // namespace zorvane::command
