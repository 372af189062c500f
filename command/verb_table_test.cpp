/*
 * Pins down the verb table's contract: lookup folds case and nothing else, rows are unique and
 * carry a valid classification, every example parses to its own verb, and the parser and the table
 * agree on the set of verbs.
 */
#include "command/verb_table.hpp"

#include "command/parse.hpp"
#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace zorvane::command {
namespace {

TEST(VerbTable, LookupFoldsCaseAndNothingElse) {
    ASSERT_NE(find_verb("inspect"), nullptr);
    EXPECT_EQ(find_verb("INSPECT"), find_verb("inspect"));
    // Comparing with the address of row 0 checks that find_verb returns a pointer into the very
    // table that verb_rows exposes.
    EXPECT_EQ(find_verb("Inspect"), &verb_rows()[0]);
    EXPECT_EQ(find_verb("SETUP"), &verb_rows()[31]);
    // A prefix, padding on either side, the empty word and an extra trailing letter must all miss.
    for (std::string_view none : {"inspec", " inspect", "inspect ", "", "inspects"}) {
        SCOPED_TRACE(std::string(none));
        EXPECT_EQ(find_verb(none), nullptr);
    }
}

TEST(VerbTable, RowsAreUniqueAndClassified) {
    std::set<std::string_view> names;
    for (const VerbRow& verb : verb_rows()) {
        SCOPED_TRACE(std::string(verb.name));
        EXPECT_TRUE(names.insert(verb.name).second);
        EXPECT_TRUE(verb.aliases.empty());
        EXPECT_FALSE(verb.summary.empty());
        // The family must lie below the variant count of 19, which catches any out-of-range value.
        EXPECT_LT(static_cast<std::uint32_t>(verb.argument_family), enum_variant_count(ArgumentFamily{}));
    }
    EXPECT_EQ(verb_rows()[3].name, "query");
    EXPECT_EQ(verb_rows()[3].authority, CommandAuthority::ReadOnly);
    EXPECT_EQ(find_verb("time")->authority, CommandAuthority::Scheduling);
    EXPECT_EQ(find_verb("help")->availability, CommandAvailability::Always);
    EXPECT_EQ(find_verb("save")->usage, R"("name")");
    EXPECT_EQ(catalogue_key(CommandAuthority::WorldLifecycle), "terminal.help.authority.world_lifecycle");
    EXPECT_EQ(catalogue_key(CommandAvailability::PendingSetup), "terminal.help.availability.pending_setup");
}

TEST(VerbTable, EveryExampleParsesToACommandOfItsVerb) {
    for (const VerbRow& verb : verb_rows()) {
        SCOPED_TRACE(std::string(verb.example));
        const auto command = parse(verb.example);
        ASSERT_TRUE(command) << ::testing::PrintToString(command.error());
        // verb_of maps the parsed command back to a verb name, which must equal the row's name
        // exactly.
        EXPECT_EQ(verb_of(*command), verb.name);
    }
}

TEST(VerbTable, TheParserKnowsExactlyTheTableVerbs) {
    // Each verb alone is either a command or a refusal of its own grammar, never an unknown verb.
    for (const VerbRow& verb : verb_rows()) {
        SCOPED_TRACE(std::string(verb.name));
        const auto command = parse(verb.name);
        if (!command) {
            // A bare verb may still be refused for missing arguments; only an UnknownVerb error
            // would show that the parser lacks the verb.
            EXPECT_NE(command.error().kind, ParseErrorKind::UnknownVerb);
        }
    }
    // And every form a command can take is written with a verb of the table.
    for (std::string_view verb : kCommandFormVerbs) EXPECT_NE(find_verb(verb), nullptr) << verb;
}

}  // namespace
}  // namespace zorvane::command
