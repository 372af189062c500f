// The session of a shared site: ticking around the active World, switching
// and adding colonies, the session record (and hostile ones), the combined hash
// and the shared offline catch-up.
#include "sim/ecosystem/session.hpp"

#include "sim/ecosystem/site_phases.hpp"
#include "sim/save/buffer.hpp"
#include "sim/save/colony_record.hpp"
#include "sim/testing/deep_hash.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/encoding.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using ecosystem_test::kinds;
using ecosystem_test::shared_setup;
using idle::EventKind;

// Release runs more hostile rounds than debug and sanitizer builds.
#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
constexpr int kFlipRounds = 60;
#else
constexpr int kFlipRounds = 20;
#endif

// The ids in their stored order, so that order can be compared as well as membership.
std::vector<std::uint32_t> ids_of(const std::vector<Colony>& colonies) {
    std::vector<std::uint32_t> out;
    for (const Colony& c : colonies) out.push_back(c.colony_id.value);
    return out;
}

struct Split {
    World world;
    EcosystemSession session;
};

// A site of colonies 1..n (Sandbox, Standard map) with colony `active` as the World.
Split split_site(std::uint64_t seed, std::size_t colonies, std::uint32_t active) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    auto eco = Ecosystem::from_setup(shared_setup(seed, colonies));
    EXPECT_TRUE(eco.has_value());
    auto split = Ecosystem::into_active_session(std::move(*eco), ColonyId{active});
    EXPECT_TRUE(split.has_value());
    return Split{std::move(split->first), std::move(split->second)};
}

// ---- Colony ids, ticking and switching -------------------------------------------------

TEST(EcosystemSession, ColonyIdsAreTheParkedAndTheActiveAscending) {
    // Colonies 1..3 with 2 active leave parked as [1, 3]. The swap and the rename make it [9, 1].
    // The 5 passed in, not the World's own 2, is the id that appears in the result.
    Split s = split_site(3, 3, 2);
    std::swap(s.session.parked[0], s.session.parked[1]);
    s.session.parked[0].colony_id = ColonyId{9};
    EXPECT_EQ(
        s.session.colony_ids(ColonyId{5}), (std::vector<ColonyId>{ColonyId{1}, ColonyId{5}, ColonyId{9}}));
}

TEST(EcosystemSession, TickActiveTicksTheWholeSiteAndParksTheRestSorted) {
    Split s = split_site(4, 3, 2);
    // Parked is deliberately put out of order to show that the tick re-sorts it.
    std::swap(s.session.parked[0], s.session.parked[1]);  // 3, 1: unsorted before the tick

    // The same tick through the Ecosystem by hand.
    auto [site, colony] = World::into_parts(World(s.world));
    Ecosystem eco{std::move(site), s.session.parked, s.session.rival_contacts};
    eco.colonies.push_back(std::move(colony));
    eco = Ecosystem::try_tick(std::move(eco));

    const World after = s.session.tick_active(std::move(s.world));
    EXPECT_EQ(after.colony_id, ColonyId{2});
    EXPECT_EQ(after.site, eco.site);
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{1, 3}));
    // Colony 1 sits at 0 and colony 3 at 2 in the hand-ticked ecosystem, with the active 2 between
    // them, so try_tick returned its colonies by id.
    EXPECT_EQ(s.session.parked[0], eco.colonies[0]);
    EXPECT_EQ(s.session.parked[1], eco.colonies[2]);
    EXPECT_EQ(after.site.tick, eco.site.tick);
}

TEST(EcosystemSession, SwitchingParksTheOldColonyLastAndBackRestoresTheOrder) {
    Split s = split_site(5, 3, 1);
    // parked [2, 3]; the active colony carries weather latches that a split clears.
    s.world.storm_seen = true;
    auto to3 = s.session.switch_active(std::move(s.world), ColonyId{3});
    ASSERT_TRUE(to3.has_value());
    EXPECT_EQ(to3->colony_id, ColonyId{3});
    // The old active colony 1 is parked last, behind 2.
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{2, 1}));
    // Colony 1's weather latch set above does not survive being parked.
    EXPECT_FALSE(s.session.parked[1].storm_seen);

    auto back = s.session.switch_active(std::move(*to3), ColonyId{1});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{2, 3}));

    // Switching to the already active id appends colony 1 and extracts it again, so parked stays
    // [2, 3].
    auto same = s.session.switch_active(std::move(*back), ColonyId{1});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->colony_id, ColonyId{1});
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{2, 3}));

    // The swap gives [3, 2], which shows that a failed switch keeps whatever order parked had.
    std::swap(s.session.parked[0], s.session.parked[1]);
    auto unknown = s.session.switch_active(std::move(*same), ColonyId{8});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().colony_id, ColonyId{1});
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{3, 2}));
}

