#pragma once
// UTF-8: checking that bytes are well formed (no overlong forms, no surrogates, nothing above
// U+10FFFF), at once or piece by piece, and turning text into scalar values and back.
//   if (!core::is_valid_utf8(name)) return refused();  std::u32string chars = core::decode_utf8(name);
// decode_utf8 and decode_utf8_at expect text already checked; they do not validate it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::core {

// A lead byte: how many continuation bytes follow it, and the range allowed for the first of
// them, narrower than 80..BF where it rules out overlong forms, surrogates and values above
// U+10FFFF.
struct Utf8Lead {
    std::uint8_t continuation = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
};

// False for a byte that cannot begin a sequence (a continuation byte, C0, C1, F5 to FF).
[[nodiscard]] bool utf8_lead(unsigned char b, Utf8Lead& lead);

// The length of the well-formed sequence at the front of `bytes` (not empty), or, negated,
// the length of the longest prefix of one that is cut short or broken (at least 1).
[[nodiscard]] int utf8_sequence(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// Checks a byte stream one piece at a time, sequences split across pieces included; a fault
// is final.
struct Utf8Validator {
    std::uint8_t pending = 0;  // continuation bytes still owed by the current sequence
    std::uint8_t next_lo = 0x80;
    std::uint8_t next_hi = 0xBF;
    bool failed = false;

    void feed(std::string_view bytes);
    // True when every byte so far was valid and no sequence is cut short.
    [[nodiscard]] bool complete() const { return !failed && pending == 0; }
};

// Replaces each maximal invalid subsequence by U+FFFD, so that any bytes (a path, an
// argument) can be shown as text.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

// The length of the sequence led by `lead` in well-formed text.
[[nodiscard]] std::size_t utf8_length(unsigned char lead);
// The scalar value of the `length`-byte sequence at `at` of well-formed text.
[[nodiscard]] char32_t decode_utf8_at(std::string_view utf8, std::size_t at, std::size_t length);
[[nodiscard]] std::u32string decode_utf8(std::string_view utf8);

void append_utf8(std::string& out, char32_t c);
[[nodiscard]] std::string encode_utf8(std::u32string_view text);

}  // namespace zorvane::core
