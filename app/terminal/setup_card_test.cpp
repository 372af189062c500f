/*
 * Drives setup_card through parsed command lines, with SetupBench holding what a bridge would keep
 * between lines: the pending setup, a fixed clock and the world-commands flag. The table test runs
 * each case's preparatory lines on a fresh bench, then checks the answered card and compares the
 * bench's pending setup with one that setup_of rebuilds from a Pending description. Other tests
 * check that unrelated commands are declined, that `setup start` requests the default or edited
 * world, that a start is blocked while world commands are queued, how `colony add` is routed, and
 * fixed rival seeds. The bench's pending optional is passed by reference, so setup_card writes its
 * stored edits straight into it.
 */
#include "app/terminal/setup_card.hpp"

#include "app/localisation/localiser.hpp"
#include "app/testing/card_frame.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"
#include "sim/world/setup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;
using test::ExpectedCard;

// A Real-mode edit made at 13:45 on local day 100: floor(100 × 360 / 365) × 14,400 + 13 × 600 + 45 × 10.
constexpr std::uint64_t kRealStart = 1'419'450;
// Equals the seed the default setup shows on its Seed line; the rival helper and the seed test
// pass it to rival_colony_seed, so expected rival seeds follow the default world.
constexpr std::uint64_t kDefaultSeed = 6'507'510'516'989'969'665u;  // 0x5A4F5256414E4501

// What a bridge keeps for the setup card between lines.
struct SetupBench {
    // Absent at first, like a new bridge. setup_card holds a reference to it through
    // SetupCardInputs, so an accepted edit is written here and each case reads it back afterwards.
    std::optional<sim::WorldSetup> pending;
    // Only `setup mode real` is shown reading this clock: cases that switch to Real expect start =
    // kRealStart, while a founding edit on a new bridge keeps the default invented start.
    FixedSetupClock clock{kRealStart};
    // Copied into every SetupCardInputs that submit builds; only the start-blocking test sets it.
    bool world_commands_pending = false;

    // Returns setup_card's raw outcome. A line that fails to parse is recorded as a test failure,
    // so a nullopt with no failure means the card declined the command.
    std::optional<SetupCardOutcome> submit(std::string_view line) {
        const auto parsed = command::parse(line);
        if (!parsed) {
            ADD_FAILURE() << "does not parse: " << line;
            return std::nullopt;
        }
        // The inputs are rebuilt on every call from the bench's members and the embedded en-GB
        // localiser, so a change to world_commands_pending between lines takes effect on the next
        // one.
        return setup_card(
            *parsed, {pending, clock, localisation::embedded_en_gb_localiser(), world_commands_pending});
    }

    // Unwraps a ResultCard. A decline or a WorldStartRequest is recorded as a failure, and an
    // empty card is returned so the caller's checks still run.
    ResultCard card(std::string_view line) {
        const auto out = submit(line);
        if (!out) {
            ADD_FAILURE() << "the setup card declined: " << line;
            return {};
        }
        if (const auto* card = std::get_if<ResultCard>(&out->answer)) return *card;
        ADD_FAILURE() << "asked for a world start: " << line;
        return {};
    }
};

// The expected rival at depth 40 with a seed derived from the id and world seed. For example,
// rival(2, kDefaultSeed, 300) equals the literal that the first rival-add case spells out,
// 10,057,241,408,304,524,668.
sim::ColonySetup rival(std::uint32_t id, std::uint64_t world_seed, std::uint16_t x) {
    return {sim::ColonyId{id}, sim::SpeciesId::LasiusNiger, rival_colony_seed(id, world_seed), {x, 40}, true};
}

