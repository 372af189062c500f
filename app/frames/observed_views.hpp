#pragma once
// What the runner's transition recorders read of a step: the ants, brood and items in a frame's
// order, with the few frame values their records quote. A step that publishes a frame reads them
// from it; a step inside a run that publishes none has them written from the world into buffers
// kept from one step to the next (app::observed_views in frame_builder.hpp), the same values.
//   const ObservedViews v = observed_views(*frame);  for (const protocol::AntView& a : v.ants) ...
// The views borrow the frame's or the buffers' lists: they live no longer than those.
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::app {

struct ObservedViews {
    std::span<const protocol::AntView> ants;
    std::span<const protocol::BroodView> brood;
    std::span<const protocol::ItemView> items;
    std::uint64_t tick = 0;
    // The playable area and the tile size, by which an ant's pixel position names its tile.
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t tile_size_px = protocol::kTileSizePx;
    protocol::WeatherView weather = protocol::WeatherView::Clear;
    bool storm_active = false;
    bool thermal_active = false;
    float surface_temperature_c = 0.0f;
    float wind = 0.0f;
};

// The values of an ant whose change the recorders file (its health and bioburden for its
// condition), as its view holds them: what a step compares to tell which ants to visit.
struct AntWatch {
    protocol::AntId id{};
    std::uint32_t colony_id = 0;
    std::optional<protocol::TilePos> dig_target;
    std::optional<protocol::TilePos> food_hint;
    std::optional<protocol::TilePos> water_hint;
    protocol::AntActivity activity = protocol::AntActivity::Idle;
    protocol::AntRole role = protocol::AntRole::Nurse;
    float health = 0.0f;
    float bioburden = 0.0f;
    bool infected = false;
    bool starving = false;    // starving ticks above 0
    bool dehydrated = false;  // dehydrated ticks above 0
};

// Where a step that builds no frame writes its views. Their ants carry no species, which no
// recorder reads.
struct ObservedViewBuffers {
    std::vector<AntWatch> watches;
    std::vector<protocol::AntView> ants;
    std::vector<protocol::BroodView> brood;
    std::vector<protocol::ItemView> items;
};

[[nodiscard]] inline ObservedViews observed_views(const protocol::FrameSnapshot& frame) {
    return {frame.ants.span(), frame.brood.span(), frame.items.span(), frame.tick, frame.world.width,
        frame.world.height, frame.world.tile_size_px, frame.weather, frame.storm_active, frame.thermal_active,
        frame.surface_temperature_c, frame.wind};
}

}  // namespace zorvane::app
