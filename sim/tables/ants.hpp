#pragma once
// A colony's ants as a structure of arrays: one equal-length column per attribute.
//   AntId a = ants.spawn_with_lifespan_boldness_and_lineage_for_colony(...);
//   if (auto i = ants.get(a.index, a.serial)) ants.state[*i] = AntState::Wander;
// Indices move when an ant dies: hold ants across ticks by AntId. A column whose
// length differs from the ant count is a broken invariant (fatal exit).
#include "sim/grid/tiles.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/ids.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim {

struct AntId {
    std::uint32_t index = 0;
    std::uint32_t serial = 0;
    friend constexpr bool operator==(const AntId&, const AntId&) = default;
};

enum class AntState : std::uint8_t {
    Idle = 0,
    Wander = 1,
    SurfaceSearch = 2,
    Feed = 3,
    ReturnHome = 4,
    Unload = 5,
    ReturnHomeWithFood = 6,
    FindBrood = 7,
    CarryBrood = 8,
    PlaceBrood = 9,
    FeedLarva = 10,
    FindDigSite = 11,
    Dig = 12,
    CarrySpoil = 13,
    FindCorpse = 14,
    CarryCorpse = 15,
    Ventilate = 16,
    Hygiene = 17,
    Allogrooming = 18,
};
inline constexpr std::uint8_t kAntStateCount = 19;

enum class Role : std::uint8_t { Nurse = 0, Builder = 1, Forager = 2, Soldier = 3 };

// The views show 18 activities: the states without ReturnHomeWithFood, which
// shows as ReturnHome. Index of the view's activity for a state.
inline constexpr std::uint8_t kActivityCount = 18;
[[nodiscard]] std::uint8_t activity_of(AntState state);

struct Heading {
    std::int8_t dx = 0;
    std::int8_t dy = 0;
    friend constexpr bool operator==(const Heading&, const Heading&) = default;
};

struct RecentAntEvent {
    std::uint8_t kind = 0;   // 0 exposure, 1 impaired, 2 recovered, 3 reassigned
    std::uint32_t tick = 0;  // 0 marks an empty slot
    friend constexpr bool operator==(const RecentAntEvent&, const RecentAntEvent&) = default;
};

struct AntTraits {
    float boldness = 0.0f;
    std::uint32_t lineage = 0;
    ColonyId colony{};
};

// Columns in declared order; that order is the colony record's field order.
struct Ants {
    std::vector<Vec2f> position;
    std::vector<Vec2f> previous_position;
    std::vector<std::uint64_t> distance_walked;
    std::vector<float> distance_carry;
    std::vector<std::uint64_t> food_delivered;
    std::vector<std::uint64_t> soil_moved;
    std::vector<std::uint64_t> brood_moved;
    std::vector<std::uint64_t> corpses_removed;
    std::vector<std::uint64_t> grooming_sessions;
    std::vector<std::uint64_t> infections_caught;
    std::vector<std::uint64_t> infections_survived;
    std::vector<std::uint64_t> drinking_visits;
    std::vector<std::uint32_t> age;
    std::vector<AntState> state;
    std::vector<Role> role;
    std::vector<std::uint8_t> crop;
    std::vector<AntId> id;
    std::vector<Heading> heading;
    std::vector<std::uint32_t> serial;
    std::vector<std::optional<std::uint64_t>> carried_brood;
    std::vector<std::optional<TileXY>> dig_target;
    std::vector<std::uint32_t> dig_timer;
    std::vector<std::uint32_t> lifespan;
    std::vector<std::uint32_t> starving_ticks;
    std::vector<std::optional<std::uint64_t>> carried_corpse;
    std::vector<std::optional<AntId>> groom_partner;
    std::vector<std::uint32_t> groom_ticks;
    std::uint32_t next_serial = 1;
    std::vector<float> boldness;
    std::vector<std::uint32_t> lineage;
    std::vector<ColonyId> colony;
    std::vector<float> energy;
    std::vector<float> health;
    std::vector<float> immune_reserve;
    std::vector<std::uint32_t> infection_ticks;
    std::vector<std::uint8_t> infected;  // bool; a byte column so it stays a plain array
    std::vector<float> bioburden;
    std::vector<std::uint32_t> rest_ticks;
    std::vector<std::optional<TileXY>> food_memory;
    std::vector<std::uint32_t> food_memory_ticks;
    std::vector<std::optional<TileXY>> water_memory;
    std::vector<std::uint32_t> water_memory_ticks;
    std::vector<float> hydration;
    std::vector<std::uint32_t> dehydrated_ticks;
    std::vector<std::array<RecentAntEvent, 4>> recent_events;
    std::vector<std::uint8_t> recent_event_cursor;
    std::vector<std::uint64_t> trail_deposits;
    std::vector<std::uint64_t> alarm_deposits;
    std::vector<std::uint64_t> predator_kill_assists;

