#pragma once
// The loaded catalogues with one selected: every user-facing text, plural and number of
// the program is produced here, in the selected locale's words and conventions.
//   const auto l = localisation::Localiser::load(std::nullopt);
//   std::string body = l.format("terminal.time_advanced_body", {{"ticks", l.integer(3)}, {"current_tick",
//   t}});
// Nothing here fails: a missing key falls back to the en-GB text, then to the key itself;
// loading keeps every problem with a locale file as a warning and goes on.
#include "app/localisation/catalogue.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::localisation {

// A named argument of a message, both parts borrowed.
struct MessageArg {
    std::string_view name;
    std::string_view value;
};

// A named argument whose value the caller hands over.
struct OwnedMessageArg {
    std::string_view name;
    std::string value;
};

// What decides the locale directories; `from_process` reads the running program's.
struct LocaleEnvironment {
    std::optional<std::filesystem::path> executable;
    std::optional<std::string> xdg_data_home;  // set, even to the empty text, wins over home
    std::optional<std::string> home;

    [[nodiscard]] static LocaleEnvironment from_process();
};

// The executable's folder joined with "locales", then the user's data folder's
// Zorvane/locales; either is left out when what it derives from is missing.
[[nodiscard]] std::vector<std::filesystem::path> locale_directories(const LocaleEnvironment& environment);

inline constexpr std::string_view kReferenceLocale = "en-GB";
inline constexpr std::size_t kMaxDecimalPlaces = 65535;

struct Localiser {
    std::vector<Catalogue> catalogues;  // [0] is always the embedded en-GB catalogue
    std::vector<std::string> warnings;  // one per problem met while loading, in order
    std::size_t selected = 0;

    // The embedded catalogue, then every valid catalogue of the locale directories,
    // then the saved locale's catalogue selected when it was loaded.
    [[nodiscard]] static Localiser load(std::optional<std::string_view> saved_locale);
    [[nodiscard]] static Localiser load_from_directories(
        std::span<const std::filesystem::path> directories, std::optional<std::string_view> saved_locale);

    [[nodiscard]] const Catalogue& selected_catalogue() const;

    // Borrowed from a catalogue (or the key itself); allocates nothing.
    [[nodiscard]] std::string_view text(std::string_view key) const;
    // {name} placeholders replaced by the first argument of that name; unmatched ones stay.
    [[nodiscard]] std::string format(std::string_view key, std::span<const MessageArg> args) const;
    [[nodiscard]] std::string format(std::string_view key, std::initializer_list<MessageArg> args) const;
    // The family's branch for the count under the selected plural rule; the count is not
    // an argument unless the caller passes it.
    [[nodiscard]] std::string plural(
        std::string_view family, std::uint64_t count, std::span<const MessageArg> args) const;
    [[nodiscard]] std::string plural(
        std::string_view family, std::uint64_t count, std::initializer_list<MessageArg> args) const;

    // Digits grouped by the selected catalogue ("1,234,567" in en-GB).
    [[nodiscard]] std::string integer(std::uint64_t value) const;
    // Fixed point, rounded half to even from the double's exact value; meant for
    // non-negative values, which the signed forms below pass.
    [[nodiscard]] std::string decimal_magnitude(std::size_t places, double value) const;
    // The sign bit decides, so -0.0 reads "-0.0" with one place.
    [[nodiscard]] std::string decimal(std::size_t places, double value) const;
    // Trailing fraction zeros and a bare separator dropped ("2.50" -> "2.5", "3.00" -> "3").
    [[nodiscard]] std::string decimal_variable(std::size_t places, double value) const;
    // Degrees Celsius in, shown in the selected catalogue's scale and unit text.
    [[nodiscard]] std::string temperature(std::size_t places, double celsius) const;
    [[nodiscard]] std::string species_display_name(std::string_view species_id) const;
};

// Localiser::format with arguments whose values the caller has built.
[[nodiscard]] std::string localised_message(
    const Localiser& localiser, std::string_view key, std::span<const OwnedMessageArg> args);

// The plural category of a count under a rule: "zero", "one", "two", "few", "many", "other".
[[nodiscard]] std::string_view plural_category(PluralRule rule, std::uint64_t count);

// Parses the embedded catalogue; a refusal is a broken invariant and ends the program.
[[nodiscard]] Catalogue parse_embedded_catalogue();

// One en-GB localiser for the whole process. A locale file can never replace en-GB, so
// this answers exactly what loading with the saved locale "en-GB" would.
[[nodiscard]] const Localiser& embedded_en_gb_localiser();

}  // namespace zorvane::app::localisation
