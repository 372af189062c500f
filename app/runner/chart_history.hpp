#pragma once
// A colony's chart history: colony measures sampled from published frames every 600
// world ticks, kept per hour and rolled up into day and month means for the charts.
//   history.record(sample_from_frame(*frame));  auto bytes = core::encode_bytes(history);
// The series are bounded rings that drop their oldest samples; a decoded history must
// pass validate() before it replaces a live one.
#include "protocol/frame_snapshot.hpp"
#include "core/encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvane::app {
struct ChartReading;
}  // namespace zorvane::app

namespace zorvane::app::runner {

// One point of every chart series; percentages are whole percent.
struct ColonySample {
    std::uint64_t tick = 0;
    std::uint32_t population = 0;
    std::uint32_t granary = 0;
    std::uint32_t eggs = 0;
    std::uint32_t larvae = 0;
    std::uint32_t pupae = 0;
    std::uint32_t infected = 0;
    std::uint32_t predators = 0;
    std::uint32_t energy = 0;
    std::uint32_t health = 0;
    std::uint32_t hydration = 0;
    std::uint32_t nest_moisture = 0;
    std::uint32_t distance = 0;  // tiles walked by the colony's ants, cumulative
    friend constexpr bool operator==(const ColonySample&, const ColonySample&) = default;
};
// Also the saved order: each field as a varint.
template <core::RecordOf<ColonySample> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tick, population, granary, eggs, larvae, pupae, infected, predators, energy, health, hydration,
        nest_moisture, distance] = r;
    v(tick);
    v(population);
    v(granary);
    v(eggs);
    v(larvae);
    v(pupae);
    v(infected);
    v(predators);
    v(energy);
    v(health);
    v(hydration);
    v(nest_moisture);
    v(distance);
}

inline constexpr std::size_t kHourSamples = 240;
inline constexpr std::size_t kDaySamples = 360;
inline constexpr std::size_t kMonthSamples = 120;
inline constexpr std::size_t kHoursPerDay = 24;
inline constexpr std::size_t kDaysPerMonth = 30;
// World ticks between two samples.
inline constexpr std::uint64_t kSampleInterval = 600;

struct ColonyHistory {
    std::deque<ColonySample> hours;
    std::deque<ColonySample> days;
    std::deque<ColonySample> months;
    std::vector<ColonySample> pending_day;    // hour samples not yet in a day
    std::vector<ColonySample> pending_month;  // day samples not yet in a month

    // Appends an hour sample and rolls complete days and months up.
    void record(const ColonySample& sample);

    // The first rule a decoded history breaks, as plain English.
    [[nodiscard]] std::expected<void, std::string> validate() const;

    friend bool operator==(const ColonyHistory&, const ColonyHistory&) = default;
};

// Each series as a count and its samples, oldest first, in member order. Decoding
// checks the form only: run validate() on the result.
void write_value(core::Writer& w, const ColonyHistory& history);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, ColonyHistory& history);

// The mean of a run: tick and distance of its last sample, every other field the
// 64-bit sum divided by the count, truncated. None for an empty run.
[[nodiscard]] std::optional<ColonySample> mean_sample(std::span<const ColonySample> samples);

// The sample a published frame gives.
[[nodiscard]] ColonySample sample_from_frame(const protocol::FrameSnapshot& frame);
// The same from what a frame's sample reads (app::chart_reading of a frame or of the world).
[[nodiscard]] ColonySample sample_from_reading(const ChartReading& reading);

}  // namespace zorvane::app::runner