    [[nodiscard]] std::size_t size() const { return position.size(); }

    // Appends an ant with the given values and the defaults of a new ant; the
    // serial counter skips 0 when it wraps.
    AntId spawn_with_lifespan_boldness_and_lineage_for_colony(Role ant_role, AntState ant_state,
        std::uint8_t ant_crop, std::uint32_t ant_lifespan, const AntTraits& traits, float x, float y);
    // Some(index) while the handle is live.
    [[nodiscard]] std::optional<std::uint32_t> get(std::uint32_t index, std::uint32_t serial_of) const;
    // Removes the ant if the handle is live; the last ant moves into its slot and
    // gets a new handle (same serial, new index). A stale handle does nothing.
    void kill(std::uint32_t index, std::uint32_t serial_of);
    // After decoding a record that may predate the three trailing lifetime
    // counters: they get exactly one entry per ant (zero fill, surplus cut).
    void restore_optional_lifetime_counters();

    static constexpr columns::Faults kFaults{
        "ants table column length differs from the ant count", "ants table index past the last ant"};

    // Every member in declared order (the colony record's field order); a new
    // member stops the build at the binding below until it is listed here.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [position, previous_position, distance_walked, distance_carry, food_delivered, soil_moved,
            brood_moved, corpses_removed, grooming_sessions, infections_caught, infections_survived,
            drinking_visits, age, state, role, crop, id, heading, serial, carried_brood, dig_target,
            dig_timer, lifespan, starving_ticks, carried_corpse, groom_partner, groom_ticks, next_serial,
            boldness, lineage, colony, energy, health, immune_reserve, infection_ticks, infected, bioburden,
            rest_ticks, food_memory, food_memory_ticks, water_memory, water_memory_ticks, hydration,
            dehydrated_ticks, recent_events, recent_event_cursor, trail_deposits, alarm_deposits,
            predator_kill_assists] = t;
        f(position);
        f(previous_position);
        f(distance_walked);
        f(distance_carry);
        f(food_delivered);
        f(soil_moved);
        f(brood_moved);
        f(corpses_removed);
        f(grooming_sessions);
        f(infections_caught);
        f(infections_survived);
        f(drinking_visits);
        f(age);
        f(state);
        f(role);
        f(crop);
        f(id);
        f(heading);
        f(serial);
        f(carried_brood);
        f(dig_target);
        f(dig_timer);
        f(lifespan);
        f(starving_ticks);
        f(carried_corpse);
        f(groom_partner);
        f(groom_ticks);
        f(next_serial);
        f(boldness);
        f(lineage);
        f(colony);
        f(energy);
        f(health);
        f(immune_reserve);
        f(infection_ticks);
        f(infected);
        f(bioburden);
        f(rest_ticks);
        f(food_memory);
        f(food_memory_ticks);
        f(water_memory);
        f(water_memory_ticks);
        f(hydration);
        f(dehydrated_ticks);
        f(recent_events);
        f(recent_event_cursor);
        f(trail_deposits);
        f(alarm_deposits);
        f(predator_kill_assists);
    }

    friend bool operator==(const Ants&, const Ants&) = default;
};

}  // namespace zorvane::sim
