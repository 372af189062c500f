// The shared tick of a site with 2 and 5 colonies, through the session as the
// runner drives it, against its floor: the full-grid passes a shared tick must
// make (each colony's three pheromone decays, a site-wide trail sum and each
// colony's rival layer from it, one flood fill of the grid) as plain loops. Each tick case reports heap
// allocations per tick and time per tick over the floor's (tick_per_floor). The contact cases compare the
// tile lookup of rival contacts with the plain all-pairs scan. The rival-trail cases time that pass alone
// against the floor's share of it. The session cases hash and encode the 5-colony site's session record
// against copying a buffer as long as the record (BM_SessionRecordFloor5).
#include "bench/alloc_counter.hpp"
#include "bench/floors.hpp"
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/testing/plain_rival_passes.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

using zorvane::sim::Colony;
using zorvane::sim::ColonyId;
using zorvane::sim::Ecosystem;
using zorvane::sim::EcosystemSession;
using zorvane::sim::kTileCount;
using zorvane::sim::Tile;
using zorvane::sim::World;
using zorvane::sim::WORLD_H;
using zorvane::sim::WORLD_W;

// A tenth of a simulated day before measuring, so every buffer the tick keeps
// has its size; then two simulated hours per measurement, so hourly work weighs
// in as it does in play.
constexpr std::uint64_t kWarmTicks = 1'440;
constexpr benchmark::IterationCount kTicksMeasured = 1'200;

struct Site {
    World world;
    EcosystemSession session;
};

// A Sandbox site of `colonies` established colonies, colony 1 active, warmed up.
Site warm_site(std::size_t colonies) {
    auto eco = Ecosystem::from_setup(zorvane::sim::ecosystem_test::shared_setup(0x5A4F52, colonies));
    auto split = Ecosystem::into_active_session(std::move(*eco), ColonyId{1});
    Site site{std::move(split->first), std::move(split->second)};
    for (std::uint64_t t = 0; t < kWarmTicks; ++t)
        site.world = site.session.tick_active(std::move(site.world));
    return site;
}

// One warmed site per colony count and process, for the cases that only read it.
const Site& read_only_site(std::size_t colonies) {
    static std::map<std::size_t, Site> sites;
    if (const auto it = sites.find(colonies); it != sites.end()) return it->second;
    return sites.emplace(colonies, warm_site(colonies)).first->second;
}

// The least a shared tick must do to the data it is given.
struct Floor {
    std::vector<std::vector<float>> trail;
    std::vector<std::vector<float>> alarm;
    std::vector<std::vector<float>> nest;
    std::vector<std::vector<float>> rival;
    zorvane::bench::OpenRegionFill fill;

    explicit Floor(const Site& site) : fill(site.world.site.grid.tiles) {
        const auto add = [this](const Colony& c) {
            trail.push_back(c.pheromones.trail.values);
            alarm.push_back(c.pheromones.alarm.values);
            nest.push_back(c.pheromones.nest.values);
            rival.emplace_back(kTileCount, 0.0f);
        };
        add(site.world);
        for (const Colony& c : site.session.parked) add(c);
    }

    std::vector<float> site_total = std::vector<float>(kTileCount, 0.0f);

    // A fixed trip count and unaliased pointers, as in the tick's own sums.
    static void add_layer(float* __restrict out, const float* __restrict in) {
        for (std::size_t k = 0; k < kTileCount; ++k) out[k] = out[k] + in[k];
    }
    static void total_less_own(
        float* __restrict out, const float* __restrict total, const float* __restrict own) {
        for (std::size_t k = 0; k < kTileCount; ++k) out[k] = total[k] - own[k];
    }

    // The least the rival trails force: every trail read once into a site-wide sum, then each
    // colony's layer written once from it less its own trail (n passes, not n * n). The tick
    // must keep each sum's additions in their order, so this is a floor, not its answer.
    void rival_sums() {
        std::fill(site_total.begin(), site_total.end(), 0.0f);
        for (const std::vector<float>& t : trail) add_layer(site_total.data(), t.data());
        for (std::size_t i = 0; i < rival.size(); ++i)
            total_less_own(rival[i].data(), site_total.data(), trail[i].data());
    }

    std::uint64_t run() {
        for (std::size_t c = 0; c < trail.size(); ++c) {
            zorvane::bench::decay_layer(trail[c], zorvane::sim::kTrailDecay);
            zorvane::bench::decay_layer(alarm[c], zorvane::sim::kAlarmDecay);
            zorvane::bench::decay_layer(nest[c], zorvane::sim::kNestDecay);
        }
        rival_sums();
        return fill.run();
    }

    [[nodiscard]] std::int64_t bytes() const {
        const std::size_t n = trail.size();
        // The decays, the site-wide sum (n trails in, one out), each rival layer (the sum and its
        // own trail in, itself out).
        const std::size_t layers = 3 * n + (n + 1) + 3 * n;
        return static_cast<std::int64_t>(layers * kTileCount * sizeof(float) + kTileCount * sizeof(Tile));
    }
};

double floor_seconds(const Site& site) {
    Floor f(site);
    return zorvane::bench::seconds_per_run(f, 5, 40);
}

void run_shared_ticks(benchmark::State& state, std::size_t colonies) {
    // The site goes on ticking where its warm-up left it, as in play: a copy would
    // start with lists of no spare room, and their growing back would count here.
    Site site = warm_site(colonies);
    const double floor = floor_seconds(site);
    // Counted tick by tick: the benchmark loop's own start and end allocate.
    std::uint64_t made = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::allocations();
        site.world = site.session.tick_active(std::move(site.world));
        made += zorvane::bench::allocations() - before;
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_tick"] = static_cast<double>(made) / ticks;
    state.counters["tick_per_floor"] = std::chrono::duration<double>(t1 - t0).count() / ticks / floor;
    std::size_t ants = site.world.ants.size();
    for (const Colony& c : site.session.parked) ants += c.ants.size();
    state.counters["ants"] = static_cast<double>(ants);
}

