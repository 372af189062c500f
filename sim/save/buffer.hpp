#pragma once
// The save buffer of one World: "AFRM", a fixed-width version, then the World's saved members
// in the compact encoding, with no length or checksum of its own.
//   auto bytes = save::try_encode(world);  auto back = save::decode(*bytes);  // back->state_hash()
// The buffer is untrusted input: decode never stops the program, reads into a fresh World,
// checks it completely and only then rebuilds what the body does not carry.
#include "sim/save/records.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/site/weather.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"
#include "core/saturating.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::sim::save {

// Versions of the buffer, append-only: never reorder or reuse a value. Both
// share one body layout; a conversion of the older one lives in save/migrations.cpp.
enum class SaveVersion : std::uint32_t {
    // The live queen's lifespan was stored divided by the worker lifespan scale.
    WorkerScaledQueenLifespan = 41,
    QueenLifespanInClockUnits = 42,
};
inline constexpr SaveVersion kWrittenVersion = SaveVersion::QueenLifespanInClockUnits;

inline constexpr std::array<std::uint8_t, 4> kMagic = {0x41, 0x46, 0x52, 0x4D};  // "AFRM"
inline constexpr std::size_t kHeaderBytes = 8;
// Zero bytes decode may append to a body that ends early: enough for the
// trailing fields written as empty sequences, absent optionals and a zero.
inline constexpr std::size_t kMaxZeroPadding = 8;

// ---- Members stored in another form -----------------------------------------------

// A member that the body stores as another type: `To` gives the stored value, `From` the
// member back. M is the member's type, const for writing.
template <class M, class Stored, auto To, auto From>
struct Converted {
    M* member;
};
template <class Stored, auto To, auto From, class M>
[[nodiscard]] Converted<M, Stored, To, From> converted(M& member) {
    return {&member};
}

template <class M, class Stored, auto To, auto From>
void write_value(core::Writer& w, const Converted<M, Stored, To, From>& c) {
    core::write(w, Stored(To(std::as_const(*c.member))));
}
template <class M, class Stored, auto To, auto From>
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, Converted<M, Stored, To, From>& c) {
    if constexpr (std::is_const_v<M>) {
        // Only the encoder sees a read-only member; no decode is ever given one.
        return std::unexpected(core::DecodeError{core::DecodeErrorKind::DecodingFailed});
    } else {
        Stored stored{};
        if (auto st = core::read(r, stored); !st) return st;
        *c.member = From(std::move(stored));
        return {};
    }
}

namespace stored_form {

// Tenths of a degree, rounded half away from zero, saturated; NaN gives 0.
[[nodiscard]] inline std::optional<std::int16_t> tenths(const std::optional<float>& celsius) {
    if (!celsius) return std::nullopt;
    return core::sat_cast<std::int16_t>(std::round(*celsius * 10.0f));
}
[[nodiscard]] inline std::optional<float> celsius(const std::optional<std::int16_t>& tenths) {
    if (!tenths) return std::nullopt;
    return static_cast<float>(*tenths) / 10.0f;
}

// The site keeps "none" as 2; a present value keeps its low bit.
[[nodiscard]] inline std::optional<std::uint8_t> thermal_code(const std::uint8_t& site_byte) {
    if (site_byte == kNoThermalEvent) return std::nullopt;
    return static_cast<std::uint8_t>(site_byte & 1u);
}
[[nodiscard]] inline std::uint8_t thermal_byte(const std::optional<std::uint8_t>& code) {
    if (!code) return kNoThermalEvent;
    return *code != 0 ? 1 : 0;
}

[[nodiscard]] inline std::optional<std::uint8_t> thermal_seen_code(
    const std::optional<ThermalEventType>& seen) {
    if (!seen) return std::nullopt;
    return thermal_code(static_cast<std::uint8_t>(*seen));
}
[[nodiscard]] inline std::optional<ThermalEventType> thermal_seen(const std::optional<std::uint8_t>& code) {
    if (!code) return std::nullopt;
    return *code != 0 ? ThermalEventType::ColdSnap : ThermalEventType::Heatwave;
}

// The site keeps "none" as 255.
[[nodiscard]] inline std::optional<WeatherKind> forced_weather(const std::uint8_t& site_byte) {
    if (site_byte == kNoForcedWeather) return std::nullopt;
    return static_cast<WeatherKind>(site_byte);
}
[[nodiscard]] inline std::uint8_t forced_weather_byte(const std::optional<WeatherKind>& weather) {
    return weather ? static_cast<std::uint8_t>(*weather) : kNoForcedWeather;
}

// Absent for automatic winters.
[[nodiscard]] inline std::optional<bool> winter_code(const std::uint8_t& winter_override) {
    if (winter_override == kWinterNever) return false;
    if (winter_override == kWinterAlways) return true;
    return std::nullopt;
}
[[nodiscard]] inline std::uint8_t winter_byte(const std::optional<bool>& code) {
    if (!code) return kWinterAuto;
    return *code ? kWinterAlways : kWinterNever;
}

}  // namespace stored_form

