/*
 * Builds a Localiser from the embedded en-GB reference catalogue plus any JSON catalogues found in
 * the locale directories. It then looks up, formats, pluralises and renders numbers through the
 * selected catalogue. When load_from_directories builds it, the reference is always catalogues[0],
 * and the loaded catalogues follow, sorted by display name. The field selected indexes into that
 * vector. A text lookup tries the selected catalogue, then the first catalogue, then returns the
 * key itself. Problems met while loading become warnings rather than errors. core::fatal is called
 * only when the embedded catalogue fails to parse, the selection is out of range, the grouping
 * size is zero, or too many decimal places are asked for.
 */
#include "app/localisation/localiser.hpp"

#include "app/localisation/embedded_catalogue.hpp"
#include "core/fatal.hpp"
#include "core/regular_file.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

namespace zorvane::app::localisation {
namespace {

// A file that declares one of these locales is skipped with a warning, even if it parses.
constexpr std::array<std::string_view, 2> kReservedLocales{"en-XA", "ar-XB"};

[[nodiscard]] std::string path_text(const std::filesystem::path& path) {
    // Lossy conversion keeps a path with bytes that are not valid UTF-8 usable in warning text.
    return core::to_utf8_lossy(path.native());
}

// The extension is exactly "json": the last full stop is not the name's first byte.
[[nodiscard]] bool has_json_extension(const std::filesystem::path& path) {
    // "fr.json" passes. ".json" fails because its dot is at 0. "a.JSON" and "a.json.bak" also
    // fail, since the check is exact and looks only after the last dot.
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && std::string_view(name).substr(dot + 1) == "json";
}

[[nodiscard]] std::string group_digits(std::string_view digits, const Catalogue& c) {
    // A zero size would make the modulo below divide by zero.
    if (c.grouping_size == 0) core::fatal("catalogue grouping size is 0");
    std::string out;
    out.reserve(digits.size() + (digits.size() / c.grouping_size) * c.grouping_separator.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Puts a separator before each digit whose count of remaining digits is a multiple of the
        // group size. "1234567" with size 3 and "," gets a separator before i=1 (6 left) and
        // before i=4 (3 left), giving "1,234,567".
        if (i > 0 && (digits.size() - i) % c.grouping_size == 0) out += c.grouping_separator;
        out += digits[i];
    }
    return out;
}

// The catalogues found are appended to `loaded`, apart from the reference, so that the
// reference stays put while they are added.
void load_directory(const std::filesystem::path& directory, const Catalogue& reference,
    std::vector<Catalogue>& loaded, std::vector<std::string>& warnings,
    std::set<std::string, std::less<>>& seen_locales) {
    // The error_code forms of the filesystem calls report failures without throwing exceptions.
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec) {
        // A directory that does not exist is the normal case, so it raises no warning.
        if (ec != std::errc::no_such_file_or_directory) {
            warnings.push_back(
                "could not inspect locale directory " + path_text(directory) + ": " + ec.message());
        }
        return;
    }
    std::vector<std::filesystem::path> paths;
    // An entry that cannot be read ends the listing quietly: nothing after it can be
    // reached reliably.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (has_json_extension(it->path())) paths.push_back(it->path());
    }
    // Sorting fixes the load order. When two files in one directory declare the same locale, the
    // first in path order is kept and the later one is reported as a duplicate.
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.compare(b) < 0; });

    for (const std::filesystem::path& path : paths) {
        const std::string shown = path_text(path);
        // Reads at most kCatalogueFileLimit bytes. A read failure only skips this file.
        auto bytes = core::read_regular_file(path, kCatalogueFileLimit);
        if (!bytes) {
            warnings.push_back(shown + ": could not read catalogue: " + bytes.error().text);
            continue;
        }
        if (!core::is_valid_utf8(*bytes)) {
            warnings.push_back(shown + ": could not read catalogue: stream did not contain valid UTF-8");
            continue;
        }
        // Passes the reference catalogue to the parser alongside the bytes.
        auto catalogue = parse_catalogue(*bytes, &reference);
        if (!catalogue) {
            warnings.push_back(shown + ": " + catalogue.error().text);
            continue;
        }
        const std::string& locale = catalogue->locale;
        // A file that claims the reference locale is dropped without a warning, and the embedded
        // catalogue stays in use. This check comes before the duplicate check, which would
        // otherwise match because the reference locale is in the set from the start.
        if (locale == kReferenceLocale) continue;
        if (std::find(kReservedLocales.begin(), kReservedLocales.end(), locale) != kReservedLocales.end()) {
            warnings.push_back(shown + ": reserved layout-probe locale " + locale + " ignored");
            continue;
        }
        if (seen_locales.contains(locale)) {
            warnings.push_back(shown + ": duplicate locale " + locale + " ignored");
            continue;
        }
        // The set is shared across all directories, so an earlier directory's catalogue wins over
        // a later one with the same locale.
        seen_locales.insert(locale);
        loaded.push_back(std::move(*catalogue));
    }
}

}  // namespace

