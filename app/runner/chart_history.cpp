/*
 * Turns each frame's reading into a ColonySample with whole-number percentages and keeps those
 * samples as chart history. record pushes every sample into the capped hour ring and rolls each 24
 * hours into a day mean and each 30 days into a month mean, each kept in its own capped ring.
 * write_value and read_value store the five series as counted runs in one fixed order. read_value
 * checks only the form, so a caller runs validate before trusting a decoded history.
 */
#include "app/runner/chart_history.hpp"

#include "app/frames/frame_builder.hpp"
#include "app/runner/runner_text.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace zorvane::app::runner {
namespace {

template <class Series>
void push_capped(Series& series, const ColonySample& sample, std::size_t cap) {
    // Pushes first and then trims from the front, so the ring holds the newest `cap` samples;
    // after 241 hour samples the oldest is gone and the second one is at the front.
    series.push_back(sample);
    while (series.size() > cap) series.pop_front();
}

template <class Series>
void write_series(core::Writer& w, const Series& series) {
    // The count goes first so read_series knows how many samples follow; no end marker is written.
    w.write_count(series.size());
    for (const ColonySample& s : series) core::write(w, s);
}

// Reads until the count is met; every sample takes at least 13 bytes, so a hostile
// count runs out of input long before it can take much memory. A list reserves no more
// than the remaining bytes could hold, and at most a mebibyte of samples.
template <class Series>
core::Decoded<void> read_series(core::Reader& r, Series& out) {
    const auto count = r.read_count();
    if (!count) return std::unexpected(count.error());
    Series series;
    // Only the vector series (the two roll-ups) can reserve; the deque rings skip this step, and
    // both kinds grow by push_back.
    if constexpr (requires { series.reserve(std::size_t{}); }) core::reserve_for_count(series, *count, r);
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto sample = core::read_as<ColonySample>(r);
        if (!sample) return std::unexpected(sample.error());
        series.push_back(*sample);
    }
    // The series replaces `out` only once every sample has decoded, so a truncated run leaves
    // `out` as it was.
    out = std::move(series);
    return {};
}

template <class Series>
[[nodiscard]] bool chronological(const Series& series) {
    // Only a strictly older tick after a newer one fails; equal neighbouring ticks count as in
    // order.
    return std::adjacent_find(series.begin(), series.end(),
               [](const ColonySample& a, const ColonySample& b) { return b.tick < a.tick; }) == series.end();
}

// round(m × 100) with m first raised to 0 and anything above 1 giving 100.
[[nodiscard]] std::uint32_t percent_capped_above(float mean) {
    const float m = mean < 0.0f ? 0.0f : mean;
    // A mean above 1 gives 100 without rounding; 0.125 gives round(12.5) = 13, since std::round
    // takes halves away from zero.
    if (m > 1.0f) return 100;
    return core::sat_cast<std::uint32_t>(std::round(m * 100.0f));
}

// round(clamp(v, 0, 1) × 100).
[[nodiscard]] std::uint32_t percent_clamped(float v) {
    return core::sat_cast<std::uint32_t>(std::round(std::min(std::max(v, 0.0f), 1.0f) * 100.0f));
}

}  // namespace

void ColonyHistory::record(const ColonySample& sample) {
    push_capped(hours, sample, kHourSamples);
    pending_day.push_back(sample);
    // A day rolls up only when 24 hour samples are waiting, so pending_day holds at most 23
    // between calls, which is the bound validate checks.
    if (pending_day.size() < kHoursPerDay) return;
    // pending_day cannot be empty here, so the dereference has a value; the day takes its last
    // hour's tick and distance.
    const ColonySample day = *mean_sample(pending_day);
    pending_day.clear();
    push_capped(days, day, kDaySamples);
    pending_month.push_back(day);
    if (pending_month.size() < kDaysPerMonth) return;
    const ColonySample month = *mean_sample(pending_month);
    pending_month.clear();
    push_capped(months, month, kMonthSamples);
}

