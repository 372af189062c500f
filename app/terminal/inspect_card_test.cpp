/*
 * Tests the Inspector card against the shared CardFrame fixture, a 4-by-3 tile world holding a few
 * ants, brood, items and a predator. One table checks every target kind's body through
 * test::card_for, including absent ids and off-grid tiles. Other tests check that ant ids resolve
 * within the active colony only, and call inspect_card directly with raw id text to bypass the
 * command parser. The pure helpers pixel_to_tile and plane_temperature_celsius get edge-value
 * tables. A death test covers a field plane shorter than the grid.
 */
#include "app/terminal/inspect_card.hpp"

#include "app/testing/card_frame.hpp"
#include "command/command.hpp"
#include "command/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using test::CardFrame;
using test::ExpectedCard;

// One typed line with its expected body and canonical line. The name is used only as the failure
// trace.
struct InspectCase {
    std::string_view name;
    std::string_view line;
    std::string_view body;
    std::string_view canonical;
};

// Tile 3,2 is the fixture's bottom-right corner. Tiles 4,0 and 0,3 are each one step past an edge.
TEST(InspectCard, EveryTarget) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    // The tile 0,0 temperature of 8.00 °C corresponds to a plane value of (8 − 14) / 24 = −0.25.
    // The food and corpse cases keep their typed kind in the canonical line, while the body's
    // trace names "inspect item".
    const std::vector<InspectCase> cases{
        {"an ant with events, a dig target and a load", "inspect ant 1:0",
            "ant 1:0 colony=1 species=Black garden ant class=Queen biological-caste=Queen role=Nurse "
            "activity=Idle "
            "health=100% immune=90% bioburden=10% energy=88% hydration=50% crop=4 starving=0 dehydrated=0 "
            "rest=0 "
            "boldness=0.25 lineage=3 age=12,345/100,000 position_px=(x=81.0; y=23.5) tile=(10,2) brood=yes "
            "corpse=no food-memory=7 ticks water-memory=9 ticks dig-target=10,12 recent=[exposure / 50 ticks "
            "ago; "
            "recovered / 0 ticks ago] trace=why ant 1:0; watch ant 1:0; follow ant 1:0",
            "inspect ant 1:0"},
        {"a well-formed id of no ant", "inspect ant 9:9", "ant is not present in this immutable snapshot",
            "inspect ant 9:9"},
        {"an alate larva", "inspect brood 7",
            "brood 7 colony=10 class=alate larva stage=Larva reproductive=yes condition=25% care-debt=60t "
            "position=0,1 trace=inspect brood 7",
            "inspect brood 7"},
        {"a care debt is grouped", "inspect brood 9",
            "brood 9 colony=2 class=worker pupa stage=Pupa reproductive=no condition=50% care-debt=1,234t "
            "position=2,2 trace=inspect brood 9",
            "inspect brood 9"},
        {"a claim runs on from the position", "inspect item 3",
            "item 3 class=plant matter resource position=1,1 claimant-colony=2 trace=inspect item 3",
            "inspect item 3"},
        {"food finds a corpse by id alone", "inspect food 7",
            "item 7 class=corpse position=10,3 trace=inspect item 7", "inspect food 7"},
        {"an origin", "inspect corpse 8",
            "item 8 class=corpse position=2,0 origin-colony=2 trace=inspect item 8", "inspect corpse 8"},
        {"lineage with boldness is an inheritance", "inspect item 12",
            "item 12 class=alate queen position=3,1 lineage=3 boldness=0.75 trace=inspect item 12",
            "inspect item 12"},
        {"lineage without boldness shows none", "inspect item 13",
            "item 13 class=alate male position=3,2 trace=inspect item 13", "inspect item 13"},
        {"a predator", "inspect predator 2",
            "predator 2 kind=Ground Beetle position=4,0 hp=1,234 age=50 trace=inspect predator 2",
            "inspect predator 2"},
        {"no such predator", "inspect predator 3", "predator is not present in this immutable snapshot",
            "inspect predator 3"},
        {"the top-left tile", "inspect tile 0,0",
            "tile 0,0 material=air moisture=1.00 temperature=8.00 deg C oxygen=0.21 co2=0.00 soil=0.00 "
            "organic=0.00 microbial=0.00",
            "inspect tile 0,0"},
        {"the bottom-right tile", "inspect tile 3,2",
            "tile 3,2 material=chamber moisture=0.25 temperature=26.00 deg C oxygen=0.50 co2=0.00 soil=1.00 "
            "organic=0.12 microbial=-0.50",
            "inspect tile 3,2"},
        {"one column too far", "inspect tile 4,0", "tile is outside the world", "inspect tile 4,0"},
        {"one row too far", "inspect tile 0,3", "tile is outside the world", "inspect tile 0,3"},
    };
    for (const InspectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects the Inspector title with the default severity, whether the body is an
        // entity or a failure message.
        test::expect_card(test::card_for(c.line, ctx), ExpectedCard{"Inspector", c.body, c.canonical});
    }
}

