#pragma once
// The scoring of the walls beside one tile of a dig-site search, shared by the search the ants
// run (dig.cpp) and the plain search the tests hold it to, so the two differ only in how they
// walk the ground.
//   const WallJudge judge(grid, w, h, own_ground, ants, marks, factor, waterlogged, crowding);
//   if (auto c = first_admitted(judge.walls_beside(x, y, depth), admits, matters)) ...
// A mark index past the grid is fatal.
#include "sim/behavior/digging.hpp"
#include "sim/behavior/wall_ground.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "core/fatal.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zorvane::sim::behavior {

// Above this the colony wants room so badly that any wall will do.
inline constexpr float kHighDriveThreshold = 0.5f;
// A low-drive wall must be more attractive than this to be considered at all.
inline constexpr float kMinimumStimulus = 0.5f;

// A wall beside a search node: its score there and the shape bias within it.
struct WallCandidate {
    TileXY wall;
    float score;
    float bias;
};

// The walls beside one search node that qualify, in the order they are examined.
struct WallCandidates {
    std::array<WallCandidate, 4> walls{};
    std::size_t count = 0;
};

// The wall a search node offers: of the candidates `admits` lets be dug, the first with the
// strictly highest score. They are judged best first, and only while some wall not yet judged
// `matters` (would change the search if the node offered it): once none does, what the node
// offers changes nothing and none is answered, so no verdict is asked in vain.
template <class Admits, class Matters>
[[nodiscard]] std::optional<WallCandidate> first_admitted(
    const WallCandidates& c, Admits&& admits, Matters&& matters) {
    std::array<bool, 4> judged{};
    for (std::size_t round = 0; round < c.count; ++round) {
        std::optional<std::size_t> top;
        bool any_matters = false;
        for (std::size_t k = 0; k < c.count; ++k) {
            if (judged[k]) continue;
            any_matters = any_matters || matters(c.walls[k]);
            if (!top || c.walls[k].score > c.walls[*top].score) top = k;
        }
        if (!any_matters) return std::nullopt;
        judged[*top] = true;
        if (admits(c.walls[*top].wall)) return c.walls[*top];
    }
    return std::nullopt;
}

class WallJudge {
public:
    // Walls are offered only inside the playable area and the columns of `own_ground`.
    WallJudge(const Grid& grid, std::uint16_t width, std::uint16_t height, ColumnRange own_ground,
        const Ants& ants, std::span<const std::uint8_t> marks, float dig_factor,
        std::span<const std::uint8_t> waterlogged, const digging::CrowdingField* crowding,
        WallGround* ground = nullptr)
        : grid_(grid),
          width_(width),
          height_(height),
          own_ground_(own_ground),
          ants_(ants),
          marks_(marks),
          dig_factor_(dig_factor),
          waterlogged_(waterlogged),
          crowding_(crowding),
          ground_(ground),
          high_drive_(dig_factor * 0.7f > kHighDriveThreshold) {}

    // Walls are scored on their marks alone, never on ants, moisture or water.
    [[nodiscard]] bool high_drive() const { return high_drive_; }

    // Whether no wall beside (x, y) can qualify: none lies in the own ground, or the ground's facts
    // say so (most tiles a search in a lived-in nest examines have none, and one read tells). False
    // where they cannot tell.
    [[nodiscard]] bool offers_nothing(std::uint64_t x, std::uint64_t y) const {
        if (x + 1 < own_ground_.west || x > std::uint64_t{own_ground_.east} + 1) return true;
        if (ground_ == nullptr || x >= WORLD_W || y >= WORLD_H) return false;
        const std::uint8_t beside = ground_->walls_beside(grid_, x, y);
        return (high_drive_ ? beside & 0x0F : beside >> 4) == 0;
    }

    // The walls above, below, left and right of (x, y) that qualify, with their scores. With the
    // ground's facts at hand (its follow returned true) a low-drive wall whose dig would take a
    // foothold is left out: every search passes it over whatever it scores, and its stimulus is
    // the dearest thing read here.
    [[nodiscard]] WallCandidates walls_beside(std::uint64_t x, std::uint64_t y, std::uint32_t depth) const {
        WallCandidates out;
        // A tile farther out has no neighbour in the grid (and the unsigned
        // offsets below must not wrap into it).
        if (x > WORLD_W || y > WORLD_H || offers_nothing(x, y)) return out;
        const float u = static_cast<float>(depth) * 0.1f;
        const std::array<TileCoord, 4> walls{{{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}}};
        for (const TileCoord q : walls) {
            if (q.x >= width_ || q.y >= height_ || q.y <= digging::kDeepestSurfaceRow) continue;
            if (q.x < own_ground_.west || q.x > own_ground_.east) continue;
            WallGround::Facts facts;
            if (ground_ != nullptr) {
                facts = ground_->at(grid_, q.x, q.y);
                if (!facts.diggable) continue;
            } else if (!digging::is_diggable_wall(grid_, q.x, q.y)) {
                continue;
            }
            float s = 0.0f;
            if (high_drive_) {
                const std::size_t i = flat_index(q.x, q.y);
                if (i >= marks_.size()) core::fatal("dig mark index outside the grid");
                s = marks_[i] != 0 ? 3.0f : 0.0f;
            } else {
                if (ground_ != nullptr && !facts.footholds) continue;
                s = digging::wall_dig_stimulus(
                    grid_, ants_, marks_, q.x, q.y, dig_factor_, waterlogged_, crowding_);
                if (s <= kMinimumStimulus) continue;
            }
            const float bias = ground_ != nullptr ? facts.bias : digging::dig_form_bias(grid_, q.x, q.y);
            out.walls[out.count++] = WallCandidate{
                {static_cast<std::uint16_t>(q.x), static_cast<std::uint16_t>(q.y)}, (s - u) + bias, bias};
        }
        return out;
    }

private:
    const Grid& grid_;
    std::uint16_t width_;
    std::uint16_t height_;
    ColumnRange own_ground_;
    const Ants& ants_;
    std::span<const std::uint8_t> marks_;
    float dig_factor_;
    std::span<const std::uint8_t> waterlogged_;
    const digging::CrowdingField* crowding_;
    WallGround* ground_;
    bool high_drive_;
};

}  // namespace zorvane::sim::behavior
