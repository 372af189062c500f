/*
 * Turns causal records into catalogue text: an `Outcome` value indexes a key table, and a factor
 * key, read bytewise, is tried against a fixed order of rules. Plain names that match whole come
 * first, then structured "<prefix>…" forms (transitions split at "->", or single values), then
 * bare change prefixes, dig-mark sentences passed through, predators, food memories, and finally
 * the generic recorded-factor text. Each kind of name inside a key is translated through small
 * wrappers that share one function-pointer signature, so the forms can be `constexpr` tables.
 * `localised_factor_readout` adds a two-decimal number to that label unless the label already
 * names its value.
 */
#include "app/localisation/localised_causal.hpp"

#include "app/localisation/localised_events.hpp"
#include "app/localisation/state_keys.hpp"
#include "protocol/view_enums.hpp"
#include "core/unicode_text.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace zorvane::app::localisation {
namespace {

// By `Outcome` value.
constexpr std::array<std::string_view, 54> kOutcomeKeys{
    "causal.outcome.action",
    "causal.outcome.ui_transition",
    "causal.outcome.backend_operation",
    "causal.outcome.diagnostic",
    "causal.outcome.frame_sample",
    "causal.outcome.command_applied",
    "causal.outcome.command_rejected",
    "causal.outcome.task_changed",
    "causal.outcome.role_changed",
    "causal.outcome.brood_laid",
    "causal.outcome.brood_stage_changed",
    "causal.outcome.infection_started",
    "causal.outcome.infection_recovered",
    "causal.outcome.starvation_started",
    "causal.outcome.starvation_recovered",
    "causal.outcome.food_discovered",
    "causal.outcome.route_abandoned",
    "causal.outcome.recruitment",
    "causal.outcome.alarm_response",
    "causal.outcome.brood_relocated",
    "causal.outcome.chamber_avoided",
    "causal.outcome.ventilation",
    "causal.outcome.hygiene",
    "causal.outcome.condition_impaired",
    "causal.outcome.condition_recovered",
    "causal.outcome.injury",
    "causal.outcome.death",
    "causal.outcome.corpse_moved",
    "causal.outcome.collapse",
    "causal.outcome.evacuation",
    "causal.outcome.queen_laying_paused",
    "causal.outcome.queen_laying_resumed",
    "causal.outcome.colony_milestone",
    "causal.outcome.eclosion",
    "causal.outcome.predator_arrival",
    "causal.outcome.predator_departure",
    "causal.outcome.predator_attack",
    "causal.outcome.predator_killed",
    "causal.outcome.colony_extinct",
    "causal.outcome.ecosystem_extinct",
    "causal.outcome.weather_changed",
    "causal.outcome.season_changed",
    "causal.outcome.granary_full",
    "causal.outcome.granary_empty",
    "causal.outcome.food_spoiled",
    "causal.outcome.dehydration_started",
    "causal.outcome.dehydration_recovered",
    "causal.outcome.water_discovered",
    "causal.outcome.brood_removed",
    "causal.outcome.item_removed",
    "causal.outcome.item_appeared",
    "causal.outcome.item_moved",
    "causal.outcome.item_quantity_changed",
    "causal.outcome.item_claim_changed",
};
// Only the count is checked; the order of the keys must still match the order of the `Outcome`
// values by hand.
static_assert(kOutcomeKeys.size() == enum_variant_count(causality::Outcome{}));

// The whole-key factor names the recorders write, and their labels.
struct PlainFactor {
    std::string_view name;
    std::string_view key;
};
// Names are compared whole and bytewise, so "Energy" or "energy " match nothing here and end up as
// the recorded-factor text.
constexpr auto kPlainFactors = std::to_array<PlainFactor>({
    {"wind", "causal.factor.wind"},
    {"crop", "causal.factor.crop"},
    {"energy", "causal.factor.energy"},
    {"oxygen", "causal.factor.oxygen"},
    {"health", "causal.factor.health"},
    {"boldness", "causal.factor.boldness"},
    {"bioburden", "causal.factor.bioburden"},
    {"hydration", "causal.factor.hydration"},
    {"age ticks", "causal.factor.age_ticks"},
    {"condition", "causal.factor.condition"},
    {"organic load", "causal.factor.organic_load"},
    {"dig target x", "causal.factor.dig_target_x"},
    {"dig target y", "causal.factor.dig_target_y"},
    {"memory ticks", "causal.factor.memory_ticks"},
    {"food target x", "causal.factor.food_target_x"},
    {"food target y", "causal.factor.food_target_y"},
    {"last quantity", "causal.factor.last_quantity"},
    {"command result", "causal.factor.command_result"},
    {"carbon dioxide", "causal.factor.carbon_dioxide"},
    {"immune reserve", "causal.factor.immune_reserve"},
    {"starving ticks", "causal.factor.starving_ticks"},
    {"water target x", "causal.factor.water_target_x"},
    {"water target y", "causal.factor.water_target_y"},
    {"previous units", "causal.factor.previous_units"},
    {"infection ticks", "causal.factor.infection_ticks"},
    {"care debt ticks", "causal.factor.care_debt_ticks"},
    {"remaining units", "causal.factor.remaining_units"},
    {"dehydrated ticks", "causal.factor.dehydrated_ticks"},
    {"microbial pressure", "causal.factor.microbial_pressure"},
    {"surface temperature c", "causal.factor.surface_temperature_c"},
});

// The observer's condition bands, as the transition recorder names them.
constexpr std::array<std::string_view, 3> kConditionNames{"Stable", "Impaired", "Critical"};
// Parallel to `kConditionNames` by index: the name at position i is shown through the key at
// position i.
constexpr std::array<std::string_view, 3> kConditionKeys{
    "causal.condition.stable", "causal.condition.impaired", "causal.condition.critical"};

// Indexed like `protocol::kWeatherViewNames`, so "Rain" at index 2 there reads through
// "weather.rain".
constexpr std::array<std::string_view, 6> kWeatherKeys{"weather.clear", "weather.overcast", "weather.rain",
    "weather.wind", "weather.heatwave", "weather.cold_snap"};
static_assert(kWeatherKeys.size() == protocol::kWeatherViewNames.size());

// Every event cause has a text here, unlike in death messages: a factor names the cause recorded.
constexpr std::array<std::string_view, 11> kCauseKeys{
    "world.event.cause.unknown",
    "world.event.cause.eclosion",
    "world.event.cause.old_age",
    "world.event.cause.starvation",
    "world.event.cause.dehydration",
    "world.event.cause.health_failure",
    "world.event.cause.predator_attack",
    "world.event.cause.rival_combat",
    "world.event.cause.predator_lifespan",
    "world.event.cause.soldier_defence",
    "world.event.cause.flooding",
};
static_assert(kCauseKeys.size() == protocol::kPresentationEventCauseNames.size());

// By `ItemKind` value.
constexpr std::array<std::string_view, 7> kItemKeys{
    "terminal.inspect.item.seed",
    "terminal.inspect.item.insect",
    "terminal.inspect.item.aphid",
    "terminal.inspect.item.corpse",
    "terminal.inspect.item.upgrade",
    "terminal.inspect.item.alate_queen",
    "terminal.inspect.item.alate_male",
};
static_assert(kItemKeys.size() == protocol::kItemKindNames.size());

using NameText = std::string_view (*)(const Localiser&, std::string_view);

// Each wrapper gives one name table the `NameText` shape. As the tests show, a name the table does
// not know reads as the recorded-factor text: "role Nurse->Queen" gives "Nurse to recorded
// factor".
[[nodiscard]] std::string_view activity_text(const Localiser& l, std::string_view name) {
    return localised_activity_debug(l, name);
}
[[nodiscard]] std::string_view role_text(const Localiser& l, std::string_view name) {
    return named_text(l, protocol::kAntRoleNames, kRoleKeys, name);
}
[[nodiscard]] std::string_view condition_text(const Localiser& l, std::string_view name) {
    return named_text(l, kConditionNames, kConditionKeys, name);
}
[[nodiscard]] std::string_view stage_text(const Localiser& l, std::string_view name) {
    return localised_brood_stage_debug(l, name);
}
[[nodiscard]] std::string_view weather_text(const Localiser& l, std::string_view name) {
    return named_text(l, protocol::kWeatherViewNames, kWeatherKeys, name);
}
[[nodiscard]] std::string_view item_text(const Localiser& l, std::string_view name) {
    return named_text(l, protocol::kItemKindNames, kItemKeys, name);
}
[[nodiscard]] std::string_view predator_text(const Localiser& l, std::string_view name) {
    return named_text(l, protocol::kPredatorKindViewNames, kPredatorKeys, name);
}
// A cause no table knows ("None" included) is an unknown cause, not an unknown factor.
[[nodiscard]] std::string_view cause_text(const Localiser& l, std::string_view name) {
    // The search starts at 1, so whatever name sits at index 0 never matches. That name and any
    // unlisted one both fall through to the unknown-cause key at index 0.
    for (std::size_t i = 1; i < kCauseKeys.size(); ++i) {
        if (protocol::kPresentationEventCauseNames[i] == name) return l.text(kCauseKeys[i]);
    }
    return l.text(kCauseKeys[0]);
}
[[nodiscard]] std::string_view authored_event_text(const Localiser& l, std::string_view name) {
    return localised_authored_event_debug(l, name);
}
// Positions are coordinates and are shown exactly as recorded, with no translation.
[[nodiscard]] std::string_view position_text(const Localiser&, std::string_view text) { return text; }

constexpr std::string_view kArrow = "->";

// "<prefix>old->new": the two sides shown through one name table.
struct TransitionForm {
    std::string_view prefix;
    std::string_view key;
    NameText side;
};
// "<prefix>name": one name shown through a table, under the argument `argument`.
struct ValueForm {
    std::string_view prefix;
    std::string_view key;
    std::string_view argument;
    NameText text;
};

// `structured_label` tries these first. Because a transition needs the arrow, "role Nurse" fails
// here and is left for the bare "role changed" form in the caller.
constexpr std::array<TransitionForm, 3> kLeadingTransitions{{
    {"activity ", "causal.factor.activity_transition", activity_text},
    {"role ", "causal.factor.role_transition", role_text},
    {"condition ", "causal.factor.condition_transition", condition_text},
}};
constexpr ValueForm kWeatherValue{"weather ", "causal.factor.weather_value", "weather", weather_text};
constexpr ValueForm kLaidAsValue{"laid as ", "causal.factor.brood_stage_value", "stage", stage_text};
constexpr TransitionForm kStageTransition{"stage ", "causal.factor.brood_stage_transition", stage_text};
constexpr std::array<ValueForm, 3> kMiddleValues{{
    {"cause ", "causal.factor.event_cause_value", "cause", cause_text},
    {"authored event ", "causal.factor.authored_event_value", "event", authored_event_text},
    {"last live stage ", "causal.factor.last_live_stage", "stage", stage_text},
}};
constexpr TransitionForm kPositionTransition{"position ", "causal.factor.position_transition", position_text};
constexpr ValueForm kItemValue{"item ", "causal.factor.item_kind", "kind", item_text};

// Transition prefixes without an arrow still say what changed.
struct ChangedForm {
    std::string_view prefix;
    std::string_view key;
};
constexpr std::array<ChangedForm, 4> kChangedForms{{
    {"activity ", "causal.factor.activity_changed"},
    {"condition ", "causal.factor.condition_changed"},
    {"role ", "causal.factor.role_changed"},
    {"stage ", "causal.factor.brood_stage_changed"},
}};

// Keys whose label already carries the value: the readout shows the label alone.
constexpr std::array<std::string_view, 5> kTransitionPrefixes{
    "activity ", "role ", "condition ", "stage ", "position "};
constexpr std::array<std::string_view, 7> kValuePrefixes{
    "laid as ", "last live stage ", "authored event ", "cause ", "predator ", "item ", "dig mark "};

// What a dig marking or its clearing told of a tile (left out, waiting, cleared) is filed as the
// whole sentence the runner's result gave it, and read as it stands.
constexpr std::string_view kDigMark = "dig mark ";

// Returns nothing unless the prefix is present and an arrow follows it. The split is at the first
// arrow, so "activity Idle->Dig->Feed" gives a from-side "Idle" and a to-side "Dig->Feed", which
// no table knows.
[[nodiscard]] std::optional<std::string> transition(
    const Localiser& l, const TransitionForm& form, std::string_view key) {
    if (!key.starts_with(form.prefix)) return std::nullopt;
    const std::string_view rest = key.substr(form.prefix.size());
    const std::size_t arrow = rest.find(kArrow);
    if (arrow == std::string_view::npos) return std::nullopt;
    return l.format(form.key, {{"from", form.side(l, rest.substr(0, arrow))},
                                  {"to", form.side(l, rest.substr(arrow + kArrow.size()))}});
}

// Once the prefix matches, this always returns a label, even for an unknown name: "weather Snow"
// becomes "weather: recorded factor" and goes no further.
[[nodiscard]] std::optional<std::string> value(
    const Localiser& l, const ValueForm& form, std::string_view key) {
    if (!key.starts_with(form.prefix)) return std::nullopt;
    return l.format(form.key, {{form.argument, form.text(l, key.substr(form.prefix.size()))}});
}

// The first form that matches wins. Value forms never decline after their prefix, so later forms
// only see keys whose prefixes differ.
[[nodiscard]] std::optional<std::string> structured_label(const Localiser& l, std::string_view key) {
    for (const TransitionForm& form : kLeadingTransitions) {
        if (auto label = transition(l, form, key)) return label;
    }
    if (auto label = value(l, kWeatherValue, key)) return label;
    if (auto label = value(l, kLaidAsValue, key)) return label;
    if (auto label = transition(l, kStageTransition, key)) return label;
    for (const ValueForm& form : kMiddleValues) {
        if (auto label = value(l, form, key)) return label;
    }
    if (auto label = transition(l, kPositionTransition, key)) return label;
    return value(l, kItemValue, key);
}

// "predator <name> #<id>": the id after the last "#", "?" when there is none.
[[nodiscard]] std::string predator_label(const Localiser& l, std::string_view rest) {
    std::string_view name = rest;
    std::string_view id = "?";
    if (const std::size_t hash = rest.rfind('#'); hash != std::string_view::npos) {
        name = rest.substr(0, hash);
        id = core::trim_white_space(rest.substr(hash + 1));
    }
    return l.format("world.event.predator_id",
        {{"predator", predator_text(l, core::trim_white_space(name))}, {"id", id}});
}

// True on the first prefix that matches; an empty list gives false.
[[nodiscard]] bool starts_with_any(std::string_view key, std::span<const std::string_view> prefixes) {
    for (std::string_view p : prefixes) {
        if (key.starts_with(p)) return true;
    }
    return false;
}

}  // namespace

