/*
 * Reads a localisation catalogue from JSON text, checks it field by field, and returns it or a
 * single error message. parse_catalogue parses the text while recording member sites down to depth
 * 2. FileDecoder walks those sites in text order to fill a CatalogueFile, stopping at the first
 * unknown, duplicate, mistyped or missing field, and each such error points at a byte of the text.
 * The decoded catalogue then passes ordered checks: header and formats, blank messages, shortcut
 * families, plural families, and parity with a reference catalogue when one is given. The
 * placeholder and plural-key helpers are shared by several of these checks.
 */
#include "app/localisation/catalogue.hpp"

#include "app/json/json.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace zorvane::app::localisation {
namespace {

// ---------------------------------------------------------------------------
// Decoding the file

constexpr std::array<std::string_view, 8> kFileMembers{
    "schema", "locale", "display_name", "direction", "plural_rule", "formats", "complete", "messages"};
// Missing format fields are reported in this order, because the seen flags in formats are indexed
// by position here.
constexpr std::array<std::string_view, 9> kFormatMembers{"decimal_separator", "grouping_separator",
    "grouping_size", "time_cycle", "time_separator", "am", "pm", "temperature_scale", "distance_system"};

// The file's members sit at depth 1, those of its formats and messages objects at 2.
constexpr std::size_t kSiteDepth = 2;
// Counted in bytes, not characters, and describe only uses it to shorten quoted strings.
constexpr std::size_t kDescribedTextLimit = 64;

// Holds the two header members that are checked in parse_catalogue but not kept, next to the
// catalogue that is returned.
struct CatalogueFile {
    std::string schema;
    Catalogue catalogue;
    bool complete = false;
};

// "`a` or `b`", or "one of `a`, `b`, `c`".
template <std::size_t N>
[[nodiscard]] std::string expected_list(const std::array<std::string_view, N>& names) {
    // With one name the result is just "`a`". With two it is "`a` or `b`". With three or more the
    // names follow "one of " and are joined by ", ".
    std::string out = N > 2 ? "one of " : "";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) out += N == 2 ? " or " : ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// How a found value is named in a fault ("integer `5`", "string \"x\"", "map").
[[nodiscard]] std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned:
            // Unsigned and signed integers are both named "integer", so 300 and -1 read alike
            // apart from their digits.
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + format_json_double(v.get<double>()) + "`";
        case Json::value_t::string: {
            // Long texts are cut on a character boundary: the fault names them, it need
            // not repeat them.
            std::string_view s = v.get_ref<const std::string&>();
            std::string suffix;
            if (s.size() > kDescribedTextLimit) {
                // The cut moves back past UTF-8 continuation bytes (10xxxxxx), so it lands on the
                // first byte of a character, which is then excluded. If byte 64 is the second byte
                // of a two-byte character that starts at 63, cut becomes 63.
                std::size_t cut = kDescribedTextLimit;
                while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
                s = s.substr(0, cut);
                suffix = "...";
            }
            return "string \"" + std::string(s) + suffix + "\"";
        }
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// Borrows the text, the parsed value and the site list by reference, so all three must outlive the
// decoder. Sites are a flat list in text order, and a nested site names its holder by its index in
// that list.
class FileDecoder {
public:
    FileDecoder(std::string_view text, const Json& value, const std::vector<JsonMemberSite>& members)
        : text_(text), value_(value), members_(members) {}

