/*
 * Tests snapshot_view and tile_view against one small hand-built frame and a few generated ones.
 * SmallFrame places each ant, brood item and item on a known tile, and fills every field plane
 * with values that show which plane and which tile index were read. One expected JSON text per
 * answer then checks members, labels and null handling together. Expectations are written readably
 * and normalised through the JSON writer, so they compare with the answers character for
 * character; a death test pins that a plane shorter than the grid ends the process.
 */
#include "mcp/tools/snapshot_view.hpp"

#include "app/testing/card_frame.hpp"
#include "protocol/shared_slice.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::Json;
using app::terminal::test::item_view;
using protocol::AntActivity;
using protocol::AntClass;
using protocol::AntRole;
using protocol::AntView;
using protocol::BroodStageView;
using protocol::ItemKind;
using protocol::TileMaterial;

// Non-finite values are planted in ants, brood, items and planes to show that each one is written
// as null.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives the compact text of any JSON value, so objects compare as strings and a failure prints
// both sides whole.
[[nodiscard]] std::string compact(const Json& j) {
    return app::write_json(j, app::JsonStyle::Compact).value();
}

// An expectation written readably, in the writer's own form: 1.0 stays a float, 1 an integer.
[[nodiscard]] std::string expected(std::string_view readable) {
    // Parsing and then writing compactly gives the spacing, key order and number forms the writer
    // produces. An expectation that fails to parse is reported and returns the empty string, so
    // the comparison using it fails as well.
    auto parsed = app::parse_json(readable);
    if (!parsed) {
        ADD_FAILURE() << "the expectation is not JSON: " << parsed.error().text;
        return {};
    }
    return compact(*parsed);
}

// Only the id and the pixel position are set. Every other member keeps AntView's default, so the
// queen's unset role reads "Nurse" in her expected answer.
[[nodiscard]] AntView ant(std::uint32_t index, std::uint32_t generation, float x, float y) {
    AntView a;
    // The id is built index first, generation second, and written as {"generation", "index"}.
    a.id = {index, generation};
    a.position_px = {x, y};
    return a;
}

[[nodiscard]] protocol::Plane plane(std::vector<float> values) {
    return protocol::Plane::from_vector(std::move(values));
}

// Each plane holds its own whole number plus an eighth per tile index, so a plane read in
// place of another shows at once.
[[nodiscard]] protocol::Plane numbered_plane(float n) {
    // Six values, one per tile of the 3 × 2 world: tile (x, y) holds n + (y × 3 + x) / 8, so tile
    // (2, 1) reads n + 0.625.
    return plane({n, n + 0.125f, n + 0.25f, n + 0.375f, n + 0.5f, n + 0.625f});
}

// A 3 × 2 world at tick 77: four ants (one on each of tiles (2, 1), (1, 1) and (0, 0), one
// clamped off the grid), three brood items, four items, a predator and two events.
struct SmallFrame {
    protocol::FrameSnapshot frame;

