/*
 * Tests the scenario tools at two levels. parse_scenario_setup is driven directly with JSON
 * argument text and a fixed clock, and the whole tools are driven through tool_call on a test
 * state, reading the status text each answer carries. The setup cases all start from one parsed
 * Sandbox setup and name only the fields they change, so each case shows which argument moves
 * which field and which wrongly typed values fall back to defaults. The last tests pin that string
 * and number seeds build the same world and that runner refusals read as fixed English texts.
 */
#include "mcp/tools/scenario.hpp"

#include "mcp/dispatch.hpp"
#include "mcp/testing/test_state.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::Json;

// Parses argument text as a client's call would send it, using the fixed clock each time, so a
// Real setup's start tick comes out equal across calls and matches one a test computes from the
// same clock.
[[nodiscard]] sim::WorldSetup parsed(std::string_view arguments) {
    const auto clock = app::runner::runner_test::fixed_clock();
    auto setup = parse_scenario_setup(app::parse_json(arguments).value(), *clock);
    // A refusal is reported as a non-fatal failure carrying its text. A default setup is then
    // returned, so the caller's comparison fails instead of the test aborting on value().
    if (!setup) ADD_FAILURE() << setup.error();
    return setup.value_or(sim::WorldSetup{});
}

// Only world_seed is given, so the expectation is built field by field: the colony seed is the
// world seed 7, the species LasiusNiger, the nest at {0, 0}, the colony established and the biome
// absent.
TEST(ScenarioSetup, AWorldSeedAloneIsARealWorldStartingNowWithOneEstablishedColony) {
    const auto clock = app::runner::runner_test::fixed_clock();
    sim::WorldSetup expected;
    expected.seed = 7;
    // The expected start comes from the same clock through real_world_start_tick, so this pins
    // that a Real setup starts at the clock's current reading rather than at tick 0.
    expected.start = app::runner::real_world_start_tick(*clock);
    expected.colony = sim::ColonySetup{sim::ColonyId{1}, sim::SpeciesId::LasiusNiger, 7, {0, 0}, true};
    expected.brood_pacing = sim::BroodPacing::Real;
    expected.biome = std::nullopt;
    expected.map_size = sim::MapSize::Standard;
    expected.mode = sim::WorldMode::Real;
    // Keeps both sides from being 0, which would let the comparison pass without any date having
    // been read.
    EXPECT_GT(expected.start, 0u);
    EXPECT_EQ(parsed(R"({"world_seed":7})"), expected);
}

