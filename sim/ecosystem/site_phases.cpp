// The site-level phases of a shared tick: food and corpse upkeep, the rival
// trails each colony smells, the hourly food, contacts between colonies, the
// corpse pruning and the crowding caps counted over every colony.
#include "sim/ecosystem/site_phases.hpp"

#include "sim/ecosystem/ecosystem.hpp"
#include "sim/grid/moves.hpp"
#include "sim/tables/food.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/scratch.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace ecosystem {

void raise_alarm(Colony& colony, std::size_t ant, TileXY at) {
    constexpr float kAlarmMark = 8.0f;
    ScentLayer& alarm = colony.pheromones.alarm.values;
    const std::size_t k = flat_index(at.x, at.y);
    if (!in_grid(at.x, at.y) || k >= alarm.size()) core::fatal("tile index past the end of a per-tile layer");
    alarm[k] = std::min(alarm[k] + kAlarmMark, kPheromoneCap);
    colony.alarm_deposits = core::sat_add(colony.alarm_deposits, std::uint64_t{1});
    colony.ants.alarm_deposits[ant] = core::sat_add(colony.ants.alarm_deposits[ant], std::uint64_t{1});
}

world::BuriedAnt bury_on_shared_site(SharedEcology& site, Colony& colony, std::size_t i, TileXY tile) {
    return world::bury_ant(colony, site.corpses, i, tile, colony.colony_id);
}

void die_on_shared_site(SharedEcology& site, Colony& colony, std::size_t i, TileXY tile,
    idle::EventCause cause, std::uint64_t tick) {
    (void)world::record_ant_death(colony, site.corpses, i, tile, colony.colony_id, cause, tick);
}

std::optional<TileXY> nearest_tile_with_room(const Grid& grid, std::uint16_t width, std::uint16_t height,
    TileXY start, const world::TileCounts& counts, std::uint32_t capacity, world::TileSearch& search) {
    const std::int32_t w = std::min<std::int32_t>(width, WORLD_W);
    const std::int32_t h = std::min<std::int32_t>(height, WORLD_H);
    if (w == 0 || h == 0) return std::nullopt;
    return search.nearest(start, w, h,
        [&](TileXY n) { return behavior::is_ant_traversable(grid, n.x, n.y) && counts.get(n) < capacity; });
}

}  // namespace ecosystem

