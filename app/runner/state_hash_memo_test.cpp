#include "app/runner/state_hash_memo.hpp"

#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace zorvane::app::runner {
namespace {

using runner_test::default_runner;

std::uint64_t fresh_hash(const NativeRunner& r) {
    return r.session ? r.session->state_hash_with_active(r.world) : r.world.state_hash();
}

TEST(StateHashMemo, KeepsOneHashForItsRevisionUntilForgotten) {
    StateHashMemo memo;
    EXPECT_EQ(memo.at(0), std::nullopt);
    memo.keep(4, 11);
    EXPECT_EQ(memo.at(4), std::optional<std::uint64_t>(11));
    EXPECT_EQ(memo.at(5), std::nullopt);
    memo.keep(5, 12);
    EXPECT_EQ(memo.at(4), std::nullopt);
    EXPECT_EQ(memo.at(5), std::optional<std::uint64_t>(12));
    memo.forget();
    EXPECT_EQ(memo.at(5), std::nullopt);
    // The saturated revision names every later state alike.
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    memo.keep(kLast, 13);
    EXPECT_EQ(memo.at(kLast), std::nullopt);
}

TEST(RunnerStateHash, AnswersBetweenChangesShareOneHashAndEveryChangeAnswersAfresh) {
    NativeRunner r = default_runner();
    struct Operation {
        const char* name;
        void (*run)(NativeRunner&);
    };
    const Operation operations[] = {
        {"a founding refused", [](NativeRunner& n) { EXPECT_FALSE(n.create_colony(5, false).has_value()); }},
        {"a step that ticks", [](NativeRunner& n) { n.step_run(1, false); }},
        {"a step that does not tick", [](NativeRunner& n) { n.step_without_ticking(); }},
        {"a colony brought in", [](NativeRunner& n) { ASSERT_TRUE(n.create_colony(77, true).has_value()); }},
        {"a switch to it", [](NativeRunner& n) { ASSERT_TRUE(n.switch_colony(2).has_value()); }},
        {"a run of steps on the shared site", [](NativeRunner& n) { n.step_run(3, true); }},
        {"an hour away", [](NativeRunner& n) { EXPECT_EQ(n.apply_offline(60'000.0).hours, 1u); }},
        {"less than an hour away", [](NativeRunner& n) { EXPECT_EQ(n.apply_offline(1'000.0).hours, 0u); }},
        {"a switch back", [](NativeRunner& n) { ASSERT_TRUE(n.switch_colony(1).has_value()); }},
        {"a republication", [](NativeRunner& n) { RunnerProbe::republish(n); }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        const std::uint64_t answered = r.state_hash();
        EXPECT_EQ(answered, fresh_hash(r));
        // The next answer reads the same hash without taking it again.
        EXPECT_EQ(r.state_hash_memo.at(r.metrics.step_counter), std::optional<std::uint64_t>(answered));
        EXPECT_EQ(r.state_hash(), answered);
        op.run(r);
        EXPECT_EQ(r.state_hash(), fresh_hash(r));
    }
}

TEST(RunnerStateHash, AChangeThatForgetsNothingIsCaughtInTheCheckedBuild) {
    NativeRunner r = default_runner();
    const std::uint64_t kept = r.state_hash();
    r.world.site.tick += 1;  // written past the runner's operations, no frame published
#ifdef NDEBUG
    EXPECT_EQ(r.state_hash(), kept);  // the memo is trusted as it stands
#else
    EXPECT_EXIT(
        (void)r.state_hash(), ::testing::ExitedWithCode(101), "state hash kept past a change of state");
#endif
    r.forget_state_hash();
    EXPECT_NE(r.state_hash(), kept);
    EXPECT_EQ(r.state_hash(), fresh_hash(r));
}

}  // namespace
}  // namespace zorvane::app::runner
