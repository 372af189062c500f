/*
 * Checks the world's state hash against a reference: PlainSink takes the same calls stream_state
 * makes (scalar, bytes_per_tile, words_per_tile) and feeds every value to FNV-1a as 8
 * little-endian bytes, and plain_stream runs stream_state into it, so the fast digest and its
 * stream length can be compared with a naive reading of the same order. Further tests check that
 * short id and claim columns hash like their full defaults, pin the default world's hash, and
 * check that hashing is repeatable and leaves the generator untouched. Tables of mutations, each
 * applied to a fresh copy of one base world, show which values the hash leaves out and which move
 * it, and a death test shows a ragged ant table is fatal.
 */
#include "sim/world/state_hash.hpp"

#include "sim/testing/stone_world.hpp"
#include "sim/world/state_hash_stream.hpp"
#include "sim/world/world.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace zorvane::sim {
namespace {

using world_test::busy_world;

// The state hash's stream fed the plain way: every scalar becomes 8 little-endian
// bytes, each byte fed to FNV-1a in turn, with no folding of repeated values. The
// order is the hash's own; the pinned hashes guard it.
class PlainSink {
public:
    std::uint64_t value() const { return h_.value; }
    // Counts bytes fed rather than values, 8 per scalar, so it compares directly with
    // state_hash_stream_length.
    std::size_t length() const { return bytes_; }

