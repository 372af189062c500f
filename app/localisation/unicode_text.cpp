/*
 * Converts between UTF-8 bytes and code points, trims white space from either end of UTF-8 text
 * one code point at a time, and lowercases code points, some into several. Decoding assumes
 * well-formed input. sequence_length reads the length from the lead byte alone, and decode_at
 * masks that byte's length marker before adding six bits for each following byte. Lowercasing
 * looks each code point up first in kLowercaseExpansions, then by binary search in kLowercaseRuns,
 * which must be sorted by first; a code point in neither is kept as it is.
 */
#include "app/localisation/unicode_text.hpp"

#include <algorithm>
#include <cstdint>

namespace zorvane::app::localisation {
namespace {

// Each run is a range of code points mapped alike: first, first + stride and so on for count
// entries, each lowered by adding delta. For example, a run with first 0x100, stride 2 and count 3
// covers 0x100, 0x102 and 0x104, but not 0x101.
struct LowercaseRun {
    char32_t first;
    std::uint16_t count;
    std::uint8_t stride;
    std::int32_t delta;
};

// A code point whose lowercase form takes more than one code point; only the first length entries
// of lower are used.
struct LowercaseExpansion {
    char32_t code_point;
    char32_t lower[3];
    std::uint8_t length;
};

#include "app/localisation/unicode_lowercase_table.inc"

// Length of the UTF-8 sequence led by `b`; the text is known to be well formed.
[[nodiscard]] std::size_t sequence_length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

[[nodiscard]] char32_t decode_at(std::string_view utf8, std::size_t at, std::size_t length) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (length == 1) return b;
    // This masks off the lead byte's length marker; for a 3-byte sequence, 0xFF >> 4 keeps the low
    // four bits.
    char32_t c = b & (0xFF >> (length + 1));
    // The bound stops a sequence that is cut short at the end of the text from reading past it,
    // and the value decoded so far is returned.
    for (std::size_t k = 1; k < length && at + k < utf8.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    }
    return c;
}

}  // namespace

std::u32string decode_utf8(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = sequence_length(static_cast<unsigned char>(utf8[i]));
        out.push_back(decode_at(utf8, i, n));
        i += n;
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const std::size_t n = sequence_length(static_cast<unsigned char>(utf8[begin]));
        if (!is_white_space(decode_at(utf8, begin, n))) break;
        begin += n;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode_at(utf8, start, end - start))) break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

bool has_visible_content(std::string_view utf8) { return !trim_white_space(utf8).empty(); }

std::u32string to_lower_full(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        // Expansions are checked first, so they take precedence over any run that also covers the
        // code point.
        const auto expansion = std::find_if(std::begin(kLowercaseExpansions), std::end(kLowercaseExpansions),
            [c](const LowercaseExpansion& e) { return e.code_point == c; });
        if (expansion != std::end(kLowercaseExpansions)) {
            out.append(expansion->lower, expansion->length);
            continue;
        }
        // The last run starting at or before c is the only one that can hold it.
        const auto after = std::upper_bound(std::begin(kLowercaseRuns), std::end(kLowercaseRuns), c,
            [](char32_t v, const LowercaseRun& r) { return v < r.first; });
        char32_t lower = c;
        if (after != std::begin(kLowercaseRuns)) {
            const LowercaseRun& run = *(after - 1);
            const char32_t offset = c - run.first;
            // Only code points that sit exactly on the run's stride and fall within its count are
            // mapped. delta is signed, so adding it through int32 can move the code point either
            // way.
            if (offset % run.stride == 0 && offset / run.stride < run.count) {
                lower = static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
            }
        }
        out.push_back(lower);
    }
    return out;
}

}  // namespace zorvane::app::localisation
