/*
 * Drives notebook_card with parsed command lines against colony-scoped notebooks and checks each
 * answered card and the notebook left behind. The cases cover scoping by entity kind, duplicates,
 * removals, migration of older unscoped entries, the 64-pin cap, the 512-byte entry bound and its
 * interplay with scoping, declines, and pinning of query results. Each case builds its cards with
 * the embedded en-GB localiser and copies its notebook, so a failure in one case leaves the others
 * untouched. Helper failures are recorded with ADD_FAILURE rather than thrown, so one bad line
 * reports and the test carries on.
 */
#include "app/terminal/notebook_card.hpp"

#include "app/localisation/localiser.hpp"
#include "app/testing/card_frame.hpp"
#include "terminal_ui/notebook.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::Notebook;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;
using test::ExpectedCard;

// A line that fails to parse records a failure and returns nullopt, so a parse error is told apart
// from a real decline by the failure message.
std::optional<ResultCard> notebook_answer(Notebook& notebook, std::uint32_t colony, std::string_view line) {
    const auto parsed = command::parse(line);
    if (!parsed) {
        ADD_FAILURE() << "does not parse: " << line;
        return std::nullopt;
    }
    return notebook_card(*parsed, {notebook, colony, localisation::embedded_en_gb_localiser()});
}

// A decline records a failure and returns a default ResultCard, so the caller's card check fails
// too instead of dereferencing an empty optional.
ResultCard notebook_line(Notebook& notebook, std::uint32_t colony, std::string_view line) {
    auto card = notebook_answer(notebook, colony, line);
    if (!card) {
        ADD_FAILURE() << "the notebook card declined: " << line;
        return {};
    }
    return *card;
}

// Notebook brace-initialises as pins then watches, so {{"pin tile 3,4"}, {}} is one pin and no
// watches.
struct NotebookCase {
    std::string_view name;
    Notebook before;
    std::string_view line;
    ExpectedCard card;
    Notebook after;
};

// Colony 2 is active throughout.
TEST(NotebookCard, PinsAndWatchesAnswerTheirCards) {
    // Ant, queen and brood ids gain the "2/" colony prefix; an id already written as "3/5:1" keeps
    // colony 3; tile, predator and cause pins stay unscoped. Unpin and unwatch match stored
    // entries in their scoped form, and the expected canonical texts show the scoped forms, such
    // as "unpin ant 2/5:1".
    const std::array<NotebookCase, 16> cases{{
        {"an ant pin takes the active colony", {}, "pin ant 5:1",
            {"Notebook pin added", "pin ant 2/5:1", "pin ant 2/5:1", ResultSeverity::Success},
            {{"pin ant 2/5:1"}, {}}},
        {"a queen pin takes the active colony", {}, "pin queen 0:0",
            {"Notebook pin added", "pin queen 2/0:0", "pin queen 2/0:0", ResultSeverity::Success},
            {{"pin queen 2/0:0"}, {}}},
        {"a brood pin takes the active colony", {}, "pin brood 17",
            {"Notebook pin added", "pin brood 2/17", "pin brood 2/17", ResultSeverity::Success},
            {{"pin brood 2/17"}, {}}},
        {"an id already scoped keeps its colony", {}, "pin ant 3/5:1",
            {"Notebook pin added", "pin ant 3/5:1", "pin ant 3/5:1", ResultSeverity::Success},
            {{"pin ant 3/5:1"}, {}}},
        {"a tile pin stays unscoped", {}, "pin tile 3,4",
            {"Notebook pin added", "pin tile 3,4", "pin tile 3,4", ResultSeverity::Success},
            {{"pin tile 3,4"}, {}}},
        {"a predator pin stays unscoped", {}, "pin predator 7",
            {"Notebook pin added", "pin predator 7", "pin predator 7", ResultSeverity::Success},
            {{"pin predator 7"}, {}}},
        {"a cause pin stays unscoped", {{"pin tile 3,4"}, {}}, "pin cause 12",
            {"Notebook pin added", "pin cause 12", "pin cause 12", ResultSeverity::Success},
            {{"pin tile 3,4", "pin cause 12"}, {}}},
        {"a pin already there", {{"pin ant 2/5:1"}, {}}, "pin ant 5:1",
            {"Notebook pin already present", "pin ant 2/5:1", "pin ant 2/5:1", ResultSeverity::Informational},
            {{"pin ant 2/5:1"}, {}}},
        {"unpin finds the scoped pin", {{"pin tile 3,4", "pin ant 2/5:1"}, {}}, "unpin ant 5:1",
            {"Notebook pin removed", "unpin ant 2/5:1", "unpin ant 2/5:1", ResultSeverity::Success},
            {{"pin tile 3,4"}, {}}},
        {"unpin cause", {{"pin cause 12"}, {}}, "unpin cause 12",
            {"Notebook pin removed", "unpin cause 12", "unpin cause 12", ResultSeverity::Success}, {}},
        {"unpin of a pin not there", {{"pin tile 3,4"}, {}}, "unpin tile 4,3",
            {"Notebook pin not found", "unpin tile 4,3", "unpin tile 4,3", ResultSeverity::Warning},
            {{"pin tile 3,4"}, {}}},
        {"a field watch", {}, "watch oxygen",
            {"Watch registered", "`watch oxygen` is now sampled from each immutable snapshot",
                "watch oxygen"},
            {{}, {"watch oxygen"}}},
        {"an ant watch takes the active colony", {}, "watch ant 5:1",
            {"Watch registered", "`watch ant 2/5:1` is now sampled from each immutable snapshot",
                "watch ant 2/5:1"},
            {{}, {"watch ant 2/5:1"}}},
        {"a watch already there", {{}, {"watch oxygen"}}, "watch oxygen",
            {"Watch unchanged", "`watch oxygen` is already registered or exceeds notebook limits",
                "watch oxygen"},
            {{}, {"watch oxygen"}}},
        {"unwatch finds the scoped watch", {{}, {"watch oxygen", "watch ant 2/5:1"}}, "unwatch ant 5:1",
            {"Watch removed", "`watch ant 2/5:1` is no longer sampled", "unwatch ant 2/5:1",
                ResultSeverity::Success},
            {{}, {"watch oxygen"}}},
        {"unwatch of a watch not there", {{"pin tile 3,4"}, {}}, "unwatch oxygen",
            {"Watch not found", "`watch oxygen` was not registered", "unwatch oxygen"},
            {{"pin tile 3,4"}, {}}},
    }};
    // Each case starts from a copy of its before notebook, so the cases do not leak into one
    // another.
    for (const NotebookCase& c : cases) {
        SCOPED_TRACE(c.name);
        Notebook notebook = c.before;
        test::expect_card(notebook_line(notebook, 2, c.line), c.card);
        EXPECT_EQ(notebook, c.after);
    }
}

