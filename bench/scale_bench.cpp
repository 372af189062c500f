// The colony tick at scale: the default world crowded to 100 and 2,000 ants
// (starter workers seeded around the nest, then an hour of ticks) beside the
// default world itself (6 ants), against a floor that grows with the ants:
// the full-grid passes of a tick (three pheromone decays, one flood fill) and
// one look at the 3 x 3 block of tiles around every ant. Each case reports
// microseconds per ant-tick for the whole tick (us_per_ant_tick) and for the
// ant phase alone (ant_phase_us_per_ant), heap allocations per tick (must read
// 0) and its time per tick over the floor's (tick_per_floor). BM_CrowdedForagingTick
// runs the 2,000-ant world with its foragers hungry and food on the surface, where the
// food lookups are most of a searcher's work, and its FoodWalk twin the same ticks with
// every lookup walking the whole food table, as the ant phase did before it kept the
// table by tile. Past the standing room, BM_CrowdSpread times the end of a tick beside
// the plain crowd spread.
#include "bench/alloc_counter.hpp"
#include "bench/floors.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/testing/plain_crowd_spread.hpp"
#include "sim/world/tick/ants.hpp"
#include "sim/world/tick/colony_tick.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using zorvane::sim::kTileCount;
using zorvane::sim::TickContext;
using zorvane::sim::World;
using zorvane::sim::WORLD_H;
using zorvane::sim::WORLD_W;

constexpr std::uint64_t kHourOfTicks = 600;

// The default world with starter workers seeded around its nest until it holds
// at least `ants` ants, then an hour of ticks.
World crowded_world(std::size_t ants) {
    World w = World::new_default();
    while (w.ants.size() < ants) w.seed_starter_workers();
    w.pack_xy();
    for (std::uint64_t t = 0; t < kHourOfTicks; ++t) w.tick_with_scope(true, true);
    return w;
}

// The crowded world with its foragers out at work, as a colony of this size is by
// day: each forager's crop part eaten (0 to 9 units of 10) and the surface strewn with
// food, an item on every second column's surface, before the hour of ticks.
World foraging_world(std::size_t ants) {
    using zorvane::sim::FoodKind;
    World w = World::new_default();
    while (w.ants.size() < ants) w.seed_starter_workers();
    for (std::size_t i = 0; i < w.ants.size(); ++i) {
        if (w.ants.role[i] == zorvane::sim::Role::Forager) w.ants.crop[i] = static_cast<std::uint8_t>(i % 10);
    }
    constexpr FoodKind kKinds[] = {FoodKind::Seed, FoodKind::Seed, FoodKind::Insect, FoodKind::Honeydew};
    for (std::uint16_t x = 0; x < w.playable_width; x += 2) {
        if (const auto row = zorvane::sim::surface_row(w.site.grid, x)) {
            w.place_food(x, static_cast<std::uint16_t>(*row), kKinds[(x / 2) % 4]);
        }
    }
    w.pack_xy();
    for (std::uint64_t t = 0; t < kHourOfTicks; ++t) w.tick_with_scope(true, true);
    return w;
}

// World::tick_with_scope(true, true) phase by phase: up to the ant phase, from it to the
// end of the tick, and the end.
TickContext tick_up_to_ant_phase(World& w) {
    namespace world = zorvane::sim::world;
    TickContext ctx;
    ctx.tick = w.site.tick;
    ctx.unit_boundary = w.site.on_unit_boundary();
    ctx.ant_count_at_entry = w.ants.size();
    ctx.granary_at_entry = w.granary;
    w.site.grid.open_move_masks();
    world::apply_pending_commands(w);
    world::reset_site_claims(w);
    world::begin_environment_tick(w, ctx);
    world::rehome_flooded_brood(w);
    world::run_pheromones_and_daily_upkeep(w, ctx);
    return ctx;
}

