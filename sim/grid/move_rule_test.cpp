#include "sim/grid/move_rule.hpp"

#include "sim/grid/move_words.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

// ---- Every neighbourhood: the words against the rule ----------------------------------------
//
// A tile's mask reads 21 tiles: the tile, its eight neighbours and the twelve tiles two away that
// decide whether those neighbours cling (the 5 x 5 block without its corners). The rule tells
// three classes of tile apart, and the grid's edge is a fourth, set by where the tile lies: 0 or
// 1 tiles from an edge, or farther, along each axis (25 placements). All 21 tiles at once are
// 3^21 neighbourhoods a placement, too many. But a tile two away is read only for whether the
// one neighbour beside it clings, so only by the step onto that neighbour, which reads six tiles
// at most (the tile, the one stepped to and that one's four neighbours). So the test takes every
// assignment of the tile and its eight neighbours together, and gives each tile two away the
// class of a tile of that 3 x 3 which its step does not read (one apiece): every step still meets
// every assignment of its tiles. Where no such tile lies inside the grid, the tile two away takes
// every class in the assignments too.
//
// The words read the edge as a border of their own, so the corners are where they could go wrong
// unseen; a grid has only four, so the cases run on 18 x 18 grids (as wide as the world modulo a
// word, so a row ends in its last word as a world row does), four corners, eight sides and four
// middles a grid, until every placement has had every case; then on the world's own grids, judged
// by the grid's move masks as a tick opens them, until the middle has had every case there.

struct TileClass {
    const char* name;
    std::array<Tile, 7> kinds;
    std::size_t count;
};
// Water is solid to the rule: neither open nor solid is only what lies beyond the grid's edge.
constexpr std::array<TileClass, 3> kClasses{{
    {"open surface", {Tile::Air}, 1},
    {"dug", {Tile::Tunnel, Tile::Chamber}, 2},
    {"solid", {Tile::Grass, Tile::Topsoil, Tile::Subsoil, Tile::Clay, Tile::Sand, Tile::Stone, Tile::Water},
        7},
}};

struct Offset {
    int dx;
    int dy;
    friend constexpr bool operator==(const Offset&, const Offset&) = default;
};

constexpr int distance(Offset a, Offset b) {
    return (a.dx > b.dx ? a.dx - b.dx : b.dx - a.dx) + (a.dy > b.dy ? a.dy - b.dy : b.dy - a.dy);
}
constexpr bool in_core(Offset o) { return o.dx >= -1 && o.dx <= 1 && o.dy >= -1 && o.dy <= 1; }

constexpr std::size_t kReachCount = 21;
constexpr std::array<Offset, kReachCount> kReach = [] {
    std::array<Offset, kReachCount> reach{};
    std::size_t n = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if ((dx == -2 || dx == 2) && (dy == -2 || dy == 2)) continue;
            reach[n++] = {dx, dy};
        }
    }
    return reach;
}();

// Whether the step onto the neighbour `to` reads the tile at o: the tile itself, `to` and its
// four neighbours (for a diagonal, two of them are its corners).
constexpr bool step_reads(Offset to, Offset o) { return o == Offset{0, 0} || distance(o, to) <= 1; }

// Where a tile lies along one axis of n tiles: 0 or 1 from the low end, in the middle, or 1 or 0
// from the high end. A grid's tiles along an axis fall in three bands, [0, 4), [4, n - 4) and
// [n - 4, n), and a neighbourhood lies within one.
enum class Band : std::uint8_t { Low, Middle, High };
struct AxisPlace {
    Band band = Band::Middle;
    std::uint8_t from_edge = 0;  // Low and High: 0 or 1
};

std::vector<AxisPlace> places_in(Band b) {
    if (b == Band::Middle) return {{Band::Middle, 0}};
    return {{b, 0}, {b, 1}};
}

// Whether the tile d away from a tile so placed lies inside the axis.
constexpr bool inside(AxisPlace p, int d) {
    switch (p.band) {
        case Band::Low:
            return p.from_edge + d >= 0;
        case Band::Middle:
            return true;
        case Band::High:
            return d <= p.from_edge;
    }
    return true;
}

