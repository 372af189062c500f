#pragma once
// The deep hash of a World or a shared site: the state hash's stream, then every member that
// stream leaves out but a load rebuilds or carries (navigation fields, packed positions, the
// dig-mark count and dig factor, carried corpses, scent parameters, the biome, the parked
// colonies' fields), so that a load that forgets or mangles a cache shows at once.
//   EXPECT_EQ(testing::deep_hash(*save::decode(bytes)), testing::deep_hash(live));
// Only for tests. It opens with bindings of every member: a new one stops the build here
// until it is hashed or said to be left out, as in the state hash and the save body.
#include "sim/ecosystem/session.hpp"
#include "sim/world/state_hash_stream.hpp"
#include "sim/world/world.hpp"
#include "core/hash.hpp"

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim::testing {

struct DeepDigest {
    core::Fnv1a64 fnv;

    void scalar(std::uint64_t v) { fnv.write_u64_le(v); }
    void f(float v) { scalar(std::bit_cast<std::uint32_t>(v)); }
    void bytes_per_tile(std::span<const std::uint8_t> values) { fnv.write(values); }
    template <class T>
    void words_per_tile(std::span<const T> values) {
        scalar(values.size());
        for (const T v : values) scalar(std::bit_cast<std::uint32_t>(v));
    }
    void distances(const DistField& field) {
        scalar(field.dist.size());
        for (const std::uint16_t d : field.dist) scalar(d);
    }
    void floats(const std::vector<float>& values) { words_per_tile(std::span<const float>(values)); }
};

// The colony members the state hash leaves out, as a load gives them back.
inline void hash_colony_caches(const Colony& colony, DeepDigest& d) {
    const auto& [species, colony_id, ants, pheromones, rng, nest_site, exit_column, granary, brood, queen,
        queen_id, dig_marks, dig_mark_count, spoil_heap, sand_collapses, dig_factor, previous_granary,
        midden_site, packed_previous_positions, packed_positions, changed_tiles, eclosion_sites,
        pending_commands, points, points_enabled, first_egg_seen, first_worker_seen, first_trail_seen,
        first_chamber_seen, first_midden_seen, first_dig_seen, first_predator_seen, structural_collapse_seen,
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
    // Rebuilt or recounted on load.
    d.scalar(dig_mark_count);
    d.f(dig_factor);
    d.floats(packed_previous_positions);
    d.floats(packed_positions);
    d.distances(home_field);
    d.scalar(own_ground.west);
    d.scalar(own_ground.east);
    d.distances(surface_field);
    // Saved, though the state hash does not read them.
    d.scalar(static_cast<std::uint64_t>(species));
    d.scalar(queen_id.index);
    d.scalar(queen_id.serial);
    d.scalar(pending_commands.size());
    for (const world::Command& c : pending_commands) {
        d.scalar(c.kind);
        d.scalar(c.x);
        d.scalar(c.y);
        d.scalar(c.value);
    }
    // A new colony's scent parameters and empty diffusion scratch.
    for (const PheromoneField* field : {&pheromones.trail, &pheromones.alarm, &pheromones.nest}) {
        d.f(field->decay);
        d.f(field->rate);
        d.scalar(field->scratch.size());
    }
    // The ant columns the state hash leaves to the rest of the row.
    d.scalar(ants.serial.size());
    for (std::size_t i = 0; i < ants.serial.size(); ++i) {
        d.f(ants.previous_position[i].x);
        d.f(ants.previous_position[i].y);
        d.scalar(ants.crop[i]);
        d.scalar(ants.serial[i]);
        d.scalar(ants.infection_ticks[i]);
        d.scalar(ants.infected[i]);
    }
    d.scalar(ants.next_serial);
    world::stream_detail::left_out("records of one tick or for the reader, which a load starts afresh",
        changed_tiles, eclosion_sites, last_dig, food_hint_transfers, events);
    world::stream_detail::left_out(
        "caches, which a load starts afresh and which never change a result", caches);
    world::stream_detail::left_out("what the state hash already reads", colony_id, rng, nest_site,
        exit_column, granary, brood, queen, dig_marks, spoil_heap, sand_collapses, previous_granary,
        midden_site, points, points_enabled, first_egg_seen, first_worker_seen, first_trail_seen,
        first_chamber_seen, first_midden_seen, first_dig_seen, first_predator_seen, structural_collapse_seen,
        winter_survived_seen, laying_pause_reported, laying_resume_reported, laying_paused, first_worker_tile,
        first_trail_tile, first_midden_tile, hundreds_awarded, was_winter, owned_upgrades, placed_items,
        alates, alate_permille_carry, winters_survived, trait_flags, last_nuptial_year, nuptial_countdown,
        eggs_laid, soil_moved, chambers_held, larvae_hatched, pupae_formed, worker_distance, queen_distance,
        midden_peak, grooming_sessions, infections_caught, infections_cured, alates_produced, nuptial_flights,
        predators_arrived, predator_losses, trail_deposits, alarm_deposits, predators_repulsed,
        drinking_visits, food_spoiled, predator_count_mark, workers_eclosed, deaths, longest_lived,
        peak_population, deepest_row, worker_distance_carry, queen_distance_carry, food_gathered, storm_seen,
        thermal_seen, flood_risk_latched, playable_width, playable_height);
}

// The site members the state hash leaves out, as a load gives them back.
inline void hash_site_caches(const SharedEcology& site, DeepDigest& d) {
    const auto& [grid, fields, foods, corpses, predators, waterlogged, waterlog_counters, observed_weather,
        surface_temperature_override, observed_temperature_mean, clock, seed, tick, ticks_per_unit,
        storm_remaining, wind, thermal_remaining, storm_outlook, observed_hours, ambient_food_enabled,
        storm_active, thermal_active, thermal_type, biome, forced_weather, scratch, site_caches] = site;
    d.scalar(static_cast<std::uint64_t>(biome));  // the seed's
    d.scalar(corpses.carried.size());             // rebuilt from the ants
    for (const std::uint8_t c : corpses.carried) d.scalar(c);
    d.scalar(corpses.ids.size());
    d.floats(grid.moisture);  // saved, not hashed
    d.scalar(clock.units);
    d.scalar(observed_hours);
    d.scalar(surface_temperature_override.has_value());
    if (surface_temperature_override) d.f(*surface_temperature_override);
    world::stream_detail::left_out("left by a load to the runner", observed_weather,
        observed_temperature_mean, ticks_per_unit, ambient_food_enabled);
    world::stream_detail::left_out("left by a load to their first use", scratch, site_caches);
    world::stream_detail::left_out("what the state hash already reads", fields, foods, predators, waterlogged,
        waterlog_counters, seed, tick, storm_remaining, wind, thermal_remaining, storm_outlook, storm_active,
        thermal_active, thermal_type, forced_weather);
}

[[nodiscard]] inline std::uint64_t deep_hash(const World& w) {
    DeepDigest d;
    world::stream_state(w, d);
    hash_colony_caches(w, d);
    hash_site_caches(w.site, d);
    return d.fnv.value;
}

// A shared site: the active World, then each parked colony's record members and caches.
[[nodiscard]] inline std::uint64_t deep_hash(const World& active, const EcosystemSession& session) {
    DeepDigest d;
    d.scalar(deep_hash(active));
    d.scalar(session.state_hash_with_active(active));
    for (const Colony& c : session.parked) hash_colony_caches(c, d);
    return d.fnv.value;
}

}  // namespace zorvane::sim::testing
