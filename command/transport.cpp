/*
 * Converts a parsed command into the protocol's transport command, or a transport error, without
 * reading any world state. to_transport visits the command's variant, and each world form is
 * either built in place or handed to a helper: entity resolves targets to references, normalised
 * orders rectangle corners, and the choice and rate helpers map numbers onto protocol values.
 * Forms without a branch fail as UnsupportedCommand, while an overlay or weather choice outside
 * its table ends the process through core::fatal.
 */
#include "command/transport.hpp"

#include "command/numbers.hpp"
#include "command/readers.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorvane::command {
namespace {

using protocol::EntityKind;
using protocol::EntityRef;
using protocol::TilePos;
using protocol::TileRect;
using protocol::TransportCommand;
using Converted = std::expected<TransportCommand, TransportError>;

// Lets every helper write return fail(e) whether its result is Converted or an expected entity
// reference, since std::unexpected converts to both.
[[nodiscard]] std::unexpected<TransportError> fail(TransportError e) { return std::unexpected(e); }

// Queens resolve as ants, and food, corpses and items share the item kind; chambers and the kind
// word entity have no reference kind.
[[nodiscard]] std::optional<EntityKind> kind_of(TargetKind kind) {
    switch (kind) {
        case TargetKind::Ant:
        case TargetKind::Queen:
            return EntityKind::Ant;
        case TargetKind::Brood:
            return EntityKind::Brood;
        case TargetKind::Predator:
            return EntityKind::Predator;
        case TargetKind::Food:
        case TargetKind::Corpse:
        case TargetKind::Item:
            return EntityKind::Item;
        case TargetKind::Chamber:
        case TargetKind::Entity:
            return std::nullopt;
    }
    return std::nullopt;
}

[[nodiscard]] std::expected<EntityRef, TransportError> entity(const Target& target) {
    if (const auto* tile = std::get_if<Target::Tile>(&target.form)) {
        // A tile always resolves; by the tests the id is x + 65536 y, so (10, 12) gives 10 +
        // 786432 = 786442.
        return protocol::tile_ref({tile->x, tile->y});
    }
    const auto* e = std::get_if<Target::Entity>(&target.form);
    if (e == nullptr) return fail(TransportError::InvalidStableId);  // a bare word
    const auto kind = kind_of(e->kind);
    if (!kind) return fail(TransportError::InvalidStableId);
    // Ants take a stable id instead of a decimal, so "1:2" gives 1 * 4294967296 + 2 = 4294967298,
    // while a plain "5" is refused.
    if (*kind == EntityKind::Ant) {
        const auto ant = parse_stable_ant_id(e->id);
        if (!ant) return fail(TransportError::InvalidStableId);
        return protocol::ant_ref(*ant);
    }
    // Every other kind needs a 32-bit decimal: "4294967295" and "+7" pass, while "4294967296",
    // "-7" and "7a" fail.
    const auto id = parse_u32(e->id);
    if (!id) return fail(TransportError::InvalidStableId);
    return EntityRef{*kind, *id};
}

[[nodiscard]] TileRect normalised(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
    // Each axis is sorted on its own, so corners (3, 9) and (7, 2) give (3, 2)-(7, 9) rather than
    // keeping either point.
    return TileRect{{std::min(x1, x2), std::min(y1, y2)}, {std::max(x1, x2), std::max(y1, y2)}};
}

// Half speed has its own code; otherwise only whole multipliers that fit a byte. Whether the gate
// runs at that multiplier is the runner's to decide.
[[nodiscard]] Converted time_rate(float rate) {
    // The tolerance of one millionth accepts 0.4999995 and 0.5000005 but not 0.500002.
    if (std::fabs(rate - 0.5f) < 0.000001f)
        return TransportCommand{TransportCommand::SetTimeRate{TransportCommand::kHalfSpeed}};
    // NaN fails the comparison with its own truncation, infinity fails the upper bound, and -0.0
    // passes as 0; 1.5 and 0.25 are not whole.
    if (rate == std::trunc(rate) && rate >= 0.0f && rate <= 255.0f) {
        return TransportCommand{TransportCommand::SetTimeRate{core::sat_cast<std::uint8_t>(rate)}};
    }
    return fail(TransportError::UnsupportedTimeRate);
}

[[nodiscard]] protocol::OverlayField overlay_field(std::uint8_t choice) {
    if (choice == kOverlayNone) return protocol::OverlayField::None;
    // Choices below "none" are the overlay fields of the same index; contamination is never chosen.
    if (choice < static_cast<std::uint8_t>(protocol::OverlayField::Contamination)) {
        return static_cast<protocol::OverlayField>(choice);
    }
    // Any other choice is a broken invariant rather than a user error, so it stops the process
    // instead of returning a TransportError.
    core::fatal("overlay choice outside the overlay table");
}

[[nodiscard]] std::optional<protocol::WeatherView> weather_view(std::uint8_t choice) {
    if (choice == kWeatherNatural) return std::nullopt;
    // Choice 1 is the first weather view, so the valid choices run from 1 up to the view count.
    if (choice <= enum_variant_count(protocol::WeatherView{})) {
        return static_cast<protocol::WeatherView>(choice - 1);
    }
    core::fatal("weather choice outside the weather table");
}

// Only the disease branch can fail, through its target; every alternative other than predator and
// disease is built as a hazard.
[[nodiscard]] Converted intervention(const Intervention& i) {
    return std::visit(
        [](const auto& v) -> Converted {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Intervention::Predator>) {
                return TransportCommand{TransportCommand::IntroducePredator{{v.x, v.y}, v.kind}};
            } else if constexpr (std::is_same_v<V, Intervention::Disease>) {
                // The runner checks that the reference names a live ant.
                const auto ref = entity(v.target);
                if (!ref) return fail(ref.error());
                return TransportCommand{TransportCommand::IntroduceDisease{*ref}};
            } else {
                return TransportCommand{TransportCommand::IntroduceHazard{{v.x, v.y}, v.intensity}};
            }
        },
        i.form);
}

