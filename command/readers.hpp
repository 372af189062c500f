#pragma once
// The argument readers every verb grammar shares: targets, entity kinds, stable ant ids, tile
// coordinates and optional words.
//   auto t = command::parse_target(tokens, 1);  // "inspect tile 10,12": Target::Tile, 4 tokens used
// Readers report `ParseError` values with their own texts; grammars pass them on unchanged.
#include "command/command.hpp"
#include "command/lexer.hpp"
#include "command/parse_error.hpp"
#include "protocol/entity_ref.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::command {

struct TargetRead {
    Target target;
    std::size_t used = 0;  // tokens taken from the line
};
struct CoordRead {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::size_t used = 0;  // 1 for a quoted "x,y", 3 for x , y
};

// "tile x,y", "<kind> <id>", or any other word as a bare `Target::Word`.
// The examples the shared readers' errors carry; a verb's grammar gives its own example in their
// place (see `parse`), so that a fault in `food`'s coordinate never suggests another verb.
inline constexpr std::string_view kReaderTargetExample = "inspect queen 1:0";
inline constexpr std::string_view kReaderCoordExample = "inspect tile 10,12";

[[nodiscard]] std::expected<TargetRead, ParseError> parse_target(
    std::span<const Token> tokens, std::size_t index);

// ant(s), brood, chamber(s), queen, food, corpse(s), predator(s), item(s), alate(s), entity/entities.
[[nodiscard]] std::optional<TargetKind> parse_entity_kind(std::string_view text);

[[nodiscard]] std::expected<CoordRead, ParseError> parse_coord_at(
    std::span<const Token> tokens, std::size_t index);

// "a:b" (generation a, index b, both 32-bit decimals) or "W-" and a 32-bit hexadecimal index.
[[nodiscard]] std::optional<protocol::AntId> parse_stable_ant_id(std::string_view text);

// Nothing when the line ends at `index`; the word's text when one stands there; punctuation is
// refused as a trailing argument with `example`.
[[nodiscard]] std::expected<std::optional<std::string>, ParseError> optional_text(
    std::span<const Token> tokens, std::size_t index, std::string_view example);

}  // namespace zorvane::command