    // Only depth-1 sites are read here, so deeper sites are left to formats and messages. An
    // unknown key is reported before a duplicate, and the first fault ends the walk. Missing
    // fields are reported last, at the root's final byte, in kFileMembers order.
    [[nodiscard]] std::expected<CatalogueFile, std::string> decode() {
        const std::size_t root_end = last_byte();
        if (!value_.is_object()) {
            return fail(root_end, "invalid type: " + describe(value_) + ", expected struct CatalogueFile");
        }
        CatalogueFile file;
        std::array<bool, kFileMembers.size()> seen{};
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const JsonMemberSite& site = members_[i];
            if (site.depth != 1) continue;
            const auto slot = std::find(kFileMembers.begin(), kFileMembers.end(), site.key);
            if (slot == kFileMembers.end()) {
                // key_end is one past the key, so the error points at the key's last byte.
                return fail(site.key_end - 1,
                    "unknown field `" + site.key + "`, expected " + expected_list(kFileMembers));
            }
            if (site.repeated) return fail(site.key_end - 1, "duplicate field `" + site.key + "`");
            seen[static_cast<std::size_t>(slot - kFileMembers.begin())] = true;
            // The site index is passed down so formats and messages can find their own children by
            // parent index.
            if (auto r = file_member(file, i); !r) return std::unexpected(std::move(r.error()));
        }
        for (std::size_t k = 0; k < kFileMembers.size(); ++k) {
            if (!seen[k]) return fail(root_end, "missing field `" + std::string(kFileMembers[k]) + "`");
        }
        return file;
    }

private:
    std::string_view text_;
    const Json& value_;
    const std::vector<JsonMemberSite>& members_;

    // Turns a byte offset and a message into the positioned text built by json_error_at, and drops
    // the rest of that result.
    [[nodiscard]] std::unexpected<std::string> fail(std::size_t at, std::string_view what) const {
        return std::unexpected(json_error_at(text_, at, what).text);
    }

    // The outermost value ends at the last byte that is not whitespace.
    [[nodiscard]] std::size_t last_byte() const {
        std::size_t end = text_.size();
        while (end > 0 && (text_[end - 1] == ' ' || text_[end - 1] == '\t' || text_[end - 1] == '\n' ||
                              text_[end - 1] == '\r')) {
            --end;
        }
        // Empty or all-whitespace text yields 0 rather than wrapping below zero.
        return end == 0 ? 0 : end - 1;
    }

    // The site was recorded while parsing this object, so its key is expected to be present.
    // Repeated keys are refused before this lookup.
    [[nodiscard]] const Json& value_of(const JsonMemberSite& site, const Json& object) const {
        return object.find(site.key).value();
    }

    [[nodiscard]] std::expected<std::string, std::string> string_value(
        const JsonMemberSite& site, const Json& v) const {
        if (!v.is_string())
            return fail(site.value_end - 1, "invalid type: " + describe(v) + ", expected a string");
        return v.get<std::string>();
    }

    // Accepts exactly one code point after UTF-8 decoding. "," passes, while "" or ".." fail, and
    // so does a letter followed by a combining mark, since that counts as two.
    [[nodiscard]] std::expected<std::string, std::string> char_value(
        const JsonMemberSite& site, const Json& v) const {
        auto s = string_value(site, v);
        if (!s) return s;
        if (core::decode_utf8(*s).size() != 1) {
            return fail(site.value_end - 1, "invalid value: " + describe(v) + ", expected a character");
        }
        return s;
    }

    // The enumerator is the position of the matched name, so each names array must list its enum's
    // values in order starting from 0. The third name maps to the enumerator whose value is 2.
    template <class Enum, std::size_t N>
    [[nodiscard]] std::expected<Enum, std::string> enum_value(const JsonMemberSite& site, const Json& v,
        const std::array<std::string_view, N>& names, std::string_view enum_name) const {
        if (!v.is_string()) {
            return fail(site.value_end - 1,
                "invalid type: " + describe(v) + ", expected enum " + std::string(enum_name));
        }
        const auto& s = v.get_ref<const std::string&>();
        const auto it = std::find(names.begin(), names.end(), s);
        if (it == names.end()) {
            return fail(site.value_end - 1, "unknown variant `" + s + "`, expected " + expected_list(names));
        }
        return static_cast<Enum>(it - names.begin());
    }

