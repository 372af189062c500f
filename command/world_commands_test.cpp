/*
 * Checks the readers of the world verbs against typed lines and the exact result each must give,
 * either a Command or a ParseError. Expected errors are built with test::err from a kind, a start
 * and end offset into the typed line (end exclusive), a message, the candidates offered and an
 * example line. Each row therefore fixes where a fault is reported and which help is shown, not
 * only that parsing fails. parse_overlay is checked directly, and every other reader is checked
 * through tables handed to test::expect_parse_cases.
 */
#include "command/world_commands.hpp"

#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::command {
namespace {

using test::entity;
using test::err;
using test::ParseCase;
using K = ParseErrorKind;
using protocol::PredatorKindView;
using protocol::TileMaterial;

// Messages shared by many rows: one for a word that is absent, one for a word after the last one a
// verb takes.
constexpr std::string_view kRequired = "an argument is required";
constexpr std::string_view kTrailing = "remove the unexpected trailing argument";
// Most mark errors offer this example, but a missing second corner offers a different mark line,
// so rows must not assume one example per verb.
constexpr std::string_view kCoordExample = "mark excavate rect 281,94 295,102";
// Offered by predator errors and by an unknown or missing intervention, but not by disease or
// hazard errors, which have their own examples.
constexpr std::string_view kIntroduceExample = "introduce predator ground-beetle 300,7";
// Every overlay word offered as a candidate when the overlay word is missing or unknown. The loop
// in OverlayWords feeds each back to parse_overlay, so no candidate can point the user at a word
// the reader refuses.
const std::initializer_list<std::string_view> kOverlayList = {"none", "moisture", "temperature", "oxygen",
    "carbon-dioxide", "soil-stress", "organic-load", "microbial-pressure", "pheromone", "pheromone-trail",
    "pheromone-alarm", "pheromone-nest", "activity", "depth"};

// Wrap a payload in the Command variant it is parsed into, so rows can state expected values in
// one line.
Command overlay(std::uint8_t choice) { return Command{Command::Overlay{choice}}; }
Command introduce(Intervention i) { return Command{Command::Introduce{std::move(i)}}; }
Command colony(ColonyAction a) { return Command{Command::Colony{std::move(a)}}; }
// A coordinate fault suggests the verb's own example from its help, not another verb's line.
ParseError bad_coord(std::size_t start, std::size_t end, std::string_view example) {
    // The span covers the bad token. For example, "tile water here" gives 11..15 over "here".
    return err(K::InvalidValue, start, end, "coordinate must be x,y", {"x,y"}, example);
}
ParseError no_coord(std::size_t at, std::string_view example) {
    // The span has zero width at the point where the coordinate was wanted, which is the end of
    // the line. "tile water" has 10 characters, so its row is no_coord(10, ...).
    return err(K::MissingArgument, at, at, kRequired, {"x,y"}, example);
}
// A missing intensity is also reported as this InvalidValue, not as a MissingArgument, with a
// zero-width span at the line's end: 23 for "introduce hazard 120,80". The values 0, 101, 256 and
// "%" are spanned over their token.
ParseError bad_intensity(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "hazard intensity must be 1..100", {"<intensity>"},
        "introduce hazard 276,41 50");
}

// "CO2", "carbon-dioxide" and "Carbon_Dioxide" all give 3, which shows case folding, "_" read as
// "-", and more than one word per choice. Near words need not agree: "pheromone" and "trails" give
// 10, while "pheromone-trail" and "trail" give 7.
TEST(OverlayWords, EveryWordSelectsItsChoice) {
    EXPECT_EQ(parse_overlay("CO2"), 3);
    EXPECT_EQ(parse_overlay("carbon-dioxide"), 3);
    EXPECT_EQ(parse_overlay("Carbon_Dioxide"), 3);
    EXPECT_EQ(parse_overlay("pheromone"), 10);
    EXPECT_EQ(parse_overlay("pheromone-trail"), 7);
    EXPECT_EQ(parse_overlay("trail"), 7);
    EXPECT_EQ(parse_overlay("trails"), 10);
    EXPECT_EQ(parse_overlay("PATHS"), 11);
    EXPECT_EQ(parse_overlay("depth"), 12);
    // Both "off" and "clear" select kOverlayNone, the same choice as "none".
    EXPECT_EQ(parse_overlay("off"), kOverlayNone);
    EXPECT_EQ(parse_overlay("clear"), kOverlayNone);
    // Empty text selects nothing rather than falling back to a default choice.
    EXPECT_EQ(parse_overlay(""), std::nullopt);
    EXPECT_EQ(parse_overlay("contamination"), std::nullopt);
    // Every candidate offered to the user is itself accepted.
    for (std::string_view w : kOverlayList) {
        // Names the word in any failure raised inside the loop.
        SCOPED_TRACE(std::string(w));
        EXPECT_TRUE(parse_overlay(w));
    }
}

