/*
 * Checks status_view and its helpers by comparing their compact JSON text. It covers health
 * statistics at their edges, per-label counts, the label tables, and which keys come from
 * StatusInputs rather than from the frame. The helpers build frames holding only the parts a test
 * sets; everything else stays at its default.
 */
#include "mcp/tools/status_view.hpp"

#include "app/testing/runner_support.hpp"
#include "protocol/shared_slice.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::Json;
using app::runner::ColonyRecordView;

// Bioburden defaults to 0 and class to ForagerWorker, so a case only has to give the values it
// tests.
[[nodiscard]] protocol::AntView ant(
    float health, float bioburden = 0.0f, protocol::AntClass c = protocol::AntClass::ForagerWorker) {
    protocol::AntView a;
    a.health = health;
    a.bioburden = bioburden;
    a.ant_class = c;
    return a;
}

// Only the ants slice is filled; brood, items and predators stay empty.
[[nodiscard]] protocol::FrameSnapshot frame_of(std::vector<protocol::AntView> ants) {
    protocol::FrameSnapshot f;
    f.ants = protocol::SharedSlice<protocol::AntView>::from_vector(std::move(ants));
    return f;
}

// Default StatusInputs are enough here, because health_json reads only the frame.
[[nodiscard]] Json health_of(std::vector<protocol::AntView> ants) {
    return status_view(frame_of(std::move(ants)), StatusInputs{})["health"];
}

TEST(StatusView, HealthStatisticsAcrossTheirEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the mixed NaN case, the sum is NaN so the mean is null. The minimum is 0.25 from the
    // other ant, and only that ant counts as impaired.
    struct Case {
        const char* name;
        std::vector<protocol::AntView> ants;
        const char* health;  // the compact JSON of `health`
    };
    // Each expected number is the f32 result widened to double. 0.6f prints as 0.6000000238418579,
    // while 0.5, 0.75 and 0.25 are exact. In the two-ant case, the mean is (0.5 + 1.0) / 2 = 0.75
    // and the mean bioburden is (0.75 + 0.25) / 2 = 0.5.
    const std::vector<Case> cases = {
        {"no ants: three nulls and zero counts", {},
            R"({"highBioburden":0,"impaired":0,"mean":null,"meanBioburden":null,"minimum":null})"},
        {"all healthy: the minimum is 1.0", {ant(1.0f), ant(1.0f)},
            R"({"highBioburden":0,"impaired":0,"mean":1.0,"meanBioburden":0.0,"minimum":1.0})"},
        {"exactly 0.6 is neither impaired nor high", {ant(0.6f, 0.6f)},
            R"({"highBioburden":0,"impaired":0,"mean":0.6000000238418579,"meanBioburden":0.6000000238418579,"minimum":0.6000000238418579})"},
        {"just past 0.6 counts", {ant(0.5f, 0.75f), ant(1.0f, 0.25f)},
            R"({"highBioburden":1,"impaired":1,"mean":0.75,"meanBioburden":0.5,"minimum":0.5})"},
        {"a NaN health: no mean, the others' minimum", {ant(nan), ant(0.25f)},
            R"({"highBioburden":0,"impaired":1,"mean":null,"meanBioburden":0.0,"minimum":0.25})"},
        {"only NaN health: the minimum stays 1.0", {ant(nan)},
            R"({"highBioburden":0,"impaired":0,"mean":null,"meanBioburden":0.0,"minimum":1.0})"},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so the trace names whichever case failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::write_json(health_of(c.ants), app::JsonStyle::Compact).value(), c.health);
    }
}

TEST(StatusView, CountsClassesUnderTheirLabelsAlatesApart) {
    // Both BuilderWorker ants count under "Excavator", the label at their index, so no builder
    // label appears.
    protocol::FrameSnapshot f = frame_of({ant(1.0f, 0.0f, protocol::AntClass::Queen),
        ant(1.0f, 0.0f, protocol::AntClass::BuilderWorker),
        ant(1.0f, 0.0f, protocol::AntClass::BuilderWorker), ant(1.0f, 0.0f, protocol::AntClass::CareWorker)});
    std::vector<protocol::BroodView> brood(3);
    for (protocol::BroodView& b : brood) b.stage = protocol::BroodStageView::Pupa;
    // Two of the three pupae are alate, which gives "Alate pupa":2 beside "Pupa":1.
    brood[0].is_alate = true;
    brood[1].is_alate = true;
    f.brood = protocol::SharedSlice<protocol::BroodView>::from_vector(std::move(brood));
    std::vector<protocol::ItemView> items(2);
    // Honeydew is counted under "Aphid herd", the label at its index in the item table.
    items[0].kind = protocol::ItemKind::Honeydew;
    items[1].kind = protocol::ItemKind::AlateMale;
    f.items = protocol::SharedSlice<protocol::ItemView>::from_vector(std::move(items));
    // The expected text lists labels in ascending byte order, for example "Care worker" before
    // "Excavator" before "Queen".
    EXPECT_EQ(app::write_json(class_counts(f), app::JsonStyle::Compact).value(),
        R"({"ants":{"Care worker":1,"Excavator":2,"Queen":1},"brood":{"Alate pupa":2,"Pupa":1},)"
        R"("items":{"Alate male":1,"Aphid herd":1}})");
    // An empty frame still yields all three objects, each of them empty.
    EXPECT_EQ(app::write_json(class_counts(frame_of({})), app::JsonStyle::Compact).value(),
        R"({"ants":{},"brood":{},"items":{}})");
}