// Each case names only what differs from the base Sandbox setup. The cases whose function returns
// its input unchanged show a value of the wrong type or sign falling back to the default instead
// of being refused: a string start tick, a numeric species, a boolean founding mode, rivals as an
// object.
TEST(ScenarioSetup, ReadsEachArgumentAndTakesDefaultsForValuesOfOtherTypes) {
    struct Case {
        const char* name;
        const char* arguments;
        sim::WorldSetup (*expect)(sim::WorldSetup);  // from the setup of {"world_seed":7,"mode":"sandbox"}
    };
    const Case kCases[] = {
        {"a Sandbox start tick", R"({"world_seed":7,"mode":"sandbox","start_tick":14400})",
            [](sim::WorldSetup s) {
                // In Sandbox the given start_tick is taken as it stands; without it the base
                // starts at 0.
                s.start = 14'400;
                return s;
            }},
        {"a start tick of another type is 0", R"({"world_seed":7,"mode":"sandbox","start_tick":"9"})",
            [](sim::WorldSetup s) { return s; }},
        {"both species spellings", R"({"world_seed":7,"mode":"sandbox","species":"lasius-niger"})",
            [](sim::WorldSetup s) { return s; }},
        {"a species number is absent", R"({"world_seed":7,"mode":"sandbox","species":5})",
            [](sim::WorldSetup s) { return s; }},
        {"claustral", R"({"world_seed":7,"mode":"sandbox","founding_mode":"claustral"})",
            [](sim::WorldSetup s) {
                // "claustral" is what clears established here; the boolean false case below keeps
                // it true.
                s.colony.established = false;
                return s;
            }},
        {"a boolean founding mode is established",
            R"({"world_seed":7,"mode":"sandbox","founding_mode":false})",
            [](sim::WorldSetup s) { return s; }},
        {"a colony id and seed",
            R"({"world_seed":7,"mode":"sandbox","colony_id":4294967295,"colony_seed":8})",
            [](sim::WorldSetup s) {
                // This id is taken exactly, while a string "3" or a -3 falls back to id 1 and a
                // negative colony_seed falls back to the base's 7.
                s.colony.id = sim::ColonyId{4'294'967'295u};
                s.colony.seed = 8;
                return s;
            }},
        {"a colony id as a string or negative is 1", R"({"world_seed":7,"mode":"sandbox","colony_id":"3"})",
            [](sim::WorldSetup s) { return s; }},
        {"negative colony id", R"({"world_seed":7,"mode":"sandbox","colony_id":-3,"colony_seed":-1})",
            [](sim::WorldSetup s) { return s; }},
        {"the world seed as a string", R"({"world_seed":"7","mode":"sandbox"})",
            [](sim::WorldSetup s) { return s; }},
        {"every seed as a string",
            R"({"world_seed":"7","mode":"sandbox","colony_seed":"18446744073709551615","rivals":[)"
            R"({"id":2,"seed":"6507510516989969665","nest_site":{"x":100,"y":40}}]})",
            [](sim::WorldSetup s) {
                // String seeds are read as their full unsigned values. The rival names no species
                // or founding_mode, so it takes LasiusNiger and established, like the primary
                // colony.
                s.colony.seed = 18'446'744'073'709'551'615u;
                s.rivals = {sim::ColonySetup{sim::ColonyId{2}, sim::SpeciesId::LasiusNiger,
                    6'507'510'516'989'969'665u, {100, 40}, true}};
                return s;
            }},
        {"rivals as an object are none", R"({"world_seed":7,"mode":"sandbox","rivals":{}})",
            [](sim::WorldSetup s) { return s; }},
        {"rivals in argument order",
            R"({"world_seed":7,"mode":"sandbox","rivals":[)"
            R"({"id":3,"seed":9,"nest_site":{"x":100,"y":40},"founding_mode":"claustral"},)"
            R"({"id":2,"seed":10,"nest_site":{"x":65535,"y":0},"species":"lasius_niger"}]})",
            [](sim::WorldSetup s) {
                // Rivals keep argument order, not id order: id 3 stays ahead of id 2. The
                // underscore spelling "lasius_niger" is accepted as the same species.
                s.rivals = {
                    sim::ColonySetup{sim::ColonyId{3}, sim::SpeciesId::LasiusNiger, 9, {100, 40}, false},
                    sim::ColonySetup{sim::ColonyId{2}, sim::SpeciesId::LasiusNiger, 10, {65'535, 0}, true}};
                return s;
            }},
    };
    // The base goes through parsed too, so a refusal of these arguments shows as a failure here,
    // and every case below would then compare against a default setup.
    const sim::WorldSetup base = parsed(R"({"world_seed":7,"mode":"sandbox"})");
    EXPECT_EQ(base.mode, sim::WorldMode::Sandbox);
    // Sandbox without start_tick starts at tick 0, unlike the Real start of the first test.
    EXPECT_EQ(base.start, 0u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.arguments), c.expect(base));
    }
}

// Only the lower-case hyphen and underscore spellings are admitted. A capital, the empty string,
// an inner space and a trailing space are all refused, with a text naming the field the caller
// passed, here "rival species".
TEST(ScenarioSetup, AdmitsOnlyTheAdmittedSpecies) {
    EXPECT_EQ(parse_admitted_species(std::nullopt, "species"), sim::SpeciesId::LasiusNiger);
    EXPECT_EQ(parse_admitted_species("lasius_niger", "species"), sim::SpeciesId::LasiusNiger);
    EXPECT_EQ(parse_admitted_species("lasius-niger", "rival species"), sim::SpeciesId::LasiusNiger);
    for (const char* refused : {"Lasius_niger", "", "lasius niger", "lasius-niger "}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(parse_admitted_species(refused, "rival species").error(),
            "rival species must be one of the research-admitted profiles: lasius_niger");
    }
}

TEST(ScenarioTools, CreateScenarioAndResetReplaceTheWorldAndTheSeed) {
    // One state is carried through five calls, so each step shows the previous world replaced: the
    // initial world, a Real scenario, a Sandbox scenario with a rival, then two resets.
    McpState state = test_state();
    // Calls a tool through dispatch, requires that the answer carries no isError flag, and parses
    // the status JSON that the first content item carries as text.
    const auto status_after = [&state](std::string_view tool, std::string_view arguments) {
        const Json result = tool_call(state, tool, app::parse_json(arguments).value());
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        return app::parse_json(result["content"][0]["text"].get<std::string>()).value();
    };

    // The test state starts as a legacy sandbox at the default world seed, with no setup.
    Json s = status_after("colony_status", "{}");
    EXPECT_EQ(s["worldMode"], "legacy-sandbox");
    EXPECT_EQ(s["seed"], sim::kDefaultWorldSeed);

    s = status_after("create_scenario", R"({"world_seed":7})");
    EXPECT_EQ(s["worldMode"], "real");
    // A Real world refuses time controls, while the Sandbox world below allows them.
    EXPECT_EQ(s["timeControlsAllowed"], false);
    EXPECT_EQ(s["seed"], 7u);
    EXPECT_EQ(state.seed, 7u);
    EXPECT_EQ(state.setup_mode(), sim::WorldMode::Real);

    s = status_after("create_scenario",
        R"({"world_seed":9,"mode":"sandbox","start_tick":14400,"rivals":[{"id":2,"seed":10,"nest_site":{"x":480,"y":40}}]})");
    EXPECT_EQ(s["worldMode"], "sandbox");
    EXPECT_EQ(s["timeControlsAllowed"], true);
    EXPECT_EQ(s["seed"], 9u);
    // The rival makes two colonies. The runner record keeps the setup with its given start tick,
    // and its replay holds exactly one command after the create.
    EXPECT_EQ(s["colonies"].size(), 2u);
    ASSERT_TRUE(state.runner.record().setup.has_value());
    EXPECT_EQ(state.runner.record().setup->start, 14'400u);
    EXPECT_EQ(state.runner.record().replay.commands.size(), 1u);

    // Reset drops the setup: the mode reads legacy-sandbox again, setup_mode is empty, the tick is
    // back at 0 and the rival colony is gone.
    s = status_after("reset", R"({"seed":0})");
    EXPECT_EQ(s["worldMode"], "legacy-sandbox");
    EXPECT_EQ(s["seed"], 0u);
    EXPECT_EQ(s["tick"], 0u);
    EXPECT_EQ(s["colonies"].size(), 1u);
    EXPECT_FALSE(state.setup_mode().has_value());

    s = status_after("reset", R"({"seed":18446744073709551615})");
    // Writing the seed back compactly gives the same digits, so a seed this large passes through
    // the status answer without loss.
    EXPECT_EQ(app::write_json(s["seed"], app::JsonStyle::Compact).value(), "18446744073709551615");
}

TEST(ScenarioTools, ASeedGivenAsAStringBuildsTheWorldItsNumberBuilds) {
    // The answers write seeds as numbers either way; a JavaScript client that sent the
    // number would have sent 6507510516989969000, a different world.
    struct Case {
        const char* tool;
        const char* as_number;
        const char* as_string;
    };
    // Each case gives the same arguments twice, seeds first as numbers and then as strings, with a
    // rival seed among them for create_scenario.
    const Case kCases[] = {
        {"reset", R"({"seed":6507510516989969665})", R"({"seed":"6507510516989969665"})"},
        {"create_scenario",
            R"({"world_seed":6507510516989969665,"mode":"sandbox","colony_seed":18446744073709551615,)"
            R"("rivals":[{"id":2,"seed":9007199254740993,"nest_site":{"x":480,"y":40}}]})",
            R"({"world_seed":"6507510516989969665","mode":"sandbox","colony_seed":"18446744073709551615",)"
            R"("rivals":[{"id":2,"seed":"9007199254740993","nest_site":{"x":480,"y":40}}]})"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tool);
        // A fresh test state for every call, so the two answers share no history and equal text
        // means equal worlds.
        const auto answer = [&c](const char* arguments) {
            McpState state = test_state();
            const Json result = tool_call(state, c.tool, app::parse_json(arguments).value());
            EXPECT_FALSE(result.value("isError", false)) << result.dump();
            return result["content"][0]["text"].get<std::string>();
        };
        const std::string by_number = answer(c.as_number);
        EXPECT_EQ(answer(c.as_string), by_number);
        // The answer writes the world seed as a bare number without quotes, even when it arrived
        // as a string.
        EXPECT_NE(by_number.find("\"seed\": 6507510516989969665"), std::string::npos);
    }
    // The rounded number from the comment above and the exact string give different state hashes,
    // so a seed is never matched approximately.
    McpState state = test_state();
    const Json rounded =
        tool_call(state, "reset", app::parse_json(R"({"seed":6507510516989969000})").value());
    const Json exact =
        tool_call(state, "reset", app::parse_json(R"({"seed":"6507510516989969665"})").value());
    EXPECT_NE(app::parse_json(rounded["content"][0]["text"].get<std::string>()).value()["stateHash"],
        app::parse_json(exact["content"][0]["text"].get<std::string>()).value()["stateHash"]);
}

// Each runner refusal kind, including a wrapped sim setup error, maps to one fixed English text,
// with its values (the nest coordinates, the colony id) written in.
TEST(ScenarioTools, RunnerRefusalsReadAsTheirEnglishTexts) {
    using R = app::runner::RunnerSetupError;
    EXPECT_EQ(runner_setup_error_text(R{R::SharedSchedulerRequired{}}),
        "multi-colony setup requires the shared ecosystem scheduler");
    EXPECT_EQ(runner_setup_error_text(R{R::NestPlacementUnresolved{300, 40}}),
        "nest placement 300,40 is unresolved");
    EXPECT_EQ(runner_setup_error_text(R{R::PrimaryColonyMissing{}}), "scenario primary colony is missing");
    EXPECT_EQ(
        runner_setup_error_text(R{sim::SetupError{sim::SetupError::DuplicateColonyId{sim::ColonyId{3}}}}),
        "scenario setup rejected: duplicate colony id 3");
}

}  // namespace
}  // namespace zorvane::mcp
