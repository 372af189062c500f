/*
 * Turns the failures met at the terminal into text from the selected catalogue. Parse and
 * transport errors are enum values that index fixed key tables, and each table's size is checked
 * against its enum's count at compile time. Setup and runner-setup errors are variants: a visitor
 * picks each alternative's own `kCatalogueKey` and fills in its arguments. Identities, seeds,
 * coordinates and byte offsets go through `plain`, so they are never digit-grouped. Counts and
 * limits go through `localiser.integer`, which groups them by catalogue, for example 1234 as
 * "1,234" or "1.234".
 */
#include "app/localisation/localised_errors.hpp"

#include "app/runner/colony_records.hpp"
#include "app/runner/runner_setup_error.hpp"
#include "sim/grid/tiles.hpp"
#include "core/fatal.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zorvane::app::localisation {
namespace {

// By `ParseErrorKind` value.
constexpr std::array<std::string_view, 12> kParseErrorKeys{
    "terminal.parse.input_too_long",
    "terminal.parse.too_many_tokens",
    "terminal.parse.unterminated_quote",
    "terminal.parse.quoted_value_too_long",
    "terminal.parse.unexpected_character",
    "terminal.parse.missing_verb",
    "terminal.parse.unknown_verb",
    "terminal.parse.missing_argument",
    "terminal.parse.invalid_argument",
    "terminal.parse.unexpected_token",
    "terminal.parse.invalid_pipeline",
    "terminal.parse.predicate_expected",
};
// Fails the build if `ParseErrorKind` gains or loses a value without this table changing size;
// keeping the entries in the enum's order is still up to the maintainer.
static_assert(kParseErrorKeys.size() == enum_variant_count(command::ParseErrorKind{}));

// By `TransportError` value.
constexpr std::array<std::string_view, 3> kTransportErrorKeys{
    "terminal.transport_error.unsupported_command",
    "terminal.transport_error.invalid_stable_id",
    "terminal.transport_error.unsupported_time_rate",
};
// The same size guard for `TransportError`; with three keys, the values 0 to 2 are the only ones
// `key_of` accepts.
static_assert(kTransportErrorKeys.size() == enum_variant_count(command::TransportError{}));

// The row a starter nest is dug at, whatever the refused site's own row.
constexpr std::uint16_t kStarterNestDepth = sim::kNestRow;

// Uses the enum's integer value as the index into its table. An out-of-range value stops the
// program through `core::fatal` with `what` instead of reading past the array; with the three
// transport keys, a value of 3 is fatal.
template <std::size_t N, class E>
[[nodiscard]] std::string_view key_of(
    const std::array<std::string_view, N>& keys, E value, std::string_view what) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= N) core::fatal(what);
    return keys[index];
}

// Identities and positions read the same in every catalogue.
[[nodiscard]] std::string plain(std::uint64_t value) { return std::to_string(value); }

}  // namespace

// Every parse error kind is formatted by one of two templates, chosen by whether the error carries
// any candidate words.
std::string localised_parse_error(const Localiser& localiser, const command::ParseError& error) {
    const std::string_view message_key =
        key_of(kParseErrorKeys, error.kind, "parse error kind outside the catalogue table");
    // The candidates are joined in their stored order by the selected catalogue's separator, so
    // {"a", "b"} reads "a, b" in en-GB. A catalogue with " / " as its separator gives "a / b". No
    // candidates leave this empty.
    std::string expected;
    const std::string_view separator = localiser.text("common.list_separator");
    for (std::size_t i = 0; i < error.candidates.size(); ++i) {
        if (i > 0) expected += separator;
        expected += error.candidates[i];
    }
    // Byte offsets are passed as plain digits, so a span of 1000 to 4097 never becomes "1.000".
    const std::string start = plain(error.start);
    const std::string end = plain(error.end);
    // Every argument is passed to both messages; the one without candidates leaves "expected" out.
    return localiser.format(
        error.candidates.empty() ? "terminal.parse.details" : "terminal.parse.details_expected",
        {{"message", localiser.text(message_key)}, {"start", start}, {"end", end}, {"expected", expected},
            {"example", error.example}});
}

std::string localised_transport_error(const Localiser& localiser, command::TransportError error) {
    return std::string(
        localiser.text(key_of(kTransportErrorKeys, error, "transport error outside the catalogue table")));
}

