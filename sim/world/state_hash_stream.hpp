#pragma once
// The one order in which the state hash reads a World: every scalar that decides
// the future as 8 little-endian bytes, tables row by row, layers tile by tile.
//   world::stream_state(w, sink);  // sink.scalar(u64), sink.bytes_per_tile(span), sink.words_per_tile(span)
// The fast digest and any plain byte sink read the same stream, so they can only
// agree by computing the same bytes; a change here moves every pinned hash.
#include "sim/tables/columns.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorvane::sim::world {

namespace stream_detail {

template <class D>
struct Feed {
    D& d;

    void u(std::uint64_t v) const { d.scalar(v); }
    void i(std::int64_t v) const { d.scalar(static_cast<std::uint64_t>(v)); }
    void b(bool v) const { d.scalar(v ? 1 : 0); }
    void f(float v) const { d.scalar(std::bit_cast<std::uint32_t>(v)); }
    void tile(TileXY t) const {
        d.scalar(t.x);
        d.scalar(t.y);
    }
    void opt_tile(const std::optional<TileXY>& t) const {
        d.scalar(t ? 1 : 0);
        if (t) tile(*t);
    }
    void opt_u(const std::optional<std::uint64_t>& v) const {
        d.scalar(v ? 1 : 0);
        if (v) d.scalar(*v);
    }
    void opt_ant(const std::optional<AntId>& a) const {
        d.scalar(a ? 1 : 0);
        if (a) {
            d.scalar(a->index);
            d.scalar(a->serial);
        }
    }
    // An optional colony as one code: 0 for none, else the id + 1 (in 64 bits).
    void colony_code(const std::optional<ColonyId>& c) const {
        d.scalar(c ? static_cast<std::uint64_t>(c->value) + 1 : 0);
    }
    void thermal_code(const std::optional<ThermalEventType>& t) const {
        d.scalar(t ? static_cast<std::uint64_t>(*t) + 1 : 0);
    }
    void bytes(std::span<const std::uint8_t> v) const { d.bytes_per_tile(v); }
    void floats(const std::vector<float>& v) const { d.words_per_tile(std::span<const float>(v)); }
    void words(const std::vector<std::uint32_t>& v) const {
        d.words_per_tile(std::span<const std::uint32_t>(v));
    }
};

// The site's thermal type byte, 2 meaning none, as the same code as an optional.
inline std::optional<ThermalEventType> thermal_of_byte(std::uint8_t t) {
    if (t >= kNoThermalEvent) return std::nullopt;
    return static_cast<ThermalEventType>(t);
}

// Columns that never lag behind their table must hold a row for every item.
template <class... Columns>
void require_rows(std::size_t n, const Columns&... columns) {
    if (((columns.size() < n) || ...)) core::fatal("hashed table column shorter than the table");
}

template <class Column, class T>
T at_or(const Column& column, std::size_t i, T fallback) {
    return i < column.size() ? static_cast<T>(column[i]) : fallback;
}

// The decision for members the stream does not read: the reason comes first, then the members
// it covers. Nothing is read from them; a test holds every bound name to either this or a use.
template <class... Members>
void left_out(std::string_view /*why*/, const Members&...) {}

}  // namespace stream_detail