// The older "pin ant 5:1" scopes to "pin ant 2/5:1", which duplicates the later entry; the result
// keeps one copy, in the first one's place ahead of the tile pin. "watch brood 9" likewise becomes
// "watch brood 2/9", all while `status` itself is declined.
TEST(NotebookCard, OlderEntriesTakeTheActiveColonyOnAnyCommandAndMerge) {
    // As loaded from a save made before colonies were told apart.
    Notebook notebook{{"pin ant 5:1", "pin tile 3,4", "pin ant 2/5:1"}, {"watch brood 9", "watch oxygen"}};
    EXPECT_FALSE(notebook_answer(notebook, 2, "status"));
    EXPECT_EQ(notebook, (Notebook{{"pin ant 2/5:1", "pin tile 3,4"}, {"watch brood 2/9", "watch oxygen"}}));

    // Scoped entries stay with their colony when another becomes active.
    EXPECT_FALSE(notebook_answer(notebook, 3, "query ants"));
    EXPECT_EQ(notebook, (Notebook{{"pin ant 2/5:1", "pin tile 3,4"}, {"watch brood 2/9", "watch oxygen"}}));
}

// The pin cap is 64: the 65th add still answers Success and evicts the oldest entry, "pin tile
// 0,0", so the front becomes 1,0 and the back 64,0.
TEST(NotebookCard, TheSixtyFifthPinDropsTheOldest) {
    Notebook notebook;
    for (int x = 0; x < 65; ++x) {
        const std::string line = "pin tile " + std::to_string(x) + ",0";
        ASSERT_EQ(notebook_line(notebook, 1, line).severity, ResultSeverity::Success) << line;
    }
    ASSERT_EQ(notebook.pins.size(), 64u);
    EXPECT_EQ(notebook.pins.front(), "pin tile 1,0");
    EXPECT_EQ(notebook.pins.back(), "pin tile 64,0");
}

// "pin item " and an id of x's, `total` bytes long in all.
std::string item_pin(std::size_t total) { return "pin item " + std::string(total - 9, 'x'); }

