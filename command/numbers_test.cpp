/*
 * Checks the number readers and printer against tables of texts and expected results, running each
 * case under SCOPED_TRACE so a failure names its text. Float results are compared by bit pattern,
 * which tells negative zero from zero and does not rely on float equality. The rounding cases sit
 * exactly on, or just beside, the midpoints between neighbouring floats. The printing cases
 * include exact ties at the third decimal.
 */
#include "command/numbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::command {
namespace {

// Each text is read at both widths: "65536" fits only 64 bits, and "18446744073709551616" is one
// past the 64-bit limit. Any sign other than one leading "+", as well as blanks and "0x", fails at
// either width.
TEST(UnsignedDecimals, ReadDigitsWithAnOptionalPlusWithinTheirWidth) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> u16;
        std::optional<std::uint64_t> u64;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"+7", 7, 7},
        {"007", 7, 7},
        {"65535", 65535, 65535},
        {"65536", std::nullopt, 65536},
        {"18446744073709551615", std::nullopt, 18446744073709551615ull},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"99999999999999999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"-0", std::nullopt, std::nullopt},
        {"1a", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto u16 = parse_u16(c.text);
        // A present 16-bit result is widened so it compares directly with the 64-bit expectation
        // held in the table.
        EXPECT_EQ(u16 ? std::optional<std::uint64_t>(*u16) : std::nullopt, c.u16);
        EXPECT_EQ(parse_u64(c.text), c.u64);
    }
    // The 8-bit and 32-bit readers are checked only at their limit and one past it.
    EXPECT_EQ(parse_u8("255"), std::optional<std::uint8_t>(255));
    EXPECT_EQ(parse_u8("256"), std::nullopt);
    EXPECT_EQ(parse_u32("4294967295"), std::optional<std::uint32_t>(4294967295u));
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
}

TEST(UnsignedDecimals, HexadecimalTakesBothCases) {
    EXPECT_EQ(parse_hex_u32("1f"), 31u);
    EXPECT_EQ(parse_hex_u32("+1F"), 31u);
    EXPECT_EQ(parse_hex_u32("FFFFFFFF"), 0xFFFFFFFFu);
    // Nine hexadecimal digits exceed 32 bits and are refused rather than truncated.
    EXPECT_EQ(parse_hex_u32("100000000"), std::nullopt);
    EXPECT_EQ(parse_hex_u32("g"), std::nullopt);
    EXPECT_EQ(parse_hex_u32(""), std::nullopt);
    EXPECT_EQ(parse_hex_u32("0x1"), std::nullopt);
}

// The raw bits of a float, so 0.0f and -0.0f differ and NaNs with equal patterns compare equal.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(FloatReader, AcceptsTheDecimalGrammarAndNothingElse) {
    struct Case {
        std::string_view text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"+4", 4.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e3", 1000.0f},
        {"2.5E-1", 0.25f},
        {"-2.5e+1", -25.0f},
        {"007.250", 7.25f},
        {"0.1", 0.1f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1.4e-45", std::numeric_limits<float>::denorm_min()},
        {"0e99999999999999999999", 0.0f},
        {"0x1p3", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"+.", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {".e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1 ", std::nullopt},
        {" 1", std::nullopt},
        {"1_000", std::nullopt},
        {"1,5", std::nullopt},
        {"++1", std::nullopt},
        {"in", std::nullopt},
        {"infin", std::nullopt},
        {"nana", std::nullopt},
        {"4x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto got = read_f32(c.text);
        // The ASSERT ends the test before an absent result is dereferenced whenever presence
        // disagrees with the table.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_EQ(bits(*got), bits(*c.value));
        }
    }
}

TEST(FloatReader, NonFiniteWordsAndOverflowReadAsNonFinite) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(read_f32("inf"), inf);
    EXPECT_EQ(read_f32("Infinity"), inf);
    EXPECT_EQ(read_f32("-INF"), -inf);
    EXPECT_TRUE(std::isnan(*read_f32("nan")));
    EXPECT_EQ(bits(*read_f32("-NaN")), bits(*read_f32("nan")));  // one NaN whatever its sign
    EXPECT_EQ(read_f32("1e39"), inf);
    EXPECT_EQ(read_f32("-1e99999999999999999999"), -inf);
    EXPECT_EQ(read_f32("3.4028236e38"), inf);  // past the midpoint above the largest float
    // A decimal too small for any float underflows to zero and keeps the sign of its text.
    EXPECT_EQ(bits(*read_f32("1e-50")), bits(0.0f));
    EXPECT_EQ(bits(*read_f32("-1e-50")), bits(-0.0f));
    EXPECT_EQ(bits(*read_f32("0.00000000000000000000000000000000000000000000000000001")), bits(0.0f));
    // Zero keeps its sign through the reader, because negation is applied after conversion.
    EXPECT_EQ(bits(*read_f32("-0")), bits(-0.0f));
}

// Near 2^24 floats lie 2 apart, so 16777217 and 16777219 are exact ties. 16777216 and 16777220
// have even significands and win over 16777218. The "double ulp" cases show the reader does not
// round through double first.
TEST(FloatReader, RoundsToNearestWithTiesToEven) {
    struct Case {
        std::string_view name;
        std::string_view text;
        float value;
    };
    const Case cases[] = {
        // 2^24 + 1 lies halfway between 2^24 and 2^24 + 2: the even significand wins.
        {"integer tie down", "16777217", 16777216.0f},
        {"integer tie up", "16777219", 16777220.0f},
        {"integer just above the tie", "16777217.000000001", 16777218.0f},
        // 1 + 2^-24 is exactly halfway between 1 and the next float.
        {"fraction tie down", "1.000000059604644775390625", 1.0f},
        {"fraction tie up", "1.000000178813934326171875", 1.0f + 0x1p-22f},
        // A double would round these to the tie first and then to the even neighbour: wrong.
        {"above the tie by less than a double ulp", "1.00000005960464477539062500000001", 1.0f + 0x1p-23f},
        {"below the tie by less than a double ulp", "1.00000017881393432617187499999999", 1.0f + 0x1p-23f},
        {"exponent moves the point", "16777217e0", 16777216.0f},
        {"digits beyond the exponent", "0.16777219e8", 16777220.0f},
        {"smallest subnormal tie rounds to zero",
            "7.006492321624085354618647916449580656401309709382578858785341419448955413429303e-46", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = read_f32(c.text);
        ASSERT_TRUE(got);
        EXPECT_EQ(bits(*got), bits(c.value)) << *got << " vs " << c.value;
    }
}

// Each case is an exact float value: 0.0625 lies exactly between 0.062 and 0.063 and prints the
// even 0.062. 0.0004 rounds to "0" and -0.0001 to "-0", and the largest float prints every digit
// of its exact integer value.
TEST(TrimFloat, ThreeDecimalsWithoutTrailingZeros) {
    struct Case {
        float value;
        std::string_view text;
    };
    const Case cases[] = {
        {20.0f, "20"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {1.25f, "1.25"},
        {0.0f, "0"},
        {100.0f, "100"},
        {1.23456f, "1.235"},
        {0.0004f, "0"},
        {2.5f, "2.5"},
        {-3.75f, "-3.75"},
        {-0.0f, "-0"},
        {-0.0001f, "-0"},
        // Exact ties at the third decimal go to the even digit.
        {0.0625f, "0.062"},
        {0.1875f, "0.188"},
        {2.0625f, "2.062"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(trim_float(c.value), c.text);
    }
}

}  // namespace
}  // namespace zorvane::command
