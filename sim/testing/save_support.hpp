/*
 * Gives save tests three things: a readable name for the encoded type of each record field, the
 * byte offset where each field starts once written, and a colony with every column set. type_name
 * strips const and looks up a TypeName specialisation. Leaf types get fixed text from a macro,
 * containers build their names from their element's name, and wrapper types report the form they
 * are stored in. field_types and field_offsets both walk the record through visit_fields, so their
 * results line up entry for entry in field order. fill_colony_tables gives most fields distinct
 * values, so a field written in the wrong place reads back as a wrong value rather than an equal
 * one.
 */
#pragma once
// Test helpers of the save buffer and colony record tests: the encoded type and
// byte offset of every field of a record, a small colony with every table filled,
// and a watch on the allocations made (how many, the largest).
//   auto types = field_types(world);  auto at = field_offsets(colony);
// Test code only; save/buffer_test.cpp defines the allocation watch for the whole binary.
#include "sim/save/buffer.hpp"
#include "sim/save/records.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"
#include "core/testing/allocation_watch.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zorvane::sim::save_test {

// ---- Encoded type names ------------------------------------------------------

template <class T>
struct TypeName;

// Const is stripped so a const field finds the same specialisation as a plain one. The primary
// TypeName is only declared, so a field type without a specialisation fails to compile instead of
// getting a wrong name.
template <class T>
std::string type_name() {
    return TypeName<std::remove_const_t<T>>::get();
}

// Each use defines a full specialisation that returns fixed text. The macro is undefined after the
// list, so it cannot reach any code that includes this header.
#define ZORVANE_TYPE_NAME(T, text)                \
    template <>                                   \
    struct TypeName<T> {                          \
        static std::string get() { return text; } \
    }

ZORVANE_TYPE_NAME(bool, "bool");
ZORVANE_TYPE_NAME(std::uint8_t, "u8");
ZORVANE_TYPE_NAME(std::int8_t, "i8");
ZORVANE_TYPE_NAME(std::uint16_t, "u16");
ZORVANE_TYPE_NAME(std::int16_t, "i16");
ZORVANE_TYPE_NAME(std::uint32_t, "u32");
ZORVANE_TYPE_NAME(std::int32_t, "i32");
ZORVANE_TYPE_NAME(std::uint64_t, "u64");
ZORVANE_TYPE_NAME(float, "f32");
ZORVANE_TYPE_NAME(SpeciesId, "SpeciesId");
ZORVANE_TYPE_NAME(Tile, "Tile");
ZORVANE_TYPE_NAME(AntState, "AntState");
ZORVANE_TYPE_NAME(Role, "Role");
ZORVANE_TYPE_NAME(FoodKind, "FoodKind");
ZORVANE_TYPE_NAME(BroodStage, "BroodStage");
ZORVANE_TYPE_NAME(PredatorKind, "PredatorKind");
ZORVANE_TYPE_NAME(AlateSex, "AlateSex");
ZORVANE_TYPE_NAME(BroodPacing, "BroodPacing");
ZORVANE_TYPE_NAME(WeatherKind, "WeatherKind");
ZORVANE_TYPE_NAME(ThermalEventType, "ThermalEventType");
ZORVANE_TYPE_NAME(ColonyId, "ColonyId");
ZORVANE_TYPE_NAME(AntId, "AntId");
// These compound values are named by their parts in parentheses. For example, SandCollapse reads
// as a tile pair followed by a u64.
ZORVANE_TYPE_NAME(TileXY, "(u16,u16)");
ZORVANE_TYPE_NAME(Vec2f, "(f32,f32)");
ZORVANE_TYPE_NAME(Heading, "(i8,i8)");
ZORVANE_TYPE_NAME(RecentAntEvent, "(u8,u32)");
ZORVANE_TYPE_NAME(SandCollapse, "((u16,u16),u64)");
ZORVANE_TYPE_NAME(Queen, "Queen");
ZORVANE_TYPE_NAME(PlacedItem, "PlacedItem");
ZORVANE_TYPE_NAME(world::Command, "CommandRecord");
ZORVANE_TYPE_NAME(Ants, "Ants");
ZORVANE_TYPE_NAME(Brood, "Brood");
ZORVANE_TYPE_NAME(Alates, "Alates");
ZORVANE_TYPE_NAME(Pheromones, "Pheromones");
ZORVANE_TYPE_NAME(PheromoneField, "PheromoneField");

#undef ZORVANE_TYPE_NAME

