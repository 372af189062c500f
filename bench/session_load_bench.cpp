// The save and load commands end to end, against the floors of their codec: zlib alone at level
// 3 over the same envelope body (save) and inflating the same stream (load). Sessions: the
// default world, one-colony and five-colony Sandbox sites after ZORVANE_SESSION_BENCH_TICKS
// runner steps (600 when unset; 14,400 is the first day), a Real world loaded 8,784 hours after
// its save (a fixed clock), and a site whose causal history is a third too long for its slot (a
// save that must leave its oldest history out). Each load also reports its stages apart, in
// milliseconds per call: read (the slot file), inflate (container), decode (world, session,
// notebook, histories, replay), spare (the spare world of a shared site, which the load leaves
// to the first tick), frame (the first frame) and catch-up (the hours away). A load is then
// timed once more with the first step after it, as a client that loads and steps meets them
// (what the load leaves to the first tick is paid there): first_step_ms, and
// with_first_step_per_floor, the wall time of both over the floor's; on a busy machine the
// quickest of ten of each, best_with_first_step_per_floor, is the steadier figure.
#include "app/frames/frame_builder.hpp"
#include "app/persistence/native_save.hpp"
#include "app/persistence/save_slots.hpp"
#include "app/persistence/session_restore.hpp"
#include "app/persistence/session_save.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/testing/runner_probe.hpp"
#include "terminal_ui/notebook.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/entity_ref.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/random.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace persistence = zorvane::app::persistence;
namespace runner = zorvane::app::runner;
using runner::NativeRunner;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;
constexpr std::int64_t kSavedAt = 1'721'044'800;  // 2024-07-15 12:00 UTC
constexpr std::int64_t kHoursAway = 8'784;

std::uint64_t site_ticks() {
    const char* text = std::getenv("ZORVANE_SESSION_BENCH_TICKS");
    if (text == nullptr || *text == '\0') return 600;
    return std::strtoull(text, nullptr, 10);
}

std::shared_ptr<const runner::RunnerClock> clock_at(std::int64_t seconds) {
    return std::make_shared<runner::FixedClock>(runner::RealTime{seconds, 0}, 0);
}

// A save directory of this process, removed at exit.
const fs::path& save_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zorvane-session-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(
                fs::temp_directory_path() / ("zorvane-session-bench-" + std::to_string(::getpid())), ignored);
        });
        return d;
    }();
    return dir;
}

