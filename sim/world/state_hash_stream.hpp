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

}  // namespace stream_detail

// The one ordering of the state hash. A member that decides the future is
// listed here; caches, logs and presentation buffers are not.
template <class Sink>
void stream_state(const World& w, Sink& sink) {
    using stream_detail::at_or;
    using stream_detail::require_rows;
    using stream_detail::thermal_of_byte;
    const stream_detail::Feed<Sink> s{sink};
    const SharedEcology& site = w.site;

    // The site's identity and the playable area.
    s.u(site.seed);
    s.u(site.tick);
    s.u(w.playable_width);
    s.u(w.playable_height);

    // Ants, row by row.
    const Ants& a = w.ants;
    columns::require_equal_lengths(a);
    s.u(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        s.f(a.position[i].x);
        s.f(a.position[i].y);
        s.u(a.distance_walked[i]);
        s.f(a.distance_carry[i]);
        s.u(a.food_delivered[i]);
        s.u(a.soil_moved[i]);
        s.u(a.brood_moved[i]);
        s.u(a.corpses_removed[i]);
        s.u(a.grooming_sessions[i]);
        s.u(a.infections_caught[i]);
        s.u(a.infections_survived[i]);
        s.u(a.drinking_visits[i]);
        s.u(a.trail_deposits[i]);
        s.u(a.alarm_deposits[i]);
        s.u(a.predator_kill_assists[i]);
        s.u(a.age[i]);
        s.u(static_cast<std::uint8_t>(a.state[i]));
        s.u(static_cast<std::uint8_t>(a.role[i]));
        s.opt_u(a.carried_brood[i]);
        s.i(a.heading[i].dx);
        s.i(a.heading[i].dy);
        s.opt_tile(a.dig_target[i]);
        s.u(a.dig_timer[i]);
        s.u(a.lifespan[i]);
        s.u(a.starving_ticks[i]);
        s.f(a.hydration[i]);
        s.opt_ant(a.groom_partner[i]);
        s.u(a.groom_ticks[i]);
        s.u(a.dehydrated_ticks[i]);
        s.opt_u(a.carried_corpse[i]);
        s.f(a.boldness[i]);
        s.u(a.lineage[i]);
        s.u(a.colony[i].value);
        s.f(a.energy[i]);
        s.f(a.health[i]);
        s.f(a.immune_reserve[i]);
        s.f(a.bioburden[i]);
        s.u(a.rest_ticks[i]);
        s.opt_tile(a.food_memory[i]);
        s.u(a.food_memory_ticks[i]);
        s.opt_tile(a.water_memory[i]);
        s.u(a.water_memory_ticks[i]);
        s.u(a.recent_event_cursor[i]);
        for (const RecentAntEvent& e : a.recent_events[i]) {
            s.u(e.kind);
            s.u(e.tick);
        }
    }

    // The ground, the scent layers and the climate layers.
    const std::vector<Tile>& tiles = site.grid.tiles;
    s.bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(tiles.data()), tiles.size()));
    s.floats(w.pheromones.trail.values.floats());
    s.floats(w.pheromones.alarm.values.floats());
    s.floats(w.pheromones.nest.values.floats());
    const EnvironmentalFields& fields = site.fields;
    s.floats(fields.temperature);
    s.floats(fields.oxygen);
    s.floats(fields.carbon_dioxide);
    s.floats(fields.soil_stress);
    s.floats(fields.organic_load);
    s.floats(fields.microbial_pressure);

    // The nest (with two fixed markers of the layout) and the colony.
    s.tile(w.nest_site);
    s.u(1);
    s.u(5);
    s.u(w.colony_id.value);
    s.u(w.granary);

    // Site food; an id or claimant not yet assigned reads as the index or none.
    const Foods& foods = site.foods;
    require_rows(foods.size(), foods.kind, foods.amount);
    s.u(foods.size());
    for (std::size_t i = 0; i < foods.size(); ++i) {
        s.u(at_or(foods.ids, i, static_cast<std::uint64_t>(i)));
        s.tile(foods.tile[i]);
        s.u(static_cast<std::uint8_t>(foods.kind[i]));
        s.u(foods.amount[i]);
        s.colony_code(i < foods.claimant.size() ? foods.claimant[i] : std::nullopt);
    }
    s.u(foods.next_id);

    // Brood.
    const Brood& brood = w.brood;
    require_rows(brood.size(), brood.stage, brood.progress, brood.fed, brood.alate, brood.male,
        brood.trait_value, brood.lineage);
    s.u(brood.size());
    for (std::size_t i = 0; i < brood.size(); ++i) {
        s.u(at_or(brood.ids, i, static_cast<std::uint64_t>(i)));
        s.tile(brood.tile[i]);
        s.u(static_cast<std::uint8_t>(brood.stage[i]));
        s.u(brood.progress[i]);
        s.u(brood.fed[i]);
        s.f(at_or(brood.reserve, i, 0.0f));
        s.u(at_or(brood.care_debt, i, std::uint32_t{0}));
        s.u(brood.alate[i]);
        s.u(brood.male[i]);
        s.f(brood.trait_value[i]);
        s.u(brood.lineage[i]);
        s.u(i < brood.colony.size() ? brood.colony[i].value : 0);
    }
    s.u(brood.next_id);

    // The queen; laying_drive comes last.
    const Queen& q = w.queen;
    s.tile(q.tile);
    s.f(q.nourishment);
    s.f(q.trait_value);
    s.f(q.mate_trait);
    s.u(q.blended_eggs_left);
    s.u(q.lineage);
    s.b(q.next_alate_male);
    s.u(q.eggs_laid);
    s.f(q.laying_drive);

    // Digging.
    s.bytes(w.dig_marks);
    s.u(w.spoil_heap);
    s.u(w.sand_collapses.size());
    for (const SandCollapse& c : w.sand_collapses) {
        s.tile(c.tile);
        s.u(c.due_unit);
    }

    // Site corpses.
    const Corpses& corpses = site.corpses;
    require_rows(corpses.size(), corpses.age);
    s.u(corpses.size());
    for (std::size_t i = 0; i < corpses.size(); ++i) {
        s.u(at_or(corpses.ids, i, static_cast<std::uint64_t>(i)));
        s.tile(corpses.tile[i]);
        s.u(corpses.age[i]);
        s.u(at_or(corpses.placement, i, std::uint8_t{0}));
        s.colony_code(i < corpses.origin.size() ? corpses.origin[i] : std::nullopt);
    }
    s.u(corpses.next_id);

    // Milestones.
    s.opt_tile(w.midden_site);
    s.u(w.points);
    s.b(w.points_enabled);
    s.b(w.first_egg_seen);
    s.b(w.first_worker_seen);
    s.b(w.first_trail_seen);
    s.b(w.first_chamber_seen);
    s.b(w.first_midden_seen);
    s.b(w.first_dig_seen);
    s.b(w.first_predator_seen);
    s.b(w.structural_collapse_seen);
    s.b(w.winter_survived_seen);
    s.tile(w.first_worker_tile);
    s.tile(w.first_trail_tile);
    s.tile(w.first_midden_tile);
    s.u(w.hundreds_awarded);
    s.b(w.was_winter);
    s.u(w.owned_upgrades);

    // Installed upgrades.
    s.u(w.placed_items.size());
    for (const PlacedItem& p : w.placed_items) {
        s.u(p.kind);
        s.u(p.x);
        s.u(p.y);
    }

    // Alates and the reproductive cycle.
    const Alates& al = w.alates;
    require_rows(al.size(), al.sex, al.trait_value, al.lineage);
    s.u(al.size());
    for (std::size_t i = 0; i < al.size(); ++i) {
        s.u(at_or(al.ids, i, static_cast<std::uint64_t>(i)));
        s.f(al.position[i].x);
        s.f(al.position[i].y);
        s.u(static_cast<std::uint8_t>(al.sex[i]));
        s.f(al.trait_value[i]);
        s.u(al.lineage[i]);
    }
    s.u(al.next_id);
    s.i(w.alate_permille_carry);
    s.u(w.winters_survived);
    s.u(w.trait_flags);
    s.b(w.last_nuptial_year.has_value());
    if (w.last_nuptial_year) s.u(*w.last_nuptial_year);
    s.u(w.nuptial_countdown);

    // Site predators.
    const Predators& pr = site.predators;
    columns::require_equal_lengths(pr);
    s.u(pr.size());
    for (std::size_t i = 0; i < pr.size(); ++i) {
        s.u(pr.ids[i]);
        s.tile(pr.tile[i]);
        s.u(pr.age[i]);
        s.u(pr.hp[i]);
        s.u(static_cast<std::uint8_t>(pr.kind[i]));
    }
    s.u(pr.next_id);

    // Lifetime statistics.
    s.u(w.eggs_laid);
    s.u(w.soil_moved);
    s.u(w.chambers_held);
    s.u(w.larvae_hatched);
    s.u(w.pupae_formed);
    s.u(w.worker_distance);
    s.u(w.queen_distance);
    s.u(w.midden_peak);
    s.u(w.grooming_sessions);
    s.u(w.infections_caught);
    s.u(w.infections_cured);
    s.u(w.alates_produced);
    s.u(w.nuptial_flights);
    s.u(w.predators_arrived);
    s.u(w.predator_losses);
    s.u(w.trail_deposits);
    s.u(w.alarm_deposits);
    s.u(w.predators_repulsed);
    s.u(w.drinking_visits);
    s.u(w.food_spoiled);
    s.u(w.longest_lived);
    s.u(w.peak_population);
    s.u(w.deepest_row);
    s.u(w.workers_eclosed);
    s.u(w.deaths);
    s.u(w.food_gathered);

    // Waterlogging and the weather state.
    s.bytes(site.waterlogged);
    s.words(site.waterlog_counters);
    s.b(site.storm_active);
    s.u(site.storm_remaining);
    s.f(site.wind);
    s.f(site.storm_outlook);
    s.u(static_cast<std::uint8_t>(site.forced_weather + 1));  // none (255) gives 0
    s.u(static_cast<std::uint8_t>(w.brood.pacing));
    s.b(site.thermal_active);
    s.thermal_code(thermal_of_byte(site.thermal_type));
    s.u(site.thermal_remaining);

    // Carries and latches.
    s.u(w.exit_column);
    s.u(w.previous_granary);
    s.f(w.worker_distance_carry);
    s.f(w.queen_distance_carry);
    s.u(w.predator_count_mark);
    s.b(w.laying_pause_reported);
    s.b(w.laying_resume_reported);
    s.b(w.laying_paused);
    s.b(w.storm_seen);
    s.thermal_code(w.thermal_seen);
    s.b(w.flood_risk_latched);

    // The next four draws of the colony's generator, taken from a copy.
    core::SimRng ahead = w.rng;
    for (int k = 0; k < 4; ++k) s.u(ahead.draw_u64());
}

}  // namespace zorvane::sim::world
