#pragma once
// The save buffer of one World: "AFRM", a fixed-width version, then the save
// snapshot in the compact encoding, with no length or checksum of its own.
//   auto bytes = save::try_encode(world);  auto back = save::decode(*bytes);  // back->state_hash()
// The buffer is untrusted input: decode never stops the program, checks a fresh
// snapshot completely and only then builds a World from it.
#include "sim/behavior/digging.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/save/records.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/predators.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"
#include "core/random.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// The saved form of one World: every member that must survive a save, nothing
// that can be rebuilt. Members are grouped by table; the encoded field order is
// the one of visit_fields below, which differs from the World's member order.
struct SaveSnapshot {
    std::uint64_t seed = 0;
    SpeciesId species = SpeciesId::LasiusNiger;
    ColonyId colony_id{};
    std::uint64_t clock_units = 0;  // the clock travels as its unit count only
    std::uint64_t tick = 0;
    Grid grid;
    EnvironmentalFields fields;
    Ants ants;
    std::vector<float> trail;
    std::vector<float> alarm;
    std::vector<float> nest;
    core::SimRng rng;
    Foods foods;
    TileXY nest_site{};
    std::uint32_t granary = 0;
    Brood brood;
    Queen queen;
    AntId queen_id{};
    std::vector<std::uint8_t> dig_marks;
    std::uint32_t spoil_heap = 0;
    std::vector<SandCollapse> sand_collapses;
    Corpses corpses;  // `carried` stays empty: it is rebuilt from the ants on load
    Predators predators;
    std::optional<TileXY> midden_site;
    std::uint32_t points = 0;
    bool points_enabled = false;
    bool first_egg_seen = false;
    bool first_worker_seen = false;
    bool first_trail_seen = false;
    bool first_chamber_seen = false;
    bool first_midden_seen = false;
    bool first_dig_seen = false;
    bool first_predator_seen = false;
    bool structural_collapse_seen = false;
    bool winter_survived_seen = false;
    TileXY first_worker_tile{};
    TileXY first_trail_tile{};
    TileXY first_midden_tile{};
    std::uint32_t hundreds_awarded = 0;
    bool was_winter = false;
    std::uint32_t owned_upgrades = 0;
    std::vector<PlacedItem> placed_items;
    Alates alates;
    std::int32_t alate_permille_carry = 0;
    std::uint32_t winters_survived = 0;
    std::uint32_t trait_flags = 0;
    std::optional<std::uint32_t> last_nuptial_year;
    std::uint32_t nuptial_countdown = 0;
    std::uint64_t eggs_laid = 0;
    std::uint64_t soil_moved = 0;
    std::uint64_t chambers_held = 0;
    std::uint64_t larvae_hatched = 0;
    std::uint64_t pupae_formed = 0;
    std::uint64_t worker_distance = 0;
    std::uint64_t queen_distance = 0;
    std::uint64_t midden_peak = 0;
    std::uint64_t grooming_sessions = 0;
    std::uint64_t infections_caught = 0;
    std::uint64_t infections_cured = 0;
    std::uint64_t alates_produced = 0;
    std::uint64_t nuptial_flights = 0;
    std::uint64_t predators_arrived = 0;
    std::uint64_t predator_losses = 0;
    std::uint64_t trail_deposits = 0;
    std::uint64_t alarm_deposits = 0;
    std::uint64_t predators_repulsed = 0;
    std::uint64_t drinking_visits = 0;
    std::uint64_t food_spoiled = 0;
    std::uint32_t longest_lived = 0;
    std::uint32_t peak_population = 0;
    std::uint16_t deepest_row = 0;
    std::uint64_t workers_eclosed = 0;
    std::uint64_t deaths = 0;
    std::uint64_t food_gathered = 0;
    std::vector<std::uint8_t> waterlogged;
    std::vector<std::uint32_t> waterlog_counters;
    bool storm_active = false;
    std::uint32_t storm_remaining = 0;
    float wind = 0.0f;
    float storm_outlook = 0.0f;
    bool thermal_active = false;
    std::optional<std::uint8_t> thermal_type;  // absent for the site's "none" (2)
    std::uint32_t thermal_remaining = 0;
    std::optional<WeatherKind> forced_weather;  // absent for the site's "none" (255)
    std::vector<world::Command> pending_commands;
    std::uint16_t playable_width = 0;
    std::uint16_t playable_height = 0;
    std::uint16_t exit_column = 0;
    std::uint32_t previous_granary = 0;
    float worker_distance_carry = 0.0f;
    float queen_distance_carry = 0.0f;
    std::uint64_t predator_count_mark = 0;
    bool laying_pause_reported = false;
    bool laying_resume_reported = false;
    bool laying_paused = false;
    bool storm_seen = false;
    std::optional<std::uint8_t> thermal_seen;
    bool flood_risk_latched = false;
    std::optional<float> dig_factor;                           // always written present
    std::optional<std::int16_t> surface_temperature_override;  // tenths of a degree Celsius
    std::optional<std::int16_t> observed_temperature_mean;     // tenths of a degree Celsius
    std::optional<bool> winter_override;                       // absent: automatic
    std::uint16_t observed_hours = 0;

