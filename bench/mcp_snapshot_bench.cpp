// The snapshot tool's answer at its cap, 512 ants, on the five-colony site of
// five_colony_frame.hpp: the view built from the frame and written as the pretty text a tool
// result carries, against its floor measured in the same run: every number the 512 ant objects
// hold written as text into one reserved buffer, the least any answer with those values must do.
// BM_SnapshotAnswer512 reports answer_per_floor, answer_bytes, ants and allocs_per_answer;
// BM_SnapshotView512 the view alone, without writing it.
#include "bench/alloc_counter.hpp"
#include "bench/five_colony_frame.hpp"
#include "mcp/server/answers.hpp"
#include "mcp/tools/snapshot_view.hpp"
#include "mcp/tools/status_view.hpp"
#include "app/json/json.hpp"
#include "app/runner/colony_records.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/world/setup.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

using zorvane::bench::five_colony_frame;
using zorvane::protocol::FrameSnapshot;

constexpr std::uint64_t kMaxAnts = 512;

// What the live runner adds to the frame: five colonies, the first active.
zorvane::mcp::StatusInputs five_colony_inputs() {
    zorvane::mcp::StatusInputs in;
    in.seed = 42;
    in.mode = zorvane::sim::WorldMode::Sandbox;
    in.active_colony = 1;
    for (std::uint32_t id = 1; id <= 5; ++id) {
        zorvane::app::runner::ColonyRecordView row;
        row.label = "Colony " + std::to_string(id);
        row.seed = 42 + id;
        row.id = id;
        row.active = id == 1;
        in.colonies.push_back(std::move(row));
    }
    in.state_hash = 0x0123'4567'89ab'cdefULL;
    return in;
}

// The numbers of the 512 ant objects, each written once as text.
struct Floor {
    const FrameSnapshot* frame;
    std::string out;

    std::size_t run() {
        out.clear();
        char buf[32];
        const auto put = [&](auto v) {
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            out.append(buf, r.ptr);
            out.push_back(',');
        };
        for (const auto& a : frame->ants) {
            for (const float v : {a.position_px.x, a.position_px.y, a.energy, a.health, a.immune_reserve,
                     a.bioburden, a.hydration, a.boldness}) {
                put(static_cast<double>(v));
            }
            for (const std::uint32_t v : {a.id.index, a.id.generation, a.age_ticks, a.lifespan_ticks,
                     a.starving_ticks, a.dehydrated_ticks, a.rest_ticks_left, a.lineage_id, a.colony_id,
                     a.food_hint_ticks, a.water_hint_ticks, std::uint32_t{a.crop}}) {
                put(v);
            }
        }
        return out.size();
    }
};

double floor_seconds(const FrameSnapshot& frame) {
    Floor f{&frame, {}};
    f.out.reserve(std::size_t{1} << 20);
    for (int i = 0; i < 50; ++i) benchmark::DoNotOptimize(f.run());
    constexpr int kRuns = 500;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(f.run());
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kRuns;
}

void BM_SnapshotAnswerFloor512(benchmark::State& state) {
    Floor f{&five_colony_frame(), {}};
    f.out.reserve(std::size_t{1} << 20);
    for (auto _ : state) benchmark::DoNotOptimize(f.run());
    state.counters["ants"] = static_cast<double>(f.frame->ants.size());
}
BENCHMARK(BM_SnapshotAnswerFloor512)->Unit(benchmark::kMicrosecond);

void BM_SnapshotAnswer512(benchmark::State& state) {
    const FrameSnapshot& frame = five_colony_frame();
    const zorvane::mcp::StatusInputs inputs = five_colony_inputs();
    const double floor = floor_seconds(frame);
    std::uint64_t made = 0;
    std::size_t bytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::uint64_t before = zorvane::bench::allocations();
        const zorvane::app::Json result =
            zorvane::mcp::tool_result(zorvane::mcp::snapshot_view(frame, kMaxAnts, inputs));
        made += zorvane::bench::allocations() - before;
        const auto& text = result["content"][0]["text"].get_ref<const std::string&>();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto answers = static_cast<double>(state.iterations());
    state.counters["answer_per_floor"] = std::chrono::duration<double>(t1 - t0).count() / answers / floor;
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.counters["ants"] = static_cast<double>(frame.ants.size());
    state.counters["allocs_per_answer"] = static_cast<double>(made) / answers;
}
BENCHMARK(BM_SnapshotAnswer512)->Unit(benchmark::kMicrosecond);

void BM_SnapshotView512(benchmark::State& state) {
    const FrameSnapshot& frame = five_colony_frame();
    const zorvane::mcp::StatusInputs inputs = five_colony_inputs();
    for (auto _ : state) {
        const zorvane::app::Json answer = zorvane::mcp::snapshot_view(frame, kMaxAnts, inputs);
        benchmark::DoNotOptimize(answer.size());
    }
}
BENCHMARK(BM_SnapshotView512)->Unit(benchmark::kMicrosecond);

}  // namespace