template <class F>
double seconds_of(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Wall seconds, and the CPU seconds of every thread of the process: the work a call did, which
// a busy machine disturbs far less than the time it took.
struct Cost {
    double wall = 0.0;
    double cpu = 0.0;
    Cost& operator+=(const Cost& c) {
        wall += c.wall;
        cpu += c.cpu;
        return *this;
    }
};

double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
Cost cost_of(F&& f) {
    const double cpu0 = process_cpu_seconds();
    const double wall = seconds_of(f);
    return {wall, process_cpu_seconds() - cpu0};
}

template <class F>
Cost cost_per_call(F&& f) {
    f();
    constexpr int kCalls = 5;
    Cost total;
    for (int i = 0; i < kCalls; ++i) total += cost_of(f);
    return {total.wall / kCalls, total.cpu / kCalls};
}

// A session and its slot, saved once on disk under `name`.
struct Slot {
    NativeRunner runner;
    std::string name;
    Bytes container;
    Bytes body;
    std::uint64_t slot_bytes = persistence::kSlotFileLimitBytes;
};

Slot make_slot(
    NativeRunner runner, std::string name, std::uint64_t slot_bytes = persistence::kSlotFileLimitBytes) {
    const zorvane::terminal_ui::Notebook notebook;
    const std::optional<fs::path> dir = save_dir();
    if (persistence::save_session(runner, {name, dir, notebook, nullptr, slot_bytes}).outcome !=
        persistence::SaveOutcome::StoredOnDisk)
        std::abort();
    Slot s{std::move(runner), std::move(name), {}, {}, slot_bytes};
    auto read = persistence::read_durable_save(save_dir(), s.name);
    if (!read) std::abort();
    s.container.assign(read->begin(), read->end());
    auto save = persistence::decode_native_save(s.container);
    if (!save) std::abort();
    s.body.assign(save->body.view().begin(), save->body.view().end());
    return s;
}

Slot& default_slot() {
    static Slot s = make_slot(NativeRunner::create(kSeed, clock_at(kSavedAt)), "default");
    return s;
}

NativeRunner stepped_site(int colonies) {
    auto r = NativeRunner::from_setup(
        zorvane::sim::ecosystem_test::shared_setup(kSeed, colonies), clock_at(kSavedAt));
    if (!r) std::abort();
    for (std::uint64_t t = 0, n = site_ticks(); t < n; ++t) r->step_run(1, false);
    return std::move(*r);
}

Slot& one_colony_slot() {
    static Slot s = make_slot(stepped_site(1), "one colony");
    return s;
}

Slot& site_slot() {
    static Slot s = make_slot(stepped_site(5), "five colonies");
    return s;
}

// The five-colony site with 600,000 durable records of history in its active ledger (about 150
// archive blocks), saved in a slot a third smaller than the whole session takes.
Slot& past_slot_slot() {
    static Slot s = [] {
        NativeRunner r = stepped_site(5);
        zorvane::causality::CausalLedger ledger(persistence::kFreshLedgerCapacity);
        zorvane::core::SplitMix64 rng{kSeed};
        for (std::uint64_t i = 0; i < 600'000; ++i) {
            zorvane::causality::AuditDraft d;
            d.tick = i;
            d.subject = {zorvane::protocol::EntityKind::Ant, rng.next() % 400};
            d.outcome = zorvane::causality::Outcome::TaskChanged;
            d.origin = zorvane::causality::AuditOrigin::Simulation;
            d.code = "simulation.transition.task";
            d.fields = {{"step", zorvane::causality::AuditValue::u64(rng.next() % 5'000)}};
            (void)ledger.record_audit(std::move(d));
        }
        zorvane::app::runner::RunnerProbe::record(r).ledger = std::move(ledger);
        const auto whole = persistence::encode_session(r, {}, 0);
        if (!whole) std::abort();
        return make_slot(std::move(r), "past its slot", whole->bytes.size() / 3 * 2);
    }();
    return s;
}

Slot& real_slot() {
    static Slot s = [] {
        zorvane::sim::WorldSetup setup = zorvane::sim::ecosystem_test::shared_setup(kSeed, 1);
        setup.mode = zorvane::sim::WorldMode::Real;
        auto r = NativeRunner::from_setup(setup, clock_at(kSavedAt));
        if (!r) std::abort();
        for (int t = 0; t < 60; ++t) r->step_run(1, false);
        return make_slot(std::move(*r), "real");
    }();
    return s;
}

// per_floor: wall time over the floor's; per_floor_cpu: the CPU time of every thread over the
// floor's (which runs on one).
void report_sizes(benchmark::State& state, const Slot& s, const Cost& floor, const Cost& total) {
    const auto calls = static_cast<double>(state.iterations());
    state.counters["container_bytes"] = static_cast<double>(s.container.size());
    state.counters["body_bytes"] = static_cast<double>(s.body.size());
    state.counters["per_floor"] = total.wall / calls / floor.wall;
    state.counters["per_floor_cpu"] = total.cpu / calls / floor.cpu;
}

void run_save(benchmark::State& state, Slot& s) {
    const Cost floor = cost_per_call([&] {
        uLongf n = compressBound(static_cast<uLong>(s.body.size()));
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (compress2(out.get(), &n, s.body.data(), static_cast<uLong>(s.body.size()), 3) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.get());
    });
    const zorvane::terminal_ui::Notebook notebook;
    const std::optional<fs::path> dir = save_dir();
    Cost total;
    std::uint64_t left_out = 0;
    for (auto _ : state) {
        total += cost_of([&] {
            const persistence::SaveResult saved =
                persistence::save_session(s.runner, {s.name, dir, notebook, nullptr, s.slot_bytes});
            if (saved.outcome != persistence::SaveOutcome::StoredOnDisk)
                state.SkipWithError("the save was not stored");
            left_out = saved.history_left_out;
        });
    }
    report_sizes(state, s, floor, total);
    state.counters["records_left_out"] = static_cast<double>(left_out);
}

// Whole loads from the disk (memory emptied first), then each stage once more on its own.
void run_load(benchmark::State& state, Slot& s, std::int64_t load_at) {
    const auto inflate_body = [&] {
        const auto stream = std::span(s.container).subspan(persistence::kContainerHeaderBytes);
        uLongf n = static_cast<uLongf>(s.body.size());
        uLong in = static_cast<uLong>(stream.size());
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (uncompress2(out.get(), &n, stream.data(), &in) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.get());
    };
    const Cost floor = cost_per_call(inflate_body);
    zorvane::terminal_ui::Notebook notebook;
    std::uint64_t next_sequence = 1;
    const std::optional<fs::path> dir = save_dir();
    const zorvane::app::DesktopEnvironment environment{std::nullopt, std::nullopt, std::string("/bench")};
    zorvane::app::runner::RunnerProbe::clock(s.runner) = clock_at(load_at);
    Cost total;
    std::uint32_t hours = 0;
    for (auto _ : state) {
        zorvane::app::runner::RunnerProbe::named_saves(s.runner).clear();
        total += cost_of([&] {
            const persistence::LoadOutcome out = persistence::load_session(
                s.runner, {s.name, dir, false}, {notebook, next_sequence}, environment);
            if (out.kind != persistence::LoadOutcomeKind::Loaded) state.SkipWithError(out.error.c_str());
            hours = out.offline.hours;
        });
    }
    report_sizes(state, s, floor, total);
    state.counters["hours_caught_up"] = hours;

    // The load with the step after it.
    constexpr int kStepped = 10;
    Cost loaded;
    Cost stepped;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kStepped; ++i) {
        zorvane::app::runner::RunnerProbe::named_saves(s.runner).clear();
        const Cost load = cost_of([&] {
            (void)persistence::load_session(
                s.runner, {s.name, dir, false}, {notebook, next_sequence}, environment);
        });
        const Cost step = cost_of([&] { s.runner.step_run(1, false); });
        loaded += load;
        stepped += step;
        best = std::min(best, load.wall + step.wall);
    }
    double best_floor = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kStepped; ++i) best_floor = std::min(best_floor, cost_of(inflate_body).wall);
    state.counters["first_step_ms"] = stepped.wall / kStepped * 1e3;
    state.counters["with_first_step_per_floor"] = (loaded.wall + stepped.wall) / kStepped / floor.wall;
    state.counters["best_with_first_step_per_floor"] = best / best_floor;

    // The stages, each timed alone on the same slot.
    std::string bytes;
    const double read = seconds_of([&] { bytes = *persistence::read_durable_save(save_dir(), s.name); });
    std::optional<persistence::NativeSave> save;
    const double inflate = seconds_of([&] {
        save.emplace(*persistence::decode_native_save(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    });
    std::optional<persistence::DecodedSession> decoded;
    const double decode =
        seconds_of([&] { decoded.emplace(*persistence::decode_session_parts(std::move(*save))); });
    const double spare = decoded->session ? seconds_of([&] {
        benchmark::DoNotOptimize(runner::build_spare_world(decoded->world.site.seed));
    })
                                          : 0.0;
    const double frame = seconds_of([&] {
        benchmark::DoNotOptimize(zorvane::app::snapshot_from_world(
            decoded->world, decoded->session ? &*decoded->session : nullptr, 1, {}, nullptr, nullptr));
    });
    // The catch-up alone: the session loaded at its own saved time, then the hours applied.
    zorvane::app::runner::RunnerProbe::clock(s.runner) = clock_at(kSavedAt);
    zorvane::app::runner::RunnerProbe::named_saves(s.runner).clear();
    (void)persistence::load_session(s.runner, {s.name, dir, false}, {notebook, next_sequence}, environment);
    const double away_ms = static_cast<double>(load_at - kSavedAt) * 1'000.0;
    const double catch_up = seconds_of([&] { benchmark::DoNotOptimize(s.runner.apply_offline(away_ms)); });
    state.counters["read_ms"] = read * 1e3;
    state.counters["inflate_ms"] = inflate * 1e3;
    state.counters["decode_ms"] = decode * 1e3;
    state.counters["spare_ms"] = spare * 1e3;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["catch_up_ms"] = catch_up * 1e3;
}

void BM_SaveCommandDefaultWorld(benchmark::State& state) { run_save(state, default_slot()); }
BENCHMARK(BM_SaveCommandDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_SaveCommandOneColonySite(benchmark::State& state) { run_save(state, one_colony_slot()); }
BENCHMARK(BM_SaveCommandOneColonySite)->Unit(benchmark::kMillisecond);

void BM_SaveCommandFiveColonySite(benchmark::State& state) { run_save(state, site_slot()); }
BENCHMARK(BM_SaveCommandFiveColonySite)->Unit(benchmark::kMillisecond);

void BM_SaveCommandPastItsSlot(benchmark::State& state) { run_save(state, past_slot_slot()); }
BENCHMARK(BM_SaveCommandPastItsSlot)->Unit(benchmark::kMillisecond);

void BM_LoadCommandDefaultWorld(benchmark::State& state) { run_load(state, default_slot(), kSavedAt); }
BENCHMARK(BM_LoadCommandDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_LoadCommandOneColonySite(benchmark::State& state) { run_load(state, one_colony_slot(), kSavedAt); }
BENCHMARK(BM_LoadCommandOneColonySite)->Unit(benchmark::kMillisecond);

void BM_LoadCommandFiveColonySite(benchmark::State& state) { run_load(state, site_slot(), kSavedAt); }
BENCHMARK(BM_LoadCommandFiveColonySite)->Unit(benchmark::kMillisecond);

void BM_LoadCommandRealWorldAYearAway(benchmark::State& state) {
    run_load(state, real_slot(), kSavedAt + kHoursAway * 3'600);
}
BENCHMARK(BM_LoadCommandRealWorldAYearAway)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
