#pragma once
// A site as a runner holds it (the active world and the session that parks the others), copied
// out so that the same ticks can be timed again and again, and the timing the benchmark tools
// share: the thread's CPU seconds, which other processes on a shared machine disturb less than
// wall time, taken in interleaved rounds.
//   TimedSite s{runner.world(), runner.session()};  const auto us = interleaved_us_per_tick({&s}, 1'200, 5);
// Only for the benchmark tools.
#include "sim/ecosystem/session.hpp"
#include "sim/world/world.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::bench {

// The calling thread's CPU time, in seconds.
inline double cpu_now() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TimedSite {
    sim::World world;
    std::optional<sim::EcosystemSession> session;

    void tick() {
        if (session) {
            world = session->tick_active(std::move(world));
        } else {
            world.tick_with_scope(true, true);
        }
    }
    [[nodiscard]] std::uint64_t hash() const {
        return session ? session->state_hash_with_active(world) : world.state_hash();
    }
    [[nodiscard]] std::size_t ants() const {
        std::size_t n = world.ants.size();
        if (session) {
            for (const sim::Colony& c : session->parked) n += c.ants.size();
        }
        return n;
    }
};

// Microseconds of CPU per tick over each site's next `ticks` ticks. Every round ticks a fresh
// copy of each site in turn, starting with a different one each round, and the median round is
// kept: the machine's load falls alike on all of them, and every round times the same ticks.
inline std::vector<double> interleaved_us_per_tick(
    const std::vector<const TimedSite*>& sites, std::uint64_t ticks, int rounds) {
    std::vector<std::vector<double>> samples(sites.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < sites.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(r)) % sites.size();
            TimedSite s = *sites[i];
            const double t0 = cpu_now();
            for (std::uint64_t t = 0; t < ticks; ++t) s.tick();
            samples[i].push_back((cpu_now() - t0) * 1e6 / static_cast<double>(ticks));
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& v : samples) {
        std::sort(v.begin(), v.end());
        medians.push_back(v[v.size() / 2]);
    }
    return medians;
}

}  // namespace zorvane::bench