void tick_after_ant_phase(World& w, TickContext& ctx) {
    namespace world = zorvane::sim::world;
    world::run_collapses(w, ctx);
    world::run_hourly_jobs(w, ctx);
    world::run_deaths_and_corpses(w, ctx);
    world::run_brood_development(w, ctx);
    world::run_colony_predators(w, ctx);
}

void end_tick(World& w, TickContext& ctx) {
    namespace world = zorvane::sim::world;
    world::run_end_of_tick(w, ctx);
    world::advance_site_clock(w.site);
    w.site.grid.close_move_masks();
}

// The whole tick, with the ant phase timed.
void tick_timing_ant_phase(
    World& w, double& ant_seconds, const zorvane::sim::world::AntPhaseOptions& options = {}) {
    TickContext ctx = tick_up_to_ant_phase(w);
    const auto t0 = std::chrono::steady_clock::now();
    zorvane::sim::world::run_ant_phase(w, ctx, options);
    ant_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tick_after_ant_phase(w, ctx);
    end_tick(w, ctx);
}

// The timed tick must be the tick: a few ticks of both on copies agree.
void require_same_tick(const World& start, const zorvane::sim::world::AntPhaseOptions& options = {}) {
    World a = start;
    World b = start;
    double unused = 0.0;
    for (int t = 0; t < 5; ++t) {
        a.tick_with_scope(true, true);
        tick_timing_ant_phase(b, unused, options);
    }
    if (a.state_hash() != b.state_hash()) zorvane::core::fatal("the bench's phase order is not the tick's");
}

// The least a tick of this many ants must do.
struct Floor {
    std::vector<float> trail;
    std::vector<float> alarm;
    std::vector<float> nest;
    zorvane::bench::OpenRegionFill fill;
    std::vector<zorvane::sim::Vec2f> positions;

    explicit Floor(const World& w)
        : trail(w.pheromones.trail.values),
          alarm(w.pheromones.alarm.values),
          nest(w.pheromones.nest.values),
          fill(w.site.grid.tiles),
          positions(w.ants.position) {}

    std::uint64_t run() {
        zorvane::bench::decay_layer(trail, zorvane::sim::kTrailDecay);
        zorvane::bench::decay_layer(alarm, zorvane::sim::kAlarmDecay);
        zorvane::bench::decay_layer(nest, zorvane::sim::kNestDecay);
        std::uint64_t open = 0;
        for (const zorvane::sim::Vec2f p : positions) {
            const auto x = static_cast<std::size_t>(p.x * 0.125f);
            const auto y = static_cast<std::size_t>(p.y * 0.125f);
            if (x < 1 || y < 1 || x + 1 >= WORLD_W || y + 1 >= WORLD_H) continue;
            for (std::size_t dy = 0; dy < 3; ++dy) {
                for (std::size_t dx = 0; dx < 3; ++dx) {
                    open +=
                        zorvane::sim::is_open(fill.tiles[zorvane::sim::flat_index(x + dx - 1, y + dy - 1)])
                            ? 1u
                            : 0u;
                }
            }
        }
        return fill.run() + open;
    }
};

void run_crowded_ticks(
    benchmark::State& state, World w, const zorvane::sim::world::AntPhaseOptions& options) {
    // The world goes on ticking where its hour left it, as in play: a copy would start
    // with lists of no spare room, and their growing back would count here.
    require_same_tick(w, options);
    Floor floor(w);
    const double floor_seconds = zorvane::bench::seconds_per_run(floor, 5, 40);
    std::uint64_t made = 0;
    double ant_seconds = 0.0;
    double ant_ticks = 0.0;
    double food_ticks = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ant_ticks += static_cast<double>(w.ants.size());
        food_ticks += static_cast<double>(w.site.foods.size());
        const std::uint64_t before = zorvane::bench::allocations();
        tick_timing_ant_phase(w, ant_seconds, options);
        made += zorvane::bench::allocations() - before;
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["ants"] = ant_ticks / ticks;
    state.counters["food_items"] = food_ticks / ticks;
    state.counters["allocs_per_tick"] = static_cast<double>(made) / ticks;
    state.counters["us_per_ant_tick"] = seconds * 1e6 / ant_ticks;
    state.counters["ant_phase_us_per_ant"] = ant_seconds * 1e6 / ant_ticks;
    state.counters["tick_per_floor"] = seconds / ticks / floor_seconds;
}

