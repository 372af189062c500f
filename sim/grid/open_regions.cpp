/*
 * Keeps the four-connected regions of open tiles up to date. Each tile carries a region label, 0
 * for a tile that is not open, and each label has a size and bounding box; counted_ holds how many
 * regions pass the size and span thresholds. rebuild labels the whole grid by flood fill and must
 * run before tile_changed, which then patches the labels for one changed tile at a time. Opening a
 * tile merges the regions beside it; closing one shrinks its region and narrows its box, or splits
 * the region by filling each piece afresh. Freed labels are reused through free_, and region slot
 * 0 is never handed out.
 */
#include "sim/grid/open_regions.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <array>

namespace zorvane::sim {

namespace {

// No grid holds more open regions than every other tile of a checkerboard.
constexpr std::size_t kMaxRegions = (kTileCount + 1) / 2;

// The neighbours of flat index i inside the grid: above, below, left, right.
struct Neighbours {
    // Holds up to four flat indices; only the first count of them are valid.
    std::array<std::size_t, 4> at{};
    std::size_t count = 0;
};

// Edge tiles get fewer entries, a corner tile only two, so callers loop to count rather than to
// four.
Neighbours neighbours_of(std::size_t i) {
    const std::size_t x = i % WORLD_W;
    const std::size_t y = i / WORLD_W;
    Neighbours n;
    if (y >= 1) n.at[n.count++] = i - WORLD_W;
    if (y + 1 < WORLD_H) n.at[n.count++] = i + WORLD_W;
    if (x >= 1) n.at[n.count++] = i - 1;
    if (x + 1 < WORLD_W) n.at[n.count++] = i + 1;
    return n;
}

std::uint16_t coordinate(std::size_t v) { return static_cast<std::uint16_t>(v); }

}  // namespace

// A region counts when it has at least min_tiles_ tiles and spans at least min_span_ columns and
// rows; for example, a box from x0 3 to x1 5 spans 3 columns.
bool OpenRegions::counts(const Region& r) const {
    return r.size >= min_tiles_ && std::uint32_t{r.x1} - r.x0 + 1 >= min_span_ &&
           std::uint32_t{r.y1} - r.y0 + 1 >= min_span_;
}

// Reuses the most recently freed label first. The region list grows only when no label is free, so
// every label stays below the list's size.
std::uint32_t OpenRegions::new_region() {
    if (!free_.empty()) {
        const std::uint32_t id = free_.back();
        free_.pop_back();
        return id;
    }
    regions_.emplace_back();
    return static_cast<std::uint32_t>(regions_.size() - 1);
}

void OpenRegions::release(std::uint32_t id) {
    // Clearing the slot leaves it empty until new_region hands the label out again.
    regions_[id] = Region{};
    free_.push_back(id);
}

void OpenRegions::rebuild(std::span<const Tile> tiles) {
    if (tiles.size() != kTileCount) core::fatal("grid is not the size of the habitat");
    if (label_.size() != kTileCount) {
        // Every list at its largest once, so that no later change of a tile allocates.
        stack_.reserve(kTileCount);
        regions_.reserve(kMaxRegions + 1);
        free_.reserve(kMaxRegions);
    }
    // Label 0 marks tiles that are unlabelled or not open. Slot 0 of regions_ is a placeholder, so
    // the first real label is 1.
    label_.assign(kTileCount, 0);
    regions_.assign(1, Region{});
    free_.clear();
    counted_ = 0;
    for (std::size_t i = 0; i < kTileCount; ++i) {
        // Each open tile not reached by an earlier fill starts a new region, so each region is
        // filled exactly once.
        if (label_[i] != 0 || !is_open(tiles[i])) continue;
        const std::uint32_t id = new_region();
        regions_[id] = fill(tiles, i, 0, id);
        if (counts(regions_[id])) ++counted_;
    }
}

OpenRegions::Region OpenRegions::fill(
    std::span<const Tile> tiles, std::size_t start, std::uint32_t from, std::uint32_t to) {
    // From label 0 a neighbour joins only if it is open. From a nonzero label the label alone
    // decides and tiles is never read, which is why open_tile can pass an empty span.
    const auto joins = [&](std::size_t n) { return label_[n] == from && (from != 0 || is_open(tiles[n])); };
    Region r;
    r.x0 = r.x1 = coordinate(start % WORLD_W);
    r.y0 = r.y1 = coordinate(start / WORLD_W);
    // Each tile is labelled before it is pushed, so it is pushed at most once and stack_ never
    // holds more than kTileCount entries.
    label_[start] = to;
    stack_.push_back(static_cast<std::uint32_t>(start));
    while (!stack_.empty()) {
        const std::size_t i = stack_.back();
        stack_.pop_back();
        ++r.size;
        const std::uint16_t x = coordinate(i % WORLD_W);
        const std::uint16_t y = coordinate(i / WORLD_W);
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
        const Neighbours n = neighbours_of(i);
        for (std::size_t k = 0; k < n.count; ++k) {
            if (!joins(n.at[k])) continue;
            label_[n.at[k]] = to;
            stack_.push_back(static_cast<std::uint32_t>(n.at[k]));
        }
    }
    return r;
}

void OpenRegions::tile_changed(std::span<const Tile> tiles, std::size_t flat) {
    if (!built() || tiles.size() != kTileCount || flat >= kTileCount) core::fatal("open regions not built");
    const bool open = is_open(tiles[flat]);
    // Nothing changes when the tile's openness already matches its label, for example a change
    // from one open kind to another.
    if (open == (label_[flat] != 0)) return;
    if (open) {
        open_tile(flat);
    } else {
        close_tile(tiles, flat);
    }
}

void OpenRegions::open_tile(std::size_t flat) {
    // The distinct regions beside the tile, with a tile of each.
    std::array<std::uint32_t, 4> ids{};
    std::array<std::size_t, 4> from{};
    std::size_t k = 0;
    const Neighbours n = neighbours_of(flat);
    for (std::size_t j = 0; j < n.count; ++j) {
        const std::uint32_t id = label_[n.at[j]];
        // A region touching the tile on several sides is recorded only once.
        if (id == 0 || std::find(ids.begin(), ids.begin() + k, id) != ids.begin() + k) continue;
        ids[k] = id;
        from[k] = n.at[j];
        ++k;
    }
    const std::uint16_t x = coordinate(flat % WORLD_W);
    const std::uint16_t y = coordinate(flat / WORLD_W);
    // With no open neighbour the tile becomes a region of its own.
    if (k == 0) {
        const std::uint32_t id = new_region();
        regions_[id] = Region{1, x, y, x, y};
        label_[flat] = id;
        if (counts(regions_[id])) ++counted_;
        return;
    }
    // The largest region keeps its label; the others are relabelled into it.
    std::size_t keep = 0;
    // Keeping the largest region relabels the fewest tiles. With neighbour regions 3 of size 10
    // and 7 of size 2, only region 7's two tiles are refilled, and the merged region has 10 + 2 +
    // 1 = 13 tiles.
    for (std::size_t j = 1; j < k; ++j) {
        if (regions_[ids[j]].size > regions_[ids[keep]].size) keep = j;
    }
    const std::uint32_t into = ids[keep];
    Region merged = regions_[into];
    for (std::size_t j = 0; j < k; ++j) {
        const Region& r = regions_[ids[j]];
        // Every neighbour region, the kept one included, leaves the count here; the merged region
        // is counted once at the end.
        if (counts(r)) --counted_;
        if (j == keep) continue;
        merged.size += r.size;
        merged.x0 = std::min(merged.x0, r.x0);
        merged.y0 = std::min(merged.y0, r.y0);
        merged.x1 = std::max(merged.x1, r.x1);
        merged.y1 = std::max(merged.y1, r.y1);
    }
    for (std::size_t j = 0; j < k; ++j) {
        if (j == keep) continue;
        (void)fill({}, from[j], ids[j], into);
        release(ids[j]);
    }
    merged.size += 1;
    merged.x0 = std::min(merged.x0, x);
    merged.y0 = std::min(merged.y0, y);
    merged.x1 = std::max(merged.x1, x);
    merged.y1 = std::max(merged.y1, y);
    regions_[into] = merged;
    label_[flat] = into;
    if (counts(merged)) ++counted_;
}

void OpenRegions::close_tile(std::span<const Tile> tiles, std::size_t flat) {
    const std::uint32_t id = label_[flat];
    label_[flat] = 0;
    // The count is judged on the region as it was, before the tile leaves it.
    if (counts(regions_[id])) --counted_;
    regions_[id].size -= 1;
    const Neighbours n = neighbours_of(flat);
    std::size_t joined = 0;
    for (std::size_t j = 0; j < n.count; ++j) joined += label_[n.at[j]] == id ? 1 : 0;
    // No neighbour left in the region means the tile was the whole region, so its size must now be
    // zero.
    if (joined == 0) {
        if (regions_[id].size != 0) core::fatal("open regions out of step with the tiles");
        release(id);
        return;
    }
    const auto x = static_cast<std::uint32_t>(flat % WORLD_W);
    const auto y = static_cast<std::uint32_t>(flat / WORLD_W);
    // With one neighbour in the region, or all of them linked through the ring of eight around the
    // tile, the region stays in one piece and only its box may shrink.
    if (joined == 1 || meet_around(flat, id)) {
        narrow(id, x, y);
        if (counts(regions_[id])) ++counted_;
        return;
    }
    // The neighbours may meet only the long way round, or not at all: each piece is filled afresh.
    for (std::size_t j = 0; j < n.count; ++j) {
        // A neighbour already relabelled by an earlier piece's fill no longer carries id and is
        // skipped, so neighbours joined the long way round end up in one piece.
        if (label_[n.at[j]] != id) continue;
        const std::uint32_t piece = new_region();
        const Region r = fill(tiles, n.at[j], id, piece);
        regions_[piece] = r;
        if (counts(r)) ++counted_;
    }
    release(id);
}

bool OpenRegions::meet_around(std::size_t flat, std::uint32_t id) const {
    // The ring in order round the tile; each of its tiles touches the next, and the even
    // places are the tile's own neighbours.
    static constexpr std::array<std::array<int, 2>, 8> kRing{
        {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
    const auto x = static_cast<std::int64_t>(flat % WORLD_W);
    const auto y = static_cast<std::int64_t>(flat / WORLD_W);
    std::array<bool, 8> in{};
    // out becomes the first ring place not in the region, or 8 when every place is in it.
    std::size_t out = kRing.size();
    for (std::size_t r = 0; r < kRing.size(); ++r) {
        const std::int64_t nx = x + kRing[r][0];
        const std::int64_t ny = y + kRing[r][1];
        in[r] = in_grid(nx, ny) &&
                label_[flat_index(static_cast<std::size_t>(nx), static_cast<std::size_t>(ny))] == id;
        if (!in[r] && out == kRing.size()) out = r;
    }
    // When the tile is fully surrounded, all its neighbours are joined through the ring.
    if (out == kRing.size()) return true;
    // Runs of the ring's tiles in the region, walked from just past a tile outside it.
    int run = -1;
    int runs = 0;
    int neighbours_run = -1;
    // Starting just past a place outside the region, no run wraps round the start, so each run is
    // counted once.
    for (std::size_t step = 1; step <= kRing.size(); ++step) {
        const std::size_t r = (out + step) % kRing.size();
        if (!in[r]) {
            run = -1;
            continue;
        }
        if (run < 0) run = runs++;
        if (r % 2 != 0) continue;
        if (neighbours_run < 0) neighbours_run = run;
        // Two of the tile's own neighbours in different runs are not linked within the ring. For a
        // tile in the middle of a vertical corridor, above and below fall in two runs, so the
        // answer is false and close_tile refills.
        if (neighbours_run != run) return false;
    }
    return true;
}

void OpenRegions::narrow(std::uint32_t id, std::uint32_t x, std::uint32_t y) {
    // A region in one piece covers a run of columns and a run of rows, so an edge column or
    // row it no longer reaches moves the bound in by one.
    Region& r = regions_[id];
    // Scans the old row range, which still bounds every tile of the region.
    const auto column_reached = [&](std::uint32_t cx) {
        for (std::uint32_t cy = r.y0; cy <= r.y1; ++cy) {
            if (label_[flat_index(cx, cy)] == id) return true;
        }
        return false;
    };
    const auto row_reached = [&](std::uint32_t cy) {
        for (std::uint32_t cx = r.x0; cx <= r.x1; ++cx) {
            if (label_[flat_index(cx, cy)] == id) return true;
        }
        return false;
    };
    if (x == r.x0 && !column_reached(x)) {
        ++r.x0;
    } else if (x == r.x1 && !column_reached(x)) {
        --r.x1;
    }
    // Rows are checked apart from columns, since a corner tile can empty both an edge column and
    // an edge row.
    if (y == r.y0 && !row_reached(y)) {
        ++r.y0;
    } else if (y == r.y1 && !row_reached(y)) {
        --r.y1;
    }
}

}  // namespace zorvane::sim
