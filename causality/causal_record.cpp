/*
 * Renders audit components as quoted debug text, and writes, reads and skips AuditComponent and
 * AuditValue as a variant index followed by the payload of that alternative. It also turns a draft
 * into a numbered record, checks that a record can be encoded, and replaces stray bytes in text.
 * code_point_at is shared by the quoting and the repair code. Both walk text one well-formed UTF-8
 * sequence at a time and treat a byte that starts none as a single stray byte, stepping past it
 * alone. skip_value follows read_value's branches index by index, reading the payload through
 * core::skip instead of keeping it.
 */
#include "causality/causal_record.hpp"

#include "core/utf8.hpp"

#include <utility>

namespace zorvane::causality {

namespace {

// Length of the well-formed UTF-8 sequence starting at `i` and its code point,
// or length 0 when the byte there starts none.
struct CodePoint {
    std::size_t length = 0;
    char32_t value = 0;
};

// Precondition: i < s.size(), because byte(i) reads s[i] unchecked; both callers loop while i is
// below the size. Example: "\xC3\xA9" gives len 2 and value 0x03, then (0x03 << 6) | (0xA9 & 0x3F)
// = 0xC0 | 0x29 = 0xE9, so it returns {2, U+00E9}.
CodePoint code_point_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return {1, b0};
    std::size_t len = 0;
    // The second byte's range is narrower where the first would allow overlong
    // forms, surrogates or values past U+10FFFF.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    char32_t value = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        value = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        value = b0 & 0x0Fu;
        // With lo at 0xA0, the smallest sequence accepted after 0xE0 is E0 A0 80, which is U+0800,
        // the first code point that needs three bytes.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        value = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        // With hi at 0x8F, the largest sequence accepted after 0xF4 is F4 8F BF BF, which is
        // U+10FFFF.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // 0x80..0xC1 and 0xF5..0xFF start no sequence. Continuation bytes, the overlong leads C0
        // and C1, and leads past U+10FFFF all get length 0, so "\xC0\xAF" yields two stray bytes.
        return {};
    }
    // A sequence cut off by the end of the text is refused as a whole; the caller then treats only
    // the lead byte as stray and tries again at the next byte. The subtraction cannot wrap because
    // i < s.size().
    if (s.size() - i < len) return {};
    // The second byte is checked against the narrowed range before the loop. The loop itself
    // accepts any 10xxxxxx byte.
    if (byte(i + 1) < lo || byte(i + 1) > hi) return {};
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return {};
        // Each continuation byte adds its low six bits below the bits gathered so far.
        value = (value << 6) | (b & 0x3Fu);
    }
    return {len, value};
}

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Control and invisible formatting characters, and the combining-mark blocks: a
// debug text shows them as escapes so that two payloads that look alike differ visibly.
constexpr std::array<CodeRange, 19> kEscapedRanges{{
    {0x0000, 0x001F},  // C0 controls
    {0x007F, 0x009F},  // DEL and C1 controls
    {0x00AD, 0x00AD},  // soft hyphen
    {0x0300, 0x036F},  // combining diacritical marks
    {0x0483, 0x0489},  // Cyrillic combining marks
    {0x0600, 0x0605},  // Arabic number signs
    {0x061C, 0x061C},  // Arabic letter mark
    {0x06DD, 0x06DD},  // Arabic end of ayah
    {0x070F, 0x070F},  // Syriac abbreviation mark
    {0x180E, 0x180E},  // Mongolian vowel separator
    {0x1AB0, 0x1AFF},  // combining diacritical marks extended
    {0x1DC0, 0x1DFF},  // combining diacritical marks supplement
    {0x200B, 0x200F},  // zero-width spaces, joiners and direction marks
    {0x2028, 0x202E},  // line and paragraph separators, embedding controls
    {0x2060, 0x206F},  // word joiner and invisible operators
    {0x20D0, 0x20FF},  // combining marks for symbols
    {0xFE20, 0xFE2F},  // combining half marks
    {0xFEFF, 0xFEFF},  // byte-order mark
    {0xFFF9, 0xFFFB},  // interlinear annotation controls
}};

