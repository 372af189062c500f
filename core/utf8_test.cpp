/*
 * Tests the UTF-8 helpers against hand-built byte strings. Each validity case goes through both
 * is_valid_utf8 overloads and through a Utf8Validator fed one byte at a time, and all three must
 * agree. The lossy cases pin down how many replacement characters a broken part becomes, and a
 * round trip checks decoding and encoding for sequences of one to four bytes.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::core {
namespace {

using namespace std::string_literals;

TEST(Utf8Validator, AcceptsOnlyWellFormedSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // The s suffix keeps the embedded NUL, which would end a plain character array literal.
    const Case kCases[] = {
        {"ASCII and NUL", "abc\0\n"s, true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong two bytes", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x9F\xBF", false},
        {"encoded surrogate", "\xED\xA0\x80", false},
        {"lone continuation", "\x80", false},
        {"cut short at the end", "\xE2\x82", false},
        {"newline inside a sequence", "\xE2\n\xAC", false},
        {"byte FF", "\xFF", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(
            is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size())),
            c.valid);
        // Fed one byte at a time, the answer is the same.
        Utf8Validator v;
        // One byte per feed call splits every multi-byte sequence across calls, so pending and the
        // narrowed range must carry over between them.
        for (const char b : c.bytes) v.feed(std::string_view(&b, 1));
        EXPECT_EQ(v.complete(), c.valid);
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidPart) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // ED A0 80 fails at A0, outside ED's 80..9F, so the sequence breaks after one byte and A0 and
    // 80 then fail as leads: three replacements. A cut-short but valid prefix such as E2 82
    // becomes only one.
    const Case kCases[] = {
        {"valid text unchanged", "d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},
        {"one bad byte",
            "a\xFF"
            "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"cut sequence is one replacement",
            "a\xE2\x82"
            "b",
            "a\xEF\xBF\xBD"
            "b"},
        {"two lone continuations are two", "\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate bytes one each", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut at the end", "x\xF0\x9F\x98", "x\xEF\xBF\xBD"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.expected);
    }
}

TEST(Utf8Text, DecodesAndEncodesEverySequenceLength) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u32string chars = decode_utf8(text);
    EXPECT_EQ(chars, (std::u32string{U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}));
    EXPECT_EQ(encode_utf8(chars), text);
    // text[3] is E2, the lead byte of the euro sign's three.
    EXPECT_EQ(utf8_length(static_cast<unsigned char>(text[3])), 3u);
    EXPECT_EQ(decode_utf8_at(text, 3, 3), U'\u20AC');
}

}  // namespace
}  // namespace zorvane::core
