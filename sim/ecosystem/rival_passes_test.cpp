// The shared site's rival passes against their plain forms (sim/testing/plain_rival_passes.hpp):
// the rival trails bit for bit on every layer of every colony, the contacts' whole outcome, on
// layers and crowds made to be awkward and on real sites ticked in lockstep.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/scent_layer.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/testing/plain_rival_passes.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using ecosystem_test::SharedScene;

// A scene of n colonies (the scene takes an initializer list, so it is built from ids 1..n).
SharedScene scene_of(std::size_t n) {
    switch (n) {
        case 1:
            return SharedScene({1});
        case 2:
            return SharedScene({1, 2});
        case 3:
            return SharedScene({1, 2, 3});
        case 5:
            return SharedScene({1, 2, 3, 4, 5});
        case 9:
            return SharedScene({1, 2, 3, 4, 5, 6, 7, 8, 9});
        default:
            break;
    }
    ADD_FAILURE() << "no scene of " << n << " colonies";
    return SharedScene({1});
}

// Values whose order of addition shows: large and small, negative, zeros of both signs,
// subnormals, infinities and NaNs with payloads (a signalling one among them).
float awkward(core::SimRng& rng) {
    switch (rng.draw_u64() % 12) {
        case 0:
            return 0.0f;
        case 1:
            return -0.0f;
        case 2:
            return 1e8f;
        case 3:
            return -1e8f;
        case 4:
            return std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + rng.draw_u64() % 9);
        case 5:
            return std::numeric_limits<float>::infinity();
        case 6:
            return -std::numeric_limits<float>::infinity();
        case 7:
            return std::bit_cast<float>(0x7FC00000u | static_cast<std::uint32_t>(rng.draw_u64() % 0x3FFFFF));
        case 8:
            return std::bit_cast<float>(0x7F800001u + static_cast<std::uint32_t>(rng.draw_u64() % 0x3FFFFE));
        case 9:
            return -rng.unit_f32() * 8.0f;
        default:
            return rng.unit_f32() * 8.0f;
    }
}

// How a case lays the colonies' trails, row by row.
enum class Layout : std::uint8_t {
    Dense,           // every colony has scent in every row
    OnePerRow,       // one colony a row (the lone trail's own sum is +0)
    Overlapping,     // bands of two or three colonies, sparse within the row
    Awkward,         // dense, with the values of awkward()
    StaleMarks,      // rows written and set back to +0: marked, yet empty
    Patches,         // each colony's own short stretch of a row, with gaps between them
    AwkwardPatches,  // the same stretches, with the values of awkward()
};

void lay_trails(SharedScene& s, Layout layout, core::SimRng& rng) {
    const std::size_t n = s.eco.colonies.size();
    for (std::size_t y = 0; y < WORLD_H; ++y) {
        for (std::size_t c = 0; c < n; ++c) {
            ScentLayer& trail = s.colony(c).pheromones.trail.values;
            const bool lays = [&] {
                switch (layout) {
                    case Layout::Dense:
                    case Layout::Awkward:
                        return y % 7 != 3;  // a few empty rows between
                    case Layout::OnePerRow:
                        return y % (n + 1) == c;
                    case Layout::Overlapping:
                        return (y / 4 + c) % n < 2 + y % 2;
                    case Layout::StaleMarks:
                        return y % 5 == c % 5;
                    case Layout::Patches:
                    case Layout::AwkwardPatches:
                        return (y + c) % 3 != 0;
                }
                return false;
            }();
            if (!lays) continue;
            if (layout == Layout::Patches || layout == Layout::AwkwardPatches) {
                // Stretches that now and then touch or overlap the next colony's.
                const std::size_t from = 50 * c + y % 13;
                for (std::size_t x = from; x < std::min<std::size_t>(from + 20 + y % 40, WORLD_W); ++x) {
                    const float v = rng.draw_u64() % 5 == 0 ? 0.0f : rng.unit_f32();
                    trail[flat_index(x, y)] = layout == Layout::Patches ? v : awkward(rng);
                }
                continue;
            }
            for (std::size_t x = 0; x < WORLD_W; ++x) {
                float& v = trail[flat_index(x, y)];
                switch (layout) {
                    case Layout::Dense:
                        v = rng.unit_f32() * 8.0f;
                        break;
                    case Layout::Awkward:
                        v = awkward(rng);
                        break;
                    case Layout::OnePerRow:
                        v = rng.draw_u64() % 3 == 0 ? rng.unit_f32() : 0.0f;
                        break;
                    case Layout::Overlapping:
                        v = rng.draw_u64() % 4 == 0 ? awkward(rng) : 0.0f;
                        break;
                    case Layout::StaleMarks:
                        v = rng.draw_u64() % 2 == 0 ? -0.0f : 0.0f;
                        break;
                    case Layout::Patches:
                    case Layout::AwkwardPatches:
                        break;
                }
            }
        }
    }
}