    SmallFrame() {
        std::vector<AntView> ants;
        // With the 8-pixel tiles the world answer shows, 16.0 / 8 gives tile column 2 and 8.0 / 8
        // gives row 1.
        AntView queen = ant(0, 1, 16.0f, 8.0f);  // exactly on the corner of tile (2, 1)
        queen.energy = 0.875f;
        queen.health = 1.0f;
        queen.immune_reserve = 0.5f;
        queen.bioburden = 0.25f;
        queen.hydration = 0.75f;
        queen.crop = 3;
        queen.starving_ticks = 1;
        queen.dehydrated_ticks = 2;
        queen.rest_ticks_left = 4;
        queen.boldness = 0.5f;
        queen.lineage_id = 7;
        queen.colony_id = 1;
        queen.age_ticks = 1'000;
        queen.lifespan_ticks = 90'000;
        queen.food_hint = protocol::TilePos{4, 5};
        queen.food_hint_ticks = 6;
        queen.activity = AntActivity::CarryBrood;
        queen.ant_class = AntClass::Queen;
        queen.is_queen = true;
        queen.carrying_brood = true;
        ants.push_back(queen);

        AntView builder = ant(5, 2, 15.9f, 8.0f);  // just short of tile 2: tile (1, 1)
        // The builder carries NaN energy, -inf immune reserve and +inf hydration, all of which are
        // expected back as null.
        builder.energy = kNaN;
        builder.health = 0.5f;
        builder.immune_reserve = -kInf;
        builder.hydration = kInf;
        builder.boldness = 0.1f;
        builder.colony_id = 2;
        builder.water_hint = protocol::TilePos{0, 1};
        builder.water_hint_ticks = 9;
        builder.activity = AntActivity::Dig;
        builder.ant_class = AntClass::BuilderWorker;
        builder.role = AntRole::Builder;
        builder.carrying_corpse = true;
        ants.push_back(builder);

        AntView forager = ant(6, 1, -3.0f, kNaN);  // both axes clamp to 0
        forager.colony_id = 3;
        forager.ant_class = AntClass::ForagerWorker;
        forager.role = AntRole::Forager;
        ants.push_back(forager);

        AntView far = ant(7, 1, 1.0e9f, 8.0f);  // x clamps to 65,535: on no tile of this world
        far.colony_id = 1;
        ants.push_back(far);
        frame.ants = protocol::SharedSlice<AntView>::from_vector(std::move(ants));

        // The fields are id, tile, colony id, condition, care debt ticks, stage and alate flag, as
        // the expected brood JSON reads them. Brood 5 and 7 share tile (2, 1) with the queen.
        frame.brood = protocol::SharedSlice<protocol::BroodView>::from_vector({
            {{5}, {2, 1}, 1, 0.5f, 12, BroodStageView::Egg, false, false},
            {{6}, {0, 0}, 2, kNaN, 0, BroodStageView::Pupa, true, false},
            {{7}, {2, 1}, 1, 1.0f, 0, BroodStageView::Larva, false, true},
        });

        std::vector<protocol::ItemView> items;
        // Three items sit on (2, 1) and the corpse on (1, 0), so the (2, 1) tile lists items 3, 4
        // and 9 but not 8.
        items.push_back(item_view(3, ItemKind::FoodSeed, {2, 1}));
        items.back().claimant_colony_id = 1;
        // The quantity is set, but no item answer writes it.
        items.back().quantity = 10;
        items.push_back(item_view(4, ItemKind::AlateQueen, {2, 1}));
        items.back().lineage_id = 7;
        // An infinite boldness is written as null, while the male's 0.25 stays.
        items.back().boldness = kInf;
        items.push_back(item_view(8, ItemKind::Corpse, {1, 0}));
        items.back().origin_colony_id = 2;
        items.push_back(item_view(9, ItemKind::AlateMale, {2, 1}));
        items.back().lineage_id = 8;
        items.back().boldness = 0.25f;
        frame.items = protocol::SharedSlice<protocol::ItemView>::from_vector(std::move(items));

        // The fields are id 2, tile (1, 0), hp 40, ageTicks 11 and the kind, as the predators JSON
        // reads them.
        frame.predators = protocol::SharedSlice<protocol::PredatorView>::from_vector({
            {2, {1, 0}, 40, 11, protocol::PredatorKindView::WolfSpider},
        });

        protocol::PresentationEvent kill;
        kill.id = 42;
        kill.tick = 70;
        kill.kind = protocol::PresentationEventKind::PredatorKilledAnt;
        kill.code = 23;
        kill.tile = protocol::TilePos{1, 1};
        // Generation 2 sits above bit 32 and index 5 below it: 2 × 2^32 + 5 = 8589934597, the raw
        // value in the expected event, naming builder ant 2:5.
        kill.subject = protocol::EntityRef{protocol::EntityKind::Ant, (std::uint64_t{2} << 32) | 5};
        kill.colony_id = 2;
        kill.role = AntRole::Builder;
        kill.predator_id = 2;
        // The event writes this kind through its label "Ground beetle", while the predator view
        // writes WolfSpider by enum name.
        kill.predator_kind = protocol::PredatorKindView::GroundBeetle;
        kill.cause = protocol::PresentationEventCause::PredatorAttack;
        protocol::PresentationEvent applied;  // a command result: no text, nothing optional
        // The id has kCommandEventIdBit set plus 5, and is written as one unsigned number.
        applied.id = protocol::kCommandEventIdBit | 5;
        applied.tick = 77;
        applied.kind = protocol::PresentationEventKind::CommandApplied;
        frame.events = protocol::SharedSlice<protocol::PresentationEvent>::from_vector({kill, applied});

        frame.tick = 77;
        // Only width and height are set; the tile size of 8 and the four ants per tile come from
        // the world's defaults, as the world JSON shows.
        frame.world.width = 3;
        frame.world.height = 2;
        // Six materials in row-major order, so tile (2, 1) at index 5 is Chamber.
        frame.world.tiles =
            protocol::SharedSlice<TileMaterial>::from_vector({TileMaterial::Air, TileMaterial::Grass,
                TileMaterial::Topsoil, TileMaterial::Subsoil, TileMaterial::Tunnel, TileMaterial::Chamber});
        protocol::FieldViews& f = frame.fields;
        f.activity = numbered_plane(1.0f);
        f.carbon_dioxide = numbered_plane(2.0f);
        f.microbial_pressure = numbered_plane(3.0f);
        // Index 4 is tile (1, 1), the builder's tile, where moisture is NaN and temperature
        // (below) is -inf; both read null there.
        f.moisture = plane({4.0f, 4.125f, 4.25f, 4.375f, kNaN, 4.625f});
        f.organic_load = numbered_plane(5.0f);
        f.oxygen = numbered_plane(6.0f);
        f.pheromone_alarm = numbered_plane(7.0f);
        f.pheromone_nest = numbered_plane(8.0f);
        f.pheromone_trail = numbered_plane(9.0f);
        f.soil_stress = numbered_plane(10.0f);
        f.temperature = plane({11.0f, 11.125f, 11.25f, 11.375f, -kInf, 11.625f});
        f.topology_depth = numbered_plane(12.0f);
    }
};

