#pragma once
// A colony's ants as a structure of arrays: one column per attribute, all the
// same length, removal by swap-remove.
//   AntId a = ants.spawn_with_lifespan_boldness_and_lineage_for_colony(...);
//   if (auto i = ants.get(a.index, a.serial)) ants.state[*i] = AntState::Wander;
// Indices move when an ant dies; hold ants across ticks by AntId, never by index.
// A column shorter than the table is a broken invariant (fatal exit).
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/setup.hpp"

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

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const Vec2f&, const Vec2f&) = default;
};

struct TileXY {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend constexpr bool operator==(const TileXY&, const TileXY&) = default;
};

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

    friend bool operator==(const Ants&, const Ants&) = default;
};

}  // namespace zorvane::sim