// What a body may leave out that the load then works out again.
struct BodyGaps {
    // The dig factor was absent (a body that ends early): the navigation upkeep's stays.
    bool dig_factor = false;
};

}  // namespace zorvane::sim::save

namespace zorvane::sim {

// The 190 fields of a World's save body, numbered, in buffer order, read from and written to
// the live members. The bindings name every member of the colony, the site and their tables,
// so that a new one stops the build here until it is placed in the order or said to be left
// out. Members left out are rebuilt on load (save::complete_loaded_world) or start empty.
template <core::RecordOf<World> W, class V>
save::BodyGaps visit_fields(W& w, V&& v) {
    namespace sf = save::stored_form;
    using save::converted;
    using ColonyPart = std::conditional_t<std::is_const_v<W>, const Colony, Colony>;
    ColonyPart& colony = w;
    // Rebuilt on load: dig_mark_count, the packed positions, the navigation fields; started
    // empty: changed_tiles, eclosion_sites, last_dig, the hand-overs, the event log and the caches.
    auto& [species, colony_id, ants, pheromones, rng, nest_site, exit_column, granary, brood, queen, queen_id,
        dig_marks, dig_mark_count, spoil_heap, sand_collapses, dig_factor, previous_granary, midden_site,
        packed_previous_positions, packed_positions, changed_tiles, eclosion_sites, pending_commands, points,
        points_enabled, first_egg_seen, first_worker_seen, first_trail_seen, first_chamber_seen,
        first_midden_seen, first_dig_seen, first_predator_seen, structural_collapse_seen,
        winter_survived_seen, laying_pause_reported, laying_resume_reported, laying_paused, first_worker_tile,
        first_trail_tile, first_midden_tile, hundreds_awarded, was_winter, last_dig, owned_upgrades,
        placed_items, alates, alate_permille_carry, winters_survived, trait_flags, last_nuptial_year,
        nuptial_countdown, eggs_laid, soil_moved, chambers_held, larvae_hatched, pupae_formed,
        worker_distance, queen_distance, midden_peak, grooming_sessions, infections_caught, infections_cured,
        alates_produced, nuptial_flights, predators_arrived, predator_losses, trail_deposits, alarm_deposits,
        predators_repulsed, drinking_visits, food_spoiled, predator_count_mark, workers_eclosed, deaths,
        longest_lived, peak_population, deepest_row, worker_distance_carry, queen_distance_carry,
        food_gathered, storm_seen, thermal_seen, flood_risk_latched, playable_width, playable_height,
        home_field, own_ground, surface_field, food_hint_transfers, events, caches] = colony;
    // A body carries no calendar beyond the unit count and the winter override, no observed
    // weather, rate or biome (the seed's); the scratch and the caches are no state.
    auto& [grid, fields, foods, corpses, predators, waterlogged, waterlog_counters, observed_weather,
        surface_temperature_override, observed_temperature_mean, clock, seed, tick, ticks_per_unit,
        storm_remaining, wind, thermal_remaining, storm_outlook, observed_hours, ambient_food_enabled,
        storm_active, thermal_active, thermal_type, biome, forced_weather, scratch, site_caches] = w.site;
    // The grouped tables are bound too: a new column stops the build as well.
    auto& [grid_tiles, grid_moisture, grid_move_masks] = grid;  // the move masks are derived, never saved
    auto& [temperature, oxygen, carbon_dioxide, soil_stress, organic_load, microbial_pressure] = fields;
    // Only the three values layers travel; the parameters are a new colony's.
    auto& [trail, alarm, nest, auxiliary] = pheromones;
    auto& [a_position, a_previous_position, a_distance_walked, a_distance_carry, a_food_delivered,
        a_soil_moved, a_brood_moved, a_corpses_removed, a_grooming_sessions, a_infections_caught,
        a_infections_survived, a_drinking_visits, a_age, a_state, a_role, a_crop, a_id, a_heading, a_serial,
        a_carried_brood, a_dig_target, a_dig_timer, a_lifespan, a_starving_ticks, a_carried_corpse,
        a_groom_partner, a_groom_ticks, a_next_serial, a_boldness, a_lineage, a_colony, a_energy, a_health,
        a_immune_reserve, a_infection_ticks, a_infected, a_bioburden, a_rest_ticks, a_food_memory,
        a_food_memory_ticks, a_water_memory, a_water_memory_ticks, a_hydration, a_dehydrated_ticks,
        a_recent_events, a_recent_event_cursor, a_trail_deposits, a_alarm_deposits, a_predator_kill_assists] =
        ants;
    auto& [f_ids, f_next_id, f_tile, f_kind, f_amount, f_claimant] = foods;
    auto& [b_pacing, b_ids, b_next_id, b_tile, b_stage, b_progress, b_fed, b_reserve, b_care_debt, b_alate,
        b_male, b_trait_value, b_lineage, b_colony] = brood;
    // `carried` is rebuilt from the ants on load.
    auto& [c_ids, c_next_id, c_tile, c_age, c_placement, c_carried, c_origin] = corpses;
    auto& [p_ids, p_next_id, p_tile, p_age, p_hp, p_kind] = predators;
    auto& [l_ids, l_next_id, l_position, l_sex, l_trait_value, l_lineage] = alates;

    auto moisture_layer = records::f32_layer(grid_moisture);
    auto temperature_layer = records::f32_layer(temperature);
    auto oxygen_layer = records::f32_layer(oxygen);
    auto carbon_dioxide_layer = records::f32_layer(carbon_dioxide);
    auto soil_stress_layer = records::f32_layer(soil_stress);
    auto organic_load_layer = records::f32_layer(organic_load);
    auto microbial_pressure_layer = records::f32_layer(microbial_pressure);
    auto trail_layer = records::f32_layer(trail.values);
    auto alarm_layer = records::f32_layer(alarm.values);
    auto nest_layer = records::f32_layer(nest.values);
    auto infected_flags = records::flag_bytes(a_infected);
    auto rng_record = records::rng_state(rng);
    auto fed_flags = records::flag_bytes(b_fed);
    auto alate_flags = records::flag_bytes(b_alate);
    auto male_flags = records::flag_bytes(b_male);
    auto dig_mark_flags = records::flag_bytes(dig_marks);
    auto placement_flags = records::flag_bytes(c_placement);
    auto waterlogged_flags = records::flag_bytes(waterlogged);
    auto thermal_type_code =
        converted<std::optional<std::uint8_t>, sf::thermal_code, sf::thermal_byte>(thermal_type);
    auto forced_weather_code =
        converted<std::optional<WeatherKind>, sf::forced_weather, sf::forced_weather_byte>(forced_weather);
    auto thermal_seen_code =
        converted<std::optional<std::uint8_t>, sf::thermal_seen_code, sf::thermal_seen>(thermal_seen);
    auto surface_override_tenths =
        converted<std::optional<std::int16_t>, sf::tenths, sf::celsius>(surface_temperature_override);
    auto observed_mean_tenths =
        converted<std::optional<std::int16_t>, sf::tenths, sf::celsius>(observed_temperature_mean);
    auto winter_override_code =
        converted<std::optional<bool>, sf::winter_code, sf::winter_byte>(clock.winter_override);
    // Always written present; see BodyGaps.
    std::optional<float> saved_dig_factor = dig_factor;

    v(seed);                      // 1
    v(species);                   // 2
    v(colony_id);                 // 3
    v(clock.units);               // 4
    v(tick);                      // 5
    v(grid_tiles);                // 6
    v(moisture_layer);            // 7
    v(temperature_layer);         // 8
    v(oxygen_layer);              // 9
    v(carbon_dioxide_layer);      // 10
    v(soil_stress_layer);         // 11
    v(organic_load_layer);        // 12
    v(microbial_pressure_layer);  // 13
    v(a_position);                // 14
    v(a_previous_position);       // 15
    v(a_distance_walked);         // 16
    v(a_distance_carry);          // 17
    v(a_food_delivered);          // 18
    v(a_soil_moved);              // 19
    v(a_brood_moved);             // 20
    v(a_corpses_removed);         // 21
    v(a_grooming_sessions);       // 22
    v(a_infections_caught);       // 23
    v(a_infections_survived);     // 24
    v(a_drinking_visits);         // 25
    v(a_age);                     // 26
    v(a_state);                   // 27
    v(a_role);                    // 28
    v(a_crop);                    // 29
    v(a_id);                      // 30
    v(a_serial);                  // 31 serial before heading
    v(a_heading);                 // 32
    v(a_carried_brood);           // 33
    v(a_dig_target);              // 34
    v(a_dig_timer);               // 35
    v(a_lifespan);                // 36
    v(a_starving_ticks);          // 37
    v(a_carried_corpse);          // 38
    v(a_groom_partner);           // 39
    v(a_groom_ticks);             // 40
    v(a_boldness);                // 41
    v(a_lineage);                 // 42
    v(a_colony);                  // 43
    v(a_energy);                  // 44
    v(a_health);                  // 45
    v(a_immune_reserve);          // 46
    v(infected_flags);            // 47 infected before infection_ticks
    v(a_infection_ticks);         // 48
    v(a_bioburden);               // 49
    v(a_rest_ticks);              // 50
    v(a_food_memory);             // 51
    v(a_food_memory_ticks);       // 52
    v(a_water_memory);            // 53
    v(a_water_memory_ticks);      // 54
    v(a_hydration);               // 55
    v(a_dehydrated_ticks);        // 56
    v(a_recent_events);           // 57
    v(a_recent_event_cursor);     // 58
    v(a_next_serial);             // 59
    v(trail_layer);               // 60
    v(alarm_layer);               // 61
    v(nest_layer);                // 62
    v(rng_record);                // 63
    v(f_ids);                     // 64
    v(f_next_id);                 // 65
    v(f_tile);                    // 66
    v(f_kind);                    // 67
    v(f_amount);                  // 68
    v(f_claimant);                // 69
    v(nest_site);                 // 70
    v(granary);                   // 71
    v(b_pacing);                  // 72
    v(b_ids);                     // 73
    v(b_next_id);                 // 74
    v(b_tile);                    // 75
    v(b_stage);                   // 76
    v(b_progress);                // 77
    v(fed_flags);                 // 78
    v(b_reserve);                 // 79
    v(b_care_debt);               // 80
    v(alate_flags);               // 81
    v(male_flags);                // 82
    v(b_trait_value);             // 83
    v(b_lineage);                 // 84
    v(b_colony);                  // 85
    v(queen);                     // 86
    v(queen_id);                  // 87
    v(dig_mark_flags);            // 88
    v(spoil_heap);                // 89
    v(sand_collapses);            // 90
    v(c_ids);                     // 91
    v(c_next_id);                 // 92
    v(c_tile);                    // 93
    v(c_age);                     // 94
    v(placement_flags);           // 95
    v(c_origin);                  // 96
    v(p_tile);                    // 97 tile before the ids
    v(p_ids);                     // 98
    v(p_next_id);                 // 99
    v(p_age);                     // 100
    v(p_hp);                      // 101
    v(p_kind);                    // 102
    v(midden_site);               // 103
    v(points);                    // 104
    v(points_enabled);            // 105
    v(first_egg_seen);            // 106
    v(first_worker_seen);         // 107
    v(first_trail_seen);          // 108
    v(first_chamber_seen);        // 109
    v(first_midden_seen);         // 110
    v(first_dig_seen);            // 111
    v(first_predator_seen);       // 112
    v(structural_collapse_seen);  // 113
    v(winter_survived_seen);      // 114
    v(first_worker_tile);         // 115
    v(first_trail_tile);          // 116
    v(first_midden_tile);         // 117
    v(hundreds_awarded);          // 118
    v(was_winter);                // 119
    v(owned_upgrades);            // 120
    v(placed_items);              // 121
    v(l_position);                // 122 position before the ids
    v(l_ids);                     // 123
    v(l_next_id);                 // 124
    v(l_sex);                     // 125
    v(l_trait_value);             // 126
    v(l_lineage);                 // 127
    v(alate_permille_carry);      // 128
    v(winters_survived);          // 129
    v(trait_flags);               // 130
    v(last_nuptial_year);         // 131
    v(nuptial_countdown);         // 132
    v(eggs_laid);                 // 133
    v(soil_moved);                // 134
    v(chambers_held);             // 135
    v(larvae_hatched);            // 136
    v(pupae_formed);              // 137
    v(worker_distance);           // 138
    v(queen_distance);            // 139
    v(midden_peak);               // 140
    v(grooming_sessions);         // 141
    v(infections_caught);         // 142
    v(infections_cured);          // 143
    v(alates_produced);           // 144
    v(nuptial_flights);           // 145
    v(predators_arrived);         // 146
    v(predator_losses);           // 147
    v(trail_deposits);            // 148
    v(alarm_deposits);            // 149
    v(predators_repulsed);        // 150
    v(drinking_visits);           // 151
    v(food_spoiled);              // 152
    v(longest_lived);             // 153
    v(peak_population);           // 154
    v(deepest_row);               // 155
    v(workers_eclosed);           // 156
    v(deaths);                    // 157
    v(food_gathered);             // 158
    v(waterlogged_flags);         // 159
    v(waterlog_counters);         // 160
    v(storm_active);              // 161
    v(storm_remaining);           // 162
    v(wind);                      // 163
    v(storm_outlook);             // 164
    v(thermal_active);            // 165
    v(thermal_type_code);         // 166
    v(thermal_remaining);         // 167
    v(forced_weather_code);       // 168
    v(pending_commands);          // 169
    v(playable_width);            // 170
    v(playable_height);           // 171
    v(exit_column);               // 172
    v(previous_granary);          // 173
    v(worker_distance_carry);     // 174
    v(queen_distance_carry);      // 175
    v(predator_count_mark);       // 176
    v(laying_pause_reported);     // 177
    v(laying_resume_reported);    // 178
    v(laying_paused);             // 179
    v(storm_seen);                // 180
    v(thermal_seen_code);         // 181
    v(flood_risk_latched);        // 182
    v(a_trail_deposits);          // 183
    v(a_alarm_deposits);          // 184
    v(a_predator_kill_assists);   // 185
    v(saved_dig_factor);          // 186
    v(surface_override_tenths);   // 187
    v(observed_mean_tenths);      // 188
    v(winter_override_code);      // 189
    v(observed_hours);            // 190

    if constexpr (!std::is_const_v<W>) {
        if (saved_dig_factor) dig_factor = *saved_dig_factor;
    }
    return save::BodyGaps{!saved_dig_factor.has_value()};
}

}  // namespace zorvane::sim