std::expected<void, std::string> ColonyHistory::validate() const {
    const auto too_long = [](std::string_view series, std::size_t length,
                              std::size_t maximum) -> std::expected<void, std::string> {
        return std::unexpected(
            concat("saved chart ", series, " history has ", length, " samples; maximum is ", maximum));
    };
    // Length rules come before order rules, so a history that breaks both reports its length; each
    // pending limit is one below its roll-up size because record clears the roll-up on reaching 24
    // or 30.
    if (hours.size() > kHourSamples) return too_long("hour", hours.size(), kHourSamples);
    if (days.size() > kDaySamples) return too_long("day", days.size(), kDaySamples);
    if (months.size() > kMonthSamples) return too_long("month", months.size(), kMonthSamples);
    if (pending_day.size() >= kHoursPerDay) {
        return std::unexpected(concat("saved chart day roll-up has ", pending_day.size(),
            " pending samples; maximum is ", kHoursPerDay - 1));
    }
    if (pending_month.size() >= kDaysPerMonth) {
        return std::unexpected(concat("saved chart month roll-up has ", pending_month.size(),
            " pending samples; maximum is ", kDaysPerMonth - 1));
    }
    const auto out_of_order = [](std::string_view series) -> std::expected<void, std::string> {
        return std::unexpected(concat("saved chart ", series, " samples are not in chronological order"));
    };
    if (!chronological(hours)) return out_of_order("hour");
    if (!chronological(days)) return out_of_order("day");
    if (!chronological(months)) return out_of_order("month");
    if (!chronological(pending_day)) return out_of_order("day roll-up");
    if (!chronological(pending_month)) return out_of_order("month roll-up");
    return {};
}

void write_value(core::Writer& w, const ColonyHistory& history) {
    const auto& [hours, days, months, pending_day, pending_month] =
        history;  // a new member stops the build here
    // This order must match read_value: hours, days, months, then the two roll-ups.
    write_series(w, hours);
    write_series(w, days);
    write_series(w, months);
    write_series(w, pending_day);
    write_series(w, pending_month);
}

core::Decoded<void> read_value(core::Reader& r, ColonyHistory& history) {
    // Decodes into a fresh history so that a failure in any series leaves `history` untouched.
    ColonyHistory fresh;
    auto& [hours, days, months, pending_day, pending_month] = fresh;
    if (auto st = read_series(r, hours); !st) return st;
    if (auto st = read_series(r, days); !st) return st;
    if (auto st = read_series(r, months); !st) return st;
    if (auto st = read_series(r, pending_day); !st) return st;
    if (auto st = read_series(r, pending_month); !st) return st;
    history = std::move(fresh);
    return {};
}

std::optional<ColonySample> mean_sample(std::span<const ColonySample> samples) {
    if (samples.empty()) return std::nullopt;
    const auto n = static_cast<std::uint64_t>(samples.size());
    const auto mean = [&](std::uint32_t ColonySample::*field) {
        std::uint64_t sum = 0;
        for (const ColonySample& s : samples) sum += s.*field;
        // The sum is 64-bit, so two samples at the 32-bit maximum average to that maximum instead
        // of a wrapped value; the division truncates, so 3 and 4 give 3.
        return static_cast<std::uint32_t>(sum / n);
    };
    ColonySample out;
    // Tick and distance come from the last sample, not a mean: distance is cumulative, so the
    // newest reading is the run's value.
    out.tick = samples.back().tick;
    out.population = mean(&ColonySample::population);
    out.granary = mean(&ColonySample::granary);
    out.eggs = mean(&ColonySample::eggs);
    out.larvae = mean(&ColonySample::larvae);
    out.pupae = mean(&ColonySample::pupae);
    out.infected = mean(&ColonySample::infected);
    out.predators = mean(&ColonySample::predators);
    out.energy = mean(&ColonySample::energy);
    out.health = mean(&ColonySample::health);
    out.hydration = mean(&ColonySample::hydration);
    out.nest_moisture = mean(&ColonySample::nest_moisture);
    out.distance = samples.back().distance;
    return out;
}

ColonySample sample_from_frame(const protocol::FrameSnapshot& frame) {
    return sample_from_reading(chart_reading(frame));
}

ColonySample sample_from_reading(const ChartReading& r) {
    ColonySample s;
    s.tick = r.tick;
    s.population = r.population;
    s.granary = r.granary;
    s.eggs = r.eggs;
    s.larvae = r.larvae;
    s.pupae = r.pupae;
    s.predators = r.predators;
    s.infected = r.infected;
    // With no ants the three ant percentages stay 0 and nothing divides by zero; otherwise each is
    // the per-ant mean, e.g. energies 0.5 and 1.0 give 75.
    if (r.ants != 0) {
        const auto n = static_cast<float>(r.ants);
        s.energy = percent_capped_above(r.energy / n);
        s.health = percent_capped_above(r.health / n);
        s.hydration = percent_clamped(r.hydration / n);
    }
    // Moisture is clamped, so 1.7 gives 100.
    s.nest_moisture = percent_clamped(r.entrance_moisture);
    // The two distances add with saturation in 64 bits and the total is then capped at the 32-bit
    // maximum, so an overflowing sum reads as that maximum.
    const std::uint64_t walked = core::sat_add(r.worker_distance, r.queen_distance);
    s.distance = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(walked, std::numeric_limits<std::uint32_t>::max()));
    return s;
}

}  // namespace zorvane::app::runner