LocaleEnvironment LocaleEnvironment::from_process() {
    LocaleEnvironment env;
    std::error_code ec;
    // A failed read of /proc/self/exe leaves executable unset. Only the XDG and HOME directories
    // can then be searched.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) env.executable = std::move(exe);
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) env.xdg_data_home = xdg;
    if (const char* home = std::getenv("HOME")) env.home = home;
    return env;
}

// Directories are searched in the returned order: first the one beside the executable, then the
// per-user one. That order decides which catalogue wins a duplicate locale. XDG_DATA_HOME, when
// set, replaces the path under HOME instead of adding to it.
std::vector<std::filesystem::path> locale_directories(const LocaleEnvironment& environment) {
    std::vector<std::filesystem::path> dirs;
    if (environment.executable && environment.executable->has_parent_path()) {
        dirs.push_back(environment.executable->parent_path() / "locales");
    }
    if (environment.xdg_data_home) {
        dirs.push_back(std::filesystem::path(*environment.xdg_data_home) / "Zorvane" / "locales");
    } else if (environment.home) {
        dirs.push_back(std::filesystem::path(*environment.home) / ".local" / "share" / "Zorvane" / "locales");
    }
    return dirs;
}

Catalogue parse_embedded_catalogue() {
    auto catalogue = parse_catalogue(embedded_en_gb_catalogue_text(), nullptr);
    // Everything falls back to the embedded catalogue, so it failing to parse is fatal rather than
    // a warning.
    if (!catalogue) core::fatal("embedded en-GB catalogue is valid: \"" + catalogue.error().text + "\"");
    return std::move(*catalogue);
}

Localiser Localiser::load(std::optional<std::string_view> saved_locale) {
    const auto dirs = locale_directories(LocaleEnvironment::from_process());
    return load_from_directories(dirs, saved_locale);
}

Localiser Localiser::load_from_directories(
    std::span<const std::filesystem::path> directories, std::optional<std::string_view> saved_locale) {
    Localiser localiser;
    Catalogue reference = parse_embedded_catalogue();
    std::vector<Catalogue> loaded;
    // Seeded with the reference locale, so no loaded file can take its place.
    std::set<std::string, std::less<>> seen_locales{std::string(kReferenceLocale)};
    for (const std::filesystem::path& dir : directories) {
        load_directory(dir, reference, loaded, localiser.warnings, seen_locales);
    }
    // A stable sort keeps catalogues with equal display names in discovery order. Only the loaded
    // catalogues are sorted; the reference is added afterwards.
    std::stable_sort(loaded.begin(), loaded.end(),
        [](const Catalogue& a, const Catalogue& b) { return a.display_name < b.display_name; });
    localiser.catalogues.reserve(loaded.size() + 1);
    // The reference goes in first so it stays at index 0. Lookups treat catalogues.front() as the
    // fallback.
    localiser.catalogues.push_back(std::move(reference));
    std::move(loaded.begin(), loaded.end(), std::back_inserter(localiser.catalogues));

    if (saved_locale) {
        const auto match = std::find_if(localiser.catalogues.begin(), localiser.catalogues.end(),
            [&](const Catalogue& c) { return c.locale == *saved_locale; });
        // A saved locale can also match the reference at index 0.
        if (match != localiser.catalogues.end()) {
            localiser.selected = static_cast<std::size_t>(match - localiser.catalogues.begin());
        } else {
            // When no catalogue matches, selected keeps its value from construction and a warning
            // is recorded.
            localiser.warnings.push_back("saved locale " + std::string(*saved_locale) +
                                         " is unavailable; using " + std::string(kReferenceLocale));
        }
    }
    return localiser;
}