TEST(EcosystemSessionDeathTest, ExtractingAColonyTheEcosystemDoesNotHoldIsFatal) {
    // EXPECT_EXIT runs the block in a child process. An empty Ecosystem holds no colony 4, so
    // extract_active reaches core::fatal.
    EXPECT_EXIT(
        {
            EcosystemSession session;
            (void)session.extract_active(Ecosystem{}, ColonyId{4});
        },
        ::testing::ExitedWithCode(101), "active colony is retained by the ecosystem");
}

// ---- Adding colonies -----------------------------------------------------------------------

TEST(EcosystemSessionAdd, RefusalsComeInCheckOrderAndChangeNothing) {
    struct Case {
        const char* name;
        MapSize map;
        // The table's comments refer to the site that shared_setup builds: active colony 1 nests
        // at column 40.
        std::size_t colonies;  // on the site before the add, active colony 1 at column 40
        std::uint32_t id;
        std::uint16_t x;
        std::uint16_t y;
        const char* message;  // nullptr: accepted
    };
    // The cases follow the check order. The full site is refused for its count despite the
    // coordinates 9999. (50,41) fails the fit even though column 50 is within 27 of the nest at
    // 40. 66 and 126 each sit 26 columns from a nest, while 67 sits exactly 27 away and passes.
    const Case cases[] = {
        {"five colonies already", MapSize::Standard, 5, 1, 9999, 9999,
            "the shared site already has the maximum five colonies"},
        {"the active colony's id", MapSize::Standard, 2, 1, 400, 40, "colony id 1 already exists"},
        {"a parked colony's id", MapSize::Standard, 2, 2, 400, 40, "colony id 2 already exists"},
        {"right of a small map", MapSize::Small, 1, 7, 277, 40, "nest site (277,40) is outside the live map"},
        {"a pond column", MapSize::Small, 1, 7, 263, 40,
            "nest site (263,40) cannot fit a complete starter nest"},
        {"the last pond column", MapSize::Standard, 1, 7, 264, 40,
            "nest site (264,40) cannot fit a complete starter nest"},
        {"right after the pond", MapSize::Standard, 1, 7, 265, 40, nullptr},
        {"off the nest row, before spacing", MapSize::Standard, 1, 7, 50, 41,
            "nest site (50,41) cannot fit a complete starter nest"},
        {"the edge margin", MapSize::Standard, 1, 7, 12, 40,
            "nest site (12,40) cannot fit a complete starter nest"},
        {"26 columns from the active nest", MapSize::Standard, 1, 7, 66, 40,
            "nest site (66,40) is closer than 27 tiles to an existing nest"},
        {"26 columns from a parked nest", MapSize::Standard, 2, 7, 126, 40,
            "nest site (126,40) is closer than 27 tiles to an existing nest"},
        {"27 columns away", MapSize::Standard, 1, 7, 67, 40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldSetup setup = shared_setup(6, c.colonies);
        // The map size is set before from_setup, so the live width that the bounds check uses
        // follows the case.
        setup.map_size = c.map;
        auto eco = Ecosystem::from_setup(setup);
        ASSERT_TRUE(eco.has_value());
        auto split = Ecosystem::into_active_session(std::move(*eco), ColonyId{1});
        ASSERT_TRUE(split.has_value());
        auto& [world, session] = *split;
        // Copies taken before the add, so a refusal can be shown to leave both the World and the
        // session exactly as they were.
        const World world_before = world;
        const EcosystemSession session_before = session;
        auto added = session.add_colony(std::move(world), ColonyId{c.id}, 77, c.x, c.y, true, std::nullopt);
        // An accepted case only needs to succeed; its effects are covered in a test further down.
        if (c.message == nullptr) {
            ASSERT_TRUE(added.has_value());
            continue;
        }
        ASSERT_FALSE(added.has_value());
        EXPECT_EQ(added.error().message, c.message);
        EXPECT_EQ(added.error().world, world_before);
        EXPECT_EQ(session, session_before);
    }
}

TEST(EcosystemSessionAdd, ANestOffTheNestRowBlocksEverySite) {
    Split s = split_site(7, 1, 1);
    // Moving the active nest off the nest row makes too_close true whatever the distance, so a
    // nest far away at 400 is refused for spacing.
    s.world.nest_site.y = 41;
    auto added = s.session.add_colony(std::move(s.world), ColonyId{2}, 77, 400, 40, true, std::nullopt);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().message, "nest site (400,40) is closer than 27 tiles to an existing nest");
}

