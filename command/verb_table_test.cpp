#include "command/verb_table.hpp"

#include "command/parse.hpp"
#include "command/parse_test_support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace zorvane::command {
namespace {

TEST(VerbTable, LookupFoldsCaseAndNothingElse) {
    ASSERT_NE(command_spec("inspect"), nullptr);
    EXPECT_EQ(command_spec("INSPECT"), command_spec("inspect"));
    EXPECT_EQ(command_spec("Inspect"), &command_specs()[0]);
    EXPECT_EQ(command_spec("SETUP"), &command_specs()[31]);
    for (std::string_view none : {"inspec", " inspect", "inspect ", "", "inspects"}) {
        SCOPED_TRACE(std::string(none));
        EXPECT_EQ(command_spec(none), nullptr);
    }
}

TEST(VerbTable, RowsAreUniqueAndClassified) {
    std::set<std::string_view> names;
    for (const CommandSpec& spec : command_specs()) {
        SCOPED_TRACE(std::string(spec.name));
        EXPECT_TRUE(names.insert(spec.name).second);
        EXPECT_TRUE(spec.aliases.empty());
        EXPECT_FALSE(spec.summary.empty());
        EXPECT_LT(static_cast<std::uint32_t>(spec.argument_family), enum_variant_count(ArgumentFamily{}));
    }
    EXPECT_EQ(command_specs()[3].name, "query");
    EXPECT_EQ(command_specs()[3].authority, CommandAuthority::ReadOnly);
    EXPECT_EQ(command_spec("time")->authority, CommandAuthority::Scheduling);
    EXPECT_EQ(command_spec("help")->availability, CommandAvailability::Always);
    EXPECT_EQ(command_spec("save")->usage, R"("name")");
    EXPECT_EQ(catalogue_key(CommandAuthority::WorldLifecycle), "terminal.help.authority.world_lifecycle");
    EXPECT_EQ(catalogue_key(CommandAvailability::PendingSetup), "terminal.help.availability.pending_setup");
}

TEST(VerbTable, EveryExampleParsesToACommandOfItsVerb) {
    for (const CommandSpec& spec : command_specs()) {
        SCOPED_TRACE(std::string(spec.example));
        const auto command = parse(spec.example);
        ASSERT_TRUE(command) << ::testing::PrintToString(command.error());
        EXPECT_EQ(verb_of(*command), spec.name);
    }
}

TEST(VerbTable, TheParserKnowsExactlyTheTableVerbs) {
    // Each verb alone is either a command or a refusal of its own grammar, never an unknown verb.
    for (const CommandSpec& spec : command_specs()) {
        SCOPED_TRACE(std::string(spec.name));
        const auto command = parse(spec.name);
        if (!command) {
            EXPECT_NE(command.error().kind, ParseErrorKind::UnknownVerb);
        }
    }
    // And every form a command can take is written with a verb of the table.
    for (std::string_view verb : kCommandFormVerbs) EXPECT_NE(command_spec(verb), nullptr) << verb;
}

}  // namespace
}  // namespace zorvane::command
