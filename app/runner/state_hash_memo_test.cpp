#include "app/runner/state_hash_memo.hpp"

#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "protocol/command_records.hpp"
#include "protocol/view_enums.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace zorvane::app::runner {
namespace {

using runner_test::default_runner;
using runner_test::envelope;

std::uint64_t fresh_hash(const NativeRunner& r) {
    return r.session() ? r.session()->state_hash_with_active(r.world()) : r.world().state_hash();
}

// What a load of the runner's own state gives back; `other` loads a state a tick later, on a
// calendar an hour on from the clock saved.
RestoredSession own_state(const NativeRunner& r, bool other) {
    RestoredSession restored{r.world(), r.session(), {}, r.record(), r.world().site.ticks_per_unit, {}};
    if (other) {
        restored.world.site.tick += 1;
        sim::Clock calendar = r.world().site.clock;
        calendar.base_seconds += 3'600;
        restored.calendar = calendar;
    }
    return restored;
}

// Outside code holds the parts read-only: none of these writes compiles.
template <class R>
concept WritesWorld = requires(R& r) {
    r.world().points = 1;
};
template <class R>
concept WritesSession = requires(R& r) {
    r.session().reset();
};
template <class R>
concept WritesRecord = requires(R& r) {
    r.record().active_colony = 2;
};
template <class R>
concept WritesCommands = requires(R& r) {
    r.commands().queue.clear();
};
template <class R>
concept WritesRevision = requires(R& r) {
    r.metrics().step_counter = 0;
};
template <class R>
concept ForgetsTheHash = requires(R& r) {
    r.forget_state_hash();
};
static_assert(!WritesWorld<NativeRunner> && !WritesSession<NativeRunner> && !WritesRecord<NativeRunner> &&
              !WritesCommands<NativeRunner> && !WritesRevision<NativeRunner> &&
              !ForgetsTheHash<NativeRunner>);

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

// The answered hash is taken (and kept) before each operation and compared with one taken
// afresh after it: an operation that changed the state and left the kept hash standing would
// answer the old one. The checked build compares the two inside state_hash() as well; this
// test is what holds a Release build to it.
TEST(RunnerStateHash, AnswersBetweenChangesShareOneHashAndEveryChangeAnswersAfresh) {
    NativeRunner r = default_runner();
    struct Operation {
        const char* name;
        bool changes;  // the state hash moves: a kept one left standing would be stale
        void (*run)(NativeRunner&);
    };
    const Operation operations[] = {
        {"a founding refused", false,
            [](NativeRunner& n) { EXPECT_FALSE(n.create_colony(5, false).has_value()); }},
        {"a step that ticks", true, [](NativeRunner& n) { n.step_run(1, false); }},
        {"a step that does not tick", false, [](NativeRunner& n) { n.step_without_ticking(); }},
        {"a food placement applied without a tick", false,
            [](NativeRunner& n) {
                const protocol::TransportCommand food{protocol::TransportCommand::PlaceFood{{40, 10}, false}};
                ASSERT_EQ(n.enqueue(envelope(1, food)).code, protocol::CommandResultCode::Applied);
                n.step_without_ticking();
            }},
        {"a colony brought in", true,
            [](NativeRunner& n) { ASSERT_TRUE(n.create_colony(77, true).has_value()); }},
        {"weather forced over the parked colonies too", true,
            [](NativeRunner& n) {
                const protocol::TransportCommand rain{
                    protocol::TransportCommand::SetWeather{protocol::WeatherView::Rain}};
                ASSERT_EQ(n.enqueue(envelope(2, rain)).code, protocol::CommandResultCode::Applied);
                n.step_without_ticking();
            }},
        {"a switch to it", true, [](NativeRunner& n) { ASSERT_TRUE(n.switch_colony(2).has_value()); }},
        {"a switch to a colony the site does not hold", false,
            [](NativeRunner& n) { EXPECT_FALSE(n.switch_colony(9).has_value()); }},
        {"a run of steps on the shared site", true, [](NativeRunner& n) { n.step_run(3, true); }},
        {"an hour away", true, [](NativeRunner& n) { EXPECT_EQ(n.apply_offline(60'000.0).hours, 1u); }},
        {"less than an hour away", false,
            [](NativeRunner& n) { EXPECT_EQ(n.apply_offline(1'000.0).hours, 0u); }},
        {"a switch back", true, [](NativeRunner& n) { ASSERT_TRUE(n.switch_colony(1).has_value()); }},
        {"a republication", false, [](NativeRunner& n) { RunnerProbe::republish(n); }},
        {"a save kept in memory and dropped", false,
            [](NativeRunner& n) {
                n.keep_named_save("spring", {1, 2, 3});
                n.stamp_named_save("spring", SavedFileStamp{1, 2, 3, 4});
                n.drop_named_save("spring");
            }},
        {"repetition filed from now on", false, [](NativeRunner& n) { n.file_every_change(true); }},
        {"a load of another state, its calendar moved after its frame", true,
            [](NativeRunner& n) { n.restore(own_state(n, true)); }},
        {"a load as saved", false, [](NativeRunner& n) { n.restore(own_state(n, false)); }},
        {"a step after the load builds the spare it left owed", true,
            [](NativeRunner& n) { n.step_run(1, true); }},
        {"a write through the tests' probe", true,
            [](NativeRunner& n) { RunnerProbe::world(n).points += 5; }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        const std::uint64_t answered = r.state_hash();
        EXPECT_EQ(answered, fresh_hash(r));
        // The next answer reads the same hash without taking it again.
        EXPECT_EQ(RunnerProbe::kept_hash(r), std::optional<std::uint64_t>(answered));
        EXPECT_EQ(r.state_hash(), answered);
        op.run(r);
        const std::uint64_t fresh = fresh_hash(r);
        EXPECT_EQ(r.state_hash(), fresh);
        EXPECT_EQ(fresh != answered, op.changes);
    }
}

TEST(RunnerStateHash, AChangeThatForgetsNothingIsCaughtInTheCheckedBuild) {
    NativeRunner r = default_runner();
    const std::uint64_t kept = r.state_hash();
    RunnerProbe::world_keeping_hash(r).site.tick += 1;  // no operation, no frame published
#ifdef NDEBUG
    EXPECT_EQ(r.state_hash(), kept);  // the memo is trusted as it stands
#else
    EXPECT_EXIT(
        (void)r.state_hash(), ::testing::ExitedWithCode(101), "state hash kept past a change of state");
#endif
    RunnerProbe::drop_kept_hash(r);
    EXPECT_NE(r.state_hash(), kept);
    EXPECT_EQ(r.state_hash(), fresh_hash(r));
}

}  // namespace
}  // namespace zorvane::app::runner
