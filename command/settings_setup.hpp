#pragma once
// The two verbs that configure rather than act: `settings` (one accessibility or audio setting) and
// `setup` (the pending world setup a new world is founded from).
//   command::parse_setup(tokens);  // "setup rival add lasius-niger 128,128"
// Only the form of the words is checked; species, nest tiles and rival counts are judged where the
// setup is applied.
#include "command/command.hpp"
#include "command/lexer.hpp"
#include "command/parse_error.hpp"

#include <expected>
#include <span>

namespace zorvane::command {

// Each takes the whole line, verb first.
[[nodiscard]] std::expected<Command, ParseError> parse_settings(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_setup(std::span<const Token> tokens);

}  // namespace zorvane::command
