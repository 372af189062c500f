#pragma once
// Excavating ants: find the best wall within reach, walk to a tile beside it,
// dig it for its material's time, and turn it into tunnel.
//   AntState next = behavior::step_find_dig_site_in(grid, w, h, ants, marks, factor, marks_present, i,
//   waterlogged);
// Each step moves the ant at most one tile and returns its next state. A search
// reads every ant's position (or the crowding field, which must be in step with
// every move made so far this tick); an ant index past a column is fatal.
#include "sim/behavior/digging.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::behavior {

// Examined tiles at most per dig-site search.
inline constexpr std::size_t kDigSearchLimit = 320;
// Steps a search goes on past a badly shaped candidate.
inline constexpr std::uint32_t kDigSearchSlack = 6;

// A wall worth digging and the first step toward a tile beside it (the start
// tile itself when the ant is already there).
struct DigSite {
    TileXY wall{};
    TileCoord first_step{};
    friend constexpr bool operator==(const DigSite&, const DigSite&) = default;
};

// Breadth-first over ant moves from the start, at most 320 tiles: the wall with
// the best score (stimulus, minus 0.1 per step, plus its shape bias) beside an
// examined tile. Without marks the search stops soon after the first candidate.
[[nodiscard]] std::optional<DigSite> bfs_best_reachable_dig(const Grid& grid, std::uint16_t playable_width,
    std::uint16_t playable_height, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    float dig_factor, bool marks_present, std::uint64_t start_x, std::uint64_t start_y,
    std::span<const std::uint8_t> waterlogged, const digging::CrowdingField* crowding = nullptr);

// Whether the search from the ant's tile finds a wall.
[[nodiscard]] bool has_reachable_dig_work_in(const Grid& grid, std::uint16_t playable_width,
    std::uint16_t playable_height, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    float dig_factor, bool marks_present, std::size_t index, std::span<const std::uint8_t> waterlogged,
    const digging::CrowdingField* crowding = nullptr);

// FindDigSite: sets `dig_target` to the best wall and steps toward it, or,
// beside it already, starts the dig timer (Dig). Wander when nothing is in reach.
AntState step_find_dig_site_in(const Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height,
    Ants& ants, std::span<const std::uint8_t> dig_marks, float dig_factor, bool marks_present,
    std::size_t index, std::span<const std::uint8_t> waterlogged,
    const digging::CrowdingField* crowding = nullptr);

// Dig: counts the timer down (a dig started with timer T completes on the T-th
// call), then turns the target into Tunnel unless it is gone or the dig would
// strand a walkway (Wander). A completed dig returns CarrySpoil, and a dug Sand
// tile is scheduled to refill `digging::kSandRefillUnits` after `clock_unit`.
AntState step_dig_in(Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height, Ants& ants,
    std::vector<SandCollapse>& sand_collapses, std::uint64_t clock_unit, std::size_t index);

}  // namespace zorvane::sim::behavior
