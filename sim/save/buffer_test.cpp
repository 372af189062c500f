/*
 * Tests the World save buffer: the fixed order and types of its 190 fields, the conversions made
 * when single members are written and read, the header and version check, and round trips that
 * keep the state hash and step in lockstep. It also covers the version-41 queen lifespan migration
 * and the refusal of hostile, corrupt and truncated buffers, with exact error texts and a bound on
 * the largest allocation. The helpers build a buffer field by field from visit_fields encodings,
 * so a test can swap one field's bytes by its number (from 1) and then call decode or
 * decode_checked. Each allocation bound works only if save_test::watch_allocations is called just
 * before the decode and largest_allocation is read just after it.
 */
#include "sim/save/buffer.hpp"

#include "sim/site/weather.hpp"
#include "sim/testing/save_support.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"
#include "core/testing/allocation_watch_replacement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <ios>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim::save {
namespace {

using save_test::field_offsets;
using save_test::field_types;
using save_test::times;
using Bytes = std::vector<std::uint8_t>;

// Seed of the shared populated world, also used by the round trip to check the biome rebuilt from
// the seed.
constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;
constexpr std::size_t kWorldAnts = 6;  // the queen and five starter workers

// A function-local static builds the populated world once, and every test starts from copies of
// it; code that changes it must copy it first, as busy_world and the case loops do.
const World& default_world() {
    static const World w =
        World::new_populated_for_species_and_colony(kSeed, SpeciesId::LasiusNiger, ColonyId{1});
    return w;
}

// The default world after some ticks, with the site tables and the rarely set
// members filled, so that a round trip has something to lose.
World busy_world(int ticks) {
    World w = default_world();
    // Both scope flags true, the same call every stepping test makes, so state hashes stay
    // comparable across tests.
    for (int i = 0; i < ticks; ++i) w.tick_with_scope(true, true);
    // One corpse with an origin colony and one without, so that both states of the optional origin
    // are saved.
    w.site.corpses.add_with_origin(270, 22, ColonyId{1});
    w.site.corpses.add_with_origin(285, 22, std::nullopt);
    // Nonzero age and placement, which an empty or default corpse row would not exercise.
    w.site.corpses.age[0] = 4'000;
    w.site.corpses.placement[1] = 1;
    (void)w.site.predators.add_kind(200, 21, PredatorKind::WolfSpider);
    w.alates.add_with_lineage(AlateSex::Male, 3, 2'220.0f, 300.0f, 0.4f);
    // 430 lies inside the -999..999 range that decode accepts for this remainder.
    w.alate_permille_carry = 430;
    w.placed_items.push_back(PlacedItem{kUpgradeHeaterMat, 276, 41});
    w.pending_commands.push_back(world::Command{world::kCommandMarkDig, 280, 45, 0});
    w.midden_site = TileXY{300, 22};
    w.last_nuptial_year = 2;
    w.sand_collapses.push_back(SandCollapse{TileXY{281, 46}, 123'456});
    // Whole tenths of a degree: what a buffer keeps exactly.
    w.site.surface_temperature_override = 21.3f;
    // -0.1 is a whole negative tenth, so it tests rounding below zero without loss.
    w.site.observed_temperature_mean = -0.1f;
    w.site.observed_hours = 5;
    // kWinterNever is written as a present false, unlike the absent form of the automatic setting.
    w.site.clock.winter_override = kWinterNever;
    w.site.thermal_active = true;
    w.site.thermal_type = 1;
    w.site.thermal_remaining = 50;
    // Stored as the raw byte of the weather kind, the form the site member holds.
    w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Rain);
    w.thermal_seen = ThermalEventType::Heatwave;
    // A single waterlogged tile with a counter, so the per-tile waterlog layers hold something
    // other than zeros.
    w.site.waterlogged[flat_index(277, 45)] = 1;
    w.site.waterlog_counters[flat_index(277, 45)] = 7;
    return w;
}

using Fields = std::vector<Bytes>;

// Each field's own encoding, to name the first field two worlds differ in.
Fields field_bytes(const World& w) {
    // Index i holds field i + 1, which is the convention buffer_with and expect_same_saved_members
    // rely on.
    Fields out;
    visit_fields(w, [&out](const auto& f) {
        // A fresh Writer for each field, so each entry is exactly the bytes that field adds to the
        // body.
        core::Writer writer;
        core::write(writer, f);
        out.push_back(std::move(writer).take());
    });
    return out;
}

// A buffer of a world as it stands, checks or no checks, with the encodings of some fields
// (numbered from 1) replaced: the forms no live member would write.
Bytes buffer_with(const World& w, std::initializer_list<std::pair<std::size_t, Bytes>> replaced,
    std::uint32_t version = 42) {
    // Replacements run on these per-field bytes, so a replaced field may hold a form the world's
    // own writer would never produce.
    Fields fields = field_bytes(w);
    // at() throws for a field number of 0 or above the field count, instead of writing past the
    // vector.
    for (const auto& [number, bytes] : replaced) fields.at(number - 1) = bytes;
    core::Writer writer;
    // The header is the magic followed by the version as a little-endian u32, the same layout the
    // byte-level tests patch.
    writer.write_raw(kMagic);
    writer.write_u32_le(version);
    // The body is the plain concatenation of fields, with no separators or lengths between them.
    for (const Bytes& f : fields) writer.write_raw(f);
    return std::move(writer).take();
}

// 42 is the current version; Version41ConvertsTheLiveQueensLifespan passes 41 to reach the
// migration.
Bytes buffer_of(const World& w, std::uint32_t version = 42) { return buffer_with(w, {}, version); }

template <class T>
Bytes encoded(const T& value) {
    return core::encode_bytes(value);
}

// Compares field by field instead of whole buffers, so a failure names the first field number that
// differs.
void expect_same_saved_members(const World& a, const World& b) {
    const Fields fa = field_bytes(a);
    const Fields fb = field_bytes(b);
    ASSERT_EQ(fa.size(), fb.size());
    for (std::size_t i = 0; i < fa.size(); ++i)
        EXPECT_TRUE(fa[i] == fb[i]) << "field " << i + 1 << " differs";
}

// Keeps a value alive and observable so its allocation is not optimised away.
void keep_observable(const std::vector<std::uint8_t>& v) {
    // A volatile write cannot be removed, so the vector's allocation stays visible to the
    // allocation watch.
    static volatile std::uint8_t sink = 0;
    // Reads the middle byte, so v must not be empty.
    sink = static_cast<std::uint8_t>(sink + v[v.size() / 2]);
}

// Turns a result into "ok" or its error text, so each case compares one string.
std::string outcome(const std::expected<World, std::string>& r) { return r ? std::string("ok") : r.error(); }
std::string outcome(const std::expected<CheckedBody, std::string>& r) {
    return r ? std::string("ok") : r.error();
}

// ---- The record ---------------------------------------------------------------

TEST(SaveBodyRecord, FieldsFollowTheRecordTable) {
    // Type names in record order; the comment after each add gives the field numbers it covers.
    std::vector<std::string> expected = {"u64", "SpeciesId", "ColonyId", "u64", "u64", "sequence of Tile"};
    auto add = [&expected](const std::vector<std::string>& more) {
        expected.insert(expected.end(), more.begin(), more.end());
    };
    add(times(7, "sequence of f32"));                                                               // 7-13
    add({"sequence of (f32,f32)", "sequence of (f32,f32)", "sequence of u64", "sequence of f32"});  // 14-17
    add(times(8, "sequence of u64"));                                                               // 18-25
    add({"sequence of u32", "sequence of AntState", "sequence of Role", "sequence of u8", "sequence of AntId",
        "sequence of u32", "sequence of (i8,i8)", "sequence of optional u64",
        "sequence of optional (u16,u16)", "sequence of u32", "sequence of u32", "sequence of u32",
        "sequence of optional u64", "sequence of optional AntId", "sequence of u32", "sequence of f32",
        "sequence of u32", "sequence of ColonyId", "sequence of f32", "sequence of f32", "sequence of f32",
        "sequence of bool", "sequence of u32", "sequence of f32", "sequence of u32",
        "sequence of optional (u16,u16)", "sequence of u32", "sequence of optional (u16,u16)",
        "sequence of u32", "sequence of f32", "sequence of u32", "sequence of array of 4 (u8,u32)",
        "sequence of u8", "u32"});     // 26-59
    add(times(3, "sequence of f32"));  // 60-62
    add({"SimRng state", "sequence of u32", "u32", "sequence of (u16,u16)", "sequence of FoodKind",
        "sequence of u16", "sequence of optional ColonyId", "(u16,u16)", "u32"});  // 63-71
    add({"BroodPacing", "sequence of u32", "u32", "sequence of (u16,u16)", "sequence of BroodStage",
        "sequence of u32", "sequence of bool", "sequence of f32", "sequence of u32", "sequence of bool",
        "sequence of bool", "sequence of f32", "sequence of u32", "sequence of ColonyId"});  // 72-85
    add({"Queen", "AntId", "sequence of bool", "u32", "sequence of ((u16,u16),u64)"});       // 86-90
    add({"sequence of u32", "u32", "sequence of (u16,u16)", "sequence of u32", "sequence of bool",
        "sequence of optional ColonyId"});  // 91-96
    add({"sequence of (u16,u16)", "sequence of u32", "u32", "sequence of u32", "sequence of u32",
        "sequence of PredatorKind"});                       // 97-102
    add({"optional (u16,u16)", "u32"});                     // 103-104
    add(times(10, "bool"));                                 // 105-114
    add(times(3, "(u16,u16)"));                             // 115-117
    add({"u32", "bool", "u32", "sequence of PlacedItem"});  // 118-121
    add({"sequence of (f32,f32)", "sequence of u32", "u32", "sequence of AlateSex", "sequence of f32",
        "sequence of u32"});                            // 122-127
    add({"i32", "u32", "u32", "optional u32", "u32"});  // 128-132
    add(times(20, "u64"));                              // 133-152
    add({"u32", "u32", "u16", "u64", "u64", "u64"});    // 153-158
    add({"sequence of bool", "sequence of u32", "bool", "u32", "f32", "f32", "bool", "optional u8", "u32",
        "optional WeatherKind", "sequence of CommandRecord"});                      // 159-169
    add({"u16", "u16", "u16", "u32", "f32", "f32", "u64"});                         // 170-176
    add({"bool", "bool", "bool", "bool", "optional u8", "bool"});                   // 177-182
    add(times(3, "sequence of u64"));                                               // 183-185
    add({"optional f32", "optional i16", "optional i16", "optional bool", "u16"});  // 186-190

    // A default World is enough, because the type names depend only on the record layout and not
    // on its values.
    const std::vector<std::string> actual = field_types(World{});
    // Both lists are checked against 190, so a field added or removed on either side fails here
    // before any pairwise comparison.
    ASSERT_EQ(expected.size(), 190u);
    ASSERT_EQ(actual.size(), 190u);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "field " << i + 1;
}

// Empty sequences, absent optionals and a zero: eight zero bytes after field 182,
// which is what decode's zero padding supplies to a body that ends there.
TEST(SaveBodyRecord, TrailingFieldsFitTheZeroPadding) {
    World w = default_world();
    // Fields 183 to 185; cleared so each is written as a one-byte empty count.
    w.ants.trail_deposits.clear();
    w.ants.alarm_deposits.clear();
    w.ants.predator_kill_assists.clear();
    // These assertions make fields 187 and 189 absent optionals, which are single zero bytes.
    ASSERT_EQ(w.site.surface_temperature_override, std::nullopt);
    ASSERT_EQ(w.site.clock.winter_override, kWinterAuto);
    // The world's own dig factor is always present (a tag and four bytes), so field 186 is forced
    // absent to make the tail all zeros.
    const Bytes no_dig_factor = encoded(std::optional<float>{});
    const Bytes full = buffer_with(w, {{186, no_dig_factor}});
    const std::vector<std::size_t> at = field_offsets(w);
    // The real tail after field 182 is 8 + 4 = 12 bytes: eight single bytes, plus the four bytes
    // of the present f32.
    ASSERT_EQ(at.back() - at[182], 8u + 4u);  // a present dig factor is four bytes more
    EXPECT_TRUE(std::all_of(full.end() - 8, full.end(), [](std::uint8_t b) { return b == 0; }));

    // A body that ends after field 182 reads those fields as zero bytes.
    Bytes cut = full;
    // Drops exactly the eight zero bytes that encode fields 183 to 190.
    cut.resize(cut.size() - 8);
    const auto decoded = decode_checked(cut);
    ASSERT_TRUE(decoded) << decoded.error();
    // gaps.dig_factor records that field 186 came from padding, not from the buffer, so later
    // completion recomputes it.
    EXPECT_TRUE(decoded->gaps.dig_factor);
    // Re-encoding the padded world with the same replacement gives back the full buffer, so the
    // padding read as the same values.
    EXPECT_TRUE(buffer_with(decoded->world, {{186, no_dig_factor}}) == full);
    // The default version 42 that buffer_with writes decodes as QueenLifespanInClockUnits.
    EXPECT_EQ(decoded->version, SaveVersion::QueenLifespanInClockUnits);
}

// Each case sets one member on a default World and compares the bytes of one field against the
// expected encoding.
TEST(SaveBodyRecord, WriteSideConversions) {
    // field is numbered from 1; expected is the encoding of the value that field should hold.
    struct Case {
        const char* name;
        std::function<void(World&)> set;
        std::size_t field;
        Bytes expected;
    };
    // Temperatures are saved as signed tenths: 21.34 becomes 213, and -0.05 is -0.5 tenths, which
    // rounds away from zero to -1. Values past the int16 range saturate, NaN becomes 0, and
    // thermal type 5 keeps only its low bit, 1.
    const Case cases[] = {
        {"override 21.34 is saved as 213", [](World& w) { w.site.surface_temperature_override = 21.34f; },
            187, encoded(std::optional<std::int16_t>{213})},
        {"mean -0.05 rounds away from zero to -1",
            [](World& w) { w.site.observed_temperature_mean = -0.05f; }, 188,
            encoded(std::optional<std::int16_t>{-1})},
        {"4000 saturates at 32767", [](World& w) { w.site.surface_temperature_override = 4000.0f; }, 187,
            encoded(std::optional<std::int16_t>{32767})},
        {"-4000 saturates at -32768", [](World& w) { w.site.surface_temperature_override = -4000.0f; }, 187,
            encoded(std::optional<std::int16_t>{-32768})},
        {"not a number is 0", [](World& w) { w.site.surface_temperature_override = std::nanf(""); }, 187,
            encoded(std::optional<std::int16_t>{0})},
        {"no override stays absent", [](World& w) { w.site.surface_temperature_override = std::nullopt; },
            187, encoded(std::optional<std::int16_t>{})},
        {"thermal type 1 is present 1", [](World& w) { w.site.thermal_type = 1; }, 166,
            encoded(std::optional<std::uint8_t>{1})},
        {"thermal type none (2) is absent", [](World& w) { w.site.thermal_type = kNoThermalEvent; }, 166,
            encoded(std::optional<std::uint8_t>{})},
        {"thermal type 5 keeps its low bit", [](World& w) { w.site.thermal_type = 5; }, 166,
            encoded(std::optional<std::uint8_t>{1})},
        {"thermal seen ColdSnap is present 1", [](World& w) { w.thermal_seen = ThermalEventType::ColdSnap; },
            181, encoded(std::optional<std::uint8_t>{1})},
        {"forced weather none (255) is absent", [](World& w) { w.site.forced_weather = kNoForcedWeather; },
            168, encoded(std::optional<WeatherKind>{})},
        {"forced weather Wind is present", [](World& w) { w.site.forced_weather = 3; }, 168,
            encoded(std::optional<WeatherKind>{WeatherKind::Wind})},
        {"winter automatic is absent", [](World& w) { w.site.clock.winter_override = kWinterAuto; }, 189,
            encoded(std::optional<bool>{})},
        {"winter never is false", [](World& w) { w.site.clock.winter_override = kWinterNever; }, 189,
            encoded(std::optional<bool>{false})},
        {"winter always is true", [](World& w) { w.site.clock.winter_override = kWinterAlways; }, 189,
            encoded(std::optional<bool>{true})},
        {"dig factor is always present", [](World& w) { w.dig_factor = 0.0f; }, 186,
            encoded(std::optional<float>{0.0f})},
        {"only the clock's units travel",
            [](World& w) {
                // Only units reaches field 4; mode and base_seconds are set to show that they do
                // not change its bytes.
                w.site.clock.units = 99;
                w.site.clock.mode = kClockWallSolar;
                w.site.clock.base_seconds = 5;
            },
            4, encoded(std::uint64_t{99})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.set(w);
        EXPECT_EQ(field_bytes(w).at(c.field - 1), c.expected);
    }

    // The corpses' carried flags are left out: they are rebuilt from the ants.
    World carried;
    carried.site.corpses.add_with_origin(1, 1, std::nullopt);
    // The copy is taken before the flag is set, so the two worlds differ only in carried[0].
    World put_down = carried;
    carried.site.corpses.carried[0] = 1;
    // Equal buffers show that the carried flag is not written at all.
    EXPECT_EQ(buffer_of(carried), buffer_of(put_down));
}

TEST(SaveBodyRecord, ReadSideConversions) {
    World w = default_world();
    // Three ants holding corpse 1, none and 9 of four corpses.
    for (int i = 0; i < 4; ++i)
        w.site.corpses.add_with_origin(static_cast<std::uint16_t>(260 + i), 22, std::nullopt);
    // Starts from no carried corpses, so only the two set below can flag a corpse.
    std::fill(w.ants.carried_corpse.begin(), w.ants.carried_corpse.end(), std::nullopt);
    w.ants.carried_corpse[0] = 1;
    // Index 9 is beyond the four corpses, so it must not flag anything; the expected flags {0, 1,
    // 0, 0} show only corpse 1 set.
    w.ants.carried_corpse[2] = 9;
    // Resized lifetime counters: missing ones are zero-filled, long ones cut.
    w.ants.trail_deposits.clear();
    w.ants.alarm_deposits.clear();
    w.ants.predator_kill_assists.clear();
    // Nine entries for six ants; the read cuts them to six, while the three cleared columns are
    // filled with six zeros.
    w.ants.distance_walked.assign(kWorldAnts + 3, 5);

    // Reads the opposite forms of the write-side cases: 213 becomes 21.3, -1 becomes -0.1, and
    // thermal type 5 becomes 1. Absent forced weather becomes kNoForcedWeather, thermal seen 0
    // becomes Heatwave, and present false becomes kWinterNever.
    const auto a = decode(buffer_with(
        w, {{166, encoded(std::optional<std::uint8_t>{5})}, {168, encoded(std::optional<WeatherKind>{})},
               {181, encoded(std::optional<std::uint8_t>{0})}, {186, encoded(std::optional<float>{})},
               {187, encoded(std::optional<std::int16_t>{213})},
               {188, encoded(std::optional<std::int16_t>{-1})}, {189, encoded(std::optional<bool>{false})}}));
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->site.surface_temperature_override, 21.3f);
    EXPECT_EQ(a->site.observed_temperature_mean, -0.1f);
    EXPECT_EQ(a->site.thermal_type, 1);
    EXPECT_EQ(a->thermal_seen, ThermalEventType::Heatwave);
    EXPECT_EQ(a->site.forced_weather, kNoForcedWeather);
    EXPECT_EQ(a->site.clock.winter_override, kWinterNever);
    EXPECT_EQ(a->site.corpses.carried, (std::vector<std::uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(a->ants.trail_deposits, std::vector<std::uint64_t>(kWorldAnts, 0));
    EXPECT_EQ(a->ants.predator_kill_assists, std::vector<std::uint64_t>(kWorldAnts, 0));
    EXPECT_EQ(a->ants.distance_walked, std::vector<std::uint64_t>(kWorldAnts, 5));
    // Without a saved dig factor the one navigation upkeep computes stays.
    World renav = *a;
    renav.dig_factor = -1.0f;
    renav.rebuild_nav();
    EXPECT_EQ(a->dig_factor, renav.dig_factor);

    // The other branch of each optional: absent thermal fields and an absent winter map to their
    // none and automatic values, and a present dig factor of 0.3 is kept. Field 188 keeps the
    // world's own bytes.
    const auto b = decode(buffer_with(
        w, {{166, encoded(std::optional<std::uint8_t>{})},
               {168, encoded(std::optional<WeatherKind>{WeatherKind::Rain})},
               {181, encoded(std::optional<std::uint8_t>{})}, {186, encoded(std::optional<float>{0.3f})},
               {187, encoded(std::optional<std::int16_t>{})}, {189, encoded(std::optional<bool>{})}}));
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->site.thermal_type, kNoThermalEvent);
    EXPECT_EQ(b->thermal_seen, std::nullopt);
    EXPECT_EQ(b->site.forced_weather, static_cast<std::uint8_t>(WeatherKind::Rain));
    EXPECT_EQ(b->site.clock.winter_override, kWinterAuto);
    EXPECT_EQ(b->dig_factor, 0.3f);
    EXPECT_EQ(b->site.surface_temperature_override, std::nullopt);
}

// ---- The buffer -----------------------------------------------------------------

TEST(SaveBuffer, StartsWithMagicAndVersion42) {
    // The first eight bytes are the four magic bytes and the version as a little-endian u32.
    const auto bytes = try_encode(default_world());
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ(
        Bytes(bytes->begin(), bytes->begin() + 8), (Bytes{0x41, 0x46, 0x52, 0x4D, 0x2A, 0x00, 0x00, 0x00}));
}

// The seed is read alone, for work that may start before the rest decodes: from any buffer
// whose header and first field can be read, and from no other.
TEST(SaveBuffer, TheSiteSeedIsReadWithoutTheBody) {
    World w = World::new_default();
    w.site.seed = 0xF00D'CAFE'1234'5678ULL;
    // The dereference assumes the encode succeeds for a default world.
    const std::vector<std::uint8_t> bytes = *save::try_encode(w);
    const auto cut = [&bytes](std::size_t n) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n);
    };
    std::vector<std::uint8_t> bad_magic = bytes;
    // Changes only the first magic byte.
    bad_magic[0] = 'X';
    std::vector<std::uint8_t> bad_version = bytes;
    // Changes only the lowest byte of the version.
    bad_version[4] = 99;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> seed;
    };
    // site_seed_of needs the header and the whole varint of field 1. This seed's varint is ten
    // bytes long, so a cut three bytes in fails, and so does any header fault.
    const Case cases[] = {
        {"the whole buffer", bytes, w.site.seed},
        {"the header and the seed alone (ten varint bytes)", cut(save::kHeaderBytes + 10), w.site.seed},
        {"cut inside the seed", cut(save::kHeaderBytes + 3), std::nullopt},
        {"cut inside the header", cut(5), std::nullopt},
        {"another magic", bad_magic, std::nullopt},
        {"a version this build does not read", bad_version, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save::site_seed_of(c.bytes), c.seed);
    }
}

TEST(SaveBuffer, RoundTripKeepsEverySavedMember) {
    const World a = busy_world(300);
    const auto bytes = try_encode(a);
    ASSERT_TRUE(bytes);
    const auto b = decode(*bytes);
    ASSERT_TRUE(b) << b.error();

    // Hash equality covers the simulated state, while the re-encode below covers every saved byte.
    EXPECT_EQ(b->state_hash(), a.state_hash());
    const auto again = try_encode(*b);
    ASSERT_TRUE(again);
    // Encoding the loaded world must give the same bytes back; a read that normalised a value
    // differently would show here.
    EXPECT_TRUE(*again == *bytes) << "encoding the loaded world again changed the bytes";
    // Field-by-field, so a mismatch names the field.
    expect_same_saved_members(*b, a);

    // What the buffer does not hold comes back rebuilt or empty.
    EXPECT_EQ(b->site.clock.mode, kClockInvented);
    EXPECT_EQ(b->site.clock.units, a.site.clock.units);
    EXPECT_EQ(b->site.clock.winter_override, kWinterNever);
    EXPECT_EQ(b->site.biome, weather::biome_of_seed(kSeed));
    EXPECT_EQ(b->site.ticks_per_unit, 1u);
    EXPECT_TRUE(b->events.empty());
    EXPECT_TRUE(b->changed_tiles.empty());
    EXPECT_EQ(b->last_dig, std::nullopt);
    // Equal to the saved world's count even though it is not one of the field types; only equality
    // is shown.
    EXPECT_EQ(b->dig_mark_count, a.dig_mark_count);
    // One carried flag per corpse and two packed coordinates per ant are rebuilt to match the
    // loaded tables.
    EXPECT_EQ(b->site.corpses.carried.size(), b->site.corpses.size());
    EXPECT_EQ(b->packed_positions.size(), 2 * b->ants.size());
    EXPECT_EQ(b->site.surface_temperature_override, 21.3f);
    EXPECT_EQ(b->site.observed_temperature_mean, -0.1f);
}

// The bytes themselves, pinned: any change to the codec or to what a World holds shows here
// first. A deliberate move is a one-line edit of the value the failure prints.
TEST(SaveBuffer, TheBytesOfTheDefaultWorldAtTick1000AreFixed) {
    // FNV-1a 64 over the whole buffer after 1000 ticks; the failure message prints the new digest
    // in the exact form to paste here.
    constexpr std::uint64_t kPinned = 0x353A0436A953F320ULL;
    World w = default_world();
    for (int i = 0; i < 1'000; ++i) w.tick_with_scope(true, true);
    const auto bytes = try_encode(w);
    ASSERT_TRUE(bytes);
    const std::uint64_t digest = core::fnv1a64(*bytes);
    EXPECT_EQ(digest, kPinned) << "FNV-1a of " << bytes->size() << " bytes: 0x" << std::hex << std::uppercase
                               << digest << "ULL";
}

// Snapshot equals real: a loaded world steps exactly as the one it was saved from.
TEST(SaveBuffer, LoadedWorldStepsInLockstep) {
    World a = busy_world(200);
    const auto bytes = try_encode(a);
    ASSERT_TRUE(bytes);
    auto loaded = decode(*bytes);
    ASSERT_TRUE(loaded) << loaded.error();
    World b = std::move(*loaded);
    // Steps both worlds together, and the assertion stops at the first tick whose hashes differ,
    // reporting that tick.
    for (int t = 1; t <= 150; ++t) {
        a.tick_with_scope(true, true);
        b.tick_with_scope(true, true);
        ASSERT_EQ(a.state_hash(), b.state_hash()) << "first divergence after " << t << " ticks";
    }
}

TEST(SaveBuffer, MissingFinalZeroByteDecodesToTheSameWorld) {
    const World& w = default_world();
    // With no observed hours the buffer ends in a zero byte; the next assertion checks that before
    // the byte is dropped.
    ASSERT_EQ(w.site.observed_hours, 0);
    auto bytes = try_encode(w);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->back(), 0);
    // The body ends one byte short, and the zero padding supplies that byte again, so the hash
    // must match.
    bytes->pop_back();
    const auto b = decode(*bytes);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->state_hash(), w.state_hash());
}

