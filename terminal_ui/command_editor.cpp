/*
 * Implements the command line's edits, grouped undo snapshots, submission through the command
 * parser and formatter, and cursor moves. Every edit runs begin_edit before it changes anything,
 * so a snapshot holds the state before its group began, and each edit empties redo. Positions are
 * byte offsets that must fall on UTF-8 character boundaries; a bad one ends the program through
 * core::fatal instead of being clamped.
 */
#include "terminal_ui/command_editor.hpp"

#include "command/format.hpp"
#include "command/parse.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::terminal_ui {
namespace {

// A continuation byte never starts a character; the ends of the line always bound one.
[[nodiscard]] bool on_character_boundary(std::string_view line, std::size_t position) {
    if (position > line.size()) return false;
    // UTF-8 continuation bytes match 10xxxxxx. In "é" (C3 A9), offset 1 holds A9, and A9 & C0 ==
    // 80, so that offset falls inside the character.
    return position == line.size() || (static_cast<unsigned char>(line[position]) & 0xC0) != 0x80;
}

void require_position(std::string_view line, std::size_t position) {
    if (!on_character_boundary(line, position)) {
        core::fatal("command editor position outside the line or inside a character");
    }
}

}  // namespace

void CommandEditor::begin_edit(std::uint8_t group) {
    // A snapshot is taken only when the group changes or is ungrouped. For example, groups 7, 7, 8
    // give two snapshots.
    if (group == kEditGroupNone || group != edit_group_) {
        // Drops the oldest snapshot so the queue never exceeds kMaxUndoSnapshots.
        if (undo_.size() >= kMaxUndoSnapshots) undo_.pop_front();
        undo_.push_back(EditSnapshot{selection_anchor_, input_, last_error_, cursor_});
    }
    redo_.clear();
    edit_group_ = group;
}

bool CommandEditor::delete_selection_raw() {
    const std::optional<std::size_t> anchor = std::exchange(selection_anchor_, std::nullopt);
    if (!anchor || *anchor == cursor_) return false;
    // The anchor may lie on either side of the cursor. Anchor 5 with cursor 2 erases bytes 2 to 4.
    const std::size_t start = std::min(*anchor, cursor_);
    const std::size_t end = std::max(*anchor, cursor_);
    input_.erase(start, end - start);
    cursor_ = start;
    last_error_.reset();
    return true;
}

void CommandEditor::insert_with_group(std::string_view text, std::uint8_t group) {
    // Returns before begin_edit, so an empty insert leaves the snapshots, redo and current group
    // as they were.
    if (text.empty()) return;
    begin_edit(group);
    // Runs after the snapshot, so undo can restore the replaced selection.
    delete_selection_raw();
    input_.insert(cursor_, text);
    cursor_ += text.size();
    last_error_.reset();
}

std::expected<SubmittedLine, command::ParseError> CommandEditor::submit() {
    auto parsed = command::parse(input_);
    if (!parsed) {
        history_.push_back(HistoryEntry{input_, std::nullopt, parsed.error().message});
        last_error_ = parsed.error();
        return std::unexpected(std::move(parsed.error()));
    }
    std::string canonical = command::format(*parsed);
    history_.push_back(HistoryEntry{input_, canonical, std::nullopt});
    last_error_.reset();
    return SubmittedLine{input_, std::move(canonical)};
}

void CommandEditor::localise_last_error(std::string_view message) {
    if (last_error_) last_error_->message = std::string(message);
    // Only a failed latest entry (one with no canonical text) is rewritten; an entry that parsed
    // keeps no error.
    if (!history_.empty() && !history_.back().canonical) history_.back().error = std::string(message);
}

void CommandEditor::set_input(std::string_view text) {
    input_ = std::string(text);
    cursor_ = input_.size();
    selection_anchor_.reset();
    last_error_.reset();
    // The snapshots describe the old text, so they would be meaningless against the new line.
    clear_edit_history();
}

void CommandEditor::move_cursor(std::size_t position) {
    require_position(input_, position);
    cursor_ = position;
    selection_anchor_.reset();
}

void CommandEditor::select(std::size_t anchor, std::size_t position) {
    require_position(input_, anchor);
    require_position(input_, position);
    selection_anchor_ = anchor;
    cursor_ = position;
}

void CommandEditor::clear_edit_history() {
    undo_.clear();
    redo_.clear();
    // Resetting the group makes the next edit take a snapshot even if it reuses the group used
    // before.
    edit_group_ = kEditGroupNone;
}

}  // namespace zorvane::terminal_ui