namespace {

constexpr std::uint16_t kHoneydewFull = 12;
constexpr std::uint16_t kHoneydewRegrowth = 2;
constexpr float kContactWound = 0.075f;
constexpr std::uint32_t kAntsPerTile = 4;
constexpr std::uint32_t kBroodPerTile = 8;
constexpr std::uint32_t kFoodPerTile = 3;

struct Herd {
    std::uint32_t id = 0;
    TileXY tile{};
    std::uint32_t added = 0;
    std::uint32_t amount = 0;
};

// Tiles (in id order of their colonies) and herds of the hourly food, reused.
struct HourlyScratch {
    std::vector<TileXY> nests;
    std::vector<Herd> herds;
};

HourlyScratch& hourly_scratch() {
    thread_local HourlyScratch scratch;
    return scratch;
}

// What a rival-trail pass reads and writes over one stretch of a grid row: the trails
// that hold scent there (in colony order) and where each sum goes.
struct RivalRows {
    std::vector<const ScentLayer*> trails;  // each colony's trail
    std::vector<ScentLayer*> sums;          // each colony's rival layer
    std::vector<RowSpan> spans;             // each colony's scented columns of its trail in the row
    std::vector<RowSpan> old;               // each colony's span of its rival layer before the pass
    std::vector<std::size_t> cuts;          // the columns where some trail's span begins or ends
    std::vector<const float*> in;           // the rows of the trails scented over the stretch
    std::vector<float*> out;           // out[p] gets every row of `in` but in[p]; out[in.size()] all of them
    std::vector<std::size_t> members;  // colony index of each row of `in`
    std::vector<std::size_t> others;   // the colonies taking the sum of all of them
    std::vector<float> spare;          // a row for a sum no colony takes
    std::vector<std::size_t> scented;  // the colonies whose trail is scented in the row, by span start
    std::vector<RowSpan> keep;         // the spans of the trails a colony's sum takes, left to right
};

RivalRows& rival_rows() {
    thread_local RivalRows rows;
    return rows;
}

// The sums of one row, W tiles from `at`. A colony's sum adds the others' trails
// from +0 in colony order; adding a trail that is +0 over the stretch changes no
// bit (the sum starts at +0 and no addition gives -0 from it), so only the rows of
// `in` are added. Sums share their leading terms: the sum without in[p] is the sum
// of in[0..p) carried on with in[p+1..m), and every addition is the one the plain
// sum makes, in its order.
template <std::size_t W>
void rival_sums_at(const float* const* in, float* const* out, std::size_t m, std::size_t at) {
    std::array<float, W> prefix{};
    for (std::size_t p = 0; p <= m; ++p) {
        std::array<float, W> acc = prefix;
        for (std::size_t q = p + 1; q < m; ++q) {
            const float* row = in[q] + at;
            for (std::size_t k = 0; k < W; ++k) acc[k] = acc[k] + row[k];
        }
        float* dst = out[p] + at;
        for (std::size_t k = 0; k < W; ++k) dst[k] = acc[k];
        if (p == m) break;
        const float* own = in[p] + at;
        for (std::size_t k = 0; k < W; ++k) prefix[k] = prefix[k] + own[k];
    }
}

// The columns of `old` within [begin, end) of a row set to +0.
void zero_within(float* row, RowSpan old, std::size_t begin, std::size_t end) {
    const std::size_t b = std::max(old.begin, begin);
    const std::size_t e = std::min(old.end, end);
    if (b < e) std::fill(row + b, row + e, 0.0f);
}

// row[k] = +0 + trail[k] over [begin, end): blocks of a fixed width, which the compiler keeps in
// vector registers, then the few tiles left one at a time.
constexpr std::size_t kAddBlock = 16;
void added_to_zero(float* row, const float* trail, std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    for (; at + kAddBlock <= end; at += kAddBlock) {
        std::array<float, kAddBlock> sum{};
        for (std::size_t k = 0; k < kAddBlock; ++k) sum[k] = sum[k] + trail[at + k];
        for (std::size_t k = 0; k < kAddBlock; ++k) row[at + k] = sum[k];
    }
    for (; at < end; ++at) row[at] = 0.0f + trail[at];
}

// Floats to a cache line, as the lines are asked for ahead.
constexpr std::size_t kFloatsPerLine = 16;

// Row `row` set to +0 over `old` (stretches left to right) outside `keep` (the same): the
// stretches that may hold something and are to hold nothing.
void zero_outside(float* row, std::span<const RowSpan> old, std::span<const RowSpan> keep) {
    std::size_t next = 0;
    for (const RowSpan o : old) {
        std::size_t at = o.begin;
        while (next < keep.size() && keep[next].end <= at) ++next;
        for (std::size_t k = next; k < keep.size() && keep[k].begin < o.end; ++k) {
            if (at < keep[k].begin) std::fill(row + at, row + keep[k].begin, 0.0f);
            at = std::max(at, keep[k].end);
        }
        if (at < o.end) std::fill(row + at, row + o.end, 0.0f);
    }
}

// A row in which no two trails' spans overlap, `rows.scented` listing them from left to right:
// over each span its own colony's sum is +0 and every other colony's is that trail added to
// +0 (the sum of the one trail scented there); between and beyond them every sum is +0. The
// values the stretch-by-stretch pass gives, without cutting the row into stretches: each sum
// is written over the others' spans, and set to +0 only where it held something before and
// is to hold nothing now. Each sum keeps the others' spans as its row's runs, so that the next
// pass finds the gaps between them already +0.
void rival_sums_of_apart_spans(RivalRows& rows, std::size_t y) {
    const std::size_t start = y * WORLD_W;
    std::array<RowSpan, ScentLayer::kRowRuns> old{};
    for (std::size_t i = 0; i < rows.sums.size(); ++i) {
        ScentLayer& sum = *rows.sums[i];
        float* row = sum.unmarked_data() + start;
        const std::size_t olds = sum.row_runs(y, old);
        rows.keep.clear();
        for (const std::size_t j : rows.scented) {
            if (j != i) rows.keep.push_back(rows.spans[j]);
        }
        zero_outside(row, std::span(old.data(), olds), rows.keep);
        for (const std::size_t j : rows.scented) {
            if (j == i) continue;
            // Whole blocks: past its span a trail holds only +0, and +0 is what this sum holds
            // there too, until a later span's copy (spans go left to right) writes over it.
            const RowSpan span = rows.spans[j];
            const std::size_t blocks = (span.end - span.begin + kAddBlock - 1) / kAddBlock;
            const std::size_t end = std::min<std::size_t>(span.begin + blocks * kAddBlock, WORLD_W);
            added_to_zero(row, rows.trails[j]->data() + start, span.begin, end);
        }
        sum.set_row_runs(y, rows.keep);
    }
}

// A colony's sum can be other than +0 only within the other trails' spans.
void set_rival_row_spans(RivalRows& rows, std::size_t y) {
    const std::size_t n = rows.sums.size();
    for (std::size_t i = 0; i < n; ++i) {
        RowSpan span{};
        for (std::size_t j = 0; j < n; ++j) {
            const RowSpan& s = rows.spans[j];
            if (j == i || s.empty()) continue;
            span = span.empty() ? s : RowSpan{std::min(span.begin, s.begin), std::max(span.end, s.end)};
        }
        rows.sums[i]->set_row_span(y, span);
    }
}

// Columns [begin, end): blocks of a fixed width, which the compiler keeps in vector
// registers, then the few tiles left one at a time; the same additions either way.
void rival_sums_over(
    const float* const* in, float* const* out, std::size_t m, std::size_t begin, std::size_t end) {
    constexpr std::size_t kBlock = 16;
    std::size_t at = begin;
    for (; at + kBlock <= end; at += kBlock) rival_sums_at<kBlock>(in, out, m, at);
    for (; at < end; ++at) rival_sums_at<1>(in, out, m, at);
}

// One contact between ant a of colony i and ant b of colony j, shared by both
// scans so that their results cannot drift apart. Returns whether a died.
bool make_contact(
    Ecosystem& eco, std::size_t i, std::size_t a, std::size_t j, std::size_t b, std::uint32_t& tally) {
    Colony& ci = eco.colonies[i];
    Colony& cj = eco.colonies[j];
    const std::uint64_t tick = eco.site.tick;
    const TileXY at_a = tile_xy_of(ci.ants.position[a]);
    const TileXY at_b = tile_xy_of(cj.ants.position[b]);
    eco.rival_contacts = core::sat_add(eco.rival_contacts, std::uint64_t{1});

    ci.ants.health[a] = std::max(ci.ants.health[a] - kContactWound, 0.0f);
    ecosystem::raise_alarm(ci, a, at_a);
    cj.ants.health[b] = std::max(cj.ants.health[b] - kContactWound, 0.0f);
    ecosystem::raise_alarm(cj, b, at_b);

    const bool a_dies = ci.ants.health[a] <= ecosystem::kDeadHealth;
    if (a_dies) ecosystem::die_on_shared_site(eco.site, ci, a, at_a, idle::EventCause::RivalCombat, tick);
    tally = core::sat_add(tally, std::uint32_t{1});
    if (cj.ants.health[b] <= ecosystem::kDeadHealth) {
        ecosystem::die_on_shared_site(eco.site, cj, b, at_b, idle::EventCause::RivalCombat, tick);
    }
    return a_dies;
}

// Ants of one colony ordered by tile (row, then column) and index, so the ants
// within a tile of a given one are three short runs.
struct TileEntry {
    std::int64_t y = 0;
    std::int64_t x = 0;
    std::uint32_t index = 0;
};

// Cells of 8 × 8 tiles, in which the colonies standing anywhere are noted first: the whole
// site's in a few kilobytes, so that only ants with a rival's cell beside theirs are marked
// tile by tile.
constexpr std::size_t kCellShift = 3;
constexpr std::size_t kCellsWide = (WORLD_W + (std::size_t{1} << kCellShift) - 1) >> kCellShift;
constexpr std::size_t kCellsHigh = (WORLD_H + (std::size_t{1} << kCellShift) - 1) >> kCellShift;

struct ContactScratch {
    std::vector<std::vector<TileEntry>> by_tile;  // one per colony
    std::vector<std::uint8_t> current;            // 1 while a colony's entries match its table
    std::vector<std::uint32_t> near;              // candidates of the ant being scanned
    std::vector<std::uint8_t> colonies_at;        // per tile, the bits of the colonies with an ant there
    std::vector<std::uint32_t> marked;            // the tiles with a bit set
    std::vector<std::uint8_t> around;             // per ant of the scanning colony, the bits near it
    std::array<std::uint8_t, kCellsWide * kCellsHigh> cells{};  // per cell, the bits of the colonies in it
    std::vector<std::vector<Tile32>> tiles;                     // per colony, each ant's tile
};

ContactScratch& contact_scratch() {
    thread_local ContactScratch scratch;
    return scratch;
}

void index_by_tile(const Ants& ants, std::vector<TileEntry>& out) {
    out.clear();
    for (std::size_t b = 0; b < ants.size(); ++b) {
        const Tile32 t = tile32_of(ants.position[b]);
        out.push_back(
            {static_cast<std::int32_t>(t.y), static_cast<std::int32_t>(t.x), static_cast<std::uint32_t>(b)});
    }
    std::sort(out.begin(), out.end(), [](const TileEntry& l, const TileEntry& r) {
        if (l.y != r.y) return l.y < r.y;
        if (l.x != r.x) return l.x < r.x;
        return l.index < r.index;
    });
}

// The indices of the ants within Chebyshev distance 1 of `t`, ascending: the
// ants a plain scan in table order would meet, in the order it meets them.
void ants_near(const std::vector<TileEntry>& entries, Tile32 t, std::vector<std::uint32_t>& near) {
    near.clear();
    const std::int64_t x = static_cast<std::int32_t>(t.x);
    const std::int64_t y = static_cast<std::int32_t>(t.y);
    for (std::int64_t row = y - 1; row <= y + 1; ++row) {
        auto it = std::lower_bound(entries.begin(), entries.end(), TileEntry{row, x - 1, 0},
            [](const TileEntry& l, const TileEntry& r) { return l.y != r.y ? l.y < r.y : l.x < r.x; });
        for (; it != entries.end() && it->y == row && it->x <= x + 1; ++it) near.push_back(it->index);
    }
    std::sort(near.begin(), near.end());
}

// A colony's bit in the tile marks; colonies past the eighth share the last one,
// which only lets more ants through to the exact lookup.
std::uint8_t colony_bit(std::size_t j) {
    return static_cast<std::uint8_t>(1u << std::min<std::size_t>(j, 7));
}

// The bits of the cells the tile and its eight neighbours lie in (one to four cells).
std::uint8_t cells_around(const ContactScratch& scratch, Tile32 t) {
    const std::size_t x0 = (t.x == 0 ? 0 : t.x - 1) >> kCellShift;
    const std::size_t x1 = std::min<std::size_t>(t.x + 1, WORLD_W - 1) >> kCellShift;
    const std::size_t y0 = (t.y == 0 ? 0 : t.y - 1) >> kCellShift;
    const std::size_t y1 = std::min<std::size_t>(t.y + 1, WORLD_H - 1) >> kCellShift;
    return static_cast<std::uint8_t>(
        scratch.cells[y0 * kCellsWide + x0] | scratch.cells[y0 * kCellsWide + x1] |
        scratch.cells[y1 * kCellsWide + x0] | scratch.cells[y1 * kCellsWide + x1]);
}

// Marks the tile of every ant that may have a rival beside it with its colony's bit: every
// ant whose cells around hold another colony (all of them past eight colonies, which share
// the last bit). An ant within a tile of a rival has the rival's cell among its cells around,
// so every ant a rival can meet is marked. False, with nothing left marked, when an ant
// stands off the grid: its neighbours there have no tile to mark.
bool mark_colonies(const std::vector<Colony>& colonies, ContactScratch& scratch) {
    scratch.colonies_at.resize(kTileCount);
    scratch.marked.clear();
    scratch.cells.fill(0);
    if (scratch.tiles.size() < colonies.size()) scratch.tiles.resize(colonies.size());
    for (std::size_t j = 0; j < colonies.size(); ++j) {
        const std::uint8_t bit = colony_bit(j);
        std::vector<Tile32>& tiles = scratch.tiles[j];
        tiles.clear();
        for (const Vec2f& p : colonies[j].ants.position) {
            const Tile32 t = tile32_of(p);
            if (t.x >= WORLD_W || t.y >= WORLD_H) return false;
            tiles.push_back(t);
            scratch.cells[(t.y >> kCellShift) * kCellsWide + (t.x >> kCellShift)] |= bit;
        }
    }
    const bool shared_bits = colonies.size() > 8;
    for (std::size_t j = 0; j < colonies.size(); ++j) {
        const std::uint8_t bit = colony_bit(j);
        for (const Tile32 t : scratch.tiles[j]) {
            if (!shared_bits && (cells_around(scratch, t) & ~bit) == 0) continue;
            const auto k = static_cast<std::uint32_t>(flat_index(t.x, t.y));
            if (scratch.colonies_at[k] == 0) scratch.marked.push_back(k);
            scratch.colonies_at[k] |= bit;
        }
    }
    return true;
}

// The marks on a tile of the grid and its eight neighbours.
std::uint8_t marks_around(const std::vector<std::uint8_t>& colonies_at, Tile32 t) {
    const std::size_t x0 = t.x == 0 ? 0 : t.x - 1;
    const std::size_t x1 = std::min<std::size_t>(t.x + 1, WORLD_W - 1);
    const std::size_t y0 = t.y == 0 ? 0 : t.y - 1;
    const std::size_t y1 = std::min<std::size_t>(t.y + 1, WORLD_H - 1);
    std::uint8_t seen = 0;
    for (std::size_t y = y0; y <= y1; ++y) {
        for (std::size_t x = x0; x <= x1; ++x) seen |= colonies_at[flat_index(x, y)];
    }
    return seen;
}

// The marks around each ant of colony j, and all of them together. An ant with no other
// colony in its cells around has no rival's mark beside it, so its tiles are not read; the
// rivals' bits it gets are those of the rivals within a tile of it either way.
std::uint8_t note_marks_around(
    const Ants& ants, std::size_t j, std::size_t colonies, ContactScratch& scratch) {
    scratch.around.resize(ants.size());
    const std::uint8_t bit = colony_bit(j);
    const bool shared_bits = colonies > 8;
    std::uint8_t any = 0;
    // The tiles marked from, while no ant of the colony has died since.
    const std::vector<Tile32>& marked = scratch.tiles[j];
    const bool kept = marked.size() == ants.size();
    for (std::size_t a = 0; a < ants.size(); ++a) {
        const Tile32 t = kept ? marked[a] : tile32_of(ants.position[a]);
        scratch.around[a] = shared_bits || (cells_around(scratch, t) & ~bit) != 0
                                ? marks_around(scratch.colonies_at, t)
                                : std::uint8_t{0};
        any |= scratch.around[a];
    }
    return any;
}

// The first surface neighbour (breadth-first through any ground) of a crowded
// food tile that an ant can cling to and that holds fewer than three items.
std::optional<TileXY> food_room(const Grid& grid, TileXY start, std::uint16_t width, std::uint16_t height,
    const world::TileCounts& counts, world::TileSearch& search) {
    return search.nearest(start, width, height, [&](TileXY n) {
        return in_grid(n.x, n.y) && behavior::is_clinging(grid, n.x, n.y) && counts.get(n) < kFoodPerTile;
    });
}

}  // namespace