// When `key_at` yields no key for this value, the generic recorded-factor text is shown instead.
std::string_view localised_outcome_label(const Localiser& localiser, causality::Outcome outcome) {
    const auto key = key_at(kOutcomeKeys, outcome);
    return localiser.text(key.value_or(kRecordedFactorKey));
}

std::string localised_factor_label(const Localiser& localiser, std::string_view key) {
    for (const PlainFactor& f : kPlainFactors) {
        // The exact whole-name match runs first, so "condition" alone is the plain factor, while
        // "condition Stable->Critical" goes on to the structured forms.
        if (f.name == key) return std::string(localiser.text(f.key));
    }
    if (auto label = structured_label(localiser, key)) return *label;
    // These are reached only when no structured form matched, for example a transition prefix
    // without "->", such as "stage Egg".
    for (const ChangedForm& form : kChangedForms) {
        if (key.starts_with(form.prefix)) return std::string(localiser.text(form.key));
    }
    // Dig-mark keys hold a finished sentence, which is returned untranslated and byte for byte.
    if (key.starts_with(kDigMark)) return std::string(key);
    constexpr std::string_view kPredator = "predator ";
    constexpr std::string_view kFoodMemory = "food memory from ";
    // A key here has already failed every structured prefix, and none of those begin with
    // "predator ".
    if (key.starts_with(kPredator)) return predator_label(localiser, key.substr(kPredator.size()));
    // The source after the prefix is inserted as written, even when it is empty: "food memory from
    // " reads "food memory from ant ".
    if (key.starts_with(kFoodMemory)) {
        return localiser.format(
            "causal.factor.food_memory_source", {{"source", key.substr(kFoodMemory.size())}});
    }
    // Any key that no rule recognised, the empty key included, ends up here.
    return std::string(localiser.text(kRecordedFactorKey));
}