// What each colony held before the pass: nothing, a layer of another length, or leftovers.
void lay_stale_auxiliaries(SharedScene& s, core::SimRng& rng) {
    for (std::size_t c = 0; c < s.eco.colonies.size(); ++c) {
        std::optional<ScentLayer>& aux = s.colony(c).pheromones.auxiliary;
        switch (c % 3) {
            case 0:
                aux.reset();
                break;
            case 1:
                aux = ScentLayer(std::vector<float>(17, 3.0f));
                break;
            default: {
                std::vector<float> v(kTileCount, 0.0f);
                for (std::size_t k = 0; k < kTileCount; k += 61) v[k] = awkward(rng);
                aux = ScentLayer(std::move(v));
            }
        }
    }
}

// Every colony's rival trail holds the plain sum's bits, and nothing but +0 lies outside a row's
// span (in a row marked clear, nowhere).
// A NaN only has to be a NaN: which operand's payload an addition of two NaNs keeps is the
// machine's choice of operand order, and the compiler may swap the operands of any one addition.
void expect_plain_sums(const Ecosystem& built, const std::vector<std::vector<float>>& plain) {
    ASSERT_EQ(built.colonies.size(), plain.size());
    for (std::size_t i = 0; i < built.colonies.size(); ++i) {
        SCOPED_TRACE("colony " + std::to_string(i));
        ASSERT_TRUE(built.colonies[i].pheromones.auxiliary.has_value());
        const ScentLayer& got = *built.colonies[i].pheromones.auxiliary;
        const std::vector<float>& want = plain[i];
        ASSERT_EQ(got.size(), kTileCount);
        std::size_t differ = 0;
        std::size_t first = kTileCount;
        for (std::size_t t = 0; t < kTileCount; ++t) {
            if (std::bit_cast<std::uint32_t>(got[t]) == std::bit_cast<std::uint32_t>(want[t])) continue;
            if (std::isnan(got[t]) && std::isnan(want[t])) continue;
            if (differ++ == 0) first = t;
        }
        EXPECT_EQ(differ, 0u) << "first at tile " << first;
        for (std::size_t y = 0; y < WORLD_H; ++y) {
            const float* row = got.data() + y * WORLD_W;
            if (got.row_clear(y)) {
                EXPECT_EQ(bits_or(row, WORLD_W), 0u) << "row " << y << " is marked clear";
            }
            const RowSpan span = got.row_span(y);
            if (span.empty()) continue;
            EXPECT_EQ(bits_or(row, span.begin) | bits_or(row + span.end, WORLD_W - span.end), 0u)
                << "row " << y << " holds scent outside its span";
        }
    }
}

