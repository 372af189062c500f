/*
 * Tests world setup: species text, the `SetupError` alternatives, `WorldSetup::validate`, the
 * default nest site drawn from the world seed, and the compact byte encoding. The helpers
 * `colony`, `world` and `outcome` build small setups and turn a validation result into one
 * comparable string. A player colony given nest (0,0) takes the default site for the world seed,
 * while rivals never do. The encoding tests pin the exact bytes, a lossless round trip, rejection
 * of every truncation and bad field, and a bounded allocation for a hostile rival count.
 */
#include "sim/world/setup.hpp"

#include "sim/testing/save_support.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using E = SetupError;

// The depth y defaults to 40, the only depth the fit check accepts. Passing x = y = 0 for the
// player asks for the seed's default site.
ColonySetup colony(std::uint32_t id, std::uint64_t seed, std::uint16_t x, std::uint16_t y = 40) {
    ColonySetup c;
    c.id = ColonyId{id};
    c.seed = seed;
    c.nest = {x, y};
    return c;
}

// With seed 0 fixed, a defaulted player nest is always column 327 on Standard. Cases rely on that
// to place rivals near or on it.
WorldSetup world(ColonySetup player, std::vector<ColonySetup> rivals = {}, MapSize map = MapSize::Standard) {
    WorldSetup w;
    w.seed = 0;  // default nest site on Standard: column 327
    w.colony = player;
    w.rivals = std::move(rivals);
    w.map_size = map;
    return w;
}

// Folds success and failure into one string, so each case compares a single value whichever way
// validation goes.
std::string outcome(const WorldSetup& w) {
    const auto r = w.validate();
    return r ? std::string("ok") : to_string(r.error());
}

// The size check pins the text at exactly 12 characters. The catalogue holds one species, and it
// must be selectable.
TEST(Species, DisplayTextAndSelection) {
    EXPECT_EQ(to_string(SpeciesId::LasiusNiger), "lasius-niger");
    EXPECT_EQ(to_string(SpeciesId::LasiusNiger).size(), 12u);
    ASSERT_EQ(kAllSpecies.size(), 1u);
    EXPECT_TRUE(is_selectable(kAllSpecies[0]));
}

// Besides the text and catalogue key, each alternative's variant index is pinned at 0 to 7, so
// reordering the alternatives fails here.
TEST(SetupError, MessagesIndicesAndCatalogueKeys) {
    struct Case {
        SetupError error;
        std::size_t index;
        const char* message;
        const char* key;
    };
    // The maximum u64 seed checks that all 20 digits print unsigned. The too-close case is 126 -
    // 100 = 26 columns, one under the required 27.
    const Case cases[] = {
        {{E::UnavailableSpecies{SpeciesId::LasiusNiger}}, 0, "species lasius-niger is not selectable",
            "terminal.setup.error.unavailable_species"},
        {{E::DuplicateColonyId{ColonyId{7}}}, 1, "duplicate colony id 7",
            "terminal.setup.error.duplicate_colony_id"},
        {{E::DuplicateColonySeed{std::numeric_limits<std::uint64_t>::max()}}, 2,
            "duplicate colony seed 18446744073709551615", "terminal.setup.error.duplicate_colony_seed"},
        {{E::TooManyRivals{5, 4}}, 3,
            "5 rivals exceeds the maximum of 4; remove a rival before adding another",
            "terminal.setup.error.too_many_rivals"},
        {{E::NestSiteOutOfBounds{MapSize::Small, 300, 40}}, 4,
            "nest site (300,40) is outside the Small map (277x156)",
            "terminal.setup.error.nest_site_out_of_bounds"},
        {{E::DuplicateNestSite{1000, 40}}, 5, "duplicate colony nest site 1000,40",
            "terminal.setup.error.duplicate_nest_site"},
        {{E::UnsupportedNestSite{12, 40}}, 6,
            "nest site (12,40) cannot fit an accessible starter nest; choose a clear site at depth 40 away "
            "from the "
            "pond and map edge",
            "terminal.setup.error.unsupported_nest_site"},
        {{E::NestSitesTooClose{{100, 40}, {126, 40}, 27}}, 7,
            "nest sites (100,40) and (126,40) are too close; keep at least 27 horizontal tiles between "
            "colony centres",
            "terminal.setup.error.nest_sites_too_close"},
    };
    // SCOPED_TRACE labels any failure with the expected message, so a broken alternative is named
    // in the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.index(), c.index);
        EXPECT_EQ(to_string(c.error), c.message);
        EXPECT_EQ(c.error.catalogue_key(), c.key);
    }
}

