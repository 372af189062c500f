#include "mcp/tools/terminal.hpp"

#include "mcp/dispatch.hpp"
#include "mcp/testing/temp_save_dir.hpp"
#include "mcp/testing/test_state.hpp"
#include "mcp/testing/tool_call.hpp"
#include "mcp/tools/observation.hpp"
#include "app/testing/runner_probe.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::Json;

// A run_command answer; a card of severity Error comes flagged isError, and no other.
[[nodiscard]] Json run(McpState& state, std::string_view command, std::uint64_t ticks = 1) {
    Json arguments = {{"command", command}, {"ticks", ticks}};
    const ToolAnswer a = call_with(state, "run_command", arguments);
    EXPECT_TRUE(a.value.is_object()) << a.text;
    if (a.value.is_object()) {
        EXPECT_EQ(a.is_error, a.value["terminal"]["severity"] == "Error") << a.text;
    }
    return a.value;
}

[[nodiscard]] McpState sandbox_state() {
    McpState state = test_state();
    const ToolAnswer a = call_with(state, "create_scenario", Json{{"world_seed", 7u}, {"mode", "sandbox"}});
    EXPECT_FALSE(a.is_error) << a.text;
    return state;
}

const Json kQueued = {{"code", "Applied"}, {"message", "queued for next simulation tick"}, {"sequence", 1}};

TEST(RunCommand, TheAnswerCarriesTheCardTheStepsAndTheStatusAfterThem) {
    McpState state = sandbox_state();
    const Json a = run(state, "FOOD 300, 7");
    std::vector<std::string> keys;
    for (const auto& [key, value] : a.items()) keys.push_back(key);
    EXPECT_EQ(
        keys, (std::vector<std::string>{"appliedResults", "command", "status", "terminal", "ticksAdvanced"}));
    EXPECT_EQ(a["command"], "FOOD 300, 7");
    EXPECT_EQ(
        a["terminal"], (Json{{"body", "queued for the next simulation tick"}, {"canonical", "food 300,7"},
                           {"queued", kQueued}, {"severity", "Success"}, {"title", "Command queued"}}));
    ASSERT_EQ(a["appliedResults"].size(), 1u);
    EXPECT_EQ(a["appliedResults"][0]["sequence"], 1u);
    EXPECT_EQ(a["appliedResults"][0]["code"], "Applied");
    EXPECT_EQ(a["ticksAdvanced"], 1u);
    EXPECT_EQ(a["status"], status_of(state));
    EXPECT_EQ(a["status"]["tick"], 1u);
}

TEST(RunCommand, TheResultsOfEveryStepOfTheCallAreReported) {
    // (10, 5) is no surface tile of this world: the queue takes the placement, the world refuses it.
    const Json queued = {{"code", "Applied"}, {"message", "food placement queued"}, {"sequence", 1}};
    const Json refused = {
        {"code", "RejectedInvalidPlacement"}, {"message", app::runner::kFoodRefusedByWorld}, {"sequence", 1}};
    {
        SCOPED_TRACE("ticks 0: nothing ran, and the command waits in the queue");
        McpState state = sandbox_state();
        (void)run(state, "food 300,7", 1);
        const Json a = run(state, "food 10,5", 0);
        EXPECT_EQ(a["terminal"]["queued"]["sequence"], 2u);
        EXPECT_EQ(a["terminal"]["title"], "Command queued");
        EXPECT_EQ(a["ticksAdvanced"], 0u);
        EXPECT_EQ(a["appliedResults"], Json::array());
        EXPECT_EQ(state.runner.commands().queue.size(), 1u);
        // The call that steps reports it, under its own sequence.
        const Json next = run(state, "status", 2);
        Json later_queued = queued;
        later_queued["sequence"] = 2;
        Json later_refused = refused;
        later_refused["sequence"] = 2;
        EXPECT_EQ(next["appliedResults"], (Json{later_queued, later_refused}));
        EXPECT_EQ(next["terminal"]["title"], "Colony status");
        EXPECT_TRUE(state.runner.commands().queue.empty());
    }
    for (const std::uint64_t ticks : {1u, 5u}) {
        SCOPED_TRACE(ticks);
        McpState state = sandbox_state();
        const Json a = run(state, "food 10,5", ticks);
        EXPECT_EQ(a["ticksAdvanced"], ticks);
        EXPECT_EQ(a["appliedResults"], (Json{queued, refused}));
        EXPECT_EQ(a["terminal"]["title"], "Command rejected");
        EXPECT_EQ(a["terminal"]["severity"], "Error");
        EXPECT_EQ(a["status"]["tick"], ticks);
    }
}