TEST(EcosystemSessionAdd, TheNewColonyIsFoundedOnTheSiteAndParkedInOrder) {
    Split s = split_site(8, 1, 1);
    // The active colony's id, flags and pacing are changed first, so the new colonies can be seen
    // to inherit the flags and pacing but not the id.
    s.world.colony_id = ColonyId{7};
    s.world.trait_flags = 0b1000;
    s.world.brood.pacing = BroodPacing::Quickened;
    const World active_before = s.world;

    // An out-of-range founder, trait 1.7 with lineage 0, which add_colony clamps to 1.0 and
    // lineage 1.
    auto nine =
        s.session.add_colony(std::move(s.world), ColonyId{9}, 91, 200, 40, true, ColonyFounder{1.7f, 0});
    ASSERT_TRUE(nine.has_value());
    // A negative trait clamps to 0.0, while a nonzero lineage of 9 is kept. This colony is
    // claustral, with established false.
    auto four =
        s.session.add_colony(std::move(*nine), ColonyId{4}, 41, 400, 40, false, ColonyFounder{-0.2f, 9});
    ASSERT_TRUE(four.has_value());
    // Colony 4 was added after 9 but is sorted in front of it.
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{4, 9}));

    // The active colony is itself; the site carries both new nests.
    World active = std::move(*four);
    // The adds left the active colony's stores and ants alone.
    EXPECT_EQ(static_cast<const Colony&>(active).granary, active_before.granary);
    EXPECT_EQ(active.ants, active_before.ants);
    // Both nests were carved into the one shared grid that went back with the active World.
    EXPECT_EQ(active.site.grid.tile(200, 40), Tile::Chamber);
    EXPECT_EQ(active.site.grid.tile(400, 40), Tile::Chamber);

    const Colony& c9 = s.session.parked[1];
    EXPECT_EQ(c9.queen.trait_value, 1.0f);
    EXPECT_EQ(c9.queen.lineage, 1u);
    const auto q9 = c9.ants.get(c9.queen_id.index, c9.queen_id.serial);
    ASSERT_TRUE(q9.has_value());
    // The clamped founder values reached the queen's row in the ant columns as well as the queen
    // record.
    EXPECT_EQ(c9.ants.boldness[*q9], 1.0f);
    EXPECT_EQ(c9.ants.lineage[*q9], 1u);
    EXPECT_LE(c9.queen.mate_trait, 1.0f);
    EXPECT_EQ(c9.trait_flags, 0b1000u);
    EXPECT_EQ(c9.granary, 2'600u);
    EXPECT_EQ(c9.brood.pacing, BroodPacing::Quickened);
    // Established means the queen plus five starter workers.
    EXPECT_EQ(c9.ants.size(), 6u);  // established: queen and five workers

    const Colony& c4 = s.session.parked[0];
    EXPECT_EQ(c4.queen.trait_value, 0.0f);
    EXPECT_EQ(c4.queen.lineage, 9u);
    // Claustral means the queen alone, with no founding clutch.
    EXPECT_EQ(c4.ants.size(), 1u);  // claustral: the queen alone
    EXPECT_EQ(c4.brood.size(), 0u);
}

// ---- Navigation after a load ------------------------------------------------------------------

TEST(EcosystemSession, RebuiltCachesMatchTheNavigationOfTheColonyOnTheSite) {
    Split s = split_site(9, 3, 2);
    for (int t = 0; t < 5; ++t) s.world = s.session.tick_active(std::move(s.world));
    const auto bytes = s.session.encode();
    ASSERT_TRUE(bytes.has_value());
    auto loaded = EcosystemSession::decode(*bytes);
    ASSERT_TRUE(loaded.has_value());
    // The decoded colonies are copied before the rebuild, so the fields it changes can be told
    // apart from everything it must leave alone.
    const std::vector<Colony> decoded = loaded->parked;
    loaded->rebuild_derived_caches(s.world);
    for (std::size_t k = 0; k < loaded->parked.size(); ++k) {
        SCOPED_TRACE(k);
        // Each live parked colony is joined to the live site and given full navigation, which
        // serves as the reference the rebuilt caches must match.
        World joined = World::from_parts(s.world.site, s.session.parked[k]);
        joined.rebuild_navigation();
        EXPECT_EQ(loaded->parked[k].own_ground, s.session.parked[k].own_ground);
        EXPECT_EQ(loaded->parked[k].home_field, joined.home_field);
        EXPECT_EQ(loaded->parked[k].surface_field, joined.surface_field);
        // Nothing else moves: the decoded dig factor stays.
        Colony rest = loaded->parked[k];
        rest.own_ground = decoded[k].own_ground;
        rest.home_field = decoded[k].home_field;
        rest.surface_field = decoded[k].surface_field;
        EXPECT_EQ(rest, decoded[k]);
    }
}

// ---- The session record -------------------------------------------------------------------------