// Validation stops at the first failure. The order is rival count, then ids, seeds, map bounds,
// starter-nest fit, duplicate sites and finally pairwise distance.
TEST(WorldSetup, ValidationReportsTheFirstFailureInCheckOrder) {
    // Every entry repeats id 1, seed 1 and an unsupported rival nest. TooManyRivals can only win
    // if the count is checked before everything else.
    std::vector<ColonySetup> five;
    for (std::uint32_t i = 0; i < 5; ++i)
        five.push_back(colony(1, 1, 0, 0));  // faulty in every other way too

    struct Case {
        const char* name;
        WorldSetup setup;
        std::string expected;
    };
    // Traces: the player at 300 with rivals at 100, 110 and 320 fails on (300,320), a gap of 20.
    // That pair comes before the rival pair (100,110), a gap of 10, so the player's pairs are
    // checked first. With seed 0 the default player site 327 and a rival at 340 are 13 apart. The
    // (100,156) case on Small fails because y equal to the height is already out of bounds.
    const Case cases[] = {
        {"a valid setup with a default player nest",
            world(colony(1, 10, 0, 0), {colony(2, 20, 100), colony(3, 30, 450)}), "ok"},
        {"four rivals are allowed",
            world(colony(1, 10, 0, 0),
                {colony(2, 20, 30), colony(3, 30, 100), colony(4, 40, 200), colony(5, 50, 450)}),
            "ok"},
        {"five rivals, checked before anything else", world(colony(1, 1, 0, 0), five),
            "5 rivals exceeds the maximum of 4; remove a rival before adding another"},
        {"player id reused by a rival", world(colony(1, 10, 100), {colony(2, 20, 200), colony(1, 30, 300)}),
            "duplicate colony id 1"},
        {"id before seed in the same colony", world(colony(1, 10, 100), {colony(1, 10, 200)}),
            "duplicate colony id 1"},
        {"duplicate seed", world(colony(1, 10, 100), {colony(2, 10, 200)}), "duplicate colony seed 10"},
        {"an earlier colony's fault wins over a later one's",
            world(colony(1, 10, 100), {colony(2, 10, 200), colony(1, 30, 300)}), "duplicate colony seed 10"},
        {"seed before nest checks", world(colony(1, 10, 100), {colony(2, 10, 9999, 9999)}),
            "duplicate colony seed 10"},
        {"nest outside the Medium map", world(colony(1, 10, 450), {}, MapSize::Medium),
            "nest site (450,40) is outside the Medium map (400x225)"},
        {"nest below the Small map", world(colony(1, 10, 100, 156), {}, MapSize::Small),
            "nest site (100,156) is outside the Small map (277x156)"},
        {"out of bounds before the fit check", world(colony(1, 10, 100), {colony(2, 20, 300, 312)}),
            "nest site (300,312) is outside the Standard map (554x312)"},
        {"two colonies on one site", world(colony(1, 10, 100), {colony(2, 20, 100)}),
            "duplicate colony nest site 100,40"},
        {"a rival on the default player site", world(colony(1, 10, 0, 0), {colony(2, 20, 327)}),
            "duplicate colony nest site 327,40"},
        {"rival nests are never defaulted", world(colony(1, 10, 100), {colony(2, 20, 0, 0)}),
            "nest site (0,0) cannot fit an accessible starter nest; choose a clear site at depth 40 away "
            "from the pond "
            "and map edge"},
        {"one zero coordinate is taken as given", world(colony(1, 10, 0, 40)),
            "nest site (0,40) cannot fit an accessible starter nest; choose a clear site at depth 40 away "
            "from the pond "
            "and map edge"},
        {"wrong depth is unsupported, never too close", world(colony(1, 10, 100), {colony(2, 20, 101, 41)}),
            "nest site (101,41) cannot fit an accessible starter nest; choose a clear site at depth 40 away "
            "from the pond "
            "and map edge"},
        {"every colony is checked before any distance",
            world(colony(1, 10, 100), {colony(2, 20, 110), colony(3, 30, 12)}),
            "nest site (12,40) cannot fit an accessible starter nest; choose a clear site at depth 40 away "
            "from the pond "
            "and map edge"},
        {"26 columns apart", world(colony(1, 10, 100), {colony(2, 20, 126)}),
            "nest sites (100,40) and (126,40) are too close; keep at least 27 horizontal tiles between "
            "colony centres"},
        {"27 columns apart", world(colony(1, 10, 100), {colony(2, 20, 127)}), "ok"},
        {"the earlier colony is named first", world(colony(1, 10, 130), {colony(2, 20, 104)}),
            "nest sites (130,40) and (104,40) are too close; keep at least 27 horizontal tiles between "
            "colony centres"},
        {"pairs in list order",
            world(colony(1, 10, 300), {colony(2, 20, 100), colony(3, 30, 110), colony(4, 40, 320)}),
            "nest sites (300,40) and (320,40) are too close; keep at least 27 horizontal tiles between "
            "colony centres"},
        {"later pairs after the player's",
            world(colony(1, 10, 300), {colony(2, 20, 100), colony(3, 30, 110)}),
            "nest sites (100,40) and (110,40) are too close; keep at least 27 horizontal tiles between "
            "colony centres"},
        {"the default player site counts for distance", world(colony(1, 10, 0, 0), {colony(2, 20, 340)}),
            "nest sites (327,40) and (340,40) are too close; keep at least 27 horizontal tiles between "
            "colony centres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case goes through the same string comparison, so "ok" cases and failure messages
        // share one check.
        EXPECT_EQ(outcome(c.setup), c.expected);
    }

    // The error carries its fields, not just its text.
    const auto close = world(colony(1, 10, 130), {colony(2, 20, 104)}).validate();
    ASSERT_FALSE(close);
    EXPECT_EQ(close.error(), (SetupError{E::NestSitesTooClose{{130, 40}, {104, 40}, 27}}));
    const auto many = world(colony(1, 1, 0, 0), five).validate();
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error(), (SetupError{E::TooManyRivals{5, 4}}));
}

