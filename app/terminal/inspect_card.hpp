#pragma once
// The `inspect` card: one ant, brood item, item, predator or tile of the frame as a single
// line of key=value pairs, the entity lines ending in commands that reach it again.
//   terminal_ui::ResultCard card = inspect_card(std::get<command::Command::Inspect>(cmd.form), ctx);
// Always an Informational "Inspector" card: an unreadable id, an entity missing from the frame
// or a tile outside it is said in the body. Reads ctx.frame only.
#include "app/localisation/localiser.hpp"
#include "app/terminal/card_context.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_records.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {

[[nodiscard]] terminal_ui::ResultCard inspect_card(
    const command::Command::Inspect& inspect, const CardContext& ctx);

// The bodies, by target. Ids are read as typed: a stable ant id ("serial:index"), or for the
// others an optional "+" and a decimal that fits 32 bits.
// An ant is looked for among `colony`'s alone (ids repeat across colonies).
[[nodiscard]] std::string inspect_ant(const protocol::FrameSnapshot& frame, std::string_view id,
    std::uint32_t colony, const localisation::Localiser& l);
[[nodiscard]] std::string inspect_brood(
    std::span<const protocol::BroodView> brood, std::string_view id, const localisation::Localiser& l);
[[nodiscard]] std::string inspect_item(
    std::span<const protocol::ItemView> items, std::string_view id, const localisation::Localiser& l);
[[nodiscard]] std::string inspect_predator(
    std::span<const protocol::PredatorView> predators, std::string_view id, const localisation::Localiser& l);
[[nodiscard]] std::string inspect_tile(
    const protocol::FrameSnapshot& frame, std::uint16_t x, std::uint16_t y, const localisation::Localiser& l);

// The tile an ant's pixel position lies on, per axis: ⌊pixels / tile size⌋ (a size of 0 read as
// 1), clamped to 0..65,535, NaN as 0.
[[nodiscard]] std::uint16_t pixel_to_tile(float pixels, std::uint8_t tile_size_px);

// The frame's temperature plane holds (°C − 14) / 24; the degrees it stands for.
[[nodiscard]] double plane_temperature_celsius(float plane_value);

}  // namespace zorvane::app::terminal
