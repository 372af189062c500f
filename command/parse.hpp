#pragma once
// The single entry of the command language: one line in, one `Command` or one `ParseError` out.
//   auto cmd = command::parse("inspect tile 10,12");  // Command::Inspect{Target::Tile{10, 12}}
// The first refusal ends the parse. Nothing here consults the world: whether a subject exists or an
// action is allowed is decided by whoever applies the command.
#include "command/command.hpp"
#include "command/parse_error.hpp"

#include <expected>
#include <string_view>

namespace zorvane::command {

[[nodiscard]] std::expected<Command, ParseError> parse(std::string_view line);

}  // namespace zorvane::command