// ---- Start-of-tick upkeep ----------------------------------------------------------

void Ecosystem::reset_shared_site_claims() {
    Corpses& corpses = site.corpses;
    corpses.ensure_ids();
    for (std::uint32_t& age : corpses.age) age = core::sat_add(age, std::uint32_t{1});

    Foods& foods = site.foods;
    foods.ensure_ids();
    for (auto& claimant : foods.claimant) claimant.reset();

    corpses.ensure_ids();
    std::fill(corpses.carried.begin(), corpses.carried.end(), std::uint8_t{0});
    const std::size_t count = corpses.size();
    for (const Colony& c : colonies) {
        for (const std::optional<std::uint64_t>& held : c.ants.carried_corpse) {
            if (held && *held < count) corpses.carried[static_cast<std::size_t>(*held)] = 1;
        }
    }
}

// ---- Rival trails ---------------------------------------------------------------

// Each row is cut where a trail's scented span begins or ends; over each stretch between
// cuts, the trails scented there are summed as above, every other trail being +0 there,
// and every colony's sum is written (a lone trail's own sum as +0). The rest of a rival
// layer's old span is set to +0, and its row comes out spanning the other trails' spans.
void Ecosystem::build_rival_trails() {
    const std::size_t n = colonies.size();
    for (Colony& c : colonies) {
        if (c.pheromones.trail.values.size() != kTileCount)
            core::fatal("trail layer is not the size of the world");
        std::optional<ScentLayer>& aux = c.pheromones.auxiliary;
        if (!aux) aux.emplace();
        aux->resize(kTileCount);
    }
    RivalRows& rows = rival_rows();
    rows.spare.resize(WORLD_W);
    rows.spans.resize(n);
    rows.old.resize(n);
    rows.trails.clear();
    rows.sums.clear();
    // Rows where no trail and no old sum holds anything are passed over.
    RowSpan scented{};
    for (Colony& c : colonies) {
        rows.trails.push_back(&std::as_const(c.pheromones.trail.values));
        rows.sums.push_back(&*c.pheromones.auxiliary);
        for (const RowSpan r : {rows.trails.back()->scented_rows(), rows.sums.back()->scented_rows()}) {
            if (r.empty()) continue;
            scented =
                scented.empty() ? r : RowSpan{std::min(scented.begin, r.begin), std::max(scented.end, r.end)};
        }
    }
    for (std::size_t y = scented.begin; y < scented.end; ++y) {
        const std::size_t start = y * WORLD_W;
        // The lines the next row's pass writes, every sum's over each trail's span, and the
        // trails' it reads, asked for a row ahead: the spans are short and scattered over the
        // layers, and their lines would otherwise come one miss at a time. (Written out here:
        // a function doing nothing but prefetches counts as one without effects, and its calls
        // are dropped.)
        for (std::size_t ahead = y == scented.begin ? y : y + 1; ahead <= y + 1 && ahead < scented.end;
             ++ahead) {
            const std::size_t at = ahead * WORLD_W;
            for (std::size_t j = 0; j < n; ++j) {
                const ScentLayer& trail = *rows.trails[j];
                const RowSpan span = trail.row_span(ahead);
                for (std::size_t k = span.begin; k < span.end; k += kFloatsPerLine) {
                    __builtin_prefetch(trail.data() + at + k, 0);
                    for (std::size_t i = 0; i < n; ++i) {
                        if (i != j) __builtin_prefetch(std::as_const(*rows.sums[i]).data() + at + k, 1);
                    }
                }
            }
        }
        rows.cuts.clear();
        rows.scented.clear();
        for (std::size_t j = 0; j < n; ++j) {
            rows.spans[j] = rows.trails[j]->row_span(y);
            rows.old[j] = rows.sums[j]->row_span(y);
            if (rows.spans[j].empty()) continue;
            rows.cuts.push_back(rows.spans[j].begin);
            rows.cuts.push_back(rows.spans[j].end);
            rows.scented.push_back(j);
        }
        if (rows.cuts.empty()) {
            for (ScentLayer* sum : rows.sums) sum->clear_row(y);
            continue;
        }
        // Mostly each trail keeps to its own stretch of the row, and the sums are the trails.
        // An insertion sort: a handful of colonies, and no buffer to allocate.
        for (std::size_t k = 1; k < rows.scented.size(); ++k) {
            for (std::size_t m = k;
                 m > 0 && rows.spans[rows.scented[m]].begin < rows.spans[rows.scented[m - 1]].begin; --m)
                std::swap(rows.scented[m], rows.scented[m - 1]);
        }
        bool apart = true;
        for (std::size_t k = 1; k < rows.scented.size(); ++k)
            apart = apart && rows.spans[rows.scented[k - 1]].end <= rows.spans[rows.scented[k]].begin;
        if (apart) {
            rival_sums_of_apart_spans(rows, y);
            continue;
        }
        std::sort(rows.cuts.begin(), rows.cuts.end());
        rows.cuts.erase(std::unique(rows.cuts.begin(), rows.cuts.end()), rows.cuts.end());
        // Every stretch some trail is scented over is written in every colony's row below; an
        // old sum is set to +0 only where none is.
        for (std::size_t j = 0; j < n; ++j) {
            float* row = rows.sums[j]->unmarked_data() + start;
            zero_within(row, rows.old[j], 0, rows.cuts.front());
            zero_within(row, rows.old[j], rows.cuts.back(), WORLD_W);
        }
        for (std::size_t c = 0; c + 1 < rows.cuts.size(); ++c) {
            const std::size_t begin = rows.cuts[c];
            const std::size_t end = rows.cuts[c + 1];
            rows.in.clear();
            rows.out.clear();
            rows.members.clear();
            rows.others.clear();
            for (std::size_t j = 0; j < n; ++j) {
                const RowSpan& span = rows.spans[j];
                if (span.begin <= begin && end <= span.end) {
                    rows.members.push_back(j);
                    rows.in.push_back(rows.trails[j]->data() + start);
                    rows.out.push_back(rows.sums[j]->unmarked_data() + start);
                } else {
                    rows.others.push_back(j);
                }
            }
            const std::size_t m = rows.in.size();
            if (m == 0) {
                // Between two spans every sum is +0.
                for (std::size_t j = 0; j < n; ++j)
                    zero_within(rows.sums[j]->unmarked_data() + start, rows.old[j], begin, end);
                continue;
            }
            // The colonies without scent here all take the sum of every trail: it is worked
            // out once, into the first of them, and copied to the rest.
            float* all = rows.others.empty() ? rows.spare.data()
                                             : rows.sums[rows.others.front()]->unmarked_data() + start;
            rows.out.push_back(all);
            rival_sums_over(rows.in.data(), rows.out.data(), m, begin, end);
            for (std::size_t k = 1; k < rows.others.size(); ++k) {
                float* to = rows.sums[rows.others[k]]->unmarked_data() + start;
                std::copy(all + begin, all + end, to + begin);
            }
        }
        set_rival_row_spans(rows, y);
    }
}

