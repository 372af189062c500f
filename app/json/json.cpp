/*
 * Reads JSON text into nlohmann::json values with a hand-written recursive parser, and writes such
 * values back out either compactly or indented. Reader walks the text once with a single cursor,
 * nesting through value_at, object_at and array_at up to kJsonMaxDepth. The first failure records
 * a message and an offset, and error_at turns that offset into a line and column. On request the
 * reader also records every reported object member's key and value offsets, each linked to the
 * member that contains it. The writer emits members in map order and formats floats through
 * format_json_double, which picks a plain or an exponent layout.
 */
#include "app/json/json.hpp"

#include "core/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace zorvane::app {
namespace {

// ---------------------------------------------------------------------------
// Reader

[[nodiscard]] bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is not a hex digit, which hex4_at reports as an invalid escape.
[[nodiscard]] int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal exponent of the leading nonzero digit of a valid JSON number that a double
// cannot hold: above zero it was too large, otherwise too small.
[[nodiscard]] std::int64_t magnitude_of(std::string_view token) {
    // Only ever given tokens that number_at has already validated, so the token is non-empty and a
    // digit or sign follows any 'e'. For example, "1e400" gives 0 + 400, which is too large;
    // "0.0001e-400" finds its first nonzero digit at place -4 and gives -404, which is too small.
    std::size_t i = token.front() == '-' ? 1 : 0;
    std::int64_t magnitude = 0;
    bool found = false;
    std::int64_t integer_digits = 0;
    for (; i < token.size() && is_digit(token[i]); ++i) {
        if (!found && token[i] != '0') found = true;
        if (found) ++integer_digits;
    }
    // With no nonzero integer digit this comes out as -1, and the fraction loop overwrites it once
    // it finds a nonzero digit.
    magnitude = integer_digits - 1;
    if (i < token.size() && token[i] == '.') {
        ++i;
        std::int64_t place = 0;
        for (; i < token.size() && is_digit(token[i]); ++i) {
            --place;
            if (!found && token[i] != '0') {
                found = true;
                magnitude = place;
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negative = token[i] == '-';
        if (token[i] == '+' || token[i] == '-') ++i;
        // The cap keeps exponent × 10 from overflowing int64_t, however long the exponent string
        // is.
        constexpr std::int64_t kCap = 1'000'000'000;  // far past any double's range
        for (; i < token.size(); ++i) exponent = std::min(kCap, exponent * 10 + (token[i] - '0'));
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent;
}

[[nodiscard]] JsonError error_at(std::string_view text, std::size_t at, std::string_view what) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    const std::size_t upto = std::min(at, text.size());
    for (std::size_t i = 0; i < upto; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    const std::size_t column = (at < text.size() ? at + 1 : text.size()) - line_start;
    std::string out(what);
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return JsonError{std::move(out)};
}

class Reader {
public:
    // Built for one parse: pos_ starts at 0 and read() never resets it.
    explicit Reader(
        std::string_view text, JsonReadOptions options = {}, std::vector<JsonMemberSite>* sites = nullptr)
        : text_(text), options_(options), sites_(sites) {}

    [[nodiscard]] std::expected<Json, JsonError> read() {
        Json value;
        // After one value only whitespace may remain.
        if (!value_at(value)) return std::unexpected(error());
        skip_whitespace();
        if (pos_ != text_.size()) {
            fail("trailing characters", pos_);
            return std::unexpected(error());
        }
        return value;
    }

private:
    std::string_view text_;
    JsonReadOptions options_;
    std::vector<JsonMemberSite>* sites_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    // Every call to fail passes a string literal, so this view stays valid after the reader is
    // gone.
    std::string_view fault_;
    std::size_t fault_at_ = 0;
    // The site of the member whose value is being read, while it is read.
    std::size_t current_site_ = JsonMemberSite::kNoParent;

    [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
    [[nodiscard]] char peek() const { return text_[pos_]; }

    // Returns false so that callers can `return fail(...)`. Each caller returns at once, so the
    // first failure is the one reported.
    bool fail(std::string_view what, std::size_t at) {
        fault_ = what;
        fault_at_ = at;
        return false;
    }

    [[nodiscard]] JsonError error() const { return error_at(text_, fault_at_, fault_); }

    void skip_whitespace() {
        while (!at_end()) {
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    // Numbers are recognised by a leading '-' or digit; a leading '+' or '.' is refused as
    // "expected value".
    bool value_at(Json& out) {
        skip_whitespace();
        if (at_end()) return fail("EOF while parsing a value", pos_);
        switch (peek()) {
            case '{':
                return object_at(out);
            case '[':
                return array_at(out);
            case '"': {
                std::string s;
                if (!string_at(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                return literal_at("true", Json(true), out);
            case 'f':
                return literal_at("false", Json(false), out);
            case 'n':
                return literal_at("null", Json(nullptr), out);
            default:
                if (peek() == '-' || is_digit(peek())) return number_at(out);
                return fail("expected value", pos_);
        }
    }

    // "tru" at the end of the text gives the EOF error, while "trux" fails at the 'x'.
    bool literal_at(std::string_view word, Json value, Json& out) {
        for (const char c : word) {
            if (at_end()) return fail("EOF while parsing a value", pos_);
            if (peek() != c) return fail("invalid literal", pos_);
            ++pos_;
        }
        out = std::move(value);
        return true;
    }

    // Counts arrays and objects together. Nesting a container more than kJsonMaxDepth deep fails
    // at its opening bracket, and closes() undoes each enter().
    bool enter(std::size_t at) {
        if (depth_ == kJsonMaxDepth) return fail("recursion limit exceeded", at);
        ++depth_;
        return true;
    }

    // Consumes the closing bracket when it is next, leaving the container.
    bool closes(char bracket) {
        // Callers check at_end() first, so peek() stays within the text.
        if (peek() != bracket) return false;
        ++pos_;
        --depth_;
        return true;
    }

    bool array_at(Json& out) {
        if (!enter(pos_)) return false;
        ++pos_;
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        skip_whitespace();
        if (at_end()) return fail("EOF while parsing a list", pos_);
        if (closes(']')) return true;
        for (;;) {
            current_site_ = JsonMemberSite::kNoParent;  // an element is no member's value
            Json element;
            if (!value_at(element)) return false;
            elements.push_back(std::move(element));
            skip_whitespace();
            if (at_end()) return fail("EOF while parsing a list", pos_);
            if (closes(']')) return true;
            if (peek() != ',') return fail("expected ',' or ']'", pos_);
            ++pos_;
            skip_whitespace();
            // Checked here, before the next value is read, so "[1,]" fails at the ']'.
            if (!at_end() && peek() == ']') return fail("trailing comma", pos_);
        }
    }

    bool object_at(Json& out) {
        if (!enter(pos_)) return false;
        const std::size_t parent = current_site_;
        // depth_ already includes this object, so a top-level object is at depth 1. Sites are
        // recorded only for objects nested at most member_site_depth containers deep, counting
        // arrays as well as objects.
        const bool report = sites_ != nullptr && depth_ <= options_.member_site_depth;
        ++pos_;
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        skip_whitespace();
        if (at_end()) return fail("EOF while parsing an object", pos_);
        if (closes('}')) return true;
        for (;;) {
            if (peek() != '"') return fail("key must be a string", pos_);
            const std::size_t key_at = pos_;
            std::string key;
            if (!string_at(key)) return false;
            const std::size_t key_end = pos_;
            skip_whitespace();
            if (at_end()) return fail("EOF while parsing an object", pos_);
            if (peek() != ':') return fail("expected ':'", pos_);
            ++pos_;
            // A site is pushed before its value is read, so members nested inside that value come
            // later in the vector and can name this one as their parent by index. The last field
            // marks a key already seen earlier in the same object.
            std::size_t site = JsonMemberSite::kNoParent;
            if (report) {
                site = sites_->size();
                sites_->push_back(
                    JsonMemberSite{parent, depth_, key, key_at, key_end, 0, 0, members.contains(key)});
            }
            current_site_ = site;
            skip_whitespace();
            // Taken after the whitespace, so value_at .. value_end spans exactly the value's text.
            const std::size_t value_start = pos_;
            Json value;
            if (!value_at(value)) return false;
            if (report) {
                (*sites_)[site].value_at = value_start;
                (*sites_)[site].value_end = pos_;
            }
            members.insert_or_assign(std::move(key),
                std::move(value));  // a repeated key keeps the last value
            skip_whitespace();
            if (at_end()) return fail("EOF while parsing an object", pos_);
            if (closes('}')) return true;
            if (peek() != ',') return fail("expected ',' or '}'", pos_);
            ++pos_;
            skip_whitespace();
            if (at_end()) return fail("EOF while parsing an object", pos_);
            if (peek() == '}') return fail("trailing comma", pos_);
        }
    }

    // The hex digits are accumulated most significant first, so "00e9" gives 0xE9.
    bool hex4_at(std::uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return fail("EOF while parsing a string", pos_);
            const int h = hex_value(peek());
            if (h < 0) return fail("invalid unicode escape", pos_);
            out = out * 16 + static_cast<std::uint32_t>(h);
            ++pos_;
        }
        return true;
    }

    // pos_ is on the backslash.
    bool escape_at(std::string& out) {
        const std::size_t start = pos_;
        ++pos_;
        if (at_end()) return fail("EOF while parsing a string", pos_);
        const char c = peek();
        ++pos_;
        switch (c) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                // pos_ − 1 points at the character after the backslash.
                return fail("invalid escape", pos_ - 1);
        }
        std::uint32_t cp = 0;
        if (!hex4_at(cp)) return false;
        // A low half cannot start a pair.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return lone_surrogate(out, start);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const std::size_t low_start = pos_;
            // Without a backslash-u right after it, the high half is lone. The cursor stays after
            // its four hex digits, so the text that follows is read normally.
            if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                return lone_surrogate(out, start);
            }
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4_at(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
                // The escape after the lone half is a character of its own (or the start of
                // another pair): it is read again by the next round of the string.
                if (options_.lone_surrogates == LoneSurrogates::Replace) pos_ = low_start;
                return lone_surrogate(out, low_start);
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        core::append_utf8(out, static_cast<char32_t>(cp));
        return true;
    }

    // `at` is where a refusal points: the escape that cannot be paired.
    bool lone_surrogate(std::string& out, std::size_t at) {
        // Replace writes U+FFFD in place of the unpaired half and parsing carries on.
        if (options_.lone_surrogates == LoneSurrogates::Refuse)
            return fail("lone surrogate in unicode escape", at);
        core::append_utf8(out, U'\uFFFD');
        return true;
    }

    // pos_ is on the opening quote.
    bool string_at(std::string& out) {
        ++pos_;
        for (;;) {
            // Copy a run of plain bytes in one go; long strings are mostly that.
            const std::size_t run_start = pos_;
            while (!at_end()) {
                const auto b = static_cast<unsigned char>(peek());
                // Stops at the bytes that need handling: the closing quote, escapes, control bytes
                // and the start of any multi-byte sequence.
                if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
                ++pos_;
            }
            out.append(text_.substr(run_start, pos_ - run_start));
            if (at_end()) return fail("EOF while parsing a string", pos_);
            const auto b = static_cast<unsigned char>(peek());
            if (b == '"') {
                ++pos_;
                return true;
            }
            if (b == '\\') {
                if (!escape_at(out)) return false;
            } else if (b < 0x20) {
                // Raw bytes below 0x20 must appear escaped inside a string.
                return fail("control character in string", pos_);
            } else {
                core::Utf8Lead lead;
                if (!core::utf8_lead(b, lead)) return fail("invalid UTF-8 in string", pos_);
                // A negative result is read as the distance to the offending byte. A whole valid
                // sequence is copied unchanged.
                const int n = core::utf8_sequence(text_.substr(pos_));
                if (n < 0) {
                    const std::size_t bad = pos_ + static_cast<std::size_t>(-n);
                    if (bad >= text_.size()) return fail("EOF while parsing a string", bad);
                    return fail("invalid UTF-8 in string", bad);
                }
                out.append(text_.substr(pos_, static_cast<std::size_t>(n)));
                pos_ += static_cast<std::size_t>(n);
            }
        }
    }

    // Requires at least one digit at i, so "-", "1." and "1e" all fail here.
    bool digits_after(std::size_t& i) {
        if (i >= text_.size()) return fail("EOF while parsing a value", i);
        if (!is_digit(text_[i])) return fail("invalid number", i);
        while (i < text_.size() && is_digit(text_[i])) ++i;
        return true;
    }

    bool number_at(Json& out) {
        const std::size_t start = pos_;
        std::size_t i = pos_;
        const bool negative = text_[i] == '-';
        if (negative) ++i;
        // A leading 0 may not be followed by another digit, so "01" is refused.
        if (i < text_.size() && text_[i] == '0') {
            ++i;
            if (i < text_.size() && is_digit(text_[i])) return fail("invalid number", i);
        } else if (!digits_after(i)) {
            return false;
        }
        bool integral = true;
        if (i < text_.size() && text_[i] == '.') {
            integral = false;
            ++i;
            if (!digits_after(i)) return false;
        }
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            integral = false;
            ++i;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
            if (!digits_after(i)) return false;
        }
        pos_ = i;
        const std::string_view token = text_.substr(start, i - start);
        const char* first = token.data();
        const char* last = token.data() + token.size();
        // Non-negative integers become uint64_t and negative ones int64_t; a value that does not
        // fit falls through to double, so 18446744073709551616 is stored as a double. "-0" goes
        // straight to double so that its sign survives.
        if (integral && !negative) {
            std::uint64_t u = 0;
            if (std::from_chars(first, last, u).ec == std::errc{}) {
                out = u;
                return true;
            }
        } else if (integral && token != "-0") {
            std::int64_t s = 0;
            if (std::from_chars(first, last, s).ec == std::errc{}) {
                out = s;
                return true;
            }
        }
        double d = 0.0;
        const auto result = std::from_chars(first, last, d);
        // A result that is too large in magnitude is an error; one that is too small becomes a
        // zero of the token's sign.
        if (result.ec == std::errc::result_out_of_range) {
            if (magnitude_of(token) > 0) return fail("number out of range", start);
            d = negative ? -0.0 : 0.0;
        }
        out = d;
        return true;
    }
};

// ---------------------------------------------------------------------------
// Writer

void write_string(std::string& out, const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

template <class Int>
void write_integer(std::string& out, Int value) {
    // 24 characters hold the longest 64-bit integer: 20 digits, or a sign and 19 digits.
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), r.ptr);
}

// Pretty output indents two spaces per nesting level.
void indent(std::string& out, std::size_t level) { out.append(level * 2, ' '); }

bool write_value(std::string& out, const Json& v, JsonStyle style, std::size_t level) {
    const bool pretty = style == JsonStyle::Pretty;
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            return true;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            return true;
        case Json::value_t::number_integer:
            write_integer(out, v.get<std::int64_t>());
            return true;
        case Json::value_t::number_unsigned:
            write_integer(out, v.get<std::uint64_t>());
            return true;
        case Json::value_t::number_float:
            out += format_json_double(v.get<double>());
            return true;
        case Json::value_t::string:
            write_string(out, v.get_ref<const std::string&>());
            return true;
        case Json::value_t::array: {
            const auto& elements = v.get_ref<const Json::array_t&>();
            // Empty containers keep the short form even when pretty-printing.
            if (elements.empty()) {
                out += "[]";
                return true;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& element : elements) {
                if (!first) out.push_back(',');
                first = false;
                if (pretty) {
                    out.push_back('\n');
                    indent(out, level + 1);
                }
                // A false from any nested value aborts the whole write.
                if (!write_value(out, element, style, level + 1)) return false;
            }
            if (pretty) {
                out.push_back('\n');
                indent(out, level);
            }
            out.push_back(']');
            return true;
        }
        case Json::value_t::object: {
            const auto& members = v.get_ref<const Json::object_t&>();
            if (members.empty()) {
                out += "{}";
                return true;
            }
            out.push_back('{');
            bool first = true;
            // The map is ordered by std::string's comparison, which compares bytes as
            // unsigned values: ascending byte order.
            for (const auto& [key, member] : members) {
                if (!first) out.push_back(',');
                first = false;
                if (pretty) {
                    out.push_back('\n');
                    indent(out, level + 1);
                }
                write_string(out, key);
                out += pretty ? ": " : ":";
                if (!write_value(out, member, style, level + 1)) return false;
            }
            if (pretty) {
                out.push_back('\n');
                indent(out, level);
            }
            out.push_back('}');
            return true;
        }
        // These value types have no JSON text.
        case Json::value_t::binary:
        case Json::value_t::discarded:
            return false;
    }
    return false;
}

}  // namespace

// The three overloads differ only in their options and site list. Sites are appended, so their
// indexes and parents count any entries already in the vector.
std::expected<Json, JsonError> parse_json(std::string_view text) { return Reader(text).read(); }

std::expected<Json, JsonError> parse_json(std::string_view text, JsonReadOptions options) {
    return Reader(text, options).read();
}

std::expected<Json, JsonError> parse_json(
    std::string_view text, JsonReadOptions options, std::vector<JsonMemberSite>& members) {
    return Reader(text, options, &members).read();
}

JsonError json_error_at(std::string_view text, std::size_t offset, std::string_view what) {
    return error_at(text, offset, what);
}

std::expected<std::string, JsonError> write_json(const Json& value, JsonStyle style) {
    std::string out;
    // Any partly built text is dropped when a value cannot be written.
    if (!write_value(out, value, style, 0)) {
        return std::unexpected(JsonError{"value has no JSON form (binary or discarded)"});
    }
    return out;
}

std::string format_json_double(double value) {
    // NaN and both infinities are written as null.
    if (!std::isfinite(value)) return "null";
    // Scientific form gives the shortest round-trip digits and their exponent; the
    // layout below decides where the decimal point goes.
    std::array<char, 40> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const bool negative = sci.front() == '-';
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    // Keeps only the significant digits, without sign or point: "1.25e+01" becomes "125".
    for (std::size_t i = negative ? 1 : 0; i < e_pos; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    int exponent = 0;
    // The '+' is skipped because from_chars for integers does not accept a leading plus sign.
    std::from_chars(
        sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string out = negative ? "-" : "";
    const auto n = static_cast<int>(digits.size());
    // Exponent layout: 1.5e-7 becomes "1.5e-7" and 1e21 becomes "1e+21".
    if (exponent >= 21 || exponent <= -7) {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    } else if (exponent < 0) {
        // For example, 0.001 has digits "1" and exponent -3, which gives "0." followed by two
        // zeros and then "1".
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (n <= exponent + 1) {
        // Whole values gain ".0": 100 becomes "100.0" and -0.0 becomes "-0.0", so the value reads
        // back as a float.
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
    } else {
        // The point goes after exponent + 1 digits: 12.5 has digits "125" and exponent 1, giving
        // "12.5".
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return out;
}

}  // namespace zorvane::app
