// The state hash after an offline catch-up, pinned: the default world and a five-colony
// site, each made a Real world (one simulated hour per real hour, up to a year) and away
// for fixed hours. The catch-up runs its hours in passes of its own, apart from the tick,
// so these rows are what holds them to the hour-by-hour steps they stand for; a deliberate
// change updates the row in the same commit and says why. The Release build checks every
// row; the sanitizer build checks the rows that fit its time and must give the same values.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/tables/species.hpp"
#include "sim/testing/pinned_hash.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/offline.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace zorvane::sim {
namespace {

constexpr std::uint64_t kDefaultSeed = 0x5A4F5256414E4501ULL;
constexpr std::uint64_t kRealTicksPerUnit = 60;
constexpr double kRealHourMs = 3'600'000.0;

using testing::kLongRows;

struct Row {
    const char* name;      // the test's own name in the report
    std::size_t colonies;  // 1: the default world on its own; more: a shared site through its session
    std::uint32_t hours;
    bool rain;  // the weather held at Rain throughout
    std::uint64_t hash;
    bool long_run;  // checked in the Release build only
};

constexpr Row kRows[] = {
    {"DefaultWorldTenDaysAway", 1, 240, false, 0x9F0B206A369AF354ULL, true},
    {"DefaultWorldTenRainyDaysAway", 1, 240, true, 0xC002E5A1955CE4C9ULL, false},
    {"DefaultWorldAYearAway", 1, 8'784, false, 0x6FB92BF0BD39C98BULL, true},
    {"FiveColonySiteFiveRainyDaysAway", 5, 120, true, 0x5CEF558200B754CBULL, false},
    {"FiveColonySiteTwoMonthsAway", 5, 1'464, false, 0x498C3BB392E8AAC5ULL, true},
};

// The default world, or colony 1 of a shared site of `colonies` colonies made active
// with the others parked, as a Real world away for `hours`; its state hash after.
std::uint64_t hash_after(std::size_t colonies, std::uint32_t hours, bool rain) {
    const double elapsed_ms = kRealHourMs * hours;
    if (colonies == 1) {
        World w =
            World::new_populated_for_species_and_colony(kDefaultSeed, SpeciesId::LasiusNiger, ColonyId{1});
        w.site.ticks_per_unit = kRealTicksPerUnit;
        if (rain) w.site.set_forced_weather(WeatherKind::Rain);
        const idle::OfflineReport report = idle::apply_offline(w, elapsed_ms);
        EXPECT_EQ(report.hours, hours);
        return w.state_hash();
    }
    auto active = ecosystem_test::active_colony_one(kDefaultSeed, colonies, [rain](SharedEcology& site) {
        site.ticks_per_unit = kRealTicksPerUnit;
        if (rain) site.set_forced_weather(WeatherKind::Rain);
    });
    if (!active) {
        ADD_FAILURE() << active.error();
        return 0;
    }
    auto& [active_world, session] = *active;
    auto [w, report] = session.apply_offline(std::move(active_world), elapsed_ms);
    EXPECT_EQ(report.hours, hours);
    return session.state_hash_with_active(w);
}

// The row's name in place of its bytes in the report.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class OfflineHash : public ::testing::TestWithParam<Row> {};

TEST_P(OfflineHash, IsPinned) {
    const Row& row = GetParam();
    if (row.long_run && !kLongRows) GTEST_SKIP() << "a long run; the Release build checks it";
    testing::expect_pinned("offline hash", row.name, hash_after(row.colonies, row.hours, row.rain), row.hash);
}

INSTANTIATE_TEST_SUITE_P(Rows, OfflineHash, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::sim