// ---- Hourly food -------------------------------------------------------------------

void Ecosystem::grow_shared_hourly_food() {
    if (colonies.empty()) return;
    const std::uint64_t tick = site.tick;
    HourlyScratch& scratch = hourly_scratch();

    // A nest with no ant left draws no food: what fell there lay uneaten for the rest of the run.
    scratch.nests.clear();
    for (const Colony& c : colonies) {
        if (c.ants.size() != 0) scratch.nests.push_back(c.nest_site);
    }
    const AmbientFoodReport report =
        site.spawn_ambient_food_in(scratch.nests, colonies.front().playable_width);
    const auto food_count = static_cast<std::uint32_t>(
        std::min<std::size_t>(site.foods.size(), std::numeric_limits<std::uint32_t>::max()));
    for (Colony& c : colonies) {
        idle::EventPayload payload;
        payload.colony = c.colony_id;
        payload.values = {report.placed, food_count, report.attempts, report.no_surface, report.no_foothold,
            report.occupied};
        idle::queue_event(
            c.events, tick, idle::EventKind::AmbientFoodCycle, c.nest_site.x, c.nest_site.y, payload);
    }

    Foods& foods = site.foods;
    foods.ensure_ids();
    scratch.herds.clear();
    for (std::size_t i = 0; i < foods.size(); ++i) {
        if (foods.kind[i] != FoodKind::Honeydew || foods.amount[i] >= kHoneydewFull) continue;
        const std::uint16_t before = foods.amount[i];
        const std::uint16_t after = static_cast<std::uint16_t>(
            std::min<std::uint16_t>(before, kHoneydewFull - kHoneydewRegrowth) + kHoneydewRegrowth);
        foods.amount[i] = after;
        scratch.herds.push_back(
            {foods.ids[i], foods.tile[i], static_cast<std::uint32_t>(after - before), after});
    }
    for (const Herd& herd : scratch.herds) {
        for (Colony& c : colonies) {
            idle::EventPayload payload;
            payload.colony = c.colony_id;
            payload.subject_kind = 1;
            payload.subject_id = herd.id;
            payload.values = {herd.added, herd.amount, 0, 0, 0, 0};
            idle::queue_event(
                c.events, tick, idle::EventKind::HoneydewProduced, herd.tile.x, herd.tile.y, payload);
        }
    }
}

