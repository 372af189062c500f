/*
 * Tests the binary encoding. A Writer builds bytes, and a Reader reads them back through a cursor.
 * Each case checks the bytes, the value and the error that come back. Unsigned integers are
 * varints in 7-bit groups with the lowest group first. Signed integers are zigzagged first, while
 * i8, floats and the _le words are raw little-endian bytes. Containers add a varint count or a 0/1
 * tag. Later tests check that counts taken from the input cannot force large allocations, that
 * records fail cleanly at every truncation, and that the column readers match
 * testing::read_sequence_plain bit for bit.
 */
#include "core/encoding.hpp"

#include "core/random.hpp"
#include "core/testing/plain_sequence.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zorvane::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected texts for each error kind. The first four are pinned literally; the last two come from
// decode_error_text itself and are only checked for being distinct.
const std::string kEnd = "Hit the end of buffer, expected more data";
const std::string kBadVarint =
    "Found a varint that didn't terminate. Is the usize too big for this platform?";
const std::string kBadBool = "Found a bool that wasn't 0 or 1";
const std::string kBadUtf8 = "Tried to parse invalid utf-8";
const std::string kBadTag(decode_error_text(DecodeErrorKind::BadOptionalTag));
const std::string kFailed(decode_error_text(DecodeErrorKind::DecodingFailed));

// Turns a decode result into one comparable string: the error's text on failure, otherwise "ok "
// and the value. std::to_string has no u128 overload, so a u128 prints as its high and low 64-bit
// halves joined by a colon, and 300 gives "ok 0:300".
template <class T>
std::string outcome(const Decoded<T>& r) {
    if (!r) return std::string(r.error().text());
    if constexpr (std::same_as<T, u128>) {
        return "ok " + std::to_string(static_cast<std::uint64_t>(*r >> 64)) + ":" +
               std::to_string(static_cast<std::uint64_t>(*r));
    } else {
        return "ok " + std::to_string(*r);
    }
}

// Builds n copies of b followed by tail. For example, repeat(0xFF, 9, {0x01}) is the ten-byte
// varint of the u64 maximum.
Bytes repeat(std::uint8_t b, std::size_t n, std::initializer_list<std::uint8_t> tail) {
    Bytes out(n, b);
    out.insert(out.end(), tail);
    return out;
}

// Every text must fit on one line, and no two kinds may share a text, so a message alone
// identifies the kind.
TEST(Encoding, ErrorTextsAreFixedAndDistinct) {
    EXPECT_EQ(decode_error_text(DecodeErrorKind::UnexpectedEnd), kEnd);
    EXPECT_EQ(decode_error_text(DecodeErrorKind::BadVarint), kBadVarint);
    EXPECT_EQ(decode_error_text(DecodeErrorKind::BadBool), kBadBool);
    EXPECT_EQ(decode_error_text(DecodeErrorKind::BadUtf8), kBadUtf8);
    const std::vector<std::string> all = {kEnd, kBadVarint, kBadBool, kBadUtf8, kBadTag, kFailed};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].find('\n'), std::string::npos);
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
    }
}

