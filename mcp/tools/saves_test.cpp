/*
 * Runs the save and load tools against a save directory of this process's own. The checks cover
 * the escaping of the typed command line, a save that advances no ticks, and a load that restores
 * the saved tick and state hash. They also check that refusals (a name the terminal rejects, a
 * slot that is absent) come back as cards flagged isError rather than as tool errors.
 */
#include "mcp/tools/saves.hpp"

#include "mcp/dispatch.hpp"
#include "mcp/testing/temp_save_dir.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zorvane::mcp {
namespace {

namespace fs = std::filesystem;
using app::Json;

struct SaveDir : TempSaveDir {
    SaveDir() : TempSaveDir("save-tools") {}
};

// The answer's JSON; `failed` is whether the tool flagged it isError (a save or load not done).
[[nodiscard]] Json answer_of(
    McpState& state, std::string_view tool, std::string_view name, bool failed = false) {
    // Builds the object {"name": name}, the only argument the slot tools read.
    const Json result = tool_call(state, tool, Json{{"name", name}});
    EXPECT_EQ(result.value("isError", false), failed) << result.dump();
    return app::parse_json(result["content"][0]["text"].get<std::string>()).value();
}

TEST(SaveTools, TypeTheCanonicalLine) {
    EXPECT_EQ(slot_command_line("save", "alpha"), "save \"alpha\"");
    // A quote becomes \" and a backslash \\, so a"b\c is typed as load "a\"b\\c".
    EXPECT_EQ(slot_command_line("load", "a\"b\\c"), "load \"a\\\"b\\\\c\"");
}

TEST(SaveTools, SaveAndLoadRunThroughTheTerminalWithoutSteps) {
    const SaveDir dir;
    // A fixed clock keeps the start tick known, and the slots go into this test's own directory.
    McpState state = McpState::start(dir.path, app::runner::runner_test::fixed_clock());
    const std::uint64_t h0 = state.runner.state_hash();
    const std::uint64_t tick0 = state.runner.tick();

    // A name of 64 bytes with a quote reaches the command unchanged.
    const std::string name = "a\"b" + std::string(61, 'n');
    // 3 bytes plus 61 n's make 64 bytes, the largest name slot_name lets through.
    const Json saved = answer_of(state, "save", name);
    EXPECT_EQ(saved["ticksAdvanced"], 0);
    EXPECT_EQ(saved["command"], slot_command_line("save", name));
    EXPECT_EQ(saved["terminal"]["title"], "Save stored");
    EXPECT_EQ(saved["terminal"]["body"], "named save `" + name + "` written atomically to disk");
    EXPECT_EQ(saved["terminal"]["severity"], "Success");
    // The slot is stored as the name plus ".zorvane-save" inside the state's save directory.
    EXPECT_TRUE(fs::is_regular_file(dir.path / (name + ".zorvane-save")));
    EXPECT_EQ(state.runner.tick(), tick0);

    // Ten single steps move the hash away from h0, so the load has something to undo.
    for (int i = 0; i < 10; ++i) state.runner.step_run(1, false);
    ASSERT_NE(state.runner.state_hash(), h0);
    const Json loaded = answer_of(state, "load", name);
    EXPECT_EQ(loaded["terminal"]["title"], "Save loaded");
    EXPECT_EQ(loaded["status"]["tick"], tick0);
    // Loading restores the exact state, not just the tick.
    EXPECT_EQ(state.runner.state_hash(), h0);

    // So does one with a backslash, which the slot-name rules then refuse.
    const Json refused = answer_of(state, "save", "a\\b", true);
    EXPECT_EQ(refused["terminal"]["title"], "Save rejected");
    EXPECT_TRUE(
        refused["terminal"]["body"].get<std::string>().starts_with("Save \"a\\b\" could not be stored"));

    // An absent slot is a Warning card, yet the call still counts as failed.
    const Json missing = answer_of(state, "load", "nothing here", true);
    EXPECT_EQ(missing["terminal"]["title"], "Load unavailable");
    EXPECT_EQ(missing["terminal"]["severity"], "Warning");
}

}  // namespace
}  // namespace zorvane::mcp