// A client routing on isError sees every card of severity Error as a failed call, and no other;
// the answer's text is the same either way.
TEST(RunCommand, ACardOfSeverityErrorIsAFailedCall) {
    struct Case {
        const char* line;
        const char* title;
        bool failed;
    };
    for (const Case& c :
        {Case{"food 300,7", "Command queued", false}, Case{"food 300,200", "Command rejected", true},
            Case{"fod 3,4", "Command prevented", true}, Case{"why chamber 1", "Why query unavailable", false},
            Case{"status", "Colony status", false}, Case{"upgrade buy feeder", "Command rejected", true}}) {
        SCOPED_TRACE(c.line);
        McpState state = sandbox_state();
        const Json result = tool_call(state, "run_command", Json{{"command", c.line}, {"ticks", 1u}});
        const std::string text = result["content"][0]["text"].get<std::string>();
        EXPECT_EQ(result.value("isError", false), c.failed) << text;
        const auto parsed = app::parse_json(text);
        ASSERT_TRUE(parsed) << text;
        const Json& answer = *parsed;
        EXPECT_EQ(answer["terminal"]["title"], c.title);
        EXPECT_EQ(answer["terminal"]["severity"] == "Error", c.failed);
    }
}

// In a served Real world nothing ticks: a command that took effect in the step says it was
// applied, one that the world takes only at a tick says it waits, and `why` never calls the
// waiting one applied.
TEST(RunCommand, ARealWorldsCardsSayWhatTheStepDid) {
    McpState state = test_state();
    ASSERT_FALSE(call_with(state, "create_scenario", Json{{"world_seed", 5u}}).is_error);
    for (const char* line :
        {"tile tunnel 300,30", "introduce predator wolf-spider 150,7", "overlay moisture"}) {
        SCOPED_TRACE(line);
        const Json a = run(state, line, 1);
        EXPECT_EQ(a["terminal"]["title"], "Command applied");
        EXPECT_EQ(a["terminal"]["body"],
            "applied at once, without a tick: a Real world served here does not advance");
        EXPECT_EQ(a["terminal"]["severity"], "Success");
    }
    const Json food = run(state, "food 100,7", 1);
    EXPECT_EQ(food["terminal"]["title"], "Command queued");
    EXPECT_EQ(food["terminal"]["severity"], "Warning");
    const Json why = run(state, "why tile 100,7", 0);
    EXPECT_EQ(why["terminal"]["title"], "Why Command queued");
    EXPECT_EQ(why["terminal"]["body"].get<std::string>().find("result: applied"), std::string::npos);
}