// A linear scan of the table; both ends of each range are inclusive.
bool shown_escaped(char32_t c) {
    for (const CodeRange& r : kEscapedRanges) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    out += "\\u{";
    int shift = 28;
    while (shift > 0 && ((c >> shift) & 0xFu) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xFu];
    out += '}';
}

void append_quoted(std::string& out, std::string_view payload) {
    out += '"';
    std::size_t i = 0;
    while (i < payload.size()) {
        const CodePoint cp = code_point_at(payload, i);
        if (cp.length == 0) {
            append_hex_escape(out, 0xFFFD);
            ++i;
            continue;
        }
        switch (cp.value) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (shown_escaped(cp.value))
                    append_hex_escape(out, cp.value);
                else
                    out.append(payload.substr(i, cp.length));
        }
        i += cp.length;
    }
    out += '"';
}

bool valid_utf8(const std::string& s) {
    return core::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// True when the enumeration's integer value is below the count that the enum_variant_count
// overload for E returns; for example, Outcome 54 fails against a count of 54.
template <class E>
bool known(E e) {
    return static_cast<std::uint32_t>(e) < enum_variant_count(e);
}

}  // namespace

// The case numbers must follow AuditComponent's alternative order. The default branch takes index
// 3, Subsystem. A command's sequence number is printed in decimal without quotes.
std::string debug_text(const AuditComponent& c) {
    std::string out;
    switch (c.index()) {
        case 0:
            out = "Command(";
            out += std::to_string(std::get<CommandComponent>(c).sequence);
            break;
        case 1:
            out = "UiControl(";
            append_quoted(out, std::get<UiControlComponent>(c).name);
            break;
        case 2:
            out = "Surface(";
            append_quoted(out, std::get<SurfaceComponent>(c).name);
            break;
        default:
            out = "Subsystem(";
            append_quoted(out, std::get<SubsystemComponent>(c).name);
            break;
    }
    out += ')';
    return out;
}

// Only CommandComponent carries a number; every other alternative writes its name as text, so
// read_value can read the text before choosing the alternative.
void write_value(core::Writer& w, const AuditComponent& c) {
    w.write_enum_index(static_cast<std::uint32_t>(c.index()));
    std::visit(
        [&w](const auto& payload) {
            if constexpr (std::same_as<std::decay_t<decltype(payload)>, CommandComponent>) {
                w.write_u64(payload.sequence);
            } else {
                w.write_text(payload.name);
            }
        },
        c);
}

// The index is bounded by the variant's alternative count, so the default branch stands for index
// 3. On any error, c is left as it was, because it is assigned only after its payload has decoded.
core::Decoded<void> read_value(core::Reader& r, AuditComponent& c) {
    const auto index = r.read_enum_index(std::variant_size_v<AuditComponent>);
    if (!index) return std::unexpected(index.error());
    if (*index == 0) {
        const auto sequence = r.read_u64();
        if (!sequence) return std::unexpected(sequence.error());
        c = CommandComponent{*sequence};
        return {};
    }
    auto text = r.read_text();
    if (!text) return std::unexpected(text.error());
    switch (*index) {
        case 1:
            c = UiControlComponent{std::move(*text)};
            break;
        case 2:
            c = SurfaceComponent{std::move(*text)};
            break;
        default:
            c = SubsystemComponent{std::move(*text)};
            break;
    }
    return {};
}

core::Decoded<void> skip_value(core::Reader& r, std::type_identity<AuditComponent>) {
    const auto index = r.read_enum_index(std::variant_size_v<AuditComponent>);
    if (!index) return std::unexpected(index.error());
    // Index 0 is the only numeric payload; indices 1 to 3 all skip one text.
    if (*index == 0) return core::skip<std::uint64_t>(r);
    return core::skip<std::string>(r);
}

// The index follows the alternative order bool, i64, u64, f64, string, and the final else branch
// writes the string.
void write_value(core::Writer& w, const AuditValue& v) {
    w.write_enum_index(static_cast<std::uint32_t>(v.value.index()));
    std::visit(
        [&w](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::same_as<T, bool>)
                w.write_bool(x);
            else if constexpr (std::same_as<T, std::int64_t>)
                w.write_i64(x);
            else if constexpr (std::same_as<T, std::uint64_t>)
                w.write_u64(x);
            else if constexpr (std::same_as<T, double>)
                w.write_f64(x);
            else
                w.write_text(x);
        },
        v.value);
}

