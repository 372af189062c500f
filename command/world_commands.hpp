#pragma once
// The verbs that change the world or the set of colonies (mark, food, tile, weather, upgrade,
// introduce, colony) and the overlay verb, with the words each one reads.
//   command::parse_tile(tokens);  // "tile tunnel rect 120,80 128,88" -> Command::TileRect
// Only the form of the words is checked: whether a tile is inside the map, a mode allows weather or a
// colony exists is decided where the command is applied.
#include "command/command.hpp"
#include "command/lexer.hpp"
#include "command/parse_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace zorvane::command {

// Written names by choice, for canonical texts; the readers also take other spellings.
inline constexpr std::array<std::string_view, 10> kTileMaterialWords{
    "air", "grass", "topsoil", "subsoil", "clay", "sand", "stone", "tunnel", "chamber", "water"};
inline constexpr std::array<std::string_view, 7> kWeatherWords{
    "natural", "clear", "overcast", "rain", "wind", "heatwave", "cold-snap"};
inline constexpr std::array<std::string_view, 3> kPredatorWords{
    "ground-beetle", "wolf-spider", "green-woodpecker"};
// Upgrade kinds 1 to 6 at indices 0 to 5.
inline constexpr std::array<std::string_view, 6> kUpgradeWords{
    "feeder", "heater", "humidifier", "time-lapse", "goggles", "thermal"};

// The overlay choice 0 to 13 a word selects, after folding case and reading "-" as "_".
[[nodiscard]] std::optional<std::uint8_t> parse_overlay(std::string_view text);

// Each takes the whole line, verb first.
[[nodiscard]] std::expected<Command, ParseError> parse_overlay_command(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_mark(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_food(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_tile(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_weather(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_upgrade(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_introduce(std::span<const Token> tokens);
[[nodiscard]] std::expected<Command, ParseError> parse_colony(std::span<const Token> tokens);

}  // namespace zorvane::command