// The rules these cases imply: a site fits when x is at least 13 and at most width - 14, for
// example 540 = 554 - 14 on Standard. It must also avoid the pond columns 253 to 264.
TEST(WorldSetup, StarterNestFitAtTheEdgesAndThePond) {
    struct Case {
        const char* name;
        MapSize map;
        std::uint16_t x;
        bool fits;
    };
    // On Small (width 277), 263 equals 277 - 14 and passes the edge rule, but it is a pond column.
    // That is why the pond columns apply on Small as well.
    const Case cases[] = {
        {"left margin on Small", MapSize::Small, 13, true},
        {"inside the left margin", MapSize::Small, 12, false},
        {"right margin on Small", MapSize::Small, 263, false},  // edge passes, but a pond column
        {"past the right margin on Small", MapSize::Small, 264, false},
        {"right margin on Medium", MapSize::Medium, 386, true},
        {"inside the right margin on Medium", MapSize::Medium, 387, false},
        {"right margin on Standard", MapSize::Standard, 540, true},
        {"inside the right margin on Standard", MapSize::Standard, 541, false},
        {"just left of the pond", MapSize::Standard, 252, true},
        {"first pond column", MapSize::Standard, 253, false},
        {"last pond column", MapSize::Standard, 264, false},
        {"just right of the pond", MapSize::Standard, 265, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The nonzero x stops the default site from being used. With no rivals, only the fit check
        // can fail.
        const auto r = world(colony(1, 10, c.x), {}, c.map).validate();
        EXPECT_EQ(r.has_value(), c.fits);
        if (!r) {
            // Every tested x is inside its map, so a rejection must be UnsupportedNestSite, never
            // an out-of-bounds error.
            EXPECT_EQ(r.error(), (SetupError{E::UnsupportedNestSite{c.x, 40}}));
        }
    }
}

TEST(WorldSetup, DefaultNestSiteFromTheWorldSeed) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        MapSize map;
        std::uint16_t x;
    };
    // When a draw lands in the pond, it is redrawn. Seed 22 first draws 253, then 234. Seed 241
    // draws 264, then 254, then 302.
    const Case cases[] = {
        {"seed 0", 0, MapSize::Standard, 327},
        {"seed 1 Small", 1, MapSize::Small, 163},
        {"seed 1 Medium", 1, MapSize::Medium, 177},
        {"seed 1 Standard", 1, MapSize::Standard, 385},
        {"seed 42 Small", 42, MapSize::Small, 119},
        {"seed 42 Medium", 42, MapSize::Medium, 121},
        {"seed 42 Standard", 42, MapSize::Standard, 298},
        {"a long seed", 0x5A4F5256414E4501ull, MapSize::Standard, 250},
        {"first draw in the pond (253)", 22, MapSize::Standard, 234},
        {"two draws in the pond (264, 254)", 241, MapSize::Standard, 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(default_nest_site(c.seed, c.map), NestSite(c.x, 40));
    }

    // Every default site lies in the middle band, clear of the pond, and validates.
    for (const MapSize map : {MapSize::Small, MapSize::Medium, MapSize::Standard}) {
        // The band for Standard (width 554) is base = 277 - 110 = 167 and span = 221 | 1 = 221,
        // giving columns 167 to 387. For Small (277) it is 83 to 193, and for Medium (400) it is
        // 120 to 280.
        const std::uint32_t w = map_dims(map).width;
        const std::uint32_t base = w / 2 - w / 5;
        // The `| 1` forces an odd span. For Small, 2 * 277 / 5 = 110 becomes 111.
        const std::uint32_t span = ((2 * w) / 5) | 1u;
        // The 2,000 seeds are scaled by a fixed odd multiplier, so they vary in their high bits
        // and not only their low ones.
        for (std::uint64_t seed = 0; seed < 2'000; ++seed) {
            const NestSite site = default_nest_site(seed * 0x9E3779B97F4A7C15ull, map);
            ASSERT_EQ(site.second, 40);
            ASSERT_GE(site.first, base);
            ASSERT_LT(site.first, base + span);
            ASSERT_FALSE(site.first >= 253 && site.first <= 264);
            // The player nest is (0,0), so validate takes the same default site. This proves every
            // default site also passes the fit check.
            WorldSetup setup = world(colony(1, 10, 0, 0), {}, map);
            setup.seed = seed * 0x9E3779B97F4A7C15ull;
            ASSERT_TRUE(setup.validate()) << "seed " << setup.seed;
        }
    }
}