core::Decoded<void> read_value(core::Reader& r, AuditValue& v) {
    const auto index = r.read_enum_index(std::variant_size_v<decltype(v.value)>);
    if (!index) return std::unexpected(index.error());
    // A generic lambda, so each reader's result type is stored as the matching alternative.
    // v.value is untouched when the read fails.
    const auto take = [&v](auto decoded) -> core::Decoded<void> {
        if (!decoded) return std::unexpected(decoded.error());
        v.value = std::move(*decoded);
        return {};
    };
    switch (*index) {
        case 0:
            return take(r.read_bool());
        case 1:
            return take(r.read_i64());
        case 2:
            return take(r.read_u64());
        case 3:
            return take(r.read_f64());
        default:
            return take(r.read_text());
    }
}

core::Decoded<void> skip_value(core::Reader& r, std::type_identity<AuditValue>) {
    const auto index = r.read_enum_index(std::variant_size_v<decltype(AuditValue::value)>);
    if (!index) return std::unexpected(index.error());
    switch (*index) {
        case 0:
            return core::skip<bool>(r);
        case 1:
            return core::skip<std::int64_t>(r);
        case 2:
            return core::skip<std::uint64_t>(r);
        case 3:
            return core::skip<double>(r);
        default:
            return core::skip<std::string>(r);
    }
}

// The structured binding is positional, so its names must follow AuditDraft's member order. If
// that order changed, same-typed members such as the enumerations could be swapped without a
// compile error. Scalars are copied, while the vectors and the code are moved, which leaves the
// draft's containers moved-from. No sorting or clamping happens here.
CausalRecord record_from_draft(AuditDraft&& draft, CausalId id) {
    auto& [tick, subject, outcome, factors, causes, confidence, related, components, origin, stage, severity,
        retention, code, fields, recorded_at] = draft;
    return CausalRecord{
        .id = id,
        .tick = tick,
        .subject = subject,
        .outcome = outcome,
        .factors = std::move(factors),
        .causes = std::move(causes),
        .confidence = confidence,
        .related = std::move(related),
        .components = std::move(components),
        .origin = origin,
        .stage = stage,
        .severity = severity,
        .retention = retention,
        .code = std::move(code),
        .fields = std::move(fields),
        .recorded_at = recorded_at,
    };
}

bool is_encodable(const CausalRecord& record) {
    // The && chain stops running further UTF-8 checks once one check has failed; the result is the
    // same either way.
    bool ok = known(record.outcome) && known(record.origin) && known(record.stage) &&
              known(record.severity) && known(record.retention) && known(record.subject.kind) &&
              valid_utf8(record.code);
    for (const Factor& f : record.factors) ok = ok && valid_utf8(f.key);
    for (const EntityRef& e : record.related) ok = ok && known(e.kind);
    // Command components carry only a number, so only the names of the other alternatives need
    // checking.
    for (const AuditComponent& c : record.components) {
        std::visit(
            [&ok](const auto& payload) {
                if constexpr (!std::same_as<std::decay_t<decltype(payload)>, CommandComponent>) {
                    ok = ok && valid_utf8(payload.name);
                }
            },
            c);
    }
    for (const AuditField& f : record.fields) {
        ok = ok && valid_utf8(f.name);
        // Only text field values can fail; the numeric and boolean alternatives always encode.
        if (const auto* text = std::get_if<std::string>(&f.value.value)) ok = ok && valid_utf8(*text);
    }
    return ok;
}

// Text that is already valid is returned untouched. Otherwise each stray byte becomes the three
// bytes EF BF BD, so the text can grow well past the reserved 8 extra bytes. For example,
// "\xED\xA0\x80" gives three replacements: ED is refused because A0 exceeds its limit of 9F, and
// A0 and 80 are then lone continuation bytes.
void replace_invalid_utf8(std::string& text) {
    if (valid_utf8(text)) return;
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const CodePoint cp = code_point_at(text, i);
        if (cp.length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, cp.length);
            i += cp.length;
        }
    }
    text = std::move(out);
}

}  // namespace zorvane::causality