std::string localised_setup_error(const Localiser& localiser, const sim::SetupError& error) {
    return std::visit(
        [&localiser](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            using Setup = sim::SetupError;
            // Every `SetupError` alternative must define `kCatalogueKey`, or this lambda fails to
            // compile for it.
            const std::string_view key = E::kCatalogueKey;
            if constexpr (std::is_same_v<E, Setup::UnavailableSpecies>) {
                return std::string(localiser.text(key));  // the species is not shown
            } else if constexpr (std::is_same_v<E, Setup::DuplicateColonyId>) {
                return localiser.format(key, {{"id", plain(e.id.value)}});
            } else if constexpr (std::is_same_v<E, Setup::DuplicateColonySeed>) {
                return localiser.format(key, {{"seed", plain(e.seed)}});
            } else if constexpr (std::is_same_v<E, Setup::TooManyRivals>) {
                // Counts go through `localiser.integer` and are grouped, so 1234 rivals over a
                // maximum of 1000 read "1,234" and "1,000" in en-GB.
                return localiser.format(
                    key, {{"count", localiser.integer(e.count)}, {"maximum", localiser.integer(e.maximum)}});
            } else if constexpr (std::is_same_v<E, Setup::NestSiteOutOfBounds>) {
                // The map size is an enum, so `map_dims` turns it into tiles for the message; a
                // medium map gives 400 by 225.
                const sim::MapDims dims = sim::map_dims(e.map_size);
                return localiser.format(
                    key, {{"x", plain(e.x)}, {"y", plain(e.y)}, {"width", localiser.integer(dims.width)},
                             {"height", localiser.integer(dims.height)}});
            } else if constexpr (std::is_same_v<E, Setup::DuplicateNestSite>) {
                return localiser.format(key, {{"x", plain(e.x)}, {"y", plain(e.y)}});
            } else if constexpr (std::is_same_v<E, Setup::UnsupportedNestSite>) {
                // The depth shown is the fixed starter-nest row, not the refused site's `y`. A
                // site at (258, 90) is still told to use depth 40.
                return localiser.format(key,
                    {{"x", plain(e.x)}, {"y", plain(e.y)}, {"depth", localiser.integer(kStarterNestDepth)}});
            } else {
                // Any alternative not matched above lands here. This assertion turns a newly added
                // variant into a compile error instead of formatting it as `NestSitesTooClose`.
                static_assert(std::is_same_v<E, Setup::NestSitesTooClose>);
                // The two sites are pairs, with x as `first` and y as `second`. Their four
                // coordinates stay plain, and only the minimum distance is grouped.
                const std::array<OwnedMessageArg, 5> args{{
                    {"first_x", plain(e.first.first)},
                    {"first_y", plain(e.first.second)},
                    {"second_x", plain(e.second.first)},
                    {"second_y", plain(e.second.second)},
                    {"minimum", localiser.integer(e.minimum)},
                }};
                return localised_message(localiser, key, args);
            }
        },
        error.value);
}

std::string localised_runner_setup_error(const Localiser& localiser, const runner::RunnerSetupError& error) {
    return std::visit(
        [&localiser](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            using Runner = runner::RunnerSetupError;
            // A wrapped setup error goes back through `localised_setup_error`, so it reads exactly
            // as the unwrapped error would.
            if constexpr (std::is_same_v<E, sim::SetupError>) {
                return localised_setup_error(localiser, e);
            } else if constexpr (std::is_same_v<E, Runner::NestPlacementUnresolved>) {
                // The only runner variant with arguments; its coordinates are plain, as for the
                // setup nest errors.
                return localiser.format(E::kCatalogueKey, {{"x", plain(e.x)}, {"y", plain(e.y)}});
            } else {
                // Every remaining runner variant is shown as its catalogue text alone, with no
                // arguments.
                return std::string(localiser.text(E::kCatalogueKey));
            }
        },
        error.value);
}

std::string localised_colony_error(const Localiser& localiser, const runner::ColonyError& error) {
    const std::string_view key =
        key_of(runner::kColonyErrorCatalogueKeys, error.kind, "colony error outside the catalogue table");
    // Only `UnknownColony` takes an argument, the colony id as plain digits. Every other kind
    // ignores `error.colony` and any detail text the error carries.
    if (error.kind == runner::ColonyErrorKind::UnknownColony)
        return localiser.format(key, {{"id", plain(error.colony)}});
    return std::string(localiser.text(key));
}

}  // namespace zorvane::app::localisation
