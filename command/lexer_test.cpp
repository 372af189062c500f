/*
 * Table tests of `lex`: each row holds a line and either the exact tokens or the exact ParseError,
 * and every field is compared, spans included. The token helpers build the expected spans, and
 * `repeat` builds long lines to probe the limits. Further tests pin that every limit is inclusive,
 * that keyword matching folds ASCII capitals, and that error kind names follow their values.
 */
#include "command/lexer.hpp"

#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace zorvane::command {

// Lets gtest print a token as kind, text and span in failure messages; it is declared in the
// token's namespace so argument-dependent lookup finds it.
inline void PrintTo(const Token& t, std::ostream* os) {
    *os << name(t.kind) << " \"" << t.text << "\" [" << t.start << ", " << t.end << ")";
}

namespace {

using test::err;

// The end is derived from the text length, so this helper suits only unquoted words, whose text is
// exactly their bytes.
Token word(std::string text, std::size_t start) {
    const std::size_t end = start + text.size();
    return Token{TokenKind::Word, std::move(text), start, end};
}
// Quoted spans are given explicitly because the decoded text is shorter than the quoted bytes in
// the line.
Token quoted(std::string text, std::size_t start, std::size_t end) {
    return Token{TokenKind::Quoted, std::move(text), start, end};
}
// Punctuation is one byte with empty text.
Token punct(TokenKind kind, std::size_t at) { return Token{kind, {}, at, at + 1}; }

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.append(unit);
    return s;
}

struct LexCase {
    std::string_view name;
    std::string line;
    std::variant<std::vector<Token>, ParseError> expected;
};

// Must match the example the lexer attaches to quote errors, since the lexer keeps its own copy
// private.
constexpr std::string_view kQuotedExample = R"(save "founding-colony")";
const std::string kEacute = "\xC3\xA9";    // U+00E9 in UTF-8
const std::string kEuro = "\xE2\x82\xAC";  // U+20AC

// Worked spans: each "a " is two bytes, so the 257th token sits at [512, 513). 257 quoted a's
// after `save "` give [6, 263). 128 two-byte characters fill exactly 256 bytes, and the 129th ends
// at 6 + 258 = 264. 85 three-byte characters fill 255 bytes, and the 86th ends at 1 + 258 = 259.
TEST(Lexer, CutsLinesIntoTokensOrRefusesThem) {
    const std::vector<LexCase> cases = {
        {"empty line", "", std::vector<Token>{}},
        {"blanks and tabs only", " \t \t  ", std::vector<Token>{}},
        {"every separator", "a\tb\nc\fd\re f",
            std::vector<Token>{
                word("a", 0), word("b", 2), word("c", 4), word("d", 6), word("e", 8), word("f", 10)}},
        {"vertical tab inside a word is part of it",
            "a\x0b"
            "b",
            std::vector<Token>{word("a\x0b"
                                    "b",
                0)}},
        {"less-equal is two tokens", "a<=b",
            std::vector<Token>{
                word("a", 0), punct(TokenKind::Less, 1), punct(TokenKind::Equals, 2), word("b", 3)}},
        {"comma splits a coordinate", "10,12",
            std::vector<Token>{word("10", 0), punct(TokenKind::Comma, 2), word("12", 3)}},
        {"comma and blank", "10, 12",
            std::vector<Token>{word("10", 0), punct(TokenKind::Comma, 2), word("12", 4)}},
        {"every punctuation", "|,<>=%",
            std::vector<Token>{punct(TokenKind::Pipe, 0), punct(TokenKind::Comma, 1),
                punct(TokenKind::Less, 2), punct(TokenKind::Greater, 3), punct(TokenKind::Equals, 4),
                punct(TokenKind::Percent, 5)}},
        {"percent ends a word", "20%", std::vector<Token>{word("20", 0), punct(TokenKind::Percent, 2)}},
        {"quote ends a word", R"(a"b")", std::vector<Token>{word("a", 0), quoted("b", 1, 4)}},
        {"escapes decode", R"(say "a\"b\\c")", std::vector<Token>{word("say", 0), quoted("a\"b\\c", 4, 13)}},
        {"backslash n is a line feed, other escapes give the byte", R"("x\ny\q")",
            std::vector<Token>{quoted("x\nyq", 0, 8)}},
        {"empty quoted value", R"(save "")", std::vector<Token>{word("save", 0), quoted("", 5, 7)}},
        {"control bytes inside quotes are kept", "\"a\x01\"", std::vector<Token>{quoted("a\x01", 0, 4)}},
        {"non-ASCII after the first byte belongs to the word", "caf" + kEacute,
            std::vector<Token>{word("caf" + kEacute, 0)}},
        {"quoted UTF-8 keeps its bytes", "save \"caf" + kEacute + "\"",
            std::vector<Token>{word("save", 0), quoted("caf" + kEacute, 5, 12)}},
        {"an escaped multi-byte character is the whole character", "\"\\" + kEacute + "\"",
            std::vector<Token>{quoted(kEacute, 0, 5)}},
        {"line too long", std::string(4097, 'a'),
            err(ParseErrorKind::CommandTooLong, 4096, 4097, "command exceeds the 4096-byte limit", {},
                "help")},
        {"too long is judged before anything else", "\x01" + std::string(5000, ' '),
            err(ParseErrorKind::CommandTooLong, 4096, 5001, "command exceeds the 4096-byte limit", {},
                "help")},
        {"257th token", repeat("a ", 257),
            err(ParseErrorKind::TooManyTokens, 512, 513, "command contains too many tokens", {}, "help")},
        {"257th token is punctuation", repeat("a ", 256) + "|",
            err(ParseErrorKind::TooManyTokens, 512, 513, "command contains too many tokens", {}, "help")},
        {"control byte starts a token", "help \x01",
            err(ParseErrorKind::InvalidCharacter, 5, 6, "control characters are not allowed", {}, "help")},
        {"vertical tab starts a token", "\x0b",
            err(ParseErrorKind::InvalidCharacter, 0, 1, "control characters are not allowed", {}, "help")},
        {"delete starts a token", "a \x7f",
            err(ParseErrorKind::InvalidCharacter, 2, 3, "control characters are not allowed", {}, "help")},
        {"non-ASCII starts a token", kEacute + "t",
            err(ParseErrorKind::InvalidCharacter, 0, 1,
                "non-ASCII input is not supported by the fixed command lexer", {}, "help")},
        {"unterminated quote", R"(save "abc)",
            err(ParseErrorKind::UnterminatedQuote, 5, 9, "quoted value is not terminated", {"\""},
                kQuotedExample)},
        {"a final backslash is literal and leaves the quote open", R"(save "abc\)",
            err(ParseErrorKind::UnterminatedQuote, 5, 10, "quoted value is not terminated", {"\""},
                kQuotedExample)},
        {"an escaped quote does not close", R"("a\")",
            err(ParseErrorKind::UnterminatedQuote, 0, 4, "quoted value is not terminated", {"\""},
                kQuotedExample)},
        {"257 quoted bytes", "save \"" + std::string(257, 'a') + "\"",
            err(ParseErrorKind::QuotedValueTooLong, 6, 263, "quoted value exceeds the 256-byte limit", {},
                kQuotedExample)},
        {"too long is found before the missing quote", "save \"" + std::string(300, 'a'),
            err(ParseErrorKind::QuotedValueTooLong, 6, 263, "quoted value exceeds the 256-byte limit", {},
                kQuotedExample)},
        {"129th two-byte character crosses the limit; span ends past the whole character",
            "save \"" + repeat(kEacute, 129) + "\"",
            err(ParseErrorKind::QuotedValueTooLong, 6, 264, "quoted value exceeds the 256-byte limit", {},
                kQuotedExample)},
        {"a three-byte character across the limit", "\"" + repeat(kEuro, 86) + "\"",
            err(ParseErrorKind::QuotedValueTooLong, 1, 259, "quoted value exceeds the 256-byte limit", {},
                kQuotedExample)},
        {"an escape pair across the limit ends the span past the pair",
            "save \"" + std::string(256, 'a') + "\\\"\"",
            err(ParseErrorKind::QuotedValueTooLong, 6, 264, "quoted value exceeds the 256-byte limit", {},
                kQuotedExample)},
    };
    // A row expecting tokens must lex successfully and match exactly; otherwise lexing must fail
    // with an equal error.
    for (const LexCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = lex(c.line);
        if (const auto* want = std::get_if<std::vector<Token>>(&c.expected)) {
            ASSERT_TRUE(got) << ::testing::PrintToString(got.error());
            EXPECT_EQ(*got, *want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), std::get<ParseError>(c.expected));
        }
    }
}