// A world command's why, until the world decides it, says that it waits and for whom, in Sandbox
// (the queue holds it) as in Real (the queue handed it to a world that does not tick); once a tick
// decides it, the why tells what the world did.
TEST(RunCommand, AQueuedCommandsWhySaysWhatWaitsForTheWorld) {
    struct Case {
        const char* name;
        Json scenario;
        const char* line;
        std::uint64_t ticks;
        const char* why;
        std::string title;
        std::string body_end;  // after "record #<id> - "
    };
    const std::string waits = " waits: the world decides it at its next tick";
    const Json sandbox = {{"world_seed", 7u}, {"mode", "sandbox"}};
    const Json real = {{"world_seed", 7u}};
    const Case kCases[] = {
        {"Sandbox food, no tick", sandbox, "food 300,7", 0, "why tile 300,7", "Why Command queued",
            "the `food` command of sequence 1" + waits},
        {"Sandbox dig marking, no tick", sandbox, "mark excavate rect 300,1 301,2", 0, "why tile 300,1",
            "Why Command queued", "the `mark` command of sequence 1" + waits},
        {"Real food, a call that cannot tick", real, "food 100,7", 1, "why tile 100,7", "Why Command queued",
            "the `food` command of sequence 1" + waits},
        {"Sandbox food, placed at the tick", sandbox, "food 300,7", 1, "why tile 300,7",
            "Why Object appeared", "item kind: plant matter resource; remaining resource units=10.00"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        McpState state = test_state();
        ASSERT_FALSE(call_with(state, "create_scenario", c.scenario).is_error);
        (void)run(state, c.line, c.ticks);
        const Json why = run(state, c.why, 0);
        EXPECT_EQ(why["terminal"]["title"], c.title);
        const std::string body = why["terminal"]["body"].get<std::string>();
        EXPECT_TRUE(body.starts_with("record #")) << body;
        EXPECT_TRUE(body.ends_with(" - " + c.body_end)) << body;
    }
}

// A marking taken in part, or of walls that wait, says so on its card as in its result, in
// Sandbox as in Real; one whose walls a dig may all take now keeps its card as it was.
TEST(RunCommand, AMarkingsCardSaysWhichOfItsWallsWait) {
    const std::string waits =
        "\ndig marking queued; of its 2 walls, 0 may be dug now and 2 wait: 2 with no open tile beside them "
        "yet";
    struct Case {
        const char* name;
        Json scenario;
        std::string body;
        const char* severity;
    };
    const Case kCases[] = {
        {"Sandbox", {{"world_seed", 7u}, {"mode", "sandbox"}}, "queued for the next simulation tick" + waits,
            "Success"},
        {"Real", {{"world_seed", 7u}},
            "handed to the world for its next tick, but a Real world served here does not tick, so the "
            "command "
            "waits" +
                waits,
            "Warning"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        McpState state = test_state();
        ASSERT_FALSE(call_with(state, "create_scenario", c.scenario).is_error);
        const Json a = run(state, "mark excavate rect 300,200 301,200", 1);
        EXPECT_EQ(a["terminal"]["title"], "Command queued");
        EXPECT_EQ(a["terminal"]["body"], c.body);
        EXPECT_EQ(a["terminal"]["severity"], c.severity);
    }
    McpState state = sandbox_state();
    const sim::World& w = state.runner.world();
    std::optional<std::string> line;
    for (std::uint16_t y = 24; y < 80 && !line; ++y) {
        for (std::uint16_t x = w.nest_site.x - 16; x < w.nest_site.x + 16 && !line; ++x) {
            if (w.judge_dig_mark(x, y, w.own_ground) == sim::world::MarkVerdict::DigNow)
                line = "mark excavate rect " + std::to_string(x) + "," + std::to_string(y) + " " +
                       std::to_string(x) + "," + std::to_string(y);
        }
    }
    ASSERT_TRUE(line.has_value());
    const Json a = run(state, *line, 1);
    EXPECT_EQ(a["terminal"]["body"], "queued for the next simulation tick");
    EXPECT_EQ(a["appliedResults"][0]["message"], "dig marking queued");
}

TEST(RunCommand, ARealWorldAppliesTheQueueInOneStepWithoutTicking) {
    for (const std::uint64_t ticks : {0u, 1u, 7u}) {
        SCOPED_TRACE(ticks);
        McpState state = test_state();
        ASSERT_FALSE(call_with(state, "create_scenario", Json{{"world_seed", 7u}}).is_error);
        const std::uint64_t tick = state.runner.tick();
        const std::uint64_t steps = state.runner.metrics().step_counter;
        const Json a = run(state, "food 10,5", ticks);
        EXPECT_EQ(a["terminal"]["queued"], kQueued);
        EXPECT_EQ(a["terminal"]["severity"], "Warning");  // the world takes it at a tick that never comes
        EXPECT_EQ(a["ticksAdvanced"], 0u);
        ASSERT_EQ(a["appliedResults"].size(), 1u);
        EXPECT_EQ(a["appliedResults"][0]["sequence"], 1u);
        EXPECT_EQ(state.runner.tick(), tick);
        EXPECT_EQ(state.runner.metrics().step_counter, steps + 1);
    }
}

TEST(RunCommand, LinesThatQueueNothingStillStep) {
    McpState state = sandbox_state();
    const Json status = run(state, "status", 2);
    EXPECT_EQ(status["terminal"]["queued"], nullptr);
    EXPECT_EQ(status["terminal"]["title"], "Colony status");
    EXPECT_EQ(status["ticksAdvanced"], 2u);

    const Json bad = run(state, "frobnicate", 3);
    EXPECT_EQ(bad["terminal"]["title"], "Command prevented");
    EXPECT_EQ(bad["terminal"]["canonical"], nullptr);
    EXPECT_EQ(bad["terminal"]["queued"], nullptr);
    EXPECT_EQ(bad["terminal"]["severity"], "Error");
    EXPECT_EQ(bad["ticksAdvanced"], 3u);
    EXPECT_EQ(bad["status"]["tick"], 5u);
    EXPECT_EQ(state.bridge.editor.input(), "frobnicate");

    // The next call submits its own text only.
    const Json next = run(state, "acts", 0);
    EXPECT_EQ(next["terminal"]["title"], "Colony acts");
    EXPECT_EQ(next["terminal"]["canonical"], "acts");
}

TEST(RunCommand, AtRateZeroStepsAreCountedButTheWorldHolds) {
    McpState state = sandbox_state();
    ASSERT_EQ(run(state, "time 0x", 1)["terminal"]["title"], "Command queued");
    const std::uint64_t tick = state.runner.tick();
    const Json a = run(state, "status", 3);
    EXPECT_EQ(a["ticksAdvanced"], 3u);
    EXPECT_EQ(a["status"]["tick"], tick);
    // A refusal after steps that moved nothing keeps its words: no world state has changed.
    const Json refused = run(state, "upgrade buy feeder", 3);
    EXPECT_EQ(refused["status"]["tick"], tick);
    EXPECT_EQ(refused["terminal"]["body"],
        "upgrade buy feeder was refused (upgrade purchase rejected: unknown, already owned, or insufficient "
        "observation points). No world state has changed.");
}

// ticksAdvanced counts the ticks an advance line ran itself as well as the steps after it.
TEST(RunCommand, AnAdvanceLineCountsItsOwnTicks) {
    McpState state = sandbox_state();
    struct Case {
        const char* line;
        std::uint64_t ticks;
        std::uint64_t advanced;
    };
    for (const Case& c :
        {Case{"advance 2", 0, 2}, Case{"advance 2", 3, 5}, Case{"advance 0", 1, 1}, Case{"status", 2, 2}}) {
        SCOPED_TRACE(std::string(c.line) + ", ticks " + std::to_string(c.ticks));
        const std::uint64_t tick = state.runner.tick();
        const Json a = run(state, c.line, c.ticks);
        EXPECT_EQ(a["ticksAdvanced"], c.advanced);
        EXPECT_EQ(a["status"]["tick"], tick + c.advanced);
    }
    McpState real = test_state();
    ASSERT_FALSE(call_with(real, "create_scenario", Json{{"world_seed", 7u}}).is_error);
    const Json locked = run(real, "advance 2", 1);
    EXPECT_EQ(locked["terminal"]["title"], "Real mode locked");
    EXPECT_EQ(locked["ticksAdvanced"], 0u);
}

// A save or load that did not store or load is a failed call whether the load tool or a typed line
// ran it, though its card only warns; its text is the same either way.
TEST(RunCommand, ASlotLineThatDidNothingIsAFailedCallAsItsToolIs) {
    struct Case {
        const char* tool;
        Json arguments;
        const char* title;
        bool failed;
    };
    const Case kCases[] = {
        {"run_command", Json{{"command", "load \"never\""}, {"ticks", 0u}}, "Load unavailable", true},
        {"run_command", Json{{"command", "load \"never\""}, {"ticks", 1u}}, "Load unavailable", true},
        {"load", Json{{"name", "never"}}, "Load unavailable", true},
        {"run_command", Json{{"command", "save \"kept\""}, {"ticks", 0u}}, "Save stored", false},
        {"run_command", Json{{"command", "load \"kept\""}, {"ticks", 0u}}, "Save loaded", false},
        {"run_command", Json{{"command", "legend"}, {"ticks", 0u}}, "Legend", false},
    };
    // The slot stored here goes to a directory of this test's own.
    const TempSaveDir dir("slot-lines");
    McpState state = McpState::start(dir.path, app::runner::runner_test::fixed_clock());
    ASSERT_FALSE(call_with(state, "create_scenario", Json{{"world_seed", 7u}, {"mode", "sandbox"}}).is_error);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments.dump());
        const Json result = tool_call(state, c.tool, c.arguments);
        const std::string text = result["content"][0]["text"].get<std::string>();
        EXPECT_EQ(result.value("isError", false), c.failed) << text;
        const auto answer = app::parse_json(text);
        ASSERT_TRUE(answer) << text;
        EXPECT_EQ((*answer)["terminal"]["title"], c.title);
        EXPECT_EQ(answer_is_failure(*answer), c.failed);
    }
}