// Each value is written in 7-bit groups, lowest first, with 0x80 set on all but the last byte. For
// 300 (binary 1 0010 1100), the low seven bits 0x2C gain the flag to become 0xAC, and 300 >> 7 = 2
// follows as 0x02. Reading back must consume exactly those bytes.
TEST(Encoding, WriterEmitsShortestVarints) {
    struct Case {
        const char* name;
        std::uint64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {"zero is one byte", 0, {0x00}},
        {"127 fits one group", 127, {0x7F}},
        {"128 needs a continuation", 128, {0x80, 0x01}},
        {"300", 300, {0xAC, 0x02}},
        {"u16 max", 65535, {0xFF, 0xFF, 0x03}},
        {"u32 max", 4294967295u, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"u64 max", std::numeric_limits<std::uint64_t>::max(), repeat(0xFF, 9, {0x01})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.write_u64(c.value);
        EXPECT_EQ(w.bytes(), c.bytes);
        Reader r(c.bytes);
        EXPECT_EQ(outcome(r.read_u64()), "ok " + std::to_string(c.value));
        EXPECT_TRUE(r.at_end());
    }
    Writer w;
    // 128 set bits need 19 groups: 18 full groups of 0xFF, then a last byte holding the remaining
    // 2 bits, 0x03.
    w.write_u128(~u128{0});
    EXPECT_EQ(w.bytes(), repeat(0xFF, 18, {0x03}));
}

// Each width allows only as many bytes as its bits need, and only the bits that fit in the last
// byte. u16 takes 3 bytes with 16 - 14 = 2 bits left for the third (at most 0x03). u32 takes 5
// bytes with 4 bits (0x0F), u64 takes 10 with 1 bit (0x01), and u128 takes 19 with 2 bits (0x03).
// A bit past the width, or a flag on the last allowed byte, is BadVarint. Input that ends while a
// continuation is pending is UnexpectedEnd. Longer forms such as 80 00 are still accepted.
TEST(Encoding, VarintBoundsPerWidth) {
    enum Width { W16, W32, W64, W128 };
    struct Case {
        const char* name;
        Width width;
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"u16 max decodes", W16, {0xFF, 0xFF, 0x03}, "ok 65535"},
        {"u16 third byte 04 overflows", W16, {0xFF, 0xFF, 0x04}, kBadVarint},
        {"u16 continuation on the last byte", W16, {0x80, 0x80, 0x80, 0x00}, kBadVarint},
        {"u16 long form of zero accepted", W16, {0x80, 0x00}, "ok 0"},
        {"u32 max decodes", W32, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "ok 4294967295"},
        {"u32 fifth byte 10 overflows", W32, {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, kBadVarint},
        {"u64 max decodes", W64, repeat(0xFF, 9, {0x01}), "ok 18446744073709551615"},
        {"u64 tenth byte 02 overflows", W64, repeat(0xFF, 9, {0x02}), kBadVarint},
        {"u64 eleven bytes", W64, repeat(0x80, 10, {0x00}), kBadVarint},
        {"u128 max decodes", W128, repeat(0xFF, 18, {0x03}), "ok 18446744073709551615:18446744073709551615"},
        {"u128 last byte 04 overflows", W128, repeat(0xFF, 18, {0x04}), kBadVarint},
        {"u128 small value", W128, {0xAC, 0x02}, "ok 0:300"},
        {"a lone 80 is an unexpected end", W64, {0x80}, kEnd},
        {"a lone 80 in u16 too", W16, {0x80}, kEnd},
        {"end before the last permitted byte", W32, {0xFF, 0xFF, 0xFF, 0xFF}, kEnd},
        {"empty input", W32, {}, kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        std::string got;
        switch (c.width) {
            case W16:
                got = outcome(r.read_u16());
                break;
            case W32:
                got = outcome(r.read_u32());
                break;
            case W64:
                got = outcome(r.read_u64());
                break;
            case W128:
                got = outcome(r.read_u128());
                break;
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Signed varints map n to 2n when n >= 0 and to -2n - 1 when n < 0, then use the unsigned
// encoding. So -1 becomes 1, 1 becomes 2, -64 becomes 127 (still one byte), and 64 becomes 128
// (two bytes).
TEST(Encoding, SignedValuesAreZigzaggedAndI8IsRaw) {
    struct Case {
        const char* name;
        std::int64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {"zero", 0, {0x00}},
        {"minus one", -1, {0x01}},
        {"one", 1, {0x02}},
        {"minus 64", -64, {0x7F}},
        {"64", 64, {0x80, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.write_i32(static_cast<std::int32_t>(c.value));
        EXPECT_EQ(w.bytes(), c.bytes);
        Reader r(w.bytes());
        EXPECT_EQ(outcome(r.read_i32()), "ok " + std::to_string(c.value));
    }
    // i8 is written as its raw byte, so -1 is 0xFF. The i64 minimum zigzags to 2^64 - 1, the
    // ten-byte all-ones varint. The i16 minimum -32768 becomes 65535 (FF FF 03), and the maximum
    // 32767 becomes 65534 (FE FF 03).
    Writer w;
    w.write_i8(-1);
    w.write_i64(std::numeric_limits<std::int64_t>::min());
    w.write_i16(std::numeric_limits<std::int16_t>::min());
    w.write_i16(std::numeric_limits<std::int16_t>::max());
    Bytes expected = {0xFF};
    const Bytes i64min = repeat(0xFF, 9, {0x01});
    expected.insert(expected.end(), i64min.begin(), i64min.end());
    expected.insert(expected.end(), {0xFF, 0xFF, 0x03, 0xFE, 0xFF, 0x03});
    EXPECT_EQ(w.bytes(), expected);
    Reader r(w.bytes());
    EXPECT_EQ(outcome(r.read_i8()), "ok -1");
    EXPECT_EQ(r.read_i64().value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(r.read_i16().value(), std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(r.read_i16().value(), std::numeric_limits<std::int16_t>::max());
}

TEST(Encoding, FloatsKeepEveryBitPattern) {
    Writer w;
    // 1.0f has the bit pattern 0x3F800000, and it appears lowest byte first.
    w.write_f32(1.0f);
    EXPECT_EQ(w.bytes(), (Bytes{0x00, 0x00, 0x80, 0x3F}));

    // NaN payloads and the sign of zero must survive. NaN never compares equal, and -0.0 == 0.0
    // holds, so these values are checked through their bits rather than with ==.
    const std::uint32_t nan_bits = 0x7FC01234u;
    const std::uint64_t nan64_bits = 0xFFF8000000ABCDEFull;
    Writer v;
    v.write_f32(std::bit_cast<float>(nan_bits));
    v.write_f32(-0.0f);
    v.write_f64(std::bit_cast<double>(nan64_bits));
    v.write_f64(-std::numeric_limits<double>::infinity());
    Reader r(v.bytes());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.read_f32().value()), nan_bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.read_f32().value()), 0x80000000u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.read_f64().value()), nan64_bits);
    EXPECT_EQ(r.read_f64().value(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(r.at_end());

    // Three of the four bytes a float needs is an end-of-input error, not a partial value.
    const Bytes three = {0x00, 0x00, 0x80};
    Reader short_input(three);
    EXPECT_EQ(outcome(short_input.read_f32()), kEnd);
}

// The _le words are not varints. They always take 4 or 8 bytes, lowest first, so 0x04030201 is
// written 01 02 03 04 and zero still fills every byte.
TEST(Encoding, FixedWidthWordsAreLittleEndianWhateverTheirValue) {
    struct Case {
        const char* name;
        std::uint64_t value;
        Bytes u32;  // empty: the value does not fit 32 bits
        Bytes u64;
    };
    const Case cases[] = {
        {"zero keeps every byte", 0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"one small value, not a varint", 42, {42, 0, 0, 0}, {42, 0, 0, 0, 0, 0, 0, 0}},
        {"the byte order", 0x04030201, {1, 2, 3, 4}, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"the largest u32", 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"the largest u64", 0xFFFFFFFFFFFFFFFFull, {}, Bytes(8, 0xFF)},
        {"the high byte", 0x8000000000000000ull, {}, {0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values wider than 32 bits have no u32 form, so they skip that half of the case.
        if (!c.u32.empty()) {
            Writer w;
            w.write_u32_le(static_cast<std::uint32_t>(c.value));
            EXPECT_EQ(w.bytes(), c.u32);
            Reader r(w.bytes());
            EXPECT_EQ(outcome(r.read_u32_le()), "ok " + std::to_string(c.value));
            EXPECT_TRUE(r.at_end());
        }
        Writer w;
        w.write_u64_le(c.value);
        EXPECT_EQ(w.bytes(), c.u64);
        Reader r(w.bytes());
        EXPECT_EQ(outcome(r.read_u64_le()), "ok " + std::to_string(c.value));
        EXPECT_TRUE(r.at_end());
        // One byte short is the end of the input, never a shorter word.
        Reader short32(std::span(c.u64).first(3));
        EXPECT_EQ(outcome(short32.read_u32_le()), kEnd);
        Reader short64(std::span(c.u64).first(7));
        EXPECT_EQ(outcome(short64.read_u64_le()), kEnd);
    }
}

// Four variants, so the valid indexes are 0 to 3. The test below requires reading a Colour to give
// the same result as read_enum_index(4).
enum class Colour : std::uint8_t { Red, Green, Blue, Grey };
constexpr std::uint32_t enum_variant_count(Colour) { return 4; }

// bool and the optional tag accept only 0 or 1 in the first byte. An enum index is a u32 varint
// checked against the variant count, so 4 is DecodingFailed. Six bytes are one more than a u32
// varint may take, so that input is BadVarint. Bool and tag see only its first byte, 0x80, which
// they reject as neither 0 nor 1.
TEST(Encoding, SingleByteFormsAndTheirErrors) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string bool_result;
        std::string tag_result;
        std::string enum_result;
    };
    const Case cases[] = {
        {"zero", {0x00}, "ok 0", "ok 0", "ok 0"},
        {"one", {0x01}, "ok 1", "ok 1", "ok 1"},
        {"two", {0x02}, kBadBool, kBadTag, "ok 2"},
        {"three is the last variant", {0x03}, kBadBool, kBadTag, "ok 3"},
        {"four is past the variants", {0x04}, kBadBool, kBadTag, kFailed},
        {"an index too long for u32", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, kBadBool, kBadTag, kBadVarint},
        {"nothing", {}, kEnd, kEnd, kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader b(c.bytes);
        EXPECT_EQ(outcome(b.read_bool()), c.bool_result);
        Reader t(c.bytes);
        EXPECT_EQ(outcome(t.read_optional_tag()), c.tag_result);
        Reader e(c.bytes);
        EXPECT_EQ(outcome(e.read_enum_index(4)), c.enum_result);
        Colour colour{};
        Reader g(c.bytes);
        // read fills colour in place and returns a status, so the status is turned into the same
        // string form that outcome gives.
        const auto st = read(g, colour);
        EXPECT_EQ(st ? "ok " + std::to_string(static_cast<int>(colour)) : std::string(st.error().text()),
            c.enum_result);
    }
}

// Sequences and strings begin with a varint count; for a string the count is in bytes, and "hé" is
// three. Fixed-size arrays and pairs have no count and just join their elements. Optionals begin
// with a tag of 0 or 1. An enum is written as its index, so Grey is 3.
TEST(Encoding, ContainersUseCountsAndTags) {
    EXPECT_EQ(encode_bytes(std::vector<std::uint32_t>{}), (Bytes{0x00}));
    EXPECT_EQ(encode_bytes(std::vector<std::uint8_t>{1, 0, 1}), (Bytes{0x03, 0x01, 0x00, 0x01}));
    EXPECT_EQ(encode_bytes(std::optional<std::uint32_t>{}), (Bytes{0x00}));
    EXPECT_EQ(encode_bytes(std::optional<std::uint32_t>{7}), (Bytes{0x01, 0x07}));
    EXPECT_EQ(encode_bytes(std::array<std::uint16_t, 2>{300, 1}), (Bytes{0xAC, 0x02, 0x01}));
    EXPECT_EQ(encode_bytes(std::pair<std::uint16_t, bool>{5, true}), (Bytes{0x05, 0x01}));
    EXPECT_EQ(encode_bytes(std::string("hé")), (Bytes{0x03, 'h', 0xC3, 0xA9}));
    EXPECT_EQ(encode_bytes(Colour::Grey), (Bytes{0x03}));

    const Bytes bools = {0x03, 0x01, 0x00, 0x01};
    const auto flags = decode<std::vector<std::uint8_t>>(bools);
    ASSERT_TRUE(flags);
    EXPECT_EQ(*flags, (Bytes{1, 0, 1}));

    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"present optional", {0x01, 0x07}, "ok some 7"},
        {"absent optional", {0x00}, "ok none"},
        {"tag without its value", {0x01}, kEnd},
        {"tag 2", {0x02, 0x07}, kBadTag},
    };
    // A tag of 1 with no value after it is an end-of-input error. Any tag other than 0 or 1 is
    // BadOptionalTag, even when a value follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = decode<std::optional<std::uint32_t>>(c.bytes);
        const std::string got = !v ? std::string(v.error().text())
                                   : (*v ? "ok some " + std::to_string(**v) : std::string("ok none"));
        EXPECT_EQ(got, c.expected);
    }
}

// Text is a varint byte length followed by that many bytes, which must be well-formed UTF-8 on
// their own. Overlong forms, surrogates, code points above U+10FFFF and lone continuation bytes
// are BadUtf8. A length past the input, including 2^32 - 1 over a single byte, is UnexpectedEnd. A
// length that ends inside a multi-byte sequence is BadUtf8 even though the rest of the sequence
// follows.
TEST(Encoding, TextMustBeCompleteUtf8) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii", {0x02, 'o', 'k'}, "ok"},
        {"two, three and four byte forms", {0x09, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x90, 0x9C},
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\x9C"},
        {"empty", {0x00}, ""},
        {"overlong slash", {0x02, 0xC0, 0xAF}, kBadUtf8},
        {"overlong three-byte", {0x03, 0xE0, 0x80, 0xAF}, kBadUtf8},
        {"surrogate", {0x03, 0xED, 0xA0, 0x80}, kBadUtf8},
        {"above U+10FFFF", {0x04, 0xF4, 0x90, 0x80, 0x80}, kBadUtf8},
        {"lone continuation", {0x01, 0x80}, kBadUtf8},
        {"sequence cut by the length", {0x02, 0xE2, 0x82, 0xAC}, kBadUtf8},
        {"length past the input", {0x05, 'a', 'b'}, kEnd},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}, kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        const auto t = r.read_text();
        EXPECT_EQ(t ? *t : std::string(t.error().text()), c.expected);
    }
}

// Counts every byte a vector asks for, so a test can prove nothing was reserved.
inline std::size_t g_allocated_bytes = 0;
// Forwards to std::allocator and adds the size in bytes of each request to g_allocated_bytes. It
// holds no state of its own, so all instances compare equal, and the converting constructor lets
// containers rebind it. Tests reset the counter just before the read they measure.
template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U>
    explicit CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(std::size_t n) {
        g_allocated_bytes += n * sizeof(T);
        return std::allocator<T>{}.allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>{}.deallocate(p, n); }
    friend bool operator==(const CountingAllocator&, const CountingAllocator&) = default;
};

// reserve_limit decides how many elements to reserve for a count read from the input. A count
// above the bytes left gives 0, because each element is counted as needing at least one byte. A
// count that fits is taken whole, even with 8-byte elements (10 of them over 10 bytes). The
// reservation is capped at 1,048,576 bytes, so 4-byte elements stop at 262,144 and 8-byte elements
// at 131,072.
TEST(Encoding, UntrustedCountsReserveOnlyWhatTheInputCanHold) {
    struct Case {
        const char* name;
        std::uint64_t count;
        std::size_t element_size;
        std::size_t bytes_left;
        std::size_t expected;
    };
    const Case cases[] = {
        {"count beyond the bytes left", std::uint64_t{1} << 40, 1, 10, 0},
        {"count one beyond", 11, 8, 10, 0},
        {"count that fits", 10, 8, 10, 10},
        {"one-byte elements capped at a mebibyte", 5'000'000, 1, 6'000'000, 1'048'576},
        {"four-byte elements capped", 5'000'000, 4, 6'000'000, 262'144},
        {"eight-byte elements capped", 5'000'000, 8, 6'000'000, 131'072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reserve_limit(c.count, c.element_size, c.bytes_left), c.expected);
    }

    // Count 2^40 followed by ten bytes: fails at the end of input, having
    // allocated nothing but the ten elements that were actually present.
    Bytes input = {0x80, 0x80, 0x80, 0x80, 0x80, 0x20};
    // Five bytes of 0x80 then 0x20 encode 0x20 << 35 = 2^40. If the vector grows by doubling,
    // reading ten u64 one at a time asks for at most 1 + 2 + 4 + 8 + 16 = 31 elements, which is
    // within the bound of 32.
    input.insert(input.end(), 10, 0x07);
    g_allocated_bytes = 0;
    std::vector<std::uint64_t, CountingAllocator<std::uint64_t>> out;
    Reader r(input);
    const auto st = read(r, out);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind, DecodeErrorKind::UnexpectedEnd);
    EXPECT_LE(g_allocated_bytes, 32 * sizeof(std::uint64_t));
    // A failed read leaves the output empty rather than holding the ten elements it did read.
    EXPECT_TRUE(out.empty());

    // With the count within the input, the reserve happens once, up front.
    const Bytes fits = {0x03, 0x01, 0x02, 0x03};
    g_allocated_bytes = 0;
    Reader r2(fits);
    ASSERT_TRUE(read(r2, out));
    // Exactly three elements' worth means the count was reserved once. Growth by doubling would
    // have asked for 1 + 2 + 4 elements instead.
    EXPECT_EQ(g_allocated_bytes, 3 * sizeof(std::uint64_t));
    EXPECT_EQ(out.size(), 3u);
}

// Holds fields of the integer, float, bool, enum, optional, sequence, text and array kinds, so one
// round trip exercises all of their readers and writers. The defaulted == compares the fields one
// by one.
struct Sample {
    std::uint8_t a = 0;
    std::int8_t b = 0;
    std::uint16_t c = 0;
    std::uint32_t d = 0;
    std::uint64_t e = 0;
    u128 f = 0;
    std::int16_t g = 0;
    std::int32_t h = 0;
    std::int64_t i = 0;
    float j = 0.0f;
    double k = 0.0;
    bool l = false;
    Colour m = Colour::Red;
    std::optional<std::int32_t> n;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> o;
    std::string p;
    std::array<Colour, 2> q{};
    friend bool operator==(const Sample&, const Sample&) = default;
};

// Visits the seventeen fields in declaration order. FirstFailingFieldStopsTheRecord locates m's
// byte by encoding a to l as a tuple, so that test depends on records being laid out in this
// order.
template <RecordOf<Sample> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q] = r;
    v(a);
    v(b);
    v(c);
    v(d);
    v(e);
    v(f);
    v(g);
    v(h);
    v(i);
    v(j);
    v(k);
    v(l);
    v(m);
    v(n);
    v(o);
    v(p);
    v(q);
}

// Gives every field a non-default value, several at the edge of their range: c at the u16 maximum,
// and i one above the i64 minimum. m is Blue, index 2, and the next test relies on that.
Sample full_sample() {
    Sample s;
    s.a = 200;
    s.b = -100;
    s.c = 65535;
    s.d = 123456789;
    s.e = 0xDEADBEEFCAFEF00Dull;
    s.f = (static_cast<u128>(0x0123456789ABCDEFull) << 64) | 0xFEDCBA9876543210ull;
    s.g = -300;
    s.h = -2'000'000'000;
    s.i = std::numeric_limits<std::int64_t>::min() + 1;
    s.j = 0.1f;
    s.k = -2.5e300;
    s.l = true;
    s.m = Colour::Blue;
    s.n = -7;
    s.o = {{1, 2}, {553, 311}};
    s.p = "nest \xE2\x86\x92 chamber";
    s.q = {Colour::Grey, Colour::Green};
    return s;
}

TEST(Encoding, RecordsRoundTripAndFailOnEveryTruncation) {
    const Sample s = full_sample();
    // A record must decode to an equal value and re-encode to exactly the same bytes.
    const Bytes bytes = encode_bytes(s);
    const auto back = decode<Sample>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    EXPECT_EQ(encode_bytes(*back), bytes);

    // Bytes after the last field do not change the value.
    Bytes longer = bytes;
    // decode stops after the last field and ignores what follows, even bytes that would not parse.
    longer.insert(longer.end(), {0xFF, 0x02, 0x80});
    EXPECT_EQ(decode<Sample>(longer).value(), s);

    // Skipping walks the same bytes: it ends where reading ends, and fails where reading fails.
    Reader whole(longer);
    ASSERT_TRUE(skip<Sample>(whole));
    // Skipping consumes exactly the record's bytes and leaves the three trailing ones.
    EXPECT_EQ(whole.position(), bytes.size());

    // Every proper prefix, from empty up to one byte short, must fail with UnexpectedEnd for both
    // decode and skip. No other error and no partial value is allowed.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        const auto cut = decode<Sample>(std::span(bytes).first(n));
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().kind, DecodeErrorKind::UnexpectedEnd);
        Reader skipped{std::span(bytes).first(n)};
        const auto skip_cut = skip<Sample>(skipped);
        ASSERT_FALSE(skip_cut);
        EXPECT_EQ(skip_cut.error().kind, DecodeErrorKind::UnexpectedEnd);
    }
}