// Exactly 4096 bytes, 256 tokens and 256 decoded quoted bytes are accepted, with 128 two-byte
// characters counting as 256 bytes.
TEST(Lexer, LimitsAreInclusive) {
    const auto longest = lex(std::string(4096, 'a'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), 1u);

    const auto most_tokens = lex(repeat("a ", 256));
    ASSERT_TRUE(most_tokens);
    EXPECT_EQ(most_tokens->size(), 256u);

    const auto ascii = lex("\"" + std::string(256, 'a') + "\"");
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->at(0).text.size(), 256u);

    const auto two_byte = lex("\"" + repeat(kEacute, 128) + "\"");
    ASSERT_TRUE(two_byte);
    EXPECT_EQ(two_byte->at(0).text, repeat(kEacute, 128));

    // An escape pair decodes to one byte and counts once.
    const auto escaped = lex("\"" + std::string(255, 'a') + "\\\"\"");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->at(0).text, std::string(255, 'a') + "\"");
}

// Only the typed text is folded, so the keyword must already be lower case; a longer text fails on
// its length alone.
TEST(Lexer, KeywordsMatchOnceAsciiCapitalsAreFolded) {
    EXPECT_TRUE(keyword_is("CaUsE", "cause"));
    EXPECT_FALSE(keyword_is("causes", "cause"));
}

// Names are looked up by the enum value, so the table's order and size must follow the
// enumerators; QuerySyntax pins one value.
TEST(SharedErrors, KindNamesFollowTheirValues) {
    EXPECT_EQ(name(ParseErrorKind::CommandTooLong), "CommandTooLong");
    EXPECT_EQ(name(ParseErrorKind::QuerySyntax), "QuerySyntax");
    EXPECT_EQ(static_cast<int>(ParseErrorKind::QuerySyntax), 11);
    EXPECT_EQ(kParseErrorKindNames.size(), enum_variant_count(ParseErrorKind{}));
}

}  // namespace
}  // namespace zorvane::command
