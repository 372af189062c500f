/*
 * Builds World fixtures for tests of the World's own operations. StoneWorld adds an exit column,
 * points and zeroed dig marks on top of the Stone-filled single-colony scene, then places ants, a
 * queen and eggs at chosen tiles. busy_world starts from World::new_default and overwrites ant
 * columns, per-tile layers, tables, counters and weather with values from a seeded Filler, so one
 * seed always yields the same world. Filler takes every value from one SplitMix64 sequence in call
 * order, so moving a call in busy_world changes the world a given seed yields.
 */
#pragma once
// Test fixtures of the World's own operations: a small scene painted on a
// Stone-filled site, and a busy world in which every hashed value is set.
//   StoneWorld s; s.paint(10, 5, 20, 5, Tile::Air); s.ant_at(12, 5); s.w.introduce_hazard(12, 5, 50);
//   World busy = busy_world(7);
// Only for tests and benchmarks; nothing here is used by the simulation.
#include "sim/testing/settled_ant.hpp"
#include "sim/testing/stone_colony_scene.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim::world_test {

// A World on a Stone-filled site: no queen, no brood, nest at (100, 40), the
// whole grid playable, navigation not built until asked.
struct StoneWorld : testing::StoneColonyScene<StoneWorld> {
    // The exit column sits one to the right of nest column 100, and dig_marks gets one zeroed
    // entry per tile so any per-tile read of it stays in range.
    StoneWorld() {
        w.exit_column = 101;
        w.points_enabled = true;
        w.dig_marks.assign(kTileCount, 0);
    }

    // An ant at the centre of a tile; returns its handle.
    AntId ant_at(std::uint64_t x, std::uint64_t y, Role role = Role::Nurse) {
        // settled_ant puts the ant at the tile centre with crop 5, lifespan 1,000,000 and boldness
        // 0.5; the handle it returns is passed on unchanged.
        return testing::settled_ant(w.ants, w.colony_id, x, y, role);
    }
    // The queen is an ordinary settled Nurse whose handle becomes queen_id; queen.tile is set to
    // the same tile so the two agree, and until this is called queen_id keeps the scene's
    // 0xFFFFFFFF handle.
    AntId queen_at(std::uint64_t x, std::uint64_t y) {
        const AntId id = ant_at(x, y);
        w.queen_id = id;
        w.queen.tile = TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
        return id;
    }
    // next_id is read before the egg is added, so the value returned is next_id as it stood when
    // this egg went in.
    std::uint32_t brood_at(std::uint16_t x, std::uint16_t y) {
        const std::uint32_t id = w.brood.next_id;
        w.brood.add_egg_with_lineage_for_colony(x, y, false, false, 1, 0.5f, w.colony_id);
        return id;
    }
};

// Values for the busy world: SplitMix64 draws shaped into the column types.
class Filler {
public:
    // Equal seeds give equal draw sequences, and so equal busy worlds.
    explicit Filler(std::uint64_t seed) : mix_{seed} {}