// ---- Rival contacts ------------------------------------------------------------------

void Ecosystem::resolve_rival_contacts_by_full_scan() {
    rival_contacts = 0;
    std::uint32_t tally = 0;
    const std::size_t n = colonies.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n && tally < kRivalContactLimit; ++j) {
            for (std::size_t a = 0; a < colonies[i].ants.size() && tally < kRivalContactLimit; ++a) {
                const Tile32 ta = tile32_of(colonies[i].ants.position[a]);
                for (std::size_t b = 0; b < colonies[j].ants.size(); ++b) {
                    if (chebyshev_i32(ta, tile32_of(colonies[j].ants.position[b])) >= 2) continue;
                    if (make_contact(*this, i, a, j, b, tally)) break;
                }
            }
        }
    }
}

// The full scan's examination order, with each ant's partners looked up by
// tile: ants do not move during the phase, and a death only moves a colony's
// last ant into the dead one's slot, which the scan has already passed. The
// tiles are first marked with the colonies standing on them; a death leaves its
// mark, so the marks only ever let an ant through to the lookup that finds nothing.
void Ecosystem::resolve_rival_contacts() {
    rival_contacts = 0;
    std::uint32_t tally = 0;
    const std::size_t n = colonies.size();
    if (n < 2) return;
    ContactScratch& scratch = contact_scratch();
    if (scratch.by_tile.size() < n) scratch.by_tile.resize(n);
    scratch.current.assign(n, 0);
    const bool marked = mark_colonies(colonies, scratch);
    for (std::size_t i = 0; i < n; ++i) {
        // An ant of colony i that dies takes its colony's last ant into its slot,
        // and the noted marks follow it there.
        const std::uint8_t near_any = marked ? note_marks_around(colonies[i].ants, i, n, scratch) : 0;
        for (std::size_t j = i + 1; j < n && tally < kRivalContactLimit; ++j) {
            Ants& rivals = colonies[j].ants;
            const std::uint8_t rival_bit = colony_bit(j);
            if (marked && (near_any & rival_bit) == 0) continue;
            for (std::size_t a = 0; a < colonies[i].ants.size() && tally < kRivalContactLimit; ++a) {
                if (rivals.size() == 0) break;
                if (marked && (scratch.around[a] & rival_bit) == 0) continue;
                if (scratch.current[j] == 0) {
                    index_by_tile(rivals, scratch.by_tile[j]);
                    scratch.current[j] = 1;
                }
                ants_near(scratch.by_tile[j], tile32_of(colonies[i].ants.position[a]), scratch.near);
                for (const std::uint32_t b : scratch.near) {
                    if (b >= rivals.size()) break;  // the table shrank past the rest of the list
                    const std::size_t before = rivals.size();
                    const bool a_died = make_contact(*this, i, a, j, b, tally);
                    if (rivals.size() != before) scratch.current[j] = 0;
                    if (a_died) {
                        scratch.current[i] = 0;
                        if (marked) scratch.around[a] = scratch.around[colonies[i].ants.size()];
                        break;
                    }
                }
            }
        }
    }
    for (const std::uint32_t k : scratch.marked) scratch.colonies_at[k] = 0;
}

