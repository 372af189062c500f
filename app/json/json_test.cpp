/*
 * Checks the JSON reader and writer declared in json.hpp against fixed tables of inputs and exact
 * expected texts. Two helpers turn every outcome into one string (the compact form behind "ok: ",
 * or the fault text), so each case is a single string comparison. Reader tests cover fault wording
 * and positions, the depth limit, number kinds, lone surrogates and member sites. Writer tests
 * cover double formatting, escaping, key order and pretty layout. A randomized round trip checks
 * that written doubles read back bit for bit with the fewest digits.
 */
#include "app/json/json.hpp"

#include "core/random.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app {
namespace {

using namespace std::string_literals;

// Calls value() on the result, so it is only for values that have a JSON form; a writer fault
// would throw std::bad_expected_access and fail the test instead of giving a string.
[[nodiscard]] std::string compact(const Json& v) { return write_json(v, JsonStyle::Compact).value(); }

// "ok: <compact form>" or the reader's fault text.
[[nodiscard]] std::string read_outcome(std::string_view text) {
    // Reads with the default options: lone surrogates are refused and no member sites are
    // recorded.
    auto r = parse_json(text);
    return r ? "ok: " + compact(*r) : r.error().text;
}

TEST(JsonReader, ReportsFaultsWithTheirPosition) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case kCases[] = {
        {"empty text", "", "EOF while parsing a value at line 1 column 0"},
        {"only blanks", "   ", "EOF while parsing a value at line 1 column 3"},
        {"two values", "{} {}", "trailing characters at line 1 column 4"},
        {"key is a number", "{1:2}", "key must be a string at line 1 column 2"},
        {"bare word", "x", "expected value at line 1 column 1"},
        {"byte order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"unclosed list", "[1,2", "EOF while parsing a list at line 1 column 4"},
        {"unclosed object", R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {"unclosed string", R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {"fault on a later line", "[1,\n2 x]", "expected ',' or ']' at line 2 column 3"},
        {"list trailing comma", "[1,]", "trailing comma at line 1 column 4"},
        {"object trailing comma", R"({"a":1,})", "trailing comma at line 1 column 8"},
        {"missing colon", R"({"a" 1})", "expected ':' at line 1 column 6"},
        {"missing comma in object", R"({"a":1 "b":2})", "expected ',' or '}' at line 1 column 8"},
        {"leading zero", "01", "invalid number at line 1 column 2"},
        {"bare minus", "-", "EOF while parsing a value at line 1 column 1"},
        {"minus then letter", "-x", "invalid number at line 1 column 2"},
        {"fraction without digits", "1.", "EOF while parsing a value at line 1 column 2"},
        {"fraction then exponent", "1.e3", "invalid number at line 1 column 3"},
        {"exponent without digits", "1e+x", "invalid number at line 1 column 4"},
        {"too large for a double", "[1e400]", "number out of range at line 1 column 2"},
        {"cut literal", "tru", "EOF while parsing a value at line 1 column 3"},
        {"wrong literal", "trUe", "invalid literal at line 1 column 3"},
        {"tab inside string", "\"a\tb\"", "control character in string at line 1 column 3"},
        {"newline inside string", "\"a\nb\"", "control character in string at line 1 column 3"},
        {"unknown escape", R"("\x")", "invalid escape at line 1 column 3"},
        {"bad hex digit", R"("\u12G4")", "invalid unicode escape at line 1 column 6"},
        {"lone high surrogate", R"("\ud800")", "lone surrogate in unicode escape at line 1 column 2"},
        {"lone low surrogate", R"("\udc00")", "lone surrogate in unicode escape at line 1 column 2"},
        {"high surrogate then letter", R"("\ud800\u0041")",
            "lone surrogate in unicode escape at line 1 column 8"},
        {"broken continuation", "\"\xC3\x28\"", "invalid UTF-8 in string at line 1 column 3"},
        {"byte that starts nothing", "\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
        {"overlong form", "\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
        {"encoded surrogate", "\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 3"},
        {"sequence cut by the end", "\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
        {"Latin-1 outside a string", "\xE9", "expected value at line 1 column 1"},
    };
    // SCOPED_TRACE puts the case name into any failure message, so a failing row of the table can
    // be found.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_outcome(c.text), c.expected);
    }
}

TEST(JsonReader, NestsExactlyToTheLimit) {
    // 128 openers then 128 closers: exactly kJsonMaxDepth levels on one path, the most the reader
    // accepts.
    const std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    EXPECT_TRUE(parse_json(deepest).has_value());
    const std::string objects = [] {
        std::string s;
        for (std::size_t i = 0; i < kJsonMaxDepth; ++i) s += R"({"a":)";
        s += "1";
        s.append(kJsonMaxDepth, '}');
        return s;
    }();
    EXPECT_TRUE(parse_json(objects).has_value());

    // Wrapping adds one level, 129. The fault column, 129, is the opener that first goes past the
    // limit.
    const std::string one_more = "[" + deepest + "]";
    EXPECT_EQ(parse_json(one_more).error().text, "recursion limit exceeded at line 1 column 129");
    // Reading stops at the first opener past the limit, so 1000 levels fault at the same column
    // 129 as 129 levels.
    const std::string thousand = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_EQ(parse_json(thousand).error().text, "recursion limit exceeded at line 1 column 129");
    // Depth is counted along one path, not over the whole text.
    EXPECT_TRUE(parse_json("[" + deepest.substr(1, 254) + "," + deepest.substr(1, 254) + "]").has_value());
}

TEST(JsonReader, ReadsValues) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Each expected text is the compact form of the value read. Reordered keys, ".0" on doubles,
    // and 2^64 turning into the double 18446744073709552000.0 all come from the writer.
    const Case kCases[] = {
        {"blanks around and keys reordered", " \r\n\t{\"b\":1,\"a\":[true,false,null]} \r",
            R"(ok: {"a":[true,false,null],"b":1})"},
        {"repeated key keeps the last value", R"({"a":1,"b":0,"a":2})", R"(ok: {"a":2,"b":0})"},
        {"largest u64 stays exact", "18446744073709551615", "ok: 18446744073709551615"},
        {"past u64 becomes a double", "18446744073709551616", "ok: 18446744073709552000.0"},
        {"smallest i64 stays exact", "-9223372036854775808", "ok: -9223372036854775808"},
        {"past i64 becomes a double", "-9223372036854775809", "ok: -9223372036854776000.0"},
        {"negative zero keeps its sign", "-0", "ok: -0.0"},
        {"integral fraction stays a double", "5.0", "ok: 5.0"},
        {"exponent makes a double", "1e3", "ok: 1000.0"},
        {"too small reads as zero", "[1E-400,-1e-400]", "ok: [0.0,-0.0]"},
        {"smallest subnormal", "4.9e-324", "ok: 5e-324"},
        {"escapes decode", R"("\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t")", "ok: \"é😀/\\\"\\\\\\b\\f\\n\\r\\t\""},
        {"escaped NUL", R"("a\u0000b")", R"(ok: "a\u0000b")"},
        {"raw UTF-8 passes through", "\"\xC3\xA9\xF0\x9F\x98\x80\x7F\"",
            "ok: \"\xC3\xA9\xF0\x9F\x98\x80\x7F\""},
        {"empty containers", R"({"a":{},"b":[]})", R"(ok: {"a":{},"b":[]})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_outcome(c.text), c.expected);
    }
}

// Each case is read twice: once with Replace, and once through read_outcome, which refuses lone
// halves.
TEST(JsonReader, CanReadALoneSurrogateAsTheReplacementCharacter) {
    // A JavaScript client writes half a surrogate pair as an escape when a string is cut
    // inside an emoji; read with Replace, each unpaired half is one U+FFFD and whatever
    // follows it is read on its own. Faults that are no surrogate's stay faults, and the
    // default reading still refuses every lone half.
    struct Case {
        const char* name;
        std::string text;
        std::string replaced;  // read with Replace
        std::string refused;   // read as exact text; "" when that reads the same
    };
    // The UTF-8 encoding of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string lone = "lone surrogate in unicode escape at line 1 column ";
    const Case kCases[] = {
        {"a high half at the end", R"("caf\ud83d")", "ok: \"caf" + fffd + "\"", lone + "5"},
        {"a low half alone", R"("\ude00x")", "ok: \"" + fffd + "x\"", lone + "2"},
        {"a high half then a letter escape", R"("\ud800\u0041")", "ok: \"" + fffd + "A\"", lone + "8"},
        {"a high half then a newline escape", R"("\ud800\n")", "ok: \"" + fffd + "\\n\"", lone + "2"},
        {"a high half then a raw letter", R"("\ud800a")", "ok: \"" + fffd + "a\"", lone + "2"},
        {"two high halves", R"("\ud800\ud800")", "ok: \"" + fffd + fffd + "\"", lone + "8"},
        {"a high half before a whole pair", R"("\ud83d\ud83d\ude00")", "ok: \"" + fffd + "\xF0\x9F\x98\x80\"",
            lone + "8"},
        {"halves in the wrong order", R"("\udd1e\ud834")", "ok: \"" + fffd + fffd + "\"", lone + "2"},
        {"in a key", R"({"\udfaa":0})", "ok: {\"" + fffd + "\":0}", lone + "3"},
        {"a whole pair is one character", R"("\ud83d\ude00")", "ok: \"\xF0\x9F\x98\x80\"", ""},
        {"an escaped U+FFFD itself", R"("\ufffd")", "ok: \"" + fffd + "\"", ""},
        {"then a bad hex digit", R"("\ud800\u12G4")", "invalid unicode escape at line 1 column 12", ""},
        {"then an unknown escape", R"("\ud800\x")", "invalid escape at line 1 column 9", lone + "2"},
        {"then a cut escape", R"("\ud800\u12)", "EOF while parsing a string at line 1 column 11", ""},
        {"then an escaped quote, unclosed", R"(["\ud800\"])",
            "EOF while parsing a string at line 1 column 11", lone + "3"},
        {"bytes of a surrogate are no escape", "\"\xED\xA0\x80\"",
            "invalid UTF-8 in string at line 1 column 3", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The designated initializer sets only lone_surrogates, so member_site_depth stays 0 and
        // no sites are collected.
        auto r = parse_json(c.text, JsonReadOptions{.lone_surrogates = LoneSurrogates::Replace});
        EXPECT_EQ(r ? "ok: " + compact(*r) : r.error().text, c.replaced);
        EXPECT_EQ(read_outcome(c.text), c.refused.empty() ? c.replaced : c.refused);
    }
}

// "-0", a fraction, an exponent, or a magnitude past 64 bits each make a double. Plain integers
// stay unsigned, or signed when negative.
TEST(JsonReader, KeepsTheThreeNumberKindsApart) {
    struct Case {
        const char* text;
        Json::value_t kind;
    };
    constexpr Case kCases[] = {
        {"7", Json::value_t::number_unsigned},
        {"0", Json::value_t::number_unsigned},
        {"-7", Json::value_t::number_integer},
        {"-0", Json::value_t::number_float},
        {"7.0", Json::value_t::number_float},
        {"7e0", Json::value_t::number_float},
        {"99999999999999999999", Json::value_t::number_float},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_json(c.text)->type(), c.kind);
    }
    // The largest u64 must come back exact, which a double could not hold.
    EXPECT_EQ(
        parse_json("18446744073709551615")->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
}

// Each value is checked twice: through format_json_double and through write_json of a Json holding
// it. This pins the writer to the same number form.
TEST(JsonWriter, FormatsDoubles) {
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    const Case kCases[] = {
        {"single precision widened", static_cast<double>(16.7f), "16.700000762939453"},
        {"another widened single", static_cast<double>(10.2f), "10.199999809265137"},
        {"integral keeps .0", 25.0, "25.0"},
        {"exact half", 14.5, "14.5"},
        {"shortest form of 0.1", 0.1, "0.1"},
        {"negative fraction", -2.5, "-2.5"},
        {"zero", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"2^53", 9007199254740992.0, "9007199254740992.0"},
        {"largest fixed form", 1e20, "100000000000000000000.0"},
        {"first exponent form", 1e21, "1e+21"},
        {"large with digits", 1.5e300, "1.5e+300"},
        {"smallest fixed form", 1e-6, "0.000001"},
        {"small fixed with digits", 1.25e-6, "0.00000125"},
        {"first small exponent form", 1e-7, "1e-7"},
        {"small with digits", -1.25e-7, "-1.25e-7"},
        {"subnormal", 5e-324, "5e-324"},
        {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "null"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"negative infinity", -std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_json_double(c.value), c.expected);
        // Compact writing of a lone double must match format_json_double byte for byte.
        EXPECT_EQ(compact(Json(c.value)), c.expected);
    }
    // A float given to a value is widened when stored.
    EXPECT_EQ(compact(Json(16.7f)), "16.700000762939453");
}

// Random 64-bit patterns from a fixed seed reach subnormals, huge exponents and both signs of
// zero. Non-finite patterns are skipped because they write "null", which cannot read back as a
// double.
TEST(JsonWriter, DoublesReadBackExactlyWithTheShortestDigits) {
    core::SplitMix64 bits{12345};
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(bits.next());
        if (!std::isfinite(value)) continue;
        const std::string text = format_json_double(value);
        auto back = parse_json(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Bit patterns are compared rather than values, so -0.0 against 0.0 also fails.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back->get<double>()), std::bit_cast<std::uint64_t>(value))
            << text;
        // No more significant digits than the shortest general form needs.
        char shortest[64];
        // std::to_chars with a format but no precision gives the shortest text that reads back to
        // the same double. Its significant digits are the reference count.
        const auto r =
            std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
        const std::string_view sci(shortest, static_cast<std::size_t>(r.ptr - shortest));
        // Counts significant digits before any exponent, dropping leading and trailing zeros.
        // "0.00000125" gives digits "000000125", so 3, the same as "1.25e-06". "25.0" gives "250",
        // so 2, the same as "2.5e+01". All zeros give 0. min() covers texts with no 'e', where
        // find returns npos.
        auto count_digits = [](std::string_view s) {
            const std::size_t end = std::min(s.find('e'), s.size());
            std::string d;
            for (std::size_t k = 0; k < end; ++k) {
                if (s[k] >= '0' && s[k] <= '9') d.push_back(s[k]);
            }
            const std::size_t first = d.find_first_not_of('0');
            const std::size_t last = d.find_last_not_of('0');
            return first == std::string::npos ? 0 : last - first + 1;
        };
        ASSERT_EQ(count_digits(text), count_digits(sci)) << text;
    }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    // The s suffix plus an appended '\0' keeps the NUL inside the std::string, where a C string
    // literal would end before it.
    const Case kCases[] = {
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"slash is not escaped", "a/b", R"("a/b")"},
        {"named controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other controls in lower-case hex", "\x01\x1f"s + '\0', R"("\u0001\u001f\u0000")"},
        {"DEL and non-ASCII raw", "\x7F\xC3\xA9\xE2\x82\xAC", "\"\x7F\xC3\xA9\xE2\x82\xAC\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact(Json(c.value)), c.expected);
    }
}

// Keys sort by raw bytes: "" first, upper-case 'B' (0x42) before 'a' (0x61), "a" before "aa", and
// the two-byte key starting 0xC3 last, whatever order they were inserted in.
TEST(JsonWriter, WritesKeysInAscendingByteOrderAndIntegersExactly) {
    Json v = Json::object();
    v["b"] = 1;
    v["\xC3\xA9"] = 2;
    v["aa"] = 3;
    v["B"] = 4;
    v[""] = 5;
    v["a"] = 6;
    EXPECT_EQ(compact(v), "{\"\":5,\"B\":4,\"a\":6,\"aa\":3,\"b\":1,\"\xC3\xA9\":2}");

    Json numbers = Json::array();
    numbers.push_back(std::numeric_limits<std::uint64_t>::max());
    numbers.push_back(std::numeric_limits<std::int64_t>::min());
    // Integers of both signs, including the extremes, must print as exact decimals with no ".0"
    // and no rounding through a double.
    numbers.push_back(0x5A4F5256414E4501ULL);
    EXPECT_EQ(compact(numbers), "[18446744073709551615,-9223372036854775808,6507510516989969665]");
}

// Keys are reordered here too ("a" before "z"). Empty containers stay "{}" and "[]" on one line,
// and a nested container opens on its member's line.
TEST(JsonWriter, PrettyFormIndentsTwoSpacesPerLevel) {
    auto v = parse_json(R"({"z":{"empty":{},"list":[1,[],{"k":null}]},"a":"x"})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(write_json(*v, JsonStyle::Pretty).value(),
        "{\n"
        "  \"a\": \"x\",\n"
        "  \"z\": {\n"
        "    \"empty\": {},\n"
        "    \"list\": [\n"
        "      1,\n"
        "      [],\n"
        "      {\n"
        "        \"k\": null\n"
        "      }\n"
        "    ]\n"
        "  }\n"
        "}");
    // An empty object and a scalar are written without line breaks, and no final newline is added.
    EXPECT_EQ(write_json(Json::object(), JsonStyle::Pretty).value(), "{}");
    EXPECT_EQ(write_json(Json(3), JsonStyle::Pretty).value(), "3");
}

// A binary value nested inside an object makes the whole write fail, not only at the top level. A
// discarded value fails in either style.
TEST(JsonWriter, RefusesValuesWithoutAJsonForm) {
    Json nested = Json::object();
    nested["bytes"] = Json::binary({1, 2, 3});
    EXPECT_FALSE(write_json(nested, JsonStyle::Compact).has_value());
    EXPECT_FALSE(write_json(Json(Json::value_t::discarded), JsonStyle::Pretty).has_value());
}

// A depth of 2 reports members of the outermost object and of objects directly inside it. The "d"
// member sits three objects deep, so it is left out.
TEST(JsonReader, ReportsMemberSitesAndRepeatsToTheDepthAsked) {
    const std::string text = R"({"a": 1, "b": {"c": [1, {"d": 2}], "c": 3}, "a": "x"})";
    std::vector<JsonMemberSite> sites;
    const auto value = parse_json(text, JsonReadOptions{2}, sites);
    ASSERT_TRUE(value) << value.error().text;
    // A repeat still keeps its last value.
    EXPECT_EQ(compact(*value), R"({"a":"x","b":{"c":3}})");

    struct Expected {
        std::size_t parent;
        std::size_t depth;
        const char* key;
        const char* value_text;
        bool repeated;
    };
    constexpr std::size_t kNone = JsonMemberSite::kNoParent;
    // Sites appear in text order. Parent 1 is the index of the "b" site, whose value holds both
    // "c" members. Repeats are flagged within one object: the second "c" in "b", and the second
    // "a" at the top.
    const Expected kSites[] = {
        {kNone, 1, "a", "1", false},
        {kNone, 1, "b", R"({"c": [1, {"d": 2}], "c": 3})", false},
        {1, 2, "c", R"([1, {"d": 2}])", false},
        {1, 2, "c", "3", true},
        {kNone, 1, "a", R"("x")", true},
    };
    ASSERT_EQ(sites.size(), std::size(kSites));  // "d" is three objects deep
    for (std::size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(i);
        const JsonMemberSite& s = sites[i];
        EXPECT_EQ(s.parent, kSites[i].parent);
        EXPECT_EQ(s.depth, kSites[i].depth);
        EXPECT_EQ(s.key, kSites[i].key);
        // Value offsets cover the value text exactly, including inner whitespace but none around
        // it. Key offsets include both quotes.
        EXPECT_EQ(text.substr(s.value_at, s.value_end - s.value_at), kSites[i].value_text);
        EXPECT_EQ(text.substr(s.key_at, s.key_end - s.key_at), std::string("\"") + kSites[i].key + "\"");
        EXPECT_EQ(s.repeated, kSites[i].repeated);
    }
}

TEST(JsonReader, MemberSitesKeepTheReadersLimitsAndFaults) {
    std::vector<JsonMemberSite> sites;
    // 129 levels, one past the limit. Collecting sites must give the same fault text as the plain
    // reader.
    const std::string deep = std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']');
    EXPECT_EQ(parse_json(deep, JsonReadOptions{2}, sites).error().text, read_outcome(deep));
    EXPECT_EQ(parse_json(R"({"a":1,})", JsonReadOptions{1}, sites).error().text,
        "trailing comma at line 1 column 8");
    // Faults found after reading name their place the same way.
    EXPECT_EQ(json_error_at("{\n  \"a\": 1\n}", 8, "odd value").text, "odd value at line 2 column 7");
    // An offset at the end of the text counts every byte of the last line, as the reader does at
    // end of text, giving column 2 for "ab".
    EXPECT_EQ(json_error_at("ab", 2, "end").text, "end at line 1 column 2");
}

}  // namespace
}  // namespace zorvane::app