// A client that retries a failed call moves the world again: every answer flagged isError after
// whose line the call moved the world says how far, once, whatever its card's severity; an answer
// that is no failure, and a failed call that did not tick, says nothing of it.
TEST(RunCommand, EveryFailedCallThatTickedSaysSo) {
    struct Case {
        const char* line;
        std::uint64_t ticks;
        bool failed;
        const char* told;  // the line the body ends with, or null for none
    };
    const Case kCases[] = {
        {"load \"nosuch\"", 5, true, "\nThis call still advanced the world 5 ticks."},
        {"load \"nosuch\"", 1, true, "\nThis call still advanced the world 1 tick."},
        {"load \"nosuch\"", 0, true, nullptr},
        {"frobnicate 3", 1, true, "\nThis call still advanced the world 1 tick."},
        {"save \"a/b\"", 2, true, "\nThis call still advanced the world 2 ticks."},
        {"upgrade buy feeder", 3, true,
            "The command changed nothing, but this call advanced the world 3 ticks."},
        {"why tile 3,4", 3, false, nullptr},
        {"save \"kept\"", 1, false, nullptr},
    };
    const TempSaveDir dir("failed-ticked");
    McpState state = McpState::start(dir.path, app::runner::runner_test::fixed_clock());
    ASSERT_FALSE(call_with(state, "create_scenario", Json{{"world_seed", 7u}, {"mode", "sandbox"}}).is_error);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.line) + ", ticks " + std::to_string(c.ticks));
        const std::uint64_t tick = state.runner.tick();
        const ToolAnswer a = call_with(state, "run_command", Json{{"command", c.line}, {"ticks", c.ticks}});
        EXPECT_EQ(a.is_error, c.failed) << a.text;
        EXPECT_EQ(a.value["status"]["tick"], tick + c.ticks);
        const std::string body = a.value["terminal"]["body"].get<std::string>();
        if (c.told != nullptr) {
            EXPECT_TRUE(body.ends_with(c.told)) << body;
        }
        // Told once at most: a refusal's own words are not followed by the line again.
        const std::size_t first = body.find("advanced the world");
        EXPECT_EQ(first != std::string::npos, c.told != nullptr) << body;
        if (first != std::string::npos) {
            EXPECT_EQ(body.find("advanced the world", first + 1), std::string::npos) << body;
        }
    }
}

