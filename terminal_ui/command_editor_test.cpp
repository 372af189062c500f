/*
 * Tests the command editor's observable state after inserts, selections, submissions, localisation
 * and resets. Snapshot counts trace the grouping rule edit by edit, and whole-entry comparisons on
 * the history pin which of canonical text and error is present. Death tests require a position off
 * the line or inside a multi-byte character to exit with code 101 and the fatal message. The
 * editor_with helper goes through set_input, so every test built on it starts with no undo
 * snapshots.
 */
#include "terminal_ui/command_editor.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::terminal_ui {
namespace {

// An editor holding `line`, typed as one edit, with its snapshot history cleared.
CommandEditor editor_with(std::string_view line) {
    CommandEditor e;
    e.set_input(line);
    return e;
}

TEST(CommandEditorInsert, EmptyTextChangesNothingAtAll) {
    CommandEditor e;
    e.insert_with_group("fod", 7);
    // The misspelt line fails to parse, so the empty insert below is checked against an editor
    // that holds a last error too.
    ASSERT_FALSE(e.submit().has_value());
    const CommandEditor before = e;

    e.insert_with_group("", 8);

    EXPECT_EQ(e.input(), before.input());
    EXPECT_EQ(e.undo(), before.undo());
    EXPECT_EQ(e.redo(), before.redo());
    // The group stays 7 even though the empty insert named group 8, because it returned before
    // recording anything.
    EXPECT_EQ(e.edit_group(), 7);
    EXPECT_EQ(e.last_error(), before.last_error());
}

TEST(CommandEditorInsert, EditsOfOneGroupShareASnapshot) {
    CommandEditor e;
    e.insert_with_group("fo", 7);
    e.insert_with_group("od", 7);
    ASSERT_EQ(e.undo().size(), 1u);
    EXPECT_EQ(e.undo()[0].input, "");  // the state before the group began

    // A new group takes a snapshot of "food" with the cursor after its four bytes.
    e.insert_with_group(" 1", 8);
    ASSERT_EQ(e.undo().size(), 2u);
    EXPECT_EQ(e.undo()[1].input, "food");
    EXPECT_EQ(e.undo()[1].cursor, 4u);

    e.insert_with_group("0", kEditGroupNone);
    e.insert_with_group(",5", kEditGroupNone);
    // Each ungrouped insert takes its own snapshot: 2 grouped + 2 ungrouped = 4.
    EXPECT_EQ(e.undo().size(), 4u);
    EXPECT_EQ(e.edit_group(), kEditGroupNone);
    EXPECT_EQ(e.input(), "food 10,5");
    EXPECT_EQ(e.cursor(), 9u);

    // Back to a group used before, after another: a new snapshot.
    e.insert_with_group(" ", 7);
    // Only the immediately preceding group matters, so returning to group 7 after an ungrouped
    // edit records a fifth snapshot.
    EXPECT_EQ(e.undo().size(), 5u);
}

TEST(CommandEditorInsert, UndoKeepsTheNewestHundredSnapshots) {
    CommandEditor e;
    // 101 snapshots are taken and the first is dropped. The front is then the state before the
    // second insert ("a"), and the back is the state before the last one (100 bytes).
    for (int i = 0; i < 101; ++i) e.insert_with_group("a", kEditGroupNone);
    ASSERT_EQ(e.undo().size(), kMaxUndoSnapshots);
    EXPECT_EQ(e.undo().front().input, "a");  // the first edit's snapshot (the empty line) is gone
    EXPECT_EQ(e.undo().back().input, std::string(100, 'a'));
}

TEST(CommandEditorInsert, ReplacesTheSelectionWhicheverEndTheCursorIsAt) {
    struct Case {
        const char* name;
        std::size_t anchor;
        std::size_t cursor;
    };
    // Bytes 2 to 4 ("cde") are replaced by X in both orders, leaving "abXfg" with the cursor just
    // after the X.
    const Case cases[] = {{"anchor after cursor", 5, 2}, {"anchor before cursor", 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandEditor e = editor_with("abcdefg");
        e.select(c.anchor, c.cursor);
        e.insert_with_group("X", kEditGroupNone);
        EXPECT_EQ(e.input(), "abXfg");
        EXPECT_EQ(e.cursor(), 3u);
        EXPECT_EQ(e.selection_anchor(), std::nullopt);
        ASSERT_EQ(e.undo().size(), 1u);
        EXPECT_EQ(e.undo()[0].input, "abcdefg");
        // The snapshot keeps the selection as it was, so undo would restore it exactly.
        EXPECT_EQ(e.undo()[0].selection_anchor, c.anchor);
        EXPECT_EQ(e.undo()[0].cursor, c.cursor);
    }
}

TEST(CommandEditorInsert, AnEmptySelectionOnlyDropsTheAnchor) {
    CommandEditor e = editor_with("abc");
    // A selection whose ends meet deletes nothing and reports false, but it still loses its
    // anchor.
    e.select(1, 1);
    EXPECT_FALSE(e.delete_selection_raw());
    EXPECT_EQ(e.input(), "abc");
    EXPECT_EQ(e.selection_anchor(), std::nullopt);

    e.select(0, 3);
    EXPECT_TRUE(e.delete_selection_raw());
    EXPECT_EQ(e.input(), "");
    EXPECT_EQ(e.cursor(), 0u);
}

TEST(CommandEditorSubmit, AParsedLineStaysAndIsRecordedWithItsCanonicalText) {
    CommandEditor e;
    // Upper case and extra spaces are accepted; the canonical text is what the formatter makes of
    // the parsed command.
    e.insert_with_group("FOOD  10, 5", kEditGroupNone);
    const auto submitted = e.submit();
    ASSERT_TRUE(submitted.has_value());
    EXPECT_EQ(submitted->input, "FOOD  10, 5");
    EXPECT_EQ(submitted->canonical, "food 10,5");
    EXPECT_EQ(e.input(), "FOOD  10, 5");
    ASSERT_EQ(e.history().size(), 1u);
    EXPECT_EQ(e.history()[0], (HistoryEntry{"FOOD  10, 5", "food 10,5", std::nullopt}));
    EXPECT_EQ(e.last_error(), std::nullopt);
    // The single snapshot comes from the insert.
    EXPECT_EQ(e.undo().size(), 1u);  // submitting records no snapshot
}

TEST(CommandEditorSubmit, AFailedLineStaysForCorrection) {
    CommandEditor e;
    e.insert_with_group("food 10", kEditGroupNone);
    const auto failed = e.submit();
    ASSERT_FALSE(failed.has_value());
    ASSERT_TRUE(e.last_error().has_value());
    EXPECT_EQ(*e.last_error(), failed.error());
    EXPECT_EQ(e.input(), "food 10");
    ASSERT_EQ(e.history().size(), 1u);
    EXPECT_EQ(e.history()[0], (HistoryEntry{"food 10", std::nullopt, failed.error().message}));

    // Typing goes on at the cursor; the snapshot keeps the error the edit cleared.
    e.insert_with_group(",5", kEditGroupNone);
    EXPECT_EQ(e.input(), "food 10,5");
    EXPECT_EQ(e.last_error(), std::nullopt);
    // The edit cleared the live error, but its snapshot still holds it for undo.
    EXPECT_EQ(e.undo().back().last_error, failed.error());

    ASSERT_TRUE(e.submit().has_value());
    EXPECT_EQ(e.last_error(), std::nullopt);
    ASSERT_EQ(e.history().size(), 2u);
    EXPECT_EQ(e.history()[1].canonical, "food 10,5");
}

TEST(CommandEditorSubmit, LocalisingReplacesOnlyTheMessageOfTheFailure) {
    CommandEditor e;
    e.insert_with_group("frobnicate", kEditGroupNone);
    const auto failed = e.submit();
    ASSERT_FALSE(failed.has_value());

    e.localise_last_error("Unknown command: frobnicate");

    command::ParseError expected = failed.error();
    expected.message = "Unknown command: frobnicate";
    // Only the message changes; the structured fields stay for the caller to use.
    EXPECT_EQ(e.last_error(), expected);  // kind, span, candidates and example stay for the caller
    EXPECT_EQ(e.history().back().error, "Unknown command: frobnicate");

    // After a line that parsed, the history entry has no error to replace.
    e.set_input("status");
    ASSERT_TRUE(e.submit().has_value());
    // After a successful submit there is no last error and the latest entry has canonical text, so
    // the call changes nothing.
    e.localise_last_error("ignored");
    EXPECT_EQ(e.last_error(), std::nullopt);
    EXPECT_EQ(e.history().back(), (HistoryEntry{"status", "status", std::nullopt}));
    // An older failed entry keeps the message localised earlier.
    EXPECT_EQ(e.history().front().error, "Unknown command: frobnicate");
}

TEST(CommandEditorSetInput, ClearingForgetsTheLineAndItsEditsButNotTheHistory) {
    CommandEditor e;
    e.insert_with_group("food 1", 3);
    ASSERT_FALSE(e.submit().has_value());
    // A selection and an error are both present, so the reset below is shown to clear each of
    // them.
    e.select(0, 2);

    e.set_input("");

    EXPECT_EQ(e.input(), "");
    EXPECT_EQ(e.cursor(), 0u);
    EXPECT_EQ(e.selection_anchor(), std::nullopt);
    EXPECT_EQ(e.last_error(), std::nullopt);
    EXPECT_TRUE(e.undo().empty());
    EXPECT_TRUE(e.redo().empty());
    EXPECT_EQ(e.edit_group(), kEditGroupNone);
    EXPECT_EQ(e.history().size(), 1u);

    // The next edit records a snapshot even in the group used before.
    e.insert_with_group("s", 3);
    // Group 3 was the group before the reset, yet it snapshots again because the reset set the
    // group back to none.
    EXPECT_EQ(e.undo().size(), 1u);
}

TEST(CommandEditorCursor, MovesWithinTheLineOnCharacterBoundaries) {
    // "pin " is 4 bytes, then é (2), t (1) and é (2), for 9 bytes in all, with the cursor at the
    // end.
    CommandEditor e = editor_with("pin \xC3\xA9t\xC3\xA9");  // "pin été": 4 ASCII bytes, then 2+1+2
    EXPECT_EQ(e.cursor(), 9u);
    // Offset 6 lies just after the first é, a valid boundary.
    e.move_cursor(6);
    e.insert_with_group("x", kEditGroupNone);
    EXPECT_EQ(e.input(), "pin \xC3\xA9xt\xC3\xA9");
    // The anchor may come after the cursor.
    e.select(4, 0);
    EXPECT_EQ(e.selection_anchor(), 4u);
    // The line is now 10 bytes, so offset 10 is its end and is accepted; the move drops the
    // selection.
    e.move_cursor(10);
    EXPECT_EQ(e.selection_anchor(), std::nullopt);
}

TEST(CommandEditorDeathTest, APositionOutsideTheLineOrInsideACharacterIsFatal) {
    const std::string message = "command editor position outside the line or inside a character";
    // Offset 4 is past the end of a 3-byte line.
    EXPECT_EXIT(editor_with("abc").move_cursor(4), ::testing::ExitedWithCode(101), message);
    // Offset 1 is the continuation byte of é.
    EXPECT_EXIT(editor_with("\xC3\xA9").move_cursor(1), ::testing::ExitedWithCode(101), message);
    EXPECT_EXIT(editor_with("abc").select(9, 0), ::testing::ExitedWithCode(101), message);
}

}  // namespace
}  // namespace zorvane::terminal_ui
