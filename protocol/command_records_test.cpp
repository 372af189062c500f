/*
 * Checks the wire form of commands and envelopes against fixed bytes. Every one of the 19 forms
 * must survive an encode and decode round trip, and envelopes must put sequence, tick and source
 * before the command. Malformed or truncated input must be refused with a specific error kind.
 * Copies are also checked to own their setup bytes.
 */
#include "protocol/command_records.hpp"

#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using TC = TransportCommand;

// The defaults give sequence 5, tick 600 and source Terminal, which is where the first four bytes
// expected by the envelope test come from.
CommandEnvelope envelope(TC::Form form, std::uint64_t sequence = 5, std::uint64_t tick = 600,
    CommandSource source = CommandSource::Terminal) {
    return CommandEnvelope{sequence, tick, source, TransportCommand{std::move(form)}};
}

TEST(TransportCommand, KindNamesFollowTheTags) {
    EXPECT_EQ(TransportCommand{TC::Inspect{}}.kind_name(), "inspect");
    EXPECT_EQ(TransportCommand{TC::PlaceFood{}}.kind_name(), "place_food");
    EXPECT_EQ(TransportCommand{TC::IntroducePredator{}}.kind_name(), "introduce_predator");
    EXPECT_EQ(TransportCommand{TC::ObserveWeather{}}.kind_name(), "observe_weather");
    // Tags are positions in the Form variant, so ReplayScenario, eighteenth in the list, is 17,
    // and kind_name indexes its table by the same number.
    EXPECT_EQ(TransportCommand{TC::ReplayScenario{}}.tag(), 17);
    EXPECT_EQ(kTransportCommandForms, 19u);
    EXPECT_EQ(name(CommandResultCode::RejectedModeLocked), "RejectedModeLocked");
    EXPECT_EQ(name(CommandResultCode::Unsupported), "Unsupported");
}

struct ByteCase {
    const char* name;
    TC::Form form;
    Bytes command_bytes;  // tag, then the members
};