// Everything a load rebuilds (navigation fields, packed positions, dig marks counted, carried
// corpses, the parked colonies' fields) comes back as the live world and session hold it.
TEST(EcosystemSessionRecord, ALoadRebuildsEveryCacheAsTheLiveSiteHoldsIt) {
    World lone =
        World::new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, ColonyId{1});
    World busy = lone;
    for (int t = 0; t < 300; ++t) busy.tick_with_scope(true, true);
    // A corpse, a predator, a pending command and a sand collapse are added on top of 300 ticks,
    // so the round trip carries state beyond a fresh world.
    busy.site.corpses.add_with_origin(270, 22, ColonyId{1});
    (void)busy.site.predators.add_kind(200, 21, PredatorKind::WolfSpider);
    busy.pending_commands.push_back(world::Command{world::kCommandMarkDig, 280, 45, 0});
    busy.sand_collapses.push_back(SandCollapse{TileXY{281, 46}, 123'456});
    for (const auto& [name, live] : {std::pair<const char*, const World*>{"the default world", &lone},
             std::pair<const char*, const World*>{"a busy world", &busy}}) {
        SCOPED_TRACE(name);
        const auto bytes = save::try_encode(*live);
        ASSERT_TRUE(bytes.has_value());
        const auto loaded = save::decode(*bytes);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        // deep_hash is compared, not the World itself, because it covers the caches a load
        // rebuilds.
        EXPECT_EQ(testing::deep_hash(*loaded), testing::deep_hash(*live));
    }

    SCOPED_TRACE("a five-colony site");
    Split s = split_site(kDefaultWorldSeed, 5, 1);
    for (int t = 0; t < 60; ++t) s.world = s.session.tick_active(std::move(s.world));
    const auto world_bytes = save::try_encode(s.world);
    const auto session_bytes = s.session.encode();
    ASSERT_TRUE(world_bytes.has_value() && session_bytes.has_value());
    auto world = save::decode(*world_bytes);
    auto session = EcosystemSession::decode(*session_bytes, ColonyId{1});
    ASSERT_TRUE(world.has_value() && session.has_value());
    // The caches are rebuilt before the comparison, as a real load must do, since the decoded
    // parked colonies lack them until then.
    session->rebuild_derived_caches(*world);
    EXPECT_EQ(testing::deep_hash(*world, *session), testing::deep_hash(s.world, s.session));
}

TEST(EcosystemSessionRecord, AnEmptySessionIsThreeBytes) {
    EcosystemSession empty;
    const auto bytes = empty.encode();
    ASSERT_TRUE(bytes.has_value());
    // Version 1, a parked count of 0 and contacts of 0, one byte each.
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0x01, 0x00, 0x00}));
    auto back = EcosystemSession::decode(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, empty);

    empty.rival_contacts = 300;
    // At 300 the contacts field takes two bytes, so write_u64 in the compact writer uses a
    // variable-length encoding.
    EXPECT_EQ(*empty.encode(), (std::vector<std::uint8_t>{0x01, 0x00, 0xAC, 0x02}));
}

TEST(EcosystemSessionRecord, TheVersionByteIsTakenAsItComesAndTrailingBytesAreIgnored) {
    // Version 7, no parked colonies, contacts 5, then two bytes that decode never reads.
    const std::vector<std::uint8_t> bytes{0x07, 0x00, 0x05, 0xFF, 0xFF};
    auto s = EcosystemSession::decode(bytes);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->version, 7);
    EXPECT_EQ(s->rival_contacts, 5u);
    EXPECT_EQ(*s->encode(), (std::vector<std::uint8_t>{0x07, 0x00, 0x05}));
}

TEST(EcosystemSessionRecord, ARoundTripKeepsEveryByteAndTheCombinedHash) {
    Split s = split_site(10, 3, 1);
    for (int t = 0; t < 3; ++t) s.world = s.session.tick_active(std::move(s.world));
    s.session.rival_contacts = 12'345;
    // An absent optional layer must come back absent, not empty.
    s.session.parked[0].pheromones.auxiliary.reset();  // an absent layer travels too
    const auto bytes = s.session.encode();
    ASSERT_TRUE(bytes.has_value());
    auto back = EcosystemSession::decode(*bytes, s.world.colony_id);
    ASSERT_TRUE(back.has_value());
    // Re-encoding is byte-identical and the combined hash matches, so decode loses nothing the
    // hash covers.
    EXPECT_EQ(*back->encode(), *bytes);
    EXPECT_EQ(back->state_hash_with_active(s.world), s.session.state_hash_with_active(s.world));
    EXPECT_EQ(ids_of(back->parked), ids_of(s.session.parked));

    // The dig mark count is derived: a stored count is not believed.
    EcosystemSession marked = s.session;
    marked.parked[1].dig_marks[flat_index(50, 60)] = 1;
    // The stored count disagrees with the single mark set; decode recounts the marks and yields 1.
    marked.parked[1].dig_mark_count = 12'345;
    auto recounted = EcosystemSession::decode(*marked.encode());
    ASSERT_TRUE(recounted.has_value());
    EXPECT_EQ(recounted->parked[1].dig_mark_count, 1u);
}

TEST(EcosystemSessionRecord, TheHashContinuesTheWorldsOverLengthAndBytes) {
    Split s = split_site(11, 3, 1);
    EcosystemSession empty;
    core::Fnv1a64 h{s.world.state_hash()};
    // The empty record is three bytes, so the digest takes its length of 3 as eight little-endian
    // bytes, then version 1, count 0 and contacts 0.
    for (const std::uint8_t b : {3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}) h.write_byte(b);
    EXPECT_EQ(empty.state_hash_with_active(s.world), h.value);

    const auto bytes = *s.session.encode();
    core::Fnv1a64 full{s.world.state_hash()};
    full.write_u64_le(bytes.size());
    full.write(bytes);
    EXPECT_EQ(s.session.state_hash_with_active(s.world), full.value);

    // The order of the parked colonies is part of the record and of the hash.
    EcosystemSession swapped = s.session;
    // Only the order changes; both colonies are still there.
    std::swap(swapped.parked[0], swapped.parked[1]);
    EXPECT_NE(*swapped.encode(), bytes);
    EXPECT_NE(swapped.state_hash_with_active(s.world), s.session.state_hash_with_active(s.world));
}