    std::uint64_t u64() { return mix_.next(); }
    // Mostly small numbers (as the counters are), sometimes any 64-bit value.
    std::uint64_t count() { return u64() % 4 == 0 ? u64() : u64() % 5'000; }
    // Keeps the low 32 bits of count, so a rare full 64-bit draw wraps.
    std::uint32_t u32() { return static_cast<std::uint32_t>(count()); }
    // The result lies in [0, below); the default covers every 16-bit value.
    std::uint16_t u16(std::uint32_t below = 65'536) { return static_cast<std::uint16_t>(u64() % below); }
    std::uint8_t u8(std::uint32_t below = 256) { return static_cast<std::uint8_t>(u64() % below); }
    bool flag() { return (u64() & 1) != 0; }
    // The top 24 bits times 2^-24 give [0, 1) in steps of 2^-24, every step exact in a float; top
    // bits 0x800000 give 0.5.
    float unit() { return static_cast<float>(u64() >> 40) * 0x1p-24f; }
    // Any bit pattern now and then: tiny (subnormal), negative zero, NaN.
    float any_float() {
        // Cases 0 to 2 each come one time in eight: patterns below 0x100000 have a zero exponent,
        // so they are subnormal or +0; case 2 is any pattern, NaN and infinities included. The
        // other five in eight lie in [0, 8).
        switch (u64() % 8) {
            case 0:
                return std::bit_cast<float>(static_cast<std::uint32_t>(u64() % 0x100000));
            case 1:
                return -0.0f;
            case 2:
                return std::bit_cast<float>(static_cast<std::uint32_t>(u64()));
            default:
                return unit() * 8.0f;
        }
    }
    // u16(WORLD_W) and u16(WORLD_H) keep both coordinates inside the grid.
    TileXY tile() { return TileXY{u16(WORLD_W), u16(WORLD_H)}; }
    std::optional<TileXY> maybe_tile() { return flag() ? std::optional<TileXY>(tile()) : std::nullopt; }
    std::optional<std::uint64_t> maybe_index() {
        return flag() ? std::optional<std::uint64_t>(count()) : std::nullopt;
    }
    // Draws happen in order: the flag, then the % 3 choice, then the % 6 id, so about a third of
    // present ids are 0xFFFFFFFF and the rest are 0..5.
    std::optional<ColonyId> maybe_colony() {
        if (!flag()) return std::nullopt;
        return ColonyId{u64() % 3 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(u64() % 6)};
    }

    // Runs of repeated values of every length up to a few thousand, zero runs
    // among them, so every way of digesting a per-tile sequence is taken.
    template <class T, class Make>
    void runs(std::vector<T>& v, Make make) {
        // Runs cover the vector end to end. Shapes 0 to 2 (3 in 8) give lengths 1..4, shapes 3 to
        // 5 give 1..300 and shapes 6 to 7 give 1..4000; one run in five holds T{} and never calls
        // make.
        std::size_t i = 0;
        while (i < v.size()) {
            const std::uint64_t shape = u64() % 8;
            std::size_t len = shape < 3 ? 1 + u64() % 4 : (shape < 6 ? 1 + u64() % 300 : 1 + u64() % 4'000);
            // Clipping stops the last run at the end: with size 10 and i = 8, a drawn length of
            // 300 becomes 2.
            len = std::min(len, v.size() - i);
            const T value = u64() % 5 == 0 ? T{} : make();
            for (std::size_t k = 0; k < len; ++k) v[i + k] = value;
            i += len;
        }
    }

private:
    // One generator behind every helper, so the order of calls fixes every value.
    core::SplitMix64 mix_;
};

// The default world with every value the state hash reads set to something
// other than its default: extra ants, brood, food, corpses, predators, alates,
// scent, climate, digging, milestones, statistics and weather.
[[nodiscard]] inline World busy_world(std::uint64_t seed) {
    World w = World::new_default();
    Filler f(seed);

    // The loop below rewrites every row up to a.size(), not only these 40 placeholder ants.
    for (int k = 0; k < 40; ++k) {
        w.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
            Role::Nurse, AntState::Idle, 0, 1, AntTraits{0.5f, 1, w.colony_id}, 0.0f, 0.0f);
    }
    Ants& a = w.ants;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // x can come out NaN, -0, subnormal or negative after the scaling by 500; y stays in [0,
        // 2000).
        a.position[i] = Vec2f{f.any_float() * 500.0f, f.unit() * 2'000.0f};
        a.previous_position[i] = Vec2f{f.unit(), f.unit()};
        a.distance_walked[i] = f.count();
        a.distance_carry[i] = f.unit();
        a.food_delivered[i] = f.count();
        a.soil_moved[i] = f.count();
        a.brood_moved[i] = f.count();
        a.corpses_removed[i] = f.count();
        a.grooming_sessions[i] = f.count();
        a.infections_caught[i] = f.count();
        a.infections_survived[i] = f.count();
        a.drinking_visits[i] = f.count();
        a.age[i] = f.u32();
        a.state[i] = static_cast<AntState>(f.u8(kAntStateCount));
        a.role[i] = static_cast<Role>(f.u8(4));
        a.crop[i] = f.u8();
        // u8(3) gives 0..2, so each heading component is -1, 0 or 1.
        a.heading[i] = Heading{static_cast<std::int8_t>(static_cast<int>(f.u8(3)) - 1),
            static_cast<std::int8_t>(static_cast<int>(f.u8(3)) - 1)};
        a.carried_brood[i] = f.maybe_index();
        a.dig_target[i] = f.maybe_tile();
        a.dig_timer[i] = f.u32();
        a.lifespan[i] = f.u32();
        a.starving_ticks[i] = f.u32();
        a.carried_corpse[i] = f.maybe_index();
        // The flag is drawn first, and the two u32 draws happen only when it is set.
        a.groom_partner[i] = f.flag() ? std::optional<AntId>(AntId{f.u32(), f.u32()}) : std::nullopt;
        a.groom_ticks[i] = f.u32();
        a.boldness[i] = f.unit();
        a.lineage[i] = f.u32();
        a.colony[i] = ColonyId{f.u32()};
        a.energy[i] = f.any_float();
        a.health[i] = f.unit();
        a.immune_reserve[i] = f.unit();
        a.infection_ticks[i] = f.u32();
        a.infected[i] = f.u8(2);
        a.bioburden[i] = f.unit();
        a.rest_ticks[i] = f.u32();
        a.food_memory[i] = f.maybe_tile();
        a.food_memory_ticks[i] = f.u32();
        a.water_memory[i] = f.maybe_tile();
        a.water_memory_ticks[i] = f.u32();
        a.hydration[i] = f.unit();
        a.dehydrated_ticks[i] = f.u32();
        // Every slot of recent_events is filled, not only the one under the cursor.
        for (RecentAntEvent& e : a.recent_events[i]) e = RecentAntEvent{f.u8(4), f.u32()};
        a.recent_event_cursor[i] = f.u8(4);
        a.trail_deposits[i] = f.count();
        a.alarm_deposits[i] = f.count();
        a.predator_kill_assists[i] = f.count();
    }

    // Runs of T{} give Tile's zero enumerator; the others pick from kTileKindCount kinds.
    f.runs(w.site.grid.tiles, [&] { return static_cast<Tile>(f.u8(kTileKindCount)); });
    f.runs(w.pheromones.trail.values.edit(), [&] { return f.any_float(); });
    f.runs(w.pheromones.alarm.values.edit(), [&] { return f.any_float(); });
    f.runs(w.pheromones.nest.values.edit(), [&] { return f.any_float(); });
    EnvironmentalFields& fields = w.site.fields;
    // All six environment layers get runs of any_float, NaN and -0 among them.
    for (std::vector<float>* layer : {&fields.temperature, &fields.oxygen, &fields.carbon_dioxide,
             &fields.soil_stress, &fields.organic_load, &fields.microbial_pressure}) {
        f.runs(*layer, [&] { return f.any_float(); });
    }
    // make always returns 1 and one run in five is T{}, so dig_marks holds runs of 0s and 1s only.
    f.runs(w.dig_marks, [&] { return std::uint8_t{1}; });
    f.runs(w.site.waterlogged, [&] { return std::uint8_t{1}; });
    f.runs(w.site.waterlog_counters, [&] { return f.u32(); });

    w.nest_site = f.tile();
    w.colony_id = ColonyId{f.u32()};
    w.granary = f.u32();

    Foods& foods = w.site.foods;
    // Food is placed only in the top 24 rows; the loop after it rewrites amount and claimant for
    // every food in the table.
    for (int k = 0; k < 10; ++k) foods.add(f.u16(WORLD_W), f.u16(24), static_cast<FoodKind>(f.u8(3)));
    for (std::size_t i = 0; i < foods.size(); ++i) {
        foods.amount[i] = f.u16();
        foods.claimant[i] = f.maybe_colony();
    }

    for (int k = 0; k < 30; ++k) {
        w.brood.add_egg_with_lineage_for_colony(
            f.u16(WORLD_W), f.u16(WORLD_H), f.flag(), f.flag(), f.u32(), f.unit(), ColonyId{f.u32()});
    }
    for (std::size_t i = 0; i < w.brood.size(); ++i) {
        w.brood.stage[i] = static_cast<BroodStage>(f.u8(3));
        w.brood.progress[i] = f.u32();
        w.brood.fed[i] = f.u8(2);
        w.brood.reserve[i] = f.unit();
        w.brood.care_debt[i] = f.u32();
    }
    // Pacing, like the flags and counts below that are not drawn, gets a fixed value the same for
    // every seed.
    w.brood.pacing = BroodPacing::Quickened;

    w.queen.tile = f.tile();
    w.queen.nourishment = f.unit();
    w.queen.laying_drive = f.unit();
    w.queen.trait_value = f.unit();
    w.queen.mate_trait = f.unit();
    w.queen.blended_eggs_left = f.u32();
    w.queen.lineage = f.u32();
    w.queen.next_alate_male = true;
    w.queen.eggs_laid = f.count();

    w.spoil_heap = f.u32();
    for (int k = 0; k < 5; ++k) w.sand_collapses.push_back(SandCollapse{f.tile(), f.count()});

    Corpses& corpses = w.site.corpses;
    for (int k = 0; k < 12; ++k) corpses.add_with_origin(f.u16(WORLD_W), f.u16(WORLD_H), f.maybe_colony());
    for (std::size_t i = 0; i < corpses.size(); ++i) {
        corpses.age[i] = f.u32();
        corpses.placement[i] = f.u8(2);
        corpses.carried[i] = f.u8(2);
    }

    w.midden_site = f.tile();
    w.points = f.u32();
    w.first_egg_seen = true;
    w.first_trail_seen = true;
    w.first_midden_seen = true;
    w.structural_collapse_seen = true;
    w.first_worker_tile = f.tile();
    w.first_trail_tile = f.tile();
    w.first_midden_tile = f.tile();
    w.hundreds_awarded = f.u32();
    w.was_winter = true;
    w.owned_upgrades = 0b111;
    // Three fixed placed items, the same for every seed.
    w.placed_items = {PlacedItem{2, 300, 60}, PlacedItem{1, 10, 7}, PlacedItem{3, 400, 200}};

    for (int k = 0; k < 6; ++k) {
        w.alates.add_with_lineage(
            static_cast<AlateSex>(f.u8(2)), f.u32(), f.any_float(), f.unit() * 100.0f, f.unit());
    }
    // A negated u16, so the carry lies in 0..-65535.
    w.alate_permille_carry = -static_cast<std::int32_t>(f.u16());
    w.winters_survived = 3;
    w.trait_flags = 0b1010;
    w.last_nuptial_year = f.u32();
    w.nuptial_countdown = 17;

    for (int k = 0; k < 3; ++k)
        w.site.predators.add_kind(f.u16(WORLD_W), f.u16(8), static_cast<PredatorKind>(f.u8(3)));
    for (std::size_t i = 0; i < w.site.predators.size(); ++i) w.site.predators.age[i] = f.u32();

    for (std::uint64_t* stat : {&w.eggs_laid, &w.soil_moved, &w.chambers_held, &w.larvae_hatched,
             &w.pupae_formed, &w.worker_distance, &w.queen_distance, &w.midden_peak, &w.grooming_sessions,
             &w.infections_caught, &w.infections_cured, &w.alates_produced, &w.nuptial_flights,
             &w.predators_arrived, &w.predator_losses, &w.trail_deposits, &w.alarm_deposits,
             &w.predators_repulsed, &w.drinking_visits, &w.food_spoiled, &w.predator_count_mark,
             &w.workers_eclosed, &w.deaths, &w.food_gathered}) {
        *stat = f.count();
    }
    w.longest_lived = f.u32();
    w.peak_population = f.u32();
    w.deepest_row = f.u16();
    w.worker_distance_carry = f.unit();
    w.queen_distance_carry = f.unit();

    SharedEcology& site = w.site;
    site.tick = f.count();
    site.storm_active = true;
    site.storm_remaining = f.u32();
    // Negating a unit draw puts wind in (-1, 0].
    site.wind = -f.unit();
    site.storm_outlook = f.unit();
    // The weather and thermal kinds are stored as their uint8 values.
    site.forced_weather = static_cast<std::uint8_t>(WeatherKind::ColdSnap);
    site.thermal_active = true;
    site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::ColdSnap);
    site.thermal_remaining = f.u32();

    w.exit_column = f.u16();
    w.previous_granary = f.u32();
    w.laying_pause_reported = true;
    w.laying_paused = true;
    w.storm_seen = true;
    w.thermal_seen = ThermalEventType::Heatwave;
    w.flood_risk_latched = true;
    // One draw moves the generator off the state new_default left it in; the drawn value is
    // discarded.
    w.rng.draw_u64();
    return w;
}

}  // namespace zorvane::sim::world_test
