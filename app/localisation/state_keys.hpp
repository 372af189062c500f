#pragma once
// The catalogue keys of the simulation's state names, by enumeration value, shared by the event
// texts and the causal labels.
//   std::string_view t = named_text(localiser, protocol::kAntRoleNames, kRoleKeys, "Soldier");  // "Guard"
// Names are compared bytewise, as the recorders spell them; anything else reads "recorded factor".
#include "app/localisation/localiser.hpp"
#include "protocol/view_enums.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zorvane::app::localisation {

inline constexpr std::string_view kRecordedFactorKey = "causal.factor.recorded";

// By `AntActivity` value.
inline constexpr std::array<std::string_view, 18> kActivityKeys{
    "ant.activity.idle",
    "ant.activity.wander",
    "ant.activity.surface_search",
    "ant.activity.feed",
    "ant.activity.return_home",
    "ant.activity.unload",
    "ant.activity.find_brood",
    "ant.activity.carry_brood",
    "ant.activity.place_brood",
    "ant.activity.feed_larva",
    "ant.activity.find_dig_site",
    "ant.activity.dig",
    "ant.activity.carry_spoil",
    "ant.activity.find_corpse",
    "ant.activity.carry_corpse",
    "ant.activity.ventilate",
    "ant.activity.hygiene",
    "ant.activity.allogrooming",
};
static_assert(kActivityKeys.size() == enum_variant_count(protocol::AntActivity{}));

// By `BroodStageView` value.
inline constexpr std::array<std::string_view, 3> kBroodStageKeys{
    "brood.stage.egg", "brood.stage.larva", "brood.stage.pupa"};
static_assert(kBroodStageKeys.size() == enum_variant_count(protocol::BroodStageView{}));

// By `AntRole` value; soldiers are shown as guards.
inline constexpr std::array<std::string_view, 4> kRoleKeys{
    "ant.role.nurse", "ant.role.builder", "ant.role.forager", "ant.role.soldier"};
static_assert(kRoleKeys.size() == enum_variant_count(protocol::AntRole{}));

// By `PredatorKindView` value.
inline constexpr std::array<std::string_view, 3> kPredatorKeys{"formicarium.predator.ground_beetle",
    "formicarium.predator.wolf_spider", "formicarium.predator.green_woodpecker"};
static_assert(kPredatorKeys.size() == enum_variant_count(protocol::PredatorKindView{}));

// The text of the key at the index of `name` in `names`, else the recorded-factor text.
template <std::size_t N>
[[nodiscard]] std::string_view named_text(const Localiser& localiser,
    const std::array<std::string_view, N>& names, const std::array<std::string_view, N>& keys,
    std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return localiser.text(keys[i]);
    }
    return localiser.text(kRecordedFactorKey);
}

// The key at an enumeration value's index; none for a value past the table.
template <std::size_t N, class E>
[[nodiscard]] constexpr std::optional<std::string_view> key_at(
    const std::array<std::string_view, N>& keys, E value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? std::optional<std::string_view>(keys[index]) : std::nullopt;
}

}  // namespace zorvane::app::localisation
