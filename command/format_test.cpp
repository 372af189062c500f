/*
 * Checks that `format` writes each command form as its canonical text and that this text parses
 * back. Each table row pairs a built Command with the exact expected text. The first test also
 * marks the variant index of every row and fails for any of the kCommandFormCount forms that no
 * row covers. Further tests cover query filters and number rounding, quoting of stored texts that
 * would not lex as one word, overlay names, and the parse, format, parse round trip, which must
 * land on `canonical_form` of the typed command. The helpers only wrap nested aggregates so that
 * rows stay on a line or two.
 */
#include "command/format.hpp"

#include "command/parse.hpp"
#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zorvane::command {
namespace {

using test::entity;
using test::tile;
using test::word;
using T = TargetKind;

// One table row: `name` labels the SCOPED_TRACE, `command` is what gets formatted, and `text` is
// the exact output expected, byte for byte.
struct FormatCase {
    std::string_view name;
    Command command;
    std::string_view text;
};

// `pipeline` defaults to empty so a row can leave out the stages after `|`; `predicates` may be
// empty too, which formats as a bare family with no `where`.
Command query(T family, std::vector<Predicate> predicates, std::vector<Pipeline> pipeline = {}) {
    return Command{Command::Query{family, std::move(predicates), std::move(pipeline)}};
}
// One field comparison; the value is a PredicateValue, so the same helper serves numbers,
// percentages, texts and durations.
Predicate compare(std::string field, Comparison c, PredicateValue v) {
    return Predicate{Predicate::Compare{std::move(field), c, std::move(v)}};
}
// Wraps an action in Command::Setup, the outer layer of every "setup ..." text.
Command setup(SetupAction a) { return Command{Command::Setup{std::move(a)}}; }
// Nests the rival action two levels deep (RivalAction in SetupAction::Rival in Setup), which is
// how "setup rival ..." is represented.
Command rival(RivalAction a) { return setup(SetupAction{SetupAction::Rival{std::move(a)}}); }

// Rows to note: upgrade kinds 0 and 7 both print "unknown"; mark corners are printed in the order
// given, not sorted; "time 4x" drops the decimals of a whole rate; save and load always quote
// their name, even a plain word or an empty one; and a settings value is lower-cased ("HIGH"
// becomes "high").
TEST(Format, EveryFormHasItsCanonicalText) {
    const std::vector<FormatCase> cases = {
        {"inspect", Command{Command::Inspect{entity(T::Predator, "3")}}, "inspect predator 3"},
        {"follow", Command{Command::Follow{entity(T::Queen, "1:2")}}, "follow queen 1:2"},
        {"relocate", Command{Command::Relocate{entity(T::Brood, "17"), 10, 12}}, "relocate brood 17 10,12"},
        {"acts", Command{Command::Acts{}}, "acts"},
        {"log", Command{Command::Log{}}, "log"},
        {"charts", Command{Command::Charts{}}, "charts"},
        {"charts span", Command{Command::Charts{ChartSpan::Months}}, "charts months"},
        {"query", query(T::Brood, {}, {Pipeline{Pipeline::Group{"stage"}}}), "query brood | group stage"},
        {"watch", Command{Command::Watch{WatchTarget{WatchTarget::Field{"carbon-dioxide"}}}},
            "watch carbon-dioxide"},
        {"unwatch", Command{Command::Unwatch{WatchTarget{WatchTarget::Entity{Target::Entity{T::Item, "5"}}}}},
            "unwatch item 5"},
        {"overlay", Command{Command::Overlay{1}}, "overlay temperature"},
        {"mark clear", Command{Command::Mark{true, 0, 0, 0, 0}}, "mark clear"},
        {"mark keeps the corners as typed", Command{Command::Mark{false, 9, 2, 3, 7}},
            "mark excavate rect 9,2 3,7"},
        {"food", Command{Command::Food{false, 281, 94}}, "food 281,94"},
        {"food insect", Command{Command::Food{true, 1, 2}}, "food 1,2 insect"},
        {"tile", Command{Command::Tile{protocol::TileMaterial::Tunnel, 120, 80}}, "tile tunnel 120,80"},
        {"tile rect", Command{Command::TileRect{protocol::TileMaterial::Water, 9, 9, 1, 1}},
            "tile water rect 9,9 1,1"},
        {"weather", Command{Command::Weather{6}}, "weather cold-snap"},
        {"weather natural", Command{Command::Weather{0}}, "weather natural"},
        {"introduce predator",
            Command{Command::Introduce{
                Intervention{Intervention::Predator{protocol::PredatorKindView::WolfSpider, 120, 4}}}},
            "introduce predator wolf-spider 120,4"},
        {"introduce disease",
            Command{Command::Introduce{Intervention{Intervention::Disease{entity(T::Ant, "W-04F2")}}}},
            "introduce disease ant W-04F2"},
        {"introduce hazard", Command{Command::Introduce{Intervention{Intervention::Hazard{120, 80, 50}}}},
            "introduce hazard 120,80 50"},
        {"upgrade buy", Command{Command::Upgrade{false, 4, 0, 0}}, "upgrade buy time-lapse"},
        {"upgrade place", Command{Command::Upgrade{true, 3, 42, 76}}, "upgrade place humidifier 42,76"},
        {"upgrade kind 0", Command{Command::Upgrade{false, 0, 0, 0}}, "upgrade buy unknown"},
        {"upgrade kind 7", Command{Command::Upgrade{true, 7, 1, 2}}, "upgrade place unknown 1,2"},
        {"status", Command{Command::Status{}}, "status"},
        {"minimap", Command{Command::Minimap{}}, "minimap"},
        {"time half", Command{Command::Time{TimeRate{0.5f}}}, "time 0.5x"},
        {"time whole", Command{Command::Time{TimeRate{4.0f}}}, "time 4x"},
        {"advance", Command{Command::Advance{10}}, "advance 10"},
        {"colony list", Command{Command::Colony{ColonyAction{ColonyAction::List{}}}}, "colony list"},
        {"colony found", Command{Command::Colony{ColonyAction{ColonyAction::Found{42}}}}, "colony found 42"},
        {"colony introduce", Command{Command::Colony{ColonyAction{ColonyAction::Introduce{7}}}},
            "colony introduce 7"},
        {"colony switch", Command{Command::Colony{ColonyAction{ColonyAction::Switch{1}}}}, "colony switch 1"},
        {"colony add", Command{Command::Colony{ColonyAction{ColonyAction::Add{"Lasius-Niger", 128, 128}}}},
            "colony add Lasius-Niger 128,128"},
        {"why", Command{Command::Why{tile(1, 2), std::nullopt}}, "why tile 1,2"},
        {"why with outcome", Command{Command::Why{entity(T::Ant, "0:1"), "death"}}, "why ant 0:1 death"},
        {"explain", Command{Command::Explain{"42"}}, "explain 42"},
        {"pin", Command{Command::Pin{word("banana")}}, "pin banana"},
        {"unpin", Command{Command::Unpin{tile(3, 4)}}, "unpin tile 3,4"},
        {"pin cause", Command{Command::PinCause{42}}, "pin cause 42"},
        {"unpin cause", Command{Command::UnpinCause{42}}, "unpin cause 42"},
        {"help", Command{Command::Help{std::nullopt}}, "help"},
        {"help topic", Command{Command::Help{"Query"}}, "help Query"},
        {"save", Command{Command::Save{"founding-colony"}}, R"(save "founding-colony")"},
        {"save escapes", Command{Command::Save{"a\"b\\c"}}, R"(save "a\"b\\c")"},
        {"load", Command{Command::Load{""}}, R"(load "")"},
        {"settings", Command{Command::Settings{}}, "settings"},
        {"settings key", Command{Command::Settings{"screen", std::nullopt}}, "settings screen"},
        {"settings volume", Command{Command::Settings{"volume master", "80"}}, "settings volume master 80"},
        {"settings value folds case", Command{Command::Settings{"contrast", "HIGH"}},
            "settings contrast high"},
        {"setup show", setup(SetupAction{SetupAction::Show{}}), "setup show"},
        {"setup mode", setup(SetupAction{SetupAction::Mode{true}}), "setup mode sandbox"},
        {"setup species", setup(SetupAction{SetupAction::Species{"Formica"}}), "setup species Formica"},
        {"setup founding", setup(SetupAction{SetupAction::Founding{false}}), "setup founding established"},
        {"setup pacing", setup(SetupAction{SetupAction::Pacing{true}}), "setup pacing quickened"},
        {"setup time", setup(SetupAction{SetupAction::Time{1440}}), "setup time 1440"},
        {"setup time invented", setup(SetupAction{SetupAction::Time{std::nullopt}}), "setup time invented"},
        {"setup biome", setup(SetupAction{SetupAction::Biome{2}}), "setup biome woodland-edge"},
        {"setup map", setup(SetupAction{SetupAction::Map{0}}), "setup map small"},
        {"setup seed", setup(SetupAction{SetupAction::Seed{91}}), "setup seed 91"},
        {"setup nest", setup(SetupAction{SetupAction::Nest{128, 130}}), "setup nest 128,130"},
        {"setup rival list", rival(RivalAction{RivalAction::List{}}), "setup rival list"},
        {"setup rival add", rival(RivalAction{RivalAction::Add{"lasius-niger", 1, 2}}),
            "setup rival add lasius-niger 1,2"},
        {"setup rival move", rival(RivalAction{RivalAction::Move{0, 3, 4}}), "setup rival move 0 3,4"},
        {"setup rival remove", rival(RivalAction{RivalAction::Remove{2}}), "setup rival remove 2"},
        {"setup start", setup(SetupAction{SetupAction::Start{}}), "setup start"},
        {"setup wizard", setup(SetupAction{SetupAction::Wizard{}}), "setup wizard"},
        {"legend", Command{Command::Legend{LegendAction::Toggle}}, "legend"},
        {"legend show", Command{Command::Legend{LegendAction::Show}}, "legend show"},
        {"legend hide", Command{Command::Legend{LegendAction::Hide}}, "legend hide"},
        {"wiki", Command{Command::Wiki{std::nullopt}}, "wiki"},
        {"wiki topic", Command{Command::Wiki{"brood"}}, "wiki brood"},
    };
    // One flag per command form, indexed by the variant index. If a form is added to Command
    // without a row here, the final loop fails and names that form.
    std::vector<bool> seen(kCommandFormCount, false);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format(c.command), c.text);
        // `form.index()` is the position of the alternative in the command variant, so it
        // identifies which form this row covered.
        seen[c.command.form.index()] = true;
    }
    // Each form that no row reached is reported by its name from kCommandFormNames.
    for (std::size_t i = 0; i < kCommandFormCount; ++i) EXPECT_TRUE(seen[i]) << kCommandFormNames[i];
}