// ---- Corpses and caps ----------------------------------------------------------------

void Ecosystem::prune_shared_corpses() {
    const Corpses& corpses = site.corpses;
    // With no corpse old enough every one stays and nothing changes.
    if (std::none_of(corpses.age.begin(), corpses.age.end(),
            [](std::uint32_t age) { return age >= world::kCorpseKeepTicks; })) {
        return;
    }
    std::vector<Ants*>& holders = world::tick_scratch().corpse_holders;
    holders.clear();
    for (Colony& c : colonies) holders.push_back(&c.ants);
    world::prune_old_corpses(site.corpses, holders);
}

void Ecosystem::enforce_global_ant_tile_capacity() {
    sort_colonies();
    if (colonies.empty()) return;
    const std::uint16_t width = colonies.front().playable_width;
    const std::uint16_t height = colonies.front().playable_height;
    world::TickScratch& scratch = world::tick_scratch();
    world::TileCounts& counts = scratch.fresh_counts();
    // The tiles the colony's own crowd spread may use: never flooded ground. An ant the flood's
    // escape had set on a full dry tile was pushed back up into the water, escaped down again
    // at the next tick, and so on for as long as the shaft stayed flooded, losing health.
    StandingRoom& room = site.caches->standing_room;
    bool room_judged = false;
    const std::int32_t area_w = std::min<std::int32_t>(width, WORLD_W);
    const std::int32_t area_h = std::min<std::int32_t>(height, WORLD_H);
    world::PassedAnts& passed = scratch.passed;
    world::RoomWalks& walks = scratch.walks;
    walks.begin();
    for (Colony& c : colonies) {
        Ants& ants = c.ants;
        // An ant squeezes past its own nestmates only.
        passed.begin(ants.size());
        for (std::size_t i = 0; i < ants.size(); ++i) {
            const TileXY t = tile_xy_of(ants.position[i]);
            const auto index = static_cast<std::uint32_t>(i);
            if (counts.get(t) < kAntsPerTile) {
                counts.add(t, 1);
                passed.add(t, index);
                continue;
            }
            if (!room_judged) {
                room.refresh(site.grid, site.waterlogged, width, height);
                room_judged = true;
            }
            // Never back onto the tile it stepped from (see the colony's own crowd spread).
            const TileXY stepped_from = tile_xy_of(ants.previous_position[i]);
            TileXY ends = t;
            if (!world::pass_nestmate(ants, i, t, stepped_from, c.queen_id, counts, room, &passed)) {
                if (const std::optional<TileXY> to =
                        walks.nearest(scratch.search, counts, room, t, stepped_from, area_w, area_h)) {
                    const Vec2f centre{tile_centre(to->x), tile_centre(to->y)};
                    ants.position[i] = centre;
                    ants.previous_position[i] = centre;
                    counts.add(*to, 1);
                    ends = *to;
                }
            }
            passed.add(ends, index);
        }
    }
    counts.clear();
}