// Covers overlay, mark, food, tile and weather. Offsets count characters of the whole line, verb
// included: "overlay contamination" blames 8..21, the 13 characters of "contamination".
TEST(WorldCommands, OverlayMarkFoodTileWeather) {
    // Rules these rows hold. A word after the last expected one is blamed itself: "overlay temp
    // extra" gives 13..18 over "extra". Mark keeps its corners as typed, so 9,2 3,7 is not
    // reordered, and it takes keywords in any case and quoted corners. "mark clear" carries four
    // zeros. A lone "," after food counts as a trailing argument. "Cold-Snap" gives 6, its index
    // in kWeatherWords. A missing weather word offers only three candidates, while an unknown one
    // offers all seven.
    const std::vector<ParseCase> cases = {
        {"overlay in capitals", "overlay CO2", overlay(3)},
        {"overlay pheromone is the trails overlay", "overlay pheromone", overlay(10)},
        {"overlay off", "overlay off", overlay(kOverlayNone)},
        {"overlay unknown", "overlay contamination",
            err(K::InvalidValue, 8, 21, "unknown overlay field", kOverlayList, "overlay none")},
        {"overlay trailing judged first", "overlay temp extra",
            err(K::UnexpectedArgument, 13, 18, kTrailing, {}, "overlay none")},
        {"overlay nothing", "overlay",
            err(K::MissingArgument, 7, 7, kRequired, kOverlayList, "overlay none")},
        {"mark clear", "mark clear", Command{Command::Mark{true, 0, 0, 0, 0}}},
        {"mark clear then more", "mark clear now",
            err(K::UnexpectedArgument, 11, 14, kTrailing, {}, "mark clear")},
        {"mark corners as typed", "mark excavate rect 9,2 3,7", Command{Command::Mark{false, 9, 2, 3, 7}}},
        {"mark keywords in capitals, quoted corners", R"(MARK Excavate RECT "9,2" "3,7")",
            Command{Command::Mark{false, 9, 2, 3, 7}}},
        {"mark without rect", "mark excavate 1,2 3,4",
            err(K::InvalidValue, 5, 13, "mark requires `excavate rect`", {"excavate rect"}, kCoordExample)},
        {"mark excavate alone", "mark excavate",
            err(K::InvalidValue, 5, 13, "mark requires `excavate rect`", {"excavate rect"}, kCoordExample)},
        {"mark dig", "mark dig",
            err(K::InvalidValue, 5, 8, "mark requires `excavate rect`", {"excavate rect"}, kCoordExample)},
        {"mark one corner", "mark excavate rect 9,2", no_coord(22, "mark excavate rect 266,40 270,40")},
        {"mark then more", "mark excavate rect 1,2 3,4 5",
            err(K::UnexpectedArgument, 27, 28, kTrailing, {}, kCoordExample)},
        {"mark nothing", "mark",
            err(K::MissingArgument, 4, 4, kRequired, {"excavate", "clear"}, kCoordExample)},
        {"food", "food 10,12", Command{Command::Food{false, 10, 12}}},
        {"food insect", "food 10,12 INSECT", Command{Command::Food{true, 10, 12}}},
        {"food seed", "food 10,12 seed",
            err(K::InvalidValue, 11, 15, "food accepts only the optional `insect` tag", {"insect"},
                "food 300,7 insect")},
        {"food comma", "food 10,12 ,",
            err(K::UnexpectedArgument, 11, 12, kTrailing, {}, "food 300,7 insect")},
        {"food insect then more", "food 1,2 insect x",
            err(K::UnexpectedArgument, 16, 17, kTrailing, {}, "food 300,7 insect")},
        {"food nowhere", "food", no_coord(4, "food 300,7 insect")},
        {"tile", "tile water 3,4", Command{Command::Tile{TileMaterial::Water, 3, 4}}},
        {"tile rect", "tile Water rect 1,1 2,2", Command{Command::TileRect{TileMaterial::Water, 1, 1, 2, 2}}},
        {"tile unknown material", "tile lava 3,4",
            err(K::InvalidValue, 5, 9, "unknown tile material",
                {"air", "grass", "topsoil", "subsoil", "clay", "sand", "stone", "tunnel", "chamber", "water"},
                "tile tunnel 120,80")},
        {"tile without coordinate", "tile water", no_coord(10, "tile tunnel 10,12")},
        {"tile with a bad coordinate", "tile water here", bad_coord(11, 15, "tile tunnel 10,12")},
        {"tile then more", "tile air 1,2 3",
            err(K::UnexpectedArgument, 13, 14, kTrailing, {}, "tile tunnel 120,80")},
        {"tile rect then more", "tile air rect 1,2 3,4 5",
            err(K::UnexpectedArgument, 22, 23, kTrailing, {}, "tile tunnel rect 120,80 128,88")},
        {"tile nothing", "tile",
            err(K::MissingArgument, 4, 4, kRequired, {"<material>"}, "tile tunnel 120,80")},
        {"weather", "weather Cold-Snap", Command{Command::Weather{6}}},
        {"weather natural", "weather natural", Command{Command::Weather{kWeatherNatural}}},
        {"weather snow", "weather snow",
            err(K::InvalidValue, 8, 12, "unknown weather condition",
                {"natural", "clear", "overcast", "rain", "wind", "heatwave", "cold-snap"}, "weather rain")},
        {"weather then more", "weather rain now",
            err(K::UnexpectedArgument, 13, 16, kTrailing, {}, "weather rain")},
        {"weather nothing", "weather",
            err(K::MissingArgument, 7, 7, kRequired, {"natural", "clear", "rain"}, "weather natural")},
    };
    test::expect_parse_cases(cases);
}

