#pragma once
// Canonical command text: lower-case verbs and keywords, single spaces, coordinates as x,y, names
// from fixed tables and numbers with at most three decimals.
//   std::string text = command::format(*command::parse("INSPECT Tile 10, 12"));  // "inspect tile 10,12"
// The terminal re-parses canonical texts, so any stored text that would not lex back as the same
// single word is written quoted; numbers keep three decimals, so finer values come back rounded.
#include "command/command.hpp"

#include <string>
#include <string_view>

namespace zorvane::command {

[[nodiscard]] std::string format(const Command& command);
[[nodiscard]] std::string format_target(const Target& target);
[[nodiscard]] std::string format_predicate(const Predicate& predicate);
[[nodiscard]] std::string format_watch_target(const WatchTarget& target);

// The command that `format(command)` parses back to, when its text keeps within the line limits:
// the command itself with its settings value lower-cased and every single-precision number (a time
// rate, a filter number or percentage) rounded to its three-decimal text. Those are the only things
// canonical text changes: a settings value is matched without regard to case, and finer numbers
// are not meant to be typed.
[[nodiscard]] Command canonical_form(Command command);

// `text` between double quotes with every backslash and then every double quote escaped by a backslash.
[[nodiscard]] std::string quote(std::string_view text);
// `text` itself when it lexes back as one word with the same bytes, else `quote(text)`.
[[nodiscard]] std::string word_or_quoted(std::string_view text);

}  // namespace zorvane::command
