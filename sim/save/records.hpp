#pragma once
// Field lists of the nested records the save buffer and the colony record share
// (tiles, handles, queen, commands, tables, pheromones, generator state), and the
// checks a decoded table must pass before it goes live.
//   core::write(w, brood);  if (auto ok = records::check_brood_columns(b); !ok) return ok.error();
// Decoding only reads bytes: a record is safe to use only once its checks pass.
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/predators.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"
#include "core/random.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvane::sim {

// Variant counts for the compact encoding: a larger index fails to decode.
constexpr std::uint32_t enum_variant_count(Tile) { return kTileKindCount; }
constexpr std::uint32_t enum_variant_count(AntState) { return kAntStateCount; }
constexpr std::uint32_t enum_variant_count(Role) { return 4; }
constexpr std::uint32_t enum_variant_count(FoodKind) { return 3; }
constexpr std::uint32_t enum_variant_count(BroodStage) { return 3; }
constexpr std::uint32_t enum_variant_count(PredatorKind) { return 3; }
constexpr std::uint32_t enum_variant_count(AlateSex) { return 2; }

}  // namespace zorvane::sim

namespace zorvane::sim::records {

// A bool column kept as one byte per entry: it travels as a sequence of bools,
// and a byte other than 0 or 1 in the input is a bad bool. C is the column type,
// const for writing.
template <class C>
struct FlagBytes {
    C* column;
};
template <class C>
[[nodiscard]] FlagBytes<C> flag_bytes(C& column) {
    return FlagBytes<C>{&column};
}

// A per-tile f32 layer: the same bytes as a sequence of f32, read in bulk.
template <class C>
struct F32Layer {
    C* layer;
};
template <class C>
[[nodiscard]] F32Layer<C> f32_layer(C& layer) {
    return F32Layer<C>{&layer};
}

// The generator's state record: the 128-bit state, then the increment.
template <class R>
struct RngState {
    R* rng;
};
template <class R>
[[nodiscard]] RngState<R> rng_state(R& rng) {
    return RngState<R>{&rng};
}

void write_value(core::Writer& w, const FlagBytes<const std::vector<std::uint8_t>>& f);
void write_value(core::Writer& w, const FlagBytes<std::vector<std::uint8_t>>& f);
void write_value(core::Writer& w, const F32Layer<const std::vector<float>>& f);
void write_value(core::Writer& w, const F32Layer<std::vector<float>>& f);
void write_value(core::Writer& w, const F32Layer<const ScentLayer>& f);
void write_value(core::Writer& w, const F32Layer<ScentLayer>& f);
void write_value(core::Writer& w, const RngState<const core::SimRng>& s);
void write_value(core::Writer& w, const RngState<core::SimRng>& s);

// Only the non-const forms are ever read into; the const forms exist so that
// the encoder sees one codec per proxy type.
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, FlagBytes<std::vector<std::uint8_t>>& f);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, F32Layer<std::vector<float>>& f);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, F32Layer<ScentLayer>& f);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, RngState<core::SimRng>& s);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, FlagBytes<const std::vector<std::uint8_t>>& f);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, F32Layer<const std::vector<float>>& f);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, F32Layer<const ScentLayer>& f);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, RngState<const core::SimRng>& s);

}  // namespace zorvane::sim::records

namespace zorvane::sim {

// A scent layer standing alone (the auxiliary layer) travels as a plain
// sequence of f32, byte for byte; its row marks are worked out again on reading.
void write_value(core::Writer& w, const ScentLayer& layer);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, ScentLayer& layer);

}  // namespace zorvane::sim

namespace zorvane::sim {

// ---- Small records ---------------------------------------------------------
// Each list opens with a binding of every member: a new member stops the build.

template <core::RecordOf<TileXY> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [x, y] = r;
    v(x);
    v(y);
}

template <core::RecordOf<Vec2f> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [x, y] = r;
    v(x);
    v(y);
}

template <core::RecordOf<AntId> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [index, serial] = r;
    v(index);
    v(serial);
}

// Two raw bytes, two's complement.
template <core::RecordOf<Heading> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [dx, dy] = r;
    v(dx);
    v(dy);
}

