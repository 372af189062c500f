// A long run of five colonies on one site, twice side by side, then saved, loaded and stepped in
// lockstep. Release runs it in full; debug and sanitizer builds a slice of it.
#include "sim/ecosystem/session.hpp"
#include "sim/save/buffer.hpp"
#include "sim/testing/shared_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
constexpr std::uint32_t kLongRunTicks = 10'000;
#else
constexpr std::uint32_t kLongRunTicks = 40;
#endif

struct LongRun {
    World world;
    EcosystemSession session;
    std::vector<std::uint64_t> checkpoints;  // the combined hash every 1,000 ticks and at the end
};

// Colonies 1..5 on a Sandbox site, colony 3 active.
LongRun five_colony_run(std::uint32_t ticks) {
    auto eco = Ecosystem::from_setup(ecosystem_test::shared_setup(0x5A4F52, 5));
    EXPECT_TRUE(eco.has_value());
    auto split = Ecosystem::into_active_session(std::move(*eco), ColonyId{3});
    EXPECT_TRUE(split.has_value());
    LongRun run{std::move(split->first), std::move(split->second), {}};
    for (std::uint32_t t = 1; t <= ticks; ++t) {
        run.world = run.session.tick_active(std::move(run.world));
        if (t % 1'000 == 0 || t == ticks)
            run.checkpoints.push_back(run.session.state_hash_with_active(run.world));
    }
    return run;
}

TEST(EcosystemLongRun, FiveColoniesTickTheSameTwiceAndSurviveARoundTrip) {
    // The two runs share nothing (each thread has its own scratch), so running
    // them side by side also shows that no state leaks between sites.
    LongRun second;
    std::thread other([&second] { second = five_colony_run(kLongRunTicks); });
    LongRun first = five_colony_run(kLongRunTicks);
    other.join();
    ASSERT_EQ(first.checkpoints, second.checkpoints);
    EXPECT_EQ(first.world.site.tick, kLongRunTicks);
    std::vector<std::uint32_t> parked;
    for (const Colony& c : first.session.parked) parked.push_back(c.colony_id.value);
    EXPECT_EQ(parked, (std::vector<std::uint32_t>{1, 2, 4, 5}));

    // Save the World and the session, load both, and step them in lockstep.
    const auto world_bytes = save::try_encode(first.world);
    const auto session_bytes = first.session.encode();
    ASSERT_TRUE(world_bytes.has_value());
    ASSERT_TRUE(session_bytes.has_value());
    auto world = save::decode(*world_bytes);
    ASSERT_TRUE(world.has_value()) << world.error();
    auto session = EcosystemSession::decode(*session_bytes, world->colony_id);
    ASSERT_TRUE(session.has_value()) << session.error();
    session->rebuild_derived_caches(*world);
    EXPECT_EQ(session->state_hash_with_active(*world), first.checkpoints.back());
    EXPECT_EQ(*session->encode(), *session_bytes);
    for (int t = 1; t <= 5; ++t) {
        SCOPED_TRACE(t);
        first.world = first.session.tick_active(std::move(first.world));
        *world = session->tick_active(std::move(*world));
        ASSERT_EQ(session->state_hash_with_active(*world), first.session.state_hash_with_active(first.world));
    }
}

}  // namespace
}  // namespace zorvane::sim
