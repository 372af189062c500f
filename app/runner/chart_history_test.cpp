/*
 * Tests pin the chart history's saved bytes, decoding of whole and truncated input, the
 * hour-to-day-to-month roll-ups and ring caps, mean_sample's truncation, how a frame becomes a
 * sample, and the exact texts validate returns. at_tick builds samples whose distance equals their
 * tick, so a rolled-up sample's distance shows which hour it came from.
 */
#include "app/runner/chart_history.hpp"

#include "app/testing/runner_support.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
namespace {

ColonySample at_tick(std::uint64_t tick, std::uint32_t population = 0) {
    ColonySample s;
    s.tick = tick;
    s.population = population;
    // Distance mirrors the tick so roll-up tests can check that a mean keeps its last sample's
    // distance.
    s.distance = static_cast<std::uint32_t>(tick);
    return s;
}

const ColonySample kExample{600, 20, 300, 12, 0, 0, 0, 1, 85, 100, 70, 40, 1000};
// The exact saved bytes of kExample; any change to field order or encoding fails this test.
const std::vector<std::uint8_t> kExampleBytes{
    0xD8, 0x04, 0x14, 0xAC, 0x02, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x55, 0x64, 0x46, 0x28, 0xE8, 0x07};

TEST(ChartHistory, SampleAndHistoryEncodeAsTheirSavedBytes) {
    EXPECT_EQ(core::encode_bytes(kExample), kExampleBytes);
    ColonyHistory h;
    h.record(kExample);
    // One record leaves a single sample in hours and in pending_day, so the stream is count 1 and
    // the sample, empty counts for days and months, count 1 and the sample for the day roll-up,
    // and an empty month roll-up: 1 + 16 + 3 + 16 + 1 = 37 bytes.
    std::vector<std::uint8_t> expected{0x01};
    expected.insert(expected.end(), kExampleBytes.begin(), kExampleBytes.end());
    expected.insert(expected.end(), {0x00, 0x00, 0x01});
    expected.insert(expected.end(), kExampleBytes.begin(), kExampleBytes.end());
    expected.push_back(0x00);
    ASSERT_EQ(expected.size(), 37u);
    EXPECT_EQ(core::encode_bytes(h), expected);
}

TEST(ChartHistory, DecodingGivesBackTheHistoryAndRefusesEveryTruncation) {
    ColonyHistory h;
    // Fifty hours give two days, a two-hour day roll-up and a two-day month roll-up, so every
    // series except months holds data.
    for (std::uint64_t k = 0; k < 50; ++k) h.record(at_tick(k * 600, static_cast<std::uint32_t>(k)));
    const std::vector<std::uint8_t> bytes = core::encode_bytes(h);
    const auto back = core::decode<ColonyHistory>(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, h);
    // Every proper prefix, the empty one included, must fail to decode, which shows each count and
    // each sample is read in full.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(core::decode<ColonyHistory>(std::span(bytes.data(), n)).has_value());
    }
    // A count far beyond the input runs out of bytes instead of memory.
    const std::vector<std::uint8_t> hostile{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00};
    EXPECT_FALSE(core::decode<ColonyHistory>(hostile).has_value());
}

TEST(ChartHistory, HoursRollIntoDaysAndDaysIntoMonths) {
    ColonyHistory h;
    // Twenty-three hours only fill the day roll-up; the twenty-fourth makes the first day, whose
    // tick and distance are those of its last hour.
    for (std::uint64_t k = 1; k <= 23; ++k) h.record(at_tick(k));
    EXPECT_TRUE(h.days.empty());
    EXPECT_EQ(h.pending_day.size(), 23u);
    h.record(at_tick(24));
    ASSERT_EQ(h.days.size(), 1u);
    EXPECT_TRUE(h.pending_day.empty());
    EXPECT_EQ(h.hours.size(), 24u);
    EXPECT_EQ(h.days.front().tick, 24u);
    EXPECT_EQ(h.days.front().distance, 24u);

    // Hour 720 completes the thirtieth day and with it the first month; all 30 days stay, well
    // under the 360-day cap.
    for (std::uint64_t k = 25; k < 720; ++k) h.record(at_tick(k));
    EXPECT_TRUE(h.months.empty());
    h.record(at_tick(720));
    ASSERT_EQ(h.months.size(), 1u);
    EXPECT_EQ(h.days.size(), 30u);
    EXPECT_TRUE(h.pending_month.empty());
    EXPECT_EQ(h.months.front().tick, 720u);
}