TEST(EcosystemSessionRecord, TheStreamedHashIsThePlainDigestOfACrowdedRecord) {
    Split s = split_site(12, 5, 2);
    for (int t = 0; t < 40; ++t) s.world = s.session.tick_active(std::move(s.world));
    // Layers that repeat and layers that do not, runs cut at odd places.
    core::SimRng rng = core::SimRng::from_seed(5);
    for (std::size_t c = 0; c < s.session.parked.size(); ++c) {
        Colony& colony = s.session.parked[c];
        std::vector<float>& trail = colony.pheromones.trail.values.edit();
        // The fill starts at 1,001 plus the colony index, so each colony's run begins at a
        // different offset with its own value.
        std::fill(trail.begin() + 1'001 + c, trail.begin() + 90'000, 0.5f + static_cast<float>(c));
        std::vector<float>& alarm = colony.pheromones.alarm.values.edit();
        // Random steps of 1 to 40 scatter values across the alarm layer, so its bytes do not
        // repeat in long runs.
        for (std::size_t k = 0; k < alarm.size(); k += 1 + rng.draw_u64() % 40) alarm[k] = rng.unit_f32();
        for (std::size_t k = 3; k < 70'000; k += 2) colony.dig_marks[k] = 1;
    }
    s.session.parked[1].pheromones.auxiliary.reset();
    s.session.rival_contacts = 987'654'321;

    const auto bytes = *s.session.encode();
    core::Fnv1a64 plain{s.world.state_hash()};
    plain.write_u64_le(bytes.size());
    plain.write(bytes);
    // The streamed hash must equal the plain FNV-1a over the length followed by encode()'s bytes.
    EXPECT_EQ(s.session.state_hash_with_active(s.world), plain.value);
}

// One parked colony, then everything a hostile record can get wrong.
struct HostileCase {
    const char* name;
    void (*corrupt)(EcosystemSession&);
    // Only a prefix is checked where the rest of the validator's text depends on the case.
    const char* inner;  // the text after "ecosystem session decode failed: ", or a prefix of it
};

// Each case corrupts a copy of a session holding one parked colony, id 2. encode does not
// validate, so the corrupt record reaches decode intact.
const HostileCase kHostileCases[] = {
    {"the same id parked twice", [](EcosystemSession& s) { s.parked.push_back(s.parked.front()); },
        "colony id 2 is parked twice"},
    {"five parked colonies",
        [](EcosystemSession& s) {
            // Four copies renamed 10 to 13 avoid a duplicate id, leaving the count of 5 against a
            // cap of 4 as the only fault; it is refused before any colony is read.
            for (std::uint32_t k = 0; k < 4; ++k) {
                s.parked.push_back(s.parked.front());
                s.parked.back().colony_id = ColonyId{10 + k};
            }
        },
        "5 parked colonies, at most 4"},
    {"a short dig mark list", [](EcosystemSession& s) { s.parked[0].dig_marks.resize(100); },
        "parked colony 0: "},
    {"a long trail layer", [](EcosystemSession& s) { s.parked[0].pheromones.trail.values.push_back(0.0f); },
        "parked colony 0: "},
    {"a short alarm scratch", [](EcosystemSession& s) { s.parked[0].pheromones.alarm.scratch.pop_back(); },
        "parked colony 0: "},
    {"a short nest layer", [](EcosystemSession& s) { s.parked[0].pheromones.nest.values.resize(10); },
        "parked colony 0: "},
    {"an auxiliary layer of the wrong size",
        [](EcosystemSession& s) { s.parked[0].pheromones.auxiliary = std::vector<float>(3, 1.0f); },
        "parked colony 0: "},
    {"a ragged ant column", [](EcosystemSession& s) { s.parked[0].ants.age.pop_back(); },
        "parked colony 0: "},
    {"a ragged brood column",
        [](EcosystemSession& s) {
            // The brood tile column grows by one, so it no longer matches the other brood columns.
            s.parked[0].brood.tile.push_back({1, 1});
        },
        "parked colony 0: "},
    {"a ragged alate column", [](EcosystemSession& s) { s.parked[0].alates.sex.push_back(AlateSex::Male); },
        "parked colony 0: "},
    {"an ant off the grid",
        [](EcosystemSession& s) {
            // The first coordinate is so large that the ant lies far off any map.
            s.parked[0].ants.position[1] = {1e9f, 8.0f};
        },
        "parked colony 0: "},
    {"a nest off the grid",
        [](EcosystemSession& s) {
            s.parked[0].nest_site = {600, 40};
        },
        "parked colony 0: "},
    {"a queen tile off the grid",
        [](EcosystemSession& s) {
            s.parked[0].queen.tile = {10, 400};
        },
        "parked colony 0: "},
    {"a brood item off the grid",
        [](EcosystemSession& s) {
            s.parked[0].brood.tile[0] = {554, 0};
        },
        "parked colony 0: "},
    {"a recent event cursor past its ring",
        [](EcosystemSession& s) { s.parked[0].ants.recent_event_cursor[0] = 4; }, "parked colony 0: "},
    {"an ant whose handle names another row", [](EcosystemSession& s) { s.parked[0].ants.id[1].index = 0; },
        "parked colony 0: ant 1 has the handle (0, "},
    {"an alate remainder of a thousand",
        [](EcosystemSession& s) { s.parked[0].alate_permille_carry = -1000; }, "parked colony 0: "},
    {"a playable area of no map size", [](EcosystemSession& s) { s.parked[0].playable_width = 300; },
        "parked colony 0: "},
};

TEST(EcosystemSessionRecord, HostileRecordsAreRefusedWithAValue) {
    // Two colonies with 1 active leave only colony 2 parked, which the hostile messages name.
    const Split base = split_site(12, 2, 1);
    ASSERT_EQ(ids_of(base.session.parked), (std::vector<std::uint32_t>{2}));
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.name);
        EcosystemSession hostile = base.session;
        c.corrupt(hostile);
        const auto bytes = hostile.encode();
        ASSERT_TRUE(bytes.has_value());
        const auto r = EcosystemSession::decode(*bytes, ColonyId{1});
        ASSERT_FALSE(r.has_value());
        // rfind(..., 0) == 0 tests that the error starts with the expected text.
        EXPECT_EQ(r.error().rfind(std::string("ecosystem session decode failed: ") + c.inner, 0), 0u)
            << r.error();
    }

    // A parked colony with the active colony's id, known only to the caller.
    const auto bytes = *base.session.encode();
    // The same clean record decodes when no active id is given, so the clash below comes from the
    // caller's id alone.
    EXPECT_TRUE(EcosystemSession::decode(bytes).has_value());
    const auto clash = EcosystemSession::decode(bytes, ColonyId{2});
    ASSERT_FALSE(clash.has_value());
    EXPECT_EQ(clash.error(), "ecosystem session decode failed: parked colony id 2 is the active colony's");
}

