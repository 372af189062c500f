// The durable save container of two sessions, written and read against their floors: zlib
// alone at level 3 over the same body (writing), and inflating the same stream into a buffer
// made ready beforehand (reading). Sessions: the default world as NativeRunner::create builds
// it, and a five-colony Sandbox site after ZORVANE_NATIVE_SAVE_BENCH_TICKS runner steps
// (20,000 when unset; building it takes a minute or so). Each case reports the container and
// body sizes, their ratio, per_floor (time over the floor's on the same body), the body's
// bytes per second and peak_MiB, the most heap held at once during one call. BM_Inflate* time
// the container's inflater alone against the same floor, also on a gibibyte of zeros.
#include "bench/alloc_counter.hpp"
#include "app/persistence/native_save.hpp"
#include "app/runner/native_runner.hpp"
#include "terminal_ui/notebook.hpp"
#include "sim/save/buffer.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/zlib_stream.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace persistence = zorvane::app::persistence;
using zorvane::app::runner::NativeRunner;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;

std::uint64_t site_ticks() {
    const char* text = std::getenv("ZORVANE_NATIVE_SAVE_BENCH_TICKS");
    if (text == nullptr || *text == '\0') return 20'000;
    return std::strtoull(text, nullptr, 10);
}

struct Session {
    NativeRunner runner;
    Bytes world_save;
    Bytes notebook;
    std::optional<Bytes> session;
    Bytes container;
    Bytes body;

    [[nodiscard]] persistence::NativeSaveParts parts() const {
        persistence::NativeSaveParts p{1'721'044'800'250, world_save, notebook, std::nullopt, {}};
        if (session) p.ecosystem_session = *session;
        return p;
    }
};

Session gather(NativeRunner runner) {
    Session s{std::move(runner), {}, zorvane::terminal_ui::Notebook{}.encode(), std::nullopt, {}, {}};
    auto world = zorvane::sim::save::try_encode(s.runner.world());
    if (!world) std::abort();
    s.world_save = std::move(*world);
    if (s.runner.session()) {
        auto record = s.runner.session()->encode();
        if (!record) std::abort();
        s.session = std::move(*record);
    }
    auto container = persistence::encode_native_save(s.runner.record(), s.parts());
    if (!container) std::abort();
    s.container = std::move(*container);
    auto save = persistence::decode_native_save(s.container);
    if (!save) std::abort();
    s.body.assign(save->body.view().begin(), save->body.view().end());
    return s;
}

const Session& default_session() {
    static const Session s = gather(NativeRunner::create(kSeed));
    return s;
}

const Session& site_session() {
    static const Session s = [] {
        auto runner = NativeRunner::from_setup(zorvane::sim::ecosystem_test::shared_setup(kSeed, 5));
        if (!runner) std::abort();
        const std::uint64_t steps = site_ticks();
        for (std::uint64_t t = 0; t < steps; ++t) runner->step_run(1, false);
        return gather(std::move(*runner));
    }();
    return s;
}

// Seconds of one call, from a few calls after one to warm up.
template <class F>
double seconds_per_call(F&& f) {
    f();
    constexpr int kCalls = 5;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kCalls;
}

// Both floors write into fresh memory, as the codec must: its output is a new buffer each time.
double compress_floor_seconds(const Bytes& body) {
    return seconds_per_call([&] {
        uLongf n = compressBound(static_cast<uLong>(body.size()));
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (compress2(out.get(), &n, body.data(), static_cast<uLong>(body.size()), 3) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.get());
    });
}

double inflate_floor_seconds(std::span<const std::uint8_t> stream, std::size_t body_size) {
    return seconds_per_call([&] {
        uLongf n = static_cast<uLongf>(body_size);
        uLong in = static_cast<uLong>(stream.size());
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        if (uncompress2(out.get(), &n, stream.data(), &in) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.get());
    });
}

std::span<const std::uint8_t> stream_of(const Bytes& container) {
    return std::span(container).subspan(persistence::kContainerHeaderBytes);
}

void report(
    benchmark::State& state, const Session& s, double floor_seconds, double seconds, std::uint64_t peak) {
    state.counters["container_bytes"] = static_cast<double>(s.container.size());
    state.counters["body_bytes"] = static_cast<double>(s.body.size());
    state.counters["ratio"] = static_cast<double>(s.body.size()) / static_cast<double>(s.container.size());
    state.counters["per_floor"] = seconds / static_cast<double>(state.iterations()) / floor_seconds;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.body.size()));
}

