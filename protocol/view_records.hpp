#pragma once
// The plain records a frame lists: ants, brood, items, predators, rival colonies and
// readable events, each a copy of what the simulation held when the frame was built.
//   for (const protocol::AntView& a : frame->ants) if (a.is_queen) show(a.position_px);
// Views carry no behaviour and no stored form; `visit_fields` lists each record's members
// once so that tools can walk them (the test helpers compare frames through it).
#include "protocol/entity_ref.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_enums.hpp"
#include "core/encoding.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::protocol {

// One slot of an ant's event ring; tick 0 marks an empty slot.
struct AntEventView {
    std::uint32_t tick = 0;
    std::uint8_t kind = 0;  // 0 exposure, 1 impaired, 2 recovered, 3 reassigned
};
template <core::RecordOf<AntEventView> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tick, kind] = r;
    v(tick);
    v(kind);
}

// A position in pixels, 8 to a tile.
struct PixelPos {
    float x = 0.0f;
    float y = 0.0f;
};
template <core::RecordOf<PixelPos> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [x, y] = r;
    v(x);
    v(y);
}

// One live ant.
struct AntView {
    std::array<AntEventView, 4> recent_events{};  // newest first
    SharedString species;                         // "lasius-niger"
    AntId id{};
    PixelPos previous_position_px{};  // before the last move
    PixelPos position_px{};
    // Lifetime work and signal counters.
    std::uint64_t distance_walked = 0;
    std::uint64_t food_delivered = 0;
    std::uint64_t soil_moved = 0;
    std::uint64_t brood_moved = 0;
    std::uint64_t corpses_removed = 0;
    std::uint64_t grooming_sessions = 0;
    std::uint64_t infections_caught = 0;
    std::uint64_t infections_survived = 0;
    std::uint64_t drinking_visits = 0;
    std::uint64_t trail_deposits = 0;
    std::uint64_t alarm_deposits = 0;
    std::uint64_t predator_assists = 0;
    // Condition, each 0..1, and the pressures on it.
    float energy = 0.0f;
    float health = 0.0f;
    float immune_reserve = 0.0f;
    std::uint32_t infection_ticks = 0;
    float bioburden = 0.0f;
    float hydration = 0.0f;
    std::uint32_t starving_ticks = 0;
    std::uint32_t dehydrated_ticks = 0;
    std::uint32_t rest_ticks_left = 0;
    float boldness = 0.0f;
    std::uint32_t lineage_id = 0;
    std::uint32_t colony_id = 0;
    std::uint32_t age_ticks = 0;  // clock units
    std::uint32_t lifespan_ticks = 0;
    // Memories: the remembered food and water tiles, their ages, the chosen dig tile.
    std::uint32_t food_hint_ticks = 0;
    std::uint32_t water_hint_ticks = 0;
    std::optional<TilePos> food_hint;
    std::optional<TilePos> water_hint;
    std::optional<TilePos> dig_target;
    std::uint8_t crop = 0;
    AntActivity activity = AntActivity::Idle;
    AntClass ant_class = AntClass::NurseWorker;  // printed as "class"
    AntRole role = AntRole::Nurse;
    bool is_queen = false;
    bool infected = false;
    bool carrying_brood = false;
    bool carrying_corpse = false;
};
template <core::RecordOf<AntView> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [recent_events, species, id, previous_position_px, position_px, distance_walked, food_delivered,
        soil_moved, brood_moved, corpses_removed, grooming_sessions, infections_caught, infections_survived,
        drinking_visits, trail_deposits, alarm_deposits, predator_assists, energy, health, immune_reserve,
        infection_ticks, bioburden, hydration, starving_ticks, dehydrated_ticks, rest_ticks_left, boldness,
        lineage_id, colony_id, age_ticks, lifespan_ticks, food_hint_ticks, water_hint_ticks, food_hint,
        water_hint, dig_target, crop, activity, ant_class, role, is_queen, infected, carrying_brood,
        carrying_corpse] = r;
    v(recent_events);
    v(species);
    v(id);
    v(previous_position_px);
    v(position_px);
    v(distance_walked);
    v(food_delivered);
    v(soil_moved);
    v(brood_moved);
    v(corpses_removed);
    v(grooming_sessions);
    v(infections_caught);
    v(infections_survived);
    v(drinking_visits);
    v(trail_deposits);
    v(alarm_deposits);
    v(predator_assists);
    v(energy);
    v(health);
    v(immune_reserve);
    v(infection_ticks);
    v(bioburden);
    v(hydration);
    v(starving_ticks);
    v(dehydrated_ticks);
    v(rest_ticks_left);
    v(boldness);
    v(lineage_id);
    v(colony_id);
    v(age_ticks);
    v(lifespan_ticks);
    v(food_hint_ticks);
    v(water_hint_ticks);
    v(food_hint);
    v(water_hint);
    v(dig_target);
    v(crop);
    v(activity);
    v(ant_class);
    v(role);
    v(is_queen);
    v(infected);
    v(carrying_brood);
    v(carrying_corpse);
}

