/*
 * Checks the query card from command to card. Most cases parse a typed line against the small
 * CardFrame and compare the whole card: title, body, canonical text and severity. Other tests
 * build Query values directly, build frames of workers with chosen energies, or call the row
 * helpers from query_rows.hpp without a card. The row constants are the exact text each view of
 * the small frame renders to, so a change to a row template or to the frame shows up in many
 * expected bodies at once.
 */
#include "app/terminal/query_card.hpp"

#include "app/terminal/query_rows.hpp"
#include "app/testing/card_frame.hpp"
#include "command/command.hpp"
#include "command/format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::ResultSeverity;
using test::CardFrame;
using test::ExpectedCard;
using test::kNaN;
using test::worker;

// The embedded British English catalogue, given to the row helpers that are called here without a
// card context; its integer format is what turns counts into text such as 1,234.
const localisation::Localiser& en_gb() { return localisation::embedded_en_gb_localiser(); }

// The rows of the small frame, by view.
constexpr std::string_view kQueen =
    "1:0 colony=1 class=Queen Nurse Idle health=100% immune=90% bioburden=10% energy=88% hydration=50% "
    "boldness=0.25 lineage=3 age=12,345/100,000 food-memory=7 water-memory=9";
// Energy 15% makes this the only ant under an energy < 20% clause, and lineage 10 makes it the
// only match for lineage = 10.
constexpr std::string_view kForager =
    "2:17 colony=2 class=Forager Forager Searching the surface health=50% immune=50% bioburden=0% energy=15% "
    "hydration=100% boldness=0.50 lineage=10 age=50/1,000 food-memory=0 water-memory=0";
constexpr std::string_view kNurse =
    "1:2 colony=10 class=Nurse Nurse Feeding larva health=60% immune=50% bioburden=0% energy=20% "
    "hydration=100% boldness=0.50 lineage=3 age=60/1,000 food-memory=0 water-memory=0";
// The Guard and the Builder print energy as 0% and -0%, yet the cases expect both to fail energy
// >= 0 and to sort at opposite ends by energy; the case names put this down to NaN energies of
// opposite sign.
constexpr std::string_view kGuard =
    "1:3 colony=1 class=Guard Guard Idle health=75% immune=50% bioburden=-0% energy=0% hydration=100% "
    "boldness=0.50 lineage=2 age=70/1,000 food-memory=0 water-memory=0";
constexpr std::string_view kBuilder =
    "1:4 colony=2 class=Builder Builder Digging health=50% immune=50% bioburden=0% energy=-0% hydration=100% "
    "boldness=0.50 lineage=1234 age=80/1,000 food-memory=0 water-memory=0";

// Care debt prints as plain ticks and condition as a percentage, and a percentage clause reads
// these two fields differently.
constexpr std::string_view kBrood5 =
    "brood 5 colony=1 stage=Egg position=3,4 condition=88% care-debt=12t alate=no";
constexpr std::string_view kBrood7 =
    "brood 7 colony=10 stage=Larva position=0,1 condition=25% care-debt=60t alate=yes";
constexpr std::string_view kBrood9 =
    "brood 9 colony=2 stage=Pupa position=2,2 condition=50% care-debt=1234t alate=no";
constexpr std::string_view kBrood11 =
    "brood 11 colony=1 stage=Egg position=1,0 condition=10% care-debt=0t alate=no";

// A - stands for an absent quantity, lineage, claimant or origin; items with no lineage fail a
// lineage clause and sort first by lineage.
constexpr std::string_view kSeed =
    "item 3 kind=plant matter resource position=1,1 units=30 lineage=- claimant=2 origin=- decay=0%";
constexpr std::string_view kCorpse7 =
    "item 7 kind=corpse position=10,3 units=- lineage=- claimant=- origin=- decay=40%";
constexpr std::string_view kCorpse8 =
    "item 8 kind=corpse position=2,0 units=- lineage=- claimant=- origin=2 decay=25%";
constexpr std::string_view kAlateQueen =
    "item 12 kind=alate queen position=3,1 units=- lineage=3 claimant=- origin=- decay=0%";