TEST(SaveBuffer, DecodeRefusalsCarryTheirTexts) {
    const Bytes valid = buffer_of(default_world());
    // Nine bytes: magic, version v in the low byte, and one body byte, so the version check runs
    // rather than the length check.
    auto with_version = [](std::uint8_t v) {
        return Bytes{0x41, 0x46, 0x52, 0x4D, v, 0x00, 0x00, 0x00, 0x00};
    };
    World short_moisture = default_world();
    // One tile short of the 554 × 312 = 172848 tiles every per-tile layer must have.
    short_moisture.site.grid.moisture.pop_back();
    World odd_size = default_world();
    odd_size.playable_width = 400;
    odd_size.playable_height = 156;
    Bytes wrong_magic = valid;
    // Changes only the fourth magic byte.
    wrong_magic[3] = 0x58;

    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;
    };
    // The header checks run in order: length, then magic (even when the version is valid), then
    // version. Version bytes 42, 0, 0, 1 read as 2^24 + 42 = 16777258. A bare header reaches the
    // body reader, and size texts list each layer's count.
    const Case cases[] = {
        {"seven bytes", Bytes{0x41, 0x46, 0x52, 0x4D, 0x2A, 0x00, 0x00},
            "save buffer too short: got 7 bytes, need at least 8"},
        {"magic AFRX", wrong_magic, "save buffer magic mismatch (expected b\"AFRM\")"},
        {"magic alone beyond 8 bytes", Bytes{0x41, 0x46, 0x52, 0x58, 0x2A, 0, 0, 0, 1, 2, 3},
            "save buffer magic mismatch (expected b\"AFRM\")"},
        {"version 43", with_version(43), "unsupported save version 43 (this build reads 41 and 42)"},
        {"version 40", with_version(40), "unsupported save version 40 (this build reads 41 and 42)"},
        {"version 2^24 + 42", Bytes{0x41, 0x46, 0x52, 0x4D, 0x2A, 0, 0, 1},
            "unsupported save version 16777258 (this build reads 41 and 42)"},
        {"empty body", Bytes{0x41, 0x46, 0x52, 0x4D, 0x2A, 0, 0, 0},
            "save body decode failed: Hit the end of buffer, expected more data"},
        {"moisture one short", buffer_of(short_moisture),
            "save body world-size mismatch: grid_tiles=172848 grid_moisture=172847 trail=172848 alarm=172848 "
            "nest=172848, expected 172848 (WORLD_W * WORLD_H)"},
        {"playable 400 x 156", buffer_of(odd_size),
            "save body playable-size mismatch: 400x156 is not a supported habitat size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(decode(c.bytes)), c.expected);
    }
}

