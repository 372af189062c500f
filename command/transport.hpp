#pragma once
// The one bridge from a parsed command to what the runner accepts: world-changing and world-reading
// forms become a `protocol::TransportCommand`, every other form is refused.
//   auto t = command::to_transport(*command::parse("mark excavate rect 9,2 3,7"));  // MarkDig (3,2)-(9,7)
// A pure function of the command: no world, clock or settings is read, so a tile outside the map or a
// dead ant converts fine and is refused only where the runner applies the command.
#include "command/command.hpp"
#include "protocol/command_records.hpp"
#include "protocol/entity_ref.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace zorvane::command {

// Names and order are external interface: the catalogue maps each variant to a text.
enum class TransportError : std::uint8_t {
    UnsupportedCommand = 0,   // the form has no simulation operation
    InvalidStableId = 1,      // the target names no entity reference
    UnsupportedTimeRate = 2,  // not a rate the runner's gate knows
};
constexpr std::uint32_t enum_variant_count(TransportError) { return 3; }
inline constexpr std::array<std::string_view, 3> kTransportErrorNames{
    "UnsupportedCommand", "InvalidStableId", "UnsupportedTimeRate"};
[[nodiscard]] constexpr std::string_view name(TransportError e) {
    return kTransportErrorNames[static_cast<std::size_t>(e)];
}

// Never produces ReplayScenario or ObserveWeather. Rectangles come out normalised (smaller corner
// first, each axis on its own); `mark clear` clears the whole 65536 x 65536 range. Targets resolve
// as ants and queens by stable id ("a:b" or "W-<hex>"), brood, predators and items (food, corpse,
// item) by a 32-bit decimal, tiles by x + 65536 * y; chambers, `entity` and bare words name nothing.
[[nodiscard]] std::expected<protocol::TransportCommand, TransportError> to_transport(const Command& command);

}  // namespace zorvane::command
