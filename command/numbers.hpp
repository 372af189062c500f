#pragma once
// The number texts of the command language: unsigned decimals of a fixed width, 32-bit hexadecimals,
// single-precision decimals, and the short three-decimal text that canonical commands print.
//   std::optional<std::uint16_t> x = command::parse_u16("+12");  // 12; "-1", "", "+" give nothing
// Nothing here reads the locale, and no hexadecimal or "0x" form is ever accepted by the decimal readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::command {

// One or more ASCII digits after at most one "+", whose value is at most `max`.
[[nodiscard]] std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);
[[nodiscard]] std::optional<std::uint8_t> parse_u8(std::string_view text);
[[nodiscard]] std::optional<std::uint16_t> parse_u16(std::string_view text);
[[nodiscard]] std::optional<std::uint32_t> parse_u32(std::string_view text);
[[nodiscard]] std::optional<std::uint64_t> parse_u64(std::string_view text);
// The same with the digits 0-9, a-f and A-F.
[[nodiscard]] std::optional<std::uint32_t> parse_hex_u32(std::string_view text);

// A decimal number rounded to the nearest single-precision value, ties to even: an optional sign,
// digits with an optional point (".5" and "5." read), an optional exponent (e or E, optional sign).
// The words inf, infinity and nan, in any case and after an optional sign, read as non-finite values,
// as do decimals too large for single precision; callers that need a finite number check it.
[[nodiscard]] std::optional<float> read_f32(std::string_view text);

// The value rounded to three decimals (ties to even on its exact value), then trailing zeros and a
// trailing point removed: 20 -> "20", 0.5 -> "0.5", -0 -> "-0"; "NaN", "inf", "-inf" otherwise.
[[nodiscard]] std::string trim_float(float value);

}  // namespace zorvane::command
