// Tests of the brood's life in the colony tick: development and larval stress,
// eclosion into workers and alates, worker lifespans and the nuptial flight.
#include "sim/tables/brood.hpp"

#include "sim/site/environment.hpp"
#include "sim/testing/life_scene.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::sim {
namespace {

using idle::EventCause;
using idle::EventKind;
using testing::LifeScene;

// A scene whose row-0 tiles read exactly `celsius` (an observed surface
// temperature, no thermal event, no heaters), outside winter.
LifeScene warm_scene(float celsius) {
    LifeScene s;
    s.w.site.surface_temperature_override = celsius;
    s.w.site.clock.winter_override = kWinterNever;
    return s;
}

// Air, moisture and microbes at a tile that cause larvae no stress.
void make_benign(LifeScene& s, std::size_t x, std::size_t y) {
    // Each value sits where its stress term is zero: oxygen at or above 0.3, carbon dioxide at or
    // below 0.65, moisture at or above 0.25 and microbes at 0. Temperature is left to the scene.
    const std::size_t k = flat_index(x, y);
    s.w.site.fields.oxygen[k] = 1.0f;
    s.w.site.fields.carbon_dioxide[k] = 0.0f;
    s.w.site.fields.microbial_pressure[k] = 0.0f;
    s.w.site.grid.moisture[k] = 0.5f;
}

std::size_t add_item(Brood& brood, std::uint16_t x, std::uint16_t y, BroodStage stage, std::uint32_t progress,
    bool fed = true) {
    // The egg is appended, so its row is the last one. Stage, progress and fed are then
    // overwritten, which lets a test place an item mid-development without running the earlier
    // stages. The reserve keeps the value the table gives it, which is 1.0 in these scenes.
    brood.add_egg_with_lineage_for_colony(x, y, false, false, 3, 0.5f, ColonyId{2});
    const std::size_t i = brood.size() - 1;
    brood.stage[i] = stage;
    brood.progress[i] = progress;
    brood.fed[i] = fed ? 1 : 0;
    return i;
}

// Quickened pacing multiplies each stage length by 0.2 before the cast: 240,480 × 0.2 = 48,096,
// 146,880 × 0.2 = 29,376 and 208,800 × 0.2 = 41,760. Real pacing keeps the constants as they are.
TEST(BroodDevelopment, ThresholdsFollowThePacing) {
    const world::BroodThresholds real = world::brood_thresholds(BroodPacing::Real);
    EXPECT_EQ(real.egg, 240'480u);
    EXPECT_EQ(real.larva, 146'880u);
    EXPECT_EQ(real.pupa, 208'800u);
    const world::BroodThresholds quick = world::brood_thresholds(BroodPacing::Quickened);
    EXPECT_EQ(quick.egg, 48'096u);
    EXPECT_EQ(quick.larva, 29'376u);
    EXPECT_EQ(quick.pupa, 41'760u);
}

TEST(BroodDevelopment, FactorAndIncrementByTemperature) {
    struct Case {
        std::string_view name;
        float celsius;
        float factor;
        std::uint32_t inc;
    };
    // Worked values: at 30 degrees, (30 − 28) / 3 × 0.25 + 1 ≈ 1.1667, whose ceiling is 2. At 45
    // degrees the formula gives about 2.42, which is held at 1.25. At 11 degrees, 1 − 11/22 = 0.5,
    // with ceiling 1. NaN fails every comparison, so the cooled value is NaN and the final cooled
    // > 0 test returns 0.
    const Case cases[] = {
        {"22 degrees is full speed", 22.0f, 1.0f, 1},
        {"28 degrees is full speed", 28.0f, 1.0f, 1},
        {"30 degrees develops twice per unit", 30.0f, 1.16666663f, 2},
        {"the warm factor stops at 1.25", 45.0f, 1.25f, 2},
        {"11 degrees is half speed, still one per unit", 11.0f, 0.5f, 1},
        {"0 degrees stops development", 0.0f, 0.0f, 0},
        {"frost stops development", -6.0f, 0.0f, 0},
        {"an unreadable temperature stops development", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float f = world::brood_development_factor(c.celsius);
        EXPECT_EQ(f, c.factor);
        // The increment is the factor's ceiling, so any factor above 0 advances at least one per
        // unit. Only a factor of exactly 0 stops development.
        EXPECT_EQ(core::sat_cast<std::uint32_t>(std::ceil(f)), c.inc);
    }
}

TEST(BroodDevelopment, OneUnitOfEachStage) {
    struct Case {
        std::string_view name;
        BroodStage stage;
        std::uint32_t progress;
        bool fed;
        float reserve;
        std::uint32_t inc;
        BroodStage stage_after;
        std::uint32_t progress_after;
        float reserve_after;
        std::uint32_t care_debt_after;  // from 5
        bool eclosed;
        std::uint64_t hatched;
        std::uint64_t pupated;
    };
    // Every case starts from a care debt of 5. A result of 4 marks a fed larva paying one back, 6
    // an unfed one adding one, and eggs and pupae leave the debt and reserve untouched.
    const world::BroodThresholds t = world::brood_thresholds(BroodPacing::Real);
    // A stage change resets progress to 0 instead of carrying the surplus: t.egg − 1 + 2 passes
    // the threshold by one and still lands on 0. In the 0.24995 case, 8e-5 is added first to reach
    // 0.25003, so the reserve check sees the fed value. A finishing pupa keeps its progress at
    // t.pupa − 1 and only returns true.
    const Case cases[] = {
        {"an egg one short of its threshold progresses", BroodStage::Egg, t.egg - 2, true, 1.0f, 1,
            BroodStage::Egg, t.egg - 1, 1.0f, 5, false, 0, 0},
        {"an egg reaching its threshold hatches", BroodStage::Egg, t.egg - 1, true, 1.0f, 1,
            BroodStage::Larva, 0, 1.0f, 5, false, 1, 0},
        {"an egg that would overshoot hatches too", BroodStage::Egg, t.egg - 1, false, 1.0f, 2,
            BroodStage::Larva, 0, 1.0f, 5, false, 1, 0},
        {"a cold egg stays put", BroodStage::Egg, 7, true, 1.0f, 0, BroodStage::Egg, 7, 1.0f, 5, false, 0, 0},
        {"a fed larva gains reserve, pays care debt and grows", BroodStage::Larva, 10, true, 0.5f, 2,
            BroodStage::Larva, 12, 0.5f + 8e-5f, 4, false, 0, 0},
        {"an unfed larva loses reserve, gains care debt, does not grow", BroodStage::Larva, 10, false, 1.0f,
            1, BroodStage::Larva, 10, 1.0f - 4e-5f, 6, false, 0, 0},
        {"a fed larva with too little reserve does not grow", BroodStage::Larva, 10, true, 0.2499f, 1,
            BroodStage::Larva, 10, 0.2499f + 8e-5f, 4, false, 0, 0},
        {"feeding that lifts the reserve to 0.25 lets it grow at once", BroodStage::Larva, 10, true, 0.24995f,
            1, BroodStage::Larva, 11, 0.24995f + 8e-5f, 4, false, 0, 0},
        {"a fed larva at its threshold pupates", BroodStage::Larva, t.larva - 1, true, 1.0f, 1,
            BroodStage::Pupa, 0, 1.0f, 4, false, 0, 1},
        {"a pupa short of its threshold progresses", BroodStage::Pupa, t.pupa - 3, false, 1.0f, 2,
            BroodStage::Pupa, t.pupa - 1, 1.0f, 5, false, 0, 0},
        {"a pupa at its threshold ecloses", BroodStage::Pupa, t.pupa - 1, false, 1.0f, 1, BroodStage::Pupa,
            t.pupa - 1, 1.0f, 5, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Brood brood;
        const std::size_t i = add_item(brood, 4, 4, c.stage, c.progress, c.fed);
        brood.reserve[i] = c.reserve;
        brood.care_debt[i] = 5;
        world::DevelopmentCounts counts;
        // Only the eclosing pupa returns true. Hatching and pupating are reported through counts
        // instead.
        EXPECT_EQ(world::develop_brood_item(brood, i, c.inc, t, counts), c.eclosed);
        EXPECT_EQ(brood.stage[i], c.stage_after);
        EXPECT_EQ(brood.progress[i], c.progress_after);
        EXPECT_EQ(brood.reserve[i], c.reserve_after);
        EXPECT_EQ(brood.care_debt[i], c.care_debt_after);
        EXPECT_EQ(counts.hatched, c.hatched);
        EXPECT_EQ(counts.pupated, c.pupated);
    }
}

// The batched and per-unit paths must agree exactly. develop_brood_item_for_units must return the
// zero-based unit in which the item ecloses, the same u at which repeated develop_brood_item first
// returns true. It must also leave stage, progress, reserve bits, care debt and counts identical.
TEST(BroodDevelopment, ManyUnitsInOneGoEqualOneUnitAtATime) {
    // Items drawn from values at and around every limit the rules test: thresholds met
    // early, late and never, reserves at, just below and past the level to develop, at 0,
    // at 1, beyond both and NaN, care debts at both ends, increments from none to huge,
    // thresholds small enough that an egg becomes a pupa and ecloses within the units.
    const world::BroodThresholds kThresholds[] = {world::brood_thresholds(BroodPacing::Real),
        world::brood_thresholds(BroodPacing::Quickened), {3, 5, 4}};
    // The uint32 maximum exercises the 64-bit widening of progress + inc, which has to compare
    // against the threshold without wrapping.
    const std::uint32_t kIncs[] = {0, 1, 2, 7, 250, std::numeric_limits<std::uint32_t>::max()};
    // Tiny, negative, above-1 and NaN reserves probe where the batched larva loop detects that the
    // reserve has stopped changing. It stops at 0, at 1 and at NaN, and the loop goes unit by unit
    // until then.
    const float kReserves[] = {0.0f, 1e-30f, 0.24f, 0.2499f, 0.24995f, 0.25f, 0.6f, 0.99995f, 1.0f, 1.5f,
        -0.3f, std::numeric_limits<float>::quiet_NaN()};
    // Debts at and one below the uint32 maximum check that the batched saturating add or subtract
    // of the remaining units ends at the same value as one step at a time.
    const std::uint32_t kDebts[] = {0, 1, 5, 599, std::numeric_limits<std::uint32_t>::max() - 1,
        std::numeric_limits<std::uint32_t>::max()};
    // 600 appears three times so mid-sized batches are drawn more often. Zero units runs neither
    // loop, so nothing changes and no eclosion is reported.
    const std::uint32_t kUnits[] = {0, 1, 2, 7, 600, 600, 600, 9'400};
    const BroodStage kStages[] = {BroodStage::Egg, BroodStage::Larva, BroodStage::Pupa};
    // A fixed seed makes the 3,000 drawn cases the same on every run, so a failure can be
    // reproduced from the case number in the trace.
    core::SimRng rng = core::SimRng::from_seed(0xB700D);
    const auto pick = [&rng](const auto& values) { return values[rng.draw_u64() % std::size(values)]; };
    std::size_t finished = 0;
    std::size_t changed_stage = 0;
    for (int k = 0; k < 3'000; ++k) {
        const world::BroodThresholds& t = pick(kThresholds);
        const BroodStage stage = pick(kStages);
        // Progress choices are relative to the current stage's threshold: just below it, at it,
        // past it, and 600 below it, so that 600 units at inc 1 land exactly on it. The guard
        // keeps limit − 600 from wrapping for the thresholds {3, 5, 4}.
        const std::uint32_t limit =
            stage == BroodStage::Egg ? t.egg : (stage == BroodStage::Larva ? t.larva : t.pupa);
        const std::uint32_t kProgress[] = {
            0, 1, limit - 1, limit > 600 ? limit - 600 : 0, limit, limit + 5, 12'345};
        Brood one;
        add_item(one, 4, 4, stage, pick(kProgress), rng.draw_u64() % 2 == 0);
        one.reserve[0] = pick(kReserves);
        one.care_debt[0] = pick(kDebts);
        const std::uint32_t inc = pick(kIncs);
        const std::uint32_t units = pick(kUnits);
        SCOPED_TRACE(::testing::Message()
                     << "case " << k << ": stage " << static_cast<int>(stage) << ", progress "
                     << one.progress[0] << ", inc " << inc << ", fed " << int{one.fed[0]} << ", reserve "
                     << one.reserve[0] << ", debt " << one.care_debt[0] << ", units " << units);
        // step is copied before the batched call changes one, so both paths start from the same
        // item.
        Brood step = one;
        world::DevelopmentCounts counts_one;
        world::DevelopmentCounts counts_step;
        const std::optional<std::uint32_t> got =
            world::develop_brood_item_for_units(one, 0, inc, t, units, counts_one);
        std::optional<std::uint32_t> want;
        // want records the first unit whose call returns true. A finished pupa keeps returning
        // true without changing, and the batched call also returns at that unit.
        for (std::uint32_t u = 0; u < units && !want; ++u) {
            if (world::develop_brood_item(step, 0, inc, t, counts_step)) want = u;
        }
        ASSERT_EQ(got, want);
        ASSERT_EQ(one.stage, step.stage);
        ASSERT_EQ(one.progress, step.progress);
        // Reserves are compared by bit pattern, so the NaN cases, which never compare equal as
        // floats, still have to match.
        ASSERT_EQ(
            std::bit_cast<std::uint32_t>(one.reserve[0]), std::bit_cast<std::uint32_t>(step.reserve[0]));
        ASSERT_EQ(one.care_debt, step.care_debt);
        ASSERT_EQ(counts_one.hatched, counts_step.hatched);
        ASSERT_EQ(counts_one.pupated, counts_step.pupated);
        finished += want ? 1 : 0;
        changed_stage += one.stage[0] != stage ? 1 : 0;
    }
    // These lower bounds make sure the random mix actually reaches eclosions and stage changes,
    // rather than passing on items that barely move.
    EXPECT_GT(finished, 100u);
    EXPECT_GT(changed_stage, 100u);
}

TEST(BroodDevelopment, DevelopsOnlyOnUnitBoundariesOutsideWinter) {
    struct Case {
        std::string_view name;
        BroodPacing pacing;
        float celsius;
        bool unit_boundary;
        bool winter;
        std::uint32_t progress_before;
        BroodStage stage_after;
        std::uint32_t progress_after;
    };
    // Under real pacing, an egg at 240,479 plus one unit at 25 degrees reaches 240,480 and
    // hatches. The same pacing takes an egg at 48,095 only to 48,096, still below 240,480.
    const Case cases[] = {
        {"real pacing: an egg at 25 degrees hatches at 240,480 units", BroodPacing::Real, 25.0f, true, false,
            240'479, BroodStage::Larva, 0},
        {"quickened pacing: the same egg hatches at 48,096 units", BroodPacing::Quickened, 25.0f, true, false,
            48'095, BroodStage::Larva, 0},
        {"quickened pacing: one unit earlier it is still an egg", BroodPacing::Quickened, 25.0f, true, false,
            48'094, BroodStage::Egg, 48'095},
        {"real pacing counts past the quickened threshold", BroodPacing::Real, 25.0f, true, false, 48'095,
            BroodStage::Egg, 48'096},
        {"30 degrees adds two per unit", BroodPacing::Real, 30.0f, true, false, 100, BroodStage::Egg, 102},
        {"0 degrees adds nothing", BroodPacing::Real, 0.0f, true, false, 100, BroodStage::Egg, 100},
        {"between clock units nothing develops", BroodPacing::Quickened, 25.0f, false, false, 48'095,
            BroodStage::Egg, 48'095},
        {"in winter nothing develops", BroodPacing::Quickened, 25.0f, true, true, 48'095, BroodStage::Egg,
            48'095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = warm_scene(c.celsius);
        if (c.winter) s.w.site.clock.winter_override = kWinterAlways;
        s.w.brood.pacing = c.pacing;
        add_item(s.w.brood, 100, 0, BroodStage::Egg, c.progress_before);
        // The second flag marks a unit boundary. Development needs it set and the clock outside
        // winter.
        TickContext ctx = s.ctx(true, c.unit_boundary);
        world::run_brood_development(s.w, ctx);
        EXPECT_EQ(s.w.brood.stage[0], c.stage_after);
        EXPECT_EQ(s.w.brood.progress[0], c.progress_after);
        // larvae_hatched adds up the hatch counts of the call, so it is 1 exactly when the egg
        // became a larva.
        EXPECT_EQ(s.w.larvae_hatched, c.stage_after == BroodStage::Larva ? 1u : 0u);
    }
}

TEST(BroodDevelopment, FeedingBookkeepingWaitsForTheUnitBoundary) {
    LifeScene s = warm_scene(25.0f);
    make_benign(s, 100, 0);
    add_item(s.w.brood, 100, 0, BroodStage::Larva, 10, false);
    s.w.brood.care_debt[0] = 3;
    // Between boundaries only larval stress runs, and the benign tile makes it zero, so the debt
    // and reserve stay at 3 and 1.0.
    TickContext between = s.ctx(true, false);
    world::run_brood_development(s.w, between);
    EXPECT_EQ(s.w.brood.care_debt[0], 3u);
    EXPECT_EQ(s.w.brood.reserve[0], 1.0f);
    // At the boundary the unfed larva adds one debt and loses 4e-5 reserve, but it does not grow,
    // because growth needs feeding and a reserve of at least 0.25.
    TickContext boundary = s.ctx(true, true);
    world::run_brood_development(s.w, boundary);
    EXPECT_EQ(s.w.brood.care_debt[0], 4u);
    EXPECT_EQ(s.w.brood.reserve[0], 1.0f - 4e-5f);
    EXPECT_EQ(s.w.brood.progress[0], 10u);
}

TEST(BroodDevelopment, TemperatureFactorsFollowTheTableOrder) {
    LifeScene s = warm_scene(30.0f);
    add_item(s.w.brood, 100, 0, BroodStage::Egg, 0);
    add_item(s.w.brood, 101, 0, BroodStage::Pupa, 0);
    s.w.site.surface_temperature_override = 30.0f;
    EXPECT_EQ(s.w.brood_temperature_factors(), (std::vector<float>{1.16666663f, 1.16666663f}));
    // A heater mat warms the tiles within five of it by 3 degrees: the second item only.
    s.w.placed_items.push_back(PlacedItem{kUpgradeHeaterMat, 106, 3});
    s.w.placed_items.push_back(PlacedItem{1, 101, 0});  // a feeder warms nothing
    EXPECT_EQ(s.w.brood_temperature_factors(), (std::vector<float>{1.16666663f, 1.25f}));
    // An empty brood table yields an empty vector; otherwise there is one factor per item, in
    // table order.
    EXPECT_TRUE(LifeScene{}.w.brood_temperature_factors().empty());
}

TEST(BroodDevelopment, AHeaterMatWarmsFrozenBroodIntoDevelopment) {
    LifeScene s = warm_scene(0.0f);
    add_item(s.w.brood, 100, 0, BroodStage::Egg, 10);
    add_item(s.w.brood, 120, 0, BroodStage::Egg, 10);
    // At 0 degrees the factor and increment are 0. The mat lifts the first egg's tile by 3
    // degrees, giving 1 − 19/22 ≈ 0.14, whose ceiling of 1 moves it from 10 to 11. The egg at x =
    // 120 stays frozen.
    s.w.placed_items.push_back(PlacedItem{kUpgradeHeaterMat, 100, 2});
    TickContext ctx = s.ctx();
    world::run_brood_development(s.w, ctx);
    EXPECT_EQ(s.w.brood.progress, (std::vector<std::uint32_t>{11, 10}));
}

TEST(LarvalStress, APoorNestDrainsLarvaReserveEveryTick) {
    struct Case {
        std::string_view name;
        float celsius;
        float oxygen;
        float carbon_dioxide;
        float moisture;
        float microbes;
        float reserve_before;
        float reserve_after;
    };
    // Worked terms: 4 degrees gives (8 − 4) × 0.125 = 0.5, and no oxygen gives (0.3 − 0) / 0.3 =
    // 1. In the capped case, 2 degrees (0.75), no oxygen (1), carbon dioxide (1 − 0.65) / 0.35 =
    // 1, dry ground 0.25 × 4 × 0.6 = 0.6 and microbes 1 sum to 4.35. That total is held at 1, so
    // the loss is still 3e-5.
    const Case cases[] = {
        {"a good nest costs nothing", 25.0f, 0.3f, 0.65f, 0.25f, 0.0f, 1.0f, 1.0f},
        {"no oxygen is full stress", 25.0f, 0.0f, 0.65f, 0.25f, 0.0f, 1.0f, 1.0f - 1.0f * 3e-5f},
        {"4 degrees is half stress", 4.0f, 0.3f, 0.65f, 0.25f, 0.0f, 1.0f, 1.0f - 0.5f * 3e-5f},
        {"38 degrees is half stress", 38.0f, 0.3f, 0.65f, 0.25f, 0.0f, 1.0f, 1.0f - 0.5f * 3e-5f},
        {"microbes count up to 1", 25.0f, 0.3f, 0.65f, 0.25f, 0.25f, 1.0f, 1.0f - 0.25f * 3e-5f},
        {"the total stops at 1", 2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f - 1.0f * 3e-5f},
        {"the reserve stops at 0", 25.0f, 0.0f, 0.65f, 0.25f, 0.0f, 1e-5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = warm_scene(c.celsius);
        s.w.site.clock.winter_override = kWinterAlways;  // stress goes on in winter
        const std::size_t k = flat_index(100, 0);
        s.w.site.fields.oxygen[k] = c.oxygen;
        s.w.site.fields.carbon_dioxide[k] = c.carbon_dioxide;
        s.w.site.grid.moisture[k] = c.moisture;
        s.w.site.fields.microbial_pressure[k] = c.microbes;
        add_item(s.w.brood, 100, 0, BroodStage::Larva, 0);
        // An egg on the same tile shares the conditions and shows that the stress loop skips every
        // stage but Larva.
        add_item(s.w.brood, 100, 0, BroodStage::Egg, 0);
        s.w.brood.reserve[0] = c.reserve_before;
        // A non-boundary tick keeps the feeding bookkeeping out, so only stress changes the
        // reserve.
        TickContext ctx = s.ctx(true, false);
        world::run_brood_development(s.w, ctx);
        // EXPECT_FLOAT_EQ allows for the rounding of the summed terms times 3e-5.
        EXPECT_FLOAT_EQ(s.w.brood.reserve[0], c.reserve_after);
        EXPECT_EQ(s.w.brood.reserve[1], 1.0f);  // only larvae suffer
    }
}

TEST(WorkerLifespan, SpreadsTheBaseOver90To110Percent) {
    struct Case {
        std::string_view name;
        std::uint32_t winters;
        std::uint32_t flags;
        std::uint64_t draw;
        std::uint32_t lifespan;
    };
    // The base is days × 14,400 units: 434.35 × 14,400 = 6,254,640. Draw 0 scales that by 90/100
    // to 5,629,176, draw 20 by 110/100 to 6,880,104, and draw 21 wraps to 0. The seasoned base is
    // 309.23 × 14,400 = 4,452,912. With bit 1 set, 309.23 × 1.1 × 14,400 is about 4,898,203, and
    // 90% of that truncates to 4,408,382.
    const Case cases[] = {
        {"young colony, lowest draw", 0, 0, 0, 5'629'176},
        {"young colony, highest draw", 1, 0, 20, 6'880'104},
        {"the draw wraps modulo 21", 0, 0, 21, 5'629'176},
        {"from the second winter workers live shorter", 2, 0, 10, 4'452'912},
        {"the long-lived bit lengthens by 1.1", 0, 0b10, 10, 6'880'104},
        {"other bits do nothing", 0, 0b1001, 10, 6'254'640},
        {"seasoned and long-lived", 5, 0b10, 0, 4'408'382},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world::worker_lifespan(c.winters, c.flags, c.draw), c.lifespan);
    }
}

TEST(Eclosion, PupaeBecomeNurseWorkersAndAlates) {
    LifeScene s = warm_scene(25.0f);
    // Progress one below the pupa threshold makes each pupa finish in this single unit.
    const std::uint32_t last = world::brood_thresholds(BroodPacing::Real).pupa - 1;
    add_item(s.w.brood, 100, 0, BroodStage::Pupa, last);  // worker
    add_item(s.w.brood, 101, 0, BroodStage::Egg, 0);
    add_item(s.w.brood, 102, 0, BroodStage::Pupa, last);  // male alate
    add_item(s.w.brood, 103, 0, BroodStage::Pupa, last);  // worker
    s.w.brood.alate[2] = 1;
    s.w.brood.male[2] = 1;
    s.w.brood.trait_value[0] = 0.25f;
    s.w.brood.lineage[3] = 99;
    s.w.site.tick = 1'234;
    // A copy of the generator predicts the two draws the workers consume, in table order, so the
    // lifespans and the final generator state can be checked.
    core::SimRng expected_rng = s.w.rng;
    const std::uint64_t first_draw = expected_rng.draw_u64();
    const std::uint64_t second_draw = expected_rng.draw_u64();

    TickContext ctx = s.ctx();
    world::run_brood_development(s.w, ctx);

    // The three pupae leave and only the egg from x = 101 remains.
    ASSERT_EQ(s.w.brood.size(), 1u);
    EXPECT_EQ(s.w.brood.tile[0], (TileXY{101, 0}));
    EXPECT_EQ(s.w.workers_eclosed, 2u);
    EXPECT_EQ(s.w.alates_produced, 1u);
    EXPECT_EQ(s.w.eclosion_sites, (std::vector<TileXY>{{100, 0}, {103, 0}}));
    EXPECT_EQ(s.w.rng, expected_rng);  // one draw per worker, none for the alate

    ASSERT_EQ(s.w.ants.size(), 2u);
    EXPECT_EQ(s.w.ants.position[0], (Vec2f{tile_centre(100), tile_centre(0)}));
    EXPECT_EQ(s.w.ants.role[0], Role::Nurse);
    EXPECT_EQ(s.w.ants.state[0], AntState::Idle);
    EXPECT_EQ(s.w.ants.crop[0], 0);
    // Boldness comes from the brood item's trait value, set to 0.25 for item 0.
    EXPECT_EQ(s.w.ants.boldness[0], 0.25f);
    EXPECT_EQ(s.w.ants.colony[0], ColonyId{2});
    EXPECT_EQ(s.w.ants.lifespan[0], world::worker_lifespan(0, 0, first_draw));
    // Ant 1 comes from item 3, whose lineage was set to 99.
    EXPECT_EQ(s.w.ants.lineage[1], 99u);
    EXPECT_EQ(s.w.ants.lifespan[1], world::worker_lifespan(0, 0, second_draw));

    ASSERT_EQ(s.w.alates.size(), 1u);
    EXPECT_EQ(s.w.alates.sex[0], AlateSex::Male);
    // Climbing runs after eclosion in the same tick, so the new alate rises by 8 from the row-0
    // centre and is clamped at 0.
    EXPECT_EQ(s.w.alates.position[0], (Vec2f{tile_centre(102), 0.0f}));  // climbed out of row 0 at once

    // Worker events in table order, with the new ants.
    ASSERT_EQ(s.w.events.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const idle::Event& e = s.w.events[k];
        EXPECT_EQ(e.kind, EventKind::WorkerEclosed);
        EXPECT_EQ(e.cause, EventCause::Eclosion);
        // The event tick comes from the context, which carries the scene's site tick of 1,234.
        EXPECT_EQ(e.tick, 1'234u);
        EXPECT_EQ(e.ant, s.w.ants.id[k]);
        EXPECT_EQ(e.ant_colony, ColonyId{2});
        EXPECT_EQ(e.ant_role, static_cast<std::uint8_t>(Role::Nurse));
        EXPECT_EQ(e.colony, std::nullopt);
        EXPECT_EQ(e.predator_kind, idle::kNoPredator);
    }
    EXPECT_EQ(s.w.events[0].x, 100);
    EXPECT_EQ(s.w.events[1].x, 103);
}

TEST(Eclosion, CarriersKeepTheirItemWhenEclosedBroodLeaves) {
    // Items A (pupa), B (egg), C (pupa), D (egg); A and C eclose. C goes first
    // and D takes its slot, then A goes and D moves on into slot 0.
    LifeScene s = warm_scene(25.0f);
    const std::uint32_t last = world::brood_thresholds(BroodPacing::Real).pupa - 1;
    add_item(s.w.brood, 100, 0, BroodStage::Pupa, last);
    add_item(s.w.brood, 101, 0, BroodStage::Egg, 0);
    add_item(s.w.brood, 102, 0, BroodStage::Pupa, last);
    add_item(s.w.brood, 103, 0, BroodStage::Egg, 0);
    const std::uint32_t d_id = s.w.brood.ids[3];
    const std::uint32_t b_id = s.w.brood.ids[1];
    using Held = std::optional<std::uint64_t>;
    // Per entry: A's 0 and C's 2 are cleared, and D's 3 follows D to slot 2 and then to 0. B's 1
    // stays, an empty hand stays empty, and 7, which is past the table, is left as it was.
    const Held carried[] = {Held{0}, Held{3}, Held{1}, Held{2}, std::nullopt, Held{7}};
    for (const Held& h : carried) s.w.ants.carried_brood[s.ant_at(100, 30)] = h;

    TickContext ctx = s.ctx();
    // Eclosed rows are removed from the last one backwards, so removing C first keeps A's row 0
    // valid for the second removal.
    world::run_brood_development(s.w, ctx);

    EXPECT_EQ(s.w.brood.ids, (std::vector<std::uint32_t>{d_id, b_id}));
    const std::vector<Held> after(s.w.ants.carried_brood.begin(), s.w.ants.carried_brood.begin() + 6);
    EXPECT_EQ(
        after, (std::vector<Held>{std::nullopt, Held{0}, Held{1}, std::nullopt, std::nullopt, Held{7}}));
}

TEST(Eclosion, AFullListOfSitesStillSpawnsTheWorker) {
    LifeScene s = warm_scene(25.0f);
    // With 256 entries the kept list is full, so the new site is dropped while the worker is still
    // spawned and counted.
    s.w.eclosion_sites.assign(256, TileXY{1, 1});
    add_item(s.w.brood, 100, 0, BroodStage::Pupa, world::brood_thresholds(BroodPacing::Real).pupa - 1);
    TickContext ctx = s.ctx();
    world::run_brood_development(s.w, ctx);
    EXPECT_EQ(s.w.ants.size(), 1u);
    EXPECT_EQ(s.w.workers_eclosed, 1u);
    EXPECT_EQ(s.w.eclosion_sites.size(), 256u);
    EXPECT_EQ(s.w.eclosion_sites.back(), (TileXY{1, 1}));
}

TEST(Alates, ClimbOneTilePerTickToTheTop) {
    LifeScene s = warm_scene(25.0f);
    // The queen starts at tile_centre(40) and reads 316 after one tick. Each tick moves it up
    // exactly 8 until 4 − 8 is clamped to 0 on the 41st tick.
    s.w.alates.add_with_lineage(AlateSex::Queen, 1, 80.0f, tile_centre(40), 0.5f);  // row 40
    s.w.alates.add_with_lineage(AlateSex::Male, 1, 88.0f, 3.0f, 0.5f);
    std::vector<float> ys;
    for (int t = 0; t < 42; ++t) {
        TickContext ctx = s.ctx(true, false);
        world::run_brood_development(s.w, ctx);
        ys.push_back(s.w.alates.position[0].y);
        // The male starts at 3, less than one climb, so it reaches 0 on the first tick and stays
        // there.
        EXPECT_EQ(s.w.alates.position[1].y, 0.0f);
    }
    EXPECT_EQ(ys[0], 316.0f);
    EXPECT_EQ(ys[39], 4.0f);
    EXPECT_EQ(ys[40], 0.0f);
    EXPECT_EQ(ys[41], 0.0f);
    EXPECT_EQ(s.w.alates.position[0].x, 80.0f);
}

TEST(NuptialFlight, AlatesLeaveWhenTheCountdownEnds) {
    struct Case {
        std::string_view name;
        std::uint32_t countdown;
        std::uint32_t countdown_after;
        std::size_t alates_after;
    };
    // A countdown of 1 drops to 0 in this tick and clears every alate column, 30 only drops to 29,
    // and 0 is left alone rather than wrapping.
    const Case cases[] = {
        {"the last tick of the flight releases every alate", 1, 0, 0},
        {"a running flight counts down", 30, 29, 2},
        {"no flight, nothing happens", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifeScene s = warm_scene(25.0f);
        s.w.alates.add_with_lineage(AlateSex::Queen, 1, 80.0f, 0.0f, 0.5f);
        s.w.alates.add_with_lineage(AlateSex::Male, 1, 88.0f, 0.0f, 0.5f);
        s.w.nuptial_countdown = c.countdown;
        // With both flags false, and so no unit boundary, the countdown still runs, so it advances
        // on every tick.
        TickContext ctx = s.ctx(false, false);
        world::run_brood_development(s.w, ctx);
        EXPECT_EQ(s.w.nuptial_countdown, c.countdown_after);
        EXPECT_EQ(s.w.alates.size(), c.alates_after);
        columns::for_each_column(
            s.w.alates, [&](const auto& column) { EXPECT_EQ(column.size(), c.alates_after); });
        // next_id is not cleared with the columns, so ids continue from 2 after the flight.
        EXPECT_EQ(s.w.alates.next_id, 2u);
        // The id counter goes on after the flight.
        s.w.alates.add_with_lineage(AlateSex::Queen, 1, 80.0f, 0.0f, 0.5f);
        EXPECT_EQ(s.w.alates.ids.back(), 2u);
    }
}

TEST(BroodDeathTest, AShortBroodColumnIsFatal) {
    LifeScene s = warm_scene(25.0f);
    add_item(s.w.brood, 100, 0, BroodStage::Egg, 0);
    add_item(s.w.brood, 101, 0, BroodStage::Egg, 0);
    // Dropping one progress entry makes the columns unequal, and the length check ends the process
    // with code 101 and this message.
    s.w.brood.progress.pop_back();
    TickContext ctx = s.ctx();
    EXPECT_EXIT(world::run_brood_development(s.w, ctx), ::testing::ExitedWithCode(101),
        "brood table column length differs from the item count");
}

}  // namespace
}  // namespace zorvane::sim