template <core::RecordOf<RecentAntEvent> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [kind, tick] = r;
    v(kind);
    v(tick);
}

template <core::RecordOf<Queen> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tile, nourishment, laying_drive, trait_value, mate_trait, blended_eggs_left, lineage,
        next_alate_male, eggs_laid] = r;
    v(tile);
    v(nourishment);
    v(laying_drive);
    v(trait_value);
    v(mate_trait);
    v(blended_eggs_left);
    v(lineage);
    v(next_alate_male);
    v(eggs_laid);
}

// The upgrade kind as its raw byte, then the tile.
template <core::RecordOf<PlacedItem> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [kind, x, y] = r;
    v(kind);
    v(x);
    v(y);
}

// ---- Tables and layers (colony record order) --------------------------------

template <core::RecordOf<PheromoneField> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [values, scratch, decay, rate] = r;
    auto values_layer = records::f32_layer(values);
    auto scratch_layer = records::f32_layer(scratch);
    v(values_layer);
    v(scratch_layer);
    v(decay);
    v(rate);
}

template <core::RecordOf<Pheromones> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [trail, alarm, nest, auxiliary] = r;
    v(trail);
    v(alarm);
    v(nest);
    v(auxiliary);
}

// `pacing` first, then the columns with the id counter after the ids.
template <core::RecordOf<Brood> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [pacing, ids, next_id, tile, stage, progress, fed, reserve, care_debt, alate, male, trait_value,
        lineage, colony] = r;
    auto fed_flags = records::flag_bytes(fed);
    auto alate_flags = records::flag_bytes(alate);
    auto male_flags = records::flag_bytes(male);
    v(pacing);
    v(ids);
    v(next_id);
    v(tile);
    v(stage);
    v(progress);
    v(fed_flags);
    v(reserve);
    v(care_debt);
    v(alate_flags);
    v(male_flags);
    v(trait_value);
    v(lineage);
    v(colony);
}

template <core::RecordOf<Alates> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [ids, next_id, position, sex, trait_value, lineage] = r;
    v(ids);
    v(next_id);
    v(position);
    v(sex);
    v(trait_value);
    v(lineage);
}

// The table's declared order; `next_serial` sits between groom_ticks and boldness.
template <core::RecordOf<Ants> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [position, previous_position, distance_walked, distance_carry, food_delivered, soil_moved,
        brood_moved, corpses_removed, grooming_sessions, infections_caught, infections_survived,
        drinking_visits, age, state, role, crop, id, heading, serial, carried_brood, dig_target, dig_timer,
        lifespan, starving_ticks, carried_corpse, groom_partner, groom_ticks, next_serial, boldness, lineage,
        colony, energy, health, immune_reserve, infection_ticks, infected, bioburden, rest_ticks, food_memory,
        food_memory_ticks, water_memory, water_memory_ticks, hydration, dehydrated_ticks, recent_events,
        recent_event_cursor, trail_deposits, alarm_deposits, predator_kill_assists] = r;
    auto infected_flags = records::flag_bytes(infected);
    v(position);
    v(previous_position);
    v(distance_walked);
    v(distance_carry);
    v(food_delivered);
    v(soil_moved);
    v(brood_moved);
    v(corpses_removed);
    v(grooming_sessions);
    v(infections_caught);
    v(infections_survived);
    v(drinking_visits);
    v(age);
    v(state);
    v(role);
    v(crop);
    v(id);
    v(heading);
    v(serial);
    v(carried_brood);
    v(dig_target);
    v(dig_timer);
    v(lifespan);
    v(starving_ticks);
    v(carried_corpse);
    v(groom_partner);
    v(groom_ticks);
    v(next_serial);
    v(boldness);
    v(lineage);
    v(colony);
    v(energy);
    v(health);
    v(immune_reserve);
    v(infection_ticks);
    v(infected_flags);
    v(bioburden);
    v(rest_ticks);
    v(food_memory);
    v(food_memory_ticks);
    v(water_memory);
    v(water_memory_ticks);
    v(hydration);
    v(dehydrated_ticks);
    v(recent_events);
    v(recent_event_cursor);
    v(trail_deposits);
    v(alarm_deposits);
    v(predator_kill_assists);
}

}  // namespace zorvane::sim

