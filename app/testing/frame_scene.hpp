#pragma once
// Test helpers of the frame builder: a small painted world with one of everything a
// frame shows, and a comparison of two frames member by member, buffers by content.
//   FrameScene s;  s.ant_px(12.0f, 40.0f, sim::AntState::Dig);  auto f = s.frame();
//   expect_frames_equal(f, snapshot_from_world(twin, nullptr, 0, {}, nullptr, nullptr));
// Only for tests and benchmarks. Floats compare by their bits, so NaN equals NaN here.
#include "app/frames/frame_builder.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/shared_slice.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/stone_colony_scene.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"
#include "core/type_traits.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::app::frames_test {

template <class T>
concept Visitable = requires(const T& v) {
    visit_fields(v, [](const auto&) {});
};

// The bytes of a value: every member in its field list, shared buffers by their
// contents (not their address), floats by their bits.
template <class T>
void feed(core::Writer& w, const T& v) {
    if constexpr (core::is_instance_of_v<T, protocol::SharedSlice>) {
        w.write_count(v.size());
        using E = typename std::remove_cvref_t<decltype(*v.data())>;
        if constexpr (std::is_arithmetic_v<E> || std::is_enum_v<E>) {
            // Planes and tiles: their bytes as they are, floats included.
            w.write_raw({reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(E)});
        } else {
            for (const auto& e : v) feed(w, e);
        }
    } else if constexpr (std::is_same_v<T, protocol::SharedString>) {
        w.write_optional_tag(v != nullptr);
        if (v) w.write_text(*v);
    } else if constexpr (core::is_optional_v<T>) {
        w.write_optional_tag(v.has_value());
        if (v) feed(w, *v);
    } else if constexpr (core::is_std_array_v<T>) {
        for (const auto& e : v) feed(w, e);
    } else if constexpr (Visitable<T>) {
        visit_fields(v, [&w](const auto& member) { feed(w, member); });
    } else {
        core::write(w, v);
    }
}

template <class T>
std::vector<std::uint8_t> bytes_of(const T& v) {
    core::Writer w;
    feed(w, v);
    return std::move(w).take();
}

// Each member of a frame as bytes, in field-list order.
inline std::vector<std::vector<std::uint8_t>> member_bytes(const protocol::FrameSnapshot& f) {
    std::vector<std::vector<std::uint8_t>> out;
    visit_fields(f, [&out](const auto& member) { out.push_back(bytes_of(member)); });
    return out;
}

// Every view, plane and value of the two frames alike; names the first member that differs.
inline void expect_frames_equal(const protocol::FrameSnapshot& a, const protocol::FrameSnapshot& b) {
    const auto ma = member_bytes(a);
    const auto mb = member_bytes(b);
    ASSERT_EQ(ma.size(), mb.size());
    for (std::size_t i = 0; i < ma.size(); ++i) {
        EXPECT_TRUE(ma[i] == mb[i]) << "frames differ in member " << i << " of the frame's field list";
    }
}

// A colony on a Stone-filled site with open sky in rows 0..9 and a shaft and a chamber
// down to its nest at (100, 40); the Small playable area (277 × 156). Nothing else
// exists until a test adds it.
struct FrameScene : sim::testing::StoneColonyScene<FrameScene> {
    FrameScene() {
        paint(0, 0, sim::WORLD_W - 1, 9, sim::Tile::Air);
        paint(100, 10, 100, 39, sim::Tile::Tunnel);
        paint(96, 40, 104, 43, sim::Tile::Chamber);
        w.playable_width = 277;
        w.playable_height = 156;
        w.dig_marks.assign(sim::kTileCount, 0);
    }

    // An ant at a position in pixels (eighths of a tile); its index.
    std::size_t ant_px(
        float x, float y, sim::AntState state = sim::AntState::Wander, sim::Role role = sim::Role::Nurse) {
        w.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
            role, state, 3, 1'000'000, sim::AntTraits{0.25f, 7, w.colony_id}, x, y);
        return w.ants.size() - 1;
    }
    std::size_t ant_at_tile(std::uint64_t x, std::uint64_t y, sim::AntState state = sim::AntState::Wander,
        sim::Role role = sim::Role::Nurse) {
        return ant_px(sim::tile_centre(x), sim::tile_centre(y), state, role);
    }
    std::size_t queen_at_tile(std::uint64_t x, std::uint64_t y) {
        const std::size_t i = ant_at_tile(x, y, sim::AntState::Idle);
        w.queen_id = w.ants.id[i];
        return i;
    }

    void brood_at(std::uint16_t x, std::uint16_t y) {
        w.brood.add_egg_with_lineage_for_colony(x, y, false, false, 1, 0.5f, w.colony_id);
    }

    [[nodiscard]] protocol::FrameSnapshot frame(std::vector<protocol::CommandResult> results = {},
        const protocol::FrameSnapshot* carry_over = nullptr,
        const protocol::FrameSnapshot* previous = nullptr, std::uint64_t revision = 0) const {
        return snapshot_from_world(w, nullptr, revision, std::move(results), carry_over, previous);
    }
};

}  // namespace zorvane::app::frames_test