TEST(ChartHistory, SeriesDropTheirOldestSamplesAtTheirCaps) {
    ColonyHistory h;
    // 240 hours are exactly ten days, so the 241st hour pushes out tick 1 and only starts a new
    // day roll-up, which leaves days unchanged.
    for (std::uint64_t k = 1; k <= 240; ++k) h.record(at_tick(k));
    const std::size_t days = h.days.size();
    h.record(at_tick(241));
    EXPECT_EQ(h.hours.size(), 240u);
    EXPECT_EQ(h.hours.front().tick, 2u);
    EXPECT_EQ(h.days.size(), days);

    ColonyHistory long_run;
    // 90,000 hours make 3,750 days and 125 months; the caps keep 360 days and 120 months, so the
    // five oldest months are gone and the front is the sixth, ending at hour 4,320.
    for (std::uint64_t k = 1; k <= 24 * 30 * 125; ++k) long_run.record(at_tick(k));
    EXPECT_EQ(long_run.days.size(), 360u);
    EXPECT_EQ(long_run.months.size(), 120u);
    EXPECT_EQ(long_run.months.front().tick, 24u * 30 * 6);
    EXPECT_TRUE(long_run.validate().has_value());
}

TEST(ChartHistory, MeanSampleTruncatesAndKeepsTheLastTickAndDistance) {
    EXPECT_FALSE(mean_sample({}).has_value());
    const std::vector<ColonySample> run{at_tick(600, 3), at_tick(1200, 4)};
    const auto m = mean_sample(run);
    ASSERT_TRUE(m.has_value());
    // (3 + 4) / 2 truncates to 3, while tick and distance come from the later sample.
    EXPECT_EQ(m->population, 3u);
    EXPECT_EQ(m->tick, 1200u);
    EXPECT_EQ(m->distance, 1200u);
    // Sums run in 64 bits.
    const std::uint32_t big = std::numeric_limits<std::uint32_t>::max();
    const std::vector<ColonySample> large{at_tick(1, big), at_tick(2, big)};
    // A 32-bit sum of two maxima would wrap; the 64-bit sum halves back to the maximum.
    EXPECT_EQ(mean_sample(large)->population, big);
}