// An id names the active colony's ant only: ids repeat across the colonies of a site, and once
// the active colony's ant of an id is dead, another colony's ant of that id is not it.
TEST(InspectCard, AntsOfTheActiveColonyAlone) {
    // Not const, because active_colony is switched partway through the test.
    CardFrame f;
    CardContext ctx = test::context_of(f.frame);
    // Under the context's starting colony, ant 2:17 is not found even though it is in the frame.
    EXPECT_EQ(
        test::card_for("inspect queen 2:17", ctx).body, "ant is not present in this immutable snapshot");
    ctx.active_colony = 2;
    // Position (−3.0, 4,000,000.0) shows the clamp in both directions: tile x becomes 0 and tile y
    // becomes 65535.
    test::expect_card(test::card_for("inspect queen 2:17", ctx),
        ExpectedCard{"Inspector",
            "ant 2:17 colony=2 species=Black garden ant class=Forager biological-caste=Worker role=Forager "
            "activity=Searching the surface health=50% immune=50% bioburden=0% energy=15% hydration=100% "
            "crop=0 "
            "starving=1,500 dehydrated=0 rest=0 boldness=0.50 lineage=10 age=50/1,000 "
            "position_px=(x=-3.0; y=4,000,000.0) tile=(0,65535) brood=no corpse=no food-memory=0 ticks "
            "water-memory=0 ticks dig-target=none recent=[none recorded] trace=why ant 2:17; watch ant 2:17; "
            "follow ant 2:17",
            "inspect queen 2:17"});

    // Colony 1's ant 1:0 has died; colony 2 still has an ant 1:0, listed after it.
    std::vector<protocol::AntView> ants{test::worker(1, 0, 2, 0.5f), test::worker(1, 5, 1, 0.5f)};
    const protocol::FrameSnapshot frame = test::frame_of(std::move(ants));
    CardContext two = test::context_of(frame);
    // Only colony 2 has an ant 1:0 here, so under colony 1 the id is reported missing rather than
    // resolved to it.
    EXPECT_EQ(test::card_for("inspect ant 1:0", two).body, "ant is not present in this immutable snapshot");
    EXPECT_TRUE(test::card_for("inspect ant 1:5", two).body.starts_with("ant 1:5 colony=1 "));
    two.active_colony = 2;
    // The same id text now resolves, because the lookup pairs id with the new active colony.
    EXPECT_TRUE(test::card_for("inspect ant 1:0", two).body.starts_with("ant 1:0 colony=2 "));
}

