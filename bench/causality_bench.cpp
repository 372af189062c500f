// The causal ledger: recording 100,000 audits as the runner writes them, and why
// over a 50,000-record ledger, each beside its floor.
//   Recording's floor stores the same drafts and archives them (encode, then
//   compress 4,096 records to a block at level 1): the work every durable record
//   forces. It reports records per second (items), compressed bytes per record and
//   its time over the floor's (record_per_floor).
//   Why's floor, for a subject whose only record is the oldest, inflates every
//   archive block once and compares the ring's subjects (why_per_floor).
#include "bench/floors.hpp"
#include "causality/ledger.hpp"
#include "protocol/entity_ref.hpp"
#include "core/encoding.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

namespace causality = zorvane::causality;
using causality::AuditDraft;
using causality::CausalId;
using causality::CausalLedger;
using zorvane::protocol::EntityKind;
using zorvane::protocol::EntityRef;

constexpr std::size_t kAudits = 100'000;
constexpr std::size_t kWhyLedgerRecords = 50'000;
constexpr std::uint64_t kAnts = 400;

// A transition audit as the runner files it: one cause (the subject's previous
// record), the simulation component, two factors and a field.
std::vector<AuditDraft> runner_drafts(std::size_t count) {
    std::vector<AuditDraft> drafts;
    drafts.reserve(count);
    std::vector<std::uint64_t> last(kAnts, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t ant = (i * 7919) % kAnts;
        AuditDraft d;
        d.tick = i / 8;
        d.subject = EntityRef{EntityKind::Ant, ant + (std::uint64_t{1} << 32)};
        d.outcome = causality::Outcome::TaskChanged;
        d.factors = {{"energy", 0.25f + static_cast<float>(i % 50) * 0.01f, 0.3f, 0.6f},
            {"task.forage->idle", 1.0f, std::nullopt, 1.0f}};
        if (last[ant] != 0) d.causes = {CausalId{last[ant]}};
        d.components = {causality::subsystem_component("simulation")};
        d.origin = causality::AuditOrigin::Simulation;
        d.code = "simulation.transition.task";
        d.fields = {{"tile", causality::AuditValue::u64(100'000 + i % 3'000)}};
        drafts.push_back(std::move(d));
        last[ant] = i + 1;
    }
    return drafts;
}

const std::vector<AuditDraft>& audit_drafts() {
    static const std::vector<AuditDraft> drafts = runner_drafts(kAudits);
    return drafts;
}

// Stores each draft and archives it as the ledger must, without normalising,
// numbering, mapping or evicting anything.
struct RecordFloor {
    std::vector<AuditDraft> input;
    std::deque<AuditDraft> stored;
    std::vector<std::uint8_t> compressed;

    void reset() {
        input = audit_drafts();
        stored.clear();
    }

    std::uint64_t run() {
        std::uint64_t total = 0;
        zorvane::core::Writer block;
        std::size_t in_block = 0;
        for (AuditDraft& d : input) {
            zorvane::core::write(block, d.subject);
            zorvane::core::write(block, d.factors);
            zorvane::core::write(block, d.causes);
            zorvane::core::write(block, d.components);
            zorvane::core::write(block, d.code);
            zorvane::core::write(block, d.fields);
            stored.push_back(std::move(d));
            if (++in_block == causality::kArchiveBlockRecords) {
                total += compress(block.bytes());
                block = zorvane::core::Writer{};
                in_block = 0;
            }
        }
        if (in_block != 0) total += compress(block.bytes());
        return total;
    }

    std::uint64_t compress(const std::vector<std::uint8_t>& raw) {
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        compressed.resize(size);
        compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
            causality::kArchiveCompressionLevel);
        return size;
    }
};

// One timed pass of the floor on fresh input, for the ratio.
struct RecordFloorPass {
    RecordFloor floor;
    double seconds = 0;

    std::uint64_t run() {
        floor.reset();
        const auto t0 = std::chrono::steady_clock::now();
        const std::uint64_t out = floor.run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return out;
    }
};

double record_floor_seconds() {
    RecordFloorPass pass;
    for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(pass.run());
    pass.seconds = 0;
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(pass.run());
    return pass.seconds / kRuns;
}