// The help for upgrade names what each kind costs, and the queue charges exactly that: one point
// short is refused, the cost is taken.
TEST(RunCommand, HelpUpgradeTellsWhatEachKindCosts) {
    McpState state = sandbox_state();
    const std::string help = run(state, "help upgrade", 0)["terminal"]["body"].get<std::string>();
    struct Kind {
        const char* word;
        std::uint32_t cost;
    };
    const Kind kKinds[] = {{"feeder", 60}, {"heater", 120}, {"humidifier", 120}, {"time-lapse", 100},
        {"goggles", 60}, {"thermal", 60}};
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.word);
        EXPECT_NE(help.find(std::string(k.word) + " " + std::to_string(k.cost)), std::string::npos) << help;
        // Each kind is bought once, so one world serves them all.
        for (const bool enough : {false, true}) {
            app::runner::RunnerProbe::world(state.runner).points = enough ? k.cost : k.cost - 1;
            const Json a = run(state, std::string("upgrade buy ") + k.word, 1);
            ASSERT_FALSE(a["appliedResults"].empty());
            EXPECT_EQ(a["appliedResults"][0]["code"], enough ? "Applied" : "Unsupported");
        }
    }
}

TEST(RunCommand, ArgumentsAtTheirBoundsAreAnsweredNotRefused) {
    McpState state = test_state();
    const Json longest = run(state, std::string(4096, 'c'), 1);
    EXPECT_EQ(longest["terminal"]["title"], "Command prevented");
    EXPECT_EQ(longest["ticksAdvanced"], 1u);
    const Json help = run(state, "help", 0);
    EXPECT_EQ(help["terminal"]["canonical"], "help");
    EXPECT_EQ(help["ticksAdvanced"], 0u);
}