void BM_SharedTick2(benchmark::State& state) { run_shared_ticks(state, 2); }
BENCHMARK(BM_SharedTick2)->Iterations(kTicksMeasured)->Unit(benchmark::kMicrosecond);

void BM_SharedTick5(benchmark::State& state) { run_shared_ticks(state, 5); }
BENCHMARK(BM_SharedTick5)->Iterations(kTicksMeasured)->Unit(benchmark::kMicrosecond);

void run_floor(benchmark::State& state, std::size_t colonies) {
    Floor f(read_only_site(colonies));
    for (auto _ : state) benchmark::DoNotOptimize(f.run());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * f.bytes());
}

void BM_SharedTickFloor2(benchmark::State& state) { run_floor(state, 2); }
BENCHMARK(BM_SharedTickFloor2)->Unit(benchmark::kMicrosecond);

void BM_SharedTickFloor5(benchmark::State& state) { run_floor(state, 5); }
BENCHMARK(BM_SharedTickFloor5)->Unit(benchmark::kMicrosecond);

// The rival trails alone on the warmed five-colony site, against the floor's site-wide sum and
// layers from it on the same trails (rival_per_floor), and beside the plain whole-layer sums.
struct RivalFloor {
    Floor floor;
    std::uint64_t run() {
        floor.rival_sums();
        return static_cast<std::uint64_t>(floor.rival.front()[0]);
    }
};

void BM_RivalTrails5(benchmark::State& state) {
    const Site& site = read_only_site(5);
    RivalFloor f{Floor(site)};
    const double floor = zorvane::bench::seconds_per_run(f, 5, 40);
    Ecosystem eco;
    eco.colonies.push_back(site.world);
    for (const Colony& c : site.session.parked) eco.colonies.push_back(c);
    eco.build_rival_trails();
    const std::uint64_t before = zorvane::bench::allocations();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        eco.build_rival_trails();
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto passes = static_cast<double>(state.iterations());
    state.counters["allocs_per_pass"] = static_cast<double>(zorvane::bench::allocations() - before) / passes;
    state.counters["rival_per_floor"] = std::chrono::duration<double>(t1 - t0).count() / passes / floor;
}
BENCHMARK(BM_RivalTrails5)->Unit(benchmark::kMicrosecond);

void BM_RivalTrailsPlain5(benchmark::State& state) {
    const Site& site = read_only_site(5);
    Ecosystem eco;
    eco.colonies.push_back(site.world);
    for (const Colony& c : site.session.parked) eco.colonies.push_back(c);
    for (auto _ : state) {
        zorvane::sim::ecosystem_test::plain_rival_trails(eco);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RivalTrailsPlain5)->Unit(benchmark::kMicrosecond);

// Five colonies of state.range(0) ants each on the surface, every ant two
// tiles from every other: the whole scan runs and nothing changes, so the same
// site serves every iteration.
Ecosystem spread_colonies(std::int64_t ants_per_colony) {
    zorvane::sim::ecosystem_test::SharedScene s({1, 2, 3, 4, 5});
    std::size_t slot = 0;
    for (std::int64_t a = 0; a < ants_per_colony; ++a) {
        for (std::size_t k = 0; k < 5; ++k, ++slot) {
            const std::uint64_t x = 2 * (slot % (WORLD_W / 2));
            const std::uint64_t y = 2 * (slot / (WORLD_W / 2));
            s.ant_at(k, x, y);
        }
    }
    return std::move(s.eco);
}

void BM_RivalContactsByTile(benchmark::State& state) {
    Ecosystem eco = spread_colonies(state.range(0));
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) {
        eco.resolve_rival_contacts();
        benchmark::DoNotOptimize(eco.rival_contacts);
    }
    state.counters["allocs_per_pass"] =
        static_cast<double>(zorvane::bench::allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RivalContactsByTile)->Arg(100)->Arg(1'000)->Unit(benchmark::kMicrosecond);

void BM_RivalContactsFullScan(benchmark::State& state) {
    Ecosystem eco = spread_colonies(state.range(0));
    for (auto _ : state) {
        eco.resolve_rival_contacts_by_full_scan();
        benchmark::DoNotOptimize(eco.rival_contacts);
    }
}
BENCHMARK(BM_RivalContactsFullScan)->Arg(100)->Arg(1'000)->Unit(benchmark::kMicrosecond);

void BM_SessionStateHash5(benchmark::State& state) {
    const Site& site = read_only_site(5);
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(site.session.state_hash_with_active(site.world));
    state.counters["allocs_per_hash"] =
        static_cast<double>(zorvane::bench::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["record_bytes"] = static_cast<double>(site.session.encode()->size());
}
BENCHMARK(BM_SessionStateHash5)->Unit(benchmark::kMillisecond);

void BM_SessionEncode5(benchmark::State& state) {
    const Site& site = read_only_site(5);
    const std::uint64_t before = zorvane::bench::allocations();
    for (auto _ : state) {
        auto bytes = site.session.encode();
        benchmark::DoNotOptimize(bytes->data());
    }
    state.counters["allocs_per_encode"] =
        static_cast<double>(zorvane::bench::allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SessionEncode5)->Unit(benchmark::kMillisecond);

void BM_SessionRecordFloor5(benchmark::State& state) {
    const std::vector<std::uint8_t> record = *read_only_site(5).session.encode();
    std::vector<std::uint8_t> copy(record.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), record.data(), record.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
}
BENCHMARK(BM_SessionRecordFloor5)->Unit(benchmark::kMillisecond);

}  // namespace