void BM_CausalRecordAudits(benchmark::State& state) {
    const double floor = record_floor_seconds();
    double seconds = 0;
    std::uint64_t compressed_bytes = 0;
    std::uint64_t archived = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AuditDraft> drafts = audit_drafts();
        CausalLedger ledger;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (AuditDraft& d : drafts) benchmark::DoNotOptimize(ledger.record_audit(std::move(d)));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        compressed_bytes = 0;
        for (const causality::ArchivedBlock& b : ledger.archive().blocks)
            compressed_bytes += b.compressed.size();
        archived = ledger.archived_count();
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudits));
    state.counters["bytes_per_record"] =
        static_cast<double>(compressed_bytes) / static_cast<double>(archived);
    state.counters["record_per_floor"] = seconds / iterations / floor;
}
BENCHMARK(BM_CausalRecordAudits)->Unit(benchmark::kMillisecond);

void BM_CausalRecordFloor(benchmark::State& state) {
    RecordFloor floor;
    for (auto _ : state) {
        state.PauseTiming();
        floor.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(floor.run());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAudits));
}
BENCHMARK(BM_CausalRecordFloor)->Unit(benchmark::kMillisecond);

// 50,000 runner audits, with the oldest record the only one about its subject.
const CausalLedger& why_ledger() {
    static const CausalLedger ledger = [] {
        CausalLedger l;
        AuditDraft lone;
        lone.subject = EntityRef{EntityKind::Colony, 99};
        lone.outcome = causality::Outcome::ColonyMilestone;
        lone.origin = causality::AuditOrigin::Simulation;
        lone.code = "simulation.event.milestone";
        (void)l.record_audit(std::move(lone));
        for (AuditDraft& d : runner_drafts(kWhyLedgerRecords - 1)) (void)l.record_audit(std::move(d));
        return l;
    }();
    return ledger;
}

// Inflates every block and compares every ring record's subject: what a why
// that has to reach the oldest record cannot avoid.
struct WhyFloor {
    const CausalLedger* ledger;
    std::vector<std::uint8_t> raw;

    std::uint64_t run() {
        std::uint64_t seen = 0;
        for (const causality::ArchivedBlock& b : ledger->archive().blocks) {
            raw.resize(static_cast<std::size_t>(b.raw_len));
            uLongf size = static_cast<uLongf>(raw.size());
            uncompress(raw.data(), &size, b.compressed.data(), static_cast<uLong>(b.compressed.size()));
            seen += size;
        }
        const EntityRef wanted{EntityKind::Colony, 99};
        for (const causality::CausalRecord& r : ledger->durable()) seen += r.subject == wanted ? 1 : 0;
        return seen;
    }
};

void BM_CausalWhyOldest(benchmark::State& state) {
    const CausalLedger& ledger = why_ledger();
    WhyFloor floor{&ledger, {}};
    const double floor_seconds = zorvane::bench::seconds_per_run(floor, 2, 20);
    const causality::WhyQuery query{{EntityKind::Colony, 99}, ~std::uint64_t{0}, causality::kNoOutcomeFilter};
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto answer = ledger.why(query);
        if (!answer) state.SkipWithError("the oldest record was not found");
        benchmark::DoNotOptimize(answer);
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.counters["records"] = static_cast<double>(kWhyLedgerRecords);
    state.counters["why_per_floor"] = std::chrono::duration<double>(t1 - t0).count() /
                                      static_cast<double>(state.iterations()) / floor_seconds;
}
BENCHMARK(BM_CausalWhyOldest)->Unit(benchmark::kMillisecond);

// The common question: an ant's latest transition, found among the newest records.
void BM_CausalWhyRecent(benchmark::State& state) {
    const CausalLedger& ledger = why_ledger();
    const causality::WhyQuery query{
        {EntityKind::Ant, 17 + (std::uint64_t{1} << 32)}, ~std::uint64_t{0}, causality::kNoOutcomeFilter};
    for (auto _ : state) {
        auto answer = ledger.why(query);
        if (!answer) state.SkipWithError("no record of the ant");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_CausalWhyRecent)->Unit(benchmark::kMicrosecond);

void BM_CausalWhyFloor(benchmark::State& state) {
    WhyFloor floor{&why_ledger(), {}};
    for (auto _ : state) benchmark::DoNotOptimize(floor.run());
}
BENCHMARK(BM_CausalWhyFloor)->Unit(benchmark::kMillisecond);

}  // namespace