    void scalar(std::uint64_t v) {
        h_.write_u64_le(v);
        bytes_ += 8;
    }
    // Each byte is widened to a full scalar, so a column of 1000 bytes feeds 8000 bytes here; the
    // fast digest must give the same value however it packs them.
    void bytes_per_tile(std::span<const std::uint8_t> values) {
        for (const std::uint8_t v : values) scalar(v);
    }
    template <class T>
    void words_per_tile(std::span<const T> values) {
        // bit_cast keeps the exact bit pattern, so T must be 4 bytes wide, and 0.0f and -0.0f feed
        // different words.
        for (const T v : values) scalar(std::bit_cast<std::uint32_t>(v));
    }

private:
    core::Fnv1a64 h_;
    std::size_t bytes_ = 0;
};

// Returns the sink whole, so a caller can read both the digest and the stream length.
PlainSink plain_stream(const World& w) {
    PlainSink s;
    world::stream_state(w, s);
    return s;
}

TEST(WorldStateHash, TheFastDigestEqualsThePlainByteStream) {
    struct Case {
        const char* name;
        std::function<World()> make;
    };
    // The antless and empty worlds cover streams with zero-length columns, where a mismatch in
    // counting or padding would show first.
    const Case cases[] = {
        {"the default world", [] { return World::new_default(); }},
        {"a busy world", [] { return busy_world(1); }},
        {"another busy world", [] { return busy_world(0xFEEDFACEu); }},
        {"a world without ants",
            [] {
                World w = World::new_default();
                while (w.ants.size() > 0) w.ants.kill(0, w.ants.serial[0]);
                return w;
            }},
        {"a world with nothing in it", [] { return World{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const World w = c.make();
        const PlainSink plain = plain_stream(w);
        EXPECT_EQ(w.state_hash(), plain.value());
        // Matching the length as well as the digest checks that both paths feed the same number of
        // bytes.
        EXPECT_EQ(world::state_hash_stream_length(w), plain.length());
    }
}

TEST(WorldStateHash, IdsNotYetAssignedReadAsTheIndexAndMissingClaimsAsNone) {
    // A short id column feeds each item's index; a short claimant or origin
    // column feeds the code of none. So clearing them hashes like writing
    // those values out in full.
    World written = busy_world(9);
    // Writing each id as its own index makes the full columns equal to what a short or empty id
    // column is read as.
    for (std::vector<std::uint32_t>* ids :
        {&written.site.foods.ids, &written.brood.ids, &written.site.corpses.ids, &written.alates.ids}) {
        for (std::size_t i = 0; i < ids->size(); ++i) (*ids)[i] = static_cast<std::uint32_t>(i);
    }
    // Claimants from index 3 on become none, so resizing to 3 below drops only entries that read
    // as none anyway; for example, with 10 foods, entries 0 to 2 are kept and entries 3 to 9 are
    // read as none in both worlds.
    std::fill(written.site.foods.claimant.begin() + 3, written.site.foods.claimant.end(), std::nullopt);
    std::fill(written.site.corpses.origin.begin() + 2, written.site.corpses.origin.end(), std::nullopt);

    World short_columns = written;
    short_columns.site.foods.ids.clear();
    // Keeps ids 0 to 3; the rest are read as their index, which is exactly what the loop above
    // wrote.
    short_columns.brood.ids.resize(4);
    short_columns.site.corpses.ids.clear();
    short_columns.alates.ids.resize(1);
    short_columns.site.foods.claimant.resize(3);
    short_columns.site.corpses.origin.resize(2);

    // With one alate or fewer, resize(1) would not shorten the column and that part of the case
    // would test nothing.
    ASSERT_GT(written.alates.size(), 1u);
    EXPECT_EQ(short_columns.state_hash(), written.state_hash());
    // The plain stream must read short columns the same way, or the fast digest and the reference
    // could agree on full columns yet differ here.
    EXPECT_EQ(short_columns.state_hash(), plain_stream(short_columns).value());
}

TEST(WorldStateHash, TheDefaultWorldHashIsPinned) {
    // A deliberate change to construction or to the hash moves this value;
    // update it in the same change and say why.
    constexpr std::uint64_t kPinned = 18032891603679701209ULL;
    // A fresh default world is built each run, so this value depends only on construction and the
    // hash.
    const std::uint64_t h = World::new_default().state_hash();
    EXPECT_EQ(h, kPinned) << "the default world now hashes to " << h;
}

TEST(WorldStateHash, StableAcrossBuildsAndRepeatedHashing) {
    const World a = World::new_default();
    const World b = World::new_default();
    EXPECT_EQ(a.state_hash(), b.state_hash());
    // Hashing the same world twice must agree, so computing the hash leaves nothing behind that
    // changes a later result.
    EXPECT_EQ(a.state_hash(), a.state_hash());
    const World busy = busy_world(3);
    EXPECT_EQ(busy.state_hash(), busy.state_hash());
}

TEST(WorldStateHash, OneMoreDrawFromTheColonyGeneratorChangesIt) {
    World w = World::new_default();
    const std::uint64_t before = w.state_hash();
    // The generator is copied before hashing so the check below can show that hashing consumed no
    // draws.
    const core::SimRng rng_before = w.rng;
    (void)w.state_hash();
    EXPECT_EQ(w.rng, rng_before) << "hashing must not draw";
    w.rng.draw_u64();
    // One draw has to change the hash, so the generator's state is part of the stream.
    EXPECT_NE(w.state_hash(), before);
}

struct Mutation {
    const char* name;
    std::function<void(World&)> apply;
};

// Each case changes one value that the stream is meant to skip; an unchanged hash confirms that
// value is left out.
TEST(WorldStateHash, ValuesLeftOutDoNotMoveIt) {
    const Mutation cases[] = {
        {"an ant's crop", [](World& w) { w.ants.crop[1] ^= 0x5A; }},
        {"an ant's serial", [](World& w) { w.ants.serial[1] += 7; }},
        {"an ant's id",
            [](World& w) {
                w.ants.id[1] = AntId{99, 99};
            }},
        {"an ant's previous position",
            [](World& w) {
                w.ants.previous_position[1] = Vec2f{1.0f, 2.0f};
            }},
        {"an ant's infection",
            [](World& w) {
                w.ants.infected[1] = 1;
                w.ants.infection_ticks[1] = 40;
            }},
        {"the soil moisture", [](World& w) { w.site.grid.moisture[flat_index(300, 60)] = 0.123f; }},
        {"the auxiliary scent layer",
            [](World& w) { w.pheromones.auxiliary = std::vector<float>(kTileCount, 1.0f); }},
        {"a scent layer's work buffer", [](World& w) { w.pheromones.trail.scratch[5] = 2.0f; }},
        {"a corpse's carried flag", [](World& w) { w.site.corpses.carried[0] ^= 1; }},
        {"the dig mark count", [](World& w) { w.dig_mark_count = 77; }},
        {"the dig factor", [](World& w) { w.dig_factor = 0.1f; }},
        {"the last dig",
            [](World& w) {
                w.last_dig = TileXY{3, 4};
            }},
        {"the species", [](World& w) { w.species = static_cast<SpeciesId>(1); }},
        {"the packed positions",
            [](World& w) {
                w.packed_positions.assign(3, 1.0f);
                w.packed_previous_positions.clear();
            }},
        {"the changed tiles",
            [](World& w) {
                w.changed_tiles.push_back(TileXY{1, 1});
            }},
        {"the eclosion sites",
            [](World& w) {
                w.eclosion_sites.push_back(TileXY{1, 1});
            }},
        {"the pending commands",
            [](World& w) {
                w.pending_commands.push_back(world::Command{1, 2, 3, 4});
            }},
        {"the event log", [](World& w) { w.events.clear(); }},
        {"the food hand-overs", [](World& w) { w.food_hint_transfers.push_back(FoodHintTransfer{}); }},
        {"the navigation fields",
            [](World& w) {
                w.home_field = DistField{};
                w.surface_field = DistField{};
            }},
        {"the clock", [](World& w) { w.site.clock.units += 12'345; }},
        {"the ticks per unit", [](World& w) { w.site.ticks_per_unit = 60; }},
        {"observed weather",
            [](World& w) {
                w.site.observed_weather.push_back(ObservedWeatherHour{3'600, WeatherKind::Rain, 4.0f});
                w.site.surface_temperature_override = 12.0f;
                w.site.observed_temperature_mean = 11.0f;
                w.site.observed_hours = 9;
            }},
        {"ambient food switched off", [](World& w) { w.site.ambient_food_enabled = false; }},
        {"the biome", [](World& w) { w.site.biome = Biome::SandyHeath; }},
    };
    // The cases index ant 1 and corpse 0, so the base world must hold at least that many of each.
    const World base = busy_world(5);
    const std::uint64_t before = base.state_hash();
    for (const Mutation& c : cases) {
        SCOPED_TRACE(c.name);
        World w = base;
        c.apply(w);
        EXPECT_EQ(w.state_hash(), before);
    }
}

// Each case changes one value the stream reads, so the hash must move.
TEST(WorldStateHash, EachHashedGroupMovesIt) {
    const Mutation cases[] = {
        {"the site tick", [](World& w) { w.site.tick += 1; }},
        {"the playable width", [](World& w) { w.playable_width -= 1; }},
        {"an ant's position", [](World& w) { w.ants.position[2].x += 1.0f; }},
        {"an ant's heading",
            [](World& w) {
                w.ants.heading[2] = Heading{-1, 0};
            }},
        {"an ant's last recent event", [](World& w) { w.ants.recent_events[2][3].tick = 9; }},
        {"a tile", [](World& w) { w.site.grid.tiles[flat_index(300, 100)] = Tile::Tunnel; }},
        {"the last nest scent", [](World& w) { w.pheromones.nest.values[kTileCount - 1] = 0.5f; }},
        {"negative zero trail scent", [](World& w) { w.pheromones.trail.values[0] = -0.0f; }},
        {"the microbial layer", [](World& w) { w.site.fields.microbial_pressure[77] = 0.25f; }},
        {"the nest site", [](World& w) { w.nest_site.y += 1; }},
        {"the granary", [](World& w) { w.granary += 1; }},
        {"a food claimant", [](World& w) { w.site.foods.claimant[0] = ColonyId{0}; }},
        {"a brood item's progress", [](World& w) { w.brood.progress[3] = 1; }},
        {"the queen's laying drive", [](World& w) { w.queen.laying_drive = 0.5f; }},
        {"a dig mark", [](World& w) { w.dig_marks[flat_index(500, 300)] = 1; }},
        {"a sand collapse",
            [](World& w) {
                w.sand_collapses.push_back(SandCollapse{TileXY{1, 2}, 3});
            }},
        {"a corpse", [](World& w) { w.site.corpses.add_with_origin(10, 10, std::nullopt); }},
        {"the midden",
            [](World& w) {
                w.midden_site = TileXY{0, 0};
            }},
        {"a milestone flag", [](World& w) { w.winter_survived_seen = true; }},
        {"an installed upgrade",
            [](World& w) {
                w.placed_items.push_back(PlacedItem{2, 1, 1});
            }},
        {"an alate", [](World& w) { w.alates.add_with_lineage(AlateSex::Male, 1, 8.0f, 8.0f, 0.5f); }},
        {"the alate carry", [](World& w) { w.alate_permille_carry = -1; }},
        {"the last nuptial year", [](World& w) { w.last_nuptial_year = 0u; }},
        {"a predator", [](World& w) { w.site.predators.add_kind(3, 3, PredatorKind::GroundBeetle); }},
        {"a lifetime statistic", [](World& w) { w.food_spoiled = 1; }},
        {"the deepest row", [](World& w) { w.deepest_row = 200; }},
        {"a waterlog counter", [](World& w) { w.site.waterlog_counters[flat_index(10, 30)] = 2; }},
        {"the forced weather", [](World& w) { w.site.forced_weather = 0; }},
        {"the brood pacing", [](World& w) { w.brood.pacing = BroodPacing::Quickened; }},
        {"the thermal type", [](World& w) { w.site.thermal_type = 0; }},
        {"the previous granary", [](World& w) { w.previous_granary += 1; }},
        {"the storm latch", [](World& w) { w.storm_seen = true; }},
        {"the thermal latch", [](World& w) { w.thermal_seen = ThermalEventType::ColdSnap; }},
        {"the flood latch", [](World& w) { w.flood_risk_latched = true; }},
    };
    // Each case works on its own copy of this base, so the changes never add up across cases.
    const World base = World::new_default();
    const std::uint64_t before = base.state_hash();
    for (const Mutation& c : cases) {
        SCOPED_TRACE(c.name);
        World w = base;
        c.apply(w);
        EXPECT_NE(w.state_hash(), before);
        // After each change the reference stream must still agree, so the fast path handles the
        // changed value the same way as the plain one.
        EXPECT_EQ(w.state_hash(), plain_stream(w).value());
    }
}

TEST(WorldStateHashDeathTest, AnAntColumnOutOfStepIsFatal) {
    World w = World::new_default();
    // Dropping one energy entry leaves that column one shorter than the ant count; state_hash must
    // end the process with code 101 and this message rather than hash a ragged table.
    w.ants.energy.pop_back();
    EXPECT_EXIT((void)w.state_hash(), ::testing::ExitedWithCode(101),
        "ants table column length differs from the ant count");
}

}  // namespace
}  // namespace zorvane::sim