// Covers upgrade, introduce and colony, including which of two faulty words is blamed and the
// numeric limits of each value.
TEST(WorldCommands, UpgradeIntroduceColony) {
    // "upgrade buy 3" and "upgrade buy humidifier" both give kind 3, one more than humidifier's
    // index 2 in kUpgradeWords, and buy carries zero coordinates. The kind is judged before the
    // action: "sell fridge" blames "fridge", while "sell feeder" blames "sell". "+50" is taken as
    // 50, and intensities run from 1 to 100. "introduce disease ant" returns the target reader's
    // own error unchanged, with the predator example. Found takes values up to 2^64 − 1 and switch
    // up to 2^32 − 1, so 4294967296 is too large. "colony found" with no value gives InvalidValue
    // at zero width 12 rather than MissingArgument. Add keeps the species spelling as typed.
    const std::vector<ParseCase> cases = {
        {"upgrade by number", "upgrade buy 3", Command{Command::Upgrade{false, 3, 0, 0}}},
        {"upgrade by word", "upgrade buy humidifier", Command{Command::Upgrade{false, 3, 0, 0}}},
        {"upgrade place", "upgrade place thermal-view 5,6", Command{Command::Upgrade{true, 6, 5, 6}}},
        {"upgrade other spellings", "UPGRADE BUY Seed-Feeder", Command{Command::Upgrade{false, 1, 0, 0}}},
        {"upgrade sell a known kind", "upgrade sell feeder",
            err(K::InvalidValue, 8, 12, "upgrade action must be buy or place", {"buy", "place"},
                "upgrade place humidifier 42,76")},
        {"upgrade kind judged before the action", "upgrade sell fridge",
            err(K::InvalidValue, 13, 19, "unknown upgrade",
                {"feeder", "heater", "humidifier", "time-lapse", "goggles", "thermal"},
                "upgrade buy feeder")},
        {"upgrade kind 7", "upgrade buy 7",
            err(K::InvalidValue, 12, 13, "unknown upgrade",
                {"feeder", "heater", "humidifier", "time-lapse", "goggles", "thermal"},
                "upgrade buy feeder")},
        {"upgrade buy then a tile", "upgrade buy feeder 1,2",
            err(K::UnexpectedArgument, 19, 20, kTrailing, {}, "upgrade buy feeder")},
        {"upgrade place then more", "upgrade place goggles 1,2 x",
            err(K::UnexpectedArgument, 26, 27, kTrailing, {}, "upgrade place humidifier 42,76")},
        {"upgrade place nowhere", "upgrade place goggles", no_coord(21, "upgrade buy feeder")},
        {"upgrade nothing", "upgrade",
            err(K::MissingArgument, 7, 7, kRequired, {"buy", "place"}, "upgrade buy feeder")},
        {"upgrade no kind", "upgrade buy",
            err(K::MissingArgument, 11, 11, kRequired, {"feeder", "heater", "humidifier"},
                "upgrade buy feeder")},
        {"introduce a predator", "introduce predator green-woodpecker 10,2",
            introduce(Intervention{Intervention::Predator{PredatorKindView::GreenWoodpecker, 10, 2}})},
        {"introduce an unknown predator", "introduce predator wasp 10,2",
            err(K::InvalidValue, 19, 23, "unknown predator kind",
                {"ground-beetle", "wolf-spider", "green-woodpecker"}, kIntroduceExample)},
        {"introduce no predator kind", "introduce predator",
            err(K::MissingArgument, 18, 18, kRequired, {"ground-beetle", "wolf-spider", "green-woodpecker"},
                kIntroduceExample)},
        {"introduce a predator nowhere", "introduce predator wolf-spider",
            no_coord(30, "introduce predator ground-beetle 300,7")},
        {"introduce a predator then more", "introduce predator wolf-spider 1,2 3",
            err(K::UnexpectedArgument, 35, 36, kTrailing, {}, kIntroduceExample)},
        {"introduce disease", "introduce disease ant W-04F2",
            introduce(Intervention{Intervention::Disease{entity(TargetKind::Ant, "W-04F2")}})},
        {"introduce disease to a queen", "introduce disease queen 1",
            err(K::InvalidValue, 18, 23, "disease target must be a live ant", {"ant <id>"},
                "introduce disease ant 2:1")},
        {"introduce disease to a tile", "introduce disease tile 1,2",
            err(K::InvalidValue, 18, 22, "disease target must be a live ant", {"ant <id>"},
                "introduce disease ant 2:1")},
        {"introduce disease target errors pass through", "introduce disease ant",
            err(K::MissingArgument, 21, 21, kRequired, {"<id>"}, "introduce predator ground-beetle 300,7")},
        {"introduce disease then more", "introduce disease ant 1 x",
            err(K::UnexpectedArgument, 24, 25, kTrailing, {}, "introduce disease ant 2:1")},
        {"introduce hazard", "introduce hazard 120,80 +50",
            introduce(Intervention{Intervention::Hazard{120, 80, 50}})},
        {"introduce hazard most", "introduce hazard 1,2 100",
            introduce(Intervention{Intervention::Hazard{1, 2, 100}})},
        {"introduce hazard without intensity", "introduce hazard 120,80", bad_intensity(23, 23)},
        {"introduce hazard zero", "introduce hazard 120,80 0", bad_intensity(24, 25)},
        {"introduce hazard 101", "introduce hazard 120,80 101", bad_intensity(24, 27)},
        {"introduce hazard 256", "introduce hazard 120,80 256", bad_intensity(24, 27)},
        {"introduce hazard punctuation", "introduce hazard 120,80 %", bad_intensity(24, 25)},
        {"introduce hazard then more", "introduce hazard 1,2 3 4",
            err(K::UnexpectedArgument, 23, 24, kTrailing, {}, "introduce hazard 276,41 50")},
        {"introduce something else", "introduce flood",
            err(K::InvalidValue, 10, 15, "unknown intervention", {"predator", "disease", "hazard"},
                kIntroduceExample)},
        {"introduce nothing", "introduce",
            err(K::MissingArgument, 9, 9, kRequired, {"predator", "disease", "hazard"}, kIntroduceExample)},
        {"colony list", "colony list", colony(ColonyAction{ColonyAction::List{}})},
        {"colony list then more", "colony list all",
            err(K::UnexpectedArgument, 12, 15, kTrailing, {}, "colony list")},
        {"colony found", "colony found 18446744073709551615",
            colony(ColonyAction{ColonyAction::Found{18446744073709551615ull}})},
        {"colony introduce", "colony INTRODUCE +42", colony(ColonyAction{ColonyAction::Introduce{42}})},
        {"colony switch", "colony switch 4294967295",
            colony(ColonyAction{ColonyAction::Switch{4294967295u}})},
        {"colony switch too large", "colony switch 4294967296",
            err(K::InvalidValue, 14, 24, "colony id is too large", {"<colony-id>"}, "colony switch 1")},
        {"colony switch negative", "colony switch -1",
            err(K::InvalidValue, 14, 16, "colony value must be a non-negative integer", {"<number>"},
                "colony switch 1")},
        {"colony found nothing", "colony found",
            err(K::InvalidValue, 12, 12, "colony value must be a non-negative integer", {"<number>"},
                "colony found 42")},
        {"colony introduce word", "colony introduce x",
            err(K::InvalidValue, 17, 18, "colony value must be a non-negative integer", {"<number>"},
                "colony introduce 42")},
        {"colony found then more", "colony found 1 2",
            err(K::UnexpectedArgument, 15, 16, kTrailing, {}, "colony list")},
        {"colony add keeps the species as typed", "colony add Lasius-Niger 10,20",
            colony(ColonyAction{ColonyAction::Add{"Lasius-Niger", 10, 20}})},
        {"colony add nowhere", "colony add lasius-niger", no_coord(23, "colony list")},
        {"colony add no species", "colony add",
            err(K::MissingArgument, 10, 10, kRequired, {"<species-name>"}, "colony add lasius-niger 60,40")},
        {"colony add then more", "colony add x 1,2 3",
            err(K::UnexpectedArgument, 17, 18, kTrailing, {}, "colony list")},
        {"colony unknown action", "colony merge",
            err(K::InvalidValue, 7, 12, "unknown colony action",
                {"list", "found", "introduce", "switch", "add"}, "colony list")},
        {"colony nothing", "colony",
            err(K::MissingArgument, 6, 6, kRequired, {"list", "found", "introduce", "switch", "add"},
                "colony list")},
    };
    test::expect_parse_cases(cases);
}

}  // namespace
}  // namespace zorvane::command