template <class T>
struct TypeName<std::optional<T>> {
    // The container names are built recursively. For example, std::vector<std::optional<TileXY>>
    // reads "sequence of optional (u16,u16)".
    static std::string get() { return "optional " + type_name<T>(); }
};
template <class T>
struct TypeName<std::vector<T>> {
    static std::string get() { return "sequence of " + type_name<T>(); }
};
template <class T, std::size_t N>
struct TypeName<std::array<T, N>> {
    // The length is part of the name. For example, std::array<RecentAntEvent, 4> reads "array of 4
    // (u8,u32)".
    static std::string get() { return "array of " + std::to_string(N) + " " + type_name<T>(); }
};
// A scent layer travels as its plain values.
template <>
struct TypeName<ScentLayer> {
    static std::string get() { return type_name<std::vector<float>>(); }
};
template <class C>
struct TypeName<records::FlagBytes<C>> {
    // The name ignores the parameter C, so every flag column reads the same as a vector of bool.
    static std::string get() { return "sequence of bool"; }
};
template <class C>
struct TypeName<records::F32Layer<C>> {
    static std::string get() { return "sequence of f32"; }
};
template <class R>
struct TypeName<records::RngState<R>> {
    static std::string get() { return "SimRng state"; }
};
// A member stored in another form travels as that form.
template <class M, class Stored, auto To, auto From>
struct TypeName<save::Converted<M, Stored, To, From>> {
    // Only Stored decides the name, so a member held as one type but written as another is named
    // by the written form.
    static std::string get() { return type_name<Stored>(); }
};

// The encoded type of each field of a record, in field order.
template <class R>
std::vector<std::string> field_types(const R& record) {
    std::vector<std::string> names;
    // The visitor receives each field through a const reference, so remove_cvref_t is needed
    // before the lookup.
    visit_fields(
        record, [&](const auto& f) { names.push_back(type_name<std::remove_cvref_t<decltype(f)>>()); });
    return names;
}

// The byte offset at which each field of the encoded record starts, then the
// record's length.
template <class R>
std::vector<std::size_t> field_offsets(const R& record) {
    core::Writer w;
    std::vector<std::size_t> offsets;
    // The size is taken before each write, so offsets[i] is where field i starts in the shared
    // writer.
    visit_fields(record, [&](const auto& f) {
        offsets.push_back(w.bytes().size());
        core::write(w, f);
    });
    // The final push records the total length, so a record of n fields gives n + 1 entries, and
    // each difference between neighbouring entries is one field's encoded size.
    offsets.push_back(w.bytes().size());
    return offsets;
}

// Repeats a name n times (for runs of equal field types).
inline std::vector<std::string> times(std::size_t n, const std::string& name) {
    // Builds runs for expected lists. For example, times(3, "f32") gives three "f32" entries to
    // splice into an expected vector.
    return std::vector<std::string>(n, name);
}

// ---- A colony with every table filled -------------------------------------------

