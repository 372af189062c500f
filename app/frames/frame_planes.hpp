#pragma once
// The per-tile planes of a frame, cut from the simulation's full 554 × 312 grids down to
// the playable area and shared with the previous frame whenever nothing changed.
//   protocol::Plane m = app::snapshot_world_field(site.grid.moisture, &prev->fields.moisture, w, h);
// Sharing compares floats as numbers: a NaN anywhere makes the plane new, and a plane is
// only ever shared whole. Nothing here reads out of range, whatever the lengths given.
#include "protocol/frame_snapshot.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_records.hpp"
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::app {

// Columns of every full-grid plane the simulation keeps.
inline constexpr std::size_t kFullGridWidth = 554;
inline constexpr std::size_t kFullGridHeight = 312;

// Rows 0 .. height − 1 of a full-grid plane, each its first `width` values; a row that
// runs past the end of `values` is cut short there and rows past the end are empty.
[[nodiscard]] std::vector<float> crop_world_field(
    std::span<const float> values, std::uint16_t width, std::uint16_t height);

// The cropped plane: `previous_plane` itself when it holds exactly width × height values,
// each equal to its cropped source value (a short source row counts as different);
// otherwise a new plane of the cropped values.
[[nodiscard]] protocol::Plane snapshot_world_field(std::span<const float> values,
    const protocol::Plane* previous_plane, std::uint16_t width, std::uint16_t height);

// The tile materials of the playable area: `previous` itself when it holds exactly
// width × height entries and every row equals the grid's, else a new slice (`built`).
[[nodiscard]] protocol::SharedSlice<protocol::TileMaterial> snapshot_tile_materials(
    std::span<const sim::Tile> full_grid_tiles, const protocol::SharedSlice<protocol::TileMaterial>* previous,
    std::uint16_t width, std::uint16_t height, bool& built);

// The waterlogging flags of the playable area, shared by the same rule, byte for byte.
[[nodiscard]] protocol::FlagPlane snapshot_flag_field(std::span<const std::uint8_t> full_grid_flags,
    const protocol::FlagPlane* previous, std::uint16_t width, std::uint16_t height);

// How much each activity stirs a tile, by AntActivity.
[[nodiscard]] float activity_weight(protocol::AntActivity activity);

// Each ant adds its activity's weight to its tile (pixel position / 8, clamped into the
// full grid), then each touched tile becomes min(sum / 3, 1); cropped, and shared with
// `previous_plane` when equal.
[[nodiscard]] protocol::Plane activity_plane(std::span<const protocol::AntView> ants,
    const protocol::Plane* previous_plane, std::uint16_t width, std::uint16_t height);

// Breadth-first steps from the open tiles on the border of the full grid through open
// tiles, each divided by the largest finite step count; 0 where no open path leads.
// Always a new plane.
[[nodiscard]] protocol::Plane topology_depth_plane(
    std::span<const sim::Tile> full_grid_tiles, std::uint16_t width, std::uint16_t height);

}  // namespace zorvane::app
