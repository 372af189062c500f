#pragma once
// Test helpers of the runner: a fixed clock, envelopes, the records of a ledger, and
// hand-made frames for the observer recorders.
//   NativeRunner r = runner_test::default_runner();  r.enqueue(runner_test::envelope(1, cmd));
//   auto audits = runner_test::records_with_code(r.record().ledger, code);  // oldest first
// Only for tests and benchmarks.
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/command_records.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_records.hpp"
#include "core/byte_stream.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner::runner_test {

inline constexpr std::uint64_t kSeed = sim::kDefaultWorldSeed;

// 2024-07-15 12:00:00 UTC; every reading of the monotonic clock one microsecond on.
inline std::shared_ptr<const RunnerClock> fixed_clock(
    std::int32_t utc_offset_minutes = 0, RealTime now = {1'721'044'800, 250'000'000}) {
    return std::make_shared<FixedClock>(now, utc_offset_minutes, std::chrono::microseconds{1});
}

// A fresh runner on the default world of the default seed, behind a fixed clock.
inline NativeRunner default_runner() { return NativeRunner::create(kSeed, fixed_clock()); }

inline protocol::CommandEnvelope envelope(std::uint64_t sequence, protocol::TransportCommand command,
    protocol::CommandSource source = protocol::CommandSource::Terminal, std::uint64_t issued_at = 0) {
    return {sequence, issued_at, source, std::move(command)};
}

// Every retained record, in id order.
inline std::vector<causality::CausalRecord> all_records(const causality::CausalLedger& ledger) {
    std::vector<causality::CausalRecord> out;
    causality::CausalRecords reader = ledger.records();
    while (const causality::CausalRecord* r = reader.next()) out.push_back(*r);
    return out;
}

inline std::vector<causality::CausalRecord> records_with_code(
    const causality::CausalLedger& ledger, std::string_view code) {
    std::vector<causality::CausalRecord> out;
    for (causality::CausalRecord& r : all_records(ledger)) {
        if (r.code == code) out.push_back(std::move(r));
    }
    return out;
}

// The newest record of the ledger.
inline causality::CausalRecord newest_record(const causality::CausalLedger& ledger) {
    causality::CausalRecords reader = ledger.records();
    const causality::CausalRecord* r = reader.next_back();
    return r ? *r : causality::CausalRecord{};
}

// The newest record whose code starts with `prefix` ("command." for command audits).
inline causality::CausalRecord newest_with_prefix(
    const causality::CausalLedger& ledger, std::string_view prefix) {
    causality::CausalRecords reader = ledger.records();
    while (const causality::CausalRecord* r = reader.next_back()) {
        if (r->code.starts_with(prefix)) return *r;
    }
    return {};
}

// The saved form of a ledger, for byte comparisons.
inline std::vector<std::uint8_t> saved_bytes(const causality::CausalLedger& ledger) {
    core::VectorByteStream sink;
    if (!ledger.serialize(sink)) return {};
    return sink.bytes();
}

// A frame of 40 × 30 tiles with the given views and planes of one value.
struct FrameBuilder {
    std::vector<protocol::AntView> ants;
    std::vector<protocol::BroodView> brood;
    std::vector<protocol::ItemView> items;
    std::uint64_t tick = 0;
    bool storm_active = false;
    bool thermal_active = false;
    std::uint16_t width = 40;
    std::uint16_t height = 30;
    std::size_t plane_size = 40 * 30;

    [[nodiscard]] protocol::FrameSnapshot build() const {
        protocol::FrameSnapshot f;
        f.tick = tick;
        f.world.width = width;
        f.world.height = height;
        f.storm_active = storm_active;
        f.thermal_active = thermal_active;
        f.weather = protocol::WeatherView::Rain;
        f.surface_temperature_c = 21.5f;
        f.wind = 0.25f;
        f.ants = protocol::SharedSlice<protocol::AntView>::from_vector(ants);
        f.brood = protocol::SharedSlice<protocol::BroodView>::from_vector(brood);
        f.items = protocol::SharedSlice<protocol::ItemView>::from_vector(items);
        const auto plane = [this](float v) {
            return protocol::Plane::from_vector(std::vector<float>(plane_size, v));
        };
        f.fields.oxygen = plane(0.21f);
        f.fields.carbon_dioxide = plane(0.04f);
        f.fields.organic_load = plane(0.5f);
        f.fields.microbial_pressure = plane(0.45f);
        return f;
    }
};

// A healthy ant of a colony at the centre of a tile.
inline protocol::AntView ant_view(
    std::uint32_t colony, protocol::AntId id, std::uint16_t x = 5, std::uint16_t y = 6) {
    protocol::AntView a;
    a.id = id;
    a.colony_id = colony;
    a.position_px = {x * 8.0f + 4.0f, y * 8.0f + 4.0f};
    a.energy = 0.8f;
    a.health = 1.0f;
    a.hydration = 0.9f;
    a.immune_reserve = 0.7f;
    a.boldness = 0.5f;
    return a;
}

// A runner whose observer maps hold nothing, for driving the recorders by hand.
inline NativeRunner empty_observer_runner() {
    NativeRunner r = default_runner();
    RunnerProbe::fill_observer_maps(r, protocol::FrameSnapshot{});
    return r;
}

}  // namespace zorvane::app::runner::runner_test