// How the tiles of a neighbourhood so placed are set: those that take every assignment together
// (indices into kReach, the first the lowest digit), and for each other tile inside the grid the
// tile whose class it copies, shifted by the class of another (so that the tiles two away vary
// with the 3 x 3, but not as its copies).
struct Layout {
    AxisPlace x;
    AxisPlace y;
    std::array<bool, kReachCount> inside{};
    std::vector<std::size_t> assigned;
    std::array<std::optional<std::size_t>, kReachCount> copies{};
    std::array<std::optional<std::size_t>, kReachCount> shifts{};
    std::size_t cases = 1;
};

// The neighbour beside a tile two away: the one step that reads the tile two away goes onto it.
constexpr Offset beside(Offset two_away) {
    return {two_away.dx / 2 == 0 ? two_away.dx : two_away.dx / 2,
        two_away.dy / 2 == 0 ? two_away.dy : two_away.dy / 2};
}

Layout layout_of(AxisPlace px, AxisPlace py) {
    Layout l;
    l.x = px;
    l.y = py;
    for (std::size_t r = 0; r < kReachCount; ++r) {
        l.inside[r] = inside(px, kReach[r].dx) && inside(py, kReach[r].dy);
        if (l.inside[r] && in_core(kReach[r])) l.assigned.push_back(r);
    }
    const std::size_t core = l.assigned.size();
    for (std::size_t r = 0; r < kReachCount; ++r) {
        if (!l.inside[r] || in_core(kReach[r])) continue;
        const Offset to = beside(kReach[r]);
        for (std::size_t k = 0; k < core && !l.copies[r]; ++k) {
            const std::size_t from = l.assigned[k];
            if (step_reads(to, kReach[from])) continue;
            // The step's other tile two away must not copy the same tile, or the two would not vary apart.
            bool taken = false;
            for (std::size_t s = 0; s < r; ++s)
                taken = taken || (l.copies[s] == from && beside(kReach[s]) == to);
            if (!taken) l.copies[r] = from;
        }
        if (!l.copies[r]) l.assigned.push_back(r);
    }
    // The shift: another tile the step does not read, which no tile two away of the step copies.
    const auto copied_by_step = [&l](std::size_t from, Offset to) {
        bool copied = false;
        for (std::size_t s = 0; s < kReachCount; ++s)
            copied = copied || (l.copies[s] == from && beside(kReach[s]) == to);
        return copied;
    };
    for (std::size_t r = 0; r < kReachCount; ++r) {
        if (!l.copies[r]) continue;
        const Offset to = beside(kReach[r]);
        for (std::size_t k = 0; k < core && !l.shifts[r]; ++k) {
            const std::size_t by = l.assigned[k];
            if (!step_reads(to, kReach[by]) && !copied_by_step(by, to)) l.shifts[r] = by;
        }
    }
    for (std::size_t k = 0; k < l.assigned.size(); ++k) l.cases *= kClasses.size();
    return l;
}

// The tiles' centres along an axis of n tiles at which middle neighbourhoods are laid: strips of
// five between the bands at the ends.
std::vector<std::size_t> middle_centres(std::size_t n) {
    std::vector<std::size_t> centres;
    for (std::size_t c = 6; c + 7 <= n; c += 5) centres.push_back(c);
    return centres;
}

constexpr std::size_t centre_of(AxisPlace p, std::size_t middle, std::size_t n) {
    switch (p.band) {
        case Band::Low:
            return p.from_edge;
        case Band::Middle:
            return middle;
        case Band::High:
            return n - 1 - p.from_edge;
    }
    return middle;
}

// A coordinate of an axis of n tiles where the world's axis of `world` tiles has the same edges
// near it: the bands at the ends stay at the ends, the middle goes to the world's middle.
constexpr std::size_t to_world(std::size_t s, std::size_t n, std::size_t world) {
    if (s < 4) return s;
    if (s >= n - 4) return world - n + s;
    return s + world / 2 - n / 2;
}
constexpr std::size_t from_world(std::size_t w, std::size_t n, std::size_t world) {
    if (w < 4) return w;
    if (w >= world - 4) return w + n - world;
    return w + n / 2 - world / 2;
}