    // decode has already refused unknown keys, so any key not matched above must be "messages".
    [[nodiscard]] std::expected<void, std::string> file_member(CatalogueFile& file, std::size_t index) {
        const JsonMemberSite& site = members_[index];
        const Json& v = value_of(site, value_);
        Catalogue& c = file.catalogue;
        // Either passes the decoder's error through or moves the decoded value into the target.
        auto assign = [](auto& target, auto&& result) -> std::expected<void, std::string> {
            if (!result) return std::unexpected(std::move(result.error()));
            target = std::move(*result);
            return {};
        };
        if (site.key == "schema") return assign(file.schema, string_value(site, v));
        if (site.key == "locale") return assign(c.locale, string_value(site, v));
        if (site.key == "display_name") return assign(c.display_name, string_value(site, v));
        if (site.key == "direction") {
            return assign(
                c.direction, enum_value<TextDirection>(site, v, kTextDirectionNames, "TextDirection"));
        }
        if (site.key == "plural_rule") {
            return assign(c.plural_rule, enum_value<PluralRule>(site, v, kPluralRuleNames, "PluralRule"));
        }
        if (site.key == "complete") {
            if (!v.is_boolean()) {
                return fail(site.value_end - 1, "invalid type: " + describe(v) + ", expected a boolean");
            }
            file.complete = v.get<bool>();
            return {};
        }
        if (site.key == "formats") return formats(c, index, v);
        return messages(c, index, v);
    }

    // Children are found by scanning the sites after the holder for those whose parent is this
    // index. Missing fields are reported at the end of the formats value, not at the root.
    [[nodiscard]] std::expected<void, std::string> formats(
        Catalogue& c, std::size_t parent, const Json& object) {
        const JsonMemberSite& holder = members_[parent];
        if (!object.is_object()) {
            return fail(holder.value_end - 1,
                "invalid type: " + describe(object) + ", expected struct LocaleFormats");
        }
        std::array<bool, kFormatMembers.size()> seen{};
        // Only sites after the holder are looked at, which relies on children being recorded after
        // the site that holds them.
        for (std::size_t i = parent + 1; i < members_.size(); ++i) {
            const JsonMemberSite& site = members_[i];
            if (site.parent != parent) continue;
            const auto slot = std::find(kFormatMembers.begin(), kFormatMembers.end(), site.key);
            if (slot == kFormatMembers.end()) {
                return fail(site.key_end - 1,
                    "unknown field `" + site.key + "`, expected " + expected_list(kFormatMembers));
            }
            if (site.repeated) return fail(site.key_end - 1, "duplicate field `" + site.key + "`");
            seen[static_cast<std::size_t>(slot - kFormatMembers.begin())] = true;
            // format_member already returns the same expected type, so its error is returned as it
            // is.
            if (auto r = format_member(c, site, value_of(site, object)); !r) return r;
        }
        for (std::size_t k = 0; k < kFormatMembers.size(); ++k) {
            if (!seen[k])
                return fail(holder.value_end - 1, "missing field `" + std::string(kFormatMembers[k]) + "`");
        }
        return {};
    }

    // grouping_size is the one format key left to handle after the named branches, since formats
    // refused any other key.
    [[nodiscard]] std::expected<void, std::string> format_member(
        Catalogue& c, const JsonMemberSite& site, const Json& v) const {
        auto assign = [](auto& target, auto&& result) -> std::expected<void, std::string> {
            if (!result) return std::unexpected(std::move(result.error()));
            target = std::move(*result);
            return {};
        };
        if (site.key == "decimal_separator") return assign(c.decimal_separator, char_value(site, v));
        if (site.key == "grouping_separator") return assign(c.grouping_separator, char_value(site, v));
        if (site.key == "time_separator") return assign(c.time_separator, char_value(site, v));
        if (site.key == "am") return assign(c.am, string_value(site, v));
        if (site.key == "pm") return assign(c.pm, string_value(site, v));
        if (site.key == "time_cycle") {
            return assign(c.time_cycle, enum_value<TimeCycle>(site, v, kTimeCycleNames, "TimeCycle"));
        }
        if (site.key == "temperature_scale") {
            return assign(c.temperature_scale,
                enum_value<TemperatureScale>(site, v, kTemperatureScaleNames, "TemperatureScale"));
        }
        if (site.key == "distance_system") {
            return assign(c.distance_system,
                enum_value<DistanceSystem>(site, v, kDistanceSystemNames, "DistanceSystem"));
        }
        // grouping_size: an unsigned 8-bit integer.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 255) {
            c.grouping_size = static_cast<std::uint8_t>(v.get<std::uint64_t>());
            return {};
        }
        if (v.is_number_integer())
            return fail(site.value_end - 1, "invalid value: " + describe(v) + ", expected u8");
        return fail(site.value_end - 1, "invalid type: " + describe(v) + ", expected u8");
    }

    // Validates every child site first and fills the map only afterwards, so a refused file leaves
    // c.messages untouched.
    [[nodiscard]] std::expected<void, std::string> messages(
        Catalogue& c, std::size_t parent, const Json& object) {
        const JsonMemberSite& holder = members_[parent];
        if (!object.is_object()) {
            return fail(holder.value_end - 1, "invalid type: " + describe(object) + ", expected a map");
        }
        for (std::size_t i = parent + 1; i < members_.size(); ++i) {
            const JsonMemberSite& site = members_[i];
            if (site.parent != parent) continue;
            // A key given twice is refused like a repeated field: one of its texts would be
            // dropped without a word, and a translator could not tell which.
            if (site.repeated) return fail(site.key_end - 1, "duplicate field `" + site.key + "`");
            // Every value is checked where it stands: a JSON string is exactly a value that
            // opens with a quote.
            if (text_[site.value_at] != '"') {
                return fail(site.value_end - 1,
                    "invalid type: " + describe(value_at_site(site)) + ", expected a string");
            }
        }
        // Clearing first means the map holds exactly the object's members. The get<std::string>
        // below does not throw, because every child was checked to be a string and no key is
        // repeated.
        c.messages.clear();
        for (const auto& [key, value] : object.items()) c.messages.emplace(key, value.get<std::string>());
        return {};
    }

    // The value as it stands in the text (an earlier value of a repeated key is gone
    // from the object).
    [[nodiscard]] Json value_at_site(const JsonMemberSite& site) const {
        auto v = parse_json(text_.substr(site.value_at, site.value_end - site.value_at));
        return v ? *v : Json();
    }
};