// Ids as typed, whatever the parser lets through: the card reads them itself.
TEST(InspectCard, IdForms) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    using command::TargetKind;
    // kind chooses the body builder, and body_start is a prefix, so only the opening of a found
    // entity's body is checked.
    struct Case {
        std::string_view name;
        TargetKind kind;
        std::string_view id;
        std::string_view body_start;
    };
    // Together the cases show the limits of read_frame_id: a single leading "+" is accepted, while
    // a minus sign, a value of 4,294,967,296 or more, trailing letters, a lone or doubled plus and
    // empty text are refused. 4,294,967,295 parses and is simply absent. Ant ids accept a plus on
    // each part. "W-2" parses but names no fixture ant.
    const std::vector<Case> cases{
        {"a plus sign", TargetKind::Brood, "+7", "brood 7 colony=10 "},
        {"a minus sign", TargetKind::Brood, "-7", "invalid brood frame id"},
        {"one above the 32-bit range", TargetKind::Brood, "4294967296", "invalid brood frame id"},
        {"the 32-bit maximum reads", TargetKind::Brood, "4294967295",
            "brood is not present in this immutable snapshot"},
        {"a trailing letter", TargetKind::Brood, "7a", "invalid brood frame id"},
        {"a lone plus", TargetKind::Item, "+", "invalid item frame id"},
        {"nothing", TargetKind::Predator, "", "invalid predator id"},
        {"a plus on a predator", TargetKind::Predator, "+1", "predator 1 kind=Wolf Spider "},
        {"two plus signs", TargetKind::Item, "++3", "invalid item frame id"},
        {"an ant id without a colon", TargetKind::Ant, "1", "invalid stable ant id"},
        {"an ant id with a plus on each part", TargetKind::Ant, "+1:+0", "ant 1:0 colony=1 "},
        {"an ant index beyond 32 bits", TargetKind::Ant, "1:4294967296", "invalid stable ant id"},
        {"chambers are not inspected", TargetKind::Chamber, "1",
            "inspect supports tiles, stable ants, brood, predators, and frame items"},
        {"nor entities", TargetKind::Entity, "3",
            "inspect supports tiles, stable ants, brood, predators, and frame items"},
        {"a hexadecimal worker id of no ant", TargetKind::Ant, "W-2",
            "ant is not present in this immutable snapshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly so that the id reaches the card as raw text, without the command parser
        // normalising it first.
        const command::Command::Inspect inspect{
            command::Target{command::TargetEntity{c.kind, std::string(c.id)}}};
        const terminal_ui::ResultCard card = inspect_card(inspect, ctx);
        EXPECT_TRUE(card.body.starts_with(c.body_start)) << card.body;
        EXPECT_EQ(card.title, "Inspector");
        EXPECT_EQ(card.severity, terminal_ui::ResultSeverity::Informational);
        EXPECT_EQ(card.canonical, command::format(command::Command{inspect}));
    }
    // A word target takes the same supported-targets body as chambers and generic entities.
    const command::Command::Inspect word{command::Target{command::Target::Word{"nest"}}};
    EXPECT_EQ(inspect_card(word, ctx).body,
        "inspect supports tiles, stable ants, brood, predators, and frame items");
}

TEST(InspectCard, PixelsToTiles) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float pixels;
        std::uint8_t size;
        std::uint16_t tile;
    };
    // 524,287.9 / 8 is about 65,535.99, which truncates to 65,535, while 524,279 / 8 = 65,534.875
    // gives 65,534. 7.99 at size 0 is divided by 1 and gives 7, and 30 at size 3 gives 10.
    // Negative values, NaN of either sign and −∞ all give 0.
    for (const Case& c : {Case{81.0f, 8, 10}, Case{23.5f, 8, 2}, Case{7.99f, 8, 0}, Case{8.0f, 8, 1},
             Case{-3.0f, 8, 0}, Case{-0.0f, 8, 0}, Case{kNaN, 8, 0}, Case{-kNaN, 8, 0},
             Case{4'000'000.0f, 8, 65'535}, Case{524'287.9f, 8, 65'535}, Case{524'279.0f, 8, 65'534},
             Case{kInf, 8, 65'535}, Case{-kInf, 8, 0}, Case{7.99f, 0, 7}, Case{30.0f, 3, 10}}) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(pixel_to_tile(c.pixels, c.size), c.tile);
    }
}

TEST(InspectCard, TemperaturePlaneReadsAsDegrees) {
    // Each expected value follows value × 24 + 14. Every product here is exact in double, so
    // EXPECT_EQ can be used without a tolerance.
    EXPECT_EQ(plane_temperature_celsius(0.0f), 14.0);
    EXPECT_EQ(plane_temperature_celsius(1.0f), 38.0);
    EXPECT_EQ(plane_temperature_celsius(-1.0f), -10.0);
    EXPECT_EQ(plane_temperature_celsius(0.5f), 26.0);
}

TEST(InspectCardDeathTest, APlaneShorterThanTheGridIsFatal) {
    CardFrame f;
    // A one-value oxygen plane is shorter than index 11 of tile 3,2, so the plane check ends the
    // process.
    f.frame.fields.oxygen = protocol::Plane::from_vector({0.5f});
    const CardContext ctx = test::context_of(f.frame);
    // The test expects exit code 101 and the plane message from core::fatal.
    EXPECT_EXIT((void)test::card_for("inspect tile 3,2", ctx), ::testing::ExitedWithCode(101),
        "a frame plane holds fewer values than its tiles");
}

}  // namespace
}  // namespace zorvane::app::terminal