void run_encode(benchmark::State& state, const Session& s) {
    const double floor = compress_floor_seconds(s.body);
    const persistence::NativeSaveParts parts = s.parts();
    std::uint64_t peak = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::live_bytes();
        zorvane::bench::reset_peak_bytes();
        const auto t0 = std::chrono::steady_clock::now();
        auto bytes = persistence::encode_native_save(s.runner.record(), parts);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, zorvane::bench::peak_bytes() - before);
        if (!bytes || *bytes != s.container) state.SkipWithError("the container changed");
        benchmark::DoNotOptimize(bytes);
    }
    report(state, s, floor, seconds, peak);
}

void run_decode(benchmark::State& state, const Session& s) {
    const double floor = inflate_floor_seconds(stream_of(s.container), s.body.size());
    std::uint64_t peak = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::live_bytes();
        zorvane::bench::reset_peak_bytes();
        const auto t0 = std::chrono::steady_clock::now();
        auto save = persistence::decode_native_save(s.container);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, zorvane::bench::peak_bytes() - before);
        if (!save) state.SkipWithError(save.error().c_str());
        benchmark::DoNotOptimize(save);
    }
    report(state, s, floor, seconds, peak);
}

// The container's inflater alone, as a load runs it, on a stream of `body_size` bytes.
void run_inflate(benchmark::State& state, std::span<const std::uint8_t> stream, std::size_t body_size) {
    const double floor = inflate_floor_seconds(stream, body_size);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto body = zorvane::core::inflate_at_most(stream, std::uint64_t{body_size} + 1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!body || body->bytes.size != body_size || !body->ended) state.SkipWithError("the body changed");
        benchmark::DoNotOptimize(body);
    }
    state.counters["per_floor"] = seconds / static_cast<double>(state.iterations()) / floor;
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body_size));
}

// A body of zeros the size of the largest a container may declare, from a stream of about a
// mebibyte: the slowest inflating there is, byte for byte, and what a hostile file asks for.
const Bytes& gibibyte_of_zeros() {
    static const Bytes container = [] {
        constexpr std::uint64_t kSize = std::uint64_t{1} << 30;
        Bytes out(persistence::kContainerHeaderBytes);
        z_stream z{};
        if (deflateInit(&z, 9) != Z_OK) std::abort();
        const Bytes chunk(std::size_t{1} << 20, 0);
        Bytes room(std::size_t{1} << 16);
        for (std::uint64_t left = kSize; left > 0;) {
            left -= chunk.size();
            z.next_in = const_cast<Bytef*>(chunk.data());
            z.avail_in = static_cast<uInt>(chunk.size());
            do {
                z.next_out = room.data();
                z.avail_out = static_cast<uInt>(room.size());
                if (deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) std::abort();
                out.insert(out.end(), room.data(), room.data() + (room.size() - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return out;
    }();
    return container;
}

void BM_InflateDefaultWorld(benchmark::State& state) {
    run_inflate(state, stream_of(default_session().container), default_session().body.size());
}
BENCHMARK(BM_InflateDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_InflateFiveColonySite(benchmark::State& state) {
    run_inflate(state, stream_of(site_session().container), site_session().body.size());
}
BENCHMARK(BM_InflateFiveColonySite)->Unit(benchmark::kMillisecond);

void BM_InflateGibibyteOfZeros(benchmark::State& state) {
    run_inflate(state, stream_of(gibibyte_of_zeros()), std::size_t{1} << 30);
}
BENCHMARK(BM_InflateGibibyteOfZeros)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeSaveEncodeDefaultWorld(benchmark::State& state) { run_encode(state, default_session()); }
BENCHMARK(BM_NativeSaveEncodeDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_NativeSaveDecodeDefaultWorld(benchmark::State& state) { run_decode(state, default_session()); }
BENCHMARK(BM_NativeSaveDecodeDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_NativeSaveEncodeFiveColonySite(benchmark::State& state) { run_encode(state, site_session()); }
BENCHMARK(BM_NativeSaveEncodeFiveColonySite)->Unit(benchmark::kMillisecond);

void BM_NativeSaveDecodeFiveColonySite(benchmark::State& state) { run_decode(state, site_session()); }
BENCHMARK(BM_NativeSaveDecodeFiveColonySite)->Unit(benchmark::kMillisecond);

}  // namespace