// ---------------------------------------------------------------------------
// Checks

constexpr std::array<std::string_view, 6> kPluralCategoryNames{"zero", "one", "two", "few", "many", "other"};

// Each array lists the branches a rule requires. validate_plural_families checks them in this
// order, so the first absent one is the one reported. All five include "other".
constexpr std::array<std::string_view, 1> kOtherOnly{"other"};
constexpr std::array<std::string_view, 2> kOneOther{"one", "other"};
constexpr std::array<std::string_view, 4> kOneFewManyOther{"one", "few", "many", "other"};
constexpr std::array<std::string_view, 3> kOneFewOther{"one", "few", "other"};
constexpr std::array<std::string_view, 6> kArabic{"zero", "one", "two", "few", "many", "other"};

// Each prefix forms its own collision group, so the same character may be used under two different
// prefixes.
constexpr std::array<std::string_view, 3> kShortcutPrefixes{
    "shortcut.startup.", "shortcut.taskbar.", "shortcut.formicarium."};

[[nodiscard]] bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
[[nodiscard]] bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Only a single ASCII digit counts, so a multi-character separator never matches here.
[[nodiscard]] bool is_separator_digit(std::string_view s) {
    return s.size() == 1 && s[0] >= '0' && s[0] <= '9';
}

// Each "{}" takes the next value in order. Once the values run out, any remaining "{}" stay
// literal: "a {} b {}" with {"x"} gives "a x b {}". Inserted values are not rescanned, so braces
// inside them, such as from write_name_set, are left alone.
[[nodiscard]] std::string replace_first(
    std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    auto value = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Builds a CatalogueError whose text is the pattern with its "{}" slots filled.
[[nodiscard]] std::unexpected<CatalogueError> refuse(
    std::string_view pattern, std::initializer_list<std::string_view> values = {}) {
    return std::unexpected(CatalogueError{replace_first(pattern, values)});
}

// join({"a","b"}, ", ") gives "a, b", and an empty list gives "".
[[nodiscard]] std::string join(const std::vector<std::string_view>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// Compares four things in a fixed order and stops at the first mismatch: the sets of plural family
// names, the non-plural keys in both directions, the placeholders of each non-plural message, and
// then the placeholders of every plural branch against the reference family's "other" text.
[[nodiscard]] std::expected<void, CatalogueError> check_parity(
    const Catalogue& c, const NameSet& families, const Catalogue& reference) {
    const NameSet expected_families = plural_family_names(reference.messages);
    if (families != expected_families) {
        return refuse("plural-family mismatch; expected {}, found {}",
            {write_name_set(expected_families), write_name_set(families)});
    }
    std::vector<std::string_view> missing;
    std::vector<std::string_view> unknown;
    for (const auto& [key, text] : reference.messages) {
        if (!plural_parts(key) && !c.messages.contains(key)) missing.push_back(key);
    }
    for (const auto& [key, text] : c.messages) {
        if (!plural_parts(key) && !reference.messages.contains(key)) unknown.push_back(key);
    }
    if (!missing.empty() || !unknown.empty()) {
        return refuse(
            "message-key mismatch; missing [{}], unknown [{}]", {join(missing, ", "), join(unknown, ", ")});
    }
    for (const auto& [key, text] : reference.messages) {
        if (plural_parts(key)) continue;
        const NameSet expected = placeholders(text);
        // find cannot miss here, because the missing list above came out empty, so every reference
        // key exists in c.
        const NameSet found = placeholders(c.messages.find(key)->second);
        if (found != expected) {
            return refuse("placeholder mismatch for {}; expected {}, found {}",
                {key, write_name_set(expected), write_name_set(found)});
        }
    }
    for (const auto& [key, text] : c.messages) {
        const auto parts = plural_parts(key);
        if (!parts) continue;
        std::string other(parts->family);
        other += ".other";
        const auto ref = reference.messages.find(other);
        // A reference without that family's "other" branch is treated as expecting no placeholders
        // at all.
        const NameSet expected = ref == reference.messages.end() ? NameSet{} : placeholders(ref->second);
        const NameSet found = placeholders(text);
        if (found != expected) {
            return refuse("placeholder mismatch for {}; expected {}, found {}",
                {key, write_name_set(expected), write_name_set(found)});
        }
    }
    return {};
}

}  // namespace

// Each function reads the enum's value as an index into its names array, the reverse of what
// enum_value does while decoding.
std::string_view name(TextDirection v) { return kTextDirectionNames[static_cast<std::size_t>(v)]; }
std::string_view name(PluralRule v) { return kPluralRuleNames[static_cast<std::size_t>(v)]; }
std::string_view name(TimeCycle v) { return kTimeCycleNames[static_cast<std::size_t>(v)]; }
std::string_view name(TemperatureScale v) { return kTemperatureScaleNames[static_cast<std::size_t>(v)]; }
std::string_view name(DistanceSystem v) { return kDistanceSystemNames[static_cast<std::size_t>(v)]; }

// A null reference skips the parity step. Checks run in a fixed order and the first failure is the
// only one reported.
std::expected<Catalogue, CatalogueError> parse_catalogue(std::string_view text, const Catalogue* reference) {
    // 1. The file's layout.
    std::vector<JsonMemberSite> members;
    // kSiteDepth records sites for the file's own members and for the members of formats and
    // messages, which is as deep as FileDecoder reads.
    const auto value = parse_json(text, JsonReadOptions{.member_site_depth = kSiteDepth}, members);
    if (!value) return refuse("invalid JSON/schema: {}", {value.error().text});
    auto decoded = FileDecoder(text, *value, members).decode();
    if (!decoded) return refuse("invalid JSON/schema: {}", {decoded.error()});
    CatalogueFile& file = *decoded;
    Catalogue& c = file.catalogue;

    // 2-10. The header and formats, then blank messages.
    if (file.schema != kCatalogueSchema) return refuse("unsupported schema {}", {file.schema});
    if (!is_valid_locale_code(c.locale)) return refuse("invalid locale code {}", {c.locale});
    // Both separators are single-character strings after decoding, so this compares the characters
    // themselves.
    if (c.decimal_separator == c.grouping_separator)
        return refuse("decimal and grouping separators must differ");
    // Decoding accepted 0..255, so a value like 0 or 5 gets this message rather than a schema
    // error.
    if (c.grouping_size < 1 || c.grouping_size > 4) return refuse("grouping_size must be between 1 and 4");
    if (is_separator_digit(c.grouping_separator) || is_separator_digit(c.decimal_separator) ||
        is_separator_digit(c.time_separator)) {
        return refuse("number and time separators cannot be digits");
    }
    // The labels are only required for the 12-hour cycle, so other cycles may leave am and pm
    // empty.
    if (c.time_cycle == TimeCycle::H12 &&
        (!core::has_visible_content(c.am) || !core::has_visible_content(c.pm))) {
        return refuse("12-hour catalogues require non-empty am and pm labels");
    }
    if (!core::has_visible_content(c.display_name)) return refuse("display_name is empty");
    // A well-formed file that is flagged incomplete is still refused here, before any message
    // checks run.
    if (!file.complete) return refuse("catalogue is marked incomplete and is not player-selectable");
    // Only the first blank message is reported, and its key is not named.
    for (const auto& [key, message] : c.messages) {
        if (!core::has_visible_content(message)) return refuse("catalogue contains an empty message");
    }

    // 11-13. Shortcuts, plural families, then parity with the reference.
    if (auto r = validate_shortcut_families(c.messages); !r) return std::unexpected(std::move(r.error()));
    // The family names returned here are reused by check_parity, so they are not computed twice.
    auto families = validate_plural_families(c.messages, c.plural_rule);
    if (!families) return std::unexpected(std::move(families.error()));
    if (reference != nullptr) {
        if (auto r = check_parity(c, *families, *reference); !r) return std::unexpected(std::move(r.error()));
    }
    // The catalogue is moved out of the decoded file, and schema and complete are dropped with it.
    return std::move(c);
}

// Each name is the text between a "{" and the next "}" that is non-empty and made only of ASCII
// letters, digits and "_". For "Hi {name}, {}{x y}{a{b}" only "name" is kept: "{}" is empty, "x y"
// has a space, and "a{b" has a brace. Scanning resumes after each "}", so the inner "{" of "{a{b}"
// is never tried again.
NameSet placeholders(std::string_view text) {
    NameSet names;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view candidate = text.substr(open + 1, close - open - 1);
        const bool is_name =
            !candidate.empty() && std::all_of(candidate.begin(), candidate.end(), [](char ch) {
                return is_lower(ch) || is_upper(ch) || (ch >= '0' && ch <= '9') || ch == '_';
            });
        if (is_name) names.emplace(candidate);
        at = close + 1;
    }
    return names;
}