// The tiles of a W x H grid read by the rule as if they lay in the world at the same edges.
template <std::size_t W, std::size_t H>
struct AsInTheWorld {
    const Tile* tiles;
    Tile operator()(std::size_t i) const {
        return tiles[from_world(i / WORLD_W, H, WORLD_H) * W + from_world(i % WORLD_W, W, WORLD_W)];
    }
};

std::string describe(const Tile* tiles, std::size_t w, std::size_t h, std::size_t cx, std::size_t cy) {
    std::ostringstream out;
    for (int dy = -2; dy <= 2; ++dy) {
        out << "\n  ";
        for (int dx = -2; dx <= 2; ++dx) {
            const auto x = static_cast<std::int64_t>(cx) + dx;
            const auto y = static_cast<std::int64_t>(cy) + dy;
            if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(w) || y >= static_cast<std::int64_t>(h)) {
                out << "  #";
            } else {
                out << ' '
                    << (static_cast<int>(
                            tiles[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]) < 10
                               ? " "
                               : "")
                    << static_cast<int>(tiles[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]);
            }
        }
    }
    return out.str();
}

// The cases of one band of each axis, in order: every placement in them, every assignment.
struct Stream {
    std::vector<Layout> layouts;
    std::size_t layout = 0;
    std::size_t next = 0;

    [[nodiscard]] bool done() const { return layout == layouts.size(); }
    // The next case: its layout and assignment.
    std::pair<const Layout*, std::size_t> take() {
        const std::pair<const Layout*, std::size_t> c{&layouts[layout], next};
        if (++next == layouts[layout].cases) {
            next = 0;
            ++layout;
        }
        return c;
    }
};

