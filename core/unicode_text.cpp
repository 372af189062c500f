/*
 * Classifies code points as white space or as format/unassigned, trims white space at both ends of
 * UTF-8 text, and lowercases UTF-32 text. The generated tables in the .inc files use the small
 * structs declared here. Lowercasing looks up a multi-code-point expansion first and only then a
 * strided run with a fixed offset.
 */
#include "core/unicode_text.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace zorvane::core {
namespace {

// Covers count code points, first, first + stride and so on, each of which lowercases to itself
// plus delta.
struct LowercaseRun {
    char32_t first;
    std::uint16_t count;
    std::uint8_t stride;
    std::int32_t delta;
};

// A code point whose lowercase is the first `length` entries of `lower`.
struct LowercaseExpansion {
    char32_t code_point;
    char32_t lower[3];
    std::uint8_t length;
};

#include "core/unicode_lowercase_table.inc"

// Both ends are inclusive. The lower_bound search needs the table sorted and its ranges not
// overlapping.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "core/unicode_format_table.inc"

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_format_or_unassigned(char32_t c) {
    // The first range ending at or after c is the only one that can hold it.
    const auto range = std::lower_bound(std::begin(kFormatOrUnassigned), std::end(kFormatOrUnassigned), c,
        [](const CodePointRange& r, char32_t v) { return r.last < v; });
    // Without the check on first, a c falling in the gap before that range would count as inside
    // it.
    return range != std::end(kFormatOrUnassigned) && range->first <= c;
}

std::string_view trim_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        const std::size_t n = utf8_length(static_cast<unsigned char>(utf8[begin]));
        if (!is_white_space(decode_utf8_at(utf8, begin, n))) break;
        begin += n;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode_utf8_at(utf8, start, end - start))) break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

bool has_visible_content(std::string_view utf8) { return !trim_white_space(utf8).empty(); }

std::u32string to_lower_full(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        // The expansions are scanned one by one and win over any run.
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
        // If after is not the first run, the run before it starts at or below c, so the offset
        // cannot wrap.
        if (after != std::begin(kLowercaseRuns)) {
            const LowercaseRun& run = *(after - 1);
            const char32_t offset = c - run.first;
            // For a run with first 0x100, stride 2 and count 3, c = 0x104 has offset 4, which
            // gives index 2 < 3, so it is lowered. c = 0x103 has offset 3, not a multiple of 2, so
            // it stays as it is.
            if (offset % run.stride == 0 && offset / run.stride < run.count) {
                lower = static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
            }
        }
        out.push_back(lower);
    }
    return out;
}

}  // namespace zorvane::core