// Splits at the last dot. "items.count.one" gives family "items.count" and category "one", while
// "one" (no dot) and "a.b" (unknown category) both give nullopt.
std::optional<PluralParts> plural_parts(std::string_view key) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view category = key.substr(dot + 1);
    if (std::find(kPluralCategoryNames.begin(), kPluralCategoryNames.end(), category) ==
        kPluralCategoryNames.end()) {
        return std::nullopt;
    }
    return PluralParts{key.substr(0, dot), category};
}

// Collects the family part of every key that plural_parts recognises, with each family listed
// once.
NameSet plural_family_names(const MessageMap& messages) {
    NameSet families;
    for (const auto& [key, text] : messages) {
        if (const auto parts = plural_parts(key)) families.emplace(parts->family);
    }
    return families;
}

// Rules that share the same branch sets return the same array. The return after the switch covers
// values outside the listed enumerators.
std::span<const std::string_view> plural_categories(PluralRule rule) {
    switch (rule) {
        case PluralRule::OtherOnly:
            return kOtherOnly;
        case PluralRule::OneOther:
        case PluralRule::French:
            return kOneOther;
        case PluralRule::Slavic:
        case PluralRule::Polish:
            return kOneFewManyOther;
        case PluralRule::Czech:
            return kOneFewOther;
        case PluralRule::Arabic:
            return kArabic;
    }
    return kOtherOnly;
}

