// Tests of the role recomputation: age limits, share targets, the nurse kept
// for larvae and sick workers returned to nursing.
#include "sim/testing/stone_world.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zorvane::sim {
namespace {

using world_test::StoneWorld;

constexpr std::uint32_t kYoung = 1'000;     // a nurse by age
constexpr std::uint32_t kMiddle = 200'000;  // a builder by age
constexpr std::uint32_t kOld = 400'000;     // a forager by age

// A colony of healthy workers with the given ages, standing in one chamber.
struct Colony {
    StoneWorld s;
    explicit Colony(const std::vector<std::uint32_t>& ages) {
        s.paint(10, 50, 200, 60, Tile::Chamber);
        for (std::size_t i = 0; i < ages.size(); ++i) {
            s.ant_at(10 + i % 150, 50 + i / 150);
            s.w.ants.age[i] = ages[i];
        }
    }
    World& w() { return s.w; }
    [[nodiscard]] std::vector<Role> roles() const { return {s.w.ants.role.begin(), s.w.ants.role.end()}; }
    [[nodiscard]] std::size_t count(Role r) const {
        return static_cast<std::size_t>(std::count(s.w.ants.role.begin(), s.w.ants.role.end(), r));
    }
};

std::vector<std::uint32_t> ages_descending(std::size_t n) {
    std::vector<std::uint32_t> ages;
    for (std::size_t i = 0; i < n; ++i) ages.push_back(static_cast<std::uint32_t>(100'000 - i * 10));
    return ages;
}

TEST(RecomputeRoles, TheQueenAloneIsANurse) {
    StoneWorld s;
    s.paint(10, 50, 20, 50, Tile::Chamber);
    s.queen_at(12, 50);
    s.w.ants.age[0] = kOld;
    s.w.ants.role[0] = Role::Soldier;
    s.w.recompute_roles();
    EXPECT_EQ(s.w.ants.role[0], Role::Nurse);
}

TEST(RecomputeRoles, AStaleQueenHandleMakesEveryAntAWorker) {
    Colony c({kOld, kOld});
    c.w().queen_id = AntId{0, c.w().ants.serial[0] + 1};
    c.w().recompute_roles();
    // Two workers: F = 1, B = 1; pass 5 then turns the surplus forager (by
    // index, as the ages tie) into the builder.
    EXPECT_EQ(c.roles(), (std::vector<Role>{Role::Builder, Role::Forager}));
}

TEST(RecomputeRoles, TenYoungWorkersOldestFirstTiesByIndex) {
    // Ages fall with the index except two ties: the tie goes to the lower index.
    Colony c({500, 900, 900, 800, 700, 600, 100, 50, 40, 30});
    c.w().recompute_roles();
    // Five foragers: 900 (1), 900 (2), 800, 700, 600; then the two oldest
    // remaining nurses become builders: 500 (0) and 100 (6).
    EXPECT_EQ(
        c.roles(), (std::vector<Role>{Role::Builder, Role::Forager, Role::Forager, Role::Forager,
                       Role::Forager, Role::Forager, Role::Builder, Role::Nurse, Role::Nurse, Role::Nurse}));
}

TEST(RecomputeRoles, ShareTargetsAreRoundedInSinglePrecision) {
    struct Case {
        const char* name;
        std::size_t workers;
        std::size_t builders;
        std::size_t soldiers;
        std::size_t foragers;
    };
    const Case cases[] = {
        {"u = 100: 0.15 x 100 rounds up to 16", 100, 16, 8, 50},
        {"u = 200: 31 builders, 16 soldiers", 200, 31, 16, 100},
        {"u = 30: the soldier pass runs", 30, 5, 3, 15},
        {"u = 29: no soldiers", 29, 5, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Colony col(ages_descending(c.workers));
        col.w().recompute_roles();
        EXPECT_EQ(col.count(Role::Builder), c.builders);
        EXPECT_EQ(col.count(Role::Soldier), c.soldiers);
        EXPECT_EQ(col.count(Role::Forager), c.foragers);
        // Oldest first: the foragers are the first indices, then builders, then soldiers.
        const std::vector<Role> roles = col.roles();
        EXPECT_TRUE(std::all_of(roles.begin(), roles.begin() + static_cast<std::ptrdiff_t>(c.foragers),
            [](Role r) { return r == Role::Forager; }));
        EXPECT_EQ(roles[c.foragers], Role::Builder);
    }
    // The single-precision product, not the decimal one.
    EXPECT_EQ(std::ceil(0.15f * 100.0f), 16.0f);
    EXPECT_EQ(std::ceil(0.15f * 200.0f), 31.0f);
}

TEST(RecomputeRoles, ALarvaKeepsOneEligibleNurse) {
    // Three old workers are all foragers by age; with a larva the youngest of
    // them is sent back to nursing (f = 3 > F = 2).
    Colony c({kOld + 300, kOld + 100, kOld + 200});
    c.s.brood_at(12, 50);
    c.w().brood.stage[0] = BroodStage::Larva;
    c.w().recompute_roles();
    EXPECT_EQ(c.roles(), (std::vector<Role>{Role::Forager, Role::Nurse, Role::Forager}));

    // Without the larva nobody is sent back; pass 5 makes the oldest surplus forager a builder.
    Colony d({kOld + 300, kOld + 100, kOld + 200});
    d.w().recompute_roles();
    EXPECT_EQ(d.roles(), (std::vector<Role>{Role::Builder, Role::Forager, Role::Forager}));
}

TEST(RecomputeRoles, SurplusForagersBecomeBuildersAmongTheEligible) {
    // Six foragers by age: F = 3, B = 1, no nurse to promote in pass 2, so
    // pass 5 turns the oldest forager into the one builder.
    Colony c({kOld + 1, kOld + 5, kOld + 3, kOld + 2, kOld + 4, kOld});
    c.w().recompute_roles();
    EXPECT_EQ(c.count(Role::Builder), 1u);
    EXPECT_EQ(c.w().ants.role[1], Role::Builder);
}

TEST(RecomputeRoles, SickWorkersGoBackToNursingAndNoteIt) {
    Colony c({kOld, kYoung, kMiddle});
    c.w().site.tick = (std::uint64_t{1} << 32) + 77;  // truncated to 32 bits in the note
    c.w().ants.immune_reserve[0] = 0.2f;              // a forager by age, not eligible
    c.w().ants.bioburden[2] = 0.6f;                   // exactly at the limit: eligible, not overridden
    c.w().recompute_roles();
    EXPECT_EQ(c.w().ants.role[0], Role::Nurse);
    EXPECT_EQ(c.w().ants.recent_events[0][0], (RecentAntEvent{3, 77}));
    EXPECT_EQ(c.w().ants.recent_event_cursor[0], 1);
    EXPECT_NE(c.w().ants.role[2], Role::Nurse);
    EXPECT_EQ(c.w().ants.recent_event_cursor[2], 0);

    // Each day writes the next slot; the ring wraps after four.
    for (int day = 1; day <= 4; ++day) {
        c.w().site.tick = static_cast<std::uint64_t>(100 + day);
        c.w().recompute_roles();
    }
    EXPECT_EQ(c.w().ants.recent_event_cursor[0], 1);
    EXPECT_EQ(c.w().ants.recent_events[0][0], (RecentAntEvent{3, 104}));
    EXPECT_EQ(c.w().ants.recent_events[0][1], (RecentAntEvent{3, 101}));
    EXPECT_EQ(c.w().ants.recent_events[0][3], (RecentAntEvent{3, 103}));
}

TEST(RecomputeRoles, AWorkerAlreadyNursingGetsNoNote) {
    // The sick worker is the youngest: the forager and builder passes take
    // older ants, so it is still a nurse when the override reaches it.
    Colony c({kYoung, kYoung + 40, kYoung + 30, kYoung + 20, kYoung + 10});
    c.w().ants.bioburden[0] = 0.9f;
    c.w().recompute_roles();
    EXPECT_EQ(c.roles(),
        (std::vector<Role>{Role::Nurse, Role::Forager, Role::Forager, Role::Forager, Role::Builder}));
    EXPECT_EQ(c.w().ants.recent_event_cursor[0], 0);
    EXPECT_EQ(c.w().ants.recent_events[0][0], (RecentAntEvent{}));
}

TEST(RecomputeRoles, NaNValuesAreNeitherEligibleNorOverridden) {
    Colony c({kOld, kOld, kOld});
    c.w().ants.health[0] = std::nanf("");
    c.w().ants.bioburden[0] = std::nanf("");
    c.w().ants.immune_reserve[0] = std::nanf("");
    c.w().recompute_roles();
    EXPECT_EQ(c.w().ants.role[0], Role::Forager);  // its age role, untouched
    EXPECT_EQ(c.w().ants.recent_event_cursor[0], 0);
}

TEST(RecomputeRoles, WithNoEligibleWorkersOnlyTheNursePassesRun) {
    // Two young workers, both too weak to forage: no foragers are made, but
    // the builder pass still promotes the older nurse (weakness alone is no override).
    Colony c({kYoung + 5, kYoung});
    c.w().ants.health[0] = 0.1f;
    c.w().ants.health[1] = 0.1f;
    c.w().recompute_roles();
    EXPECT_EQ(c.roles(), (std::vector<Role>{Role::Builder, Role::Nurse}));
    EXPECT_EQ(c.w().ants.recent_event_cursor[0], 0);
}

TEST(RecomputeRoles, AnEmptyColonyIsLeftAlone) {
    StoneWorld s;
    s.w.recompute_roles();
    EXPECT_EQ(s.w.ants.size(), 0u);
}

}  // namespace
}  // namespace zorvane::sim
