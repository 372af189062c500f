// The save buffer of an aged default world: encoding, decoding the body with
// every check, and the whole decode that rebuilds the World, each against its
// floor, copying a buffer of the same length. Report each case's time /
// BM_SaveFloorCopyBuffer. The world is ZORVANE_SAVE_BENCH_DAYS simulated days old
// (14 when unset); building it takes about a minute and a half.
#include "sim/save/buffer.hpp"
#include "sim/world/world.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zorvane::sim::ColonyId;
using zorvane::sim::SpeciesId;
using zorvane::sim::World;
namespace save = zorvane::sim::save;

constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;
constexpr std::uint64_t kUnitsPerDay = 14'400;

std::uint64_t bench_days() {
    const char* text = std::getenv("ZORVANE_SAVE_BENCH_DAYS");
    if (text == nullptr || *text == '\0') return 14;
    return std::strtoull(text, nullptr, 10);
}

const World& aged_world() {
    static const World w = [] {
        World world = World::new_populated_for_species_and_colony(kSeed, SpeciesId::LasiusNiger, ColonyId{1});
        const std::uint64_t ticks = bench_days() * kUnitsPerDay * world.site.unit_ticks();
        for (std::uint64_t t = 0; t < ticks; ++t) world.tick_with_scope(true, true);
        return world;
    }();
    return w;
}

const std::vector<std::uint8_t>& aged_buffer() {
    static const std::vector<std::uint8_t> bytes = [] {
        auto encoded = save::try_encode(aged_world());
        if (!encoded) std::abort();
        return std::move(*encoded);
    }();
    return bytes;
}

void describe(benchmark::State& state) {
    const World& w = aged_world();
    state.counters["ants"] = static_cast<double>(w.ants.size());
    state.counters["brood"] = static_cast<double>(w.brood.size());
    state.counters["buffer_MiB"] = static_cast<double>(aged_buffer().size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(aged_buffer().size()));
}

// The floor: the least work any codec of this buffer does, moving its bytes once.
void BM_SaveFloorCopyBuffer(benchmark::State& state) {
    const std::vector<std::uint8_t>& src = aged_buffer();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    describe(state);
}
BENCHMARK(BM_SaveFloorCopyBuffer)->Unit(benchmark::kMillisecond);

void BM_SaveEncode(benchmark::State& state) {
    const World& w = aged_world();
    for (auto _ : state) {
        auto bytes = save::try_encode(w);
        benchmark::DoNotOptimize(bytes);
    }
    describe(state);
}
BENCHMARK(BM_SaveEncode)->Unit(benchmark::kMillisecond);

// Header, body and every check: what a refused buffer costs at most.
void BM_SaveDecodeChecked(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = aged_buffer();
    for (auto _ : state) {
        auto checked = save::decode_checked(bytes);
        if (!checked) state.SkipWithError(checked.error().c_str());
        benchmark::DoNotOptimize(checked);
    }
    describe(state);
}
BENCHMARK(BM_SaveDecodeChecked)->Unit(benchmark::kMillisecond);

// The whole load: the checks above, then what the body does not carry rebuilt:
// navigation, the scent parameters, the derived counts.
void BM_SaveDecode(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = aged_buffer();
    for (auto _ : state) {
        auto world = save::decode(bytes);
        if (!world) state.SkipWithError(world.error().c_str());
        benchmark::DoNotOptimize(world);
    }
    describe(state);
}
BENCHMARK(BM_SaveDecode)->Unit(benchmark::kMillisecond);

}  // namespace