// The one ordering of the state hash. It opens with bindings that name every member of the
// colony, the site and their tables, as the save buffer's field list does: a new member stops
// the build here until it is bound, and a bound name fails state_hash_stream_test.cpp until it
// is streamed below or listed as left out, with the reason.
template <class Sink>
void stream_state(const World& w, Sink& sink) {
    using stream_detail::at_or;
    using stream_detail::left_out;
    using stream_detail::require_rows;
    using stream_detail::thermal_of_byte;
    const stream_detail::Feed<Sink> s{sink};
    const Colony& colony = w;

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
    const auto& [grid, fields, foods, corpses, predators, waterlogged, waterlog_counters, observed_weather,
        surface_temperature_override, observed_temperature_mean, clock, seed, tick, ticks_per_unit,
        storm_remaining, wind, thermal_remaining, storm_outlook, observed_hours, ambient_food_enabled,
        storm_active, thermal_active, thermal_type, biome, forced_weather, scratch, site_caches] = w.site;
    const auto& [grid_tiles, grid_moisture, grid_move_masks] = grid;
    const auto& [temperature, oxygen, carbon_dioxide, soil_stress, organic_load, microbial_pressure] = fields;
    const auto& [trail, alarm, nest, auxiliary] = pheromones;
    const auto& [a_position, a_previous_position, a_distance_walked, a_distance_carry, a_food_delivered,
        a_soil_moved, a_brood_moved, a_corpses_removed, a_grooming_sessions, a_infections_caught,
        a_infections_survived, a_drinking_visits, a_age, a_state, a_role, a_crop, a_id, a_heading, a_serial,
        a_carried_brood, a_dig_target, a_dig_timer, a_lifespan, a_starving_ticks, a_carried_corpse,
        a_groom_partner, a_groom_ticks, a_next_serial, a_boldness, a_lineage, a_colony, a_energy, a_health,
        a_immune_reserve, a_infection_ticks, a_infected, a_bioburden, a_rest_ticks, a_food_memory,
        a_food_memory_ticks, a_water_memory, a_water_memory_ticks, a_hydration, a_dehydrated_ticks,
        a_recent_events, a_recent_event_cursor, a_trail_deposits, a_alarm_deposits, a_predator_kill_assists] =
        ants;
    const auto& [f_ids, f_next_id, f_tile, f_kind, f_amount, f_claimant] = foods;
    const auto& [b_pacing, b_ids, b_next_id, b_tile, b_stage, b_progress, b_fed, b_reserve, b_care_debt,
        b_alate, b_male, b_trait_value, b_lineage, b_colony] = brood;
    const auto& [c_ids, c_next_id, c_tile, c_age, c_placement, c_carried, c_origin] = corpses;
    const auto& [p_ids, p_next_id, p_tile, p_age, p_hp, p_kind] = predators;
    const auto& [l_ids, l_next_id, l_position, l_sex, l_trait_value, l_lineage] = alates;
    const auto& [q_tile, q_nourishment, q_laying_drive, q_trait_value, q_mate_trait, q_blended_eggs_left,
        q_lineage, q_next_alate_male, q_eggs_laid] = queen;

    // Every member bound above is either read by the stream below or left out here, with the
    // reason; state_hash_stream_test.cpp fails on a bound name that is neither.
    left_out(
        "rebuilt from hashed members: the dig-mark count and dig factor, the packed positions, the "
        "navigation fields and own ground, the move masks, the carried corpses, the biome (the seed's), "
        "the queen's handle",
        dig_mark_count, dig_factor, packed_previous_positions, packed_positions, home_field, own_ground,
        surface_field, grid_move_masks, c_carried, biome, queen_id);
    left_out("records of one tick or for the reader, which no later tick reads", changed_tiles,
        eclosion_sites, last_dig, food_hint_transfers, events, scratch);
    left_out("caches of what hashed members decide, which never change a result", caches, site_caches);
    left_out("never read by the hash, so that taking one in is a decision that moves every pinned hash",
        species, pending_commands, grid_moisture, clock, ticks_per_unit, observed_weather,
        surface_temperature_override, observed_temperature_mean, observed_hours, ambient_food_enabled,
        auxiliary, a_previous_position, a_crop, a_id, a_serial, a_next_serial, a_infection_ticks, a_infected);

    // The site's identity and the playable area.
    s.u(seed);
    s.u(tick);
    s.u(playable_width);
    s.u(playable_height);

    // Ants, row by row.
    columns::require_equal_lengths(ants);
    s.u(ants.size());
    for (std::size_t i = 0; i < ants.size(); ++i) {
        s.f(a_position[i].x);
        s.f(a_position[i].y);
        s.u(a_distance_walked[i]);
        s.f(a_distance_carry[i]);
        s.u(a_food_delivered[i]);
        s.u(a_soil_moved[i]);
        s.u(a_brood_moved[i]);
        s.u(a_corpses_removed[i]);
        s.u(a_grooming_sessions[i]);
        s.u(a_infections_caught[i]);
        s.u(a_infections_survived[i]);
        s.u(a_drinking_visits[i]);
        s.u(a_trail_deposits[i]);
        s.u(a_alarm_deposits[i]);
        s.u(a_predator_kill_assists[i]);
        s.u(a_age[i]);
        s.u(static_cast<std::uint8_t>(a_state[i]));
        s.u(static_cast<std::uint8_t>(a_role[i]));
        s.opt_u(a_carried_brood[i]);
        s.i(a_heading[i].dx);
        s.i(a_heading[i].dy);
        s.opt_tile(a_dig_target[i]);
        s.u(a_dig_timer[i]);
        s.u(a_lifespan[i]);
        s.u(a_starving_ticks[i]);
        s.f(a_hydration[i]);
        s.opt_ant(a_groom_partner[i]);
        s.u(a_groom_ticks[i]);
        s.u(a_dehydrated_ticks[i]);
        s.opt_u(a_carried_corpse[i]);
        s.f(a_boldness[i]);
        s.u(a_lineage[i]);
        s.u(a_colony[i].value);
        s.f(a_energy[i]);
        s.f(a_health[i]);
        s.f(a_immune_reserve[i]);
        s.f(a_bioburden[i]);
        s.u(a_rest_ticks[i]);
        s.opt_tile(a_food_memory[i]);
        s.u(a_food_memory_ticks[i]);
        s.opt_tile(a_water_memory[i]);
        s.u(a_water_memory_ticks[i]);
        s.u(a_recent_event_cursor[i]);
        for (const RecentAntEvent& e : a_recent_events[i]) {
            s.u(e.kind);
            s.u(e.tick);
        }
    }

    // The ground, the scent layers and the climate layers.
    s.bytes(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(grid_tiles.data()), grid_tiles.size()));
    s.floats(trail.values.floats());
    s.floats(alarm.values.floats());
    s.floats(nest.values.floats());
    s.floats(temperature);
    s.floats(oxygen);
    s.floats(carbon_dioxide);
    s.floats(soil_stress);
    s.floats(organic_load);
    s.floats(microbial_pressure);

    // The nest (with two fixed markers of the layout) and the colony.
    s.tile(nest_site);
    s.u(1);
    s.u(5);
    s.u(colony_id.value);
    s.u(granary);

    // Site food; an id or claimant not yet assigned reads as the index or none.
    require_rows(foods.size(), f_kind, f_amount);
    s.u(foods.size());
    for (std::size_t i = 0; i < foods.size(); ++i) {
        s.u(at_or(f_ids, i, static_cast<std::uint64_t>(i)));
        s.tile(f_tile[i]);
        s.u(static_cast<std::uint8_t>(f_kind[i]));
        s.u(f_amount[i]);
        s.colony_code(i < f_claimant.size() ? f_claimant[i] : std::nullopt);
    }
    s.u(f_next_id);

    // Brood.
    require_rows(brood.size(), b_stage, b_progress, b_fed, b_alate, b_male, b_trait_value, b_lineage);
    s.u(brood.size());
    for (std::size_t i = 0; i < brood.size(); ++i) {
        s.u(at_or(b_ids, i, static_cast<std::uint64_t>(i)));
        s.tile(b_tile[i]);
        s.u(static_cast<std::uint8_t>(b_stage[i]));
        s.u(b_progress[i]);
        s.u(b_fed[i]);
        s.f(at_or(b_reserve, i, 0.0f));
        s.u(at_or(b_care_debt, i, std::uint32_t{0}));
        s.u(b_alate[i]);
        s.u(b_male[i]);
        s.f(b_trait_value[i]);
        s.u(b_lineage[i]);
        s.u(i < b_colony.size() ? b_colony[i].value : 0);
    }
    s.u(b_next_id);

    // The queen; laying_drive comes last.
    s.tile(q_tile);
    s.f(q_nourishment);
    s.f(q_trait_value);
    s.f(q_mate_trait);
    s.u(q_blended_eggs_left);
    s.u(q_lineage);
    s.b(q_next_alate_male);
    s.u(q_eggs_laid);
    s.f(q_laying_drive);

    // Digging.
    s.bytes(dig_marks);
    s.u(spoil_heap);
    s.u(sand_collapses.size());
    for (const SandCollapse& c : sand_collapses) {
        s.tile(c.tile);
        s.u(c.due_unit);
    }

    // Site corpses.
    require_rows(corpses.size(), c_age);
    s.u(corpses.size());
    for (std::size_t i = 0; i < corpses.size(); ++i) {
        s.u(at_or(c_ids, i, static_cast<std::uint64_t>(i)));
        s.tile(c_tile[i]);
        s.u(c_age[i]);
        s.u(at_or(c_placement, i, std::uint8_t{0}));
        s.colony_code(i < c_origin.size() ? c_origin[i] : std::nullopt);
    }
    s.u(c_next_id);

    // Milestones.
    s.opt_tile(midden_site);
    s.u(points);
    s.b(points_enabled);
    s.b(first_egg_seen);
    s.b(first_worker_seen);
    s.b(first_trail_seen);
    s.b(first_chamber_seen);
    s.b(first_midden_seen);
    s.b(first_dig_seen);
    s.b(first_predator_seen);
    s.b(structural_collapse_seen);
    s.b(winter_survived_seen);
    s.tile(first_worker_tile);
    s.tile(first_trail_tile);
    s.tile(first_midden_tile);
    s.u(hundreds_awarded);
    s.b(was_winter);
    s.u(owned_upgrades);

    // Installed upgrades.
    s.u(placed_items.size());
    for (const PlacedItem& p : placed_items) {
        s.u(p.kind);
        s.u(p.x);
        s.u(p.y);
    }

    // Alates and the reproductive cycle.
    require_rows(alates.size(), l_sex, l_trait_value, l_lineage);
    s.u(alates.size());
    for (std::size_t i = 0; i < alates.size(); ++i) {
        s.u(at_or(l_ids, i, static_cast<std::uint64_t>(i)));
        s.f(l_position[i].x);
        s.f(l_position[i].y);
        s.u(static_cast<std::uint8_t>(l_sex[i]));
        s.f(l_trait_value[i]);
        s.u(l_lineage[i]);
    }
    s.u(l_next_id);
    s.i(alate_permille_carry);
    s.u(winters_survived);
    s.u(trait_flags);
    s.b(last_nuptial_year.has_value());
    if (last_nuptial_year) s.u(*last_nuptial_year);
    s.u(nuptial_countdown);

    // Site predators.
    columns::require_equal_lengths(predators);
    s.u(predators.size());
    for (std::size_t i = 0; i < predators.size(); ++i) {
        s.u(p_ids[i]);
        s.tile(p_tile[i]);
        s.u(p_age[i]);
        s.u(p_hp[i]);
        s.u(static_cast<std::uint8_t>(p_kind[i]));
    }
    s.u(p_next_id);

    // Lifetime statistics.
    s.u(eggs_laid);
    s.u(soil_moved);
    s.u(chambers_held);
    s.u(larvae_hatched);
    s.u(pupae_formed);
    s.u(worker_distance);
    s.u(queen_distance);
    s.u(midden_peak);
    s.u(grooming_sessions);
    s.u(infections_caught);
    s.u(infections_cured);
    s.u(alates_produced);
    s.u(nuptial_flights);
    s.u(predators_arrived);
    s.u(predator_losses);
    s.u(trail_deposits);
    s.u(alarm_deposits);
    s.u(predators_repulsed);
    s.u(drinking_visits);
    s.u(food_spoiled);
    s.u(longest_lived);
    s.u(peak_population);
    s.u(deepest_row);
    s.u(workers_eclosed);
    s.u(deaths);
    s.u(food_gathered);

    // Waterlogging and the weather state.
    s.bytes(waterlogged);
    s.words(waterlog_counters);
    s.b(storm_active);
    s.u(storm_remaining);
    s.f(wind);
    s.f(storm_outlook);
    s.u(static_cast<std::uint8_t>(forced_weather + 1));  // none (255) gives 0
    s.u(static_cast<std::uint8_t>(b_pacing));
    s.b(thermal_active);
    s.thermal_code(thermal_of_byte(thermal_type));
    s.u(thermal_remaining);

    // Carries and latches.
    s.u(exit_column);
    s.u(previous_granary);
    s.f(worker_distance_carry);
    s.f(queen_distance_carry);
    s.u(predator_count_mark);
    s.b(laying_pause_reported);
    s.b(laying_resume_reported);
    s.b(laying_paused);
    s.b(storm_seen);
    s.thermal_code(thermal_seen);
    s.b(flood_risk_latched);

    // The next four draws of the colony's generator, taken from a copy.
    core::SimRng ahead = rng;
    for (int k = 0; k < 4; ++k) s.u(ahead.draw_u64());
}

}  // namespace zorvane::sim::world