// The pending setup a case expects afterwards: nothing stored, or the default setup with the
// changes a case names; a member a case leaves out keeps the default's value.
struct Pending {
    // False means the case expects no pending setup at all; every other member is then ignored.
    bool stored = true;
    bool nest_100 = false;  // the player's nest at column 100 (nest_100 below)
    std::optional<sim::WorldMode> mode{};
    std::optional<sim::BroodPacing> pacing{};
    std::optional<std::uint64_t> start{};
    std::optional<std::uint64_t> seed{};  // the world's, and with it the player colony's
    std::optional<bool> established{};
    std::optional<sim::Biome> biome{};
    std::optional<sim::MapSize> map{};
    // Not optional: setup_of always copies it, so leaving it out means the case expects no rivals.
    std::vector<sim::ColonySetup> rivals{};
};
// Expected by read-only actions, and by refusals made on a new bridge, because neither stores
// anything.
const Pending kNothingStored{.stored = false};

// One row of the table: the lines to run first, the line under test, its expected card, and the
// pending setup expected afterwards.
struct SetupCase {
    std::string_view name;
    std::vector<std::string_view> before;  // lines that must each succeed first
    std::string_view line;
    ExpectedCard card;
    Pending pending;
};

// The default seed puts the player's nest at column 250 and derives the wetland biome.
constexpr std::string_view kDefaultSummary =
    "Mode: Real\n"
    "Seed: 6507510516989969665\n"
    "Colony: Black garden ant at (250,40)\n"
    "Founding: established\n"
    "Rivals: none\n"
    "Brood pacing: natural\n"
    "Start: invented\n"
    "Landscape: Wetland (derived from the seed)\n"
    "Map: Standard (554 by 312)\n"
    "Weather: natural, following the real calendar";

// The default with the player's nest at column 100, clear of every rival column used below.
sim::WorldSetup nest_100() {
    sim::WorldSetup s = default_world_setup();
    // Only the column changes; depth 40 is kept. The nearest rival column used in the cases is
    // 160, which is 60 columns away and clear of the 27-column spacing that the too-close case
    // rejects.
    s.colony.nest = {100, 40};
    return s;
}

// Starts from the default, or the column-100 variant, and overrides only the members the case
// names, so a case lists just what it expects to differ.
std::optional<sim::WorldSetup> setup_of(const Pending& p) {
    if (!p.stored) return std::nullopt;
    sim::WorldSetup s = p.nest_100 ? nest_100() : default_world_setup();
    if (p.mode) s.mode = *p.mode;
    if (p.pacing) s.brood_pacing = *p.pacing;
    if (p.start) s.start = *p.start;
    // Sets the player colony's seed and the world seed together. Rival seeds are not re-derived
    // here: cases list their rivals with the seed they expect, such as rival(2, 7, 200) after
    // `setup seed 7`.
    if (p.seed) s.seed = s.colony.seed = *p.seed;
    if (p.established) s.colony.established = *p.established;
    if (p.biome) s.biome = *p.biome;
    if (p.map) s.map_size = *p.map;
    s.rivals = p.rivals;
    return s;
}