namespace zorvane::sim::save {

// A body read and checked, with what it left out and the version it came with. Its World
// holds the saved members only; complete_loaded_world makes it a World to tick.
struct CheckedBody {
    World world;
    BodyGaps gaps;
    SaveVersion version = kWrittenVersion;
};

// The buffer of a World: the 8 header bytes 41 46 52 4D 2A 00 00 00, then the body.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> try_encode(const World& world);

// Every check of decode, without the rebuilding: header, body (with the zero padding of a
// body that ends early), per-tile lengths, playable size, column lengths, the values later
// used as positions and the ants' own handles.
[[nodiscard]] std::expected<CheckedBody, std::string> decode_checked(std::span<const std::uint8_t> bytes);

// A new World from a buffer, or the English text of the first failing check.
[[nodiscard]] std::expected<World, std::string> decode(std::span<const std::uint8_t> bytes);

// The site seed a buffer's body opens with, read without the rest of it (for work that depends
// on the seed alone and may start before the decode ends); none when the header or the seed
// cannot be read. Whether the whole buffer decodes is for decode to say.
[[nodiscard]] std::optional<std::uint64_t> site_seed_of(std::span<const std::uint8_t> bytes);

// ---- The steps of decode ------------------------------------------------------------

// The body's fields read into the saved members of `world`; nothing is checked.
[[nodiscard]] core::Decoded<BodyGaps> read_body_fields(core::Reader& r, World& world);

// Checks of a World read from a body, in decode's order after the body was read; the error is
// the whole message.
[[nodiscard]] std::expected<void, std::string> check_body(const World& world);

// What no body carries, rebuilt on a checked body read into a fresh World: the seed's biome, a
// new colony's scent parameters, the lifetime counters sized to the ants, the corpses' ids and
// carried flags, the dig-mark count, navigation (and the dig factor when the body had none)
// and the packed positions. The calendar stays the invented one at the saved unit count.
void complete_loaded_world(World& world, BodyGaps gaps);

// ---- Format versions and their conversions (save/migrations.cpp) -------------

// The version of a header, when this build reads it.
[[nodiscard]] std::optional<SaveVersion> readable_version(std::uint32_t raw);
// Brings a World built from a body of `from` to the written version, one
// conversion per version step.
void migrate(World& world, SaveVersion from);
// 41 to 42: the live queen's lifespan L (age A) becomes 48 L when that exceeds
// A, else A + 103,680,000, capped at the u32 maximum. Changes at most one value.
void migrate_worker_scaled_queen_lifespan(World& world);

}  // namespace zorvane::sim::save