constexpr std::string_view kAlateMale =
    "item 13 kind=alate male position=3,2 units=- lineage=4 claimant=- origin=- decay=0%";
constexpr std::string_view kHoneydew =
    "item 14 kind=aphid herd position=0,0 units=5 lineage=- claimant=10 origin=- decay=0%";
constexpr std::string_view kUpgrade =
    "item 15 kind=placed upgrade position=2,1 units=- lineage=- claimant=- origin=- decay=0%";

// Hit points print with grouping, so 1,234, while the id and position stay plain.
constexpr std::string_view kBeetle = "predator 2 kind=Ground Beetle position=4,0 hp=1,234 age=50t";
constexpr std::string_view kSpider = "predator 1 kind=Wolf Spider position=1,2 hp=5 age=10t";

// Joins rows with one newline between them and none at the end, which is the shape of every
// multi-row body.
std::string lines(std::initializer_list<std::string_view> rows) {
    std::string out;
    for (const std::string_view row : rows) {
        if (!out.empty()) out += '\n';
        out += row;
    }
    return out;
}

// One typed line and the card it must produce. canonical is the formatter's text, which can differ
// from the typed line: "query items" comes back as "query item".
struct QueryCase {
    std::string_view name;
    std::string_view line;
    std::string title;
    std::string body;
    std::string_view canonical;
    ResultSeverity severity = ResultSeverity::Informational;
};

// All cases in one call share a single small frame and context, so their expected bodies must
// agree with the same rows.
void run(const std::vector<QueryCase>& cases) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::expect_card(
            test::card_for(c.line, ctx), ExpectedCard{c.title, c.body, c.canonical, c.severity});
    }
}

// Worked numbers: 20% reads as 0.2, so only the Forager's 0.15 passes. age > 50% compares ages
// with 0.5 and all five pass, while age > 60 passes 12,345, 70 and 80, which is three ants. The
// and clause keeps the Forager (15%, 50%) and the Nurse (20%, 60%), but not the Queen, whose
// health is 100%.
TEST(QueryCard, AntFilters) {
    run({
        {"every ant in frame order", "query ants", "Ant query",
            lines({kQueen, kForager, kNurse, kGuard, kBuilder}), "query ants"},
        {"an ant percentage is a fraction", "query ants where energy < 20%", "Ant query", lines({kForager}),
            "query ants where energy < 20%"},
        {"every ant field divides by 100, ticks too", "query ants where age > 50% | count", "Ant query",
            "5 ants match", "query ants where age > 50% | count"},
        {"a number is compared as written", "query ants where age > 60 | count", "Ant query", "3 ants match",
            "query ants where age > 60 | count"},
        {"= matches a lineage exactly", "query ants where lineage = 3", "Ant query", lines({kQueen, kNurse}),
            "query ants where lineage = 3"},
        {"clauses are joined by and", "query ants where energy < 90% and health < 70%", "Ant query",
            lines({kForager, kNurse}), "query ants where energy < 90% and health < 70%"},
        {"a NaN energy fails every comparison", "query ants where energy >= 0 | count", "Ant query",
            "3 ants match", "query ants where energy >= 0 | count"},
        {"a text value is refused, not matched", "query ants where energy < low", "Command prevented",
            "`low` is not a number; energy compares with a number or a percentage, such as 20 or 20%",
            "query ants where energy < low", ResultSeverity::Error},
        {"a lifetime counter filters", "query ants where starving_ticks >= 1500", "Ant query",
            lines({kForager}), "query ants where starving_ticks >= 1500"},
    });
}

