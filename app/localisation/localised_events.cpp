/*
 * Turns presentation events into display text, and turns event-kind, activity and brood-stage
 * names into catalogue labels for debug views. `kEventKeys` is indexed by `EventKind`'s numeric
 * value and holds both a message key and a label key. `presentation_event_text_localised` switches
 * on the event kind. Milestones and world actions use the message key. Food spoilage and the two
 * extinctions have fixed messages. The ant and predator kinds share one five-argument set, and
 * every other kind gets no text. `presentation_event_text` is the same call with the embedded
 * en-GB localiser.
 */
#include "app/localisation/localised_events.hpp"

#include "app/localisation/state_keys.hpp"
#include "protocol/view_enums.hpp"
#include "sim/world/event_log.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace zorvane::app::localisation {
namespace {

using protocol::PresentationEvent;
using protocol::PresentationEventCause;
using protocol::PresentationEventKind;

// Per `EventKind` value: the message of a milestone or world-action event with that code (empty:
// such an event has no text), and the label of the kind's name in a factor key.
struct EventKeys {
    // The message key of a milestone or world action with this code. Empty for kinds that have
    // their own event messages, which the guard in `presentation_event_text_localised` turns into
    // no text.
    std::string_view code;
    // The key of the kind's name as a factor label; it is never empty, so
    // `localised_authored_event_debug` can label every kind.
    std::string_view label;
};
// The position in this array is the kind's numeric value, as the cast in
// `localised_authored_event_debug` shows, so entries must follow the `EventKind` order.
constexpr std::array<EventKeys, sim::idle::kEventKindCount> kEventKeys{{
    {"world.milestone.first_egg", "world.milestone.first_egg"},
    {"world.milestone.first_worker", "world.milestone.first_worker"},
    {"world.milestone.first_trail", "world.milestone.first_trail"},
    {"world.milestone.first_chamber", "world.milestone.first_chamber"},
    {"world.milestone.first_midden", "world.milestone.first_midden"},
    {"world.milestone.winter_survived", "world.milestone.winter_survived"},
    {"world.milestone.pop_100", "world.milestone.pop_100"},
    {"world.milestone.first_dig", "world.milestone.first_dig"},
    {"world.milestone.nuptial_flight", "world.milestone.nuptial_flight"},
    {"world.milestone.first_predator", "world.milestone.first_predator"},
    {"world.milestone.structural_collapse", "world.milestone.structural_collapse"},
    {"world.milestone.queen_laying_paused", "world.milestone.queen_laying_paused"},
    {"world.milestone.queen_laying_resumed", "world.milestone.queen_laying_resumed"},
    {"world.milestone.entrance_flood_risk", "world.milestone.entrance_flood_risk"},
    {"world.milestone.storm_began", "world.milestone.storm_began"},
    {"world.milestone.storm_ended", "world.milestone.storm_ended"},
    {"world.milestone.heatwave_onset", "world.milestone.heatwave_onset"},
    {"world.milestone.cold_snap_onset", "world.milestone.cold_snap_onset"},
    // The kinds that have events of their own read as the outcome they record.
    {"", "causal.outcome.eclosion"},            // WorkerEclosed
    {"", "causal.outcome.death"},               // AntDied
    {"", "causal.outcome.predator_arrival"},    // PredatorArrived
    {"", "causal.outcome.predator_departure"},  // PredatorDeparted
    {"", "causal.outcome.predator_attack"},     // PredatorAttacked
    {"", "causal.outcome.death"},               // PredatorKilledAnt
    {"", "causal.outcome.predator_killed"},     // PredatorKilled
    {"", "causal.outcome.colony_extinct"},      // ColonyExtinct
    {"", "causal.outcome.ecosystem_extinct"},   // EcosystemExtinct
    {"", "causal.outcome.food_spoiled"},        // FoodSpoiled
    {"world.event.weather.clear", "world.event.weather.clear"},
    {"world.event.weather.overcast", "world.event.weather.overcast"},
    {"world.event.weather.rain", "world.event.weather.rain"},
    {"world.event.weather.wind", "world.event.weather.wind"},
    {"world.event.weather.heatwave", "world.event.weather.heatwave"},
    {"world.event.weather.cold_snap", "world.event.weather.cold_snap"},
    {"world.event.season.spring", "world.event.season.spring"},
    {"world.event.season.summer", "world.event.season.summer"},
    {"world.event.season.autumn", "world.event.season.autumn"},
    {"world.event.season.winter", "world.event.season.winter"},
    {"world.event.granary.full", "world.event.granary.full"},
    {"world.event.granary.empty", "world.event.granary.empty"},
    {"world.event.food.placed", "world.event.food.placed"},
    {"world.event.food.harvested", "world.event.food.harvested"},
    {"world.event.food.delivered", "world.event.food.delivered"},
    {"world.event.food.ambient_cycle", "world.event.food.ambient_cycle"},
    {"world.event.food.placement_rejected", "world.event.food.placement_rejected"},
    {"", "causal.outcome.death"},  // QueenDied
    {"world.event.food.honeydew_produced", "world.event.food.honeydew_produced"},
}};

// The causes a death message names; the others (none, eclosion, a predator's lifespan, a guard's
// defence) are no cause of an ant's death and read as unknown.
[[nodiscard]] std::string_view death_cause_key(PresentationEventCause cause) {
    // The seven named causes get their own text. Any other cause, including none, eclosion, a
    // predator's lifespan and a guard's defence, reads as unknown.
    switch (cause) {
        case PresentationEventCause::OldAge:
            return "world.event.cause.old_age";
        case PresentationEventCause::Starvation:
            return "world.event.cause.starvation";
        case PresentationEventCause::Dehydration:
            return "world.event.cause.dehydration";
        case PresentationEventCause::HealthFailure:
            return "world.event.cause.health_failure";
        case PresentationEventCause::PredatorAttack:
            return "world.event.cause.predator_attack";
        case PresentationEventCause::RivalCombat:
            return "world.event.cause.rival_combat";
        case PresentationEventCause::Flooding:
            return "world.event.cause.flooding";
        default:
            return "world.event.cause.unknown";
    }
}

[[nodiscard]] std::string plain(std::uint64_t value) { return std::to_string(value); }

[[nodiscard]] std::string ant_text(const Localiser& localiser, const PresentationEvent& event) {
    if (!event.subject) return std::string(localiser.text("world.event.ant"));
    // The id packs two numbers: the high 32 bits are shown as the generation and the low 32 bits
    // as the index. For example, 0x0000000200000007 reads as generation 2, index 7.
    const std::uint64_t id = event.subject->id;
    return localiser.format(
        "world.event.ant_id", {{"generation", plain(id >> 32)}, {"index", plain(id & 0xFFFF'FFFFull)}});
}

[[nodiscard]] std::string role_text(const Localiser& localiser, const PresentationEvent& event) {
    // An event with no role, or a role that `key_at` has no key for, falls back to the generic
    // worker text.
    const auto key = event.role ? key_at(kRoleKeys, *event.role) : std::nullopt;
    return std::string(localiser.text(key.value_or("world.event.worker")));
}

[[nodiscard]] std::string colony_suffix(const Localiser& localiser, const PresentationEvent& event) {
    // An event with no colony gets an empty suffix, so the message reads with no colony part.
    if (!event.colony_id) return {};
    return localiser.format("world.event.colony_suffix", {{"colony", plain(*event.colony_id)}});
}

[[nodiscard]] std::string predator_text(const Localiser& localiser, const PresentationEvent& event) {
    // The text needs the predator's kind: with an unknown kind the generic text is used, even if
    // an id is present.
    const auto key = event.predator_kind ? key_at(kPredatorKeys, *event.predator_kind) : std::nullopt;
    // An id alone names no predator: without its kind the id is not shown.
    if (!key) return std::string(localiser.text("formicarium.predator.unknown"));
    const std::string_view kind = localiser.text(*key);
    // A known kind without an id shows the kind's name alone.
    if (!event.predator_id) return std::string(kind);
    return localiser.format(
        "world.event.predator_id", {{"predator", kind}, {"id", plain(*event.predator_id)}});
}

// The colony as a bare number, 0 when the event names none.
[[nodiscard]] std::string colony_number(const PresentationEvent& event) {
    // Unlike `colony_suffix`, which drops the part, the food-spoiled and colony-extinct messages
    // always take a colony number, so a missing one shows as 0.
    return plain(event.colony_id.value_or(0));
}

// The message of an event about an ant or a predator; none for command results.
[[nodiscard]] std::optional<std::string_view> ant_or_predator_key(PresentationEventKind kind) {
    using K = PresentationEventKind;
    switch (kind) {
        case K::WorkerEclosed:
            return "world.event.worker_eclosed";
        case K::AntDied:
            return "world.event.ant_died";
        case K::QueenDied:
            return "world.event.queen_died";
        case K::PredatorArrived:
            return "world.event.predator_arrived";
        case K::PredatorDeparted:
            return "world.event.predator_departed";
        case K::PredatorAttacked:
            return "world.event.predator_attacked";
        case K::PredatorKilledAnt:
            return "world.event.predator_killed_ant";
        case K::PredatorKilled:
            return "world.event.predator_killed";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> presentation_event_text_localised(
    const PresentationEvent& event, const Localiser& localiser) {
    using K = PresentationEventKind;
    switch (event.kind) {
        case K::ColonyMilestone:
        case K::WorldAction: {
            // Codes past the table, and entries with an empty message key, yield no text rather
            // than an out-of-range read or a blank message.
            if (event.code >= kEventKeys.size() || kEventKeys[event.code].code.empty()) return std::nullopt;
            const std::string colony = colony_suffix(localiser, event);
            return localiser.format("world.event.milestone",
                {{"event", localiser.text(kEventKeys[event.code].code)}, {"colony", colony}});
        }
        case K::FoodSpoiled:
            return localiser.format("world.event.food_spoiled", {{"colony", colony_number(event)}});
        case K::ColonyExtinct:
            return localiser.format("world.event.colony_extinct", {{"colony", colony_number(event)}});
        case K::EcosystemExtinct:
            return std::string(localiser.text("world.event.ecosystem_extinct"));
        default:
            break;
    }
    // Reached by every kind the switch above did not return for; the kinds this does not map, such
    // as command results, end as `nullopt`.
    const auto key = ant_or_predator_key(event.kind);
    if (!key) return std::nullopt;  // command results have no text
    // Every ant or predator message gets the same five arguments and shows the ones it names.
    const std::array<OwnedMessageArg, 5> args{{
        {"ant", ant_text(localiser, event)},
        {"role", role_text(localiser, event)},
        {"colony", colony_suffix(localiser, event)},
        {"predator", predator_text(localiser, event)},
        {"cause", std::string(localiser.text(death_cause_key(event.cause)))},
    }};
    return localised_message(localiser, *key, args);
}

std::optional<std::string> presentation_event_text(const PresentationEvent& event) {
    // The same text as `presentation_event_text_localised`, always in the embedded en-GB catalogue
    // whatever locale is selected.
    return presentation_event_text_localised(event, embedded_en_gb_localiser());
}

std::string_view localised_authored_event_debug(const Localiser& localiser, std::string_view name) {
    // A linear search that compares `name` with each kind's name in enum order and returns the
    // label at the first match.
    for (std::size_t i = 0; i < kEventKeys.size(); ++i) {
        if (sim::idle::event_kind_name(static_cast<sim::idle::EventKind>(i)) == name) {
            return localiser.text(kEventKeys[i].label);
        }
    }
    // A name that matches no event kind is labelled with the generic recorded-factor text.
    return localiser.text(kRecordedFactorKey);
}

std::string_view localised_activity_debug(const Localiser& localiser, std::string_view name) {
    // Pairs the protocol's activity names with the activity keys and passes them, with `name`, to
    // `named_text`.
    return named_text(localiser, protocol::kAntActivityNames, kActivityKeys, name);
}

std::string_view localised_brood_stage_debug(const Localiser& localiser, std::string_view name) {
    // The same lookup for brood stages, using the brood-stage name list and its key table.
    return named_text(localiser, protocol::kBroodStageViewNames, kBroodStageKeys, name);
}

}  // namespace zorvane::app::localisation
