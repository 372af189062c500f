/*
 * Checks each error formatter against the embedded en-GB catalogue, and against a copy of it that
 * groups digits with "." and lists with " / ". Comparing the two separates grouped numbers from
 * plain ones and shows which separator the join uses. Each test is a table of cases run under
 * `SCOPED_TRACE`. Coverage checks against the enum or variant counts make a newly added kind fail
 * until it has a case. The last test removes and overrides messages in the selected catalogue to
 * show the fall back to English and the choice of template per catalogue.
 */
#include "app/localisation/localised_errors.hpp"

#include "app/runner/colony_records.hpp"
#include "app/runner/native_runner.hpp"
#include "command/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::localisation {
namespace {

using command::ParseError;
using command::ParseErrorKind;
using sim::SetupError;

// The embedded catalogue under a selected one that groups digits with "." and lists with " / ",
// so that plain and grouped numbers and the list separator show.
[[nodiscard]] Localiser dotted_grouping() {
    // Two catalogues: the embedded one at index 0, and a copy selected at index 1.
    Localiser l;
    l.catalogues.push_back(parse_embedded_catalogue());
    // Copying the embedded catalogue keeps every message present, so only the locale, the grouping
    // and the list separator differ.
    Catalogue own = l.catalogues[0];
    own.locale = "xx";
    own.grouping_separator = ".";
    own.messages.insert_or_assign("common.list_separator", " / ");
    l.catalogues.push_back(std::move(own));
    // Selecting index 1 makes its texts win; a key missing from it falls back to index 0, as
    // `AMissingMessageFallsBackToEnglish` shows.
    l.selected = 1;
    return l;
}

// The English message is fixed to a sentence that no expected output contains, so any test would
// fail if a formatter showed it.
[[nodiscard]] ParseError parse_error(ParseErrorKind kind, std::size_t start, std::size_t end,
    std::vector<std::string> candidates, std::string example) {
    return ParseError{
        kind, start, end, "the English message is never shown", std::move(candidates), std::move(example)};
}

TEST(LocalisedParseError, EveryKindHasItsMessage) {
    struct Case {
        ParseErrorKind kind;
        std::string_view message;
    };
    // One expected en-GB message per kind, in the catalogue's wording.
    const std::vector<Case> cases = {
        {ParseErrorKind::CommandTooLong, "Command exceeds the input-size limit"},
        {ParseErrorKind::TooManyTokens, "Command contains too many tokens"},
        {ParseErrorKind::UnterminatedQuote, "Quoted text is not closed"},
        {ParseErrorKind::QuotedValueTooLong, "Quoted text exceeds the size limit"},
        {ParseErrorKind::InvalidCharacter, "Command contains an unexpected character"},
        {ParseErrorKind::EmptyCommand, "Enter a command verb"},
        {ParseErrorKind::UnknownVerb, "Command verb is not recognised"},
        {ParseErrorKind::MissingArgument, "A required argument is missing"},
        {ParseErrorKind::InvalidValue, "An argument is invalid"},
        {ParseErrorKind::UnexpectedArgument, "Command contains an unexpected token"},
        {ParseErrorKind::InvalidPipeline, "Query pipeline is invalid"},
        {ParseErrorKind::QuerySyntax, "A query predicate is required"},
    };
    // The list must be as long as the enum, so adding a kind without adding a case fails here
    // first.
    ASSERT_EQ(cases.size(), enum_variant_count(ParseErrorKind{}));
    const Localiser& l = embedded_en_gb_localiser();
    for (const Case& c : cases) {
        SCOPED_TRACE(command::name(c.kind));
        // With no candidates the plain "details" template applies: the message, then " at bytes
        // 4-9. Try: help", with no Expected part.
        EXPECT_EQ(localised_parse_error(l, parse_error(c.kind, 4, 9, {}, "help")),
            std::string(c.message) + " at bytes 4-9. Try: help");
    }
}

TEST(LocalisedParseError, ShowsCandidatesOnlyWhenThereAreSome) {
    const Localiser& en = embedded_en_gb_localiser();
    const Localiser dotted = dotted_grouping();
    struct Case {
        std::string_view name;
        const Localiser* localiser;
        ParseError error;
        std::string_view text;
    };
    // Each case pairs a localiser with an error and its whole expected line, so the separator,
    // grouping and template choice are checked together.
    const std::vector<Case> cases = {
        {"no candidates, no Expected part", &en, parse_error(ParseErrorKind::UnknownVerb, 0, 3, {}, "help"),
            "Command verb is not recognised at bytes 0-3. Try: help"},
        {"two candidates joined by the list separator", &en,
            parse_error(ParseErrorKind::MissingArgument, 4, 9, {"a", "b"}, "x"),
            "A required argument is missing at bytes 4-9. Expected: a, b. Try: x"},
        {"candidates in their stored order", &en,
            parse_error(ParseErrorKind::InvalidValue, 8, 8, {"real", "sandbox", "<tick>"}, "setup mode real"),
            "An argument is invalid at bytes 8-8. Expected: real, sandbox, <tick>. Try: setup mode real"},
        {"offsets are never grouped", &dotted,
            parse_error(ParseErrorKind::CommandTooLong, 1000, 4097, {"x"}, "help"),
            "Command exceeds the input-size limit at bytes 1000-4097. Expected: x. Try: help"},
        {"the selected catalogue's list separator", &dotted,
            parse_error(ParseErrorKind::MissingArgument, 2, 2, {"a", "b", "c"}, "y"),
            "A required argument is missing at bytes 2-2. Expected: a / b / c. Try: y"},
        {"braces in the example are not substituted", &en,
            parse_error(ParseErrorKind::QuerySyntax, 1, 2, {"{message}"}, "{start}"),
            "A query predicate is required at bytes 1-2. Expected: {message}. Try: {start}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localised_parse_error(*c.localiser, c.error), c.text);
    }
}

TEST(LocalisedParseError, ReadsARealRefusal) {
    // A real parser refusal. The unknown value "maybe" spans bytes 11 to 16, and the parser
    // supplies the candidates and the example.
    const auto refused = command::parse("setup mode maybe");
    ASSERT_FALSE(refused);
    EXPECT_EQ(localised_parse_error(embedded_en_gb_localiser(), refused.error()),
        "An argument is invalid at bytes 11-16. Expected: real, sandbox. Try: setup mode real");
}

// Each of the three transport errors is checked by its exact en-GB text.
TEST(LocalisedTransportError, EveryVariantHasItsText) {
    const Localiser& l = embedded_en_gb_localiser();
    EXPECT_EQ(localised_transport_error(l, command::TransportError::UnsupportedCommand),
        "this command has no simulation operation");
    EXPECT_EQ(localised_transport_error(l, command::TransportError::InvalidStableId),
        "the selected subject identifier is no longer valid");
    EXPECT_EQ(localised_transport_error(l, command::TransportError::UnsupportedTimeRate),
        "that time rate is not supported; please choose one of the rates shown in the Time controls");
}

TEST(LocalisedSetupError, EveryVariantHasItsText) {
    using S = SetupError;
    struct Case {
        std::string_view name;
        SetupError error;
        std::string_view en_gb;
        std::string_view dotted;  // the same error where digits are grouped with "."
    };
    // Identities, seeds and coordinates read the same in both catalogues; only rival counts,
    // maxima and minimum distances change with grouping. The seed uses the largest 64-bit value,
    // so the whole number is shown.
    const std::vector<Case> cases = {
        {"the species is not shown", SetupError{S::UnavailableSpecies{sim::SpeciesId::LasiusNiger}},
            "The selected species is unavailable.", "The selected species is unavailable."},
        {"a colony id is plain", SetupError{S::DuplicateColonyId{sim::ColonyId{12345}}},
            "Colony identity 12345 is already in use.", "Colony identity 12345 is already in use."},
        {"a seed is plain", SetupError{S::DuplicateColonySeed{18'446'744'073'709'551'615ull}},
            "Colony seed 18446744073709551615 is already in use.",
            "Colony seed 18446744073709551615 is already in use."},
        {"rival counts are grouped", SetupError{S::TooManyRivals{1234, 1000}},
            "This setup has 1,234 rivals, which exceeds the maximum of 1,000. Please remove a rival before "
            "adding "
            "another.",
            "This setup has 1.234 rivals, which exceeds the maximum of 1.000. Please remove a rival before "
            "adding "
            "another."},
        {"a medium map is 400 by 225", SetupError{S::NestSiteOutOfBounds{sim::MapSize::Medium, 1000, 2}},
            "Nest site (1000, 2) is outside the 400 by 225 map.",
            "Nest site (1000, 2) is outside the 400 by 225 map."},
        {"a small map", SetupError{S::NestSiteOutOfBounds{sim::MapSize::Small, 300, 1}},
            "Nest site (300, 1) is outside the 277 by 156 map.",
            "Nest site (300, 1) is outside the 277 by 156 map."},
        {"a standard map", SetupError{S::NestSiteOutOfBounds{sim::MapSize::Standard, 600, 40}},
            "Nest site (600, 40) is outside the 554 by 312 map.",
            "Nest site (600, 40) is outside the 554 by 312 map."},
        {"a duplicate nest", SetupError{S::DuplicateNestSite{1200, 40}},
            "More than one colony uses nest site (1200, 40).",
            "More than one colony uses nest site (1200, 40)."},
        {"the starter nest depth is always 40", SetupError{S::UnsupportedNestSite{258, 90}},
            "Nest site (258, 90) cannot fit an accessible starter nest. Please choose a clear site at depth "
            "40, "
            "away "
            "from the pond and the map edge.",
            "Nest site (258, 90) cannot fit an accessible starter nest. Please choose a clear site at depth "
            "40, "
            "away "
            "from the pond and the map edge."},
        {"sites too close", SetupError{S::NestSitesTooClose{{1000, 40}, {1010, 41}, 1027}},
            "Nest sites (1000, 40) and (1010, 41) are too close together. Please keep at least 1,027 "
            "horizontal "
            "tiles "
            "between colony centres.",
            "Nest sites (1000, 40) and (1010, 41) are too close together. Please keep at least 1.027 "
            "horizontal "
            "tiles "
            "between colony centres."},
    };
    const Localiser& en = embedded_en_gb_localiser();
    const Localiser dotted = dotted_grouping();
    // A flag for each variant index; every case marks its own, so a variant with no case is
    // reported at the end.
    std::vector<bool> seen(std::variant_size_v<decltype(SetupError::value)>, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen[c.error.index()] = true;
        EXPECT_EQ(localised_setup_error(en, c.error), c.en_gb);
        EXPECT_EQ(localised_setup_error(dotted, c.error), c.dotted);
    }
    // Fails once for each `SetupError` alternative that no case covered, naming its index.
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "no case for variant " << i;
}

TEST(LocalisedRunnerSetupError, WrapsSetupErrorsAndNamesTheRunnerOnes) {
    using R = runner::RunnerSetupError;
    struct Case {
        std::string_view name;
        R error;
        std::string_view en_gb;
        std::string_view dotted;
    };
    // A wrapped setup error must match the direct `localised_setup_error` text, and the
    // runner-only variants must show their own texts.
    const std::vector<Case> cases = {
        {"a wrapped setup error reads as itself", R{SetupError{SetupError::TooManyRivals{5, 4}}},
            "This setup has 5 rivals, which exceeds the maximum of 4. Please remove a rival before adding "
            "another.",
            "This setup has 5 rivals, which exceeds the maximum of 4. Please remove a rival before adding "
            "another."},
        {"a wrapped nest error keeps its plain coordinates",
            R{SetupError{SetupError::DuplicateNestSite{1200, 40}}},
            "More than one colony uses nest site (1200, 40).",
            "More than one colony uses nest site (1200, 40)."},
        {"the shared scheduler", R{R::SharedSchedulerRequired{}},
            "A multi-colony setup requires the shared ecosystem scheduler.",
            "A multi-colony setup requires the shared ecosystem scheduler."},
        {"an unresolved nest is plain", R{R::NestPlacementUnresolved{1234, 40}},
            "The shared-site builder could not resolve nest placement (1234, 40).",
            "The shared-site builder could not resolve nest placement (1234, 40)."},
        {"no primary colony", R{R::PrimaryColonyMissing{}}, "The scenario's primary colony is missing.",
            "The scenario's primary colony is missing."},
    };
    const Localiser& en = embedded_en_gb_localiser();
    const Localiser dotted = dotted_grouping();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localised_runner_setup_error(en, c.error), c.en_gb);
        EXPECT_EQ(localised_runner_setup_error(dotted, c.error), c.dotted);
    }
}

