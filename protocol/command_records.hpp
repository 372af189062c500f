#pragma once
// The records that carry a simulation command to the runner and its answer back: the
// 19 transport command forms, the envelope that queues and logs them, and the result.
//   CommandEnvelope e{5, 600, CommandSource::Terminal, {TransportCommand::PlaceFood{{3, 200}, true}}};
//   auto bytes = core::encode_bytes(e);  auto back = core::decode<CommandEnvelope>(bytes);
// Kind names and result code names are printed and audited: they, the form tags and every
// enumeration index are external interface. Decoding refuses any index out of range.
#include "protocol/entity_ref.hpp"
#include "protocol/view_enums.hpp"
#include "core/encoding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvane::protocol {

// Where an envelope came from. Only Terminal and ReplayPrologue have producers; the
// others are admitted, kept and saved unchanged.
enum class CommandSource : std::uint8_t {
    Terminal = 0,
    Interface = 1,
    Remote = 2,
    ReplayPrologue = 3,
    Automation = 4,
    Backend = 5
};
constexpr std::uint32_t enum_variant_count(CommandSource) { return 6; }
inline constexpr std::array<std::string_view, 6> kCommandSourceNames{
    "Terminal", "Interface", "Remote", "ReplayPrologue", "Automation", "Backend"};
[[nodiscard]] constexpr std::string_view name(CommandSource v) {
    return kCommandSourceNames[static_cast<std::size_t>(v)];
}

// One simulation command. The form's position in `Form` is its encoded tag.
struct TransportCommand {
    struct Inspect {
        EntityRef entity;
        friend bool operator==(const Inspect&, const Inspect&) = default;
    };
    struct Follow {
        EntityRef entity;
        friend bool operator==(const Follow&, const Follow&) = default;
    };
    struct RelocateAnt {
        EntityRef entity;
        TilePos tile;
        friend bool operator==(const RelocateAnt&, const RelocateAnt&) = default;
    };
    // A brood item, item or predator.
    struct RelocateEntity {
        EntityRef entity;
        TilePos tile;
        friend bool operator==(const RelocateEntity&, const RelocateEntity&) = default;
    };
    // A whole speed multiplier (0 pauses), or kHalfSpeed.
    struct SetTimeRate {
        std::uint8_t rate = 1;
        friend bool operator==(const SetTimeRate&, const SetTimeRate&) = default;
    };
    // Absent: back to the natural weather.
    struct SetWeather {
        std::optional<WeatherView> weather;
        friend bool operator==(const SetWeather&, const SetWeather&) = default;
    };
    struct SetOverlay {
        OverlayField overlay = OverlayField::None;
        friend bool operator==(const SetOverlay&, const SetOverlay&) = default;
    };
    // insect: insect food, else seed food.
    struct PlaceFood {
        TilePos tile;
        bool insect = false;
        friend bool operator==(const PlaceFood&, const PlaceFood&) = default;
    };
    struct MarkDig {
        TileRect rect;
        friend bool operator==(const MarkDig&, const MarkDig&) = default;
    };
    struct ClearDig {
        TileRect rect;
        friend bool operator==(const ClearDig&, const ClearDig&) = default;
    };
    struct SetTile {
        TilePos tile;
        TileMaterial material = TileMaterial::Air;
        friend bool operator==(const SetTile&, const SetTile&) = default;
    };
    struct SetTileRect {
        TileRect rect;
        TileMaterial material = TileMaterial::Air;
        friend bool operator==(const SetTileRect&, const SetTileRect&) = default;
    };
    struct IntroducePredator {
        TilePos tile;
        PredatorKindView predator = PredatorKindView::GroundBeetle;
        friend bool operator==(const IntroducePredator&, const IntroducePredator&) = default;
    };
    struct IntroduceDisease {
        EntityRef entity;
        friend bool operator==(const IntroduceDisease&, const IntroduceDisease&) = default;
    };
    struct IntroduceHazard {
        TilePos tile;
        std::uint8_t intensity = 0;
        friend bool operator==(const IntroduceHazard&, const IntroduceHazard&) = default;
    };
    struct BuyUpgrade {
        std::uint8_t upgrade = 0;
        friend bool operator==(const BuyUpgrade&, const BuyUpgrade&) = default;
    };
    struct PlaceUpgrade {
        std::uint8_t upgrade = 0;
        TilePos tile;
        friend bool operator==(const PlaceUpgrade&, const PlaceUpgrade&) = default;
    };
    // The encoded setup a world was built from; only ever the first entry of a replay log.
    struct ReplayScenario {
        std::vector<std::uint8_t> setup;
        friend bool operator==(const ReplayScenario&, const ReplayScenario&) = default;
    };
    // An observed real weather and air temperature.
    struct ObserveWeather {
        WeatherView weather = WeatherView::Clear;
        std::int16_t air_temp_tenths_c = 0;
        friend bool operator==(const ObserveWeather&, const ObserveWeather&) = default;
    };

    using Form = std::variant<Inspect, Follow, RelocateAnt, RelocateEntity, SetTimeRate, SetWeather,
        SetOverlay, PlaceFood, MarkDig, ClearDig, SetTile, SetTileRect, IntroducePredator, IntroduceDisease,
        IntroduceHazard, BuyUpgrade, PlaceUpgrade, ReplayScenario, ObserveWeather>;

    static constexpr std::uint8_t kHalfSpeed = 255;

    Form form;

