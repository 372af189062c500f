// The save and load commands end to end, against the floors of their codec: zlib alone at level
// 3 over the same envelope body (save) and inflating the same stream (load). Sessions: the
// default world, a five-colony Sandbox site after ZORVANE_SESSION_BENCH_TICKS runner steps (600
// when unset), and a Real world loaded 8,784 hours after its save (a fixed clock). Each load
// also reports its stages apart, in milliseconds per call: read (the slot file), inflate
// (container), decode (world, session, notebook, histories, replay), placeholder (the spare
// world of a shared site), frame (the first frame) and catch-up (the hours away).
#include "app/frames/frame_builder.hpp"
#include "app/persistence/native_save.hpp"
#include "app/persistence/save_slots.hpp"
#include "app/persistence/session_restore.hpp"
#include "app/persistence/session_save.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "terminal_ui/notebook.hpp"
#include "sim/testing/shared_scene.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

template <class F>
double seconds_per_call(F&& f) {
    f();
    constexpr int kCalls = 5;
    double total = 0.0;
    for (int i = 0; i < kCalls; ++i) total += seconds_of(f);
    return total / kCalls;
}

// A session and its slot, saved once on disk under `name`.
struct Slot {
    NativeRunner runner;
    std::string name;
    Bytes container;
    Bytes body;
};

Slot make_slot(NativeRunner runner, std::string name) {
    const zorvane::terminal_ui::Notebook notebook;
    const std::optional<fs::path> dir = save_dir();
    if (persistence::save_session(runner, {name, dir, notebook, nullptr}).outcome !=
        persistence::SaveOutcome::StoredOnDisk)
        std::abort();
    Slot s{std::move(runner), std::move(name), {}, {}};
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

Slot& site_slot() {
    static Slot s = [] {
        auto r = NativeRunner::from_setup(
            zorvane::sim::ecosystem_test::shared_setup(kSeed, 5), clock_at(kSavedAt));
        if (!r) std::abort();
        for (std::uint64_t t = 0, n = site_ticks(); t < n; ++t) r->step_run(1, false);
        return make_slot(std::move(*r), "five colonies");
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

void report_sizes(benchmark::State& state, const Slot& s, double floor_seconds, double seconds) {
    state.counters["container_bytes"] = static_cast<double>(s.container.size());
    state.counters["body_bytes"] = static_cast<double>(s.body.size());
    state.counters["per_floor"] = seconds / static_cast<double>(state.iterations()) / floor_seconds;
}

void run_save(benchmark::State& state, Slot& s) {
    const double floor = seconds_per_call([&] {
        uLongf n = compressBound(static_cast<uLong>(s.body.size()));
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (compress2(out.get(), &n, s.body.data(), static_cast<uLong>(s.body.size()), 3) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.get());
    });
    const zorvane::terminal_ui::Notebook notebook;
    const std::optional<fs::path> dir = save_dir();
    double seconds = 0.0;
    for (auto _ : state) {
        seconds += seconds_of([&] {
            if (persistence::save_session(s.runner, {s.name, dir, notebook, nullptr}).outcome !=
                persistence::SaveOutcome::StoredOnDisk)
                state.SkipWithError("the save was not stored");
        });
    }
    report_sizes(state, s, floor, seconds);
}

// Whole loads from the disk (memory emptied first), then each stage once more on its own.
void run_load(benchmark::State& state, Slot& s, std::int64_t load_at) {
    const double floor = seconds_per_call([&] {
        const auto stream = std::span(s.container).subspan(persistence::kContainerHeaderBytes);
        uLongf n = static_cast<uLongf>(s.body.size());
        uLong in = static_cast<uLong>(stream.size());
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (uncompress2(out.get(), &n, stream.data(), &in) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.get());
    });
    zorvane::terminal_ui::Notebook notebook;
    std::uint64_t next_sequence = 1;
    const std::optional<fs::path> dir = save_dir();
    const zorvane::app::DesktopEnvironment environment{std::nullopt, std::nullopt, std::string("/bench")};
    s.runner.clock = clock_at(load_at);
    double seconds = 0.0;
    std::uint32_t hours = 0;
    for (auto _ : state) {
        s.runner.named_saves.clear();
        seconds += seconds_of([&] {
            const persistence::LoadOutcome out = persistence::load_session(
                s.runner, {s.name, dir, false}, {notebook, next_sequence}, environment);
            if (out.kind != persistence::LoadOutcomeKind::Loaded) state.SkipWithError(out.error.c_str());
            hours = out.offline.hours;
        });
    }
    report_sizes(state, s, floor, seconds);
    state.counters["hours_caught_up"] = hours;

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
    const double placeholder = decoded->session ? seconds_of([&] {
        benchmark::DoNotOptimize(runner::build_spare_world(decoded->world.site.seed));
    })
                                                : 0.0;
    const double frame = seconds_of([&] {
        benchmark::DoNotOptimize(zorvane::app::snapshot_from_world(
            decoded->world, decoded->session ? &*decoded->session : nullptr, 1, {}, nullptr, nullptr));
    });
    // The catch-up alone: the session loaded at its own saved time, then the hours applied.
    s.runner.clock = clock_at(kSavedAt);
    s.runner.named_saves.clear();
    (void)persistence::load_session(s.runner, {s.name, dir, false}, {notebook, next_sequence}, environment);
    const double away_ms = static_cast<double>(load_at - kSavedAt) * 1'000.0;
    const double catch_up = seconds_of([&] { benchmark::DoNotOptimize(s.runner.apply_offline(away_ms)); });
    state.counters["read_ms"] = read * 1e3;
    state.counters["inflate_ms"] = inflate * 1e3;
    state.counters["decode_ms"] = decode * 1e3;
    state.counters["placeholder_ms"] = placeholder * 1e3;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["catch_up_ms"] = catch_up * 1e3;
}

void BM_SaveCommandDefaultWorld(benchmark::State& state) { run_save(state, default_slot()); }
BENCHMARK(BM_SaveCommandDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_SaveCommandFiveColonySite(benchmark::State& state) { run_save(state, site_slot()); }
BENCHMARK(BM_SaveCommandFiveColonySite)->Unit(benchmark::kMillisecond);

void BM_LoadCommandDefaultWorld(benchmark::State& state) { run_load(state, default_slot(), kSavedAt); }
BENCHMARK(BM_LoadCommandDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_LoadCommandFiveColonySite(benchmark::State& state) { run_load(state, site_slot(), kSavedAt); }
BENCHMARK(BM_LoadCommandFiveColonySite)->Unit(benchmark::kMillisecond);

void BM_LoadCommandRealWorldAYearAway(benchmark::State& state) {
    run_load(state, real_slot(), kSavedAt + kHoursAway * 3'600);
}
BENCHMARK(BM_LoadCommandRealWorldAYearAway)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