std::string localised_factor_readout(const Localiser& localiser, std::string_view key, float value) {
    if (key == "command result") {
        // At least a half counts as applied; NaN does not.
        const std::string_view result =
            localiser.text(value >= 0.5f ? "audit.stage.applied" : "audit.stage.rejected");
        return localiser.format("causal.factor.command_result_value", {{"result", result}});
    }
    if (key == "command handed to world") {
        // Handed over, not yet taken: the world places or refuses it at its next tick.
        return localiser.format("causal.factor.command_result_value",
            {{"result", localiser.text("causal.factor.command_handed_to_world")}});
    }
    std::string label = localised_factor_label(localiser, key);
    // A transition prefix suppresses the number only when an arrow is present, so "activity Idle"
    // still reads "activity changed=1.00". "weather " is in neither list, so a weather value keeps
    // its number: "weather: RAIN=1.00".
    const bool names_transition =
        key.find(kArrow) != std::string_view::npos && starts_with_any(key, kTransitionPrefixes);
    if (names_transition || starts_with_any(key, kValuePrefixes)) return label;
    // The number uses the selected catalogue's separators at two places. In the embedded English
    // catalogue 12345 becomes "12,345.00".
    const std::string number = localiser.decimal(2, static_cast<double>(value));
    return localiser.format("causal.factor.value", {{"factor", label}, {"value", number}});
}

}  // namespace zorvane::app::localisation
