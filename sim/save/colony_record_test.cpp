/*
 * Tests the colony record end to end: the type table its encoding follows, round trips of a split
 * colony and of back-to-back records, the recounted dig-mark count, exact bytes for chosen
 * members, and refusal of corrupt, truncated and oversized input. It also tests validate on
 * colonies that decode cleanly but break invariants. Two fixtures are used: a cached colony split
 * from a World that has run, with per-tile data, and a small colony with filled tables but no
 * per-tile data. Records are compared member by member through visit_fields, so a mismatch names
 * its 1-based field number.
 */
#include "sim/save/colony_record.hpp"

#include "sim/testing/save_support.hpp"
#include "sim/world/world.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim::colony_record {
namespace {

using save_test::field_offsets;
using save_test::field_types;
using save_test::times;
using Bytes = std::vector<std::uint8_t>;

// Fixed seed for the populated World that the split colony comes from.
constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ULL;

// A parked colony as a shared site makes one: split from a World that has run.
const Colony& split_colony() {
    // Built once on first use and shared read-only; tests that need to change it take a copy.
    static const Colony c = [] {
        World w = World::new_populated_for_species_and_colony(kSeed, SpeciesId::LasiusNiger, ColonyId{4});
        // 120 ticks give the colony ants, brood and logged events; later tests assert more than
        // two ants, some brood and a non-empty event log.
        for (int i = 0; i < 120; ++i) w.tick_with_scope(true, true);
        // Adds the one alate that the validate cases corrupt as alate 0; the validate test asserts
        // exactly one.
        w.alates.add_with_lineage(AlateSex::Queen, 2, 2'216.0f, 300.0f, 0.7f);
        // A present auxiliary layer, so its optional tag and a full per-tile sequence are written.
        w.pheromones.auxiliary = std::vector<float>(kTileCount, 0.25f);
        // These give last_dig, last_nuptial_year, midden_site and pending_commands non-default
        // values, so their optional and sequence encodings carry data through the round trip.
        w.last_dig = TileXY{279, 44};
        w.last_nuptial_year = 1;
        w.midden_site = TileXY{300, 22};
        w.pending_commands.push_back(world::Command{world::kCommandPlaceFood, 250, 20, 1});
        // into_parts splits the World; only its second part, the Colony, is kept.
        return World::into_parts(std::move(w)).second;
    }();
    return c;
}

// A colony with every table filled but no per-tile data: a short record.
Colony small_colony() {
    Colony c;
    save_test::fill_colony_tables(c);
    return c;
}

// Encodes one colony with a fresh writer and takes its bytes.
Bytes record_of(const Colony& c) {
    core::Writer w;
    serialize(w, c);
    return std::move(w).take();
}

// Reduces a decode result to "ok" or its error text, so expected outcomes compare as plain
// strings.
std::string outcome(const core::Decoded<Colony>& r) {
    return r ? std::string("ok") : std::string(r.error().text());
}

// The record's members one by one, each as its encoding, from the record's own field list.
std::vector<Bytes> member_encodings(const Colony& c) {
    std::vector<Bytes> members;
    // visit_fields yields the members in its numbered order, so element k is record member k + 1.
    visit_fields(c, [&members](const auto& member) { members.push_back(core::encode_bytes(member)); });
    return members;
}

void expect_same_record_members(const Colony& a, const Colony& b) {
    const std::vector<Bytes> ma = member_encodings(a);
    const std::vector<Bytes> mb = member_encodings(b);
    // One encoding per numbered visit in visit_fields; adding or removing a field changes this
    // count.
    ASSERT_EQ(ma.size(), 85u);
    ASSERT_EQ(mb.size(), ma.size());
    for (std::size_t k = 0; k < ma.size(); ++k) {
        // Each member is compared on its own, so a failure names the member rather than only
        // reporting that the records differ.
        EXPECT_TRUE(ma[k] == mb[k]) << "record member " << k + 1 << " differs";
    }
}

TEST(ColonyRecord, FieldsFollowTheRecordTable) {
    // Expected type names in record order; the trailing comments give the 1-based members each
    // group covers, and the final group is members 75-85.
    std::vector<std::string> expected = {"SpeciesId", "ColonyId", "Ants", "Pheromones", "SimRng state",
        "(u16,u16)", "u16", "u32", "Brood", "Queen", "AntId", "sequence of bool", "u32", "u32",
        "sequence of ((u16,u16),u64)", "f32", "u32", "optional (u16,u16)", "sequence of f32",
        "sequence of f32", "sequence of (u16,u16)", "sequence of (u16,u16)", "sequence of CommandRecord",
        "u32"};  // 1-24
    auto add = [&expected](const std::vector<std::string>& more) {
        expected.insert(expected.end(), more.begin(), more.end());
    };
    add(times(13, "bool"));      // 25-37
    add(times(3, "(u16,u16)"));  // 38-40
    add({"u32", "bool", "optional (u16,u16)", "u32", "sequence of PlacedItem", "Alates", "i32", "u32", "u32",
        "optional u32", "u32"});  // 41-51
    add(times(23, "u64"));        // 52-74
    add({"u32", "u32", "u16", "f32", "f32", "u64", "bool", "optional ThermalEventType", "bool", "u16",
        "u16"});
    EXPECT_EQ(field_types(Colony{}), expected);

    std::vector<std::string> ants = {
        "sequence of (f32,f32)", "sequence of (f32,f32)", "sequence of u64", "sequence of f32"};
    // Eight u64 columns follow the first four, filling ant columns 5-12.
    ants.insert(ants.end(), 8, "sequence of u64");
    const std::vector<std::string> ants_rest = {"sequence of u32", "sequence of AntState", "sequence of Role",
        "sequence of u8", "sequence of AntId", "sequence of (i8,i8)", "sequence of u32",
        "sequence of optional u64", "sequence of optional (u16,u16)", "sequence of u32", "sequence of u32",
        "sequence of u32", "sequence of optional u64", "sequence of optional AntId", "sequence of u32", "u32",
        "sequence of f32", "sequence of u32", "sequence of ColonyId", "sequence of f32", "sequence of f32",
        "sequence of f32", "sequence of u32", "sequence of bool", "sequence of f32", "sequence of u32",
        "sequence of optional (u16,u16)", "sequence of u32", "sequence of optional (u16,u16)",
        "sequence of u32", "sequence of f32", "sequence of u32", "sequence of array of 4 (u8,u32)",
        "sequence of u8", "sequence of u64", "sequence of u64", "sequence of u64"};
    ants.insert(ants.end(), ants_rest.begin(), ants_rest.end());
    // 4 + 8 + 37 = 49 ant columns; the count guards the hand-built list.
    EXPECT_EQ(ants.size(), 49u);
    EXPECT_EQ(field_types(Ants{}), ants);

    EXPECT_EQ(field_types(Brood{}),
        (std::vector<std::string>{"BroodPacing", "sequence of u32", "u32", "sequence of (u16,u16)",
            "sequence of BroodStage", "sequence of u32", "sequence of bool", "sequence of f32",
            "sequence of u32", "sequence of bool", "sequence of bool", "sequence of f32", "sequence of u32",
            "sequence of ColonyId"}));
    EXPECT_EQ(
        field_types(Alates{}), (std::vector<std::string>{"sequence of u32", "u32", "sequence of (f32,f32)",
                                   "sequence of AlateSex", "sequence of f32", "sequence of u32"}));
    EXPECT_EQ(field_types(Pheromones{}), (std::vector<std::string>{"PheromoneField", "PheromoneField",
                                             "PheromoneField", "optional sequence of f32"}));
    EXPECT_EQ(field_types(PheromoneField{}),
        (std::vector<std::string>{"sequence of f32", "sequence of f32", "f32", "f32"}));
    EXPECT_EQ(field_types(Queen{}),
        (std::vector<std::string>{"(u16,u16)", "f32", "f32", "f32", "f32", "u32", "u32", "bool", "u64"}));
}

// The split colony must validate, read back with no bytes left over, validate again and re-encode
// to identical bytes.
TEST(ColonyRecord, RoundTripOfASplitColony) {
    const Colony& a = split_colony();
    ASSERT_TRUE(validate(a)) << validate(a).error();
    const Bytes bytes = record_of(a);
    core::Reader r(bytes);
    const auto b = deserialize(r);
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_TRUE(r.at_end());
    EXPECT_TRUE(validate(*b));
    EXPECT_TRUE(record_of(*b) == bytes) << "writing the read colony again changed the bytes";
    expect_same_record_members(*b, a);
    // What the record leaves out reads back empty.
    EXPECT_TRUE(std::all_of(
        b->home_field.dist.begin(), b->home_field.dist.end(), [](std::uint16_t d) { return d == 0xFFFF; }));
    EXPECT_TRUE(std::all_of(b->surface_field.dist.begin(), b->surface_field.dist.end(),
        [](std::uint16_t d) { return d == 0xFFFF; }));
    EXPECT_TRUE(b->food_hint_transfers.empty());
    EXPECT_TRUE(b->events.empty());
    EXPECT_FALSE(a.events.empty());
}

// The row marks of the scent layers are not in the record: stale marks write
// the same bytes, and a decoded layer's marks are its own values' rows.
TEST(ColonyRecord, ScentRowMarksAreWorkedOutFromTheDecodedValues) {
    // Edge values placed in a copy: a negative zero, the smallest denormal and a NaN in one
    // scratch cell. All are nonzero bit patterns, so their rows must read as not clear.
    Colony a = split_colony();
    std::vector<float> aux(kTileCount, 0.0f);
    aux[flat_index(7, 30)] = -0.0f;
    aux[flat_index(8, 31)] = std::numeric_limits<float>::denorm_min();
    a.pheromones.auxiliary = std::move(aux);
    a.pheromones.alarm.scratch[flat_index(1, 250)] = std::numeric_limits<float>::quiet_NaN();
    const Bytes bytes = record_of(a);
    Colony stale = a;
    // edit() is called and its result discarded on every layer; writing must not depend on the
    // marks this leaves, so the bytes stay the same.
    for (PheromoneField* f : {&stale.pheromones.trail, &stale.pheromones.alarm, &stale.pheromones.nest}) {
        (void)f->values.edit();
        (void)f->scratch.edit();
    }
    (void)stale.pheromones.auxiliary->edit();
    EXPECT_TRUE(record_of(stale) == bytes);

    core::Reader r(bytes);
    const auto b = deserialize(r);
    ASSERT_TRUE(b) << b.error().text();
    const auto expect_exact = [](const ScentLayer& layer, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_EQ(layer.size(), kTileCount);
        std::size_t clear = 0;
        for (std::size_t y = 0; y < WORLD_H; ++y) {
            // A row is clear exactly when the OR of its raw bits is zero, which counts -0.0f as
            // set.
            EXPECT_EQ(layer.row_clear(y), bits_or(layer.data() + y * WORLD_W, WORLD_W) == 0) << "row " << y;
            clear += layer.row_clear(y) ? 1u : 0u;
        }
        EXPECT_GT(clear, 0u);
    };
    const Pheromones& p = b->pheromones;
    expect_exact(p.trail.values, "trail");
    expect_exact(p.trail.scratch, "trail scratch");
    expect_exact(p.alarm.values, "alarm");
    expect_exact(p.alarm.scratch, "alarm scratch");
    expect_exact(p.nest.values, "nest");
    ASSERT_TRUE(p.auxiliary.has_value());
    expect_exact(*p.auxiliary, "auxiliary");
    EXPECT_FALSE(p.auxiliary->row_clear(30));
    EXPECT_FALSE(p.auxiliary->row_clear(31));
    EXPECT_FALSE(p.alarm.scratch.row_clear(250));
}

// Two records written with no separator must read back in turn and use up the buffer exactly; the
// differing colony_id shows that the second record was really read.
TEST(ColonyRecord, RecordsFollowEachOtherWithoutSeparator) {
    Colony first = small_colony();
    Colony second = small_colony();
    second.colony_id = ColonyId{9};
    core::Writer w;
    serialize(w, first);
    serialize(w, second);
    core::Reader r(w.bytes());
    const auto a = deserialize(r);
    const auto b = deserialize(r);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(r.at_end());
    expect_same_record_members(*a, first);
    expect_same_record_members(*b, second);
}

TEST(ColonyRecord, DigMarkCountIsRecounted) {
    Colony c = small_colony();
    c.dig_marks.assign(kTileCount, 0);
    c.dig_marks[10] = 1;
    c.dig_marks[kTileCount - 1] = 1;
    // 999 is ignored on reading; the two set marks, including the last tile, give a count of 2.
    c.dig_mark_count = 999;
    const Bytes bytes = record_of(c);
    core::Reader r(bytes);
    const auto b = deserialize(r);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->dig_mark_count, 2u);
}

TEST(ColonyRecord, BytesOfTheRecord) {
    Alates none;
    none.next_id = 5;
    // An empty ids column (count 0), next_id 5 as one byte, then four empty columns: six bytes in
    // all.
    EXPECT_EQ(core::encode_bytes(none), (Bytes{0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));

    // No ants: 27 empty columns, the serial counter, 21 more.
    Ants empty;
    // 300 takes two count bytes: its low seven bits with the high bit set give 0xAC, then 300 >> 7
    // = 2 gives 0x02.
    empty.next_serial = 300;
    Bytes expected(27, 0x00);
    expected.insert(expected.end(), {0xAC, 0x02});
    expected.insert(expected.end(), 21, 0x00);
    EXPECT_EQ(core::encode_bytes(empty), expected);

    Colony c;
    // Offsets are 0-based, so at[81] is member 82, thermal_seen.
    const std::vector<std::size_t> at = field_offsets(c);
    auto thermal_bytes = [&](std::optional<ThermalEventType> t) {
        c.thermal_seen = t;
        const Bytes b = record_of(c);
        const auto begin = b.begin() + static_cast<std::ptrdiff_t>(at[81]);
        return Bytes(begin, begin + (t ? 2 : 1));
    };
    EXPECT_EQ(thermal_bytes(std::nullopt), (Bytes{0x00}));
    // An optional writes tag 0 when absent, or tag 1 followed by the value: Heatwave is 0 and
    // ColdSnap is 1.
    EXPECT_EQ(thermal_bytes(ThermalEventType::Heatwave), (Bytes{0x01, 0x00}));
    EXPECT_EQ(thermal_bytes(ThermalEventType::ColdSnap), (Bytes{0x01, 0x01}));
    EXPECT_EQ(record_of(Colony{})[0], 0x00);  // the single species
}

// Bytes patched into a valid record: each reads or fails as the encoding says.
TEST(ColonyRecord, CorruptBytes) {
    // One ant, so each ant column holds a count byte followed by a single entry, and thermal_seen
    // is present, so its value byte exists to patch.
    Colony one_ant;
    one_ant.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
        Role::Nurse, AntState::Idle, 0, 10, {}, 8.0f, 8.0f);
    one_ant.thermal_seen = ThermalEventType::Heatwave;
    const Bytes valid = record_of(one_ant);
    const std::vector<std::size_t> at = field_offsets(one_ant);
    const std::vector<std::size_t> ant_at = field_offsets(one_ant.ants);
    // Column c (1-based) of the ants: its count byte, then its one entry.
    auto ant_entry = [&](std::size_t column) { return at[2] + ant_at[column - 1] + 1; };

    struct Case {
        std::string name;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // The pairs bracket each accepted range: state 18 and role 3 read, 19 and 4 fail, and
    // thermal_seen value 1 reads where 2 fails. Species byte 1 and brood pacing 2 are refused. A
    // bad bool or optional tag gets its own message. at[8] is member 9, the brood, whose first
    // member is its pacing.
    std::vector<Case> cases = {
        {"species 01", 0, {0x01}, "Deserialisation of a value failed"},
        {"state 18", ant_entry(14), {18}, "ok"},
        {"state 19", ant_entry(14), {19}, "Deserialisation of a value failed"},
        {"role 3", ant_entry(15), {3}, "ok"},
        {"role 4", ant_entry(15), {4}, "Deserialisation of a value failed"},
        {"infected 2", ant_entry(36), {2}, "Found a bool that wasn't 0 or 1"},
        {"carried brood tag 2", ant_entry(20), {2}, "Found an optional tag that wasn't 0 or 1"},
        {"thermal seen 01 01", at[81], {0x01, 0x01}, "ok"},
        {"thermal seen 01 02", at[81], {0x01, 0x02}, "Deserialisation of a value failed"},
        {"thermal seen 02", at[81], {0x02}, "Found an optional tag that wasn't 0 or 1"},
        {"brood pacing 2", at[8], {0x02}, "Deserialisation of a value failed"},
    };
    // Members 25-37 are the thirteen plain bools, each patched in turn.
    for (std::size_t field = 25; field <= 37; ++field) {
        cases.push_back({"flag field " + std::to_string(field) + " byte 02", at[field - 1], {0x02},
            "Found a bool that wasn't 0 or 1"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = valid;
        // Bytes are overwritten, not inserted, so the record keeps its length.
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset));
        core::Reader r(b);
        EXPECT_EQ(outcome(deserialize(r)), c.expected);
    }
}

TEST(ColonyRecord, EveryTruncationIsRefused) {
    // Every prefix, the empty one included, must fail with end-of-buffer, and no allocation may
    // exceed kMaxReserveBytes while reading it.
    const Bytes full = record_of(small_colony());
    // Over 300 bytes, so the cuts fall inside many different members.
    ASSERT_GT(full.size(), 300u);
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        core::Reader r(cut);
        save_test::watch_allocations();
        const auto result = deserialize(r);
        EXPECT_LE(save_test::largest_allocation(), core::kMaxReserveBytes);
        EXPECT_EQ(outcome(result), "Hit the end of buffer, expected more data");
    }
}

TEST(ColonyRecord, HugeCountsReserveNothing) {
    const Colony c = small_colony();
    const Bytes valid = record_of(c);
    const std::vector<std::size_t> at = field_offsets(c);
    // The ant count (first byte of the ants) becomes 2^40.
    Bytes b(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(at[2]));
    core::Writer count;
    count.write_count(1ull << 40);
    b.insert(b.end(), count.bytes().begin(), count.bytes().end());
    // The +1 drops the original ant count, which this splice assumes is one byte; the rest of the
    // record follows unchanged.
    b.insert(b.end(), valid.begin() + static_cast<std::ptrdiff_t>(at[2]) + 1, valid.end());
    core::Reader r(b);
    save_test::watch_allocations();
    const auto result = deserialize(r);
    // A count of 2^40 with little data behind it may only grow allocations in step with bytes
    // actually read, up to 32 per input byte beyond the reserve cap, before the read hits the end.
    EXPECT_LE(save_test::largest_allocation(), core::kMaxReserveBytes + 32 * b.size());
    EXPECT_EQ(outcome(result), "Hit the end of buffer, expected more data");
}

TEST(ColonyRecord, ValidateRefusesWhatLaterCodeCannotTake) {
    const Colony& base = split_colony();
    const std::size_t ants = base.ants.size();
    const std::size_t brood = base.brood.size();
    // Cases touch ant rows up to 2, brood row 0 and alate row 0, and the expected texts say "for 1
    // alates".
    ASSERT_GT(ants, 2u);
    ASSERT_GT(brood, 0u);
    ASSERT_EQ(base.alates.size(), 1u);
    const std::string n_ants = std::to_string(ants);
    const std::string n_brood = std::to_string(brood);

    struct Case {
        const char* name;
        std::function<void(Colony&)> corrupt;
        std::string expected;  // "ok", or the inner text
    };
    // 172848 is 554 x 312, the tile count every per-tile length is checked against; tile
    // coordinates must stay below 554 and 312.
    const Case cases[] = {
        {"dig marks one short", [](Colony& c) { c.dig_marks.pop_back(); },
            "dig_marks has 172847 entries, expected 172848"},
        {"trail values empty", [](Colony& c) { c.pheromones.trail.values.clear(); },
            "trail pheromone values has 0 entries, expected 172848"},
        {"alarm scratch one long", [](Colony& c) { c.pheromones.alarm.scratch.push_back(0.0f); },
            "alarm pheromone scratch has 172849 entries, expected 172848"},
        {"nest values short", [](Colony& c) { c.pheromones.nest.values.resize(554); },
            "nest pheromone values has 554 entries, expected 172848"},
        {"auxiliary layer short", [](Colony& c) { c.pheromones.auxiliary = std::vector<float>(10, 0.0f); },
            "auxiliary pheromone layer has 10 entries, expected 172848"},
        {"no auxiliary layer", [](Colony& c) { c.pheromones.auxiliary = std::nullopt; }, "ok"},
        {"ant ages short", [](Colony& c) { c.ants.age.pop_back(); },
            "ants column age has " + std::to_string(ants - 1) + " entries for " + n_ants + " ants"},
        {"ant cursors long", [](Colony& c) { c.ants.recent_event_cursor.push_back(0); },
            "ants column recent_event_cursor has " + std::to_string(ants + 1) + " entries for " + n_ants +
                " ants"},
        {"lifetime counters of any length",
            [](Colony& c) {
                // The three trailing lifetime counters may be empty, long or short; only these are
                // exempt from the ant-count check.
                c.ants.trail_deposits.clear();
                c.ants.alarm_deposits.resize(100);
                c.ants.predator_kill_assists.push_back(1);
            },
            "ok"},
        {"an earlier counter short", [](Colony& c) { c.ants.drinking_visits.pop_back(); },
            "ants column drinking_visits has " + std::to_string(ants - 1) + " entries for " + n_ants +
                " ants"},
        {"brood fed long", [](Colony& c) { c.brood.fed.push_back(0); },
            "brood column fed has " + std::to_string(brood + 1) + " entries for " + n_brood + " items"},
        {"brood ids short", [](Colony& c) { c.brood.ids.pop_back(); },
            "brood column ids has " + std::to_string(brood - 1) + " entries for " + n_brood + " items"},
        {"alate ids empty", [](Colony& c) { c.alates.ids.clear(); },
            "alate column ids has 0 entries for 1 alates"},
        {"ant off the grid", [](Colony& c) { c.ants.position[2].x = 4'432.0f; },
            "ant 2 stands on tile (554, " + std::to_string(position_to_tile(base.ants.position[2].y)) +
                "), outside the 554 x 312 grid"},
        {"recent-event cursor 200", [](Colony& c) { c.ants.recent_event_cursor[1] = 200; },
            "ant 1 has recent_event_cursor 200, not below 4"},
        {"ant handle naming another row", [](Colony& c) { c.ants.id[1].index = 0; },
            "ant 1 has the handle (0, " + std::to_string(base.ants.serial[1]) + "), not (1, " +
                std::to_string(base.ants.serial[1]) + ")"},
        {"ant handle with another serial", [](Colony& c) { c.ants.id[0].serial += 1; },
            "ant 0 has the handle (0, " + std::to_string(base.ants.serial[0] + 1) + "), not (0, " +
                std::to_string(base.ants.serial[0]) + ")"},
        {"brood off the grid",
            [](Colony& c) {
                // Row 312 is one past the last row.
                c.brood.tile[0] = TileXY{0, 312};
            },
            "brood item 0 is on tile (0, 312), outside the 554 x 312 grid"},
        {"alate off the grid",
            [](Colony& c) {
                // y 2500 maps to row 312 and x 8 to column 1, as the expected text shows.
                c.alates.position[0] = Vec2f{8.0f, 2'500.0f};
            },
            "alate 0 is on tile (1, 312), outside the 554 x 312 grid"},
        {"queen tile off the grid",
            [](Colony& c) {
                // Column 554 is one past the last column.
                c.queen.tile = TileXY{554, 40};
            },
            "queen tile (554, 40) is outside the 554 x 312 grid"},
        {"nest site off the grid",
            [](Colony& c) {
                c.nest_site = TileXY{277, 400};
            },
            "nest site (277, 400) is outside the 554 x 312 grid"},
        {"alate remainder 1000", [](Colony& c) { c.alate_permille_carry = 1'000; },
            "alate_permille_carry 1000 is outside -999..999"},
        {"alate remainder -1200", [](Colony& c) { c.alate_permille_carry = -1'200; },
            "alate_permille_carry -1200 is outside -999..999"},
        {"playable 400 x 312", [](Colony& c) { c.playable_width = 400; },
            "playable size 400x312 is not a supported habitat size"},
        {"playable 277 x 156",
            [](Colony& c) {
                // Half the grid in each dimension is an accepted habitat size, unlike 400 x 312.
                c.playable_width = 277;
                c.playable_height = 156;
            },
            "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case corrupts its own copy of the shared colony.
        Colony colony = base;
        c.corrupt(colony);
        // Through the bytes, as a session decoder sees it.
        const Bytes bytes = record_of(colony);
        core::Reader r(bytes);
        auto read = deserialize(r);
        // Decoding must succeed: every case is a well-formed record that only validate can refuse.
        ASSERT_TRUE(read) << read.error().text();
        const auto checked = validate(*read);
        EXPECT_EQ(checked ? std::string("ok") : checked.error(), c.expected);
    }
}

}  // namespace
}  // namespace zorvane::sim::colony_record