// Stage precedence: count beats group, group beats chart, class beats role in either order, and
// pin is ignored. Lineage and colony groups sort as numbers, so 2 comes before 10. A count of zero
// keeps the ant title and an empty chart still prints five zero lines, but an empty grouping gives
// the no-match card.
TEST(QueryCard, AntStagesAndTheirPrecedence) {
    run({
        {"count of all", "query ants | count", "Ant query", "5 ants match", "query ants | count"},
        {"count of none keeps the ant title", "query ants where energy > 2 | count", "Ant query",
            "0 ants match", "query ants where energy > 2 | count"},
        {"count of one", "query ants where lineage = 10 | count", "Ant query", "1 ant matches",
            "query ants where lineage = 10 | count"},
        {"roles by label bytes", "query ants | group role", "Ant query",
            "Builder: 1\nForager: 1\nGuard: 1\nNurse: 2", "query ants | group role"},
        {"classes by label bytes", "query ants | group class", "Ant query",
            "Builder: 1\nForager: 1\nGuard: 1\nNurse: 1\nQueen: 1", "query ants | group class"},
        {"lineages by number", "query ants | group lineage", "Ant query",
            "lineage 2: 1\nlineage 3: 2\nlineage 10: 1\nlineage 1234: 1", "query ants | group lineage"},
        {"colonies by number, not by text", "query ants | group colony", "Ant query",
            "colony 1: 2\ncolony 2: 2\ncolony 10: 1", "query ants | group colony"},
        {"energy chart: NaNs of both signs in the first line", "query ants | chart", "Ant query",
            "0-19%: 3\n20-39%: 1\n40-59%: 0\n60-79%: 0\n80-99%: 1", "query ants | chart"},
        {"role beats class", "query ants | group role | group class", "Ant query",
            "Builder: 1\nForager: 1\nGuard: 1\nNurse: 2", "query ants | group role | group class"},
        {"class beats role whatever the order", "query ants | group class | group role", "Ant query",
            "Builder: 1\nForager: 1\nGuard: 1\nNurse: 2", "query ants | group class | group role"},
        {"count beats grouping", "query ants | count | group role", "Ant query", "5 ants match",
            "query ants | count | group role"},
        {"grouping beats the chart", "query ants | chart | group colony", "Ant query",
            "colony 1: 2\ncolony 2: 2\ncolony 10: 1", "query ants | chart | group colony"},
        {"an empty grouping is no match", "query ants where energy > 2 | group role", "No matches",
            "The colony has no ants matching your query", "query ants where energy > 2 | group role"},
        {"an empty chart still has five lines", "query ants where energy > 2 | chart", "Ant query",
            "0-19%: 0\n20-39%: 0\n40-59%: 0\n60-79%: 0\n80-99%: 0", "query ants where energy > 2 | chart"},
        {"a pin stage changes nothing here", "query ants where lineage = 10 | pin", "Ant query",
            lines({kForager}), "query ants where lineage = 10 | pin"},
    });
}

// Sorting is ascending and stable. By health, the Forager and Builder tie at 50% and keep frame
// order, then come 60%, 75% and 100%. By lineage the order is 2, 3, 3, 10, 1234, with the Queen
// staying ahead of the Nurse. A limit applies after the sort whatever order the stages are written
// in.
TEST(QueryCard, AntSortAndLimit) {
    run({
        {"equal keys keep frame order", "query ants | sort health", "Ant query",
            lines({kForager, kBuilder, kNurse, kGuard, kQueen}), "query ants | sort health"},
        {"energy in total order: -NaN first, +NaN last", "query ants | sort energy", "Ant query",
            lines({kBuilder, kForager, kNurse, kQueen, kGuard}), "query ants | sort energy"},
        {"sort comes before the limit", "query ants | limit 2 | sort health", "Ant query",
            lines({kForager, kBuilder}), "query ants | limit 2 | sort health"},
        {"the last limit wins", "query ants | limit 1 | limit 3", "Ant query",
            lines({kQueen, kForager, kNurse}), "query ants | limit 1 | limit 3"},
        {"the last sort wins", "query ants | sort health | sort lineage", "Ant query",
            lines({kGuard, kQueen, kNurse, kForager, kBuilder}), "query ants | sort health | sort lineage"},
        {"a counter sorts numerically", "query ants | sort starving_ticks | limit 1", "Ant query",
            lines({kQueen}), "query ants | sort starving_ticks | limit 1"},
    });
}

