#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace zorvane::core {
namespace {

TEST(UnicodeText, TrimmingTakesOnlyWhiteSpaceFromTheEnds) {
    // {text, trimmed}
    const std::pair<std::string_view, std::string_view> kTrims[] = {
        {"spring", "spring"},
        {" \t spring\n", "spring"},
        {"  early spring  ", "early spring"},                    // space inside stays
        {"\xC2\xA0spring\xE3\x80\x80", "spring"},                // no-break, ideographic
        {"\xC3\xA9t\xC3\xA9\xE2\x80\xA8", "\xC3\xA9t\xC3\xA9"},  // line separator
        {"\xE2\x80\x8Dspring", "\xE2\x80\x8Dspring"},            // a joiner is no space
        {" \xC2\xA0\t", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : kTrims) {
        SCOPED_TRACE(text);
        EXPECT_EQ(trim_white_space(text), trimmed);
        EXPECT_EQ(has_visible_content(text), !trimmed.empty());
    }
}

TEST(UnicodeText, FormatAndUnassignedCharactersAreTold) {
    EXPECT_FALSE(is_format_or_unassigned(U'a'));
    EXPECT_FALSE(is_format_or_unassigned(U'\uFFFD'));  // the replacement character shows itself
    // The soft hyphen, a gap after the Greek capitals, the zero-width joiner, a right-to-left
    // mark, a noncharacter and a language tag.
    for (const char32_t c : {U'\u00AD', U'\u0378', U'\u200D', U'\u200F', U'\uFFFF', U'\U000E0001'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(is_format_or_unassigned(c));
    }
}

TEST(UnicodeText, FullLowerCaseMayLengthenTheText) {
    EXPECT_EQ(to_lower_full(U"ABC \u00C9t\u00E9"), U"abc \u00E9t\u00E9");
    EXPECT_EQ(to_lower_full(U"\u0391\u03A9"), U"\u03B1\u03C9");
    // A capital I with a dot above becomes i and a combining dot.
    EXPECT_EQ(to_lower_full(U"\u0130"), U"i\u0307");
    EXPECT_EQ(to_lower_full(U"\u4E2D1"), U"\u4E2D1");
}

}  // namespace
}  // namespace zorvane::core
