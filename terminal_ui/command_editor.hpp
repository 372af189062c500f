#pragma once
// The terminal's command line while it is typed and submitted: text, cursor and selection, grouped
// undo snapshots, the history of submitted lines and the last parse error.
//   editor.set_input("");  editor.insert_with_group("food 10,5", kEditGroupNone);  auto r = editor.submit();
// The last error is kept as the parser's structured `ParseError`; the caller that owns the localiser
// replaces its message with `localise_last_error`. A position outside the line or inside a character
// is a broken invariant and ends the program.
#include "command/parse_error.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::terminal_ui {

// An edit that belongs to no group: it always records a snapshot of its own.
inline constexpr std::uint8_t kEditGroupNone = 255;
inline constexpr std::size_t kMaxUndoSnapshots = 100;

// The editor as it was before an edit group began.
struct EditSnapshot {
    std::optional<std::size_t> selection_anchor;
    std::string input;
    std::optional<command::ParseError> last_error;
    std::size_t cursor = 0;
    friend bool operator==(const EditSnapshot&, const EditSnapshot&) = default;
};

// One submitted line; exactly one of `canonical` and `error` is present.
struct HistoryEntry {
    std::string input;                     // as typed
    std::optional<std::string> canonical;  // the parsed command's canonical text
    std::optional<std::string> error;      // the parse error's message
    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// A line that parsed, as typed and in canonical form.
struct SubmittedLine {
    std::string input;
    std::string canonical;
    friend bool operator==(const SubmittedLine&, const SubmittedLine&) = default;
};

class CommandEditor {
public:
    // Inserts at the cursor as part of edit group `group`, replacing the selection. Consecutive edits of
    // one group (other than kEditGroupNone) share one undo snapshot. An empty text changes nothing.
    void insert_with_group(std::string_view text, std::uint8_t group);

    // Parses the line and records it in the history; the line stays in the editor either way. A failure
    // is also kept as the last error.
    [[nodiscard]] std::expected<SubmittedLine, command::ParseError> submit();

    // Replaces the message of the last error, and the error of the latest history entry when that line
    // failed, by `message` (the localised text of the same error).
    void localise_last_error(std::string_view message);

    // Replaces the line, cursor at its end; forgets the selection, the last error and every snapshot.
    // The history stays.
    void set_input(std::string_view text);

    // Cursor moves for front ends; not edits, so they record nothing. Positions must lie within the line
    // on character boundaries.
    void move_cursor(std::size_t position);                 // also drops the selection
    void select(std::size_t anchor, std::size_t position);  // the selection is the bytes between the two

    // The steps the edits above are made of.
    void begin_edit(std::uint8_t group);
    // True when a non-empty selection was removed (cursor at its start, last error cleared); the anchor
    // is dropped either way.
    bool delete_selection_raw();
    void clear_edit_history();

    [[nodiscard]] const std::string& input() const { return input_; }
    [[nodiscard]] std::size_t cursor() const { return cursor_; }
    [[nodiscard]] std::optional<std::size_t> selection_anchor() const { return selection_anchor_; }
    [[nodiscard]] const std::deque<EditSnapshot>& undo() const { return undo_; }  // oldest first
    [[nodiscard]] const std::vector<EditSnapshot>& redo() const { return redo_; }
    [[nodiscard]] const std::vector<HistoryEntry>& history() const { return history_; }  // oldest first
    [[nodiscard]] const std::optional<command::ParseError>& last_error() const { return last_error_; }
    [[nodiscard]] std::uint8_t edit_group() const { return edit_group_; }

private:
    std::string input_;
    std::size_t cursor_ = 0;
    std::optional<std::size_t> selection_anchor_;
    std::deque<EditSnapshot> undo_;
    std::vector<EditSnapshot> redo_;
    std::vector<HistoryEntry> history_;
    std::optional<command::ParseError> last_error_;
    std::uint8_t edit_group_ = kEditGroupNone;
};

}  // namespace zorvane::terminal_ui