// Whether a percentage is a fraction depends on the field. condition and decay read 50% as 0.5,
// while care_debt and quantity compare with 50 or 25: care debts 60 and 1234 pass > 50%, and only
// the seed's 30 units pass >= 25%. Predator health compares hit points, so only the spider's 5 is
// below 10%. Brood colonies group as text: 1, 10, 2.
TEST(QueryCard, OtherFamilies) {
    run({
        {"brood care debt compares with the percentage as written", "query brood where care_debt > 50%",
            "Brood query", lines({kBrood7, kBrood9}), "query brood where care_debt > 50%"},
        {"brood condition takes the percentage as a fraction", "query brood where condition < 50%",
            "Brood query", lines({kBrood7, kBrood11}), "query brood where condition < 50%"},
        {"brood colonies group as text", "query brood | group colony", "Brood query", "1: 2\n10: 1\n2: 1",
            "query brood | group colony"},
        {"the last brood group wins", "query brood | group stage | group colony", "Brood query",
            "1: 2\n10: 1\n2: 1", "query brood | group stage | group colony"},
        {"brood alate groups", "query brood | group alate", "Brood query", "no: 3\nyes: 1",
            "query brood | group alate"},
        {"brood sort keeps frame order on ties", "query brood | sort colony", "Brood query",
            lines({kBrood5, kBrood11, kBrood9, kBrood7}), "query brood | sort colony"},
        {"one brood entry", "query brood where id = 7 | count", "Brood query", "1 match among brood",
            "query brood where id = 7 | count"},
        {"no brood", "query brood where condition > 2", "No matches",
            "The world has no brood matching your query", "query brood where condition > 2"},
        {"a word is refused in every family", "query brood where condition > weak", "Command prevented",
            "`weak` is not a number; condition compares with a number or a percentage, such as 20 or 20%",
            "query brood where condition > weak", ResultSeverity::Error},
        {"item decay takes the percentage as a fraction", "query items where decay >= 25%", "Item query",
            lines({kCorpse7, kCorpse8}), "query item where decay >= 25%"},
        {"item quantity compares with the percentage as written", "query item where quantity >= 25%",
            "Item query", lines({kSeed}), "query item where quantity >= 25%"},
        {"items without a lineage fail a lineage clause", "query items where lineage > 0", "Item query",
            lines({kAlateQueen, kAlateMale}), "query item where lineage > 0"},
        {"items without a lineage sort first", "query item | sort lineage", "Item query",
            lines({kSeed, kCorpse7, kCorpse8, kHoneydew, kUpgrade, kAlateQueen, kAlateMale}),
            "query item | sort lineage"},
        {"an absent boldness sorts as -inf", "query item | sort boldness | limit 7", "Item query",
            lines({kSeed, kCorpse7, kCorpse8, kAlateMale, kHoneydew, kUpgrade, kAlateQueen}),
            "query item | sort boldness | limit 7"},
        {"alates are items", "query alates", "Item query", lines({kAlateQueen, kAlateMale}), "query alates"},
        {"food is seeds, insects and honeydew", "query food", "Food query", lines({kSeed, kHoneydew}),
            "query food"},
        {"corpses", "query corpses", "Corpse query", lines({kCorpse7, kCorpse8}), "query corpse"},
        {"corpse count", "query corpses | count", "Corpse query", "2 matches among corpses",
            "query corpse | count"},
        {"no origin groups as - before the digits", "query items | group origin", "Item query", "-: 6\n2: 1",
            "query item | group origin"},
        {"item kinds by label bytes", "query item | group kind", "Item query",
            "alate male: 1\nalate queen: 1\naphid herd: 1\ncorpse: 2\nplaced upgrade: 1\nplant matter "
            "resource: "
            "1",
            "query item | group kind"},
        {"no food", "query food where id > 100", "No matches",
            "The world has no food objects matching your query", "query food where id > 100"},
        {"predator health is hit points", "query predators where health < 10%", "Predator query",
            lines({kSpider}), "query predator where health < 10%"},
        {"predator kinds", "query predators | group kind", "Predator query",
            "Ground Beetle: 1\nWolf Spider: 1", "query predator | group kind"},
        {"predators by id", "query predators | sort id", "Predator query", lines({kSpider, kBeetle}),
            "query predator | sort id"},
    });
}