    [[nodiscard]] std::uint8_t tag() const { return static_cast<std::uint8_t>(form.index()); }
    [[nodiscard]] std::string_view kind_name() const;
    template <class F>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<F>(form);
    }

    friend bool operator==(const TransportCommand&, const TransportCommand&) = default;
};

inline constexpr std::size_t kTransportCommandForms = std::variant_size_v<TransportCommand::Form>;
// By tag; audit codes are formed from them ("command.place_food.requested").
inline constexpr std::array<std::string_view, kTransportCommandForms> kTransportCommandKindNames{"inspect",
    "follow", "relocate_ant", "relocate_entity", "set_time_rate", "set_weather", "set_overlay", "place_food",
    "mark_dig", "clear_dig", "set_tile", "set_tile_rect", "introduce_predator", "introduce_disease",
    "introduce_hazard", "buy_upgrade", "place_upgrade", "replay_scenario", "observe_weather"};

inline std::string_view TransportCommand::kind_name() const {
    return kTransportCommandKindNames[form.index()];
}

// The form lists, one per form; a new member stops the build at its binding.
template <core::RecordOf<TransportCommand::Inspect> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [entity] = r;
    v(entity);
}
template <core::RecordOf<TransportCommand::Follow> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [entity] = r;
    v(entity);
}
template <core::RecordOf<TransportCommand::RelocateAnt> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [entity, tile] = r;
    v(entity);
    v(tile);
}
template <core::RecordOf<TransportCommand::RelocateEntity> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [entity, tile] = r;
    v(entity);
    v(tile);
}
template <core::RecordOf<TransportCommand::SetTimeRate> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [rate] = r;
    v(rate);
}
template <core::RecordOf<TransportCommand::SetWeather> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [weather] = r;
    v(weather);
}
template <core::RecordOf<TransportCommand::SetOverlay> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [overlay] = r;
    v(overlay);
}
template <core::RecordOf<TransportCommand::PlaceFood> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tile, insect] = r;
    v(tile);
    v(insect);
}
template <core::RecordOf<TransportCommand::MarkDig> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [rect] = r;
    v(rect);
}
template <core::RecordOf<TransportCommand::ClearDig> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [rect] = r;
    v(rect);
}
template <core::RecordOf<TransportCommand::SetTile> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tile, material] = r;
    v(tile);
    v(material);
}
template <core::RecordOf<TransportCommand::SetTileRect> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [rect, material] = r;
    v(rect);
    v(material);
}
template <core::RecordOf<TransportCommand::IntroducePredator> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tile, predator] = r;
    v(tile);
    v(predator);
}
template <core::RecordOf<TransportCommand::IntroduceDisease> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [entity] = r;
    v(entity);
}
template <core::RecordOf<TransportCommand::IntroduceHazard> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tile, intensity] = r;
    v(tile);
    v(intensity);
}
template <core::RecordOf<TransportCommand::BuyUpgrade> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [upgrade] = r;
    v(upgrade);
}
template <core::RecordOf<TransportCommand::PlaceUpgrade> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [upgrade, tile] = r;
    v(upgrade);
    v(tile);
}
template <core::RecordOf<TransportCommand::ObserveWeather> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [weather, air_temp_tenths_c] = r;
    v(weather);
    v(air_temp_tenths_c);
}

// The setup bytes: a count, then the bytes as they are. Reading takes them in one
// piece and only when that many bytes are left.
void write_value(core::Writer& w, const TransportCommand::ReplayScenario& c);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, TransportCommand::ReplayScenario& c);

// The tag as a varint, then the form's members.
void write_value(core::Writer& w, const TransportCommand& c);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, TransportCommand& c);

// The only record that carries a command to the runner's queue and into the replay log.
struct CommandEnvelope {
    std::uint64_t sequence = 0;        // strictly increasing per issuer; the replay prologue has 0
    std::uint64_t issued_at_tick = 0;  // the world tick when it was issued
    CommandSource source = CommandSource::Terminal;
    TransportCommand command;
    friend bool operator==(const CommandEnvelope&, const CommandEnvelope&) = default;
};
template <core::RecordOf<CommandEnvelope> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [sequence, issued_at_tick, source, command] = r;
    v(sequence);
    v(issued_at_tick);
    v(source);
    v(command);
}

// Applied means queued (on admission) or carried out (by the step).
enum class CommandResultCode : std::uint8_t {
    Applied = 0,
    RejectedOutOfBounds = 1,
    RejectedInvalidEntity = 2,
    RejectedInvalidPlacement = 3,
    RejectedSequence = 4,
    RejectedInputLimit = 5,
    RejectedModeLocked = 6,
    Unsupported = 7
};
constexpr std::uint32_t enum_variant_count(CommandResultCode) { return 8; }
inline constexpr std::array<std::string_view, 8> kCommandResultCodeNames{"Applied", "RejectedOutOfBounds",
    "RejectedInvalidEntity", "RejectedInvalidPlacement", "RejectedSequence", "RejectedInputLimit",
    "RejectedModeLocked", "Unsupported"};
[[nodiscard]] constexpr std::string_view name(CommandResultCode v) {
    return kCommandResultCodeNames[static_cast<std::size_t>(v)];
}

// The runner's answer to one envelope; the message is plain English. Never stored.
struct CommandResult {
    std::uint64_t sequence = 0;
    CommandResultCode code = CommandResultCode::Applied;
    std::string message;
    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

}  // namespace zorvane::protocol