void BM_CrowdedTick(benchmark::State& state) {
    run_crowded_ticks(state, crowded_world(static_cast<std::size_t>(state.range(0))), {});
}
BENCHMARK(BM_CrowdedTick)->Arg(6)->Iterations(3'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdedTick)->Arg(100)->Iterations(1'200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdedTick)->Arg(2'000)->Iterations(300)->Unit(benchmark::kMicrosecond);
void BM_CrowdedForagingTick(benchmark::State& state) {
    run_crowded_ticks(state, foraging_world(static_cast<std::size_t>(state.range(0))), {});
}
BENCHMARK(BM_CrowdedForagingTick)->Arg(2'000)->Iterations(300)->Unit(benchmark::kMicrosecond);
void BM_CrowdedForagingTickFoodWalk(benchmark::State& state) {
    run_crowded_ticks(state, foraging_world(static_cast<std::size_t>(state.range(0))), {.food_index = false});
}
BENCHMARK(BM_CrowdedForagingTickFoodWalk)->Arg(2'000)->Iterations(300)->Unit(benchmark::kMicrosecond);
// Past the default world's standing room (about 4,700 ants): every tick some ants find no room.
BENCHMARK(BM_CrowdedTick)->Arg(5'000)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdedTick)->Arg(10'000)->Iterations(100)->Unit(benchmark::kMicrosecond);

// The end of one tick of the crowded world, as the tick spreads a crowd and as the plain
// spread would, walking for every ant on a full tile however many walks before found no
// room: both on the same state, after the ant phase of a tick. ms_now and ms_plain.
void BM_CrowdSpread(benchmark::State& state) {
    namespace world = zorvane::sim::world;
    World w = crowded_world(static_cast<std::size_t>(state.range(0)));
    const TickContext ctx = [&w] {
        TickContext c = tick_up_to_ant_phase(w);
        world::run_ant_phase(w, c);
        tick_after_ant_phase(w, c);
        w.site.grid.close_move_masks();
        return c;
    }();
    double now_seconds = 0.0;
    double plain_seconds = 0.0;
    for (auto _ : state) {
        World now = w;
        World plain = w;
        now.site.grid.open_move_masks();
        plain.site.grid.open_move_masks();
        TickContext now_ctx = ctx;
        const auto t0 = std::chrono::steady_clock::now();
        world::run_end_of_tick(now, now_ctx);
        const auto t1 = std::chrono::steady_clock::now();
        zorvane::sim::world_test::spread_crowd_walking_every_ant(plain);
        const auto t2 = std::chrono::steady_clock::now();
        now_seconds += std::chrono::duration<double>(t1 - t0).count();
        plain_seconds += std::chrono::duration<double>(t2 - t1).count();
        if (now.ants.position != plain.ants.position) zorvane::core::fatal("the spread is not the plain one");
        now.site.grid.close_move_masks();
        plain.site.grid.close_move_masks();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ants"] = static_cast<double>(w.ants.size());
    state.counters["ms_now"] = now_seconds * 1e3 / n;
    state.counters["ms_plain"] = plain_seconds * 1e3 / n;
}
BENCHMARK(BM_CrowdSpread)->Arg(5'000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CrowdedTickFloor(benchmark::State& state) {
    Floor floor(crowded_world(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(floor.run());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrowdedTickFloor)->Arg(6)->Arg(100)->Arg(2'000)->Unit(benchmark::kMicrosecond);

}  // namespace