// Commands the parser never makes, evaluated all the same.
TEST(QueryCard, CommandsOnlyOtherProducersMake) {
    using command::Pipeline;
    using command::Predicate;
    using command::PredicateValue;
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    // Builds Query values directly, without the parser, so the card meets fields, flags, values
    // and stages the grammar does not produce.
    const auto query = [](command::TargetKind family, std::vector<Predicate> where,
                           std::vector<Pipeline> stages) {
        return command::Command::Query{family, std::move(where), std::move(stages)};
    };
    // A single comparison clause; the field string is passed through unchanged, so case and
    // emptiness reach the card as given.
    const auto compare = [](std::string field, command::Comparison c, PredicateValue v) {
        return Predicate{Predicate::Compare{std::move(field), c, std::move(v)}};
    };
    const auto number = [](float v) { return PredicateValue{PredicateValue::Number{v}}; };
    struct Case {
        std::string_view name;
        command::Command::Query query;
        std::string title;
        std::string body;
        ResultSeverity severity = ResultSeverity::Informational;
    };
    // Each case pins a fallback rather than an error. Unknown or empty fields, durations, flags on
    // ants and flags other than alate all make a clause false. An unknown sort falls back to
    // energy for ants and to id for brood. An unknown brood group counts everything under other,
    // while an unknown ant group is dropped. A chart on items is ignored.
    const std::vector<Case> cases{
        {"a chamber query is unavailable", query(command::TargetKind::Chamber, {}, {}), "Query unavailable",
            "Query supports ants, brood, food, predators, items and corpses. Chambers and aggregate "
            "selections "
            "have no stable snapshot rows.",
            ResultSeverity::Warning},
        {"so is a queen query", query(command::TargetKind::Queen, {}, {}), "Query unavailable",
            "Query supports ants, brood, food, predators, items and corpses. Chambers and aggregate "
            "selections "
            "have no stable snapshot rows.",
            ResultSeverity::Warning},
        {"field names are compared lower-cased",
            query(command::TargetKind::Ant, {compare("LINEAGE", command::Comparison::Equal, number(10.0f))},
                {}),
            "Ant query", std::string(kForager)},
        {"an unknown field is false",
            query(command::TargetKind::Ant, {compare("speed", command::Comparison::Less, number(9.0f))}, {}),
            "No matches", "The colony has no ants matching your query"},
        {"an empty field is false",
            query(command::TargetKind::Ant, {compare("", command::Comparison::Less, number(9.0f))}, {}),
            "No matches", "The colony has no ants matching your query"},
        {"a duration is false",
            query(command::TargetKind::Ant,
                {compare("age", command::Comparison::Greater,
                    PredicateValue{PredicateValue::Duration{1, command::DurationUnit::Tick}})},
                {}),
            "No matches", "The colony has no ants matching your query"},
        {"a flag on ants is false",
            query(command::TargetKind::Ant, {Predicate{Predicate::Flag{"alate"}}}, {}), "No matches",
            "The colony has no ants matching your query"},
        {"a flag other than alate is false",
            query(command::TargetKind::Item, {Predicate{Predicate::Flag{"food"}}}, {}), "No matches",
            "The world has no items matching your query"},
        {"the alate flag ignores case",
            query(command::TargetKind::Item, {Predicate{Predicate::Flag{"ALATE"}}}, {}), "Item query",
            lines({kAlateQueen, kAlateMale})},
        {"an unsortable ant field sorts by energy",
            query(command::TargetKind::Ant, {}, {Pipeline{Pipeline::Sort{"lifespan"}}}), "Ant query",
            lines({kBuilder, kForager, kNurse, kQueen, kGuard})},
        {"an unknown sort field of brood sorts by id",
            query(command::TargetKind::Brood, {}, {Pipeline{Pipeline::Sort{"stage"}}}), "Brood query",
            lines({kBrood5, kBrood7, kBrood9, kBrood11})},
        {"an unknown brood group is other",
            query(command::TargetKind::Brood, {}, {Pipeline{Pipeline::Group{"kind"}}}), "Brood query",
            "other: 4"},
        {"an unknown ant group is ignored",
            query(command::TargetKind::Ant, {},
                {Pipeline{Pipeline::Group{"stage"}}, Pipeline{Pipeline::Limit{1}}}),
            "Ant query", std::string(kQueen)},
        {"group names ignore case",
            query(command::TargetKind::Predator, {}, {Pipeline{Pipeline::Group{"KIND"}}}), "Predator query",
            "Ground Beetle: 1\nWolf Spider: 1"},
        {"a chart on items is ignored", query(command::TargetKind::Food, {}, {Pipeline{Pipeline::Chart{}}}),
            "Food query", lines({kSeed, kHoneydew})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const terminal_ui::ResultCard card = query_card(c.query, ctx);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.body, c.body);
        // With no typed line, the expected canonical text is whatever the formatter makes of the
        // same Query.
        EXPECT_EQ(card.canonical, command::format(command::Command{c.query}));
        EXPECT_EQ(card.severity, c.severity);
    }
}