TEST(SaveBuffer, Version41ConvertsTheLiveQueensLifespan) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint32_t lifespan;
        std::uint32_t age;
        bool queen_alive;
        std::uint32_t expected;
    };
    // For version 41 and a live queen, the new lifespan is 48 × L when that is above the age,
    // otherwise the age plus 103,680,000. For example, 48 × 100,000 = 4,800,000 is below
    // 5,000,000, giving 108,680,000. An equal value takes the second branch, and 48 ×
    // 4,000,000,000 saturates at the u32 maximum.
    const Case cases[] = {
        {"48 L above the age", 41, 1'000'000, 5'000'000, true, 48'000'000},
        {"48 L below the age: age plus 7200 days", 41, 100'000, 5'000'000, true, 108'680'000},
        {"capped at the u32 maximum", 41, 4'000'000'000u, 5'000'000, true, 4'294'967'295u},
        {"48 L equal to the age is not above it", 41, 100'000, 4'800'000, true, 108'480'000},
        {"dead queen: nothing changes", 41, 1'000'000, 5'000'000, false, 1'000'000},
        {"version 42 keeps 1,000,000", 42, 1'000'000, 5'000'000, true, 1'000'000},
        {"version 42 keeps 100,000", 42, 100'000, 5'000'000, true, 100'000},
        {"version 42 keeps 4,000,000,000", 42, 4'000'000'000u, 5'000'000, true, 4'000'000'000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World s = default_world();
        // The queen's row comes from its handle, which is what the migration follows.
        const std::uint32_t q = s.queen_id.index;
        s.ants.lifespan[q] = c.lifespan;
        s.ants.age[q] = c.age;
        // A serial that no longer matches the row makes the handle stale, so the migration treats
        // the queen as dead.
        if (!c.queen_alive) s.queen_id.serial += 100;
        const auto w = decode(buffer_of(s, c.version));
        ASSERT_TRUE(w) << w.error();
        EXPECT_EQ(w->ants.lifespan[q], c.expected);
        // Nothing else of the ants moves.
        for (std::size_t i = 0; i < w->ants.size(); ++i) {
            if (i != q) {
                EXPECT_EQ(w->ants.lifespan[i], s.ants.lifespan[i]);
            }
        }
    }
}

TEST(SaveBuffer, Version41OnlyReadsALiveHandle) {
    World w;
    // One ant in row 0 with lifespan 10, in an otherwise default World.
    w.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
        Role::Nurse, AntState::Idle, 255, 10, {}, 8, 8);
    // Index 3 is past the one-row table, so the migration must leave row 0 alone and not read out
    // of range.
    w.queen_id = AntId{3, 1};  // past the table
    migrate_worker_scaled_queen_lifespan(w);
    EXPECT_EQ(w.ants.lifespan[0], 10u);
    w.queen_id = AntId{0, 1};
    // Migrating from the current version changes nothing.
    migrate(w, SaveVersion::QueenLifespanInClockUnits);
    EXPECT_EQ(w.ants.lifespan[0], 10u);
    // From version 41 the ×48 rule applies: 10 becomes 480.
    migrate(w, SaveVersion::WorkerScaledQueenLifespan);
    EXPECT_EQ(w.ants.lifespan[0], 480u);
}

// ---- Hostile buffers ----------------------------------------------------------------

// Site tables the default world lacks, so that their checks have rows to look at.
World world_with_site_tables() {
    // Two corpses, one predator and two alates give the row counts quoted in the refusal texts
    // below.
    World s = default_world();
    s.site.corpses.add_with_origin(260, 22, ColonyId{1});
    s.site.corpses.add_with_origin(261, 22, std::nullopt);
    (void)s.site.predators.add_kind(300, 21, PredatorKind::GroundBeetle);
    s.alates.add_with_lineage(AlateSex::Queen, 1, 2'216.0f, 320.0f, 0.5f);
    s.alates.add_with_lineage(AlateSex::Male, 1, 2'224.0f, 320.0f, 0.5f);
    return s;
}

TEST(SaveBuffer, HostileBodiesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(World&)> corrupt;
        std::string expected;  // "ok" when the load must go through
    };
    // Every listed layer matches, yet the same text comes back when other per-tile layers (dig
    // marks, waterlog, oxygen) are the wrong size.
    const std::string size_text =
        "save body world-size mismatch: grid_tiles=172848 grid_moisture=172848 trail=172848 alarm=172848 "
        "nest=172848, expected 172848 (WORLD_W * WORLD_H)";
    const std::string failed = "save body decode failed: ";
    // Tile positions come from floor(pos / 8): 554 × 8 gives tile 554, just past the grid, 1e9 / 8
    // gives 125,000,000, and -50 / 8 = -6.25 gives -7. Columns of a mismatched length are refused,
    // except the resized ones, which are ragged by rule, and the short id and origin columns,
    // which are repaired.
    const Case cases[] = {
        {"dig marks one short", [](World& s) { s.dig_marks.pop_back(); }, size_text},
        {"waterlogged flags one short", [](World& s) { s.site.waterlogged.pop_back(); }, size_text},
        {"waterlog counters one long", [](World& s) { s.site.waterlog_counters.push_back(0); }, size_text},
        {"oxygen layer empty", [](World& s) { s.site.fields.oxygen.clear(); }, size_text},
        {"tile byte 10", [](World& s) { s.site.grid.tiles[5] = static_cast<Tile>(10); },
            failed + "Deserialisation of a value failed"},
        {"ant column short", [](World& s) { s.ants.age.pop_back(); },
            failed + "ants column age has 5 entries for 6 ants"},
        {"ant column long", [](World& s) { s.ants.heading.push_back({}); },
            failed + "ants column heading has 7 entries for 6 ants"},
        {"ant ids short", [](World& s) { s.ants.id.pop_back(); },
            failed + "ants column id has 5 entries for 6 ants"},
        {"resized ant columns may be ragged",
            [](World& s) {
                // Resized lifetime counters of any length are accepted, because the read resizes
                // them to the ant count.
                s.ants.distance_walked.clear();
                s.ants.drinking_visits.resize(40);
                s.ants.predator_kill_assists.push_back(3);
            },
            "ok"},
        {"ant right of the grid",
            [](World& s) {
                // y 320 is tile 40, inside the grid, so only x is out of range.
                s.ants.position[2] = Vec2f{554.0f * 8.0f, 320.0f};
            },
            failed + "ant 2 stands on tile (554, 40), outside the 554 x 312 grid"},
        {"ant below the grid", [](World& s) { s.ants.position[0].y = 1.0e9f; },
            failed + "ant 0 stands on tile (277, 125000000), outside the 554 x 312 grid"},
        // The saturating tile conversion would take both to tile 0, where the ant would pass
        // this check and never move again.
        {"negative and NaN positions",
            [](World& s) {
                s.ants.position[1] = Vec2f{-50.0f, std::nanf("")};
            },
            failed + "ant 1 stands on tile (-7, NaN), outside the 554 x 312 grid"},
        {"recent-event cursor 4", [](World& s) { s.ants.recent_event_cursor[1] = 4; },
            failed + "ant 1 has recent_event_cursor 4, not below 4"},
        {"cursor 3 is the last slot", [](World& s) { s.ants.recent_event_cursor[1] = 3; }, "ok"},
        // A death removes the ant its handle names: a handle that misses its own
        // row would leave the dying ant in place, and the death loop on it forever.
        {"ant handle naming another row", [](World& s) { s.ants.id[2].index = 3; },
            failed + "ant 2 has the handle (3, " + std::to_string(default_world().ants.serial[2]) +
                "), not (2, " + std::to_string(default_world().ants.serial[2]) + ")"},
        {"ant handle with another serial", [](World& s) { s.ants.id[4].serial = s.ants.serial[4] + 9; },
            failed + "ant 4 has the handle (4, " + std::to_string(default_world().ants.serial[4] + 9) +
                "), not (4, " + std::to_string(default_world().ants.serial[4]) + ")"},
        {"carried indices beyond their tables are read as nothing",
            [](World& s) {
                // Indices far beyond the brood and corpse tables are read as carrying nothing, not
                // refused.
                s.ants.carried_brood[1] = 1'000;
                s.ants.carried_corpse[2] = 1ull << 40;
            },
            "ok"},
        {"brood tile off the grid",
            [](World& s) {
                s.brood.tile[0] = TileXY{600, 40};
            },
            failed + "brood item 0 is on tile (600, 40), outside the 554 x 312 grid"},
        {"brood reserve long", [](World& s) { s.brood.reserve.push_back(1.0f); },
            failed + "brood column reserve has 13 entries for 12 items"},
        {"brood colony short", [](World& s) { s.brood.colony.pop_back(); },
            failed + "brood column colony has 11 entries for 12 items"},
        {"brood ids short", [](World& s) { s.brood.ids.resize(3); },
            failed + "brood column ids has 3 entries for 12 items"},
        {"brood ids long", [](World& s) { s.brood.ids.push_back(99); },
            failed + "brood column ids has 13 entries for 12 items"},
        {"food tile off the grid", [](World& s) { s.site.foods.tile[1].y = 312; },
            failed + "food item 1 is on tile (" + std::to_string(default_world().site.foods.tile[1].x) +
                ", 312), outside the 554 x 312 grid"},
        {"food ids and claimant short",
            [](World& s) {
                // Food ids and claimants may be short; other food columns may not, as the amount
                // case shows.
                s.site.foods.ids.clear();
                s.site.foods.claimant.resize(2);
            },
            "ok"},
        {"food claimant long", [](World& s) { s.site.foods.claimant.push_back(std::nullopt); },
            failed + "food column claimant has " + std::to_string(default_world().site.foods.size() + 1) +
                " entries for " + std::to_string(default_world().site.foods.size()) + " items"},
        {"food amount short", [](World& s) { s.site.foods.amount.pop_back(); },
            failed + "food column amount has " + std::to_string(default_world().site.foods.size() - 1) +
                " entries for " + std::to_string(default_world().site.foods.size()) + " items"},
        {"corpse tile off the grid",
            [](World& s) {
                s.site.corpses.tile[1] = TileXY{10, 400};
            },
            failed + "corpse 1 is on tile (10, 400), outside the 554 x 312 grid"},
        {"corpse ages short", [](World& s) { s.site.corpses.age.pop_back(); },
            failed + "corpse column age has 1 entries for 2 corpses"},
        {"corpse placement short", [](World& s) { s.site.corpses.placement.pop_back(); },
            failed + "corpse column placement has 1 entries for 2 corpses"},
        {"corpse ids and origins short are repaired on load",
            [](World& s) {
                s.site.corpses.ids.clear();
                s.site.corpses.origin.pop_back();
            },
            "ok"},
        {"corpse origins long", [](World& s) { s.site.corpses.origin.push_back(std::nullopt); },
            failed + "corpse column origin has 3 entries for 2 corpses"},
        {"predator tile off the grid",
            [](World& s) {
                s.site.predators.tile[0] = TileXY{554, 0};
            },
            failed + "predator 0 is on tile (554, 0), outside the 554 x 312 grid"},
        {"predator hp long", [](World& s) { s.site.predators.hp.push_back(4); },
            failed + "predator column hp has 2 entries for 1 predators"},
        {"predator ids short", [](World& s) { s.site.predators.ids.clear(); },
            failed + "predator column ids has 0 entries for 1 predators"},
        {"alate off the grid", [](World& s) { s.alates.position[1].x = 5'000.0f; },
            failed + "alate 1 is on tile (625, 40), outside the 554 x 312 grid"},
        {"alate ids short", [](World& s) { s.alates.ids.pop_back(); },
            failed + "alate column ids has 1 entries for 2 alates"},
        {"alate sexes long", [](World& s) { s.alates.sex.push_back(AlateSex::Male); },
            failed + "alate column sex has 3 entries for 2 alates"},
        {"queen tile off the grid",
            [](World& s) {
                s.queen.tile = TileXY{277, 312};
            },
            failed + "queen tile (277, 312) is outside the 554 x 312 grid"},
        {"nest site off the grid",
            [](World& s) {
                // 65535 is the largest u16, far past the 554-wide grid.
                s.nest_site = TileXY{65'535, 40};
            },
            failed + "nest site (65535, 40) is outside the 554 x 312 grid"},
        {"alate remainder 1000", [](World& s) { s.alate_permille_carry = 1'000; },
            failed + "alate_permille_carry 1000 is outside -999..999"},
        {"alate remainder -1000", [](World& s) { s.alate_permille_carry = -1'000; },
            failed + "alate_permille_carry -1000 is outside -999..999"},
        {"alate remainder -999", [](World& s) { s.alate_permille_carry = -999; }, "ok"},
        {"playable 554 x 225", [](World& s) { s.playable_height = 225; },
            "save body playable-size mismatch: 554x225 is not a supported habitat size"},
        {"playable 277 x 156",
            [](World& s) {
                // 277 × 156 is accepted while 400 × 156 and 554 × 225 are not, so only certain
                // sizes pass and not any size up to the grid.
                s.playable_width = 277;
                s.playable_height = 156;
            },
            "ok"},
    };
    const World base = world_with_site_tables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case corrupts a fresh copy, so the cases cannot affect one another.
        World s = base;
        c.corrupt(s);
        const Bytes bytes = buffer_of(s);
        if (c.expected == "ok") {
            // Accepted oddities must not stop the program later either.
            auto w = decode(bytes);
            ASSERT_TRUE(w) << w.error();
            // Five ticks and a hash after loading, so an accepted oddity that breaks the
            // simulation fails here too.
            for (int t = 0; t < 5; ++t) w->tick_with_scope(true, true);
            (void)w->state_hash();
            continue;
        }
        // The watch brackets only decode_checked, so the allocations of building the buffer are
        // not counted.
        save_test::watch_allocations();
        const std::string result = outcome(decode_checked(bytes));
        const std::size_t largest = save_test::largest_allocation();
        EXPECT_EQ(result, c.expected);
        // A refusal never costs more than the input justifies.
        EXPECT_LE(largest, 2 * bytes.size());
    }
}

// The watch itself: without it every bound below would pass vacuously.
TEST(SaveBuffer, AllocationWatchSeesLargeRequests) {
    save_test::watch_allocations();
    // 3 MiB, well above any small input, so the watch must record it.
    std::vector<std::uint8_t> big(std::size_t{3} << 20, 1);
    keep_observable(big);
    // Without this check, a watch that records nothing would let every allocation bound pass.
    EXPECT_GE(save_test::largest_allocation(), std::size_t{3} << 20);
}

// The most memory a decode may ask for at once: the reserve cap, or what the
// input's own bytes could justify (a few times its size).
std::size_t allocation_bound(std::size_t input) { return core::kMaxReserveBytes + 32 * input; }

// Bytes patched into a valid buffer: the encoding's own errors.
TEST(SaveBuffer, CorruptBytesAreRefused) {
    const Bytes valid = buffer_of(default_world());
    const std::vector<std::size_t> at = field_offsets(default_world());
    // Absolute offset of the start of field number, past the header.
    auto field = [&at](std::size_t number) { return kHeaderBytes + at[number - 1]; };
    const std::string failed = "save body decode failed: ";

    struct Case {
        const char* name;
        std::function<Bytes()> make;
        std::string expected;
    };
    const Case cases[] = {
        {"species index 1",
            [&] {
                Bytes b = valid;
                // A byte of 1 at the species field does not deserialise.
                b[field(2)] = 0x01;
                return b;
            },
            failed + "Deserialisation of a value failed"},
        {"a dig mark byte 2",
            [&] {
                Bytes b = valid;
                // Field 88 is a sequence of bools whose count, 172848, takes three varint bytes,
                // so +3 is the first element.
                b[field(88) + 3] = 0x02;  // after the three-byte count 172848
                return b;
            },
            failed + "Found a bool that wasn't 0 or 1"},
        {"an optional tag 2 in the midden site",
            [&] {
                Bytes b = valid;
                // Field 103 is the optional midden site, so its first byte is the tag.
                b[field(103)] = 0x02;
                return b;
            },
            failed + "Found an optional tag that wasn't 0 or 1"},
        {"an over-long varint for the seed",
            [&] {
                Bytes b = valid;
                // Ten bytes all with the continuation bit set never end the varint.
                std::fill(b.begin() + static_cast<std::ptrdiff_t>(field(1)),
                    b.begin() + static_cast<std::ptrdiff_t>(field(1)) + 10, 0xFF);
                return b;
            },
            failed + "Found a varint that didn't terminate. Is the usize too big for this platform?"},
        {"an ant count of 2^40 over the real body",
            [&] {
                // The body is cut at field 14, whose count for six ants is the single byte skipped
                // by the +1 below.
                Bytes b(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(field(14)));
                core::Writer w;
                w.write_count(1ull << 40);
                b.insert(b.end(), w.bytes().begin(), w.bytes().end());
                // The real body follows, so decode must run out of data instead of reserving 2^40
                // entries.
                b.insert(b.end(), valid.begin() + static_cast<std::ptrdiff_t>(field(14)) + 1, valid.end());
                return b;
            },
            failed + "Hit the end of buffer, expected more data"},
        {"a tile count of 2^40 and ten bytes",
            [&] {
                Bytes b(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(field(6)));
                core::Writer w;
                w.write_count(1ull << 40);
                b.insert(b.end(), w.bytes().begin(), w.bytes().end());
                // Field 6 claims 2^40 tiles but has only ten bytes after it.
                b.insert(b.end(), 10, 0x01);
                return b;
            },
            failed + "Hit the end of buffer, expected more data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        save_test::watch_allocations();
        const std::string result = outcome(decode_checked(bytes));
        const std::size_t largest = save_test::largest_allocation();
        EXPECT_EQ(result, c.expected);
        // The looser bound, because corrupt counts may make the reader reserve up to the cap.
        EXPECT_LE(largest, allocation_bound(bytes.size()));
    }
}

// Every prefix of a small buffer (empty per-tile sequences, every table filled)
// is refused with a value.
TEST(SaveBuffer, EveryTruncationOfASmallBufferIsRefused) {
    // A default World has empty per-tile sequences, so the buffer is small enough to try every
    // prefix.
    World w;
    save_test::fill_colony_tables(w);
    w.site.foods.add(10, 20, FoodKind::Insect);
    w.site.corpses.add_with_origin(11, 20, ColonyId{3});
    (void)w.site.predators.add_kind(12, 20, PredatorKind::GreenWoodpecker);
    const Bytes full = buffer_of(w);
    ASSERT_GT(full.size(), 300u);
    // n reaches full.size(), so the whole buffer is also decoded. With empty per-tile layers it is
    // refused by the world-size check, which is the second text allowed below.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        save_test::watch_allocations();
        const auto result = decode_checked(cut);
        EXPECT_LE(save_test::largest_allocation(), allocation_bound(cut.size()));
        ASSERT_FALSE(result);
        // Prefixes shorter than the header are refused with header texts, which are not checked
        // here.
        if (n >= kHeaderBytes) {
            EXPECT_TRUE(result.error().starts_with("save body decode failed: Hit the end of buffer") ||
                        result.error().starts_with("save body world-size mismatch"))
                << result.error();
        }
    }
}

// Cut points across a real buffer: a value every time, and only the last few
// bytes may be missing for the body to still read.
TEST(SaveBuffer, TruncatedRealBuffersAreRefused) {
    const Bytes full = buffer_of(default_world());
    const std::vector<std::size_t> at = field_offsets(default_world());
    const std::size_t body_end = full.size();
    // The cuts fall in the header, inside payloads, and at field starts. The last removes 14
    // bytes, more than the zero-padded tail can stand in for.
    const std::size_t cuts[] = {9, 20, kHeaderBytes + at[6] + 100, kHeaderBytes + at[13] + 5,
        kHeaderBytes + at[62], kHeaderBytes + at[88] + 2, kHeaderBytes + at[159] + 1,
        kHeaderBytes + at[181],  // field 182 missing: nine bytes short
        body_end - 14};
    for (const std::size_t n : cuts) {
        SCOPED_TRACE(n);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        save_test::watch_allocations();
        const auto result = decode_checked(cut);
        EXPECT_LE(save_test::largest_allocation(), allocation_bound(cut.size()));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "save body decode failed: Hit the end of buffer, expected more data");
    }
}

// Random byte flips in every field that is not a per-tile payload: each decode
// ends in a value (a refusal, or a World that passed every check).
TEST(SaveBuffer, FlippedBytesNeverStopTheProgram) {
    const World& s = default_world();
    const Bytes valid = buffer_of(s);
    const std::vector<std::size_t> at = field_offsets(s);
    // Fields whose payload is one entry per tile; flips in them are limited to their three-byte
    // count.
    const std::vector<std::size_t> per_tile = {6, 7, 8, 9, 10, 11, 12, 13, 60, 61, 62, 88, 159, 160};
    std::vector<std::size_t> targets;
    for (std::size_t f = 1; f <= 190; ++f) {
        const std::size_t begin = kHeaderBytes + at[f - 1];
        const std::size_t end = kHeaderBytes + at[f];
        const bool payload = std::find(per_tile.begin(), per_tile.end(), f) != per_tile.end();
        // Per-tile fields: their count bytes only.
        for (std::size_t i = begin; i < (payload ? std::min(end, begin + 3) : end); ++i) targets.push_back(i);
    }
    // A fixed seed makes the 48 flips the same on every run.
    core::SplitMix64 gen{0xF11Bu};
    int refused = 0;
    int loaded = 0;
    for (int round = 0; round < 48; ++round) {
        Bytes b = valid;
        const std::size_t pos = targets[gen.next() % targets.size()];
        // One bit of one byte, chosen among the targets.
        const auto mask = static_cast<std::uint8_t>(1u << (gen.next() % 8));
        b[pos] ^= mask;
        SCOPED_TRACE(pos);
        save_test::watch_allocations();
        const auto checked = decode_checked(b);
        EXPECT_LE(save_test::largest_allocation(), allocation_bound(b.size()));
        if (!checked) {
            ++refused;
            continue;
        }
        ++loaded;
        World w = std::move(checked->world);
        // Completing the loaded world with its gaps must still leave the ant table consistent.
        complete_loaded_world(w, checked->gaps);
        EXPECT_EQ(w.ants.size(), w.ants.serial.size());
    }
    // At least one flip must be refused, and every round must end as either a refusal or a load.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(refused + loaded, 48);
}

}  // namespace
}  // namespace zorvane::sim::save