TEST(StatusView, LabelTablesAreTheMcpWords) {
    const std::vector<std::string_view> ants = {"Queen", "Nurse", "Excavator", "Forager", "Soldier",
        "Ventilation worker", "Sanitation worker", "Care worker"};
    for (std::size_t i = 0; i < ants.size(); ++i)
        EXPECT_EQ(ant_class_label(static_cast<protocol::AntClass>(i)), ants[i]);
    EXPECT_EQ(brood_label(protocol::BroodStageView::Egg, false), "Egg");
    EXPECT_EQ(brood_label(protocol::BroodStageView::Larva, true), "Alate larva");
    const std::vector<std::string_view> items = {"Seed resource", "Insect resource", "Aphid herd", "Corpse",
        "Placed upgrade", "Alate queen", "Alate male"};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(item_label(static_cast<protocol::ItemKind>(i)), items[i]);
    EXPECT_EQ(event_role_label(protocol::AntRole::Builder), "Excavator");
    EXPECT_EQ(event_predator_label(protocol::PredatorKindView::GroundBeetle), "Ground beetle");
    EXPECT_EQ(event_predator_label(protocol::PredatorKindView::WolfSpider), "Wolf spider");
    EXPECT_EQ(event_predator_label(protocol::PredatorKindView::GreenWoodpecker), "Green Woodpecker");
}

TEST(StatusView, TakesTheRunnerValuesFromItsInputsAndTheRestFromTheFrame) {
    protocol::FrameSnapshot f = frame_of({ant(1.0f)});
    f.world.species = std::make_shared<const std::string>("lasius-niger");
    f.world.colony_id = 2;
    f.world.biome = protocol::BiomeView::SandyHeath;
    f.tick = 12'345;
    f.revision = 6;
    f.weather = protocol::WeatherView::ColdSnap;
    f.season = protocol::SeasonView::Winter;
    // Infinity exercises finite_or_null, so the condition must come out as null.
    f.queen_reproductive_condition = std::numeric_limits<float>::infinity();
    protocol::PredatorView p;
    p.id = 3;
    p.tile = {10, 11};
    p.hp = 40;
    p.age_ticks = 9;
    p.kind = protocol::PredatorKindView::WolfSpider;
    f.predators = protocol::SharedSlice<protocol::PredatorView>::from_vector({p});

    StatusInputs in;
    // The largest uint64 checks that the seed is written exactly, both as a number and as
    // seedText.
    in.seed = std::numeric_limits<std::uint64_t>::max();
    in.mode = sim::WorldMode::Real;
    in.active_colony = 2;
    // This hash is above 2^63, so the string check also covers values that a signed 64-bit reader
    // could not hold.
    in.state_hash = 18'000'000'000'000'000'001ull;
    in.colonies = {ColonyRecordView{"Colony 1", std::nullopt, 5, 1, {277, 40}, 10, false, false},
        ColonyRecordView{"Colony 2", 4, 6, 2, {13, 40}, 3, true, false}};
    const Json v = status_view(f, in);
    EXPECT_EQ(app::write_json(v["colonies"], app::JsonStyle::Compact).value(),
        R"([{"active":false,"founderLineage":null,"id":1,"introduced":false,"label":"Colony 1","seed":5,)"
        R"("seedText":"5"},{"active":true,"founderLineage":4,"id":2,"introduced":false,"label":"Colony 2",)"
        R"("seed":6,"seedText":"6"}])");
    // The predator kind is the enumeration name "WolfSpider", not the event label.
    EXPECT_EQ(app::write_json(v["predators"], app::JsonStyle::Compact).value(),
        R"([{"ageTicks":9,"hp":40,"id":3,"kind":"WolfSpider","position":{"x":10,"y":11}}])");
    EXPECT_EQ(app::write_json(v["seed"], app::JsonStyle::Compact).value(), "18446744073709551615");
    EXPECT_EQ(v["seedText"], "18446744073709551615");
    EXPECT_EQ(v["stateHash"], "18000000000000000001");
    EXPECT_EQ(v["worldMode"], "real");
    EXPECT_EQ(v["timeControlsAllowed"], false);
    EXPECT_EQ(v["overlay"], "None");
    EXPECT_TRUE(v["queenReproductiveCondition"].is_null());
    EXPECT_EQ(v["activeColonyId"], 2);
    EXPECT_EQ(v["colonyId"], 2);
    EXPECT_EQ(v["biome"], "SandyHeath");
    EXPECT_EQ(v["weather"], "ColdSnap");
    EXPECT_EQ(v["season"], "Winter");
    EXPECT_EQ(v["species"], "lasius-niger");
    EXPECT_EQ(v["tick"], 12'345);
    EXPECT_EQ(v["revision"], 6);
    // The answer has 31 keys, with the seed counted twice as seed and seedText. A key added to
    // status_view must raise this count.
    EXPECT_EQ(v.size(), 31u);

    in.mode = sim::WorldMode::Sandbox;
    EXPECT_EQ(status_view(f, in)["worldMode"], "sandbox");
    EXPECT_EQ(status_view(f, in)["timeControlsAllowed"], true);
    // An empty mode reads as legacy-sandbox and, like Sandbox, still allows time controls.
    in.mode.reset();
    EXPECT_EQ(status_view(f, in)["worldMode"], "legacy-sandbox");
    EXPECT_EQ(status_view(f, in)["timeControlsAllowed"], true);
}

}  // namespace
}  // namespace zorvane::mcp