void Ecosystem::enforce_shared_brood_and_food_caps() {
    if (colonies.empty()) return;
    const std::uint16_t width = colonies.front().playable_width;
    const std::uint16_t height = colonies.front().playable_height;
    world::TickScratch& scratch = world::tick_scratch();
    world::TileCounts& counts = scratch.fresh_counts();

    // Brood: a tile holding more than eight items sends the first ones examined
    // away, so the last eight stay.
    for (const Colony& c : colonies) {
        for (const TileXY& t : c.brood.tile) counts.add(t, 1);
    }
    sort_colonies();
    for (Colony& c : colonies) {
        for (TileXY& tile : c.brood.tile) {
            counts.subtract(tile, 1);
            if (counts.get(tile) < kBroodPerTile) {
                counts.add(tile, 1);
                continue;
            }
            const std::optional<TileXY> to = ecosystem::nearest_tile_with_room(
                site.grid, width, height, tile, counts, kBroodPerTile, scratch.search);
            if (to) tile = *to;
            counts.add(tile, 1);
        }
    }
    counts.clear();

    // Food: at most three a tile, moved to the nearest tile an ant can cling to.
    Foods& foods = site.foods;
    for (const TileXY& t : foods.tile) counts.add(t, 1);
    for (std::size_t i = 0; i < foods.size(); ++i) {
        const TileXY from = foods.tile[i];
        if (counts.get(from) <= kFoodPerTile) continue;
        const std::optional<TileXY> to = food_room(site.grid, from, width, height, counts, scratch.search);
        if (!to) continue;
        foods.tile[i] = *to;
        counts.subtract(from, 1);
        counts.add(*to, 1);
    }
    counts.clear();
}

}  // namespace zorvane::sim