// For each family this requires every branch of the rule, refuses branches the rule does not use,
// and requires every branch to have the same placeholders as its "other" text.
std::expected<NameSet, CatalogueError> validate_plural_families(const MessageMap& messages, PluralRule rule) {
    const auto categories = plural_categories(rule);
    NameSet families = plural_family_names(messages);
    for (const std::string& family : families) {
        auto branch_key = [&family](std::string_view category) {
            std::string key = family;
            key += '.';
            key += category;
            return key;
        };
        for (const std::string_view category : categories) {
            if (!messages.contains(branch_key(category))) {
                return refuse("plural family {} is missing required {} branch", {family, category});
            }
        }
        // Every key of the family starts with it; later keys of other families may too,
        // so the walk checks each key's own family.
        for (auto it = messages.lower_bound(family); it != messages.end() && it->first.starts_with(family);
             ++it) {
            // Keys like "family_x.one" or "family.sub.one" also fall in this range, so keys whose
            // own family differs are skipped.
            const auto parts = plural_parts(it->first);
            if (!parts || parts->family != family) continue;
            if (std::find(categories.begin(), categories.end(), parts->category) == categories.end()) {
                return refuse(
                    "plural family {} has unsupported {} branch for its rule", {family, parts->category});
            }
        }
        // find cannot miss, because "other" is in every category set and the required-branch check
        // above already passed.
        const NameSet expected = placeholders(messages.find(branch_key("other"))->second);
        for (const std::string_view category : categories) {
            const std::string key = branch_key(category);
            const NameSet found = placeholders(messages.find(key)->second);
            if (found != expected) {
                return refuse("plural placeholder mismatch for {}; expected {}, found {}",
                    {key, write_name_set(expected), write_name_set(found)});
            }
        }
    }
    return families;
}

