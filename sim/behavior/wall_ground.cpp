#include "sim/behavior/wall_ground.hpp"

#include "sim/behavior/digging.hpp"
#include "core/fatal.hpp"

#include <algorithm>

namespace zorvane::sim::behavior {

namespace {

// The facts of a wall read no tile farther than this from it.
constexpr std::size_t kReach = 2;

constexpr std::uint8_t kDiggable = 1;
constexpr std::uint8_t kFootholds = 2;

}  // namespace

bool WallGround::follow(const Grid& grid) {
    const std::optional<TileVersion> now = grid.tile_version();
    if (!now) return false;
    if (known_.size() != kTileCount) {
        known_.assign(kTileCount, 0);
        bias_.assign(kTileCount, 0.0f);
        version_ = now;
        return true;
    }
    if (!version_ || version_->build != now->build || version_->changes > now->changes) {
        std::fill(known_.begin(), known_.end(), std::uint8_t{0});
    } else {
        for (std::uint64_t n = version_->changes; n < now->changes; ++n) {
            const std::optional<std::size_t> changed = grid.move_masks.changed_tile(n);
            if (!changed) {
                // The log has moved past changes never seen here.
                std::fill(known_.begin(), known_.end(), std::uint8_t{0});
                break;
            }
            forget_near(*changed);
        }
    }
    version_ = now;
    return true;
}

WallGround::Facts WallGround::at(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H || known_.size() != kTileCount)
        core::fatal("wall facts asked out of turn");
    const std::size_t i = flat_index(x, y);
    std::uint8_t code = known_[i];
    if (code == 0) {
        std::uint8_t bits = 0;
        float bias = 0.0f;
        if (digging::is_diggable_wall(grid, x, y)) {
            bits = kDiggable;
            if (digging::dig_keeps_footholds(grid, x, y)) bits |= kFootholds;
            bias = digging::dig_form_bias(grid, x, y);
        }
        code = static_cast<std::uint8_t>(bits + 1);
        known_[i] = code;
        bias_[i] = bias;
    }
    const auto bits = static_cast<std::uint8_t>(code - 1);
    return Facts{(bits & kDiggable) != 0, (bits & kFootholds) != 0, bias_[i]};
}

void WallGround::forget_near(std::size_t flat) {
    const std::size_t x = flat % WORLD_W;
    const std::size_t y = flat / WORLD_W;
    const std::size_t x0 = x >= kReach ? x - kReach : 0;
    const std::size_t y0 = y >= kReach ? y - kReach : 0;
    const std::size_t x1 = std::min<std::size_t>(x + kReach, WORLD_W - 1);
    const std::size_t y1 = std::min<std::size_t>(y + kReach, WORLD_H - 1);
    for (std::size_t by = y0; by <= y1; ++by) {
        std::fill_n(
            known_.begin() + static_cast<std::ptrdiff_t>(flat_index(x0, by)), x1 - x0 + 1, std::uint8_t{0});
    }
}

}  // namespace zorvane::sim::behavior
