/*
 * Checks and converts UTF-8 in two layers. utf8_lead turns a lead byte into its count of
 * continuation bytes and the range allowed for the first of them; utf8_sequence applies that table
 * to one sequence, and Utf8Validator applies it byte by byte across feed calls, keeping its place
 * in pending, next_lo and next_hi. is_valid_utf8 and to_utf8_lossy are built on these two. The
 * decoding and encoding functions below them assume well-formed text and check nothing.
 */
#include "core/utf8.hpp"

namespace zorvane::core {

bool utf8_lead(unsigned char b, Utf8Lead& lead) {
    if (b < 0x80) {
        lead = {0, 0x80, 0xBF};
    } else if (b >= 0xC2 && b <= 0xDF) {
        lead = {1, 0x80, 0xBF};
    } else if (b == 0xE0) {
        // After E0 the first continuation byte must be A0..BF, since E0 80..9F would spell values
        // below U+0800, which two bytes already hold.
        lead = {2, 0xA0, 0xBF};
    } else if (b == 0xED) {
        // ED A0..BF would spell the surrogates U+D800..DFFF.
        lead = {2, 0x80, 0x9F};
    } else if (b >= 0xE1 && b <= 0xEF) {
        lead = {2, 0x80, 0xBF};
    } else if (b == 0xF0) {
        lead = {3, 0x90, 0xBF};
    } else if (b >= 0xF1 && b <= 0xF3) {
        lead = {3, 0x80, 0xBF};
    } else if (b == 0xF4) {
        // Capping F4's next byte at 8F keeps every value at or below U+10FFFF.
        lead = {3, 0x80, 0x8F};
    } else {
        return false;
    }
    return true;
}

int utf8_sequence(std::string_view bytes) {
    Utf8Lead lead;
    // The caller must pass at least one byte; bytes[0] is read unchecked.
    if (!utf8_lead(static_cast<unsigned char>(bytes[0]), lead)) return -1;
    std::size_t i = 1;
    // Only the first continuation byte takes the lead's narrowed range; every later one takes
    // 80..BF.
    for (std::uint8_t k = 0; k < lead.continuation; ++k, ++i) {
        const std::uint8_t lo = k == 0 ? lead.lo : 0x80;
        const std::uint8_t hi = k == 0 ? lead.hi : 0xBF;
        // The negated count covers the lead and the good continuation bytes before the fault, so
        // "E2 82 b" gives -2 and both bytes are dropped as one part.
        if (i >= bytes.size()) return -static_cast<int>(i);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < lo || c > hi) return -static_cast<int>(i);
    }
    return static_cast<int>(i);
}

void Utf8Validator::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        if (failed) return;
        const auto b = static_cast<unsigned char>(ch);
        if (pending == 0) {
            if (b < 0x80) continue;
            Utf8Lead lead;
            if (!utf8_lead(b, lead)) {
                failed = true;
                return;
            }
            pending = lead.continuation;
            next_lo = lead.lo;
            next_hi = lead.hi;
        } else if (b < next_lo || b > next_hi) {
            failed = true;
            return;
        } else {
            --pending;
            next_lo = 0x80;
            next_hi = 0xBF;
        }
    }
}

bool is_valid_utf8(std::string_view bytes) {
    Utf8Validator v;
    v.feed(bytes);
    return v.complete();
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const int n = utf8_sequence(bytes.substr(i));
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            // An invalid lead gives -1, so each stray byte gets its own U+FFFD; -n is at least 1,
            // so the loop always advances.
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // Continuation bytes also land here, which well-formed text never puts at a sequence start.
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

char32_t decode_utf8_at(std::string_view utf8, std::size_t at, std::size_t length) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    if (length == 1) return b;
    // The mask keeps the lead's payload bits (length 3: 0xFF >> 4 = 0x0F). E2 82 AC gives 0x2,
    // then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    char32_t c = b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && at + k < utf8.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    }
    return c;
}

std::u32string decode_utf8(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = utf8_length(static_cast<unsigned char>(utf8[i]));
        out.push_back(decode_utf8_at(utf8, i, n));
        i += n;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For U+00E9: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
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

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

}  // namespace zorvane::core
