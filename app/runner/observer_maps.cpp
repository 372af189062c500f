#include "app/runner/observer_maps.hpp"

#include "core/saturating.hpp"

#include <cmath>

namespace zorvane::app::runner {
namespace {

// floor(px / size) clamped to 0..extent − 1 (0 for an empty extent).
[[nodiscard]] std::uint16_t tile_axis(float px, float size, std::uint16_t extent) {
    const std::int64_t tile = core::sat_cast<std::int64_t>(std::floor(px / size));
    const std::int64_t last = extent == 0 ? 0 : std::int64_t{extent} - 1;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(tile, 0, last));
}

}  // namespace

protocol::TilePos ant_tile(const protocol::FrameSnapshot& frame, const protocol::AntView& ant) {
    return ant_tile(observed_views(frame), ant);
}

protocol::TilePos ant_tile(const ObservedViews& seen, const protocol::AntView& ant) {
    const float size = seen.tile_size_px == 0 ? 1.0f : static_cast<float>(seen.tile_size_px);
    return {tile_axis(ant.position_px.x, size, seen.width), tile_axis(ant.position_px.y, size, seen.height)};
}

}  // namespace zorvane::app::runner