// Lays the cases on W x H grids, one a slot, judges each grid with `judge` (the tiles in, the
// masks out) and compares the mask of every tile laid with the rule's, until the cases of the
// bands `until` are all laid (all cases, when none). Returns the grids judged.
template <std::size_t W, std::size_t H, class Judge>
std::size_t hold_words_to_rule(Judge judge, std::optional<std::pair<Band, Band>> until, core::SimRng& rng) {
    struct Slot {
        std::size_t middle_x;
        std::size_t middle_y;
        std::size_t stream;
    };
    constexpr std::array<Band, 3> kBands{Band::Low, Band::Middle, Band::High};
    std::vector<Stream> streams;
    std::vector<Slot> slots;
    std::size_t awaited = 0;
    for (const Band by : kBands) {
        for (const Band bx : kBands) {
            if (until == std::pair{bx, by}) awaited = streams.size();
            Stream stream;
            for (const AxisPlace py : places_in(by)) {
                for (const AxisPlace px : places_in(bx)) stream.layouts.push_back(layout_of(px, py));
            }
            const std::vector<std::size_t> xs =
                bx == Band::Middle ? middle_centres(W) : std::vector<std::size_t>{0};
            const std::vector<std::size_t> ys =
                by == Band::Middle ? middle_centres(H) : std::vector<std::size_t>{0};
            for (const std::size_t my : ys) {
                for (const std::size_t mx : xs) slots.push_back({mx, my, streams.size()});
            }
            streams.push_back(std::move(stream));
        }
    }
    const auto finished = [&] {
        if (until) return streams[awaited].done();
        for (const Stream& s : streams) {
            if (!s.done()) return false;
        }
        return true;
    };
    const auto tile_of_class = [&rng](std::size_t c) {
        const TileClass& tc = kClasses[c];
        return tc.kinds[rng.draw_u64() % tc.count];
    };

    std::vector<Tile> tiles(W * H);
    for (Tile& t : tiles) t = tile_of_class(rng.draw_u64() % kClasses.size());
    std::vector<std::uint8_t> masks(W * H);
    struct Laid {
        std::size_t x;
        std::size_t y;
        const Layout* layout;
        std::size_t assignment;
    };
    std::vector<Laid> laid;
    std::size_t grids = 0;
    std::size_t failures = 0;
    while (!finished()) {
        laid.clear();
        for (const Slot& slot : slots) {
            Stream& stream = streams[slot.stream];
            if (stream.done()) continue;
            const auto [layout, assignment] = stream.take();
            const Laid l{centre_of(layout->x, slot.middle_x, W), centre_of(layout->y, slot.middle_y, H),
                layout, assignment};
            laid.push_back(l);
            std::array<std::size_t, kReachCount> cls{};
            std::size_t digits = assignment;
            for (const std::size_t r : layout->assigned) {
                cls[r] = digits % kClasses.size();
                digits /= kClasses.size();
            }
            for (std::size_t r = 0; r < kReachCount; ++r) {
                if (!layout->inside[r]) continue;
                if (layout->copies[r]) {
                    cls[r] = (cls[*layout->copies[r]] + (layout->shifts[r] ? cls[*layout->shifts[r]] : 0)) %
                             kClasses.size();
                }
                const std::size_t x = l.x + static_cast<std::size_t>(kReach[r].dx);
                const std::size_t y = l.y + static_cast<std::size_t>(kReach[r].dy);
                tiles[y * W + x] = tile_of_class(cls[r]);
            }
        }
        judge(tiles, masks);
        ++grids;
        const AsInTheWorld<W, H> read{tiles.data()};
        for (const Laid& l : laid) {
            const move_rule::Place here =
                move_rule::Place::at(to_world(l.x, W, WORLD_W), to_world(l.y, H, WORLD_H));
            const std::uint8_t rule = move_rule::move_mask(read, here);
            const std::uint8_t words = masks[l.y * W + l.x];
            // The shortcut of where a search starts, against what it stands for.
            const bool foothold = move_rule::foothold(read, here);
            const bool stands = is_open(read(here.i)) && (move_rule::clinging(read, here) || rule != 0);
            if (words == rule && foothold == stands) continue;
            ADD_FAILURE() << "tile (" << l.x << ", " << l.y << ") of a " << W << " x " << H
                          << " grid, assignment " << l.assignment << ": words " << std::bitset<8>(words)
                          << ", rule " << std::bitset<8>(rule) << "; foothold " << foothold
                          << " where it stands for " << stands << "; the tile kinds around it (# outside):"
                          << describe(tiles.data(), W, H, l.x, l.y);
            if (++failures == 5) return grids;
        }
    }
    return grids;
}

TEST(MoveRule, TheClassesOfTileAreEveryKindOnceAndWhatTheRuleTellsApart) {
    // A kind added to the tiles fails here until it is given the class the rule reads it as.
    std::array<int, kTileKindCount> seen{};
    for (const TileClass& c : kClasses) {
        SCOPED_TRACE(c.name);
        for (std::size_t k = 0; k < c.count; ++k) {
            const Tile t = c.kinds[k];
            ++seen[static_cast<std::size_t>(t)];
            EXPECT_EQ(is_open(t), is_open(c.kinds[0]));
            EXPECT_EQ(is_solid(t), is_solid(c.kinds[0]));
            EXPECT_EQ(is_tunnel_or_chamber(t), is_tunnel_or_chamber(c.kinds[0]));
        }
    }
    for (std::size_t k = 0; k < kTileKindCount; ++k) EXPECT_EQ(seen[k], 1) << "tile kind " << k;
    for (std::size_t a = 0; a < kClasses.size(); ++a) {
        for (std::size_t b = a + 1; b < kClasses.size(); ++b) {
            const Tile ta = kClasses[a].kinds[0];
            const Tile tb = kClasses[b].kinds[0];
            EXPECT_TRUE(is_open(ta) != is_open(tb) || is_solid(ta) != is_solid(tb) ||
                        is_tunnel_or_chamber(ta) != is_tunnel_or_chamber(tb))
                << kClasses[a].name << " and " << kClasses[b].name;
        }
    }
}

