// A save container read through a seam index that lies, against its floor: the same container
// read without any index, the stream whole. The slot is large (a ledger of 300,000 records and
// a world buffer of 28 MiB: about 20 MB of stream), and its indexes are
// - EveryByte: a seam at every byte of the stream, about 40 MB of index (the slot, 60 MB);
// - Densest: the most seams a stream may list, as a compressor made them, the last one a byte
//   off, so that every run but the last is read before the index is found out;
// - DensestTrue: the same seams, all true (a stream that honest, and that costly, reads run by
//   run).
// Each reports per_floor (seconds over the floor's, the two read in turns) and peak_per_floor
// (the most heap held at once during a read over the floor's), the slot's bytes and the seams
// listed. The benchmark's own time counts both reads.
#include "bench/alloc_counter.hpp"
#include "app/persistence/native_save.hpp"
#include "app/persistence/seam_index.hpp"
#include "causality/ledger.hpp"
#include "protocol/entity_ref.hpp"
#include "core/encoding.hpp"
#include "core/little_endian.hpp"
#include "core/random.hpp"
#include "core/zlib_stream.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

namespace {

namespace persistence = zorvane::app::persistence;
namespace causality = zorvane::causality;
namespace core = zorvane::core;
using Bytes = std::vector<std::uint8_t>;

constexpr int kLedgerRecords = 300'000;
constexpr std::size_t kWorldBytes = std::size_t{28} << 20;

// Bytes of about four bits each: they shrink by half, as a busy site's buffers do.
Bytes world_bytes() {
    core::SplitMix64 rng{0x5EA3};
    Bytes out(kWorldBytes);
    for (std::size_t i = 0; i < out.size(); i += 8) {
        const std::uint64_t v = rng.next();
        for (std::size_t k = 0; k < 8 && i + k < out.size(); ++k)
            out[i + k] = static_cast<std::uint8_t>((v >> (8 * k)) & 0x0F);
    }
    return out;
}

causality::CausalLedger long_ledger() {
    causality::CausalLedger ledger(2'048);
    for (int i = 0; i < kLedgerRecords; ++i) {
        causality::AuditDraft d;
        d.tick = static_cast<std::uint64_t>(i);
        d.subject = {zorvane::protocol::EntityKind::Ant, static_cast<std::uint64_t>(i % 97)};
        d.outcome = causality::Outcome::TaskChanged;
        d.origin = causality::AuditOrigin::Simulation;
        d.code = "simulation.transition.task";
        d.fields = {{"step", causality::AuditValue::u64(static_cast<std::uint64_t>(i) * 7'919)}};
        (void)ledger.record_audit(std::move(d));
    }
    return ledger;
}

struct Slot {
    Bytes honest;  // as a save writes it, its index true
    Bytes bare;    // the same stream without an index
    std::uint64_t declared = 0;
};

const Slot& large_slot() {
    static const Slot s = [] {
        const Bytes world = world_bytes();
        persistence::NativeSaveEnvelope e;
        e.world_save = world;
        e.causal_ledger = long_ledger();
        Slot out;
        auto bytes = persistence::encode_native_save(e);
        if (!bytes) std::abort();
        out.honest = std::move(*bytes);
        const auto index = persistence::find_seam_index(out.honest);
        if (!index) std::abort();
        out.bare.assign(out.honest.begin(),
            out.honest.begin() +
                static_cast<std::ptrdiff_t>(persistence::kContainerHeaderBytes + index->stream.size()));
        out.declared = core::load_le<std::uint64_t>(out.honest.data() + 8);
        return out;
    }();
    return s;
}

// An index as a save lays it out behind the stream of `bare`, from seams given one at a time.
template <class Seams>
Bytes with_index(const Bytes& bare, std::uint64_t count, Seams&& seam_at) {
    const std::uint64_t stream_length = bare.size() - persistence::kContainerHeaderBytes;
    core::Writer w;
    w.write_u64(1);
    w.write_u64(stream_length);
    w.write_count(count);
    core::StreamSeam previous{};
    for (std::uint64_t i = 0; i < count; ++i) {
        const core::StreamSeam seam = seam_at(i);
        w.write_u64(seam.stream_offset - previous.stream_offset);
        w.write_u64(seam.raw_offset - previous.raw_offset);
        previous = seam;
    }
    Bytes out = bare;
    const Bytes& payload = w.bytes();
    out.insert(out.end(), payload.begin(), payload.end());
    std::array<std::uint8_t, 8> tail{0, 0, 0, 0, 'Z', 'V', 'S', 'I'};
    core::store_le(tail.data(), static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A seam at every byte of the deflate data, the raw offsets spread evenly over the body.
const Bytes& every_byte() {
    static const Bytes out = [] {
        const Slot& s = large_slot();
        const std::uint64_t count = s.bare.size() - persistence::kContainerHeaderBytes - 6;
        return with_index(s.bare, count, [&](std::uint64_t i) {
            return core::StreamSeam{2 + i, i == 0 ? 0 : s.declared / count * i};
        });
    }();
    return out;
}

// The body compressed again with seams as close as a stream may list them.
struct Dense {
    Bytes bare;
    std::vector<core::StreamSeam> seams;
};

const Dense& densest() {
    static const Dense out = [] {
        const Slot& s = large_slot();
        const auto save = persistence::decode_native_save(s.honest);
        if (!save) std::abort();
        const std::span<const std::uint8_t> body = save->body.view();
        const std::uint64_t stream = s.bare.size() - persistence::kContainerHeaderBytes;
        // Raw bytes between seams for about the densest spacing, then a little wider until
        // the listing fits.
        std::uint64_t every = body.size() * core::kStreamBytesPerSeam / stream;
        for (;; every += every / 64 + 1) {
            core::ZlibCompressor z(persistence::kContainerCompressionLevel,
                Bytes(s.honest.begin(), s.honest.begin() + persistence::kContainerHeaderBytes), every);
            if (!z.write_all(body)) std::abort();
            std::vector<core::StreamSeam> seams = z.seams();
            auto bytes = std::move(z).finish();
            if (!bytes) std::abort();
            if (seams.size() <= core::max_seams(bytes->size() - persistence::kContainerHeaderBytes))
                return Dense{std::move(*bytes), std::move(seams)};
        }
    }();
    return out;
}

const Bytes& densest_wrong() {
    static const Bytes out = [] {
        const Dense& d = densest();
        return with_index(d.bare, d.seams.size(), [&](std::uint64_t i) {
            core::StreamSeam seam = d.seams[static_cast<std::size_t>(i)];
            if (i + 1 == d.seams.size()) ++seam.raw_offset;
            return seam;
        });
    }();
    return out;
}

const Bytes& densest_true() {
    static const Bytes out = [] {
        const Dense& d = densest();
        return with_index(
            d.bare, d.seams.size(), [&](std::uint64_t i) { return d.seams[static_cast<std::size_t>(i)]; });
    }();
    return out;
}

struct Read {
    double seconds = 0.0;
    std::uint64_t peak = 0;
};

// One read of the container: its time and the most heap it held at once.
Read read_once(const Bytes& container) {
    const std::uint64_t before = zorvane::bench::live_bytes();
    zorvane::bench::reset_peak_bytes();
    const auto t0 = std::chrono::steady_clock::now();
    auto save = persistence::decode_native_save(container);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!save) std::abort();
    benchmark::DoNotOptimize(save);
    return {seconds, zorvane::bench::peak_bytes() - before};
}

// Reads of the container and of its floor taken in turns, after one of each to warm up, so that
// both meet the same load on a shared machine.
void run(benchmark::State& state, const Bytes& container, const Bytes& bare, std::uint64_t seams) {
    (void)read_once(bare);
    (void)read_once(container);
    Read floor;
    Read subject;
    for (auto _ : state) {
        const Read f = read_once(bare);
        const Read r = read_once(container);
        floor.seconds += f.seconds;
        floor.peak = std::max(floor.peak, f.peak);
        subject.seconds += r.seconds;
        subject.peak = std::max(subject.peak, r.peak);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["per_floor"] = subject.seconds / floor.seconds;
    state.counters["peak_per_floor"] = static_cast<double>(subject.peak) / static_cast<double>(floor.peak);
    state.counters["floor_ms"] = floor.seconds / n * 1e3;
    state.counters["peak_MiB"] = static_cast<double>(subject.peak) / (1024.0 * 1024.0);
    state.counters["slot_MB"] = static_cast<double>(container.size()) / 1e6;
    state.counters["seams"] = static_cast<double>(seams);
}

void BM_SeamIndexEveryByte(benchmark::State& state) {
    const Slot& s = large_slot();
    run(state, every_byte(), s.bare, s.bare.size() - persistence::kContainerHeaderBytes - 6);
}
BENCHMARK(BM_SeamIndexEveryByte)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SeamIndexDensest(benchmark::State& state) {
    run(state, densest_wrong(), densest().bare, densest().seams.size());
}
BENCHMARK(BM_SeamIndexDensest)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SeamIndexDensestTrue(benchmark::State& state) {
    run(state, densest_true(), densest().bare, densest().seams.size());
}
BENCHMARK(BM_SeamIndexDensestTrue)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