// Energies near 0.5 against "= 0.5": within one single-precision epsilon only.
TEST(QueryCard, EqualityToleranceIsOneEpsilon) {
    const float half = 0.5f;
    const float just_in = std::bit_cast<float>(std::bit_cast<std::uint32_t>(half) + 1);   // 0.5 + 2^-24
    const float edge = half + 1.1920929e-7f;                                              // 0.5 + 2^-23
    const float just_out = std::bit_cast<float>(std::bit_cast<std::uint32_t>(edge) + 1);  // beyond it
    // 1.1920929e-7 is the single-precision epsilon, 2^-23. The expected count of 4 keeps half,
    // half plus or minus one epsilon, and the one-step value just above half; only just_out, the
    // next float beyond half plus epsilon, is left out.
    const auto frame = test::frame_of({worker(1, 0, 1, half), worker(1, 1, 1, just_in), worker(1, 2, 1, edge),
        worker(1, 3, 1, just_out), worker(1, 4, 1, 0.5f - 1.1920929e-7f)});
    const CardContext ctx = test::context_of(frame);
    const auto card = test::card_for("query ants where energy = 0.5 | count", ctx);
    EXPECT_EQ(card.body, "4 ants match");
}

TEST(QueryCard, RowLimitIsTwentyByDefaultAndAtMost128) {
    std::vector<protocol::AntView> ants;
    // 200 identical workers, more than both the default of 20 rows and the cap of 128.
    for (std::uint32_t i = 0; i < 200; ++i) ants.push_back(worker(1, i, 1, 0.5f));
    const auto frame = test::frame_of(std::move(ants));
    const CardContext ctx = test::context_of(frame);
    struct Case {
        std::string_view line;
        std::size_t rows;
        std::string_view last_row_start;
    };
    // limit 500 is clamped to 128, the same result as limit 128, and limit 3 lists exactly three
    // rows.
    for (const Case& c : {Case{"query ants", 20, "1:19 "}, Case{"query ants | limit 500", 128, "1:127 "},
             Case{"query ants | limit 128", 128, "1:127 "}, Case{"query ants | limit 3", 3, "1:2 "}}) {
        SCOPED_TRACE(c.line);
        const std::string body = test::card_for(c.line, ctx).body;
        // A body of n rows holds n - 1 newlines, so the newline count plus one is the row count.
        EXPECT_EQ(std::count(body.begin(), body.end(), '\n') + 1, static_cast<std::ptrdiff_t>(c.rows));
        EXPECT_TRUE(body.starts_with("1:0 colony=1 "));
        // The text after the final newline starts the last row; its id prefix shows the rows stay
        // in frame order from 1:0.
        EXPECT_EQ(body.substr(body.rfind('\n') + 1, c.last_row_start.size()), c.last_row_start);
    }
    // A count is not bounded by the row limit.
    EXPECT_EQ(test::card_for("query ants | limit 5 | count", ctx).body, "200 ants match");
}

