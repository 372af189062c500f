#include "sim/behavior/dig.hpp"

#include "sim/behavior/movers.hpp"
#include "sim/behavior/wall_judge.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <limits>

namespace zorvane::sim::behavior {

namespace {

constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();

void require_ant(const Ants& ants, std::size_t index) {
    if (index >= ants.position.size()) core::fatal("ant index outside a column");
}

void require_digger(const Ants& ants, std::size_t index) {
    require_ant(ants, index);
    if (index >= ants.heading.size() || index >= ants.dig_target.size() || index >= ants.dig_timer.size()) {
        core::fatal("ant index outside a column");
    }
}

void end_dig(Ants& ants, std::size_t index) {
    ants.dig_target[index] = std::nullopt;
    ants.dig_timer[index] = 0;
}

// What WallVerdicts keeps of a wall.
enum Verdict : std::uint8_t { kUnknown = 0, kKeepsNear = 1, kKeepsFar = 2, kStrands = 3 };

Verdict judge_wall(const Grid& grid, TileXY wall) {
    const std::optional<digging::ReachJudgement> j = digging::judge_dig_reachability(grid, wall.x, wall.y);
    // Only the whole fields could tell, and their answer turns on the whole grid.
    if (!j) return kKeepsFar;
    if (!j->keeps) return kStrands;
    return j->local ? kKeepsNear : kKeepsFar;
}

bool admitted(Verdict v, bool& far) {
    far = far || v != kKeepsNear;
    return v != kStrands;
}

}  // namespace

bool wall_admitted(const Grid& grid, TileXY wall, bool& far) {
    return digging::dig_keeps_footholds(grid, wall.x, wall.y) && admitted(judge_wall(grid, wall), far);
}

bool WallVerdicts::admits(const Grid& grid, TileXY wall, bool& far) {
    // The footholds are read within two tiles of the wall, and at once.
    return digging::dig_keeps_footholds(grid, wall.x, wall.y) && keeps_reach(grid, wall, far);
}

void WallVerdicts::make_room() {
    if (known_.size() == kTileCount) return;
    known_.assign(kTileCount, kUnknown);
    judged_.reserve(1'024);
}

bool WallVerdicts::keeps_reach(const Grid& grid, TileXY wall, bool& far) {
    const std::optional<TileVersion> version = grid.tile_version();
    if (!version) return admitted(judge_wall(grid, wall), far);
    make_room();
    if (version != version_) {
        for (const std::uint32_t i : judged_) known_[i] = kUnknown;
        judged_.clear();
        version_ = version;
    }
    const std::size_t i = flat_index(wall.x, wall.y);
    if (known_[i] == kUnknown) {
        known_[i] = judge_wall(grid, wall);
        judged_.push_back(static_cast<std::uint32_t>(i));
    }
    return admitted(static_cast<Verdict>(known_[i]), far);
}

void DigSiteCache::prepare(const std::vector<std::uint8_t>& marks, std::uint16_t width, std::uint16_t height,
    ColumnRange own_ground) {
    if (marks_.size() != kTileCount) {
        marks_.assign(kTileCount, 0);
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            slots_[k].make_room();
            results_[k].reserve(slots_[k].capacity());
        }
        verdicts_.make_room();
        ground_.make_room();
    }
    marks_source_ = nullptr;
    if (marks.size() != kTileCount) {
        forget_all();
        return;
    }
    bool same = width == width_ && height == height_ && own_ground == own_ground_;
    if (same && held_first_ <= held_last_) {
        const std::size_t from = flat_index(0, held_first_);
        const std::size_t to = flat_index(0, held_last_ + 1u);
        same = std::equal(marks.begin() + static_cast<std::ptrdiff_t>(from),
            marks.begin() + static_cast<std::ptrdiff_t>(to),
            marks_.begin() + static_cast<std::ptrdiff_t>(from));
    }
    if (!same) forget_all();
    width_ = width;
    height_ = height;
    own_ground_ = own_ground;
    marks_source_ = marks.data();
}

void DigSiteCache::forget_all() {
    for (TileMemoSlots& s : slots_) s.forget_all();
    held_first_ = 1;
    held_last_ = 0;
}

void DigSiteCache::hold_rows(std::span<const std::uint8_t> marks, std::uint16_t first, std::uint16_t last) {
    if (marks_.size() != kTileCount) marks_.assign(kTileCount, 0);
    const auto copy_rows = [&](std::uint16_t a, std::uint16_t b) {
        if (a > b) return;
        std::copy(marks.begin() + static_cast<std::ptrdiff_t>(flat_index(0, a)),
            marks.begin() + static_cast<std::ptrdiff_t>(flat_index(0, b + 1u)),
            marks_.begin() + static_cast<std::ptrdiff_t>(flat_index(0, a)));
    };
    if (held_first_ > held_last_) {
        copy_rows(first, last);
        held_first_ = first;
        held_last_ = last;
        return;
    }
    if (first < held_first_) copy_rows(first, static_cast<std::uint16_t>(held_first_ - 1));
    if (last > held_last_) copy_rows(static_cast<std::uint16_t>(held_last_ + 1), last);
    held_first_ = std::min(held_first_, first);
    held_last_ = std::max(held_last_, last);
}

bool DigSiteCache::serves(std::span<const std::uint8_t> marks, std::uint16_t width, std::uint16_t height,
    ColumnRange own_ground) const {
    return marks_source_ != nullptr && marks.data() == marks_source_ && marks.size() == kTileCount &&
           width == width_ && height == height_ && own_ground == own_ground_;
}

const std::optional<DigSite>* DigSiteCache::find(const Grid& grid, std::size_t start, bool marks_present) {
    TileMemoSlots& slots = slots_[marks_present ? 1 : 0];
    slots.follow(grid.move_masks);
    const std::uint32_t slot = slots.find(start);
    return slot == 0 ? nullptr : &results_[marks_present ? 1 : 0][slot - 1];
}

void DigSiteCache::remember(
    std::size_t start, bool marks_present, TileBox examined, bool far, const std::optional<DigSite>& result) {
    TileMemoSlots& slots = slots_[marks_present ? 1 : 0];
    std::vector<std::optional<DigSite>>& results = results_[marks_present ? 1 : 0];
    // A result reads the marks of walls up to one tile past the examined box.
    hold_rows(std::span<const std::uint8_t>(marks_source_, kTileCount),
        static_cast<std::uint16_t>(examined.y0 > 0 ? examined.y0 - 1 : 0),
        static_cast<std::uint16_t>(std::min<std::uint32_t>(examined.y1 + 1u, WORLD_H - 1)));
    // A verdict that walked off the examined ground may turn on any tile.
    const std::uint32_t slot = slots.add(start, far ? TileBox{0, 0, WORLD_W - 1, WORLD_H - 1} : examined);
    if (slot == 0) return;
    if (results.size() < slots.slots()) {
        // Room for every slot the memo may hand out, taken once: a warm tick allocates nothing.
        if (results.capacity() < slots.capacity()) results.reserve(slots.capacity());
        results.resize(slots.slots());
    }
    results[slot - 1] = result;
}

namespace {

// The search over the shared order; `examined`, when given, grows to cover the
// tiles it judged, and `far` is set once a wall's verdict read farther than the
// wall's own ground. A wall is judged only when taking it would change the search:
// it would be the best so far, or lower the depth bound.
std::optional<DigSite> search_dig_site(const WallJudge& judge, const Grid& grid, bool marks_present,
    std::uint64_t start_x, std::uint64_t start_y, TileBox* examined, bool& far, SearchOrders* orders,
    WallVerdicts* verdicts, WallGround* ground) {
    const TileCoord start{start_x, start_y};
    std::optional<WallCandidate> best;
    TileCoord best_first = start;
    std::uint32_t bound = kUnbounded;
    const auto admits = [&](TileXY wall) {
        if (verdicts == nullptr) return wall_admitted(grid, wall, far);
        if (ground == nullptr) return verdicts->admits(grid, wall, far);
        return ground->at(grid, wall.x, wall.y).footholds && verdicts->keeps_reach(grid, wall, far);
    };
    const auto always = [](const WallCandidate&) { return true; };
    if (const std::optional<WallCandidate> here =
            first_admitted(judge.walls_beside(start_x, start_y, 0), admits, always)) {
        best = here;
        if (!marks_present) {
            // A well-shaped wall right here ends the search at once.
            if (here->bias > 0.0f) return DigSite{here->wall, start};
            bound = kDigSearchSlack;
        }
    }

    // The plain search leaves tiles deeper than the bound unexpanded, but it
    // never examines a tile past the bound either, so it examines a prefix of
    // the full order, and the order is worked out no further than it is read.
    OrderReader reader(grid, start_x, start_y, orders);
    std::optional<std::size_t> best_at;
    for (std::size_t i = 0; reader.has(i); ++i) {
        const SearchOrder& order = reader.order();
        const std::uint32_t depth = order.depth[i];
        if (depth > bound) break;
        if (examined != nullptr) examined->include(order.x[i], order.y[i]);
        if (judge.offers_nothing(order.x[i], order.y[i])) continue;
        const auto lowered = [&](const WallCandidate& c) {
            return c.bias > 0.0f ? depth : depth + kDigSearchSlack;
        };
        const auto matters = [&](const WallCandidate& c) {
            return !best || c.score > best->score || (!marks_present && lowered(c) < bound);
        };
        if (const std::optional<WallCandidate> c =
                first_admitted(judge.walls_beside(order.x[i], order.y[i], depth), admits, matters)) {
            if (!best || c->score > best->score) {
                best = c;
                best_at = i;
            }
            if (!marks_present) bound = std::min(bound, lowered(*c));
        }
    }
    if (!best) return std::nullopt;
    if (best_at) {
        const TileOffset o = kSurfaceMoveOrder[reader.order().first_move[*best_at]];
        best_first = {start_x + static_cast<std::uint64_t>(std::int64_t{o.dx}),
            start_y + static_cast<std::uint64_t>(std::int64_t{o.dy})};
    }
    return DigSite{best->wall, best_first};
}

}  // namespace

std::optional<DigSite> bfs_best_reachable_dig(const Grid& grid, std::uint16_t playable_width,
    std::uint16_t playable_height, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    float dig_factor, bool marks_present, std::uint64_t start_x, std::uint64_t start_y,
    std::span<const std::uint8_t> waterlogged, const digging::CrowdingField* crowding, DigSiteCache* sites,
    SearchOrders* orders, ColumnRange own_ground) {
    static_assert(kDigSearchLimit == kSearchExamineLimit);
    if (sites != nullptr) sites->count_search();
    WallGround* ground = sites != nullptr && sites->ground().follow(grid) ? &sites->ground() : nullptr;
    const WallJudge judge(grid, playable_width, playable_height, own_ground, ants, dig_marks, dig_factor,
        waterlogged, crowding, ground);
    // Only at high drive is the outcome a matter of the ground and the marks.
    const bool keep = sites != nullptr && judge.high_drive() && start_x < WORLD_W && start_y < WORLD_H &&
                      grid.move_masks.usable() &&
                      sites->serves(dig_marks, playable_width, playable_height, own_ground);
    WallVerdicts* verdicts = sites != nullptr ? &sites->verdicts() : nullptr;
    bool far = false;
    if (!keep)
        return search_dig_site(
            judge, grid, marks_present, start_x, start_y, nullptr, far, orders, verdicts, ground);
    const std::size_t start = flat_index(start_x, start_y);
    if (const std::optional<DigSite>* known = sites->find(grid, start, marks_present)) return *known;
    TileBox examined = TileBox::of(static_cast<std::uint16_t>(start_x), static_cast<std::uint16_t>(start_y));
    const std::optional<DigSite> found = search_dig_site(
        judge, grid, marks_present, start_x, start_y, &examined, far, orders, verdicts, ground);
    sites->remember(start, marks_present, examined, far, found);
    return found;
}

bool has_reachable_dig_work_in(const Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height,
    const Ants& ants, std::span<const std::uint8_t> dig_marks, float dig_factor, bool marks_present,
    std::size_t index, std::span<const std::uint8_t> waterlogged, const digging::CrowdingField* crowding,
    DigSiteCache* sites, SearchOrders* orders, ColumnRange own_ground) {
    require_ant(ants, index);
    const TileCoord here = ant_tile(ants, index);
    return bfs_best_reachable_dig(grid, playable_width, playable_height, ants, dig_marks, dig_factor,
        marks_present, here.x, here.y, waterlogged, crowding, sites, orders, own_ground)
        .has_value();
}

namespace {

// The step from `start` toward a tile beside the wall (the start itself when it is one): the first
// move of the way to the first tile beside it the search reaches; none when it reaches none.
std::optional<TileCoord> step_toward_wall(
    const Grid& grid, TileCoord start, TileXY wall, SearchOrders* orders) {
    const auto beside = [&](std::uint64_t x, std::uint64_t y) {
        const std::uint64_t dx = x > wall.x ? x - wall.x : wall.x - x;
        const std::uint64_t dy = y > wall.y ? y - wall.y : wall.y - y;
        return dx + dy == 1;
    };
    if (beside(start.x, start.y)) return start;
    // A move goes one tile at most each way: no tile beside the wall lies nearer than this.
    const std::uint64_t near = chebyshev(start, TileCoord{wall.x, wall.y});
    OrderReader reader(grid, start.x, start.y, orders,
        static_cast<std::uint32_t>(std::min<std::uint64_t>(near, kDigSearchLimit)));
    for (std::size_t i = 0; reader.has(i); ++i) {
        const SearchOrder& order = reader.order();
        if (!beside(order.x[i], order.y[i])) continue;
        const TileOffset o = kSurfaceMoveOrder[order.first_move[i]];
        return TileCoord{start.x + static_cast<std::uint64_t>(std::int64_t{o.dx}),
            start.y + static_cast<std::uint64_t>(std::int64_t{o.dy})};
    }
    return std::nullopt;
}

// Whether a wall a builder chose is still a wall to dig in its area and ground. Whether its dig
// would be let through is asked once the builder stands beside it.
bool still_to_dig(const Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height,
    ColumnRange own_ground, TileXY wall) {
    if (wall.x >= playable_width || wall.y >= playable_height || wall.y <= digging::kDeepestSurfaceRow)
        return false;
    if (wall.x < own_ground.west || wall.x > own_ground.east) return false;
    return digging::is_diggable_wall(grid, wall.x, wall.y);
}

bool admitted_now(const Grid& grid, TileXY wall, DigSiteCache* sites) {
    bool far = false;
    return sites != nullptr ? sites->verdicts().admits(grid, wall, far) : wall_admitted(grid, wall, far);
}

AntState start_dig(const Grid& grid, Ants& ants, std::size_t index, TileXY wall) {
    if (const std::optional<std::uint32_t> ticks = digging::dig_ticks(grid.tile(wall.x, wall.y))) {
        ants.dig_target[index] = wall;
        ants.dig_timer[index] = *ticks;
        return AntState::Dig;
    }
    ants.dig_target[index] = std::nullopt;
    return AntState::Wander;
}

}  // namespace

AntState step_find_dig_site_in(const Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height,
    Ants& ants, std::span<const std::uint8_t> dig_marks, float dig_factor, bool marks_present,
    std::size_t index, std::span<const std::uint8_t> waterlogged, const digging::CrowdingField* crowding,
    DigSiteCache* sites, SearchOrders* orders, ColumnRange own_ground) {
    require_digger(ants, index);
    const TileCoord here = ant_tile(ants, index);
    // On its way to the wall it chose a builder keeps to it, and looks again only when the wall
    // is no longer one to dig or the way to it is lost: a search at every step cost more than
    // all the rest a lived-in nest's builders did, and most chose the same wall again.
    if (const std::optional<TileXY> target = ants.dig_target[index];
        target && still_to_dig(grid, playable_width, playable_height, own_ground, *target)) {
        const std::optional<TileCoord> step = step_toward_wall(grid, here, *target, orders);
        if (step && *step != here) {
            move_ant(ants, index, here, *step);
            return AntState::FindDigSite;
        }
        if (step && admitted_now(grid, *target, sites)) return start_dig(grid, ants, index, *target);
    }
    const std::optional<DigSite> site =
        bfs_best_reachable_dig(grid, playable_width, playable_height, ants, dig_marks, dig_factor,
            marks_present, here.x, here.y, waterlogged, crowding, sites, orders, own_ground);
    if (!site) {
        ants.dig_target[index] = std::nullopt;
        return AntState::Wander;
    }
    ants.dig_target[index] = site->wall;
    if (site->first_step != here) {
        move_ant(ants, index, here, site->first_step);
        return AntState::FindDigSite;
    }
    return start_dig(grid, ants, index, site->wall);
}

AntState step_dig_in(Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height, Ants& ants,
    std::vector<SandCollapse>& sand_collapses, std::uint64_t clock_unit, std::size_t index) {
    require_digger(ants, index);
    const std::optional<TileXY> target = ants.dig_target[index];
    if (!target) return AntState::Wander;
    if (target->x >= playable_width || target->y >= playable_height) {
        end_dig(ants, index);
        return AntState::Wander;
    }
    std::uint32_t& timer = ants.dig_timer[index];
    if (timer != 0) {
        const std::uint32_t left = timer;
        timer = left - 1;
        if (left != 1) return AntState::Dig;
    }
    const Tile kind = grid.tile(target->x, target->y);
    if (is_open(kind) || kind == Tile::Water) {
        end_dig(ants, index);
        return AntState::Wander;
    }
    // Only now, on the completing tick: the check may walk far, or fill two
    // whole fields, so it is not asked while the timer counts down.
    if (!digging::dig_keeps_footholds(grid, target->x, target->y) ||
        !digging::dig_keeps_surface_reachability(grid, target->x, target->y)) {
        end_dig(ants, index);
        return AntState::Wander;
    }
    grid.set_tile(target->x, target->y, Tile::Tunnel);
    if (kind == Tile::Sand) {
        sand_collapses.push_back({*target, core::sat_add(clock_unit, digging::kSandRefillUnits)});
    }
    end_dig(ants, index);
    return AntState::CarrySpoil;
}

}  // namespace zorvane::sim::behavior
