/*
 * Pins the replay log's observable behaviour: the exact debug text of each error, the order in
 * which push and check_loaded_log apply their rules, the entry limit, the fatal prologue path, and
 * the byte form written and read through core's encoder. Helpers build envelopes with fixed
 * payloads so cases differ only in sequence, source or scenario size, and outcome turns every
 * result into a string so expected errors compare as text.
 */
#include "replay/replay_log.hpp"

#include "protocol/command_records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::replay {
namespace {

using protocol::CommandEnvelope;
using protocol::CommandSource;
using protocol::TransportCommand;
using Bytes = std::vector<std::uint8_t>;
using TC = TransportCommand;

// Every rate envelope is issued at tick 7 with SetTimeRate 2, so two of them differ only in
// sequence and source.
CommandEnvelope rate(std::uint64_t sequence, CommandSource source = CommandSource::Terminal) {
    return {sequence, 7, source, TransportCommand{TC::SetTimeRate{2}}};
}

CommandEnvelope scenario(
    std::uint64_t sequence, std::size_t bytes, CommandSource source = CommandSource::ReplayPrologue) {
    // Setup bytes are all 0x5A and the issued tick is 0; only the length matters to the rules
    // under test.
    return {sequence, 0, source, TransportCommand{TC::ReplayScenario{Bytes(bytes, 0x5A)}}};
}

// A log of n entries with sequences 0 .. n - 1, built directly.
ReplayLog log_of(std::size_t n) {
    ReplayLog log = ReplayLog::create(5);
    // Appending to commands directly skips push, so a log can be brought to any length without
    // going through its rules.
    log.commands.reserve(n);
    for (std::size_t i = 0; i < n; ++i) log.commands.push_back(rate(i));
    return log;
}

std::string outcome(const std::expected<void, ReplayError>& st) { return st ? "ok" : debug_text(st.error()); }

TEST(ReplayError, DebugTextIsTheVariantNameWithItsFields) {
    const struct {
        ReplayError error;
        const char* text;
    } cases[] = {
        {{ReplayError::UnsupportedSchema{2}}, "UnsupportedSchema(2)"},
        {{ReplayError::TooManyCommands{}}, "TooManyCommands"},
        {{ReplayError::SequenceNotIncreasing{7, 7}}, "SequenceNotIncreasing { previous: 7, next: 7 }"},
        {{ReplayError::SequenceNotIncreasing{18'446'744'073'709'551'615ull, 0}},
            "SequenceNotIncreasing { previous: 18446744073709551615, next: 0 }"},
        {{ReplayError::InvalidScenarioPrologue{}}, "InvalidScenarioPrologue"},
        {{ReplayError::ScenarioTooLarge{}}, "ScenarioTooLarge"},
        {{ReplayError::Decode{"Hit the end of buffer, expected more data"}},
            "Decode(\"Hit the end of buffer, expected more data\")"},
        {{ReplayError::Decode{"a \"quote\", a \\ and\na\ttab\x01\x7F"}},
            "Decode(\"a \\\"quote\\\", a \\\\ and\\na\\ttab\\u{1}\\u{7f}\")"},
        {{ReplayError::Decode{std::string("nul\0 and \xC2\x85 and \xC3\xA9", 18)}},
            "Decode(\"nul\\0 and \\u{85} and \xC3\xA9\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(debug_text(c.error), c.text);
    }
}

TEST(ReplayLog, PushAppliesItsRulesInOrder) {
    struct Step {
        CommandEnvelope envelope;
        const char* expected;
    };
    // The last three cases fix the order of rules: a prologue's sequence and source are judged
    // before its size, and the sequence rule before the prologue rule.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"sequence 0 first, then 1 or more",
            {{rate(0), "ok"}, {rate(0), "SequenceNotIncreasing { previous: 0, next: 0 }"}, {rate(1), "ok"}}},
        {"an equal sequence", {{rate(7), "ok"}, {rate(7), "SequenceNotIncreasing { previous: 7, next: 7 }"}}},
        {"a lower sequence", {{rate(9), "ok"}, {rate(4), "SequenceNotIncreasing { previous: 9, next: 4 }"}}},
        {"sources 1, 2, 4 and 5 are kept",
            {{rate(1, CommandSource::Interface), "ok"}, {rate(2, CommandSource::Remote), "ok"},
                {rate(3, CommandSource::Automation), "ok"}, {rate(4, CommandSource::Backend), "ok"}}},
        {"prologue of exactly the limit", {{scenario(0, kMaxScenarioBytes), "ok"}, {rate(1), "ok"}}},
        {"prologue one byte over", {{scenario(0, kMaxScenarioBytes + 1), "ScenarioTooLarge"}}},
        {"prologue with sequence 1", {{scenario(1, 10), "InvalidScenarioPrologue"}}},
        {"prologue from the terminal",
            {{scenario(0, 10, CommandSource::Terminal), "InvalidScenarioPrologue"}}},
        {"a bad prologue is judged before its size",
            {{scenario(1, kMaxScenarioBytes + 1), "InvalidScenarioPrologue"}}},
        {"prologue as the second entry", {{rate(0), "ok"}, {scenario(1, 10), "InvalidScenarioPrologue"}}},
        {"the sequence rule comes before the prologue rule",
            {{rate(3), "ok"}, {scenario(0, 10), "SequenceNotIncreasing { previous: 3, next: 0 }"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayLog log = ReplayLog::create(11);
        for (const Step& step : c.steps) {
            // Each step checks that the log grew by one exactly when the push succeeded and that a
            // kept envelope is the last entry, so a refusal leaves the log unchanged.
            const std::size_t before = log.commands.size();
            const auto st = log.push(step.envelope);
            EXPECT_EQ(outcome(st), step.expected);
            EXPECT_EQ(log.commands.size(), before + (st ? 1 : 0));
            if (st) {
                EXPECT_EQ(log.commands.back(), step.envelope);
            }
        }
    }
}

TEST(ReplayLog, HoldsAMillionEntriesAndNoMore) {
    // Sequences 0 .. limit - 2, so pushing limit - 1 brings the log to exactly kMaxReplayCommands.
    ReplayLog log = log_of(kMaxReplayCommands - 1);
    EXPECT_EQ(outcome(log.push(rate(kMaxReplayCommands - 1))), "ok");
    // Full: refused whatever the sequence, even one that also breaks the order.
    EXPECT_EQ(outcome(log.push(rate(kMaxReplayCommands))), "TooManyCommands");
    EXPECT_EQ(outcome(log.push(rate(0))), "TooManyCommands");
    EXPECT_EQ(log.commands.size(), kMaxReplayCommands);
    EXPECT_EQ(outcome(check_loaded_log(log)), "ok");
    // Appended around push, one entry past the limit makes check_loaded_log refuse.
    log.commands.push_back(rate(kMaxReplayCommands));
    EXPECT_EQ(outcome(check_loaded_log(log)), "TooManyCommands");
}

TEST(ReplayLog, LoadedLogCheckReportsTheFirstBrokenRule) {
    const auto with = [](std::uint16_t schema, std::vector<CommandEnvelope> commands) {
        ReplayLog log = ReplayLog::create(5);
        log.schema = schema;
        log.commands = std::move(commands);
        return log;
    };
    // Each case pairs a log with the first rule it breaks in check_loaded_log's order: a bad
    // schema wins over bad order, and a prologue with sequence 3 followed by sequence 1 reports
    // the order, not the prologue.
    const struct {
        const char* name;
        ReplayLog log;
        const char* expected;
    } cases[] = {
        {"empty", with(1, {}), "ok"},
        {"prologue and commands", with(1, {scenario(0, 100), rate(1), rate(5)}), "ok"},
        {"first entry with any sequence", with(1, {rate(42), rate(43)}), "ok"},
        {"schema 2", with(2, {}), "UnsupportedSchema(2)"},
        {"schema first, before the order", with(0, {rate(9), rate(4)}), "UnsupportedSchema(0)"},
        {"second and third out of order", with(1, {rate(1), rate(9), rate(4)}),
            "SequenceNotIncreasing { previous: 9, next: 4 }"},
        {"the first unordered pair", with(1, {rate(5), rate(5), rate(3), rate(1)}),
            "SequenceNotIncreasing { previous: 5, next: 5 }"},
        {"order before the prologue", with(1, {scenario(3, 10), rate(1)}),
            "SequenceNotIncreasing { previous: 3, next: 1 }"},
        {"prologue with sequence 2", with(1, {scenario(2, 10), rate(3)}), "InvalidScenarioPrologue"},
        {"prologue with source 5", with(1, {scenario(0, 10, CommandSource::Backend)}),
            "InvalidScenarioPrologue"},
        {"prologue too large", with(1, {scenario(0, kMaxScenarioBytes + 1)}), "ScenarioTooLarge"},
        {"a first prologue's size before a later prologue",
            with(1, {scenario(0, kMaxScenarioBytes + 1), scenario(1, 10)}), "ScenarioTooLarge"},
        {"prologue later on", with(1, {rate(0), rate(1), scenario(2, 10)}), "InvalidScenarioPrologue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(check_loaded_log(c.log)), c.expected);
    }
}

TEST(ReplayLog, EveryLogThatPushesBuiltPassesTheCheck) {
    ReplayLog log = ReplayLog::create(99);
    push_scenario_prologue(log, Bytes(300, 1), 1'700'000'000);
    // Sequences 1, 4, 7 .. 199 follow the prologue's 0, so all 67 pushes succeed and the result is
    // a log push itself built.
    for (std::uint64_t s = 1; s < 200; s += 3) ASSERT_TRUE(log.push(rate(s)));
    EXPECT_EQ(log.commands.front().issued_at_tick, 1'700'000'000u);
    EXPECT_EQ(log.commands.front().source, CommandSource::ReplayPrologue);
    EXPECT_EQ(outcome(check_loaded_log(log)), "ok");
}

TEST(ReplayLogDeathTest, APrologueThatCannotOpenTheLogIsABrokenInvariant) {
    // log_of(1) already holds sequence 0, so the prologue's sequence 0 is refused by the sequence
    // rule; the test expects exit code 101 and the fatal message.
    ReplayLog log = log_of(1);
    EXPECT_EXIT(push_scenario_prologue(log, Bytes(10, 1), 0), ::testing::ExitedWithCode(101),
        "scenario replay prologue is valid and bounded");
}

TEST(ReplayLog, SavedFormIsSchemaSeedCountThenEnvelopes) {
    ReplayLog log = ReplayLog::create(5);
    ASSERT_TRUE(log.push({1, 7, CommandSource::Terminal, TransportCommand{TC::SetTimeRate{2}}}));
    // The optional adds a leading 0x01 for present, and a lone 0x00 decodes as absent. The bytes
    // after it match schema 1, seed 5, count 1, then the envelope's sequence 1 and tick 7, one
    // byte each.
    const std::optional<ReplayLog> saved = log;
    const Bytes bytes = core::encode_bytes(saved);
    EXPECT_EQ(bytes, (Bytes{0x01, 0x01, 0x05, 0x01, 0x01, 0x07, 0x00, 0x04, 0x02}));
    const auto back = core::decode<std::optional<ReplayLog>>(bytes);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(**back, log);
    const auto absent = core::decode<std::optional<ReplayLog>>(Bytes{0x00});
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
}

// A log of every kind of entry, prologue first.
ReplayLog varied_log() {
    ReplayLog log = ReplayLog::create(0x5A4F5256414E4501ull);
    push_scenario_prologue(log, Bytes{1, 2, 3, 4, 5}, 600);
    const TC::Form forms[] = {TC::Inspect{{protocol::EntityKind::Ant, 300}},
        TC::SetWeather{protocol::WeatherView::Rain}, TC::PlaceFood{{3, 200}, true}, TC::SetTimeRate{255},
        TC::ObserveWeather{protocol::WeatherView::Rain, -15},
        TC::SetTileRect{{{1, 1}, {9, 9}}, protocol::TileMaterial::Sand}};
    // Sequences 1, 3, 5 .. with issued tick sequence times 100 leave gaps, which the rules allow
    // after the prologue's 0.
    std::uint64_t sequence = 1;
    for (const TC::Form& f : forms) {
        EXPECT_TRUE(log.push({sequence, sequence * 100, CommandSource::Terminal, TransportCommand{f}}));
        sequence += 2;
    }
    return log;
}

TEST(ReplayLog, RoundTripsAndRefusesEveryCut) {
    const ReplayLog log = varied_log();
    const Bytes whole = core::encode_bytes(log);
    const auto back = core::decode<ReplayLog>(whole);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, log);
    EXPECT_EQ(core::encode_bytes(*back), whole);
    // Every strict prefix, from empty to one byte short, must fail with UnexpectedEnd, so no
    // truncation of a saved log decodes as a shorter log.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto part = core::decode<ReplayLog>(std::span(whole.data(), cut));
        ASSERT_FALSE(part);
        EXPECT_EQ(part.error().kind, core::DecodeErrorKind::UnexpectedEnd);
    }
}

TEST(ReplayLog, HostileCountsFailWithoutLargeAllocations) {
    using K = core::DecodeErrorKind;
    // The first count is five 0x80 bytes then 0x20, so 0x20 shifted by 35 bits gives 2^40 with
    // only one entry's bytes behind it, and decoding must fail at the end of input rather than
    // reserve for that count. Nine 0xFF bytes and 0x7F carry 70 bits, past 64. The schema bytes
    // 0x80 0x80 0x04 give 4 shifted by 14, 65536, one past what a uint16 holds.
    const struct {
        const char* name;
        Bytes bytes;
        K error;
    } cases[] = {
        // schema 1, seed 5, 2^40 entries, one entry's worth of bytes.
        {"entry count of 2^40",
            {0x01, 0x05, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0x01, 0x07, 0x00, 0x04, 0x02}, K::UnexpectedEnd},
        {"entry count past 64 bits", {0x01, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
            K::BadVarint},
        {"scenario length past the end", {0x01, 0x05, 0x01, 0x00, 0x00, 0x03, 0x11, 0x80, 0x80, 0x04, 0x00},
            K::UnexpectedEnd},
        {"schema above 65535", {0x80, 0x80, 0x04, 0x05, 0x00}, K::BadVarint},
        {"source 6 in an entry", {0x01, 0x05, 0x01, 0x01, 0x07, 0x06, 0x04, 0x02}, K::DecodingFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto back = core::decode<ReplayLog>(c.bytes);
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error().kind, c.error);
    }
}

TEST(ReplayLog, DecodingChecksOnlyTheForm) {
    // The log breaks the schema, order and prologue rules yet round-trips unchanged, so those
    // rules are enforced only by check_loaded_log, which reports the schema first.
    ReplayLog log = ReplayLog::create(5);
    log.schema = 2;
    log.commands = {rate(9), rate(4), scenario(3, 10)};
    const auto back = core::decode<ReplayLog>(core::encode_bytes(log));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, log);
    EXPECT_EQ(outcome(check_loaded_log(*back)), "UnsupportedSchema(2)");
}

}  // namespace
}  // namespace zorvane::replay