TEST(QueryRows, EnergyBuckets) {
    // Stepping the bit pattern of the positive 0.2f down by one gives the next float below it.
    const float next_below_fifth = std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.2f) - 1);
    const auto frame = test::frame_of({
        worker(1, 0, 1, 0.2f),                                     // 0.2 × 5 = 1: the second line
        worker(1, 1, 1, next_below_fifth),                         // just under: the first
        worker(1, 2, 1, 1.0f),                                     // clamped to 0.999: the fifth
        worker(1, 3, 1, 7.5f),                                     // the fifth
        worker(1, 4, 1, std::numeric_limits<float>::infinity()),   // the fifth
        worker(1, 5, 1, -0.5f),                                    // the first
        worker(1, 6, 1, -std::numeric_limits<float>::infinity()),  // the first
        worker(1, 7, 1, kNaN),                                     // the first
        worker(1, 8, 1, -kNaN),                                    // the first
        worker(1, 9, 1, 0.6f),                                     // the fourth
    });
    // Tally: the first line gets 5 (just under 0.2, -0.5, -inf and both NaNs), the second 1, the
    // fourth 1 (0.6 × 5 = 3), and the fifth 3 (1.0, 7.5 and inf, all clamped to 0.999).
    EXPECT_EQ(
        energy_chart(frame.ants.span(), en_gb()), "0-19%: 5\n20-39%: 1\n40-59%: 0\n60-79%: 1\n80-99%: 3");
}

TEST(QueryRows, GroupedCountsAreGroupedIntegersButNumbersArePlain) {
    std::vector<protocol::AntView> ants;
    // 1,234 workers share colony 1234 and one has colony 7; lineage is copied from colony so both
    // groupings see the same numbers.
    for (std::uint32_t i = 0; i < 1'234; ++i) ants.push_back(worker(1, i, 1'234, 0.5f));
    ants.push_back(worker(1, 1'234, 7, 0.5f));
    for (auto& a : ants) a.lineage_id = a.colony_id;
    const auto frame = test::frame_of(std::move(ants));
    // The group number is plain (1234) while its count is grouped (1,234), and 7 sorts before 1234
    // as a number.
    EXPECT_EQ(grouped_ant_colonies(frame.ants.span(), en_gb()), "colony 7: 1\ncolony 1234: 1,234");
    EXPECT_EQ(grouped_ant_lineages(frame.ants.span(), en_gb()), "lineage 7: 1\nlineage 1234: 1,234");
    // Called with frame.ants itself rather than its span; every worker is a Nurse. An empty span
    // gives an empty string, with no lines.
    EXPECT_EQ(grouped_ant_classes(frame.ants, en_gb()), "Nurse: 1,235");
    EXPECT_EQ(grouped_ant_classes(std::span<const protocol::AntView>(), en_gb()), "");
}

TEST(QueryRows, TotalOrderKeys) {
    const float values[] = {-kNaN, -std::numeric_limits<float>::infinity(), -1.0f,
        -std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f, std::numeric_limits<float>::denorm_min(),
        1.0f, std::numeric_limits<float>::infinity(), kNaN};
    // Each value's key must be strictly below the next one's, across both NaN signs, both
    // infinities, denormals and both zeros.
    for (std::size_t i = 1; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(total_order_key(values[i - 1]), total_order_key(values[i]));
    }
}

TEST(QueryCardDeathTest, AViewEnumerationOutsideItsTableIsFatal) {
    auto ant = worker(1, 0, 1, 0.5f);
    // The test expects role value 9 to make grouping stop the program with exit code 101 and the
    // table message.
    ant.role = static_cast<protocol::AntRole>(9);
    const auto frame = test::frame_of({ant});
    EXPECT_EXIT((void)grouped_ant_roles(frame.ants.span(), en_gb()), ::testing::ExitedWithCode(101),
        "a frame view holds an enumeration value outside its table");
}

}  // namespace
}  // namespace zorvane::app::terminal