namespace zorvane::sim::world {

// The saved command record: the kind as its raw byte, then x, y and the value.
template <core::RecordOf<Command> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [kind, x, y, value] = r;
    v(kind);
    v(x);
    v(y);
    v(value);
}

}  // namespace zorvane::sim::world

namespace zorvane::sim::records {

// The inner text of a rejected record ("ants column age has 3 entries for 4 ants").
using Checked = std::expected<void, std::string>;

// How a column's length must relate to its table's count.
enum class Extent : std::uint8_t {
    Exact,   // one entry per item
    AtMost,  // may lag behind: repaired, or read as missing, before any use
    Any,     // resized to the count on load
};

struct LenientColumn {
    std::string_view column;
    Extent extent;
};

// Member names in declared order, for the texts of rejected records.
inline constexpr std::array<std::string_view, 49> kAntMembers = {"position", "previous_position",
    "distance_walked", "distance_carry", "food_delivered", "soil_moved", "brood_moved", "corpses_removed",
    "grooming_sessions", "infections_caught", "infections_survived", "drinking_visits", "age", "state",
    "role", "crop", "id", "heading", "serial", "carried_brood", "dig_target", "dig_timer", "lifespan",
    "starving_ticks", "carried_corpse", "groom_partner", "groom_ticks", "next_serial", "boldness", "lineage",
    "colony", "energy", "health", "immune_reserve", "infection_ticks", "infected", "bioburden", "rest_ticks",
    "food_memory", "food_memory_ticks", "water_memory", "water_memory_ticks", "hydration", "dehydrated_ticks",
    "recent_events", "recent_event_cursor", "trail_deposits", "alarm_deposits", "predator_kill_assists"};
inline constexpr std::array<std::string_view, 14> kBroodMembers = {"pacing", "ids", "next_id", "tile",
    "stage", "progress", "fed", "reserve", "care_debt", "alate", "male", "trait_value", "lineage", "colony"};
inline constexpr std::array<std::string_view, 6> kAlateMembers = {
    "ids", "next_id", "position", "sex", "trait_value", "lineage"};
inline constexpr std::array<std::string_view, 6> kFoodMembers = {
    "ids", "next_id", "tile", "kind", "amount", "claimant"};
inline constexpr std::array<std::string_view, 7> kCorpseMembers = {
    "ids", "next_id", "tile", "age", "placement", "carried", "origin"};
inline constexpr std::array<std::string_view, 6> kPredatorMembers = {
    "ids", "next_id", "tile", "age", "hp", "kind"};

// Per-tile sequences hold exactly kTileCount entries: "{name} has {n} entries, expected 172848".
[[nodiscard]] Checked check_per_tile(std::string_view name, std::size_t length);
// The playable area is one of the map sizes.
[[nodiscard]] Checked check_playable_size(std::uint16_t width, std::uint16_t height);

// Column lengths against the count; every column not listed must be Exact.
[[nodiscard]] Checked check_ant_columns(const Ants& ants, std::span<const LenientColumn> lenient);
[[nodiscard]] Checked check_brood_columns(const Brood& brood);
[[nodiscard]] Checked check_alate_columns(const Alates& alates);
[[nodiscard]] Checked check_food_columns(const Foods& foods);
// `carried` is never saved and is rebuilt on load, so its length is not checked.
[[nodiscard]] Checked check_corpse_columns(const Corpses& corpses);
[[nodiscard]] Checked check_predator_columns(const Predators& predators);

// Values later used as grid or array positions. Call after the column checks.
// An ant's own handle must name its row: deaths remove ants by handle.
[[nodiscard]] Checked check_ant_values(const Ants& ants);
[[nodiscard]] Checked check_alate_values(const Alates& alates);
[[nodiscard]] Checked check_tiles(std::string_view item, std::span<const TileXY> tiles);
[[nodiscard]] Checked check_tile(std::string_view what, TileXY tile);
[[nodiscard]] Checked check_alate_permille_carry(std::int32_t carry);

// The number of set entries of a flag column, saturating.
[[nodiscard]] std::uint32_t count_set(std::span<const std::uint8_t> flags);

}  // namespace zorvane::sim::records