const Catalogue& Localiser::selected_catalogue() const {
    // Every lookup and number format goes through here, so a hand-built Localiser with a bad index
    // fails loudly.
    if (selected >= catalogues.size()) core::fatal("localiser selects a catalogue it does not hold");
    return catalogues[selected];
}

std::string_view Localiser::text(std::string_view key) const {
    const Catalogue& chosen = selected_catalogue();
    // The returned view points into a catalogue, or into the caller's key when no catalogue has
    // it. It is valid only while that storage lives.
    if (const auto it = chosen.messages.find(key); it != chosen.messages.end()) return it->second;
    const Catalogue& reference = catalogues.front();
    if (const auto it = reference.messages.find(key); it != reference.messages.end()) return it->second;
    // Returning the key makes a missing message show up as its key instead of as empty text.
    return key;
}

// Each {name} is replaced with the value of the first argument of that name. "colony {colony} was
// lost" with colony "5" gives "colony 5 was lost". A name with no argument is copied through with
// its braces, and a '{' with no closing '}' copies the rest of the pattern as it is. Values are
// added as they are and never scanned again, so braces inside a value stay literal.
std::string Localiser::format(std::string_view key, std::span<const MessageArg> args) const {
    const std::string_view pattern = text(key);
    std::string out;
    out.reserve(pattern.size());
    std::size_t cursor = 0;
    for (;;) {
        const std::size_t open = pattern.find('{', cursor);
        if (open == std::string_view::npos) {
            out += pattern.substr(cursor);
            return out;
        }
        out += pattern.substr(cursor, open - cursor);
        const std::size_t close = pattern.find('}', open + 1);
        if (close == std::string_view::npos) {
            out += pattern.substr(open);
            return out;
        }
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        const auto arg =
            std::find_if(args.begin(), args.end(), [name](const MessageArg& a) { return a.name == name; });
        if (arg != args.end()) {
            out += arg->value;
        } else {
            out += pattern.substr(open, close - open + 1);
        }
        cursor = close + 1;
    }
}

std::string Localiser::format(std::string_view key, std::initializer_list<MessageArg> args) const {
    return format(key, std::span<const MessageArg>(args.begin(), args.size()));
}

std::string Localiser::plural(
    std::string_view family, std::uint64_t count, std::span<const MessageArg> args) const {
    std::string key(family);
    key += '.';
    // The plural category comes from the selected catalogue's rule. If the selected catalogue
    // lacks that key, the same key is then looked up in the reference. Family "f" with count 1
    // under OneOther gives key "f.one".
    key += plural_category(selected_catalogue().plural_rule, count);
    return format(key, args);
}

std::string Localiser::plural(
    std::string_view family, std::uint64_t count, std::initializer_list<MessageArg> args) const {
    return plural(family, count, std::span<const MessageArg>(args.begin(), args.size()));
}

std::string Localiser::integer(std::uint64_t value) const {
    // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars always fits.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return group_digits(
        std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())), selected_catalogue());
}

std::string Localiser::decimal_magnitude(std::size_t places, double value) const {
    if (places > kMaxDecimalPlaces) core::fatal("more than 65535 decimal places asked for");
    const Catalogue& c = selected_catalogue();
    // The largest double has 309 integer digits; a sign, a point and the places follow.
    std::string rendering(places + 320, '\0');
    const auto result = std::to_chars(rendering.data(), rendering.data() + rendering.size(), value,
        std::chars_format::fixed, static_cast<int>(places));
    // Cuts the zero padding back to the bytes to_chars wrote.
    rendering.resize(static_cast<std::size_t>(result.ptr - rendering.data()));

    // to_chars always writes '.', whatever the locale, so this split is reliable. With 2 places
    // and 1234.5, "1234.50" splits into "1234" and "50". With "," grouping and a "." decimal
    // separator that gives "1,234.50".
    const std::size_t point = rendering.find('.');
    const std::string_view whole = std::string_view(rendering).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(rendering).substr(point + 1);
    // Digits beyond 64 bits are grouped as they stand; text without digits (a sign,
    // "inf", "nan") reads as 0.
    const bool digits_only = !whole.empty() && std::all_of(whole.begin(), whole.end(),
                                                   [](char ch) { return ch >= '0' && ch <= '9'; });
    std::string out = group_digits(digits_only ? whole : std::string_view("0"), c);
    // With no places there is no fraction and no separator.
    if (places > 0) {
        out += c.decimal_separator;
        out += fraction;
    }
    return out;
}