TEST(MoveRule, EveryStepMeetsEveryAssignmentOfItsTilesInEveryPlacement) {
    // The layouts keep the promise the table test rests on.
    for (const Band by : {Band::Low, Band::Middle, Band::High}) {
        for (const Band bx : {Band::Low, Band::Middle, Band::High}) {
            for (const AxisPlace py : places_in(by)) {
                for (const AxisPlace px : places_in(bx)) {
                    const Layout l = layout_of(px, py);
                    SCOPED_TRACE(testing::Message() << "placement " << int(bx) << "/" << int{px.from_edge}
                                                    << ", " << int(by) << "/" << int{py.from_edge});
                    for (const behavior::TileOffset step : behavior::kSurfaceMoveOrder) {
                        const Offset to{step.dx, step.dy};
                        // Every tile the step reads inside the grid is assigned, or copies an
                        // assigned tile the step does not read and no other of its tiles copies,
                        // shifted by none or by another such tile that none of them copies.
                        std::vector<std::size_t> sources;
                        for (std::size_t r = 0; r < kReachCount; ++r) {
                            if (!l.inside[r] || !step_reads(to, kReach[r])) continue;
                            if (!l.copies[r]) {
                                EXPECT_NE(
                                    std::find(l.assigned.begin(), l.assigned.end(), r), l.assigned.end());
                                continue;
                            }
                            const std::size_t from = *l.copies[r];
                            EXPECT_FALSE(step_reads(to, kReach[from]));
                            EXPECT_NE(
                                std::find(l.assigned.begin(), l.assigned.end(), from), l.assigned.end());
                            EXPECT_EQ(std::find(sources.begin(), sources.end(), from), sources.end());
                            sources.push_back(from);
                        }
                        for (std::size_t r = 0; r < kReachCount; ++r) {
                            if (!l.inside[r] || !step_reads(to, kReach[r]) || !l.shifts[r]) continue;
                            const std::size_t by = *l.shifts[r];
                            EXPECT_FALSE(step_reads(to, kReach[by]));
                            EXPECT_TRUE(in_core(kReach[by]));
                            EXPECT_EQ(std::find(sources.begin(), sources.end(), by), sources.end());
                        }
                    }
                    for (std::size_t r = 0; r < kReachCount; ++r) {
                        if (l.inside[r] && in_core(kReach[r])) {
                            EXPECT_NE(std::find(l.assigned.begin(), l.assigned.end(), r), l.assigned.end());
                        }
                        // A tile copies only a tile that is itself assigned.
                        if (l.copies[r]) {
                            EXPECT_TRUE(in_core(kReach[*l.copies[r]]));
                        }
                    }
                }
            }
        }
    }
}

TEST(MoveRule, TheWordsGiveTheRulesMaskInEveryNeighbourhood) {
    core::SimRng rng = core::SimRng::from_seed(64);
    constexpr std::size_t kSmall = 18;
    static_assert(kSmall % 8 == WORLD_W % 8);
    const std::size_t small_grids = hold_words_to_rule<kSmall, kSmall>(
        [](const std::vector<Tile>& tiles, std::vector<std::uint8_t>& masks) {
            move_rule::judge_all<kSmall, kSmall>(tiles.data(), masks.data());
        },
        std::nullopt, rng);
    const std::size_t world_grids = hold_words_to_rule<WORLD_W, WORLD_H>(
        [](const std::vector<Tile>& tiles, std::vector<std::uint8_t>& masks) {
            Grid grid;
            grid.tiles = tiles;
            grid.open_move_masks();
            ASSERT_TRUE(grid.move_masks.usable());
            for (std::size_t i = 0; i < kTileCount; ++i) masks[i] = grid.move_masks.at(i);
            grid.close_move_masks();
        },
        std::pair{Band::Middle, Band::Middle}, rng);
    EXPECT_GT(small_grids, 0u);
    EXPECT_GT(world_grids, 0u);
}

}  // namespace
}  // namespace zorvane::sim
