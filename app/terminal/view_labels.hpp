#pragma once
// The words and number forms the terminal's read-only cards print for frame views: the
// catalogue key of every view enumeration value, plain ids and percentages.
//   std::string row = l.format("terminal.query.group_row", {{"label", label(l, ant.role)}, ...});
// Labels are borrowed from the localiser's catalogues and live as long as it does. An
// enumeration value outside its table is a broken invariant (views carry valid values).
#include "app/localisation/localiser.hpp"
#include "causality/causal_record.hpp"
#include "protocol/view_enums.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {

inline constexpr std::array<std::string_view, 8> kAntClassKeys{"ant.class.queen", "ant.class.nurse_worker",
    "ant.class.builder_worker", "ant.class.forager_worker", "ant.class.soldier_worker",
    "ant.class.ventilation_worker", "ant.class.sanitation_worker", "ant.class.care_worker"};
inline constexpr std::array<std::string_view, 4> kAntRoleKeys{
    "ant.role.nurse", "ant.role.builder", "ant.role.forager", "ant.role.soldier"};
inline constexpr std::array<std::string_view, 18> kAntActivityKeys{"ant.activity.idle", "ant.activity.wander",
    "ant.activity.surface_search", "ant.activity.feed", "ant.activity.return_home", "ant.activity.unload",
    "ant.activity.find_brood", "ant.activity.carry_brood", "ant.activity.place_brood",
    "ant.activity.feed_larva", "ant.activity.find_dig_site", "ant.activity.dig", "ant.activity.carry_spoil",
    "ant.activity.find_corpse", "ant.activity.carry_corpse", "ant.activity.ventilate", "ant.activity.hygiene",
    "ant.activity.allogrooming"};
inline constexpr std::array<std::string_view, 3> kBroodStageKeys{
    "brood.stage.egg", "brood.stage.larva", "brood.stage.pupa"};
inline constexpr std::array<std::string_view, 7> kItemKindKeys{"terminal.inspect.item.seed",
    "terminal.inspect.item.insect", "terminal.inspect.item.aphid", "terminal.inspect.item.corpse",
    "terminal.inspect.item.upgrade", "terminal.inspect.item.alate_queen", "terminal.inspect.item.alate_male"};
// The terminal names predators by the legend's words; the MCP views keep their own labels.
inline constexpr std::array<std::string_view, 3> kPredatorKindKeys{
    "legend.entry.ground_beetle", "legend.entry.wolf_spider", "legend.entry.green_woodpecker"};
inline constexpr std::array<std::string_view, 10> kTileMaterialKeys{"tile.material.air",
    "tile.material.grass", "tile.material.topsoil", "tile.material.subsoil", "tile.material.clay",
    "tile.material.sand", "tile.material.stone", "tile.material.tunnel", "tile.material.chamber",
    "tile.material.water"};
inline constexpr std::array<std::string_view, 9> kAuditStageKeys{"audit.stage.requested",
    "audit.stage.validated", "audit.stage.applied", "audit.stage.rejected", "audit.stage.started",
    "audit.stage.changed", "audit.stage.completed", "audit.stage.failed", "audit.stage.observed"};

static_assert(kAntClassKeys.size() == enum_variant_count(protocol::AntClass{}));
static_assert(kAntRoleKeys.size() == enum_variant_count(protocol::AntRole{}));
static_assert(kAntActivityKeys.size() == enum_variant_count(protocol::AntActivity{}));
static_assert(kBroodStageKeys.size() == enum_variant_count(protocol::BroodStageView{}));
static_assert(kItemKindKeys.size() == enum_variant_count(protocol::ItemKind{}));
static_assert(kPredatorKindKeys.size() == enum_variant_count(protocol::PredatorKindView{}));
static_assert(kTileMaterialKeys.size() == enum_variant_count(protocol::TileMaterial{}));
static_assert(kAuditStageKeys.size() == enum_variant_count(causality::AuditStage{}));

[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::AntClass v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::AntRole v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::AntActivity v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::BroodStageView v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::ItemKind v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::PredatorKindView v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, protocol::TileMaterial v);
[[nodiscard]] std::string_view label(const localisation::Localiser& l, causality::AuditStage v);

[[nodiscard]] std::string_view yes_no(const localisation::Localiser& l, bool value);

// Identifiers (entity, record and colony ids, lineages, coordinates): digits only.
[[nodiscard]] std::string plain(std::uint64_t value);

// A 0..1 fraction as a whole percentage: the f32 widened, then times 100; a set sign bit
// shows as negative, even on -0.
[[nodiscard]] std::string percent(const localisation::Localiser& l, float fraction);

// An optional "+" and then ASCII digits, read without overflow; anything else reads as nothing.
[[nodiscard]] std::optional<std::uint32_t> read_frame_id(std::string_view text);
[[nodiscard]] std::optional<std::uint64_t> read_record_id(std::string_view text);

}  // namespace zorvane::app::terminal