// Fields are written as variable-length integers in the order id, species index, seed, x, y,
// established. For example 300 is 0xAC 0x02 (44 with the continuation bit, then 2), and 553 is
// 0xA9 0x04.
TEST(WorldSetup, CompactEncoding) {
    ColonySetup c = colony(300, 1, 553, 40);
    c.established = true;
    EXPECT_EQ(core::encode_bytes(c), (Bytes{0xAC, 0x02, 0x00, 0x01, 0xA9, 0x04, 0x28, 0x01}));

    WorldSetup w;
    w.seed = 5;
    w.start = 0;
    w.colony = colony(1, 2, 0, 0);
    w.colony.established = false;
    w.brood_pacing = BroodPacing::Quickened;
    w.biome = Biome::Wetland;
    w.map_size = MapSize::Medium;
    w.mode = WorldMode::Real;
    // Index by index: 0 seed, 1 start, 2-7 the player's six fields, 8 rival count, 9 pacing, 10
    // biome tag, 11 biome index, 12 map size, 13 mode. The bad-byte cases below rely on these
    // positions.
    const Bytes small = {0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x01, 0x00};
    EXPECT_EQ(core::encode_bytes(w), small);

    // The rival at (450,300) is never validated here. Encoding and decoding do not check
    // placement, only the field values.
    WorldSetup full =
        world(colony(7, 0xFFFFFFFFFFFFFFFFull, 0, 0), {colony(8, 1, 100), colony(9, 2, 450, 300)});
    full.seed = 0x5A4F5256414E4501ull;
    full.start = 5'184'000;
    full.biome = std::nullopt;
    const Bytes bytes = core::encode_bytes(full);
    const auto back = core::decode<WorldSetup>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
    // Re-encoding the decoded setup must reproduce the same bytes, so a save read back and written
    // again never changes.
    EXPECT_EQ(core::encode_bytes(*back), bytes);
    // Every strict prefix must fail. A truncated stream never decodes as some shorter valid setup.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_FALSE(core::decode<WorldSetup>(std::span(bytes).first(n)));
    }

    struct Case {
        const char* name;
        std::size_t at;  // index into `small`
        std::uint8_t byte;
        std::string expected;
    };
    const Case cases[] = {
        {"second species", 3, 0x01,
            std::string(core::decode_error_text(core::DecodeErrorKind::DecodingFailed))},
        {"founding byte 2", 7, 0x02, "Found a bool that wasn't 0 or 1"},
        {"pacing index 2", 9, 0x02,
            std::string(core::decode_error_text(core::DecodeErrorKind::DecodingFailed))},
        {"biome tag 2", 10, 0x02,
            std::string(core::decode_error_text(core::DecodeErrorKind::BadOptionalTag))},
        {"biome index 4", 11, 0x04,
            std::string(core::decode_error_text(core::DecodeErrorKind::DecodingFailed))},
        {"map size index 3", 12, 0x03,
            std::string(core::decode_error_text(core::DecodeErrorKind::DecodingFailed))},
        {"mode index 2", 13, 0x02,
            std::string(core::decode_error_text(core::DecodeErrorKind::DecodingFailed))},
    };
    // Each case changes one byte of `small`, so exactly one field is out of range and the reported
    // error text identifies which decoder rejected it.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes bad = small;
        bad[k.at] = k.byte;
        const auto r = core::decode<WorldSetup>(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), k.expected);
    }
}

