#pragma once
// The record of one parked colony: its members in declared order, in the compact
// encoding, as the session record lists them one after another.
//   colony_record::serialize(w, colony);  auto c = colony_record::deserialize(r);  // then validate(*c)
// deserialize checks only the encoding; a session decoder must run validate on
// every colony before using it, since a hostile record can be well-formed.
#include "sim/save/records.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"

#include <expected>
#include <string>

namespace zorvane::sim {

// The 85 record fields in declared order. The navigation fields, this tick's
// hand-overs, the event log and the caches are bound but never written.
template <core::RecordOf<Colony> R, class V>
void visit_fields(R& c, V&& v) {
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
        home_field, own_ground, surface_field, food_hint_transfers, events, caches] = c;
    auto rng_record = records::rng_state(rng);
    auto dig_mark_flags = records::flag_bytes(dig_marks);

    v(species);                    // 1
    v(colony_id);                  // 2
    v(ants);                       // 3
    v(pheromones);                 // 4
    v(rng_record);                 // 5
    v(nest_site);                  // 6
    v(exit_column);                // 7
    v(granary);                    // 8
    v(brood);                      // 9
    v(queen);                      // 10
    v(queen_id);                   // 11
    v(dig_mark_flags);             // 12
    v(dig_mark_count);             // 13 recounted after reading
    v(spoil_heap);                 // 14
    v(sand_collapses);             // 15
    v(dig_factor);                 // 16
    v(previous_granary);           // 17
    v(midden_site);                // 18
    v(packed_previous_positions);  // 19
    v(packed_positions);           // 20
    v(changed_tiles);              // 21
    v(eclosion_sites);             // 22
    v(pending_commands);           // 23
    v(points);                     // 24
    v(points_enabled);             // 25
    v(first_egg_seen);             // 26
    v(first_worker_seen);          // 27
    v(first_trail_seen);           // 28
    v(first_chamber_seen);         // 29
    v(first_midden_seen);          // 30
    v(first_dig_seen);             // 31
    v(first_predator_seen);        // 32
    v(structural_collapse_seen);   // 33
    v(winter_survived_seen);       // 34
    v(laying_pause_reported);      // 35
    v(laying_resume_reported);     // 36
    v(laying_paused);              // 37
    v(first_worker_tile);          // 38
    v(first_trail_tile);           // 39
    v(first_midden_tile);          // 40
    v(hundreds_awarded);           // 41
    v(was_winter);                 // 42
    v(last_dig);                   // 43
    v(owned_upgrades);             // 44
    v(placed_items);               // 45
    v(alates);                     // 46
    v(alate_permille_carry);       // 47
    v(winters_survived);           // 48
    v(trait_flags);                // 49
    v(last_nuptial_year);          // 50
    v(nuptial_countdown);          // 51
    v(eggs_laid);                  // 52
    v(soil_moved);                 // 53
    v(chambers_held);              // 54
    v(larvae_hatched);             // 55
    v(pupae_formed);               // 56
    v(worker_distance);            // 57
    v(queen_distance);             // 58
    v(midden_peak);                // 59
    v(grooming_sessions);          // 60
    v(infections_caught);          // 61
    v(infections_cured);           // 62
    v(alates_produced);            // 63
    v(nuptial_flights);            // 64
    v(predators_arrived);          // 65
    v(predator_losses);            // 66
    v(trail_deposits);             // 67
    v(alarm_deposits);             // 68
    v(predators_repulsed);         // 69
    v(drinking_visits);            // 70
    v(food_spoiled);               // 71
    v(predator_count_mark);        // 72
    v(workers_eclosed);            // 73
    v(deaths);                     // 74
    v(longest_lived);              // 75
    v(peak_population);            // 76
    v(deepest_row);                // 77
    v(worker_distance_carry);      // 78
    v(queen_distance_carry);       // 79
    v(food_gathered);              // 80
    v(storm_seen);                 // 81
    v(thermal_seen);               // 82
    v(flood_risk_latched);         // 83
    v(playable_width);             // 84
    v(playable_height);            // 85
}

}  // namespace zorvane::sim

namespace zorvane::sim::colony_record {

// Appends the record; cannot fail.
void serialize(core::Writer& w, const Colony& colony);

// Reads one record: a Colony with empty navigation fields, hand-overs and event
// log and a recounted dig-mark count, or the first encoding error. Nothing else
// is checked: see validate.
[[nodiscard]] core::Decoded<Colony> deserialize(core::Reader& r);

// Everything a well-formed record can still get wrong and that later code would
// treat as a broken invariant: per-tile lengths (dig marks, pheromone values and
// scratch, a present auxiliary layer), ragged ant, brood and alate columns (the
// three trailing lifetime counters excepted: the session reader resizes them),
// the playable size, tiles and positions outside the grid, a recent-event cursor
// past its ring, an ant handle that does not name its own row and an alate
// remainder of 1000 or more. The error is an inner text for "ecosystem session
// decode failed: {}".
[[nodiscard]] std::expected<void, std::string> validate(const Colony& colony);

}  // namespace zorvane::sim::colony_record