// Rows to note: Ant prints as the plural "ants", Corpse as "corpse"; a leading `alate` flag on the
// Item family prints as the "alates" family, and the flag itself is not written; numbers print
// with at most three decimals, so 0.0004 gives "0", 1.23456 gives "1.235" and 2.5 stays "2.5";
// infinity prints "inf"; texts are written bare when they form one word and quoted otherwise.
TEST(Format, QueriesPredicatesAndNumbers) {
    using C = Comparison;
    // The three lambdas shorten the PredicateValue alternatives used in the rows below.
    const auto percent = [](float v) { return PredicateValue{PredicateValue::Percent{v}}; };
    const auto number = [](float v) { return PredicateValue{PredicateValue::Number{v}}; };
    const auto text = [](std::string t) { return PredicateValue{PredicateValue::Text{std::move(t)}}; };
    const std::vector<FormatCase> cases = {
        {"two filters, two stages",
            query(T::Ant, {compare("energy", C::Less, percent(20)), compare("age", C::Greater, number(5))},
                {Pipeline{Pipeline::Sort{"energy"}}, Pipeline{Pipeline::Count{}}}),
            "query ants where energy < 20% and age > 5 | sort energy | count"},
        {"every comparison and stage",
            query(T::Predator,
                {compare("x", C::LessOrEqual, number(1)), compare("y", C::Equal, number(2)),
                    compare("id", C::GreaterOrEqual, number(3))},
                {Pipeline{Pipeline::Limit{20}}, Pipeline{Pipeline::Group{"kind"}},
                    Pipeline{Pipeline::Chart{}}, Pipeline{Pipeline::Pin{}}}),
            "query predator where x <= 1 and y = 2 and id >= 3 | limit 20 | group kind | chart | pin"},
        {"the alate flag first is the alates family", query(T::Item, {Predicate{Predicate::Flag{"alate"}}}),
            "query alates"},
        {"alates with a filter",
            query(T::Item, {Predicate{Predicate::Flag{"alate"}}, compare("x", C::Greater, number(3))}),
            "query alates where x > 3"},
        {"corpses", query(T::Corpse, {}), "query corpse"},
        {"three decimals at most", query(T::Ant, {compare("energy", C::Less, number(0.0004f))}),
            "query ants where energy < 0"},
        {"a half", query(T::Ant, {compare("energy", C::Less, number(2.5f))}),
            "query ants where energy < 2.5"},
        {"rounded", query(T::Ant, {compare("health", C::Less, number(1.23456f))}),
            "query ants where health < 1.235"},
        {"not finite",
            query(T::Ant, {compare("health", C::Less, number(std::numeric_limits<float>::infinity()))}),
            "query ants where health < inf"},
        {"text as stored", query(T::Brood, {compare("condition", C::Equal, text("Forager"))}),
            "query brood where condition = Forager"},
        {"text that is no single word is quoted",
            query(T::Brood, {compare("condition", C::Equal, text("a b"))}),
            R"(query brood where condition = "a b")"},
        {"a duration",
            query(T::Ant, {compare("age", C::Greater,
                              PredicateValue{PredicateValue::Duration{3, DurationUnit::Hour}})}),
            "query ants where age > 3 hour"},
    };
    // Only the formatted text is checked here; the round trip of such texts is covered by the last
    // test.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format(c.command), c.text);
    }
    // `name` gives the enumerator's own capitalised spelling, unlike the lower-case unit word the
    // formatter writes ("3 hour" above).
    EXPECT_EQ(name(DurationUnit::Minute), "Minute");
}

