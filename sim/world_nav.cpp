/*
 * Lists every tile of the square reaching kNestSeedRadius tiles around a nest, clipped to the
 * playable area. The tiles come row by row from the top, each row left to right. A square that
 * misses the area entirely gives an empty list.
 */
#include "sim/world_nav.hpp"

#include <algorithm>

namespace zorvane::sim::world {

std::vector<TileXY> nest_home_seeds(std::uint16_t nest_x, std::uint16_t nest_y, std::uint16_t playable_width,
                                    std::uint16_t playable_height) {
    // Signed, so an empty playable area gives last < first instead of wrapping.
    const std::int32_t x0 = std::max<std::int32_t>(nest_x - kNestSeedRadius, 0);
    // The far edge is clipped to the last playable column. Example: a nest at x 279 on a width of
    // 277 gives x0 = 275 and x1 = min(283, 276) = 276, so two columns remain.
    const std::int32_t x1 = std::min<std::int32_t>(nest_x + kNestSeedRadius, playable_width - 1);
    const std::int32_t y0 = std::max<std::int32_t>(nest_y - kNestSeedRadius, 0);
    const std::int32_t y1 = std::min<std::int32_t>(nest_y + kNestSeedRadius, playable_height - 1);
    std::vector<TileXY> seeds;
    if (x1 < x0 || y1 < y0) return seeds;
    // The clipped box size is known exactly, so the vector is sized once before it is filled.
    seeds.reserve(static_cast<std::size_t>(x1 - x0 + 1) * static_cast<std::size_t>(y1 - y0 + 1));
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            // The cast back to 16 bits fits because x and y stay within 0 to playable_width - 1
            // and 0 to playable_height - 1.
            seeds.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)});
        }
    }
    return seeds;
}

}  // namespace zorvane::sim::world
