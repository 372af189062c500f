// The state hash after ticking, pinned: the default world and shared sites of
// several colonies, each at fixed ticks. A change in the order of float
// operations in the tick, a draw taken in another order or a build that computes
// differently moves one of these values; a deliberate change updates the row in
// the same commit and says why. The Release build checks every row; the
// sanitizer build checks the rows that fit its time and must give the same values.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/tables/species.hpp"
#include "sim/testing/pinned_hash.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace zorvane::sim {
namespace {

constexpr std::uint64_t kDefaultSeed = 0x5A4F5256414E4501ULL;

using testing::kLongRows;

struct Row {
    const char* name;      // the test's own name in the report
    std::size_t colonies;  // 1: the default world on its own; more: a shared site through its session
    std::uint64_t tick;
    std::uint64_t hash;
    bool long_run;  // checked in the Release build only
};

constexpr Row kRows[] = {
    {"DefaultWorldAtTick1", 1, 1, 0xA66B861B23A781ACULL, false},
    {"DefaultWorldAtTick1000", 1, 1'000, 0xE9C6A43FD6093715ULL, false},
    {"DefaultWorldAfterOneDay", 1, 14'400, 0x3C70FEF3003354ECULL, true},
    {"DefaultWorldAfterTwoWeeks", 1, 14 * 14'400, 0x8BF46D2DE06955A2ULL, true},
    {"ThreeColonySiteAtTick1000", 3, 1'000, 0xED492500FF00DA0BULL, false},
    {"FiveColonySiteAtTick100", 5, 100, 0xB4AF8EF8B4BD4C49ULL, false},
    {"FiveColonySiteAtTick1000", 5, 1'000, 0xE1A9A7ABEFF3623DULL, true},
};

// The default world, or colony 1 of a shared site of `colonies` colonies made
// active with the others parked, ticked to `tick`; its state hash.
std::uint64_t hash_after(std::size_t colonies, std::uint64_t tick) {
    if (colonies == 1) {
        World w =
            World::new_populated_for_species_and_colony(kDefaultSeed, SpeciesId::LasiusNiger, ColonyId{1});
        while (w.site.tick < tick) w.tick_with_scope(true, true);
        return w.state_hash();
    }
    auto active = ecosystem_test::active_colony_one(kDefaultSeed, colonies);
    if (!active) {
        ADD_FAILURE() << active.error();
        return 0;
    }
    auto& [w, session] = *active;
    while (w.site.tick < tick) w = session.tick_active(std::move(w));
    return session.state_hash_with_active(w);
}

// The row's name in place of its bytes in the report.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class TickedHash : public ::testing::TestWithParam<Row> {};

TEST_P(TickedHash, IsPinned) {
    const Row& row = GetParam();
    if (row.long_run && !kLongRows) GTEST_SKIP() << "a long run; the Release build checks it";
    testing::expect_pinned("ticked hash", row.name, hash_after(row.colonies, row.tick), row.hash);
}

INSTANTIATE_TEST_SUITE_P(Rows, TickedHash, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::sim
