// Query cards on the five-colony site of five_colony_frame.hpp (512 ants), against their floor: one
// pass over the frame's ant views reading energy and health, the least a filter and a sort by health over
// them must touch. Cases: `query ants where energy < 50% | sort health` (rows) and `query ants | group
// lineage` (grouped counts). Each reports card_per_floor (its time over the floor's), the card's bytes
// (title, body and canonical text), the ants of the frame and heap allocations per card.
#include "bench/alloc_counter.hpp"
#include "bench/five_colony_frame.hpp"
#include "app/localisation/localiser.hpp"
#include "app/terminal/card_context.hpp"
#include "app/terminal/query_card.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"
#include "protocol/frame_snapshot.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using zorvane::bench::five_colony_frame;
using zorvane::protocol::FrameSnapshot;

// The ant views read once: energy and health folded, as the filter and sort must read them.
struct Floor {
    const FrameSnapshot* frame;

    float run() const {
        float folded = 0.0f;
        for (const auto& a : frame->ants) folded += a.energy + a.health;
        return folded;
    }
};

double floor_seconds(const FrameSnapshot& frame) {
    const Floor f{&frame};
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(f.run());
    constexpr int kRuns = 2'000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(f.run());
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kRuns;
}

void run_query(benchmark::State& state, std::string_view line) {
    const FrameSnapshot& frame = five_colony_frame();
    const auto parsed = zorvane::command::parse(line);
    if (!parsed) {
        state.SkipWithError("the query does not parse");
        return;
    }
    const auto& query = std::get<zorvane::command::Command::Query>(parsed->form);
    const zorvane::app::terminal::CardContext ctx{
        frame, zorvane::app::localisation::embedded_en_gb_localiser(), nullptr, frame.tick, 1, std::nullopt};
    const double floor = floor_seconds(frame);
    std::uint64_t made = 0;
    std::size_t bytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::allocations();
        const zorvane::terminal_ui::ResultCard card = zorvane::app::terminal::query_card(query, ctx);
        made += zorvane::bench::allocations() - before;
        bytes = card.title.size() + card.body.size() + card.canonical.value_or("").size();
        benchmark::DoNotOptimize(card.body.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto cards = static_cast<double>(state.iterations());
    state.counters["card_per_floor"] = std::chrono::duration<double>(t1 - t0).count() / cards / floor;
    state.counters["card_bytes"] = static_cast<double>(bytes);
    state.counters["ants"] = static_cast<double>(frame.ants.size());
    state.counters["allocs_per_card"] = static_cast<double>(made) / cards;
}

void BM_QueryFloorFiveColonies(benchmark::State& state) {
    const Floor f{&five_colony_frame()};
    for (auto _ : state) benchmark::DoNotOptimize(f.run());
    state.counters["ants"] = static_cast<double>(f.frame->ants.size());
}
BENCHMARK(BM_QueryFloorFiveColonies)->Unit(benchmark::kMicrosecond);

void BM_QueryTiredAntsByHealth(benchmark::State& state) {
    run_query(state, "query ants where energy < 50% | sort health");
}
BENCHMARK(BM_QueryTiredAntsByHealth)->Unit(benchmark::kMicrosecond);

void BM_QueryAntsByLineage(benchmark::State& state) { run_query(state, "query ants | group lineage"); }
BENCHMARK(BM_QueryAntsByLineage)->Unit(benchmark::kMicrosecond);

}  // namespace