TEST(RunCommand, ResetAndCreateScenarioStartTheTerminalAfresh) {
    for (const char* tool : {"reset", "create_scenario"}) {
        SCOPED_TRACE(tool);
        McpState state = test_state();
        ASSERT_EQ(run(state, "pin tile 3,4", 0)["terminal"]["title"], "Notebook pin added");
        ASSERT_EQ(run(state, "food 10,5", 0)["terminal"]["queued"]["sequence"], 1u);
        ASSERT_EQ(run(state, "legend", 0)["terminal"]["title"], "Legend");
        const Json arguments = std::string_view(tool) == "reset"
                                   ? Json{{"seed", 9u}}
                                   : Json{{"world_seed", 9u}, {"mode", "sandbox"}};
        const ToolAnswer replaced = call_with(state, tool, arguments);
        ASSERT_FALSE(replaced.is_error) << replaced.text;
        EXPECT_TRUE(state.bridge.notebook.pins.empty());
        EXPECT_TRUE(state.bridge.submissions.empty());
        EXPECT_FALSE(state.bridge.legend_visible);
        EXPECT_EQ(state.bridge.next_sequence, 1u);
        EXPECT_EQ(state.bridge.save_dir, state.save_dir);
        EXPECT_EQ(run(state, "food 10,5", 0)["terminal"]["queued"]["sequence"], 1u);
    }
}

TEST(RunCommand, ATerminalWorldStartKeepsTheServersSeed) {
    McpState state = test_state();
    ASSERT_EQ(run(state, "setup mode sandbox", 0)["terminal"]["severity"], "Success");
    ASSERT_EQ(run(state, "setup seed 42", 0)["terminal"]["severity"], "Success");
    const Json started = run(state, "setup start", 0);
    EXPECT_EQ(started["terminal"]["title"], "World started");
    EXPECT_EQ(started["status"]["worldMode"], "sandbox");
    EXPECT_EQ(state.seed, sim::kDefaultWorldSeed);
    const Json again = run(state, "setup start", 0);
    EXPECT_EQ(again["status"]["stateHash"], started["status"]["stateHash"]);
}

}  // namespace
}  // namespace zorvane::mcp