[[nodiscard]] Converted relocate(const Command::Relocate& c) {
    const auto ref = entity(c.target);
    if (!ref) return fail(ref.error());
    const TilePos to{c.x, c.y};
    // The transport form depends on the resolved kind, not on the target word: a queen relocates
    // as an ant, and a corpse as an entity.
    switch (ref->kind) {
        case EntityKind::Ant:
            return TransportCommand{TransportCommand::RelocateAnt{*ref, to}};
        case EntityKind::Brood:
        case EntityKind::Item:
        case EntityKind::Predator:
            return TransportCommand{TransportCommand::RelocateEntity{*ref, to}};
        // A tile target resolves through entity but has nothing to move, so it falls out of the
        // switch and is refused.
        case EntityKind::Tile:
        case EntityKind::Colony:
            break;
    }
    return fail(TransportError::InvalidStableId);
}

}  // namespace

// Every form below is either converted or refused on purpose; a new form must be decided here.
static_assert(kCommandFormCount == 35);

std::expected<TransportCommand, TransportError> to_transport(const Command& command) {
    return std::visit(
        [](const auto& c) -> Converted {
            using C = std::decay_t<decltype(c)>;
            using TC = TransportCommand;
            if constexpr (std::is_same_v<C, Command::Inspect> || std::is_same_v<C, Command::Follow>) {
                const auto ref = entity(c.target);
                if (!ref) return fail(ref.error());
                if constexpr (std::is_same_v<C, Command::Inspect>)
                    return TC{TC::Inspect{*ref}};
                else
                    return TC{TC::Follow{*ref}};
            } else if constexpr (std::is_same_v<C, Command::Relocate>) {
                return relocate(c);
            } else if constexpr (std::is_same_v<C, Command::Overlay>) {
                return TC{TC::SetOverlay{overlay_field(c.choice)}};
            } else if constexpr (std::is_same_v<C, Command::Mark>) {
                // Clearing ignores the command's corners and covers every coordinate a 16-bit tile
                // position can hold.
                if (c.clear) return TC{TC::ClearDig{TileRect{{0, 0}, {65'535, 65'535}}}};
                return TC{TC::MarkDig{normalised(c.x1, c.y1, c.x2, c.y2)}};
            } else if constexpr (std::is_same_v<C, Command::Food>) {
                return TC{TC::PlaceFood{{c.x, c.y}, c.insect}};
            } else if constexpr (std::is_same_v<C, Command::Tile>) {
                return TC{TC::SetTile{{c.x, c.y}, c.material}};
            } else if constexpr (std::is_same_v<C, Command::TileRect>) {
                return TC{TC::SetTileRect{normalised(c.x1, c.y1, c.x2, c.y2), c.material}};
            } else if constexpr (std::is_same_v<C, Command::Weather>) {
                return TC{TC::SetWeather{weather_view(c.choice)}};
            } else if constexpr (std::is_same_v<C, Command::Introduce>) {
                return intervention(c.intervention);
            } else if constexpr (std::is_same_v<C, Command::Upgrade>) {
                // The kind passes unchanged; the runner refuses kinds it does not know.
                if (c.place) return TC{TC::PlaceUpgrade{c.kind, {c.x, c.y}}};
                return TC{TC::BuyUpgrade{c.kind}};
            } else if constexpr (std::is_same_v<C, Command::Time>) {
                return time_rate(c.rate.value);
            } else {
                // Each form without a branch above lands here; the 12 handled forms plus the 23
                // refused ones make the 35 the static_assert pins.
                return fail(TransportError::UnsupportedCommand);
            }
        },
        command.form);
}

}  // namespace zorvane::command
