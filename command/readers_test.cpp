/*
 * Tests the shared readers directly on lexed lines. Each table case lexes a line whose first word
 * "v" stands in the verb's position, then reads at index 1. It compares either the fields of the
 * read or the exact `ParseError`, including its character span. Time rates are compared bit for
 * bit, so the sign of zero counts.
 */
#include "command/readers.hpp"

#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace zorvane::command {
namespace {

using test::err;

// These must equal `kReaderCoordExample` and `kReaderTargetExample`, since reader errors carry
// them unchanged.
constexpr std::string_view kCoordExample = "inspect tile 10,12";
constexpr std::string_view kTargetExample = "inspect queen 1:0";

// A lex failure fails the test and yields an empty token list, so the reads that follow see an
// empty line instead of crashing.
std::vector<Token> tokens_of(std::string_view line) {
    auto t = lex(line);
    EXPECT_TRUE(t);
    return t ? *t : std::vector<Token>{};
}

// `AntId` takes the index first, so "1:2" expects `AntId{2, 1}`. The cases show a leading plus and
// hex digits of either case are accepted, while a lowercase "w-", a 33-bit hex value and any extra
// colon are refused.
TEST(StableAntId, ReadsBothFormsAndNothingElse) {
    struct Case {
        std::string_view text;
        std::optional<protocol::AntId> id;
    };
    const Case cases[] = {
        {"1:2", protocol::AntId{2, 1}},
        {"0:0", protocol::AntId{0, 0}},
        {"4294967295:+7", protocol::AntId{7, 4294967295u}},
        {"W-1f", protocol::AntId{31, 0}},
        {"W-+1F", protocol::AntId{31, 0}},
        {"W-04F2", protocol::AntId{0x4F2, 0}},
        {"W-FFFFFFFF", protocol::AntId{0xFFFFFFFFu, 0}},
        {"w-1f", std::nullopt},
        {"W-", std::nullopt},
        {"W-100000000", std::nullopt},
        {"W-1:2", std::nullopt},  // a colon chooses the first form, which fails
        {"1:", std::nullopt},
        {":2", std::nullopt},
        {"1:2:3", std::nullopt},
        {"-1:2", std::nullopt},
        {"4294967296:0", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parse_stable_ant_id(c.text), c.id);
    }
}

// Words match in any case, and plurals exist only for the kinds whose table lists them.
TEST(EntityKind, ReadsTheWordsOfEachKind) {
    EXPECT_EQ(parse_entity_kind("ANTS"), TargetKind::Ant);
    EXPECT_EQ(parse_entity_kind("Chambers"), TargetKind::Chamber);
    EXPECT_EQ(parse_entity_kind("alate"), TargetKind::Item);
    EXPECT_EQ(parse_entity_kind("alates"), TargetKind::Item);
    EXPECT_EQ(parse_entity_kind("entities"), TargetKind::Entity);
    EXPECT_EQ(parse_entity_kind("predators"), TargetKind::Predator);
    for (std::string_view none : {"broods", "queens", "foods", "", "tile", "an"}) {
        SCOPED_TRACE(std::string(none));
        EXPECT_EQ(parse_entity_kind(none), std::nullopt);
    }
}

// An unquoted "0,65535" still uses three tokens because the comma lexes separately; only a quoted
// "10,12" uses one.
TEST(Coordinates, ReadOneQuotedOrThreeTokens) {
    struct Case {
        std::string_view name;
        std::string_view line;
        std::variant<CoordRead, ParseError> expected;
    };
    const Case cases[] = {
        {"x , y", "v 0,65535", CoordRead{0, 65535, 3}},
        {"blank after the comma", "v 10, 12", CoordRead{10, 12, 3}},
        {"quoted", R"(v "10,12")", CoordRead{10, 12, 1}},
        {"quoted halves", R"(v "10" , "12")", CoordRead{10, 12, 3}},
        {"plus signs", "v +1,+2", CoordRead{1, 2, 3}},
        {"y too large", "v 0,65536",
            err(ParseErrorKind::InvalidValue, 2, 3, "coordinate must be x,y", {"x,y"}, kCoordExample)},
        {"negative y", "v 1,-2",
            err(ParseErrorKind::InvalidValue, 2, 3, "coordinate must be x,y", {"x,y"}, kCoordExample)},
        {"no comma after the word", "v 12 13",
            err(ParseErrorKind::InvalidValue, 2, 4, "coordinate must be x,y", {"x,y"}, kCoordExample)},
        {"comma then the end", "v 12,",
            err(ParseErrorKind::InvalidValue, 2, 4, "coordinate must be x,y", {"x,y"}, kCoordExample)},
        {"quoted with a bad half", R"(v "1,x")",
            err(ParseErrorKind::InvalidValue, 2, 7, "coordinate must be x,y", {"x,y"}, kCoordExample)},
        {"missing", "v",
            err(ParseErrorKind::MissingArgument, 1, 1, "an argument is required", {"x,y"}, kCoordExample)},
        {"punctuation in its place", "v ,1",
            err(ParseErrorKind::MissingArgument, 2, 3, "an argument is required", {"x,y"}, kCoordExample)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tokens = tokens_of(c.line);
        const auto got = parse_coord_at(tokens, 1);
        // The variant's alternative decides whether the case expects a successful read or a
        // specific error.
        if (const auto* want = std::get_if<CoordRead>(&c.expected)) {
            ASSERT_TRUE(got) << ::testing::PrintToString(got.error());
            EXPECT_EQ(got->x, want->x);
            EXPECT_EQ(got->y, want->y);
            EXPECT_EQ(got->used, want->used);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), std::get<ParseError>(c.expected));
        }
    }
}