    // Copies the saved members; the World is only read.
    [[nodiscard]] static SaveSnapshot from_world(const World& world);
    // Builds a World on the regenerated site and replaces every saved member.
    // Needs a snapshot that passed check_snapshot (the decoder's checks).
    [[nodiscard]] static World into_world(SaveSnapshot snapshot);

    friend bool operator==(const SaveSnapshot&, const SaveSnapshot&) = default;
};

// The 190 encoded fields, numbered, in buffer order. The binding names every
// member, so a new one stops the build here until it is placed in the order.
template <core::RecordOf<SaveSnapshot> R, class V>
void visit_fields(R& s, V&& v) {
    auto& [seed, species, colony_id, clock_units, tick, grid, fields, ants, trail, alarm, nest, rng, foods,
        nest_site, granary, brood, queen, queen_id, dig_marks, spoil_heap, sand_collapses, corpses, predators,
        midden_site, points, points_enabled, first_egg_seen, first_worker_seen, first_trail_seen,
        first_chamber_seen, first_midden_seen, first_dig_seen, first_predator_seen, structural_collapse_seen,
        winter_survived_seen, first_worker_tile, first_trail_tile, first_midden_tile, hundreds_awarded,
        was_winter, owned_upgrades, placed_items, alates, alate_permille_carry, winters_survived, trait_flags,
        last_nuptial_year, nuptial_countdown, eggs_laid, soil_moved, chambers_held, larvae_hatched,
        pupae_formed, worker_distance, queen_distance, midden_peak, grooming_sessions, infections_caught,
        infections_cured, alates_produced, nuptial_flights, predators_arrived, predator_losses,
        trail_deposits, alarm_deposits, predators_repulsed, drinking_visits, food_spoiled, longest_lived,
        peak_population, deepest_row, workers_eclosed, deaths, food_gathered, waterlogged, waterlog_counters,
        storm_active, storm_remaining, wind, storm_outlook, thermal_active, thermal_type, thermal_remaining,
        forced_weather, pending_commands, playable_width, playable_height, exit_column, previous_granary,
        worker_distance_carry, queen_distance_carry, predator_count_mark, laying_pause_reported,
        laying_resume_reported, laying_paused, storm_seen, thermal_seen, flood_risk_latched, dig_factor,
        surface_temperature_override, observed_temperature_mean, winter_override, observed_hours] = s;
    // The grouped tables are bound too: a new column stops the build as well.
    auto& [grid_tiles, grid_moisture, grid_move_masks] = grid;  // the move masks are derived, never saved
    auto& [temperature, oxygen, carbon_dioxide, soil_stress, organic_load, microbial_pressure] = fields;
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
    auto trail_layer = records::f32_layer(trail);
    auto alarm_layer = records::f32_layer(alarm);
    auto nest_layer = records::f32_layer(nest);
    auto infected_flags = records::flag_bytes(a_infected);
    auto rng_record = records::rng_state(rng);
    auto fed_flags = records::flag_bytes(b_fed);
    auto alate_flags = records::flag_bytes(b_alate);
    auto male_flags = records::flag_bytes(b_male);
    auto dig_mark_flags = records::flag_bytes(dig_marks);
    auto placement_flags = records::flag_bytes(c_placement);
    auto waterlogged_flags = records::flag_bytes(waterlogged);

    v(seed);                          // 1
    v(species);                       // 2
    v(colony_id);                     // 3
    v(clock_units);                   // 4
    v(tick);                          // 5
    v(grid_tiles);                    // 6
    v(moisture_layer);                // 7
    v(temperature_layer);             // 8
    v(oxygen_layer);                  // 9
    v(carbon_dioxide_layer);          // 10
    v(soil_stress_layer);             // 11
    v(organic_load_layer);            // 12
    v(microbial_pressure_layer);      // 13
    v(a_position);                    // 14
    v(a_previous_position);           // 15
    v(a_distance_walked);             // 16
    v(a_distance_carry);              // 17
    v(a_food_delivered);              // 18
    v(a_soil_moved);                  // 19
    v(a_brood_moved);                 // 20
    v(a_corpses_removed);             // 21
    v(a_grooming_sessions);           // 22
    v(a_infections_caught);           // 23
    v(a_infections_survived);         // 24
    v(a_drinking_visits);             // 25
    v(a_age);                         // 26
    v(a_state);                       // 27
    v(a_role);                        // 28
    v(a_crop);                        // 29
    v(a_id);                          // 30
    v(a_serial);                      // 31 serial before heading
    v(a_heading);                     // 32
    v(a_carried_brood);               // 33
    v(a_dig_target);                  // 34
    v(a_dig_timer);                   // 35
    v(a_lifespan);                    // 36
    v(a_starving_ticks);              // 37
    v(a_carried_corpse);              // 38
    v(a_groom_partner);               // 39
    v(a_groom_ticks);                 // 40
    v(a_boldness);                    // 41
    v(a_lineage);                     // 42
    v(a_colony);                      // 43
    v(a_energy);                      // 44
    v(a_health);                      // 45
    v(a_immune_reserve);              // 46
    v(infected_flags);                // 47 infected before infection_ticks
    v(a_infection_ticks);             // 48
    v(a_bioburden);                   // 49
    v(a_rest_ticks);                  // 50
    v(a_food_memory);                 // 51
    v(a_food_memory_ticks);           // 52
    v(a_water_memory);                // 53
    v(a_water_memory_ticks);          // 54
    v(a_hydration);                   // 55
    v(a_dehydrated_ticks);            // 56
    v(a_recent_events);               // 57
    v(a_recent_event_cursor);         // 58
    v(a_next_serial);                 // 59
    v(trail_layer);                   // 60
    v(alarm_layer);                   // 61
    v(nest_layer);                    // 62
    v(rng_record);                    // 63
    v(f_ids);                         // 64
    v(f_next_id);                     // 65
    v(f_tile);                        // 66
    v(f_kind);                        // 67
    v(f_amount);                      // 68
    v(f_claimant);                    // 69
    v(nest_site);                     // 70
    v(granary);                       // 71
    v(b_pacing);                      // 72
    v(b_ids);                         // 73
    v(b_next_id);                     // 74
    v(b_tile);                        // 75
    v(b_stage);                       // 76
    v(b_progress);                    // 77
    v(fed_flags);                     // 78
    v(b_reserve);                     // 79
    v(b_care_debt);                   // 80
    v(alate_flags);                   // 81
    v(male_flags);                    // 82
    v(b_trait_value);                 // 83
    v(b_lineage);                     // 84
    v(b_colony);                      // 85
    v(queen);                         // 86
    v(queen_id);                      // 87
    v(dig_mark_flags);                // 88
    v(spoil_heap);                    // 89
    v(sand_collapses);                // 90
    v(c_ids);                         // 91
    v(c_next_id);                     // 92
    v(c_tile);                        // 93
    v(c_age);                         // 94
    v(placement_flags);               // 95
    v(c_origin);                      // 96
    v(p_tile);                        // 97 tile before the ids
    v(p_ids);                         // 98
    v(p_next_id);                     // 99
    v(p_age);                         // 100
    v(p_hp);                          // 101
    v(p_kind);                        // 102
    v(midden_site);                   // 103
    v(points);                        // 104
    v(points_enabled);                // 105
    v(first_egg_seen);                // 106
    v(first_worker_seen);             // 107
    v(first_trail_seen);              // 108
    v(first_chamber_seen);            // 109
    v(first_midden_seen);             // 110
    v(first_dig_seen);                // 111
    v(first_predator_seen);           // 112
    v(structural_collapse_seen);      // 113
    v(winter_survived_seen);          // 114
    v(first_worker_tile);             // 115
    v(first_trail_tile);              // 116
    v(first_midden_tile);             // 117
    v(hundreds_awarded);              // 118
    v(was_winter);                    // 119
    v(owned_upgrades);                // 120
    v(placed_items);                  // 121
    v(l_position);                    // 122 position before the ids
    v(l_ids);                         // 123
    v(l_next_id);                     // 124
    v(l_sex);                         // 125
    v(l_trait_value);                 // 126
    v(l_lineage);                     // 127
    v(alate_permille_carry);          // 128
    v(winters_survived);              // 129
    v(trait_flags);                   // 130
    v(last_nuptial_year);             // 131
    v(nuptial_countdown);             // 132
    v(eggs_laid);                     // 133
    v(soil_moved);                    // 134
    v(chambers_held);                 // 135
    v(larvae_hatched);                // 136
    v(pupae_formed);                  // 137
    v(worker_distance);               // 138
    v(queen_distance);                // 139
    v(midden_peak);                   // 140
    v(grooming_sessions);             // 141
    v(infections_caught);             // 142
    v(infections_cured);              // 143
    v(alates_produced);               // 144
    v(nuptial_flights);               // 145
    v(predators_arrived);             // 146
    v(predator_losses);               // 147
    v(trail_deposits);                // 148
    v(alarm_deposits);                // 149
    v(predators_repulsed);            // 150
    v(drinking_visits);               // 151
    v(food_spoiled);                  // 152
    v(longest_lived);                 // 153
    v(peak_population);               // 154
    v(deepest_row);                   // 155
    v(workers_eclosed);               // 156
    v(deaths);                        // 157
    v(food_gathered);                 // 158
    v(waterlogged_flags);             // 159
    v(waterlog_counters);             // 160
    v(storm_active);                  // 161
    v(storm_remaining);               // 162
    v(wind);                          // 163
    v(storm_outlook);                 // 164
    v(thermal_active);                // 165
    v(thermal_type);                  // 166
    v(thermal_remaining);             // 167
    v(forced_weather);                // 168
    v(pending_commands);              // 169
    v(playable_width);                // 170
    v(playable_height);               // 171
    v(exit_column);                   // 172
    v(previous_granary);              // 173
    v(worker_distance_carry);         // 174
    v(queen_distance_carry);          // 175
    v(predator_count_mark);           // 176
    v(laying_pause_reported);         // 177
    v(laying_resume_reported);        // 178
    v(laying_paused);                 // 179
    v(storm_seen);                    // 180
    v(thermal_seen);                  // 181
    v(flood_risk_latched);            // 182
    v(a_trail_deposits);              // 183
    v(a_alarm_deposits);              // 184
    v(a_predator_kill_assists);       // 185
    v(dig_factor);                    // 186
    v(surface_temperature_override);  // 187
    v(observed_temperature_mean);     // 188
    v(winter_override);               // 189
    v(observed_hours);                // 190
}

// A body decoded and checked, with the version it came with.
struct CheckedSnapshot {
    SaveSnapshot snapshot;
    SaveVersion version = kWrittenVersion;
};

// The buffer of a World: the 8 header bytes 41 46 52 4D 2A 00 00 00, then the body.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> try_encode(const World& world);

// Every check of decode, without building the World: header, body (with the
// zero padding of a body that ends early), per-tile lengths, playable size,
// column lengths, the values later used as positions and the ants' own handles.
[[nodiscard]] std::expected<CheckedSnapshot, std::string> decode_snapshot(
    std::span<const std::uint8_t> bytes);

// A new World from a buffer, or the English text of the first failing check.
[[nodiscard]] std::expected<World, std::string> decode(std::span<const std::uint8_t> bytes);

// Checks of a decoded snapshot, in decode's order after the body was read; the
// error is the whole message.
[[nodiscard]] std::expected<void, std::string> check_snapshot(const SaveSnapshot& snapshot);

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