TEST(Encoding, FirstFailingFieldStopsTheRecord) {
    // Field m (the enumeration) holds index 9; everything after it is never read.
    Sample s = full_sample();
    Bytes bytes = encode_bytes(s);
    const Bytes before_m =
        encode_bytes(std::tuple(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, s.i, s.j, s.k, s.l));
    // m = Blue encodes as the single byte 0x02, directly after the first twelve fields.
    ASSERT_EQ(bytes[before_m.size()], 0x02);
    // 9 is past the four variants, so decoding fails with DecodingFailed. Skip must check the
    // index as well, not just step over the byte.
    bytes[before_m.size()] = 0x09;
    const auto r = decode<Sample>(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), kFailed);
    Reader skipped(bytes);
    const auto skip_r = skip<Sample>(skipped);
    ASSERT_FALSE(skip_r);
    EXPECT_EQ(skip_r.error().text(), kFailed);
}

// Writing a vector of floats must give the count followed by each float's four raw bytes. Reading
// back must keep every bit, including -0.0, NaN and the smallest denormal.
TEST(EncodingSequences, FloatSequencesAreTheBytesOfEachFloatInTurn) {
    const std::vector<float> v = {0.0f, -0.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    Writer whole;
    write(whole, v);
    Writer one_by_one;
    one_by_one.write_count(v.size());
    for (const float f : v) one_by_one.write_f32(f);
    EXPECT_EQ(whole.bytes(), one_by_one.bytes());
    const auto back = decode<std::vector<float>>(whole.bytes());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[i]), std::bit_cast<std::uint32_t>(v[i]));
    }
}

