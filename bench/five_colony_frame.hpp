#pragma once
// A grown site to read from: five colonies an hour into the game, the frame's 30 ants spread to
// 512 (copies with their own ids, colonies, lineages and condition) as a busy site would hold.
//   const protocol::FrameSnapshot& frame = bench::five_colony_frame();
// Built once per process and shared by every reader; only for benchmarks.
#include "app/frames/frame_builder.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_records.hpp"
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/testing/shared_scene.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace zorvane::bench {

inline constexpr std::uint32_t kFiveColonyAnts = 512;

[[nodiscard]] inline const protocol::FrameSnapshot& five_colony_frame() {
    static const protocol::FrameSnapshot frame = [] {
        auto eco = sim::Ecosystem::from_setup(sim::ecosystem_test::shared_setup(42, 5));
        auto split = sim::Ecosystem::into_active_session(std::move(*eco), sim::ColonyId{1});
        sim::World world = std::move(split->first);
        sim::EcosystemSession session = std::move(split->second);
        for (int t = 0; t < 600; ++t) world = session.tick_active(std::move(world));
        protocol::FrameSnapshot f = app::snapshot_from_world(world, &session, 0, {}, nullptr, nullptr);
        std::vector<protocol::AntView> ants;
        ants.reserve(kFiveColonyAnts);
        for (std::uint32_t i = 0; i < kFiveColonyAnts; ++i) {
            protocol::AntView a = f.ants[i % f.ants.size()];
            a.id = {i, 1};
            a.colony_id = 1 + i % 5;
            a.lineage_id = (i * 7) % 23;
            a.energy = static_cast<float>((i * 37) % 101) / 100.0f;
            a.health = static_cast<float>((i * 53) % 97) / 96.0f;
            ants.push_back(std::move(a));
        }
        f.ants = protocol::SharedSlice<protocol::AntView>::from_vector(std::move(ants));
        return f;
    }();
    return frame;
}

}  // namespace zorvane::bench
