/*
 * Tests to_transport table by table: each transport form it produces, with its exact codec bytes
 * and a decode back; each command form it refuses; target resolution across three target-taking
 * commands; relocation by resolved kind; time-rate bounds; the overlay and weather index mappings;
 * unchecked pass-through of tiles and kinds; fatal exits on out-of-table choices; and agreement
 * between a typed line and its canonical text. Most cases start from a line through parsed, so a
 * parser change can fail them too.
 */
#include "command/transport.hpp"

#include "command/format.hpp"
#include "command/parse.hpp"
#include "command/testing/parse_cases.hpp"
#include "protocol/command_records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::command {
namespace {

using protocol::EntityKind;
using protocol::EntityRef;
using protocol::OverlayField;
using protocol::TransportCommand;
using test::entity;
using test::tile;
using test::word;
using Bytes = std::vector<std::uint8_t>;
using E = TransportError;
using T = TargetKind;
using TC = TransportCommand;

// On refusal it records a failure and returns a default Command so the loop goes on; later checks
// on that case then act on the default form, so read the first failure first.
[[nodiscard]] Command parsed(std::string_view line) {
    const auto c = parse(line);
    if (!c) {
        ADD_FAILURE() << "refused `" << line << "`: " << ::testing::PrintToString(c.error());
        return Command{};
    }
    return *c;
}

// One converted line: the transport form it must give and the bytes the protocol codec must write
// for it, which pin the wire format as well as the conversion.
struct ConvertCase {
    std::string_view line;
    TC::Form expected;
    Bytes bytes;  // the transport command through the protocol codec: tag, then the members
};

// One line per transport form the conversion produces, each with its bytes.
TEST(ToTransport, EveryWorldFormConvertsAndEncodes) {
    // Both rect lines give their corners out of order, so the expected forms show the sorted
    // rectangle.
    const std::vector<ConvertCase> cases = {
        {"inspect tile 10,12", TC::Inspect{{EntityKind::Tile, 786'442}}, {0x00, 0x03, 0x8A, 0x80, 0x30}},
        {"follow ant 1:2", TC::Follow{{EntityKind::Ant, 4'294'967'298ull}},
            {0x01, 0x00, 0x82, 0x80, 0x80, 0x80, 0x10}},
        {"relocate queen W-1f 3,4", TC::RelocateAnt{{EntityKind::Ant, 31}, {3, 4}},
            {0x02, 0x00, 0x1F, 0x03, 0x04}},
        {"relocate predator 9 300,4", TC::RelocateEntity{{EntityKind::Predator, 9}, {300, 4}},
            {0x03, 0x05, 0x09, 0xAC, 0x02, 0x04}},
        {"time 0.5x", TC::SetTimeRate{255}, {0x04, 0xFF}},
        {"time 4x", TC::SetTimeRate{4}, {0x04, 0x04}},
        {"weather natural", TC::SetWeather{std::nullopt}, {0x05, 0x00}},
        {"weather cold-snap", TC::SetWeather{protocol::WeatherView::ColdSnap}, {0x05, 0x01, 0x05}},
        {"overlay none", TC::SetOverlay{OverlayField::None}, {0x06, 0x0E}},
        {"overlay pheromone-trail", TC::SetOverlay{OverlayField::PheromoneTrail}, {0x06, 0x07}},
        {"food 281,94 insect", TC::PlaceFood{{281, 94}, true}, {0x07, 0x99, 0x02, 0x5E, 0x01}},
        {"food 1,2", TC::PlaceFood{{1, 2}, false}, {0x07, 0x01, 0x02, 0x00}},
        {"mark excavate rect 9,2 3,7", TC::MarkDig{{{3, 2}, {9, 7}}}, {0x08, 0x03, 0x02, 0x09, 0x07}},
        {"mark clear", TC::ClearDig{{{0, 0}, {65'535, 65'535}}},
            {0x09, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x03}},
        {"tile tunnel 120,80", TC::SetTile{{120, 80}, protocol::TileMaterial::Tunnel},
            {0x0A, 0x78, 0x50, 0x07}},
        {"tile water rect 9,1 1,9", TC::SetTileRect{{{1, 1}, {9, 9}}, protocol::TileMaterial::Water},
            {0x0B, 0x01, 0x01, 0x09, 0x09, 0x09}},
        {"introduce predator wolf-spider 120,4",
            TC::IntroducePredator{{120, 4}, protocol::PredatorKindView::WolfSpider},
            {0x0C, 0x78, 0x04, 0x01}},
        {"introduce disease ant 0:5", TC::IntroduceDisease{{EntityKind::Ant, 5}}, {0x0D, 0x00, 0x05}},
        {"introduce hazard 120,80 50", TC::IntroduceHazard{{120, 80}, 50}, {0x0E, 0x78, 0x50, 0x32}},
        {"upgrade buy time-lapse", TC::BuyUpgrade{4}, {0x0F, 0x04}},
        {"upgrade place humidifier 42,76", TC::PlaceUpgrade{3, {42, 76}}, {0x10, 0x03, 0x2A, 0x4C}},
    };
    // Indexed by transport tag, so the check after the loop can see which transport forms no line
    // here produced.
    std::vector<bool> seen(protocol::kTransportCommandForms, false);
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = to_transport(parsed(c.line));
        ASSERT_TRUE(got) << name(got.error());
        EXPECT_EQ(*got, TransportCommand{c.expected});
        seen[got->tag()] = true;
        // Encoding must match the expected bytes exactly, and decoding them must give back the
        // same command, so both codec directions are checked for each form.
        const Bytes bytes = core::encode_bytes(*got);
        EXPECT_EQ(bytes, c.bytes);
        const auto back = core::decode<TransportCommand>(bytes);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, *got);
    }
    for (std::size_t tag = 0; tag < seen.size(); ++tag) {
        // Every tag other than ReplayScenario and ObserveWeather must have been seen, and those
        // two must not, so a new transport form fails here until it gets a case or joins this
        // list.
        const bool never_converted =
            tag == TC{TC::ReplayScenario{}}.tag() || tag == TC{TC::ObserveWeather{}}.tag();
        EXPECT_EQ(seen[tag], !never_converted) << protocol::kTransportCommandKindNames[tag];
    }
}

// A line the conversion must refuse, with the error it must give.
struct RefusalCase {
    std::string_view line;
    TransportError error;
};

// Every form without a simulation operation, and the lines whose target names nothing.
TEST(ToTransport, RefusesEveryFormWithoutASimulationOperation) {
    // The unsupported lines cover the refused forms; the last five lines parse, but their ids do
    // not resolve for their kind.
    const std::vector<RefusalCase> cases = {
        {"acts", E::UnsupportedCommand},
        {"log", E::UnsupportedCommand},
        {"charts days", E::UnsupportedCommand},
        {"query ants where energy < 20% | limit 20", E::UnsupportedCommand},
        {"watch carbon-dioxide", E::UnsupportedCommand},
        {"unwatch ant 1:0 energy", E::UnsupportedCommand},
        {"status", E::UnsupportedCommand},
        {"minimap", E::UnsupportedCommand},
        {"advance 10", E::UnsupportedCommand},
        {"colony list", E::UnsupportedCommand},
        {"colony switch 2", E::UnsupportedCommand},
        {"why ant 0:1 death", E::UnsupportedCommand},
        {"explain 42", E::UnsupportedCommand},
        {"pin ant 1:0", E::UnsupportedCommand},
        {"unpin tile 3,4", E::UnsupportedCommand},
        {"pin cause 4", E::UnsupportedCommand},
        {"unpin cause 4", E::UnsupportedCommand},
        {"help query", E::UnsupportedCommand},
        {R"(save "x")", E::UnsupportedCommand},
        {R"(load "x")", E::UnsupportedCommand},
        {"settings contrast high", E::UnsupportedCommand},
        {"setup show", E::UnsupportedCommand},
        {"legend hide", E::UnsupportedCommand},
        {"wiki brood", E::UnsupportedCommand},
        {"inspect brood 4294967296", E::InvalidStableId},
        {"follow ant 5", E::InvalidStableId},
        {"relocate brood -7 1,1", E::InvalidStableId},
        {"introduce disease ant W-", E::InvalidStableId},
        {"inspect food 7a", E::InvalidStableId},
    };
    std::vector<bool> seen(kCommandFormCount, false);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Command command = parsed(c.line);
        const auto got = to_transport(command);
        // The message reads got->tag() only when the assertion fails, that is, only when got holds
        // a command.
        ASSERT_FALSE(got) << protocol::kTransportCommandKindNames[got->tag()];
        EXPECT_EQ(got.error(), c.error);
        // Only unsupported refusals count, keyed by command form, so two lines of one form count
        // once.
        if (c.error == E::UnsupportedCommand) seen[command.form.index()] = true;
    }
    std::size_t unsupported_forms = 0;
    for (bool s : seen) unsupported_forms += s ? 1 : 0;
    // The 24 unsupported lines above reach 23 distinct forms, so two of them share a form; with
    // the 12 forms to_transport converts, this accounts for all 35 command forms.
    EXPECT_EQ(unsupported_forms, 23u);
    EXPECT_EQ(name(E::UnsupportedTimeRate), "UnsupportedTimeRate");
}

// A target built directly rather than parsed, so targets such as a chamber id or a bare word reach
// the conversion as they stand.
struct TargetCase {
    std::string_view name;
    Target target;
    std::optional<EntityRef> expected;  // nothing: InvalidStableId
};

// Each target goes through inspect, follow and introduce disease, three forms that resolve a
// target the same way, and all three must agree.
TEST(ToTransport, ResolvesTargetsToEntityReferences) {
    // The tile cases give id x + 65536 y, so (65535, 65535) is the largest 32-bit value. An ant id
    // "a:b" puts a in the high 32 bits, while "W-<hex>" fills only the low half, in either letter
    // case. Other kinds take a 32-bit decimal with an optional leading plus, but not a lone plus.
    const std::vector<TargetCase> cases = {
        {"a tile is x + 65536 y", tile(10, 12), EntityRef{EntityKind::Tile, 786'442}},
        {"the last tile", tile(65'535, 65'535), EntityRef{EntityKind::Tile, 4'294'967'295ull}},
        {"generation in the high half", entity(T::Ant, "1:2"), EntityRef{EntityKind::Ant, 4'294'967'298ull}},
        {"the largest stable id", entity(T::Ant, "4294967295:4294967295"),
            EntityRef{EntityKind::Ant, std::numeric_limits<std::uint64_t>::max()}},
        {"W- form is the low half", entity(T::Ant, "W-1f"), EntityRef{EntityKind::Ant, 31}},
        {"W- form in capitals", entity(T::Ant, "W-04F2"), EntityRef{EntityKind::Ant, 0x04F2}},
        {"a queen is an ant", entity(T::Queen, "0:3"), EntityRef{EntityKind::Ant, 3}},
        {"food is an item", entity(T::Food, "12"), EntityRef{EntityKind::Item, 12}},
        {"a corpse is an item", entity(T::Corpse, "12"), EntityRef{EntityKind::Item, 12}},
        {"an item", entity(T::Item, "268435457"), EntityRef{EntityKind::Item, 268'435'457}},
        {"a predator", entity(T::Predator, "4"), EntityRef{EntityKind::Predator, 4}},
        {"brood with a plus", entity(T::Brood, "+7"), EntityRef{EntityKind::Brood, 7}},
        {"the largest brood id", entity(T::Brood, "4294967295"),
            EntityRef{EntityKind::Brood, 4'294'967'295ull}},
        {"brood past 32 bits", entity(T::Brood, "4294967296"), std::nullopt},
        {"a negative brood id", entity(T::Brood, "-7"), std::nullopt},
        {"brood id with a letter", entity(T::Brood, "7a"), std::nullopt},
        {"a lone plus", entity(T::Brood, "+"), std::nullopt},
        {"an empty id", entity(T::Predator, ""), std::nullopt},
        {"hexadecimal is no decimal", entity(T::Food, "0x1f"), std::nullopt},
        {"an ant by a plain number", entity(T::Ant, "5"), std::nullopt},
        {"an ant with a third part", entity(T::Ant, "1:2:3"), std::nullopt},
        {"an ant generation past 32 bits", entity(T::Ant, "4294967296:0"), std::nullopt},
        {"W- alone", entity(T::Ant, "W-"), std::nullopt},
        {"W- past 32 bits", entity(T::Ant, "W-100000000"), std::nullopt},
        {"a chamber names nothing", entity(T::Chamber, "3"), std::nullopt},
        {"the kind word entity names nothing", entity(T::Entity, "3"), std::nullopt},
        {"a bare word names nothing", word("banana"), std::nullopt},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inspect = to_transport(Command{Command::Inspect{c.target}});
        const auto follow = to_transport(Command{Command::Follow{c.target}});
        const auto disease =
            to_transport(Command{Command::Introduce{Intervention{Intervention::Disease{c.target}}}});
        // For a resolving target all three conversions must give the same reference; for the rest
        // all three must fail with InvalidStableId.
        if (c.expected) {
            ASSERT_TRUE(inspect && follow && disease);
            EXPECT_EQ(*inspect, (TransportCommand{TC::Inspect{*c.expected}}));
            EXPECT_EQ(*follow, (TransportCommand{TC::Follow{*c.expected}}));
            // No kind check here: the runner refuses a disease reference that names no live ant.
            EXPECT_EQ(*disease, (TransportCommand{TC::IntroduceDisease{*c.expected}}));
        } else {
            EXPECT_EQ(inspect, std::unexpected(E::InvalidStableId));
            EXPECT_EQ(follow, std::unexpected(E::InvalidStableId));
            EXPECT_EQ(disease, std::unexpected(E::InvalidStableId));
        }
    }
}

// Relocation alone picks between two transport forms, by the kind the target resolved to.
TEST(ToTransport, RelocationChoosesItsFormByTheResolvedKind) {
    const auto relocate = [](Target t) {
        return to_transport(Command{Command::Relocate{std::move(t), 5, 6}});
    };
    EXPECT_EQ(relocate(entity(T::Ant, "1:2")),
        (TransportCommand{TC::RelocateAnt{{EntityKind::Ant, 4'294'967'298ull}, {5, 6}}}));
    EXPECT_EQ(
        relocate(entity(T::Queen, "W-0")), (TransportCommand{TC::RelocateAnt{{EntityKind::Ant, 0}, {5, 6}}}));
    EXPECT_EQ(relocate(entity(T::Brood, "17")),
        (TransportCommand{TC::RelocateEntity{{EntityKind::Brood, 17}, {5, 6}}}));
    EXPECT_EQ(relocate(entity(T::Corpse, "3")),
        (TransportCommand{TC::RelocateEntity{{EntityKind::Item, 3}, {5, 6}}}));
    EXPECT_EQ(relocate(entity(T::Predator, "2")),
        (TransportCommand{TC::RelocateEntity{{EntityKind::Predator, 2}, {5, 6}}}));
    // The parser never relocates a tile, but a tile resolves: it is refused here all the same.
    EXPECT_EQ(relocate(tile(1, 2)), std::unexpected(E::InvalidStableId));
    // A chamber has no reference kind, so it fails before the kind switch.
    EXPECT_EQ(relocate(entity(T::Chamber, "1")), std::unexpected(E::InvalidStableId));
    // "x" is no stable id, so an ant with it fails in resolution.
    EXPECT_EQ(relocate(entity(T::Ant, "x")), std::unexpected(E::InvalidStableId));
}

// Rates are built into the command directly, so values such as NaN and infinity reach the
// conversion without a line that spells them.
TEST(ToTransport, TimeRatesAreHalfSpeedOrWholeBytes) {
    struct RateCase {
        std::string_view name;
        float rate;
        std::optional<std::uint8_t> expected;  // nothing: UnsupportedTimeRate
    };
    // Around half speed the tolerance is one millionth: 0.5000005 is within it, 0.500002 is not.
    // -0.0 passes the lower bound and casts to 0, NaN is unequal to its truncation, and infinity
    // is past 255.
    const std::vector<RateCase> cases = {
        {"half speed has its own code", 0.5f, 255},
        {"just above a half", 0.5000005f, 255},
        {"just below a half", 0.4999995f, 255},
        {"a half plus two micro", 0.500002f, std::nullopt},
        {"paused", 0.0f, 0},
        {"negative zero pauses", -0.0f, 0},
        {"one", 1.0f, 1},
        {"three, which the gate refuses later", 3.0f, 3},
        {"the fastest the parser takes", 64.0f, 64},
        {"the largest byte", 255.0f, 255},
        {"past a byte", 256.0f, std::nullopt},
        {"one and a half", 1.5f, std::nullopt},
        {"a quarter", 0.25f, std::nullopt},
        {"negative", -1.0f, std::nullopt},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {"infinite", std::numeric_limits<float>::infinity(), std::nullopt},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = to_transport(Command{Command::Time{TimeRate{c.rate}}});
        if (c.expected) {
            EXPECT_EQ(got, (TransportCommand{TC::SetTimeRate{*c.expected}}));
        } else {
            EXPECT_EQ(got, std::unexpected(E::UnsupportedTimeRate));
        }
    }
    // The same refusal through the parser: "1.5x" parses but is not whole.
    EXPECT_EQ(to_transport(parsed("time 1.5x")), std::unexpected(E::UnsupportedTimeRate));
}

TEST(ToTransport, OverlayAndWeatherChoicesFollowTheProtocolOrder) {
    // Loops over every choice the conversion accepts apart from none, checking that the index is
    // passed through as the field.
    for (std::uint8_t choice = 0; choice < kOverlayNone; ++choice) {
        SCOPED_TRACE(static_cast<int>(choice));
        EXPECT_EQ(to_transport(Command{Command::Overlay{choice}}),
            (TransportCommand{TC::SetOverlay{static_cast<OverlayField>(choice)}}));
    }
    // "none" skips contamination, which no command selects.
    EXPECT_EQ(to_transport(Command{Command::Overlay{kOverlayNone}}),
        (TransportCommand{TC::SetOverlay{OverlayField::None}}));
    // A line through the parser shows that "depth" chooses the index of TopologyDepth.
    EXPECT_EQ(to_transport(parsed("overlay depth")),
        (TransportCommand{TC::SetOverlay{OverlayField::TopologyDepth}}));

    // Natural is the only weather choice that gives an empty view.
    EXPECT_EQ(to_transport(Command{Command::Weather{kWeatherNatural}}), (TransportCommand{TC::SetWeather{}}));
    // Choices 1 to 6 map to views 0 to 5; choice 7 is fatal in the death test below.
    for (std::uint8_t choice = 1; choice <= 6; ++choice) {
        SCOPED_TRACE(static_cast<int>(choice));
        EXPECT_EQ(to_transport(Command{Command::Weather{choice}}),
            (TransportCommand{TC::SetWeather{static_cast<protocol::WeatherView>(choice - 1)}}));
    }
}

TEST(ToTransport, PassesKindsAndTilesThroughUnchecked) {
    // Out-of-map tiles and unknown upgrade kinds are the runner's to refuse.
    EXPECT_EQ(
        to_transport(parsed("food 65535,65535")), (TransportCommand{TC::PlaceFood{{65'535, 65'535}, false}}));
    // Kinds 0 and 9 both pass as given, whatever the runner knows of them.
    EXPECT_EQ(to_transport(Command{Command::Upgrade{false, 0, 0, 0}}), (TransportCommand{TC::BuyUpgrade{0}}));
    EXPECT_EQ(to_transport(Command{Command::Upgrade{true, 9, 1, 2}}),
        (TransportCommand{TC::PlaceUpgrade{9, {1, 2}}}));
    // Corners are sorted per axis, not as points.
    EXPECT_EQ(to_transport(Command{Command::Mark{false, 3, 9, 7, 2}}),
        (TransportCommand{TC::MarkDig{{{3, 2}, {7, 9}}}}));
    // A one-tile rectangle stays as it is: equal corners need no sorting.
    EXPECT_EQ(to_transport(Command{Command::TileRect{protocol::TileMaterial::Air, 4, 4, 4, 4}}),
        (TransportCommand{TC::SetTileRect{{{4, 4}, {4, 4}}, protocol::TileMaterial::Air}}));
    // A cleared mark carries no corners of its own.
    EXPECT_EQ(to_transport(Command{Command::Mark{true, 1, 2, 3, 4}}),
        (TransportCommand{TC::ClearDig{{{0, 0}, {65'535, 65'535}}}}));
}

// Overlay 14 and weather 7 fall outside their tables, so conversion must stop the process through
// core::fatal with exit code 101 and the matching message.
TEST(ToTransportDeathTest, ChoicesOutsideTheirTablesAreBrokenInvariants) {
    EXPECT_EXIT((void)to_transport(Command{Command::Overlay{14}}), ::testing::ExitedWithCode(101),
        "overlay choice outside the overlay table");
    EXPECT_EXIT((void)to_transport(Command{Command::Weather{7}}), ::testing::ExitedWithCode(101),
        "weather choice outside the weather table");
}

// The terminal acts on the canonical text of what was typed: through it, every world command of the
// conversion tables reaches the runner as the same transport command.
TEST(ToTransport, CanonicalTextConvertsAlike) {
    // The last line checks that capitals and a leading plus leave the conversion unchanged once
    // the line is put in canonical text.
    for (std::string_view line : {"inspect tile 10,12", "relocate queen W-1f 3,4", "overlay pheromone-trail",
             "mark excavate rect 9,2 3,7", "tile water rect 9,1 1,9", "introduce disease ant 0:5",
             "time 0.5x", "weather cold-snap", "upgrade place humidifier 42,76", "INSPECT Food +12"}) {
        SCOPED_TRACE(line);
        const Command typed = parsed(line);
        // Formats what was typed and parses it again, as the terminal does, then compares the
        // conversions rather than the commands.
        const auto again = parse(format(typed));
        ASSERT_TRUE(again);
        EXPECT_EQ(to_transport(*again), to_transport(typed));
    }
}

}  // namespace
}  // namespace zorvane::command