std::string Localiser::decimal(std::size_t places, double value) const {
    // Formats the absolute value, then wraps it in the "number.negative" message, so each
    // catalogue decides where its minus sign goes. signbit also sends -0.0 through that message.
    std::string magnitude = decimal_magnitude(places, std::fabs(value));
    if (!std::signbit(value)) return magnitude;
    return format("number.negative", {{"value", magnitude}});
}

std::string Localiser::decimal_variable(std::size_t places, double value) const {
    std::string magnitude = decimal_magnitude(places, std::fabs(value));
    const std::string& separator = selected_catalogue().decimal_separator;
    // Checking for the separator first means that with 0 places the trailing zeros of a whole
    // number like "100" are left alone. "2.50" becomes "2.5" and "3.00" becomes "3".
    if (places > 0 && magnitude.find(separator) != std::string::npos) {
        while (!magnitude.empty() && magnitude.back() == '0') magnitude.pop_back();
        if (magnitude.ends_with(separator)) magnitude.resize(magnitude.size() - separator.size());
    }
    if (!std::signbit(value)) return magnitude;
    return format("number.negative", {{"value", magnitude}});
}

std::string Localiser::temperature(std::size_t places, double celsius) const {
    const bool fahrenheit = selected_catalogue().temperature_scale == TemperatureScale::Fahrenheit;
    double value = celsius;
    // Converts before formatting, so the sign is handled by decimal. For example, -40 °C becomes
    // -40 °F.
    if (fahrenheit) {
        value = value * 9.0;
        value = value / 5.0;
        value = value + 32.0;
    }
    const std::string number = decimal(places, value);
    return format(
        fahrenheit ? "unit.temperature.fahrenheit" : "unit.temperature.celsius", {{"value", number}});
}

std::string Localiser::species_display_name(std::string_view species_id) const {
    // Only "lasius-niger" has a name. Any other id, including an empty one, reads as the
    // unknown-species text.
    return std::string(text(
        species_id == "lasius-niger" ? "wizard.species.lasius_niger" : "terminal.inspect.unknown_species"));
}

std::string localised_message(
    const Localiser& localiser, std::string_view key, std::span<const OwnedMessageArg> args) {
    std::vector<MessageArg> borrowed;
    borrowed.reserve(args.size());
    // Turns each owned argument into a MessageArg so the span overload of format can take them.
    for (const OwnedMessageArg& a : args) borrowed.push_back(MessageArg{a.name, a.value});
    return localiser.format(key, borrowed);
}

// Maps a count to the category that plural appends to the key. Under Slavic, 21 is "one", 11 and
// 12 are "many", and 22 is "few". Polish differs in that only exactly 1 is "one", so 21 is "many".
// Czech puts 2 to 4 in "few" and 0 in "other". French puts both 0 and 1 in "one". Under Arabic,
// 103 is "few", 111 is "many", and 100 and 102 are "other" because their mod-100 values are below
// 3.
std::string_view plural_category(PluralRule rule, std::uint64_t n) {
    const std::uint64_t mod10 = n % 10;
    const std::uint64_t mod100 = n % 100;
    switch (rule) {
        case PluralRule::OtherOnly:
            return "other";
        case PluralRule::OneOther:
            return n == 1 ? "one" : "other";
        case PluralRule::French:
            return n <= 1 ? "one" : "other";
        case PluralRule::Slavic:
            if (mod10 == 1 && mod100 != 11) return "one";
            if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return "few";
            return "many";
        case PluralRule::Polish:
            if (n == 1) return "one";
            if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return "few";
            return "many";
        case PluralRule::Czech:
            if (n == 1) return "one";
            if (n >= 2 && n <= 4) return "few";
            return "other";
        case PluralRule::Arabic:
            if (n == 0) return "zero";
            if (n == 1) return "one";
            if (n == 2) return "two";
            if (mod100 >= 3 && mod100 <= 10) return "few";
            if (mod100 >= 11) return "many";
            return "other";
    }
    // Reached only for a rule value outside the named enumerators.
    return "other";
}

const Localiser& embedded_en_gb_localiser() {
    // A function-local static is built once, on first use, and the language makes that first use
    // thread-safe. It holds only the parsed reference catalogue, and the reference it returns
    // stays valid for the rest of the process.
    static const Localiser localiser = [] {
        Localiser l;
        l.catalogues.push_back(parse_embedded_catalogue());
        return l;
    }();
    return localiser;
}

}  // namespace zorvane::app::localisation