TEST(RivalTrails, EveryLayerOfEveryColonyIsThePlainSumBitForBit) {
    struct Case {
        const char* name;
        std::size_t colonies;
        Layout layout;
    };
    const Case cases[] = {
        {"two colonies, dense", 2, Layout::Dense},
        {"three colonies, awkward values", 3, Layout::Awkward},
        {"five colonies, dense", 5, Layout::Dense},
        {"five colonies, awkward values", 5, Layout::Awkward},
        {"five colonies, one trail a row", 5, Layout::OnePerRow},
        {"five colonies, overlapping bands", 5, Layout::Overlapping},
        {"five colonies, rows marked but empty", 5, Layout::StaleMarks},
        {"five colonies, short stretches with gaps", 5, Layout::Patches},
        {"nine colonies, short stretches with gaps", 9, Layout::Patches},
        {"five colonies, short stretches of awkward values", 5, Layout::AwkwardPatches},
        {"nine colonies, overlapping bands", 9, Layout::Overlapping},
        {"nine colonies, awkward values", 9, Layout::Awkward},
        {"a lone colony", 1, Layout::Dense},
    };
    std::uint64_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SimRng rng = core::SimRng::from_seed(++seed);
        SharedScene s = scene_of(c.colonies);
        lay_trails(s, c.layout, rng);
        lay_stale_auxiliaries(s, rng);
        std::vector<std::vector<float>> plain = ecosystem_test::plain_rival_sums(s.eco);
        s.eco.build_rival_trails();
        expect_plain_sums(s.eco, plain);

        // The next tick's trails: some rows fade to +0, others gain scent, one colony's whole
        // trail is gone; the sums left from the last pass must not leak into these.
        for (std::size_t k = 0; k < c.colonies; ++k) {
            PheromoneField& trail = s.colony(k).pheromones.trail;
            if (k % 2 == 0) trail.scale_rows(static_cast<std::uint32_t>(10 * k), WORLD_H, 0.0f);
            trail.values[flat_index(rng.draw_u64() % WORLD_W, rng.draw_u64() % WORLD_H)] = awkward(rng);
        }
        if (c.colonies > 2) s.colony(1).pheromones.trail.scale_rows(0, WORLD_H, 0.0f);
        plain = ecosystem_test::plain_rival_sums(s.eco);
        s.eco.build_rival_trails();
        expect_plain_sums(s.eco, plain);
    }
}

// ---- Contacts --------------------------------------------------------------------------

// Where a crowd stands.
enum class Ground : std::uint8_t {
    Cave,     // a small cave mid-grid
    Corners,  // the grid's corners and edges, where a neighbourhood is cut short
    OffGrid,  // the cave, and one ant whose position lies past the grid's edge
    Borders,  // pairs of colonies a tile apart across the lines between 8 x 8 cells, each cell to one colony
};

// A crowd of n colonies with ants near death, queens and carried corpses, so that deaths happen
// in the middle of scans.
Ecosystem crowd(std::size_t n, Ground ground, std::uint64_t seed) {
    core::SimRng rng = core::SimRng::from_seed(seed);
    SharedScene s = scene_of(n);
    const std::uint64_t width = 3 + rng.draw_u64() % 120;
    const std::uint64_t height = 1 + rng.draw_u64() % 9;
    s.paint(90, 30, 90 + width - 1, 30 + height - 1, Tile::Air);
    for (int k = 0; k < 3; ++k) s.eco.site.corpses.add_with_origin(95, 35, std::nullopt);
    const bool across_columns = seed % 2 == 0;
    const auto place = [&](std::size_t k, std::uint64_t& x, std::uint64_t& y) {
        if (ground == Ground::Borders) {
            // Colonies 2p and 2p + 1 stand on either side of line 11 + 3p between cells, within
            // one row (or column) of cells along it.
            const std::uint64_t line = 8 * (11 + 3 * (k / 2));
            const std::uint64_t side = line - 1 + k % 2;
            const std::uint64_t along = 8 * 4 + rng.draw_u64() % 8;
            x = across_columns ? side : along + 8 * (k / 2) * 3;
            y = across_columns ? along : side - 8 * 6;
            return;
        }
        if (ground != Ground::Corners) {
            x = 90 + rng.draw_u64() % width;
            y = 30 + rng.draw_u64() % height;
            return;
        }
        const std::uint64_t cx =
            rng.draw_u64() % 2 == 0 ? rng.draw_u64() % 3 : WORLD_W - 1 - rng.draw_u64() % 3;
        const std::uint64_t cy =
            rng.draw_u64() % 2 == 0 ? rng.draw_u64() % 3 : WORLD_H - 1 - rng.draw_u64() % 3;
        const std::uint64_t along = rng.draw_u64() % 4;  // now and then anywhere along an edge
        x = along == 0 ? rng.draw_u64() % WORLD_W : cx;
        y = along == 1 ? rng.draw_u64() % WORLD_H : cy;
    };
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t ants = 10 + rng.draw_u64() % 50;
        for (std::uint64_t a = 0; a < ants; ++a) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            place(k, x, y);
            const float health = rng.draw_u64() % 3 == 0 ? rng.unit_f32() * 0.2f : 1.0f;
            const std::size_t i = s.ant_at(k, x, y, Role::Forager, health);
            if (rng.draw_u64() % 10 == 0) s.colony(k).ants.carried_corpse[i] = rng.draw_u64() % 4;
        }
        s.colony(k).queen_id = s.colony(k).ants.id[rng.draw_u64() % ants];
    }
    if (ground == Ground::OffGrid) {
        // Past the right edge, out of everyone's reach (a contact there would raise alarm off
        // the layer, which is fatal): the marks cannot hold it, and the scan goes without them.
        const std::size_t last = s.ant_at(0, WORLD_W - 1, 31);
        s.colony(0).ants.position[last].x = (static_cast<float>(WORLD_W) + 5.0f) * 8.0f;
    }
    return std::move(s.eco);
}