// Each stored text here would lex as something other than one word with the same bytes. For
// example, "1,2" lexes as word, comma, word; "5%" lexes as a word then a percent sign; a leading
// non-ASCII byte is refused outside quotes; and an empty text lexes as nothing. The formatter must
// quote each of them, and re-parsing must give back the exact command. A non-ASCII byte after an
// ASCII first byte stays part of a word, so "caf..." is left unquoted.
TEST(Format, StoredTextsThatAreNoSingleWordAreQuoted) {
    const std::vector<FormatCase> cases = {
        {"a bare word with a blank", Command{Command::Pin{word("ant 5")}}, R"(pin "ant 5")"},
        {"an id with a comma", Command{Command::Inspect{entity(T::Brood, "1,2")}}, R"(inspect brood "1,2")"},
        {"an empty id", Command{Command::Follow{entity(T::Ant, "")}}, R"(follow ant "")"},
        {"an outcome with a quote", Command{Command::Why{word("x"), "a\"b"}}, R"(why x "a\"b")"},
        {"an empty topic", Command{Command::Help{""}}, R"(help "")"},
        {"a topic starting with non-ASCII", Command{Command::Wiki{"\xC3\xA9t\xC3\xA9"}},
            "wiki \"\xC3\xA9t\xC3\xA9\""},
        {"non-ASCII after the first byte stays a word", Command{Command::Wiki{"caf\xC3\xA9"}},
            "wiki caf\xC3\xA9"},
        {"a species with a blank",
            Command{Command::Colony{ColonyAction{ColonyAction::Add{"lasius niger", 1, 2}}}},
            R"(colony add "lasius niger" 1,2)"},
        {"a record id with a pipe", Command{Command::Explain{"a|b"}}, R"(explain "a|b")"},
        {"a watched id with a percent sign",
            Command{Command::Watch{WatchTarget{WatchTarget::Metric{"energy", Target::Entity{T::Ant, "5%"}}}}},
            R"(watch ant "5%" energy)"},
        {"a setup species with a backslash", setup(SetupAction{SetupAction::Species{"a\\b c"}}),
            R"(setup species "a\\b c")"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = format(c.command);
        EXPECT_EQ(text, c.text);
        // The formatted text is parsed again; the ASSERT stops the row before `*again` is read
        // when parsing failed.
        const auto again = parse(text);
        ASSERT_TRUE(again) << ::testing::PrintToString(again.error());
        // Equality with the built command shows that quoting and escaping kept every byte of the
        // stored text.
        EXPECT_EQ(*again, c.command);
    }
}

// Every overlay choice from 0 through kOverlayNone, inclusive, must format to a name that parses
// back to the same choice; the two spot checks pin the text for choice 7 and for none.
TEST(Format, OverlayNamesParseBack) {
    for (std::uint8_t choice = 0; choice <= kOverlayNone; ++choice) {
        SCOPED_TRACE(static_cast<int>(choice));
        const Command overlay{Command::Overlay{choice}};
        const auto again = parse(format(overlay));
        ASSERT_TRUE(again) << ::testing::PrintToString(again.error());
        EXPECT_EQ(*again, overlay);
    }
    EXPECT_EQ(format(Command{Command::Overlay{7}}), "overlay pheromone-trail");
    EXPECT_EQ(format(Command{Command::Overlay{kOverlayNone}}), "overlay none");
}

// Canonical text changes a command only where the command language allows it: a settings value
// folds its case (it is matched without regard to case, but kept as typed), and numbers keep three
// decimals. Everything else parses back exactly.
TEST(Format, CanonicalTextParsesBackToTheCanonicalForm) {
    // One typed line, the text its parse formats to, and whether canonicalisation changed the
    // parsed command.
    struct RoundTripCase {
        std::string_view line;
        std::string_view canonical;
        bool changed;  // the canonical form differs from the parsed line
    };
    // Spelling alone is not a change: "Pheromone_Alarm" and "Volume Master" parse to the same
    // command as their canonical text. "scale" is rewritten to "text-scale" without counting as a
    // change, while its value "1.5E0" is lower-cased and does count. Rounding keeps the sign
    // ("-0.0001" gives "-0"), and NaN prints as "NaN" and counts as unchanged.
    const std::vector<RoundTripCase> cases = {
        {"overlay pheromone-trail", "overlay pheromone-trail", false},
        {"overlay Pheromone_Alarm", "overlay pheromone-alarm", false},
        {"query alates", "query alates", false},
        {"query alates where x > 3", "query alates where x > 3", false},
        {R"(pin "ant 5")", R"(pin "ant 5")", false},
        {R"(inspect brood "1,2")", R"(inspect brood "1,2")", false},
        {"settings contrast HIGH", "settings contrast high", true},
        {"settings Volume Master +7", "settings volume master +7", false},
        {"settings scale 1.5E0", "settings text-scale 1.5e0", true},
        {"query ants where energy < 0.0004", "query ants where energy < 0", true},
        {"query ants where energy < 12.34567%", "query ants where energy < 12.346%", true},
        {"query ants where energy < -0.0001", "query ants where energy < -0", true},
        {"query ants where energy < nan", "query ants where energy < NaN", false},
        {"time 1.23456x", "time 1.235x", true},
        {"time 0.5x", "time 0.5x", false},
    };
    // Per row: the typed line formats to the canonical text; that text parses; the result equals
    // canonical_form of the typed command; the change flag matches; and canonical_form leaves the
    // re-parsed command as it is.
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto typed = parse(c.line);
        ASSERT_TRUE(typed) << ::testing::PrintToString(typed.error());
        const std::string text = format(*typed);
        EXPECT_EQ(text, c.canonical);
        const auto again = parse(text);
        ASSERT_TRUE(again) << ::testing::PrintToString(again.error());
        EXPECT_EQ(*again, canonical_form(*typed));
        EXPECT_EQ(canonical_form(*typed) != *typed, c.changed);
        EXPECT_EQ(canonical_form(*again), *again);
    }
}

}  // namespace
}  // namespace zorvane::command
