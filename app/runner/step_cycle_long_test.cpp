// The runner's long runs: many steps against fresh steps, and twin runs that must agree. Release
// runs them in full; the checked build a slice of each.
#include "app/runner/native_runner.hpp"
#include "app/testing/frame_scene.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

// Release runs the long determinism run in full; debug and sanitizer builds a slice of it.
#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
constexpr int kLongRunSteps = 10'000;
constexpr int kStepRunSteps = 700;
#else
constexpr int kLongRunSteps = 60;
constexpr int kStepRunSteps = 60;
#endif

// Builds a runner from shared_setup(42, 5) on the fixed clock; it aborts instead of returning an
// empty result, because the case table and expect_twin_runs_agree take a plain function that
// returns a NativeRunner.
NativeRunner five_colony_runner() {
    auto r = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(42, 5), runner_test::fixed_clock());
    if (!r) std::abort();
    return std::move(*r);
}

// Each case makes two identical runners. The fresh one steps through single-step runs, so every
// step publishes a full frame. The other takes steps minus one steps in one run and then a run of
// one. They must then agree in state hash, step counter, ledger bytes, chart history, parked
// ledgers and the last published frame.
TEST(StepCycle, ARunOfStepsMatchesFreshStepsInEverythingObserved) {
    const struct {
        const char* name;
        NativeRunner (*make)();
        int steps;
    } cases[] = {
        {"default world", [] { return runner_test::default_runner(); }, kStepRunSteps},
        {"five colonies", five_colony_runner, kStepRunSteps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeRunner fresh = c.make();
        NativeRunner run = c.make();
        for (int k = 0; k < c.steps; ++k) fresh.step_run(1, false);
        // Two calls, so that a run also starts from a carried-over chain's last frame.
        run.step_run(static_cast<std::uint64_t>(c.steps) - 1, false);
        run.step_run(1, false);
        EXPECT_EQ(run.state_hash(), fresh.state_hash());
        EXPECT_EQ(run.metrics().step_counter, fresh.metrics().step_counter);
        EXPECT_TRUE(
            runner_test::saved_bytes(run.record().ledger) == runner_test::saved_bytes(fresh.record().ledger));
        EXPECT_TRUE(core::encode_bytes(run.record().history) == core::encode_bytes(fresh.record().history));
        // The sizes are asserted first so that the at() lookup below only meets ids the run also
        // holds.
        ASSERT_EQ(run.record().parked_ledgers.size(), fresh.record().parked_ledgers.size());
        for (const auto& [id, ledger] : fresh.record().parked_ledgers) {
            EXPECT_TRUE(runner_test::saved_bytes(run.record().parked_ledgers.at(id)) ==
                        runner_test::saved_bytes(ledger));
        }
        frames_test::expect_frames_equal(*run.publisher().load(), *fresh.publisher().load());
    }
}

// Outcome of a run kept as a hash and encoded bytes, so two runs can be compared after each runner
// has been consumed.
struct RunOutcome {
    std::uint64_t hash = 0;
    std::vector<std::uint8_t> ledger;
    std::vector<std::vector<std::uint8_t>> parked_ledgers;
    std::vector<std::uint8_t> history;
};

// Takes the runner by value and steps it one step per run. Parked ledgers are appended in the
// map's own iteration order, so twin runs compare them position by position.
RunOutcome run_steps(NativeRunner r, int steps) {
    for (int k = 0; k < steps; ++k) r.step_run(1, false);
    RunOutcome out{r.state_hash(), runner_test::saved_bytes(r.record().ledger), {},
        core::encode_bytes(r.record().history)};
    for (const auto& [id, ledger] : r.record().parked_ledgers)
        out.parked_ledgers.push_back(runner_test::saved_bytes(ledger));
    return out;
}

// Two runners from the same maker must come out byte-identical. The ledger is also required to be
// non-empty, so the agreement is not between two empty records.
void expect_twin_runs_agree(const char* name, NativeRunner (*make)()) {
    const RunOutcome a = run_steps(make(), kLongRunSteps);
    const RunOutcome b = run_steps(make(), kLongRunSteps);
    std::printf("[runner determinism] %s after %d steps: state hash %llu, ledger %zu bytes\n", name,
        kLongRunSteps, static_cast<unsigned long long>(a.hash), a.ledger.size());
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_GT(a.ledger.size(), 0u);
    EXPECT_TRUE(a.ledger == b.ledger) << "the saved ledgers differ";
    EXPECT_TRUE(a.parked_ledgers == b.parked_ledgers) << "the parked ledgers differ";
    EXPECT_TRUE(a.history == b.history);
}

TEST(StepCycleLong, TheDefaultWorldStepsAlikeTwice) {
    expect_twin_runs_agree("default world", [] { return runner_test::default_runner(); });
}

TEST(StepCycleLong, AFiveColonySandboxSiteStepsAlikeTwice) {
    expect_twin_runs_agree("five colonies", five_colony_runner);
}
}  // namespace
}  // namespace zorvane::app::runner
