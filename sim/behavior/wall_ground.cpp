/*
 * Keeps lazily worked-out facts about each wall tile (diggable, whether its dig keeps footholds,
 * its form bias) and, per tile, a packed summary of those facts for its four neighbours. Callers
 * run follow against the grid before asking at or work_out_beside; follow replays the grid's
 * logged tile changes and forgets kept facts near each one. It forgets everything when the build
 * differs, the change count went backward, or the log no longer holds a needed change. Both
 * readers stop the program if storage is not sized yet.
 */
#include "sim/behavior/wall_ground.hpp"

#include "sim/behavior/digging.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>

namespace zorvane::sim::behavior {

namespace {

// The facts of a wall read no tile farther than this from it, and so the walls beside a tile
// no farther than one more.
constexpr std::size_t kReach = 2;
// Beside entries read neighbour facts, so after a change they must be forgotten one tile farther
// out than the facts themselves.
constexpr std::size_t kBesideReach = kReach + 1;

// Flag bits, stored in known_ plus one so that zero means not yet worked out.
constexpr std::uint8_t kDiggable = 1;
constexpr std::uint8_t kFootholds = 2;

}  // namespace

void WallGround::make_room() {
    if (known_.size() == kTileCount) return;
    known_.assign(kTileCount, 0);
    bias_.assign(kTileCount, 0.0f);
    beside_.assign(kTileCount, 0);
    version_.reset();  // nothing known yet, whatever the grid
}

bool WallGround::follow(const Grid& grid) {
    const std::optional<TileVersion> now = grid.tile_version();
    // Without a tile version nothing is followed and the kept facts are left untouched.
    if (!now) return false;
    if (known_.size() != kTileCount) {
        known_.assign(kTileCount, 0);
        bias_.assign(kTileCount, 0.0f);
        beside_.assign(kTileCount, 0);
        version_ = now;
        return true;
    }
    if (!version_ || version_->build != now->build || version_->changes > now->changes) {
        forget_all();
    } else {
        // Replays every change number from the last seen up to now, one forget_near each.
        for (std::uint64_t n = version_->changes; n < now->changes; ++n) {
            const std::optional<std::size_t> changed = grid.move_masks.changed_tile(n);
            if (!changed) {
                // The log has moved past changes never seen here.
                forget_all();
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
        // For example, a diggable wall keeping footholds has bits 3 and is stored as 4.
        code = static_cast<std::uint8_t>(bits + 1);
        known_[i] = code;
        bias_[i] = bias;
    }
    const auto bits = static_cast<std::uint8_t>(code - 1);
    return Facts{(bits & kDiggable) != 0, (bits & kFootholds) != 0, bias_[i]};
}

std::uint8_t WallGround::work_out_beside(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H || beside_.size() != kTileCount)
        core::fatal("wall facts asked out of turn");
    const std::size_t i = flat_index(x, y);
    if (beside_[i] == 0) {
        // Neighbour k (up, down, left, right) sets bit k when diggable and bit k+4 when its dig
        // keeps footholds.
        constexpr std::array<std::array<std::int64_t, 2>, 4> kAround{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
        std::uint16_t bits = 0;
        for (std::size_t k = 0; k < kAround.size(); ++k) {
            const std::int64_t nx = static_cast<std::int64_t>(x) + kAround[k][0];
            const std::int64_t ny = static_cast<std::int64_t>(y) + kAround[k][1];
            // Off-grid neighbours leave their bits clear.
            if (nx < 0 || ny < 0 || nx >= WORLD_W || ny >= WORLD_H) continue;
            const Facts f = at(grid, static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny));
            if (f.diggable) bits = static_cast<std::uint16_t>(bits | (1u << k));
            if (f.footholds) bits = static_cast<std::uint16_t>(bits | (1u << (k + 4)));
        }
        // kBesideKnown marks the entry worked out even when every bit is clear; only the low byte
        // is returned.
        beside_[i] = static_cast<std::uint16_t>(kBesideKnown | bits);
    }
    return static_cast<std::uint8_t>(beside_[i] & 0xFF);
}

// bias_ needs no clearing, as a zero code forces it to be recomputed.
void WallGround::forget_all() {
    std::fill(known_.begin(), known_.end(), std::uint8_t{0});
    std::fill(beside_.begin(), beside_.end(), std::uint16_t{0});
}

// For example, a change at (10, 5) clears facts in columns 8..12, rows 3..7, and beside entries in
// columns 7..13, rows 2..8, clamped to the grid edges.
void WallGround::forget_near(std::size_t flat) {
    const std::size_t x = flat % WORLD_W;
    const std::size_t y = flat / WORLD_W;
    const auto forget = [x, y](auto& kept, std::size_t reach) {
        const std::size_t x0 = x >= reach ? x - reach : 0;
        const std::size_t y0 = y >= reach ? y - reach : 0;
        const std::size_t x1 = std::min<std::size_t>(x + reach, WORLD_W - 1);
        const std::size_t y1 = std::min<std::size_t>(y + reach, WORLD_H - 1);
        for (std::size_t by = y0; by <= y1; ++by) {
            std::fill_n(kept.begin() + static_cast<std::ptrdiff_t>(flat_index(x0, by)), x1 - x0 + 1, 0);
        }
    };
    forget(known_, kReach);
    forget(beside_, kBesideReach);
}

}  // namespace zorvane::sim::behavior