// Target reads cover tiles (through `parse_coord_at`), kind words with an id, and any other word
// as a bare word. A missing tile coordinate carries the coordinate example, not the target
// example.
TEST(Targets, ReadTilesEntitiesAndBareWords) {
    struct Case {
        std::string_view name;
        std::string_view line;
        std::variant<TargetRead, ParseError> expected;
    };
    const Case cases[] = {
        {"tile x , y uses four tokens", "v tile 10,12", TargetRead{test::tile(10, 12), 4}},
        {"quoted tile coordinate uses two", R"(v TILE "10,12")", TargetRead{test::tile(10, 12), 2}},
        {"entity keeps its id as typed", "v ANT W-04f2",
            TargetRead{test::entity(TargetKind::Ant, "W-04f2"), 2}},
        {"quoted id", R"(v queen "1:2")", TargetRead{test::entity(TargetKind::Queen, "1:2"), 2}},
        {"bare word", "v Banana", TargetRead{test::word("Banana"), 1}},
        {"quoted bare word", R"(v "ant 5")", TargetRead{test::word("ant 5"), 1}},
        {"nothing", "v",
            err(ParseErrorKind::MissingArgument, 1, 1, "an argument is required", {"ant", "tile"},
                kTargetExample)},
        {"punctuation", "v |",
            err(ParseErrorKind::MissingArgument, 2, 3, "an argument is required", {"ant", "tile"},
                kTargetExample)},
        {"kind without id", "v ant",
            err(ParseErrorKind::MissingArgument, 5, 5, "an argument is required", {"<id>"}, kTargetExample)},
        {"kind with punctuation for id", "v ant ,",
            err(ParseErrorKind::MissingArgument, 6, 7, "an argument is required", {"<id>"}, kTargetExample)},
        {"tile without coordinate", "v tile",
            err(ParseErrorKind::MissingArgument, 6, 6, "an argument is required", {"x,y"}, kCoordExample)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tokens = tokens_of(c.line);
        const auto got = parse_target(tokens, 1);
        if (const auto* want = std::get_if<TargetRead>(&c.expected)) {
            ASSERT_TRUE(got) << ::testing::PrintToString(got.error());
            EXPECT_EQ(got->target, want->target);
            EXPECT_EQ(got->used, want->used);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), std::get<ParseError>(c.expected));
        }
    }
}

// Tokens: v (0), a (1), "B c" (2) and | (3). Index 4 is the end of the line, and the error span
// 10..11 is the character offset of the `|`.
TEST(OptionalText, AbsentWordOrRefusedPunctuation) {
    const auto tokens = tokens_of(R"(v a "B c" |)");
    EXPECT_EQ(optional_text(tokens, 1, "e").value(), std::optional<std::string>("a"));
    EXPECT_EQ(optional_text(tokens, 2, "e").value(), std::optional<std::string>("B c"));
    EXPECT_EQ(optional_text(tokens, 4, "e").value(), std::optional<std::string>());
    EXPECT_EQ(optional_text(tokens, 3, "e").error(),
        err(ParseErrorKind::UnexpectedArgument, 10, 11, "remove the unexpected trailing argument", {}, "e"));
}

// Covers the optional single 'x', the closed range 0 to 64, and refusals of NaN, infinity, hex
// floats and an empty number.
TEST(TimeRates, ReadZeroToSixtyFourWithAnOptionalSmallX) {
    struct Case {
        std::string_view text;
        std::optional<float> rate;
    };
    const Case cases[] = {
        {"4x", 4.0f},
        {"4", 4.0f},
        {"0.5x", 0.5f},
        {"64x", 64.0f},
        {"0x", 0.0f},
        {"-0x", -0.0f},
        {".5x", 0.5f},
        {"6.4e1x", 64.0f},
        {"4X", std::nullopt},
        {"65x", std::nullopt},
        {"64.00001x", std::nullopt},
        {"-1x", std::nullopt},
        {"nanx", std::nullopt},
        {"infx", std::nullopt},
        {"x", std::nullopt},
        {"+4", 4.0f},
        {"5.", 5.0f},
        {"2.5E-1x", 0.25f},
        {"inf", std::nullopt},
        {"Infinity", std::nullopt},
        {"nan", std::nullopt},
        {"+", std::nullopt},
        {"1e", std::nullopt},
        {"", std::nullopt},
        {"4xx", std::nullopt},
        {"0x1p3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto got = TimeRate::parse(c.text);
        ASSERT_EQ(got.has_value(), c.rate.has_value());
        if (got) {
            // Comparing bit patterns keeps "-0x" distinct from "0x", since -0.0f == 0.0f is true
            // as floats.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got->value), std::bit_cast<std::uint32_t>(*c.rate));
        }
    }
}

}  // namespace
}  // namespace zorvane::command