// The bound is inclusive at 512 bytes. The 513-byte pin is refused with the "already present" card
// at Informational and leaves the pins unchanged. The 513-byte watch ("watch item " is 11 bytes
// plus 502) is refused with the unchanged card.
TEST(NotebookCard, AnEntryOfFiveHundredTwelveBytesIsAddedAndOneMoreIsNot) {
    Notebook notebook;
    const std::string fits = item_pin(512);
    test::expect_card(
        notebook_line(notebook, 1, fits), {"Notebook pin added", fits, fits, ResultSeverity::Success});
    const std::string over = item_pin(513);
    test::expect_card(notebook_line(notebook, 1, over),
        {"Notebook pin already present", over, over, ResultSeverity::Informational});
    EXPECT_EQ(notebook.pins, std::vector<std::string>{fits});

    const std::string watch_over = "watch item " + std::string(502, 'x');  // 513 bytes
    test::expect_card(notebook_line(notebook, 1, watch_over),
        {"Watch unchanged", "`" + watch_over + "` is already registered or exceeds notebook limits",
            watch_over});
    EXPECT_TRUE(notebook.watches.empty());
}

// Scoping lengthens an entry by the colony id and a "/": an entry that would then pass 512 bytes
// stays unscoped, whether typed now or loaded from an older save, so the notebook always saves in a
// form that loads again.
TEST(NotebookCard, AnEntryThatScopingWouldPushPastTheBoundStaysUnscoped) {
    // "pin ant " is 8 bytes, so 8 + 503 = 511; the "2/" prefix would make it 513, so the pin is
    // stored unscoped.
    const std::string typed = "pin ant " + std::string(503, 'x');  // 511 bytes; 513 once scoped to colony 2
    Notebook notebook;
    test::expect_card(
        notebook_line(notebook, 2, typed), {"Notebook pin added", typed, typed, ResultSeverity::Success});

    // 8 + 504 = 512 bytes; scoping would make it 514, so scope_to_colony leaves it unscoped on the
    // next command.
    const std::string loaded = "pin ant " + std::string(504, 'y');  // 512 bytes, unscoped, from an older save
    notebook.pins.push_back(loaded);
    // The unpin text itself is 10 + 503 = 513 bytes, yet it still removes the 511-byte stored pin,
    // leaving only the loaded one.
    const std::string unpin = "unpin ant " + std::string(503, 'x');
    test::expect_card(
        notebook_line(notebook, 2, unpin), {"Notebook pin removed", unpin, unpin, ResultSeverity::Success});
    EXPECT_EQ(notebook.pins, std::vector<std::string>{loaded});

    // Round-trips the notebook through encode and decode to show that every entry left in it loads
    // back equal.
    const auto decoded = Notebook::decode(notebook.encode());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, notebook);
}

// `query ants | pin` is declined here because pinning a query result goes through pin_query_result
// instead. The notebook stays as it was because its tile and oxygen entries are never scoped.
TEST(NotebookCard, DeclinesEveryOtherCommand) {
    Notebook notebook{{"pin tile 3,4"}, {"watch oxygen"}};
    for (const std::string_view line : {"status", "query ants | pin", "inspect ant 5:1", "setup show"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(notebook_answer(notebook, 1, line));
    }
    EXPECT_EQ(notebook, (Notebook{{"pin tile 3,4"}, {"watch oxygen"}}));
}

// The first pin_query_result call adds the canonical text verbatim; the second finds it already
// present and says so, and the notebook ends with one entry.
TEST(NotebookCard, APinnedQueryResultIsRetainedOnceUnscoped) {
    const auto& l = localisation::embedded_en_gb_localiser();
    const auto query = command::parse("query ants | pin");
    ASSERT_TRUE(query);
    EXPECT_TRUE(query_pins_result(std::get<command::Command::Query>(query->form)));
    EXPECT_FALSE(
        query_pins_result(std::get<command::Command::Query>(command::parse("query ants | count")->form)));

    Notebook notebook;
    const ResultCard answered{"Query results", "3 ants", "query ants | pin", ResultSeverity::Informational};
    test::expect_card(pin_query_result(answered, notebook, l),
        {"Query results", "3 ants\n\nRetained in NOTEBOOK as query ants | pin.", "query ants | pin"});
    test::expect_card(pin_query_result(answered, notebook, l),
        {"Query results", "3 ants\n\nAlready retained in NOTEBOOK as query ants | pin.", "query ants | pin"});
    EXPECT_EQ(notebook, (Notebook{{"query ants | pin"}, {}}));
}

}  // namespace
}  // namespace zorvane::app::terminal