// ---- Whole columns against the plain element-by-element read ---------------------------------

enum class Wide : std::uint8_t {};
// Two hundred variants, so indexes 128 to 199 take two varint bytes. The column readers must
// handle that case, which Colour never reaches.
constexpr std::uint32_t enum_variant_count(Wide) { return 200; }

// The same verdict, the same values bit for bit and the same cursor: the column paths may only
// be faster than reading each element alone.
template <class E>
void expect_read_as_plain(const Bytes& input) {
    Reader fast_reader(input);
    Reader plain_reader(input);
    std::vector<E> fast;
    std::vector<E> plain;
    const auto fast_st = read(fast_reader, fast);
    const auto plain_st = testing::read_sequence_plain(plain_reader, plain);
    ASSERT_EQ(fast_st.has_value(), plain_st.has_value());
    // Positions are compared only on success. On failure the two readers need only agree on the
    // error.
    if (!plain_st) {
        EXPECT_EQ(fast_st.error(), plain_st.error());
        return;
    }
    EXPECT_EQ(fast_reader.position(), plain_reader.position());
    ASSERT_EQ(fast.size(), plain.size());
    // memcmp compares bits, so NaNs and -0.0 pass only when the two results are identical.
    EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(E)), 0);
}

// Values of every length of varint, small ones most of all (as the columns of a world hold).
template <class E>
E some_value(SimRng& rng) {
    const std::uint64_t bits = rng.draw_u64();
    // pick runs from 0 to 7. Five draws in eight take bits % 64, which stays one byte even after
    // zigzag (at most 126). Two in eight shift the draw right by a random amount to reach every
    // varint length, and pick 7 takes the maximum. Floats take any bit pattern; enums take a
    // uniform index below the variant count.
    const std::uint64_t pick = rng.draw_u64() % 8;
    if constexpr (std::is_enum_v<E>) {
        return static_cast<E>(bits % enum_variant_count(E{}));
    } else if constexpr (std::same_as<E, float> || std::same_as<E, double>) {
        using Bits = std::conditional_t<sizeof(E) == 4, std::uint32_t, std::uint64_t>;
        return std::bit_cast<E>(static_cast<Bits>(bits));
    } else if (pick < 5) {
        return static_cast<E>(bits % 64);  // one byte, signed or not
    } else if (pick < 7) {
        return static_cast<E>(bits >> (bits % 64));
    } else {
        return pick == 7 ? std::numeric_limits<E>::max() : std::numeric_limits<E>::min();
    }
}