// One case per form, so every form is encoded, decoded and compared at least once.
const std::vector<ByteCase>& byte_cases() {
    // Built on first call and shared by the round-trip and truncation tests. Varint fields take
    // seven bits per byte, low bits first, so 300 is 0xAC 0x02. One-byte unsigned members such as
    // the rate and the hazard intensity go raw, so 255 is just 0xFF. The signed temperature is
    // zigzag coded, so -15 becomes 2·15−1 = 29, which is 0x1D.
    static const std::vector<ByteCase> cases{
        {"inspect an ant", TC::Inspect{{EntityKind::Ant, 300}}, {0x00, 0x00, 0xAC, 0x02}},
        {"follow a tile", TC::Follow{{EntityKind::Tile, 786'442}}, {0x01, 0x03, 0x8A, 0x80, 0x30}},
        {"relocate ant", TC::RelocateAnt{{EntityKind::Ant, 7}, {1, 2}}, {0x02, 0x00, 0x07, 0x01, 0x02}},
        {"relocate predator", TC::RelocateEntity{{EntityKind::Predator, 9}, {300, 4}},
            {0x03, 0x05, 0x09, 0xAC, 0x02, 0x04}},
        {"half speed is one raw byte", TC::SetTimeRate{255}, {0x04, 0xFF}},
        {"natural weather", TC::SetWeather{std::nullopt}, {0x05, 0x00}},
        {"forced rain", TC::SetWeather{WeatherView::Rain}, {0x05, 0x01, 0x02}},
        {"overlay none", TC::SetOverlay{OverlayField::None}, {0x06, 0x0E}},
        {"place insect food", TC::PlaceFood{{3, 200}, true}, {0x07, 0x03, 0xC8, 0x01, 0x01}},
        {"mark dig", TC::MarkDig{{{1, 2}, {3, 4}}}, {0x08, 0x01, 0x02, 0x03, 0x04}},
        {"clear every mark", TC::ClearDig{{{0, 0}, {65'535, 65'535}}},
            {0x09, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0x03}},
        {"set water", TC::SetTile{{5, 6}, TileMaterial::Water}, {0x0A, 0x05, 0x06, 0x09}},
        {"set tile rect", TC::SetTileRect{{{1, 1}, {2, 2}}, TileMaterial::Chamber},
            {0x0B, 0x01, 0x01, 0x02, 0x02, 0x08}},
        {"woodpecker", TC::IntroducePredator{{10, 0}, PredatorKindView::GreenWoodpecker},
            {0x0C, 0x0A, 0x00, 0x02}},
        {"disease", TC::IntroduceDisease{{EntityKind::Ant, 4'294'967'303ull}},
            {0x0D, 0x00, 0x87, 0x80, 0x80, 0x80, 0x10}},
        {"hazard intensity is one raw byte", TC::IntroduceHazard{{1, 1}, 200}, {0x0E, 0x01, 0x01, 0xC8}},
        {"buy upgrade", TC::BuyUpgrade{3}, {0x0F, 0x03}},
        {"place upgrade kind first", TC::PlaceUpgrade{2, {7, 8}}, {0x10, 0x02, 0x07, 0x08}},
        {"scenario", TC::ReplayScenario{{0xAA, 0xBB}}, {0x11, 0x02, 0xAA, 0xBB}},
        {"observed clear at -1.5", TC::ObserveWeather{WeatherView::Clear, -15}, {0x12, 0x00, 0x1D}},
        {"observed rain at -1.5", TC::ObserveWeather{WeatherView::Rain, -15}, {0x12, 0x02, 0x1D}},
    };
    return cases;
}

TEST(TransportCommand, EncodesEachFormAndDecodesItBack) {
    std::vector<bool> seen(kTransportCommandForms, false);
    for (const ByteCase& c : byte_cases()) {
        SCOPED_TRACE(c.name);
        const TransportCommand command{c.form};
        // Marks the tag each case covers; the loop at the end fails for any form left without a
        // case.
        seen[command.tag()] = true;
        const Bytes bytes = core::encode_bytes(command);
        EXPECT_EQ(bytes, c.command_bytes);
        const auto back = core::decode<TransportCommand>(bytes);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, command);
    }
    for (std::size_t tag = 0; tag < seen.size(); ++tag) EXPECT_TRUE(seen[tag]) << "no case for tag " << tag;
}

TEST(CommandEnvelope, EncodesSequenceTickSourceThenCommand) {
    const CommandEnvelope e = envelope(TC::PlaceFood{{3, 200}, true});
    const Bytes bytes = core::encode_bytes(e);
    // Worked out: 0x05 is sequence 5. 600 is 0x58 + 4·128, so it is written 0xD8 0x04. 0x00 is
    // Terminal. Then comes the place_food command, with 200 as 0xC8 0x01 and true as 0x01.
    EXPECT_EQ(bytes, (Bytes{0x05, 0xD8, 0x04, 0x00, 0x07, 0x03, 0xC8, 0x01, 0x01}));
    const auto back = core::decode<CommandEnvelope>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);

    // The replay prologue shape: sequence 0, tick 0 and source ReplayPrologue, carrying the
    // scenario setup.
    const CommandEnvelope prologue =
        envelope(TC::ReplayScenario{{1, 2, 3}}, 0, 0, CommandSource::ReplayPrologue);
    const auto prologue_back = core::decode<CommandEnvelope>(core::encode_bytes(prologue));
    ASSERT_TRUE(prologue_back);
    EXPECT_EQ(*prologue_back, prologue);
}

struct CorruptCase {
    const char* name;
    Bytes bytes;
    core::DecodeErrorKind error;
};

// Each case breaks one rule. It may have an enumeration index at or past its count, or an option
// or bool byte of 2. It may have a varint too wide for its field: a tag of 2^32, a tile coordinate
// of 65536 or one written in four bytes, or a sequence past 64 bits. It may have a scenario length
// beyond what remains; the 2^40 length is refused by the remaining-bytes check before anything is
// allocated.
TEST(CommandEnvelope, RefusesEveryOutOfRangeIndexAndOverlongField) {
    using K = core::DecodeErrorKind;
    // Each starts with sequence 1, tick 2, and (unless it is the fault) source 0.
    const CorruptCase cases[] = {
        {"source 6", {0x01, 0x02, 0x06, 0x04, 0x01}, K::DecodingFailed},
        {"tag 19", {0x01, 0x02, 0x00, 0x13}, K::DecodingFailed},
        {"tag as a long varint", {0x01, 0x02, 0x00, 0x80, 0x80, 0x80, 0x80, 0x10}, K::BadVarint},
        {"entity kind 6", {0x01, 0x02, 0x00, 0x00, 0x06, 0x01}, K::DecodingFailed},
        {"weather 6 in set_weather", {0x01, 0x02, 0x00, 0x05, 0x01, 0x06}, K::DecodingFailed},
        {"weather 6 in observe_weather", {0x01, 0x02, 0x00, 0x12, 0x06, 0x00}, K::DecodingFailed},
        {"overlay 15", {0x01, 0x02, 0x00, 0x06, 0x0F}, K::DecodingFailed},
        {"material 10", {0x01, 0x02, 0x00, 0x0A, 0x01, 0x01, 0x0A}, K::DecodingFailed},
        {"rect material 10", {0x01, 0x02, 0x00, 0x0B, 0x01, 0x01, 0x02, 0x02, 0x0A}, K::DecodingFailed},
        {"predator kind 3", {0x01, 0x02, 0x00, 0x0C, 0x01, 0x01, 0x03}, K::DecodingFailed},
        {"option byte 2", {0x01, 0x02, 0x00, 0x05, 0x02, 0x00}, K::BadOptionalTag},
        {"bool byte 2", {0x01, 0x02, 0x00, 0x07, 0x01, 0x01, 0x02}, K::BadBool},
        {"tile x above 65535", {0x01, 0x02, 0x00, 0x07, 0x80, 0x80, 0x04, 0x01, 0x00}, K::BadVarint},
        {"tile x in four bytes", {0x01, 0x02, 0x00, 0x07, 0x81, 0x80, 0x80, 0x00, 0x01, 0x00}, K::BadVarint},
        {"sequence past 64 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, K::BadVarint},
        {"scenario length past the end", {0x00, 0x00, 0x03, 0x11, 0x05, 0xAA, 0xBB}, K::UnexpectedEnd},
        {"scenario length of 2^40", {0x00, 0x00, 0x03, 0x11, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20},
            K::UnexpectedEnd},
        {"empty input", {}, K::UnexpectedEnd},
    };
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto back = core::decode<CommandEnvelope>(c.bytes);
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error().kind, c.error);
    }
}

// Sequence 300 and tick 70,000 take two and three varint bytes, so some cuts fall inside a varint.
// Every prefix shorter than the whole, the empty one included, must fail as UnexpectedEnd, while
// the whole envelope decodes.
TEST(CommandEnvelope, RefusesEveryCutOfAValidEnvelope) {
    for (const ByteCase& c : byte_cases()) {
        const Bytes whole = core::encode_bytes(envelope(c.form, 300, 70'000));
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            const auto back = core::decode<CommandEnvelope>(std::span(whole.data(), cut));
            ASSERT_FALSE(back);
            EXPECT_EQ(back.error().kind, core::DecodeErrorKind::UnexpectedEnd);
        }
        EXPECT_TRUE(core::decode<CommandEnvelope>(whole));
    }
}

TEST(CommandRecords, CopiesOwnTheirBytes) {
    CommandEnvelope a = envelope(TC::ReplayScenario{{1, 2, 3}});
    const CommandEnvelope b = a;
    // Changing a's setup after the copy must leave b's bytes as they were. The two envelopes then
    // compare unequal, because equality compares the setup contents.
    std::get<TC::ReplayScenario>(a.command.form).setup[0] = 9;
    EXPECT_EQ(std::get<TC::ReplayScenario>(b.command.form).setup[0], 1);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zorvane::protocol