// A setup is read from saves and replay logs that anyone can hand over: a rival count far
// beyond the bytes that follow runs out of input before it can claim memory.
TEST(WorldSetup, AHugeRivalCountRunsOutOfInputWithoutReserving) {
    // The single rival keeps real rival bytes after the count. Only the count is inflated, and the
    // input still ends long before that many rivals could be read.
    WorldSetup w = world(colony(1, 2, 0, 0), {colony(8, 1, 100)});
    Bytes bytes = core::encode_bytes(w);
    // seed, start, the player's six fields, then the rival count (1) at index 8.
    ASSERT_EQ(bytes[8], 0x01);
    const Bytes huge{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};  // 2^63 - 1
    // The one-byte count at index 8 is swapped for the nine-byte encoding. Everything after it
    // shifts, but the rival data stays intact.
    bytes.erase(bytes.begin() + 8);
    bytes.insert(bytes.begin() + 8, huge.begin(), huge.end());
    // Tracking starts here, so `largest_allocation` only reflects what decoding requests.
    save_test::watch_allocations();
    const auto r = core::decode<WorldSetup>(bytes);
    const std::size_t largest = save_test::largest_allocation();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, core::DecodeErrorKind::UnexpectedEnd);
    // A 64-byte ceiling shows the decoder never reserved space for the claimed count. It grew with
    // the input and ran out of bytes first.
    EXPECT_LE(largest, std::size_t{64});
}

}  // namespace
}  // namespace zorvane::sim