// Uses default StatusInputs; the status is checked only in the test that passes its own inputs.
[[nodiscard]] Json snapshot_of(const protocol::FrameSnapshot& frame, std::uint64_t max_ants) {
    return snapshot_view(frame, max_ants, StatusInputs{});
}

TEST(SnapshotView, WritesEveryAntMemberUnderItsLabelsAndNonFiniteAsNull) {
    const SmallFrame f;
    // Asks for 64 ants with four held, so all four are written.
    const Json s = snapshot_of(f.frame, 64);
    ASSERT_EQ(s["ants"].size(), 4u);
    // A queen counts as "Queen" three ways; a builder is an "Excavator" by class, a "Builder"
    // by role and a "Worker" by caste.
    EXPECT_EQ(compact(s["ants"][0]), expected(R"({
        "activity": "CarryBrood", "ageTicks": 1000, "bioburden": 0.25, "biologicalCaste": "Queen",
        "boldness": 0.5, "carryingBrood": true, "carryingCorpse": false, "caste": "Queen", "class": "Queen",
        "colonyId": 1, "crop": 3, "dehydratedTicks": 2, "energy": 0.875, "foodHint": {"x": 4, "y": 5},
        "foodHintTicks": 6, "health": 1.0, "hydration": 0.75, "id": {"generation": 1, "index": 0},
        "immuneReserve": 0.5, "isQueen": true, "lifespanTicks": 90000, "lineageId": 7,
        "positionPx": [16.0, 8.0], "restTicksLeft": 4, "role": "Nurse", "starvingTicks": 1,
        "waterHint": null, "waterHintTicks": 0})"));
    // The float 0.1 is widened to double when written, hence the extra digits. The builder's class
    // reads "Excavator", but its role reads "Builder".
    EXPECT_EQ(compact(s["ants"][1]), expected(R"({
        "activity": "Dig", "ageTicks": 0, "bioburden": 0.0, "biologicalCaste": "Worker",
        "boldness": 0.10000000149011612, "carryingBrood": false, "carryingCorpse": true,
        "caste": "Excavator", "class": "Excavator", "colonyId": 2, "crop": 0, "dehydratedTicks": 0,
        "energy": null, "foodHint": null, "foodHintTicks": 0, "health": 0.5, "hydration": null,
        "id": {"generation": 2, "index": 5}, "immuneReserve": null, "isQueen": false, "lifespanTicks": 0,
        "lineageId": 0, "positionPx": [15.899999618530273, 8.0], "restTicksLeft": 0, "role": "Builder",
        "starvingTicks": 0, "waterHint": {"x": 0, "y": 1}, "waterHintTicks": 9})"));
    // The forager's finite negative x is kept, while its NaN y becomes null.
    EXPECT_EQ(compact(s["ants"][2]["positionPx"]), "[-3.0,null]");
}