// Runs forty seeded rounds of random columns of up to 39 elements. Each column is read whole, cut
// at every length, and read with eight random bytes changed after the count. The count is below
// 128, so it is always the single first byte. For u8 and i8, which are raw, the fixed inputs below
// are just byte values.
template <class E>
void check_columns_read_as_plain(const char* type) {
    SCOPED_TRACE(type);
    SimRng rng = SimRng::from_seed(0xC011);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<E> values(rng.draw_u64() % 40);
        for (E& v : values) v = some_value<E>(rng);
        const Bytes whole = encode_bytes(values);
        expect_read_as_plain<E>(whole);
        // Cut short anywhere.
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            expect_read_as_plain<E>(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        }
        // A byte changed anywhere after the count.
        for (int flip = 0; flip < 8 && whole.size() > 1; ++flip) {
            Bytes changed = whole;
            // at is always 1 or more, so the count byte itself is never changed.
            const std::size_t at = 1 + rng.draw_u64() % (changed.size() - 1);
            changed[at] = static_cast<std::uint8_t>(rng.draw_u64());
            expect_read_as_plain<E>(changed);
        }
    }
    // In the last two-byte cases, 0x90 0x01 is 16 + 128 = 144 and 0xC8 0x01 is 72 + 128 = 200. For
    // Colour both are past the end; for Wide only 200 is.
    const Bytes fixed[] = {
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0x01, 0x02, 0x03},  // a count of 2^40, three bytes
        {0x02, 0x80, 0x00, 0x05},                                // an overlong varint
        {0x01, 0xFF, 0xFF, 0xFF},                                // runs past the width
        {0x01, 0xFF, 0xFF, 0x07},
        {0x01, 0xFF, 0xFF, 0x03},
        {0x03, 0x03, 0x04, 0x05},              // 4 and 5: a Colour past its last
        {0x02, 0x81, 0x00, 0x7F},              // index 1 in two bytes; 127
        {0x03, 0x7F, 0x90, 0x01, 0xC8, 0x01},  // 127, 144 and 200 in two bytes each
        {0x00},
        {0x05},
        {},
    };
    for (const Bytes& input : fixed) expect_read_as_plain<E>(input);
}