struct BroodView {
    BroodId id{};
    TilePos tile{};
    std::uint32_t colony_id = 0;
    float condition = 0.0f;  // its food reserve, 0..1
    std::uint32_t care_debt_ticks = 0;
    BroodStageView stage = BroodStageView::Egg;
    bool is_alate = false;
    bool fed = false;
};
template <core::RecordOf<BroodView> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [id, tile, colony_id, condition, care_debt_ticks, stage, is_alate, fed] = r;
    v(id);
    v(tile);
    v(colony_id);
    v(condition);
    v(care_debt_ticks);
    v(stage);
    v(is_alate);
    v(fed);
}

// Food, a corpse, an installed upgrade or an alate; the id carries the family in bits 28..31.
struct ItemView {
    std::optional<std::uint32_t> lineage_id;          // alates
    std::optional<float> boldness;                    // alates: their trait value
    std::optional<std::uint32_t> claimant_colony_id;  // food claimed by a colony
    std::optional<std::uint32_t> origin_colony_id;    // corpses: the dead ant's colony
    std::optional<std::uint16_t> quantity;            // food amount
    ItemId id{};
    TilePos tile{};
    float decay = 0.0f;  // corpses 0..1, otherwise 0
    ItemKind kind = ItemKind::FoodSeed;
};
template <core::RecordOf<ItemView> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [lineage_id, boldness, claimant_colony_id, origin_colony_id, quantity, id, tile, decay, kind] = r;
    v(lineage_id);
    v(boldness);
    v(claimant_colony_id);
    v(origin_colony_id);
    v(quantity);
    v(id);
    v(tile);
    v(decay);
    v(kind);
}

struct PredatorView {
    std::uint32_t id = 0;
    TilePos tile{};
    std::uint32_t hp = 0;
    std::uint32_t age_ticks = 0;
    PredatorKindView kind = PredatorKindView::GroundBeetle;
};
template <core::RecordOf<PredatorView> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [id, tile, hp, age_ticks, kind] = r;
    v(id);
    v(tile);
    v(hp);
    v(age_ticks);
    v(kind);
}

// A parked colony of the shared site.
struct RivalSummary {
    std::string species;  // "lasius-niger"
    std::uint32_t colony_id = 0;
    std::uint32_t population = 0;  // saturating
};
template <core::RecordOf<RivalSummary> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [species, colony_id, population] = r;
    v(species);
    v(colony_id);
    v(population);
}

// A parked colony's scent, over the whole grid (not cropped to the playable area).
struct RivalPheromones {
    Plane trail;
    Plane alarm;
    std::uint32_t colony_id = 0;
};
template <core::RecordOf<RivalPheromones> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [trail, alarm, colony_id] = r;
    v(trail);
    v(alarm);
    v(colony_id);
}

// One readable event: a colony event, or a command result of the step. Its text is
// made on demand from these members.
struct PresentationEvent {
    std::optional<std::uint32_t> colony_id;  // absent for command results
    std::optional<std::uint32_t> predator_id;
    std::optional<EntityRef> subject;
    std::uint64_t id = 0;  // the event's key; for a command result its sequence with bit 63 set
    std::uint64_t tick = 0;
    std::optional<TilePos> tile;
    std::uint16_t code = 0;  // the simulation event kind, or the result code index
    std::optional<PredatorKindView> predator_kind;
    std::optional<AntRole> role;
    PresentationEventCause cause = PresentationEventCause::None;
    PresentationEventKind kind = PresentationEventKind::ColonyMilestone;
};
template <core::RecordOf<PresentationEvent> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [colony_id, predator_id, subject, id, tick, tile, code, predator_kind, role, cause, kind] = r;
    v(colony_id);
    v(predator_id);
    v(subject);
    v(id);
    v(tick);
    v(tile);
    v(code);
    v(predator_kind);
    v(role);
    v(cause);
    v(kind);
}

// Bit 63 marks an event id made from a command result's sequence.
inline constexpr std::uint64_t kCommandEventIdBit = std::uint64_t{1} << 63;

}  // namespace zorvane::protocol