TEST(ChartHistory, SamplesCountTheFrameAndTakeWholePercentages) {
    struct Case {
        std::string_view name;
        std::vector<float> energy;
        std::vector<float> health;
        std::vector<float> hydration;
        std::uint32_t energy_pct;
        std::uint32_t health_pct;
        std::uint32_t hydration_pct;
    };
    // Each case lists per-ant energy, health and hydration and the whole percentages expected;
    // several ants are averaged first, e.g. (0.5 + 1.0) / 2 = 0.75 gives 75, and 12.5 rounds to
    // 13.
    const Case cases[] = {
        {"no ants", {}, {}, {}, 0, 0, 0},
        {"means above one cap at 100", {1.2f}, {1.3f}, {1.2f}, 100, 100, 100},
        {"negative means give 0", {-0.1f}, {-0.1f}, {-0.5f}, 0, 0, 0},
        {"half up rounds away from zero", {0.125f}, {0.125f}, {0.125f}, 13, 13, 13},
        {"a mean over several ants", {0.5f, 1.0f}, {0.2f, 0.4f}, {0.9f, 0.7f}, 75, 30, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner_test::FrameBuilder b;
        for (std::size_t i = 0; i < c.energy.size(); ++i) {
            protocol::AntView a = runner_test::ant_view(1, {static_cast<std::uint32_t>(i), 1});
            a.energy = c.energy[i];
            a.health = c.health[i];
            a.hydration = c.hydration[i];
            b.ants.push_back(a);
        }
        const ColonySample s = sample_from_frame(b.build());
        EXPECT_EQ(s.energy, c.energy_pct);
        EXPECT_EQ(s.health, c.health_pct);
        EXPECT_EQ(s.hydration, c.hydration_pct);
    }
}

TEST(ChartHistory, SampleCountsBroodInfectedPredatorsAndDistance) {
    runner_test::FrameBuilder b;
    b.tick = 1'200;
    for (const auto stage : {protocol::BroodStageView::Egg, protocol::BroodStageView::Egg,
             protocol::BroodStageView::Larva, protocol::BroodStageView::Pupa}) {
        protocol::BroodView v;
        v.stage = stage;
        b.brood.push_back(v);
    }
    protocol::AntView sick = runner_test::ant_view(1, {0, 1});
    sick.infected = true;
    b.ants = {sick, runner_test::ant_view(2, {0, 1})};
    protocol::FrameSnapshot f = b.build();
    f.population = 2;
    f.granary = 77;
    // A moisture above 1 clamps to 100 percent.
    f.entrance_moisture = 1.7f;
    f.predators = protocol::SharedSlice<protocol::PredatorView>::from_vector({{}, {}, {}});
    // The expected distance is the 32-bit maximum, which shows the sum of these two statistics
    // saturating and then being capped.
    f.colony_statistics[4] = std::numeric_limits<std::uint64_t>::max() - 1;
    f.colony_statistics[5] = 10;
    const ColonySample s = sample_from_frame(f);
    // Two eggs, a larva and a pupa come from the brood stages, one infected ant from `sick`, and
    // three predators from the three views.
    EXPECT_EQ(s, (ColonySample{1'200, 2, 77, 2, 1, 1, 1, 3, 80, 100, 90, 100,
                     std::numeric_limits<std::uint32_t>::max()}));
}

TEST(ChartHistory, ValidateNamesTheFirstBrokenRule) {
    struct Case {
        std::string_view name;
        ColonyHistory history;
        std::string expected;  // empty: valid
    };
    const auto filled = [](std::size_t n) {
        std::deque<ColonySample> d;
        for (std::size_t k = 0; k < n; ++k) d.push_back(at_tick(k));
        return d;
    };
    const auto pending = [](std::size_t n) {
        std::vector<ColonySample> v;
        for (std::size_t k = 0; k < n; ++k) v.push_back(at_tick(k));
        return v;
    };
    std::vector<Case> cases;
    // Limit cases sit at a series' largest valid length or one past it; the roll-up limits are 23
    // and 29 because record rolls up at 24 and 30.
    cases.push_back({"empty", {}, ""});
    cases.push_back({"240 hours", {filled(240), {}, {}, {}, {}}, ""});
    cases.push_back({"241 hours", {filled(241), {}, {}, {}, {}},
        "saved chart hour history has 241 samples; maximum is 240"});
    cases.push_back({"361 days", {{}, filled(361), {}, {}, {}},
        "saved chart day history has 361 samples; maximum is 360"});
    cases.push_back({"121 months", {{}, {}, filled(121), {}, {}},
        "saved chart month history has 121 samples; maximum is 120"});
    cases.push_back({"23 pending hours", {{}, {}, {}, pending(23), {}}, ""});
    cases.push_back({"24 pending hours", {{}, {}, {}, pending(24), {}},
        "saved chart day roll-up has 24 pending samples; maximum is 23"});
    cases.push_back({"30 pending days", {{}, {}, {}, {}, pending(30)},
        "saved chart month roll-up has 30 pending samples; maximum is 29"});
    // Equal ticks pass: only a decrease counts as out of order.
    cases.push_back({"equal ticks", {{at_tick(5), at_tick(5)}, {}, {}, {}, {}}, ""});
    cases.push_back({"an older day after a newer one", {{}, {at_tick(9), at_tick(8)}, {}, {}, {}},
        "saved chart day samples are not in chronological order"});
    cases.push_back({"month roll-up out of order", {{}, {}, {}, {}, {at_tick(9), at_tick(8)}},
        "saved chart month roll-up samples are not in chronological order"});
    // A history that breaks both a length rule and an order rule reports the length, since
    // validate checks lengths first.
    cases.push_back({"length is checked before order", {filled(241), {at_tick(9), at_tick(8)}, {}, {}, {}},
        "saved chart hour history has 241 samples; maximum is 240"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = c.history.validate();
        // A valid result maps to an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(r ? std::string() : r.error(), c.expected);
    }
}

}  // namespace
}  // namespace zorvane::app::runner
