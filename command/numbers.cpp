/*
 * Reads and prints the numeric texts of the command language without relying on the locale. All
 * unsigned readers share one digit loop that refuses a value above a caller-given maximum before
 * it can wrap. The narrow readers then cast to their own width, which loses no bits because that
 * maximum was the width's limit. read_f32 checks its own decimal grammar, rewrites the text into a
 * plain form for std::from_chars, and settles out-of-range results itself. trim_float prints
 * through std::to_chars with three fixed decimals and strips the padding.
 */
#include "command/numbers.hpp"

#include "command/lexer.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace zorvane::command {
namespace {

[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[nodiscard]] constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only radix 16 selects hexadecimal digits; any other radix reads the digits 0-9 alone. One
// leading "+" is dropped, so "++1" fails on its second "+", and "-", blanks and "0x" always fail
// as non-digits.
[[nodiscard]] std::optional<std::uint64_t> parse_radix(
    std::string_view text, std::uint64_t max, unsigned radix) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = radix == 16 ? hex_digit(c) : (is_digit(c) ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        // Checked before multiplying, so the 64-bit value never wraps: with max 255, radix 10 and
        // value 25, the digit 6 gives (255 - 6) / 10 = 24 < 25 and is refused, while the digit 5
        // gives 250 / 10 = 25 and yields 255.
        if (value > (max - static_cast<std::uint64_t>(d)) / radix) return std::nullopt;
        value = value * radix + static_cast<std::uint64_t>(d);
    }
    return value;
}

[[nodiscard]] std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - from;
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    return parse_radix(text, max, 10);
}
// The cast cannot truncate because parse_radix already bounded the value by this type's maximum;
// the same holds for the 16-bit, 32-bit and hexadecimal readers below.
std::optional<std::uint8_t> parse_u8(std::string_view text) {
    const auto v = parse_radix(text, std::numeric_limits<std::uint8_t>::max(), 10);
    return v ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
}
std::optional<std::uint16_t> parse_u16(std::string_view text) {
    const auto v = parse_radix(text, std::numeric_limits<std::uint16_t>::max(), 10);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
}
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    const auto v = parse_radix(text, std::numeric_limits<std::uint32_t>::max(), 10);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}
std::optional<std::uint64_t> parse_u64(std::string_view text) {
    return parse_radix(text, std::numeric_limits<std::uint64_t>::max(), 10);
}
std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
    const auto v = parse_radix(text, std::numeric_limits<std::uint32_t>::max(), 16);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}

std::optional<float> read_f32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (keyword_is(text, "inf") || keyword_is(text, "infinity")) return negative ? -kInf : kInf;
    // One NaN whatever the sign, so that equal texts give equal bits.
    if (keyword_is(text, "nan")) return std::numeric_limits<float>::quiet_NaN();

    // The accepted grammar is checked here, so the conversion below never meets a form it reads
    // differently (hexadecimal, a leading "+", words, blanks).
    const std::size_t int_digits = count_digits(text, 0);
    std::size_t i = int_digits;
    std::size_t frac_digits = 0;
    if (i < text.size() && text[i] == '.') {
        frac_digits = count_digits(text, i + 1);
        i += 1 + frac_digits;
    }
    // At least one digit must stand on one side of the point, so ".", "+.", ".e5" and "e5" all end
    // here.
    if (int_digits + frac_digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    std::int64_t exponent = 0;  // saturated well beyond any finite single-precision exponent
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        const std::size_t exp_digits = count_digits(text, i);
        if (exp_digits == 0) return std::nullopt;
        // Once the magnitude reaches a billion, further digits are ignored, so a twenty-digit
        // exponent cannot overflow the accumulator yet still lies far past any float range.
        for (std::size_t k = i; k < i + exp_digits; ++k) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[k] - '0');
        }
        if (exp_negative) exponent = -exponent;
        i += exp_digits;
    }
    if (i != text.size()) return std::nullopt;

    // Normalise "5." and ".5" to forms every conforming reader takes alike.
    std::string normal;
    normal.reserve(text.size() + 2);
    // "5." has int_digits 1 and frac_digits 0, so the point is dropped and "5" is converted. ".5"
    // gains a leading "0" and becomes "0.5". "5.e3" becomes "5e3" because the exponent is copied
    // from mantissa_end.
    if (int_digits == 0) normal.push_back('0');
    normal.append(text.substr(0, int_digits));
    if (frac_digits > 0) normal.append(text.substr(int_digits, 1 + frac_digits));
    normal.append(text.substr(mantissa_end));

    float value = 0.0f;
    const auto [end, ec] =
        std::from_chars(normal.data(), normal.data() + normal.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for single precision: find which from the decimal exponent of the
        // first significant digit.
        std::int64_t lead = 0;
        std::size_t first = 0;
        while (first < int_digits && text[first] == '0') ++first;
        if (first < int_digits) {
            // lead is the power of ten of the first significant digit before the exponent is
            // added. "00120" skips two zeros and keeps three digits, giving lead 2; "0.0003" has
            // no nonzero integer digit and three fraction zeros, giving lead -4.
            lead = static_cast<std::int64_t>(int_digits - first) - 1;
        } else {
            std::size_t zeros = 0;
            while (zeros < frac_digits && text[int_digits + 1 + zeros] == '0') ++zeros;
            lead = -static_cast<std::int64_t>(zeros) - 1;
        }
        // A lead of zero or more means a magnitude of at least one, which can be out of range only
        // by being too large. So "1e39" gives 0 + 39 and infinity, and "1e-50" gives -50 and zero;
        // the sign is applied afterwards, so "-1e-50" is negative zero.
        value = lead + exponent >= 0 ? kInf : 0.0f;
    } else if (ec != std::errc() || end != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string trim_float(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The widening is exact, and the fixed conversion rounds the exact binary value, ties to even.
    char buffer[64];
    const auto [end, ec] = std::to_chars(
        buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 3);
    std::string_view text(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
    while (!text.empty() && text.back() == '0') text.remove_suffix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    // The zero loop stops at the point, which the fixed format always emits, so "100.000" keeps
    // "100" and only loses its point. If std::to_chars failed, the view was empty and the result
    // is an empty string.
    return std::string(text);
}

}  // namespace zorvane::command