// Three ants, two brood items and two alates around (100, 60), every column
// holding a value other than its default, and the colony's scalars set to
// distinct values. The per-tile members are left as given.
inline void fill_colony_tables(Colony& c) {
    Ants& a = c.ants;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The loop index i gives each ant its own role, state, traits and x position. The first
        // ant spawned becomes the queen, so queen_id points at a real ant.
        const AntId id = a.spawn_with_lifespan_boldness_and_lineage_for_colony(static_cast<Role>(i),
            static_cast<AntState>(5 + i), static_cast<std::uint8_t>(10 + i), 50'000 + i,
            AntTraits{0.25f * static_cast<float>(i), 7 + i, ColonyId{3}},
            (100.5f + static_cast<float>(i)) * 8.0f, 60.5f * 8.0f);
        if (i == 0) c.queen_id = id;
    }
    // One counter k runs across all the column groups below. This gives distance_walked the values
    // 1, 2, 3, then food_delivered 4, 5, 6, and so on, so no two columns hold equal values that
    // could hide a swap.
    std::uint64_t k = 1;
    for (auto* column : {&a.distance_walked, &a.food_delivered, &a.soil_moved, &a.brood_moved,
             &a.corpses_removed, &a.grooming_sessions, &a.infections_caught, &a.infections_survived,
             &a.drinking_visits, &a.trail_deposits, &a.alarm_deposits, &a.predator_kill_assists}) {
        for (auto& v : *column) v = k++;
    }
    for (auto* column : {&a.age, &a.dig_timer, &a.starving_ticks, &a.groom_ticks, &a.infection_ticks,
             &a.rest_ticks, &a.food_memory_ticks, &a.water_memory_ticks, &a.dehydrated_ticks}) {
        for (auto& v : *column) v = static_cast<std::uint32_t>(k++);
    }
    for (auto* column :
        {&a.distance_carry, &a.energy, &a.health, &a.immune_reserve, &a.bioburden, &a.hydration}) {
        // The float columns continue the same k sequence. Multiples of 0.125 are exact in float at
        // these sizes, so read-back values can be compared with equality.
        for (auto& v : *column) v = 0.125f * static_cast<float>(k++);
    }
    a.previous_position[1] = Vec2f{800.25f, 480.75f};
    a.heading[0] = Heading{-1, 1};
    a.heading[2] = Heading{1, 0};
    a.carried_brood[0] = 1;
    a.carried_corpse[1] = 0;
    a.dig_target[2] = TileXY{101, 61};
    a.groom_partner[0] = a.id[1];
    a.food_memory[1] = TileXY{90, 20};
    a.water_memory[2] = TileXY{260, 30};
    a.infected[1] = 1;
    // Two of ant 2's four event slots are filled, and the cursor of 2 points just past them.
    a.recent_events[2] = {RecentAntEvent{1, 100}, RecentAntEvent{3, 200}, RecentAntEvent{}, RecentAntEvent{}};
    a.recent_event_cursor[2] = 2;

    c.brood.pacing = BroodPacing::Quickened;
    c.brood.add_egg_with_lineage_for_colony(100, 60, false, false, 7, 0.5f, ColonyId{3});
    c.brood.add_egg_with_lineage_for_colony(101, 60, true, true, 8, 0.75f, ColonyId{3});
    // Setting this egg to Pupa with its own progress value makes the two brood items differ in
    // stage, progress, fed, reserve and care_debt.
    c.brood.stage[1] = BroodStage::Pupa;
    c.brood.progress[1] = 44;
    c.brood.fed[0] = 1;
    c.brood.reserve[0] = 0.5f;
    c.brood.care_debt[1] = 9;

    c.alates.add_with_lineage(AlateSex::Queen, 11, 800.0f, 400.0f, 0.3f);
    c.alates.add_with_lineage(AlateSex::Male, 12, 808.0f, 16.0f, 0.6f);

    c.queen = Queen{TileXY{100, 60}, 0.9f, 0.8f, 0.55f, 0.45f, 1234, 7, true, 321};
    c.species = SpeciesId::LasiusNiger;
    c.colony_id = ColonyId{3};
    c.rng = core::SimRng::from_seed(0xC0105EEDull);
    c.nest_site = TileXY{100, 60};
    c.exit_column = 101;
    c.granary = 2'345;
    c.spoil_heap = 17;
    c.sand_collapses = {SandCollapse{TileXY{120, 70}, 99'999}};
    c.dig_factor = 0.625f;
    c.previous_granary = 2'300;
    c.midden_site = TileXY{140, 22};
    c.changed_tiles = {TileXY{101, 61}, TileXY{102, 61}};
    c.eclosion_sites = {TileXY{100, 60}};
    // Two commands with different fields, so a swapped or dropped command changes the encoded
    // sequence.
    c.pending_commands = {world::Command{1, 120, 20, 1}, world::Command{2, 110, 70, 0}};
    c.points = 55;
    c.points_enabled = true;
    c.first_egg_seen = true;
    c.first_dig_seen = true;
    c.laying_resume_reported = true;
    c.first_worker_tile = TileXY{100, 61};
    c.first_trail_tile = TileXY{130, 22};
    c.first_midden_tile = TileXY{140, 22};
    c.hundreds_awarded = 2;
    c.was_winter = true;
    c.last_dig = TileXY{102, 61};
    c.owned_upgrades = 0b110;
    c.placed_items = {PlacedItem{kUpgradeHeaterMat, 99, 60}};
    c.alate_permille_carry = -250;
    c.winters_survived = 3;
    c.trait_flags = 0b1010;
    c.last_nuptial_year = 4;
    c.nuptial_countdown = 12;
    // The colony statistics take 1000, 1001 and so on in list order, which keeps them apart from
    // the small ant column values.
    std::uint64_t s = 1'000;
    for (std::uint64_t* stat : {&c.eggs_laid, &c.soil_moved, &c.chambers_held, &c.larvae_hatched,
             &c.pupae_formed, &c.worker_distance, &c.queen_distance, &c.midden_peak, &c.grooming_sessions,
             &c.infections_caught, &c.infections_cured, &c.alates_produced, &c.nuptial_flights,
             &c.predators_arrived, &c.predator_losses, &c.trail_deposits, &c.alarm_deposits,
             &c.predators_repulsed, &c.drinking_visits, &c.food_spoiled, &c.predator_count_mark,
             &c.workers_eclosed, &c.deaths, &c.food_gathered}) {
        *stat = s++;
    }
    c.longest_lived = 77'000;
    c.peak_population = 12;
    c.deepest_row = 61;
    c.worker_distance_carry = 0.375f;
    c.queen_distance_carry = 0.125f;
    c.storm_seen = true;
    c.thermal_seen = ThermalEventType::ColdSnap;
    c.flood_risk_latched = true;
    c.playable_width = 400;
    c.playable_height = 225;
}

// ---- Allocations while watched --------------------------------------------------

using core::allocations_made;
using core::largest_allocation;
using core::watch_allocations;

}  // namespace zorvane::sim::save_test