TEST(EcosystemSessionRecord, MalformedBytesFailWithTheEncodingsText) {
    const std::string end = "ecosystem session decode failed: Hit the end of buffer, expected more data";
    // An empty buffer fails at the version byte with the reader's end-of-data text.
    EXPECT_EQ(EcosystemSession::decode({}).error(), end);

    const Split base = split_site(13, 2, 1);
    const std::vector<std::uint8_t> bytes = *base.session.encode();
    // Two colonies announced, one present; and one present without the contacts.
    std::vector<std::uint8_t> two = bytes;
    // With the count raised to 2 and the last byte dropped, reading the second colony runs off the
    // end.
    two[1] = 0x02;
    two.pop_back();
    EXPECT_EQ(EcosystemSession::decode(two).error(), end);
    std::vector<std::uint8_t> no_contacts = bytes;
    // Without its last byte the record is missing the end of the contacts field.
    no_contacts.pop_back();
    EXPECT_EQ(EcosystemSession::decode(no_contacts).error(), end);

    // A column claiming 2^40 entries: refused without reserving for them.
    const std::vector<std::uint8_t> huge{0x01, 0x01, 0x00, 0x07, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20};
    // The reader refuses the oversized column with its end-of-data text instead of reserving room
    // for it.
    EXPECT_EQ(EcosystemSession::decode(huge).error(), end);
    const std::vector<std::uint8_t> many{0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20};
    // This count is refused by the parked cap, and the message reports it in full.
    EXPECT_EQ(EcosystemSession::decode(many).error(),
        "ecosystem session decode failed: 1099511627776 parked colonies, at most 4");
    const std::vector<std::uint8_t> endless{
        0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A varint that never terminates produces the reader's own error text, behind the decode
    // prefix.
    EXPECT_EQ(EcosystemSession::decode(endless).error(),
        "ecosystem session decode failed: Found a varint that didn't terminate. Is the usize too big for "
        "this platform?");

    // Every cut short of the end fails, never crashes.
    const std::size_t n = bytes.size();
    std::vector<std::size_t> cuts;
    // The cuts cover the first 200 lengths, including 0, the last 200 short of the full length,
    // and 63 evenly spaced lengths between them.
    for (std::size_t k = 0; k < 200; ++k) cuts.push_back(k);
    for (std::size_t k = 0; k < 200; ++k) cuts.push_back(n - 1 - k);
    for (std::size_t k = 1; k < 64; ++k) cuts.push_back(n / 64 * k);
    for (const std::size_t cut : cuts) {
        const auto r = EcosystemSession::decode(std::span<const std::uint8_t>(bytes.data(), cut));
        // Any prefix lacks at least part of the final contacts field, so every cut must fail and
        // none may crash.
        ASSERT_FALSE(r.has_value()) << cut;
        EXPECT_EQ(r.error().rfind("ecosystem session decode failed: ", 0), 0u);
    }
}

TEST(EcosystemSessionRecord, FlippedBytesNeverCrashTheDecoderOrTheNextTick) {
    const Split base = split_site(14, 2, 1);
    const std::vector<std::uint8_t> bytes = *base.session.encode();
    core::SimRng rng = core::SimRng::from_seed(99);
    // The small fields sit at the start (the ants) and after the dig marks (the
    // tail); the big layers between them are floats.
    const std::size_t n = bytes.size();
    for (int k = 0; k < kFlipRounds; ++k) {
        std::vector<std::uint8_t> flipped = bytes;
        const std::uint64_t region = rng.draw_u64() % 3;
        // Flips land near the start, near the end or anywhere. The start region begins after byte
        // 0, because any version is accepted and flipping it would prove nothing.
        const std::size_t at = region == 0   ? 1 + rng.draw_u64() % 3'000
                               : region == 1 ? n - 1 - rng.draw_u64() % 3'000
                                             : rng.draw_u64() % n;
        flipped[at] ^= static_cast<std::uint8_t>(1u << (rng.draw_u64() % 8));
        auto r = EcosystemSession::decode(flipped, ColonyId{1});
        if (!r) {
            EXPECT_EQ(r.error().rfind("ecosystem session decode failed: ", 0), 0u);
            continue;
        }
        // A fresh copy of the base World each round, so earlier rounds cannot leak into later
        // ones.
        World w = base.world;
        r->rebuild_derived_caches(w);
        w = r->tick_active(std::move(w));
        // Any record that decodes must rebuild and tick once without failing.
        EXPECT_EQ(w.site.tick, base.world.site.tick + 1);
    }
}

// ---- Shared offline catch-up ----------------------------------------------------------------------

TEST(EcosystemOffline, DeliveredFoodIsSharedByDemandWithTheRestFromTickModCount) {
    const std::vector<std::uint32_t> demands{10, 20, 30};
    for (std::uint64_t tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        // Shares of 45 by demand 10:20:30 are 7.5, 15 and 22.5, floored to 7, 15 and 22, which
        // total 44. The one unit left goes to the colony at tick % 3.
        std::vector<std::uint32_t> expected{7, 15, 22};
        expected[tick] += 1;
        EXPECT_EQ(ecosystem::share_offline_food(demands, 45, tick), expected);
    }
    // A colony whose share already meets its demand is passed over.
    EXPECT_EQ(ecosystem::share_offline_food(std::vector<std::uint32_t>{1, 0, 3}, 4, 1),
        (std::vector<std::uint32_t>{1, 0, 3}));
    // With zero demand no food is handed out, even with 9 units on the site.
    EXPECT_EQ(ecosystem::share_offline_food(std::vector<std::uint32_t>{0, 0}, 9, 0),
        (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(ecosystem::share_offline_food(std::vector<std::uint32_t>{5, 5}, 0, 0),
        (std::vector<std::uint32_t>{0, 0}));
}

// Colonies 1, 2, 3 with 5, 10 and 15 foragers (demands 10, 20, 30 for one
// hour), and exactly 45 units of seed on the site.
Split foraging_site() {
    Split s = split_site(15, 3, 2);
    World& w = s.world;
    // The piles are cleared and five seed piles added, four at columns 30 to 36 and one at 50. The
    // fifth is set to 5, so the site holds 45 in all, as the note above says.
    w.site.foods = Foods{};
    for (int k = 0; k < 4; ++k) w.site.foods.add(static_cast<std::uint16_t>(30 + 2 * k), 10, FoodKind::Seed);
    w.site.foods.add(50, 10, FoodKind::Seed);
    w.site.foods.amount[4] = 5;
    // Non-queen ants become foragers until n are made and the rest become nurses; if too few ants
    // exist, extra foragers spawn at the first ant's position.
    const auto make_foragers = [](Colony& c, std::size_t n) {
        std::size_t made = 0;
        for (std::size_t i = 0; i < c.ants.size(); ++i) {
            const bool forager = c.ants.id[i] != c.queen_id && made < n;
            c.ants.role[i] = forager ? Role::Forager : Role::Nurse;
            made += forager ? 1 : 0;
        }
        while (made < n) {
            c.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(Role::Forager, AntState::Idle, 5,
                1'000'000, AntTraits{0.5f, 1, c.colony_id}, c.ants.position[0].x, c.ants.position[0].y);
            ++made;
        }
    };
    // Parked colony 1, the active colony 2 and parked colony 3, in that order, get 5, 10 and 15
    // foragers, matching demands of 10, 20 and 30.
    make_foragers(s.session.parked[0], 5);
    make_foragers(w, 10);
    make_foragers(s.session.parked[1], 15);
    // Every granary starts at 100, so each colony's gain reads off directly as its share.
    for (Colony* c : {static_cast<Colony*>(&w), &s.session.parked[0], &s.session.parked[1]}) c->granary = 100;
    return s;
}

TEST(EcosystemOffline, TheLastHourSharesTheFoodOfTheWholeSite) {
    Split s = foraging_site();
    auto [world, report] = s.session.apply_offline(std::move(s.world), 60'000.0);  // one Sandbox hour
    EXPECT_EQ(report.hours, 1u);
    EXPECT_EQ(report.elapsed_ms, 60'000u);
    std::vector<std::uint32_t> shares{7, 15, 22};
    // The leftover unit goes to the colony at the site's tick after the hour, taken mod 3.
    shares[world.site.tick % 3] += 1;
    // The report describes only the active colony, which sits at index 1 in id order.
    EXPECT_EQ(report.food_delivered, shares[1]);
    EXPECT_EQ(world.site.foods.size(), 0u);

    // Listed in id order (parked 1, active 2, parked 3) to line up with shares.
    const Colony* colonies[] = {&s.session.parked[0], &world, &s.session.parked[1]};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Colony& c = *colonies[k];
        EXPECT_EQ(c.granary, 100 + shares[k]);
        EXPECT_EQ(c.food_gathered, shares[k]);
        std::uint32_t harvested = 0;
        std::optional<std::uint32_t> delivered;
        for (const idle::Event& e : c.events) {
            if (e.kind == EventKind::FoodHarvested) {
                EXPECT_EQ(e.colony, c.colony_id);
                EXPECT_EQ(e.subject_kind, 1);
                harvested += e.values[0];
            }
            if (e.kind == EventKind::FoodDelivered) {
                delivered = e.values[0];
                EXPECT_EQ(e.x, c.nest_site.x);
            }
        }
        // The harvest events add up to the share and a single delivery event carries it, placed at
        // the colony's own nest column.
        EXPECT_EQ(harvested, shares[k]);
        EXPECT_EQ(delivered, shares[k]);
    }
}

TEST(EcosystemOffline, OnlyTheActiveColonyIsReportedAndLessThanAnHourChangesNothing) {
    Split s = foraging_site();
    const World world_before = s.world;
    const EcosystemSession session_before = s.session;
    // 59,999 ms is one short of an hour, so nothing changes. A copy of the World is passed so that
    // s.world stays available for the second half.
    auto [same, nothing] = s.session.apply_offline(World(s.world), 59'999.0);
    EXPECT_EQ(nothing, idle::OfflineReport{});
    EXPECT_EQ(same, world_before);
    EXPECT_EQ(s.session, session_before);

    // Twelve hours of a Sandbox site; the active colony alone has no foragers.
    for (Colony* c : {static_cast<Colony*>(&s.world)}) {
        // Every ant in the active colony becomes a nurse, so it gathers nothing while the parked
        // colonies keep foraging.
        for (Role& r : c->ants.role) r = Role::Nurse;
    }
    auto [world, report] = s.session.apply_offline(std::move(s.world), 36'000'000.0);
    // 36,000,000 ms is 600 hours of 60,000 ms, yet the report counts 12, so the catch-up stops
    // there.
    EXPECT_EQ(report.hours, 12u);
    EXPECT_EQ(report.food_delivered, 0u);
    EXPECT_EQ(world.food_gathered, 0u);
    // The eggs in the report are exactly the World's own increase.
    EXPECT_EQ(report.eggs_laid, world.eggs_laid - world_before.eggs_laid);
    EXPECT_GT(s.session.parked[0].food_gathered + s.session.parked[1].food_gathered, 0u);
    EXPECT_EQ(ids_of(s.session.parked), (std::vector<std::uint32_t>{1, 3}));
}

TEST(EcosystemOffline, TheHourTheLastAntDiesOfOldAgeTheSiteIsExtinct) {
    Split s = split_site(16, 2, 1);
    for (Colony* c : {static_cast<Colony*>(&s.world), &s.session.parked[0]}) {
        // A lifespan of 1,000 ends every ant in the second hour, and clearing the brood leaves no
        // young to replace them.
        for (std::uint32_t& life : c->ants.lifespan) life = 1'000;  // gone in the second hour
        c->brood = Brood{};
    }
    auto [world, report] = s.session.apply_offline(std::move(s.world), 5 * 60'000.0);
    EXPECT_EQ(report.hours, 5u);
    EXPECT_EQ(world.ants.size(), 0u);
    EXPECT_EQ(report.deaths, 6u);
    for (const Colony* c :
        {static_cast<const Colony*>(&world), static_cast<const Colony*>(&s.session.parked[0])}) {
        const std::vector<EventKind> k = kinds(c->events);
        // Each colony's log, active and parked alike, records extinction exactly once.
        EXPECT_EQ(std::count(k.begin(), k.end(), EventKind::EcosystemExtinct), 1);
    }
}

}  // namespace
}  // namespace zorvane::sim