// Every element type goes through the same checks. Both enumerations are included so that one-byte
// and two-byte indexes are covered.
TEST(EncodingSequences, WholeColumnsReadAsTheirElementsOneByOne) {
    check_columns_read_as_plain<std::uint16_t>("u16");
    check_columns_read_as_plain<std::uint32_t>("u32");
    check_columns_read_as_plain<std::uint64_t>("u64");
    check_columns_read_as_plain<std::int16_t>("i16");
    check_columns_read_as_plain<std::int32_t>("i32");
    check_columns_read_as_plain<std::int64_t>("i64");
    check_columns_read_as_plain<std::uint8_t>("u8");
    check_columns_read_as_plain<std::int8_t>("i8");
    check_columns_read_as_plain<float>("f32");
    check_columns_read_as_plain<double>("f64");
    check_columns_read_as_plain<Colour>("an enumeration of four");
    check_columns_read_as_plain<Wide>("an enumeration of two hundred");
}

// A column whose count the input cannot hold takes no more room than the bytes that came.
TEST(EncodingSequences, AColumnCountPastTheInputTakesOnlyTheBytesPresent) {
    // 2^40 as a varint, followed by a thousand one-byte elements.
    Bytes input = {0x80, 0x80, 0x80, 0x80, 0x80, 0x20};  // 2^40
    input.insert(input.end(), 1'000, 0x05);
    {
        g_allocated_bytes = 0;
        std::vector<std::uint32_t, CountingAllocator<std::uint32_t>> out;
        Reader r(input);
        const auto st = read(r, out);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().kind, DecodeErrorKind::UnexpectedEnd);
        // A varint column may grow with the elements it actually reads, and twice the thousand
        // present is the bound allowed here.
        EXPECT_LE(g_allocated_bytes, 2 * 1'000 * sizeof(std::uint32_t));
    }
    {
        g_allocated_bytes = 0;
        std::vector<float, CountingAllocator<float>> out;
        Reader r(input);
        const auto st = read(r, out);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().kind, DecodeErrorKind::UnexpectedEnd);
        // Floats take four bytes each, so the 1,000 bytes left can be found too short for the
        // count without reading any. The test demands no allocation at all.
        EXPECT_EQ(g_allocated_bytes, 0u);
    }
}

}  // namespace
}  // namespace zorvane::core