TEST(LocalisedColonyError, EveryKindHasItsText) {
    using runner::ColonyError;
    using K = runner::ColonyErrorKind;
    struct Case {
        ColonyError error;
        std::string_view text;
    };
    // The `SimulationRejected` case carries an English refusal in its detail, and the expected
    // text leaves that refusal out.
    const std::vector<Case> cases = {
        {{K::NoActiveFlight, 0, {}},
            "No nuptial flight is under way. Please wait for a mature colony's flight, or introduce an "
            "external colony."},
        {{K::NoStagedQueen, 0, {}},
            "No queen alate is staged in the current nuptial flight. Please wait for one to reach the "
            "surface, "
            "or introduce an external colony."},
        {{K::CapacityReached, 0, {}}, "The live site already has the maximum five colonies."},
        {{K::NoNestSpace, 0, {}},
            "No complete, separate nest fits on this map. Please remove a colony or use a larger map."},
        {{K::IdentityExhausted, 0, {}}, "No unused colony identity remains available."},
        {{K::SharedSessionUnavailable, 0, {}},
            "The shared ecosystem session is unavailable. The existing colony view remains unchanged."},
        {{K::SimulationRejected, 0, "nest site (13, 40) is closer than 27 tiles to an existing nest"},
            "The simulation refused the requested colony placement. The existing colony remains unchanged."},
        {{K::RecordMissing, 0, {}},
            "The colony changed state, but its observer record is unavailable. Please reopen Colonies before "
            "trying again."},
        {{K::SharedSessionRequired, 0, {}},
            "Colony switching requires an explicitly configured shared ecosystem."},
        {{K::UnknownColony, 4'294'967'295u, {}}, "Configured colony 4294967295 does not exist."},
    };
    // Ties the number of cases to the number of `ColonyErrorKind` values.
    ASSERT_EQ(cases.size(), enum_variant_count(K{}));
    const Localiser dotted = dotted_grouping();
    for (const Case& c : cases) {
        SCOPED_TRACE(runner::name(c.error.kind));
        // The largest 32-bit colony id, 4294967295, is printed ungrouped in both catalogues.
        EXPECT_EQ(localised_colony_error(embedded_en_gb_localiser(), c.error), c.text);
        // Colony ids stay plain in every catalogue.
        EXPECT_EQ(localised_colony_error(dotted, c.error), c.text);
    }
}

TEST(LocalisedErrors, AMissingMessageFallsBackToEnglish) {
    Localiser l = dotted_grouping();
    // With the key erased from the selected catalogue, the text comes from the embedded en-GB one.
    l.catalogues[1].messages.erase("terminal.transport_error.invalid_stable_id");
    // The overriding template in the selected catalogue is used even though its message part is
    // the English fallback, so the template and its parts are looked up separately.
    l.catalogues[1].messages.insert_or_assign(
        "terminal.parse.details", "{message} [{start}..{end}] {example}");
    EXPECT_EQ(localised_transport_error(l, command::TransportError::InvalidStableId),
        "the selected subject identifier is no longer valid");
    EXPECT_EQ(localised_parse_error(l, parse_error(ParseErrorKind::EmptyCommand, 0, 0, {}, "help")),
        "Enter a command verb [0..0] help");
}

}  // namespace
}  // namespace zorvane::app::localisation