// For each prefix, every key in its sorted range must hold, after trimming, a single visible code
// point. No two keys under the same prefix may have characters that match after full lowercasing,
// so "S" and "s" collide.
std::expected<void, CatalogueError> validate_shortcut_families(const MessageMap& messages) {
    for (const std::string_view prefix : kShortcutPrefixes) {
        std::map<std::u32string, std::string_view> seen;
        for (auto it = messages.lower_bound(prefix); it != messages.end() && it->first.starts_with(prefix);
             ++it) {
            const std::string& key = it->first;
            const std::string_view t = core::trim_white_space(it->second);
            if (t.empty()) return refuse("{} must contain one keyboard character", {key});
            const std::u32string chars = core::decode_utf8(t);
            // Refuses more than one code point, C0 controls (up to 0x1F), DEL and C1 controls
            // (0x7F to 0x9F).
            if (chars.size() > 1 || chars[0] <= 0x1F || (chars[0] >= 0x7F && chars[0] <= 0x9F)) {
                return refuse("{} must contain one visible keyboard character", {key});
            }
            std::u32string lower = core::to_lower_full(chars);
            // seen maps each lowercased form to the first key that used it, so a collision names
            // both that key and the current one.
            const auto [slot, inserted] = seen.emplace(std::move(lower), key);
            // The character shown is the current key's trimmed text, not the lowercased form.
            if (!inserted)
                return refuse("shortcut collision in {}: {} and {} use {}", {prefix, slot->second, key, t});
        }
    }
    return {};
}

// The first subtag must be 2 or 3 lowercase letters. Each later one must be either a 4-letter
// title-case script or a 2-letter uppercase region, in any order and number. So "en", "pt-BR" and
// "zh-Hant-TW" pass, while "en-us", "" and "en-" fail, the last two because a subtag is empty.
bool is_valid_locale_code(std::string_view code) {
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t dash = code.find('-', start);
        const std::string_view piece =
            code.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (first) {
            if (piece.size() < 2 || piece.size() > 3 || !std::all_of(piece.begin(), piece.end(), is_lower)) {
                return false;
            }
            first = false;
        } else {
            const bool script = piece.size() == 4 && is_upper(piece[0]) &&
                                std::all_of(piece.begin() + 1, piece.end(), is_lower);
            const bool region = piece.size() == 2 && is_upper(piece[0]) && is_upper(piece[1]);
            if (!script && !region) return false;
        }
        if (dash == std::string_view::npos) return true;
        start = dash + 1;
    }
}

// Quotes each name and escapes any quote or backslash inside it, in the set's own iteration order.
// {"a", "b\"c"} is written as {"a", "b\"c"}, and an empty set as {}.
std::string write_name_set(const NameSet& names) {
    std::string out = "{";
    bool first = true;
    for (const std::string& n : names) {
        if (!first) out += ", ";
        first = false;
        out += '"';
        for (const char ch : n) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    out += '}';
    return out;
}

}  // namespace zorvane::app::localisation