TEST(RivalContacts, TheOutcomeIsThePlainScansOnAwkwardCrowds) {
    struct Case {
        const char* name;
        std::size_t colonies;
        Ground ground;
    };
    const Case cases[] = {
        {"two colonies in a cave", 2, Ground::Cave},
        {"five colonies in a cave", 5, Ground::Cave},
        {"five colonies at the corners", 5, Ground::Corners},
        {"five colonies, an ant off the grid", 5, Ground::OffGrid},
        {"nine colonies in a cave (more than the marks tell apart)", 9, Ground::Cave},
        {"nine colonies at the corners", 9, Ground::Corners},
        {"five colonies across the lines between cells", 5, Ground::Borders},
        {"two colonies across the lines between cells", 2, Ground::Borders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t contacts = 0;
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(seed);
            Ecosystem plain = crowd(c.colonies, c.ground, seed);
            Ecosystem fast = plain;
            for (int pass = 0; pass < 3; ++pass) {  // later passes meet a thinned crowd
                ecosystem_test::plain_rival_contacts(plain);
                fast.resolve_rival_contacts();
                ASSERT_EQ(fast, plain) << "pass " << pass;
                contacts += plain.rival_contacts;
            }
        }
        EXPECT_GT(contacts, 0u);
    }
}

// ---- Real sites in lockstep -----------------------------------------------------------------

// The site ticked by the scheduler and by the plain passes side by side: each tick's rival
// trails (before the colonies move) and contacts (on that tick's crowd) match the plain ones, and
// the state hashes stay equal.
void run_in_lockstep(Ecosystem eco, std::uint64_t ticks, std::uint64_t& contacts) {
    Ecosystem plain = eco;
    for (std::uint64_t t = 0; t < ticks; ++t) {
        // The tick overwrites every auxiliary layer before it reads one.
        const std::vector<std::vector<float>> sums = ecosystem_test::plain_rival_sums(eco);
        eco.build_rival_trails();
        expect_plain_sums(eco, sums);
        if (t % 8 == 0) {
            Ecosystem a = eco;
            Ecosystem b = eco;
            a.resolve_rival_contacts();
            ecosystem_test::plain_rival_contacts(b);
            ASSERT_EQ(a.rival_contacts, b.rival_contacts) << "tick " << eco.site.tick;
            ASSERT_TRUE(a == b) << "tick " << eco.site.tick;
        }
        eco = Ecosystem::try_tick(std::move(eco));
        plain = ecosystem_test::plain_shared_tick(std::move(plain));
        contacts += eco.rival_contacts;
        if (t % 30 != 29 && t + 1 != ticks) continue;
        ASSERT_EQ(ecosystem_test::site_state_hash(eco), ecosystem_test::site_state_hash(plain))
            << "tick " << eco.site.tick;
    }
}

TEST(RivalPasses, ARaidedSiteTicksAsThePlainPassesTickIt) {
    struct Case {
        const char* name;
        std::size_t colonies;
        std::uint64_t seed;
    };
    const Case cases[] = {
        {"two colonies", 2, 11},
        {"three colonies", 3, 12},
        {"five colonies", 5, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto eco = Ecosystem::from_setup(ecosystem_test::shared_setup(c.seed, c.colonies));
        ASSERT_TRUE(eco.has_value());
        for (int t = 0; t < 200; ++t) *eco = Ecosystem::try_tick(std::move(*eco));
        ecosystem_test::raid_rival_nests(*eco, c.seed);
        std::uint64_t contacts = 0;
        run_in_lockstep(std::move(*eco), 60, contacts);
        EXPECT_GT(contacts, 20u);
    }
}

}  // namespace
}  // namespace zorvane::sim
