/*
 * Exercises Localiser and its free helpers against the embedded en-GB catalogue and against small
 * catalogues built here. It covers key fallback, placeholder substitution, plural categories,
 * grouped and fixed-point numbers, temperatures, species names and the invariants that end the
 * program. `catalogue` builds a bare catalogue with the separators and plural rule each test
 * picks, and `with_catalogue` puts it at index 1 behind the embedded one, so a missing key falls
 * through to en-GB. The death tests expect exit code 101 and a message naming the broken
 * invariant.
 */
#include "app/localisation/localiser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zorvane::app::localisation {
namespace {

// The embedded catalogue, then one built here, selected.
[[nodiscard]] Localiser with_catalogue(const Catalogue& selected) {
    // Index 0 must hold the embedded catalogue, which is where the fallback text is read;
    // selecting index 1 makes the built catalogue answer first.
    Localiser l;
    l.catalogues.push_back(parse_embedded_catalogue());
    l.catalogues.push_back(selected);
    l.selected = 1;
    return l;
}

// Only the fields the tests read are set, and messages stay empty so each test adds just the keys
// it needs; a grouping size of 0 is accepted here so the death test can reach it.
[[nodiscard]] Catalogue catalogue(PluralRule rule = PluralRule::OneOther, std::string decimal = ".",
    std::string grouping = ",", std::uint8_t size = 3) {
    Catalogue c;
    c.locale = "xx";
    c.display_name = "Test";
    c.plural_rule = rule;
    c.decimal_separator = std::move(decimal);
    c.grouping_separator = std::move(grouping);
    c.grouping_size = size;
    c.time_separator = ":";
    return c;
}

TEST(LocaliserText, FallsBackToEnglishThenToTheKey) {
    Catalogue own = catalogue();
    own.messages = {{"common.yes", "oui"}, {"t.p", "{a}-{b}"}};
    const Localiser l = with_catalogue(own);
    EXPECT_EQ(l.text("common.yes"), "oui");
    // "common.no" is absent from the built catalogue, so the en-GB text answers; "no.such.key" is
    // in neither, so the key itself comes back, and format does the same with no substitution.
    EXPECT_EQ(l.text("common.no"), "no");
    EXPECT_EQ(l.text("no.such.key"), "no.such.key");
    EXPECT_EQ(l.format("no.such.key", {{"key", "x"}}), "no.such.key");
    // A missing family yields the branch key itself: under OneOther a count of 1 picks "one",
    // which gives "no.such.family.one".
    EXPECT_EQ(l.plural("no.such.family", 1, {}), "no.such.family.one");
    // Arguments are matched by name, so their order in the list does not matter.
    EXPECT_EQ(l.format("t.p", {{"b", "2"}, {"a", "1"}}), "1-2");
}

TEST(LocaliserText, FormatsNamedPlaceholders) {
    struct Case {
        const char* name;
        const char* pattern;
        std::vector<MessageArg> args;
        const char* expected;
    };
    // Each case runs against its own catalogue that holds the pattern under "k". An unclosed brace
    // and a lone "}" stay literal. The first argument of a repeated name wins, and substituted
    // values are not scanned again. "{{a}}" reads the name "{a" up to the first "}", leaving the
    // last "}" literal.
    const Case kCases[] = {
        {"no braces", "plain text", {{"a", "x"}}, "plain text"},
        {"unmatched name stays", "{a} and {b}", {{"a", "x"}}, "x and {b}"},
        {"open brace without close", "x {a} {b", {{"a", "1"}, {"b", "2"}}, "x 1 {b"},
        {"lone closing brace", "a } {a}", {{"a", "1"}}, "a } 1"},
        {"first of two equal names", "{a}", {{"a", "first"}, {"a", "second"}}, "first"},
        {"value not substituted again", "{a}{b}", {{"a", "{b}"}, {"b", "B"}}, "{b}B"},
        {"doubled brace is a name with a brace", "{{a}}", {{"a", "x"}, {"{a", "y"}}, "y}"},
        {"empty name", "{}", {{"", "e"}}, "e"},
        {"name with spaces", "{two words}", {{"two words", "tw"}}, "tw"},
        {"multi-byte around", "\xC3\xA9{a}\xC3\xA9", {{"a", "\xE2\x82\xAC"}}, "\xC3\xA9\xE2\x82\xAC\xC3\xA9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Catalogue own = catalogue();
        own.messages = {{"k", c.pattern}};
        EXPECT_EQ(with_catalogue(own).format("k", c.args), c.expected);
    }
    // localised_message takes arguments that own their values, here strings built at the call, and
    // must give what format gives with borrowed ones.
    Catalogue own = catalogue();
    own.messages = {{"k", "{a} {b}"}};
    const std::array<OwnedMessageArg, 2> owned{
        OwnedMessageArg{"a", std::string("one")}, OwnedMessageArg{"b", std::string("two")}};
    EXPECT_EQ(localised_message(with_catalogue(own), "k", owned), "one two");
}

TEST(LocaliserPlural, CategoryTablesOfTheSevenRules) {
    struct Case {
        PluralRule rule;
        std::vector<std::uint64_t> counts;
        std::vector<const char*> categories;
    };
    // Each row pairs counts with their expected categories. Slavic and Polish differ at 21, which
    // is "one" under Slavic and "many" under Polish, while 11, 111 and 112 stay "many" in both.
    // The Arabic row crosses the hundreds: 100 and 102 are "other", 103 is "few" and 111 is
    // "many".
    const Case kCases[] = {
        {PluralRule::OtherOnly, {0, 1, 2, 11}, {"other", "other", "other", "other"}},
        {PluralRule::OneOther, {0, 1, 2, 21}, {"other", "one", "other", "other"}},
        {PluralRule::French, {0, 1, 2, 21}, {"one", "one", "other", "other"}},
        {PluralRule::Slavic, {0, 1, 2, 5, 11, 12, 21, 22, 25, 101, 111, 112},
            {"many", "one", "few", "many", "many", "many", "one", "few", "many", "one", "many", "many"}},
        {PluralRule::Polish, {0, 1, 2, 4, 5, 12, 21, 22, 24, 25, 112},
            {"many", "one", "few", "few", "many", "many", "many", "few", "few", "many", "many"}},
        {PluralRule::Czech, {0, 1, 2, 4, 5, 22}, {"other", "one", "few", "few", "other", "other"}},
        {PluralRule::Arabic, {0, 1, 2, 3, 10, 11, 99, 100, 102, 103, 111},
            {"zero", "one", "two", "few", "few", "many", "many", "other", "other", "few", "many"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(name(c.rule));
        ASSERT_EQ(c.counts.size(), c.categories.size());
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            SCOPED_TRACE(c.counts[i]);
            EXPECT_EQ(plural_category(c.rule, c.counts[i]), c.categories[i]);
        }
        // Every rule must still name a category for the largest count.
        EXPECT_NE(plural_category(c.rule, UINT64_MAX), "");
    }

    Catalogue own = catalogue(PluralRule::Czech);
    own.messages = {{"f.one", "{n} soubor"}, {"f.few", "{n} soubory"}, {"f.other", "{n} soubor\xC5\xAF"}};
    const Localiser l = with_catalogue(own);
    // Under Czech, 3 is "few" and 7 is "other", and each picks its branch; "{n}" is filled only
    // because the caller passes it.
    EXPECT_EQ(l.plural("f", 3, {{"n", "3"}}), "3 soubory");
    EXPECT_EQ(l.plural("f", 7, {{"n", "7"}}), "7 soubor\xC5\xAF");
    // The count is not an argument unless passed.
    EXPECT_EQ(l.plural("f", 1, {}), "{n} soubor");
}

TEST(LocaliserNumbers, GroupsIntegers) {
    // This is a copy of the process-wide localiser. UINT64_MAX has 20 digits, so grouping in
    // threes from the right leaves two leading digits and six separators.
    const Localiser en = embedded_en_gb_localiser();
    EXPECT_EQ(en.integer(0), "0");
    EXPECT_EQ(en.integer(999), "999");
    EXPECT_EQ(en.integer(1000), "1,000");
    EXPECT_EQ(en.integer(1234567), "1,234,567");
    EXPECT_EQ(en.integer(UINT64_MAX), "18,446,744,073,709,551,615");
    // A grouping size of 4 splits from the right, so 1234567 becomes "123" and "4567"; a size of 1
    // puts a separator between every digit.
    EXPECT_EQ(with_catalogue(catalogue(PluralRule::OneOther, ".", ",", 4)).integer(1234567), "123,4567");
    EXPECT_EQ(with_catalogue(catalogue(PluralRule::OneOther, ".", ",", 1)).integer(123), "1,2,3");
    // A separator of several bytes (narrow no-break space).
    EXPECT_EQ(with_catalogue(catalogue(PluralRule::OneOther, ",", "\xE2\x80\xAF")).integer(12345),
        "12\xE2\x80\xAF"
        "345");
}

TEST(LocaliserNumbers, FixedPointForms) {
    const Localiser& en = embedded_en_gb_localiser();
    // Swapping the two separators makes the same value read "1.234,5" instead of "1,234.5".
    const Localiser de = with_catalogue(catalogue(PluralRule::OneOther, ",", "."));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case refers to one of the two localisers above, which outlive the table, and a letter
    // picks which of the three fixed-point forms to call.
    struct Case {
        const char* name;
        const Localiser& l;
        char form;  // m magnitude, d decimal, v variable
        std::size_t places;
        double value;
        const char* expected;
    };
    // 0.125 is an exact binary tie at two places and goes to the even "0.12". 1.005 is stored just
    // below 1.005, so it rounds down to "1.00". 1e20 is beyond 64 bits, yet every digit is
    // printed.
    const Case kCases[] = {
        {"grouped with fraction", en, 'm', 2, 1234.5, "1,234.50"},
        {"ties to even down", en, 'm', 2, 0.125, "0.12"},
        {"ties to even at zero places", en, 'm', 0, 2.5, "2"},
        {"ties to even up", en, 'm', 0, 3.5, "4"},
        {"exact binary value rounds", en, 'm', 2, 1.005, "1.00"},
        {"past 64 bits keeps every digit", en, 'd', 2, 1e20, "100,000,000,000,000,000,000.00"},
        {"largest double", en, 'm', 0, std::numeric_limits<double>::max(), nullptr},
        {"infinity reads as zero", en, 'm', 2, inf, "0."},
        {"infinity without places", en, 'm', 0, inf, "0"},
        {"NaN reads as zero", en, 'd', 1, nan, "0."},
        {"negative through number.negative", en, 'd', 1, -3.0, "-3.0"},
        {"negative zero keeps its sign", en, 'd', 1, -0.0, "-0.0"},
        {"positive zero", en, 'd', 1, 0.0, "0.0"},
        {"negative rounding to zero", en, 'd', 2, -0.001, "-0.00"},
        {"other separators", de, 'd', 1, 1234.5, "1.234,5"},
        {"variable drops zeros", en, 'v', 2, 2.5, "2.5"},
        {"variable drops the separator", en, 'v', 2, 3.0, "3"},
        {"variable to zero", en, 'v', 2, 0.004, "0"},
        {"variable keeps integer zeros", en, 'v', 1, 100.0, "100"},
        {"variable without places", en, 'v', 0, 100.0, "100"},
        {"variable rounds first", en, 'v', 0, 10.0, "10"},
        {"variable negative zero", en, 'v', 2, -0.004, "-0"},
        {"variable other separators", de, 'v', 2, 1234.5, "1.234,5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string got = c.form == 'm'   ? c.l.decimal_magnitude(c.places, c.value)
                                : c.form == 'd' ? c.l.decimal(c.places, c.value)
                                                : c.l.decimal_variable(c.places, c.value);
        // A null expected text marks the largest double, whose result is checked by length and
        // prefix rather than in full.
        if (c.expected != nullptr) {
            EXPECT_EQ(got, c.expected);
        } else {
            // The largest double has 309 integer digits, which grouped in threes make 103 groups
            // with 102 one-byte separators; zero places add no separator or fraction.
            EXPECT_EQ(got.size(), 309u + 102u);  // 309 digits and 102 separators
            EXPECT_TRUE(got.starts_with("179,769,313,486,231,570,"));
        }
    }
}

TEST(LocaliserNumbers, TemperaturesAndSpecies) {
    const Localiser& en = embedded_en_gb_localiser();
    // 21.46 at one place rounds to "21.5", followed by the catalogue's unit text.
    EXPECT_EQ(en.temperature(1, 21.46), "21.5 deg C");
    EXPECT_EQ(en.temperature(1, -3.0), "-3.0 deg C");
    Catalogue us = catalogue();
    us.temperature_scale = TemperatureScale::Fahrenheit;
    const Localiser f = with_catalogue(us);
    // The Fahrenheit catalogue converts before formatting: 20 times 9/5 plus 32 is 68, and -20
    // gives -36 plus 32, which is -4.
    EXPECT_EQ(f.temperature(1, 20.0), "68.0 deg F");
    EXPECT_EQ(f.temperature(1, -20.0), "-4.0 deg F");
    // Species ids are matched exactly, so a different case or an empty id reads "unknown species".
    EXPECT_EQ(en.species_display_name("lasius-niger"), "Black garden ant");
    EXPECT_EQ(en.species_display_name("Lasius-Niger"), "unknown species");
    EXPECT_EQ(en.species_display_name(""), "unknown species");
}

TEST(LocaliserDeathTest, BrokenInvariantsStopTheProgram) {
    Localiser l = embedded_en_gb_localiser();
    // 65536 places is one past kMaxDecimalPlaces, and the call ends the program instead of
    // returning.
    EXPECT_EXIT((void)l.decimal(kMaxDecimalPlaces + 1, 1.0), ::testing::ExitedWithCode(101),
        "more than 65535 decimal places");
    Localiser zero = with_catalogue(catalogue(PluralRule::OneOther, ".", ",", 0));
    // A grouping size of 0 could never split the digits, so formatting with it ends the program.
    EXPECT_EXIT((void)zero.integer(1), ::testing::ExitedWithCode(101), "grouping size is 0");
    // The embedded localiser holds only catalogue 0 here, so selecting 1 makes any lookup end the
    // program.
    l.selected = 1;
    EXPECT_EXIT(
        (void)l.text("common.yes"), ::testing::ExitedWithCode(101), "selects a catalogue it does not hold");
}

TEST(LocaliserNumbers, ManyPlacesStayExact) {
    // 0.5 is exact in binary, so at the largest allowed place count the result is "0." followed by
    // a 5 and 65534 zeros, 65537 bytes in all.
    const std::string s = embedded_en_gb_localiser().decimal_magnitude(kMaxDecimalPlaces, 0.5);
    EXPECT_EQ(s.size(), 2 + kMaxDecimalPlaces);
    EXPECT_TRUE(s.starts_with("0.5000"));
}

}  // namespace
}  // namespace zorvane::app::localisation