// Every line, after the lines before it have each succeeded, answers its card and leaves the
// pending setup as the case says.
TEST(SetupCard, EachLineAnswersItsCardAndLeavesItsPendingSetup) {
    // The array size must equal the number of rows: more rows do not compile, and fewer would
    // leave value-initialised cases with an empty line at the end. Groups run in order: read-only
    // actions, accepted edits, then refusals. For instance, removing index 1 from rivals 2, 3 and
    // 4 lets the next add reuse id 3 and append it last.
    const std::array<SetupCase, 39> cases{{
        // Read-only actions answer from the pending setup and store nothing.
        {"show on a new bridge", {}, "setup show", {"Current setup", kDefaultSummary, "setup show"},
            kNothingStored},
        {"rival list on a new bridge", {}, "setup rival list",
            {"Rival colonies", "0 rivals", "setup rival list"}, kNothingStored},
        {"wizard", {}, "setup wizard",
            {"Setup wizard opened", "Step through the wizard to configure your world", "setup wizard"},
            kNothingStored},
        {"rival list in list order",
            {"setup nest 100,40", "setup rival add lasius-niger 300,40",
                "setup rival add lasius-niger 200,40"},
            "setup rival list",
            {"Rival colonies", "0 Black garden ant at (300,40)\n1 Black garden ant at (200,40)",
                "setup rival list"},
            {.nest_100 = true, .rivals = {rival(2, kDefaultSeed, 300), rival(3, kDefaultSeed, 200)}}},
        {"show of an edited setup",
            {"setup mode sandbox", "setup seed 7", "setup nest 100,40", "setup founding claustral",
                "setup rival add lasius-niger 200,40", "setup rival add lasius-niger 300,40",
                "setup time 1440", "setup biome wetland", "setup map medium"},
            "setup show",
            {"Current setup",
                "Mode: Sandbox\n"
                "Seed: 7\n"
                "Colony: Black garden ant at (100,40)\n"
                "Founding: claustral\n"
                "Rivals: Black garden ant at (200,40), Black garden ant at (300,40)\n"
                "Brood pacing: quickened\n"
                "Start: tick 1,440\n"
                "Landscape: Wetland\n"
                "Map: Medium (400 by 225)\n"
                "Weather: open to change in Sandbox",
                "setup show"},
            {.nest_100 = true,
                .mode = sim::WorldMode::Sandbox,
                .pacing = sim::BroodPacing::Quickened,
                .start = 1'440,
                .seed = 7,
                .established = false,
                .biome = sim::Biome::Wetland,
                .map = sim::MapSize::Medium,
                .rivals = {rival(2, 7, 200), rival(3, 7, 300)}}},
        // Each edit succeeds on a copy and is stored.
        {"mode sandbox also quickens brood and invents the start", {}, "setup mode sandbox",
            {"Setup mode set",
                "The next world starts in Sandbox mode, with time, weather and rate open to change and "
                "quickened "
                "brood.",
                "setup mode sandbox", ResultSeverity::Success},
            {.mode = sim::WorldMode::Sandbox, .pacing = sim::BroodPacing::Quickened}},
        {"mode real takes the local start and natural brood", {"setup mode sandbox", "setup time 99"},
            "setup mode real",
            {"Setup mode set",
                "The next world starts in Real mode, with its recorded calendar, natural weather and a 1x "
                "rate.",
                "setup mode real", ResultSeverity::Success},
            {.start = kRealStart}},
        {"species", {}, "setup species lasius-niger",
            {"Species set", "The colony species is lasius-niger.", "setup species lasius-niger",
                ResultSeverity::Success},
            {}},
        {"founding claustral clears established", {}, "setup founding claustral",
            {"Founding set", "The colony starts claustral: a lone queen raises her first workers.",
                "setup founding claustral", ResultSeverity::Success},
            {.established = false}},
        {"founding established", {"setup founding claustral"}, "setup founding established",
            {"Founding set", "The colony starts established, with workers already at the queen's side.",
                "setup founding established", ResultSeverity::Success},
            {}},
        {"pacing on a new bridge edits the default Real setup", {}, "setup pacing quickened",
            {"Brood pacing set", "Brood develops at a quickened pace.", "setup pacing quickened",
                ResultSeverity::Success},
            {.pacing = sim::BroodPacing::Quickened}},
        {"pacing real in Sandbox", {"setup mode sandbox"}, "setup pacing real",
            {"Brood pacing set", "Brood develops at its natural pace.", "setup pacing real",
                ResultSeverity::Success},
            {.mode = sim::WorldMode::Sandbox}},
        {"time on a new bridge edits the default Real setup", {}, "setup time 1440",
            {"Start time set", "The world starts at tick 1440.", "setup time 1440", ResultSeverity::Success},
            {.start = 1'440}},
        {"time invented stores 0", {"setup mode sandbox", "setup time 1440"}, "setup time invented",
            {"Start time set", "The world starts at an invented time of day and year.", "setup time invented",
                ResultSeverity::Success},
            {.mode = sim::WorldMode::Sandbox, .pacing = sim::BroodPacing::Quickened}},
        {"time 0 reads as invented", {"setup mode sandbox", "setup time 1440"}, "setup time 0",
            {"Start time set", "The world starts at an invented time of day and year.", "setup time 0",
                ResultSeverity::Success},
            {.mode = sim::WorldMode::Sandbox, .pacing = sim::BroodPacing::Quickened}},
        {"biome meadow", {}, "setup biome meadow",
            {"Landscape set", "The landscape is meadow.", "setup biome meadow", ResultSeverity::Success},
            {.biome = sim::Biome::Meadow}},
        {"biome sandy heath", {}, "setup biome sandy-heath",
            {"Landscape set", "The landscape is sandy heath.", "setup biome sandy-heath",
                ResultSeverity::Success},
            {.biome = sim::Biome::SandyHeath}},
        {"biome seed clears a chosen biome", {"setup biome woodland-edge"}, "setup biome seed",
            {"Landscape set", "The landscape follows the world seed.", "setup biome seed",
                ResultSeverity::Success},
            {}},
        {"map small", {}, "setup map small",
            {"Map size set", "The map is small: 277 by 156 tiles.", "setup map small",
                ResultSeverity::Success},
            {.map = sim::MapSize::Small}},
        {"seed re-derives every colony seed", {"setup nest 100,40", "setup rival add lasius-niger 300,40"},
            "setup seed 7",
            {"World seed set", "The world seed is now 7; the colony seeds follow it.", "setup seed 7",
                ResultSeverity::Success},
            {.nest_100 = true,
                .seed = 7,
                .rivals = {{sim::ColonyId{2}, sim::SpeciesId::LasiusNiger, 16'637'982'754'958'637'277u,
                    {300, 40}, true}}}},
        {"nest", {}, "setup nest 100,40",
            {"Nest site set", "The colony will nest at (100, 40).", "setup nest 100,40",
                ResultSeverity::Success},
            {.nest_100 = true}},
        {"rival add takes id 2 and its derived seed", {"setup nest 100,40"},
            "setup rival add lasius-niger 300,40",
            {"Rival added", "Rival colony 2 of lasius-niger will nest at (300, 40).",
                "setup rival add lasius-niger 300,40", ResultSeverity::Success},
            {.nest_100 = true,
                .rivals = {{sim::ColonyId{2}, sim::SpeciesId::LasiusNiger, 10'057'241'408'304'524'668u,
                    {300, 40}, true}}}},
        {"rival add skips only the rivals' ids",
            {"setup nest 100,40", "setup rival add lasius-niger 200,40",
                "setup rival add lasius-niger 300,40", "setup rival add lasius-niger 400,40",
                "setup rival remove 1"},
            "setup rival add lasius-niger 500,40",
            {"Rival added", "Rival colony 3 of lasius-niger will nest at (500, 40).",
                "setup rival add lasius-niger 500,40", ResultSeverity::Success},
            {.nest_100 = true,
                .rivals = {rival(2, kDefaultSeed, 200), rival(4, kDefaultSeed, 400),
                    rival(3, kDefaultSeed, 500)}}},
        {"rival move", {"setup nest 100,40", "setup rival add lasius-niger 300,40"},
            "setup rival move 0 400,40",
            {"Rival moved", "Rival 0 will now nest at (400, 40).", "setup rival move 0 400,40",
                ResultSeverity::Success},
            {.nest_100 = true, .rivals = {rival(2, kDefaultSeed, 400)}}},
        {"rival remove moves the later rivals down",
            {"setup nest 100,40", "setup rival add lasius-niger 200,40",
                "setup rival add lasius-niger 300,40", "setup rival add lasius-niger 400,40"},
            "setup rival remove 0",
            {"Rival removed", "Rival 0 was removed; later rivals moved up one place.", "setup rival remove 0",
                ResultSeverity::Success},
            {.nest_100 = true, .rivals = {rival(3, kDefaultSeed, 300), rival(4, kDefaultSeed, 400)}}},
        // Every refusal leaves the pending setup exactly as it was: absent on a new bridge, else
        // the setup the lines before it made.
        {"species compared byte for byte", {}, "setup species Lasius-Niger",
            {"Species unavailable",
                "'Lasius-Niger' is not available. Only 'lasius-niger' is currently admitted.",
                "setup species Lasius-Niger", ResultSeverity::Error},
            kNothingStored},
        {"rival add of another species", {"setup nest 100,40"}, "setup rival add formica 300,40",
            {"Species unavailable", "'formica' is not available. Only 'lasius-niger' is currently admitted.",
                "setup rival add formica 300,40", ResultSeverity::Error},
            {.nest_100 = true}},
        {"pacing locked in a Real setup", {"setup mode real"}, "setup pacing quickened",
            {"Setup change rejected",
                "Real mode keeps natural brood pacing; switch the setup to Sandbox to quicken it.",
                "setup pacing quickened", ResultSeverity::Error},
            {.start = kRealStart}},
        {"time locked in a Real setup", {"setup founding claustral"}, "setup time invented",
            {"Setup change rejected",
                "Real mode starts at the real local time; switch the setup to Sandbox to choose a start "
                "time.",
                "setup time invented", ResultSeverity::Error},
            {.established = false}},
        {"nest outside the map", {}, "setup nest 600,40",
            {"Setup change rejected", "Nest site (600, 40) is outside the 554 by 312 map.",
                "setup nest 600,40", ResultSeverity::Error},
            kNothingStored},
        {"nest in the pond columns", {}, "setup nest 258,40",
            {"Setup change rejected",
                "Nest site (258, 40) cannot fit an accessible starter nest. Please choose a clear site at "
                "depth "
                "40, "
                "away from the pond and the map edge.",
                "setup nest 258,40", ResultSeverity::Error},
            kNothingStored},
        {"map small with a rival nest beyond column 276",
            {"setup nest 100,40", "setup rival add lasius-niger 300,40"}, "setup map small",
            {"Setup change rejected", "Nest site (300, 40) is outside the 277 by 156 map.", "setup map small",
                ResultSeverity::Error},
            {.nest_100 = true, .rivals = {rival(2, kDefaultSeed, 300)}}},
        {"a fifth rival",
            {"setup nest 100,40", "setup rival add lasius-niger 200,40",
                "setup rival add lasius-niger 300,40", "setup rival add lasius-niger 400,40",
                "setup rival add lasius-niger 500,40"},
            "setup rival add lasius-niger 160,40",
            {"Rival rejected",
                "This setup has 5 rivals, which exceeds the maximum of 4. Please remove a rival before "
                "adding "
                "another.",
                "setup rival add lasius-niger 160,40", ResultSeverity::Error},
            {.nest_100 = true,
                .rivals = {rival(2, kDefaultSeed, 200), rival(3, kDefaultSeed, 300),
                    rival(4, kDefaultSeed, 400), rival(5, kDefaultSeed, 500)}}},
        {"rival add too close to another nest", {"setup nest 100,40", "setup rival add lasius-niger 300,40"},
            "setup rival add lasius-niger 310,40",
            {"Rival rejected",
                "Nest sites (300, 40) and (310, 40) are too close together. Please keep at least 27 "
                "horizontal "
                "tiles "
                "between colony centres.",
                "setup rival add lasius-niger 310,40", ResultSeverity::Error},
            {.nest_100 = true, .rivals = {rival(2, kDefaultSeed, 300)}}},
        {"rival add on the player's nest", {"setup nest 100,40"}, "setup rival add lasius-niger 100,40",
            {"Rival rejected", "More than one colony uses nest site (100, 40).",
                "setup rival add lasius-niger 100,40", ResultSeverity::Error},
            {.nest_100 = true}},
        {"rival move off the nest row", {"setup nest 100,40", "setup rival add lasius-niger 300,40"},
            "setup rival move 0 300,41",
            {"Rival rejected",
                "Nest site (300, 41) cannot fit an accessible starter nest. Please choose a clear site at "
                "depth "
                "40, "
                "away from the pond and the map edge.",
                "setup rival move 0 300,41", ResultSeverity::Error},
            {.nest_100 = true, .rivals = {rival(2, kDefaultSeed, 300)}}},
        {"rival move past the last rival", {"setup nest 100,40", "setup rival add lasius-niger 300,40"},
            "setup rival move 1 400,40",
            {"Invalid rival index", "Index 1 out of bounds", "setup rival move 1 400,40",
                ResultSeverity::Error},
            {.nest_100 = true, .rivals = {rival(2, kDefaultSeed, 300)}}},
        {"rival remove with no rivals", {}, "setup rival remove 0",
            {"Invalid rival index", "Index 0 out of bounds", "setup rival remove 0", ResultSeverity::Error},
            kNothingStored},
        {"rival remove at an index past u32", {}, "setup rival remove 18446744073709551615",
            {"Invalid rival index", "Index 18446744073709551615 out of bounds",
                "setup rival remove 18446744073709551615", ResultSeverity::Error},
            kNothingStored},
    }};
    // A fresh bench for each case, so no pending setup or flag carries over from one case to the
    // next.
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetupBench bench;
        // Each preparatory line must succeed; the nested traces name both the case and the failing
        // line.
        for (const std::string_view line : c.before) {
            SCOPED_TRACE(line);
            EXPECT_EQ(bench.card(line).severity, ResultSeverity::Success);
        }
        // The expected card gives title, body and echoed command; the read-only cases omit the
        // severity.
        test::expect_card(bench.card(c.line), c.card);
        // Comparing the whole WorldSetup catches a refusal that leaked part of an edit, and an
        // edit that changed more than the case names. For example, `setup map small` with a rival
        // at column 300 is refused because the small map spans columns 0 to 276, and the rival
        // stays.
        EXPECT_EQ(bench.pending, setup_of(c.pending));
    }
}

// `colony add` is in this list because the card only takes it after rival_add_for_colony_add has
// turned it into a rival add.
TEST(SetupCard, DeclinesEveryOtherCommand) {
    SetupBench bench;
    for (const std::string_view line :
        {"status", "colony list", "colony add lasius-niger 300,40", "legend"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(bench.submit(line).has_value());
    }
    // A declined command must not make the card store the default setup.
    EXPECT_FALSE(bench.pending.has_value());
}

// On a new bridge, start stores the default setup as pending and echoes the canonical "setup
// start". Its single colony is counted in the singular.
TEST(SetupCard, StartAsksForTheDefaultWorldAndStoresIt) {
    SetupBench bench;
    const auto out = bench.submit("setup start");
    ASSERT_TRUE(out);
    const auto* request = std::get_if<WorldStartRequest>(&out->answer);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(*request, (WorldStartRequest{default_world_setup(), "setup start"}));
    EXPECT_EQ(bench.pending, default_world_setup());

    const auto& l = localisation::embedded_en_gb_localiser();
    test::expect_card(world_started_card(*request, l),
        {"World started",
            "A Real world began with 1 Black garden ant colony. Its calendar, weather and 1x rate follow "
            "the real clock.",
            "setup start", ResultSeverity::Success});
    // The reason is passed through unchanged as the card body.
    test::expect_card(world_start_rejected_card(*request, "The scenario's primary colony is missing.", l),
        {"Setup rejected", "The scenario's primary colony is missing.", "setup start",
            ResultSeverity::Error});
}

// Two rivals plus the player's colony make 3, counted in the plural, and the body uses Sandbox
// wording.
TEST(SetupCard, StartCarriesTheEditedSetupAndCountsItsColonies) {
    SetupBench bench;
    for (const std::string_view line : {"setup mode sandbox", "setup seed 42", "setup nest 100,40",
             "setup rival add lasius-niger 300,40", "setup rival add lasius-niger 400,40"}) {
        ASSERT_EQ(bench.card(line).severity, ResultSeverity::Success);
    }
    // Copied before the start so the check below proves the start left the stored setup unchanged.
    const sim::WorldSetup edited = *bench.pending;
    const auto out = bench.submit("setup start");
    ASSERT_TRUE(out);
    const auto* request = std::get_if<WorldStartRequest>(&out->answer);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->setup, edited);
    EXPECT_EQ(bench.pending, edited);  // a second start builds the same world again
    test::expect_card(world_started_card(*request, localisation::embedded_en_gb_localiser()),
        {"World started",
            "A Sandbox world began with 3 Black garden ant colonies. Time, weather and rate stay open "
            "to change.",
            "setup start", ResultSeverity::Success});
}

// While world commands are queued, start answers a ResultCard instead of a request.
TEST(SetupCard, StartWaitsForPendingWorldCommandsAndStoresNothing) {
    SetupBench bench;
    bench.world_commands_pending = true;
    test::expect_card(bench.card("setup start"),
        {"World start blocked",
            "Please wait for the queued simulation command to finish and settle before replacing this "
            "world.",
            "setup start", ResultSeverity::Error});
    // Unlike an allowed start, the blocked one does not store the default setup.
    EXPECT_FALSE(bench.pending.has_value());
}

// The routed command must equal a parsed rival add. Other commands, including a rival add that is
// already one, give nullopt.
TEST(SetupCard, ColonyAddReachesTheCardAsARivalAdd) {
    const auto colony_add = command::parse("colony add lasius-niger 300,40");
    ASSERT_TRUE(colony_add);
    const auto routed = rival_add_for_colony_add(*colony_add);
    ASSERT_TRUE(routed);
    EXPECT_EQ(*routed, *command::parse("setup rival add lasius-niger 300,40"));
    EXPECT_FALSE(rival_add_for_colony_add(*command::parse("colony list")));
    EXPECT_FALSE(rival_add_for_colony_add(*command::parse("setup rival add lasius-niger 300,40")));

    SetupBench bench;
    ASSERT_EQ(bench.card("setup nest 100,40").severity, ResultSeverity::Success);
    // Builds the inputs directly without the flag, so world_commands_pending takes its default of
    // false; bench.pending already holds the column-100 nest.
    const auto out =
        setup_card(*routed, {bench.pending, bench.clock, localisation::embedded_en_gb_localiser()});
    ASSERT_TRUE(out);
    test::expect_card(std::get<ResultCard>(out->answer),
        {"Rival added", "Rival colony 2 of lasius-niger will nest at (300, 40).",
            "setup rival add lasius-niger 300,40", ResultSeverity::Success});

    // The answer when no setup card took the `colony add`; its body echoes the command text.
    test::expect_card(colony_add_unavailable_card(*colony_add, localisation::embedded_en_gb_localiser()),
        {"Command not applied",
            "colony add lasius-niger 300,40 could not be applied (the shared-colony setup route is "
            "unavailable; please open World Setup and add the rival there). No world or interface state "
            "has changed.",
            "colony add lasius-niger 300,40", ResultSeverity::Error});
}

// These are the same literals the table expects, so the rival helper's derived seeds are pinned to
// fixed numbers. Id 2 gives different seeds under world seeds 7 and kDefaultSeed.
TEST(SetupCard, RivalSeedsRotateTheGoldenMixOfIdAndWorldSeed) {
    EXPECT_EQ(rival_colony_seed(2, 7), 16'637'982'754'958'637'277u);
    EXPECT_EQ(rival_colony_seed(2, kDefaultSeed), 10'057'241'408'304'524'668u);
    EXPECT_EQ(rival_colony_seed(5, kDefaultSeed), 7'344'099'430'176'711'369u);
}

}  // namespace
}  // namespace zorvane::app::terminal