TEST(SnapshotView, CapsTheAntExportAt512AndCountsEveryAntRegardless) {
    struct Case {
        const char* name;
        std::size_t ants;
        std::uint64_t requested;
        std::uint64_t limit;
        std::size_t returned;
    };
    // The last case shows the cap holding at the largest possible request.
    const Case cases[] = {
        {"zero asked: none written", 300, 0, 0, 0},
        {"fewer asked than held", 300, 64, 64, 64},
        {"exactly as many as held", 300, 300, 300, 300},
        {"more asked than held", 300, 10'000, 512, 300},
        {"at the cap", 600, 512, 512, 512},
        {"past the cap", 600, 513, 512, 512},
        {"far past the cap", 600, std::numeric_limits<std::uint64_t>::max(), 512, 512},
        {"an empty frame", 0, 64, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AntView> ants;
        for (std::size_t i = 0; i < c.ants; ++i) {
            AntView a = ant(static_cast<std::uint32_t>(i), 1, 0.0f, 0.0f);
            // Every third ant (indices 0, 3, 6, …) is a soldier, and the rest are nurses.
            a.ant_class = i % 3 == 0 ? AntClass::SoldierWorker : AntClass::NurseWorker;
            ants.push_back(a);
        }
        protocol::FrameSnapshot frame;
        frame.ants = protocol::SharedSlice<AntView>::from_vector(std::move(ants));
        const Json s = snapshot_of(frame, c.requested);
        EXPECT_EQ(s["antExportLimit"], c.limit);
        EXPECT_EQ(s["antsReturned"], c.returned);
        ASSERT_EQ(s["ants"].size(), c.returned);
        EXPECT_EQ(s["totalAnts"], c.ants);
        // The first ants in frame order, whatever the cap.
        if (c.returned > 0) {
            // The last written ant has index returned − 1, so the export is a prefix of the frame
            // in order.
            EXPECT_EQ(s["ants"][c.returned - 1]["id"]["index"], c.returned - 1);
        }
        // The soldier count is ants / 3 rounded up: 300 ants give 100 soldiers and 200 nurses. A
        // class with no ants is left out, so an empty frame counts an empty object.
        const std::size_t soldiers = (c.ants + 2) / 3;
        Json counts = Json::object();
        if (soldiers > 0) counts["Soldier"] = soldiers;
        if (c.ants - soldiers > 0) counts["Nurse"] = c.ants - soldiers;
        // The class counts cover every ant in the frame, not only the exported ones.
        EXPECT_EQ(s["classes"]["ants"], counts);
    }
}

TEST(SnapshotView, BroodEventsPredatorsAndStatusComeFromTheOneFrame) {
    const SmallFrame f;
    StatusInputs inputs;
    inputs.seed = 9;
    inputs.active_colony = 1;
    // Asking for zero ants still writes every other member in full.
    const Json s = snapshot_view(f.frame, 0, inputs);
    std::vector<std::string> keys;
    // The key list pins the answer's exact set of members.
    for (const auto& [key, value] : s.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"antExportLimit", "ants", "antsReturned", "brood", "classes",
                        "events", "predators", "status", "totalAnts", "world"}));
    EXPECT_EQ(compact(s["ants"]), "[]");
    EXPECT_EQ(s["totalAnts"], 4u);
    // The tile size of 8 and the maximum of 4 come from the world's defaults, not from SmallFrame.
    EXPECT_EQ(compact(s["world"]), R"({"height":2,"maxAntsPerTile":4,"tileSizePx":8,"width":3})");
    EXPECT_EQ(compact(s["brood"]), expected(R"([
        {"careDebtTicks": 12, "class": "Egg", "colonyId": 1, "condition": 0.5, "id": 5, "isAlate": false,
         "position": {"x": 2, "y": 1}, "stage": "Egg"},
        {"careDebtTicks": 0, "class": "Alate pupa", "colonyId": 2, "condition": null, "id": 6, "isAlate": true,
         "position": {"x": 0, "y": 0}, "stage": "Pupa"},
        {"careDebtTicks": 0, "class": "Larva", "colonyId": 1, "condition": 1.0, "id": 7, "isAlate": false,
         "position": {"x": 2, "y": 1}, "stage": "Larva"}])"));
    // An event's role and predator kind take the event labels ("Excavator", "Ground beetle"),
    // its subject the entity kind's name; a command result has no text and nulls throughout.
    EXPECT_EQ(compact(s["events"]), expected(R"([
        {"antRole": "Excavator", "cause": "PredatorAttack", "code": 23, "colonyId": 2, "id": 42,
         "kind": "PredatorKilledAnt", "position": {"x": 1, "y": 1}, "predatorId": 2,
         "predatorKind": "Ground beetle", "subject": {"kind": "Ant", "raw": 8589934597},
         "text": "ground beetle #2 killed Builder ant 2:5 in colony 2", "tick": 70},
        {"antRole": null, "cause": "None", "code": 0, "colonyId": null, "id": 9223372036854775813,
         "kind": "CommandApplied", "position": null, "predatorId": null, "predatorKind": null,
         "subject": null, "text": null, "tick": 77}])"));
    EXPECT_EQ(compact(s["predators"]),
        R"([{"ageTicks":11,"hp":40,"id":2,"kind":"WolfSpider","position":{"x":1,"y":0}}])");
    // The status equals status_view called directly on the same frame and inputs, and the classes
    // and predators are the very values the status holds.
    EXPECT_EQ(s["status"], status_view(f.frame, inputs));
    EXPECT_EQ(s["classes"], s["status"]["classes"]);
    EXPECT_EQ(s["predators"], s["status"]["predators"]);
    EXPECT_EQ(
        compact(s["classes"]["items"]), R"({"Alate male":1,"Alate queen":1,"Corpse":1,"Seed resource":1})");
}

