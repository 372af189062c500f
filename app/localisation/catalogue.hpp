#pragma once
// Locale catalogues: the JSON file that carries every user-facing text of one locale
// with its plural rule and number conventions, and the all-or-nothing check that admits it.
//   auto catalogue = localisation::parse_catalogue(file_text, &reference);
//   if (!catalogue) warn(path + ": " + catalogue.error().text);
// A refusal names only the first fault, in a fixed check order, so the same file always
// gets the same message; nothing of a refused catalogue is kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::app::localisation {

enum class TextDirection : std::uint8_t { Ltr = 0, Rtl = 1 };
constexpr std::uint32_t enum_variant_count(TextDirection) { return 2; }
inline constexpr std::array<std::string_view, 2> kTextDirectionNames{"ltr", "rtl"};

enum class PluralRule : std::uint8_t {
    OtherOnly = 0,
    OneOther = 1,
    French = 2,
    Slavic = 3,
    Polish = 4,
    Czech = 5,
    Arabic = 6
};
constexpr std::uint32_t enum_variant_count(PluralRule) { return 7; }
inline constexpr std::array<std::string_view, 7> kPluralRuleNames{
    "other-only", "one-other", "french", "slavic", "polish", "czech", "arabic"};

enum class TimeCycle : std::uint8_t { H12 = 0, H24 = 1 };
constexpr std::uint32_t enum_variant_count(TimeCycle) { return 2; }
inline constexpr std::array<std::string_view, 2> kTimeCycleNames{"h12", "h24"};

enum class TemperatureScale : std::uint8_t { Celsius = 0, Fahrenheit = 1 };
constexpr std::uint32_t enum_variant_count(TemperatureScale) { return 2; }
inline constexpr std::array<std::string_view, 2> kTemperatureScaleNames{"celsius", "fahrenheit"};

enum class DistanceSystem : std::uint8_t { Metric = 0, Imperial = 1 };
constexpr std::uint32_t enum_variant_count(DistanceSystem) { return 2; }
inline constexpr std::array<std::string_view, 2> kDistanceSystemNames{"metric", "imperial"};

// The names as written in catalogue files.
[[nodiscard]] std::string_view name(TextDirection v);
[[nodiscard]] std::string_view name(PluralRule v);
[[nodiscard]] std::string_view name(TimeCycle v);
[[nodiscard]] std::string_view name(TemperatureScale v);
[[nodiscard]] std::string_view name(DistanceSystem v);

// Keys ordered by their bytes; a transparent comparator, so lookups take string_view.
using MessageMap = std::map<std::string, std::string, std::less<>>;
using NameSet = std::set<std::string, std::less<>>;

inline constexpr std::string_view kCatalogueSchema = "zorvane.locale.v1";
// Catalogue files larger than this are not read.
inline constexpr std::uint64_t kCatalogueFileLimit = 16 * 1024 * 1024;

// One accepted catalogue. Separators are single characters kept as their UTF-8 bytes.
struct Catalogue {
    std::string locale;
    std::string display_name;
    TextDirection direction = TextDirection::Ltr;
    PluralRule plural_rule = PluralRule::OneOther;
    std::string decimal_separator;
    std::string grouping_separator;
    std::uint8_t grouping_size = 3;
    TimeCycle time_cycle = TimeCycle::H24;
    std::string time_separator;
    std::string am;
    std::string pm;
    TemperatureScale temperature_scale = TemperatureScale::Celsius;
    DistanceSystem distance_system = DistanceSystem::Metric;
    MessageMap messages;
};

// Why a catalogue was refused: one plain message naming the first fault.
struct CatalogueError {
    std::string text;
};

// Decodes and checks a catalogue file's text; with a reference, also checks that its
// keys, plural families and placeholders match the reference's exactly.
[[nodiscard]] std::expected<Catalogue, CatalogueError> parse_catalogue(
    std::string_view text, const Catalogue* reference);

// The names of {name} placeholders in a text: ASCII letters, digits and underscores.
[[nodiscard]] NameSet placeholders(std::string_view text);

// A plural key's family and category ("chart.sample_count.one" -> "chart.sample_count",
// "one"); none for a plain key. Both are views into the key.
struct PluralParts {
    std::string_view family;
    std::string_view category;
};
[[nodiscard]] std::optional<PluralParts> plural_parts(std::string_view key);

[[nodiscard]] NameSet plural_family_names(const MessageMap& messages);

// The plural categories of a rule, in the order their branches are checked.
[[nodiscard]] std::span<const std::string_view> plural_categories(PluralRule rule);

// Every family has exactly its rule's branches, all with the placeholders of "other";
// answers the families.
[[nodiscard]] std::expected<NameSet, CatalogueError> validate_plural_families(
    const MessageMap& messages, PluralRule rule);

// Keyboard shortcuts are one visible character each, distinct (ignoring case) per prefix.
[[nodiscard]] std::expected<void, CatalogueError> validate_shortcut_families(const MessageMap& messages);

// The locale-code rule: a two- or three-letter lower-case language, then any number of
// four-letter title-case scripts and two-letter upper-case regions ("sr-Latn-RS").
[[nodiscard]] bool is_valid_locale_code(std::string_view code);

// A set as the refusal messages write it: {"a", "b"}, quotes and backslashes escaped.
[[nodiscard]] std::string write_name_set(const NameSet& names);

}  // namespace zorvane::app::localisation