// Returns either the compact tile or the refusal text, so one string comparison covers both
// outcomes.
[[nodiscard]] std::string tile_answer(
    const protocol::FrameSnapshot& frame, std::uint64_t x, std::uint64_t y) {
    const auto tile = tile_view(frame, x, y);
    return tile ? compact(*tile) : tile.error();
}

// Each case expects the first refusal the checks reach, or an answer when the error is null.
TEST(TileView, RefusesXThenYPast16BitsThenATileOutsideTheWorld) {
    const SmallFrame f;
    struct Case {
        const char* name;
        std::uint64_t x;
        std::uint64_t y;
        const char* error;  // null: answered
    };
    const Case cases[] = {
        {"x past 16 bits wins over y", 70'000, 70'000, "x is outside the world"},
        {"x one past 16 bits", 65'536, 0, "x is outside the world"},
        {"the largest u64 x", std::numeric_limits<std::uint64_t>::max(), 0, "x is outside the world"},
        {"y past 16 bits", 10, 70'000, "y is outside the world"},
        {"y one past 16 bits", 0, 65'536, "y is outside the world"},
        {"both in 16 bits, far outside", 65'535, 65'535, "tile is outside the world"},
        {"x at the width", 3, 0, "tile is outside the world"},
        {"y at the height", 0, 2, "tile is outside the world"},
        {"the first tile", 0, 0, nullptr},
        {"the last tile", 2, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tile = tile_view(f.frame, c.x, c.y);
        if (c.error == nullptr) {
            ASSERT_TRUE(tile.has_value()) << tile.error();
            // An answered case must echo the coordinates it was asked for as its position.
            EXPECT_EQ(compact((*tile)["position"]),
                "{\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) + "}");
        } else {
            // A case answered where a refusal was expected reads "answered", so the mismatch shows
            // in the message.
            EXPECT_EQ(tile.has_value() ? std::string("answered") : tile.error(), c.error);
        }
    }
}

// Tile (2, 1) is index 5, so every field reads n.625. Only the occupants on (2, 1) appear, in
// frame order: the queen, brood 5 and 7, and items 3, 4 and 9.
TEST(TileView, ATileWithItsFieldsAndEveryOccupantInFrameOrder) {
    const SmallFrame f;
    EXPECT_EQ(tile_answer(f.frame, 2, 1), expected(R"({
        "environment": {"activity": 1.625, "carbonDioxide": 2.625, "microbialPressure": 3.625,
            "moisture": 4.625, "organicLoad": 5.625, "oxygen": 6.625, "pheromoneAlarm": 7.625,
            "pheromoneNest": 8.625, "pheromoneTrail": 9.625, "soilStress": 10.625, "temperature": 11.625,
            "topologyDepth": 12.625},
        "material": "Chamber",
        "occupancy": {
            "ants": [{"activity": "CarryBrood", "biologicalCaste": "Queen", "caste": "Queen", "class": "Queen",
                "energy": 0.875, "hydration": 0.75, "id": {"generation": 1, "index": 0}, "role": "Nurse"}],
            "brood": [
                {"careDebtTicks": 12, "class": "Egg", "colonyId": 1, "condition": 0.5, "id": 5,
                 "isAlate": false, "stage": "Egg"},
                {"careDebtTicks": 0, "class": "Larva", "colonyId": 1, "condition": 1.0, "id": 7,
                 "isAlate": false, "stage": "Larva"}],
            "items": [
                {"boldness": null, "claimantColonyId": 1, "class": "Seed resource", "id": 3, "kind": "FoodSeed",
                 "lineageId": null, "originColonyId": null},
                {"boldness": null, "claimantColonyId": null, "class": "Alate queen", "id": 4,
                 "kind": "AlateQueen", "lineageId": 7, "originColonyId": null},
                {"boldness": 0.25, "claimantColonyId": null, "class": "Alate male", "id": 9,
                 "kind": "AlateMale", "lineageId": 8, "originColonyId": null}],
            "maxAnts": 4},
        "position": {"x": 2, "y": 1},
        "tick": 77})"));
}

// The far ant, whose x clamps past the width, appears on no tile in these cases.
TEST(TileView, AntsStandOnTheTileTheirPixelsTruncateTo) {
    const SmallFrame f;
    struct Case {
        const char* name;
        std::uint64_t x;
        std::uint64_t y;
        const char* ants;  // the ant ids on the tile, compact
    };
    const Case cases[] = {
        {"16.0 is the first pixel of tile 2", 2, 1, R"([{"generation":1,"index":0}])"},
        {"15.9 is still tile 1; non-finite fields are null", 1, 1, R"([{"generation":2,"index":5}])"},
        {"negative and NaN pixels clamp to 0", 0, 0, R"([{"generation":1,"index":6}])"},
        {"a tile with items but no ants", 1, 0, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tile = tile_view(f.frame, c.x, c.y);
        ASSERT_TRUE(tile.has_value());
        Json ids = Json::array();
        for (const Json& a : (*tile)["occupancy"]["ants"]) ids.push_back(a["id"]);
        EXPECT_EQ(compact(ids), c.ants);
    }
    // Tile (1, 1) is index 4, where the NaN moisture and -inf temperature were planted.
    const Json builder_tile = tile_view(f.frame, 1, 1).value();
    EXPECT_EQ(compact(builder_tile["occupancy"]["ants"][0]),
        R"({"activity":"Dig","biologicalCaste":"Worker","caste":"Excavator","class":"Excavator","energy":null,)"
        R"("hydration":null,"id":{"generation":2,"index":5},"role":"Builder"})");
    EXPECT_EQ(compact(builder_tile["environment"]["moisture"]), "null");
    EXPECT_EQ(compact(builder_tile["environment"]["temperature"]), "null");
}

// Tile (2, 0) holds no ant, brood item or item.
TEST(TileView, AnEmptyTileAnswersEmptyListsAndTheFramesMaximum) {
    const SmallFrame f;
    EXPECT_EQ(compact(tile_view(f.frame, 2, 0).value()["occupancy"]),
        R"({"ants":[],"brood":[],"items":[],"maxAnts":4})");
}

TEST(TileViewDeathTest, AFramePlaneShorterThanItsTilesIsABrokenInvariant) {
    SmallFrame f;
    // topology_depth is cut to two values while tile (2, 1) reads index 5, so the last listed
    // plane fails its length check and the process exits with code 101 and the message.
    f.frame.fields.topology_depth = plane({1.0f, 2.0f});
    EXPECT_EXIT((void)tile_view(f.frame, 2, 1), ::testing::ExitedWithCode(101),
        "a frame plane holds fewer values than its tiles");
}

}  // namespace
}  // namespace zorvane::mcp
