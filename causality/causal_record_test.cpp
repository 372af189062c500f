/*
 * Pins the compact encoding of CausalRecord, Factor and AuditValue to exact bytes and checks that
 * a full record round-trips bit for bit. It also checks that the decoder refuses out-of-range
 * enumerations, bad tags, bad text and every truncation. Further tests cover outcome names,
 * component debug text, UTF-8 repair and is_encodable. The offsets in the refusal cases point into
 * kDeathWithComponentBytes, so changing the records behind the byte fixtures means recomputing
 * both the fixtures and those offsets.
 */
#include "causality/causal_record.hpp"

#include "causality/testing/records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zorvane::causality {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The baseline record: its vectors are empty, recorded_at is absent, and "x" is its only text.
CausalRecord death_of_ant_7() {
    CausalRecord r;
    r.id = CausalId{1};
    r.tick = 300;
    r.subject = test::ant(7);
    r.outcome = Outcome::Death;
    r.confidence = 1.0f;
    r.origin = AuditOrigin::Simulation;
    r.stage = AuditStage::Observed;
    r.severity = AuditSeverity::Information;
    r.retention = RetentionClass::Durable;
    r.code = "x";
    return r;
}

// The same record with one component Command(5) and one field b = true.
CausalRecord death_with_component_and_field() {
    CausalRecord r = death_of_ant_7();
    r.components = {command_component(5)};
    r.fields = {{"b", AuditValue::boolean(true)}};
    return r;
}

// Both fixtures depend on visit_fields' member order and on each member's encoding; reordering or
// changing either breaks them.
const Bytes kDeathBytes{0x01, 0xAC, 0x02, 0x00, 0x07, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
    0x01, 0x08, 0x02, 0x00, 0x01, 0x78, 0x00, 0x00};
const Bytes kDeathWithComponentBytes{0x01, 0xAC, 0x02, 0x00, 0x07, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x01, 0x00, 0x05, 0x01, 0x08, 0x02, 0x00, 0x01, 0x78, 0x01, 0x01, 0x62, 0x00, 0x01, 0x00};

TEST(CausalRecordEncoding, WritesTheMembersInDeclaredOrder) {
    EXPECT_EQ(core::encode_bytes(death_of_ant_7()), kDeathBytes);
    EXPECT_EQ(core::encode_bytes(death_with_component_and_field()), kDeathWithComponentBytes);
    EXPECT_EQ(kDeathBytes.size(), kMinEncodedRecordBytes + 2);  // the code "x" and the varint of tick 300
}

// A present reference writes a tag and the float, while an absent one writes only the tag, so the
// second encoding is 4 bytes shorter (11 against 15).
TEST(CausalRecordEncoding, FactorsWriteTheirReferenceAsAnOption) {
    EXPECT_EQ(core::encode_bytes(Factor{"e", 0.5f, 0.25f, 1.0f}),
        (Bytes{0x01, 0x65, 0x00, 0x00, 0x00, 0x3F, 0x01, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(core::encode_bytes(Factor{"e", 0.5f, std::nullopt, 1.0f}),
        (Bytes{0x01, 0x65, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x80, 0x3F}));
}

TEST(CausalRecordEncoding, FieldValuesWriteTheirVariantThenTheValue) {
    struct Case {
        const char* name;
        AuditValue value;
        Bytes bytes;
    };
    // The first byte of each case is the AuditValue alternative's index. Zigzag maps n ≥ 0 to 2n
    // and n < 0 to −2n−1, so −1 becomes 1 and 1 becomes 2.
    const Case cases[] = {
        {"bool", AuditValue::boolean(true), {0x00, 0x01}},
        {"i64 minus one zigzags to one", AuditValue::i64(-1), {0x01, 0x01}},
        {"i64 one zigzags to two", AuditValue::i64(1), {0x01, 0x02}},
        {"u64 varint", AuditValue::u64(300), {0x02, 0xAC, 0x02}},
        {"f64 little-endian", AuditValue::f64(1.0), {0x03, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"text", AuditValue::text("hi"), {0x04, 0x02, 0x68, 0x69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::encode_bytes(c.value), c.bytes);
        const auto back = core::decode<AuditValue>(c.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.value);
    }
}

// The NaN payloads and the −0.0 weight cannot be checked with operator== (NaN is unequal to
// itself, and −0.0 equals 0.0), so the test re-encodes the result and compares bytes. The causes
// and components are deliberately out of order: decoding keeps them as read.
TEST(CausalRecordEncoding, EveryMemberRoundTripsBitForBit) {
    CausalRecord r = death_of_ant_7();
    r.id = CausalId{std::numeric_limits<std::uint64_t>::max()};
    r.factors = {
        {"energy", std::bit_cast<float>(0x7FC00001u), 0.3f, -0.0f}, {"e", 1e30f, std::nullopt, 0.5f}};
    r.causes = {CausalId{3}, CausalId{1}};
    r.confidence = std::bit_cast<float>(0xFFC00000u);
    r.related = {test::tile(786'442), {EntityKind::Predator, 9}};
    r.components = {command_component(12), subsystem_component("simulation"), surface_component("map"),
        ui_control_component("ok \"button\"")};
    r.fields = {{"flag", AuditValue::boolean(false)}, {"delta", AuditValue::i64(-5)},
        {"count", AuditValue::u64(1ull << 63)}, {"ratio", AuditValue::f64(-2.5)},
        {"slot", AuditValue::text("autosave é")}};
    r.recorded_at = 1'700'000'000'000ull;
    const Bytes bytes = core::encode_bytes(r);
    const auto back = core::decode<CausalRecord>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(core::encode_bytes(*back), bytes);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back->factors[0].value), 0x7FC00001u);
    EXPECT_EQ(back->components, r.components);
    EXPECT_EQ(back->fields, r.fields);
}

// Each case overwrites one byte of the fixture, which the first assertion shows decodes when
// intact. A refusal therefore comes from that byte alone. The loop then checks every proper
// prefix, from empty up to one byte short.
TEST(CausalRecordEncoding, DecoderRefusesUnknownVariantsBadTagsAndBadText) {
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"entity kind 6", 3, 0x06},
        {"outcome 54", 5, 0x36},
        {"component 4", 14, 0x04},
        {"origin 7", 16, 0x07},
        {"stage 9", 17, 0x09},
        {"severity 6", 18, 0x06},
        {"retention 3", 19, 0x03},
        {"text not UTF-8", 21, 0xFF},
        {"field value 5", 25, 0x05},
        {"bool byte 2", 26, 0x02},
        {"option tag 2", 27, 0x02},
    };
    ASSERT_TRUE(core::decode<CausalRecord>(kDeathWithComponentBytes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = kDeathWithComponentBytes;
        bytes[c.at] = c.byte;
        EXPECT_FALSE(core::decode<CausalRecord>(bytes));
    }
    for (std::size_t cut = 0; cut < kDeathWithComponentBytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes prefix(kDeathWithComponentBytes.begin(), kDeathWithComponentBytes.begin() + cut);
        EXPECT_FALSE(core::decode<CausalRecord>(prefix));
    }
}

TEST(CausalRecordNames, OutcomesPrintTheirVariantNames) {
    // Keeps name() in bounds, since it indexes kOutcomeNames by the enumeration's value.
    EXPECT_EQ(kOutcomeNames.size(), enum_variant_count(Outcome{}));
    EXPECT_EQ(name(Outcome::Action), "Action");
    EXPECT_EQ(name(Outcome::Death), "Death");
    EXPECT_EQ(name(Outcome::WaterDiscovered), "WaterDiscovered");
    EXPECT_EQ(name(Outcome::ItemClaimChanged), "ItemClaimChanged");
    for (std::string_view n : kOutcomeNames) {
        EXPECT_FALSE(n.empty());
        EXPECT_EQ(n.find(' '), std::string_view::npos) << n;
    }
    EXPECT_TRUE(is_internal(Outcome::FrameSample));
    EXPECT_FALSE(is_internal(Outcome::Action));
    EXPECT_FALSE(is_internal(Outcome::CommandApplied));
}

TEST(AuditComponentText, QuotesAndEscapesPayloads) {
    struct Case {
        const char* name;
        AuditComponent component;
        std::string text;
    };
    // Covers the escaping rules: a combining mark is escaped while its base letter is not,
    // printable non-ASCII text stays raw, and code points are written without leading zeros.
    const Case cases[] = {
        {"command number in decimal", command_component(10), "Command(10)"},
        {"subsystem", subsystem_component("simulation"), "Subsystem(\"simulation\")"},
        {"surface", surface_component(""), "Surface(\"\")"},
        {"quote and backslash", ui_control_component("a\"b\\"), "UiControl(\"a\\\"b\\\\\")"},
        {"named controls", ui_control_component(std::string("\t\r\n\0", 4)), "UiControl(\"\\t\\r\\n\\0\")"},
        {"other controls as code points", ui_control_component("\x01\x7F"), "UiControl(\"\\u{1}\\u{7f}\")"},
        {"combining mark", ui_control_component("e\xCC\x81"), "UiControl(\"e\\u{301}\")"},
        {"printable non-ASCII stands", ui_control_component("\xC3\xA9t\xC3\xA9"),
            "UiControl(\"\xC3\xA9t\xC3\xA9\")"},
        {"byte-order mark", ui_control_component("\xEF\xBB\xBF"), "UiControl(\"\\u{feff}\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(debug_text(c.component), c.text);
    }
}

TEST(Utf8Repair, ReplacesEachStrayByteAndKeepsValidText) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // A truncated or refused sequence yields one replacement per byte, because only the lead byte
    // is skipped and the bytes after it are then stray as well.
    const Case cases[] = {
        {"valid stays", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
        {"truncated sequence", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.in;
        replace_invalid_utf8(s);
        EXPECT_EQ(s, c.out);
    }
}

// Each bad record differs from the baseline in one member: field text, outcome value one past the
// last, or a related entity kind the decoder also refuses.
TEST(CausalRecordEncodability, RefusesRecordsThatWouldNotReadBack) {
    EXPECT_TRUE(is_encodable(death_of_ant_7()));
    CausalRecord bad_text = death_of_ant_7();
    bad_text.fields = {{"slot", AuditValue::text("\xFF")}};
    EXPECT_FALSE(is_encodable(bad_text));
    CausalRecord bad_outcome = death_of_ant_7();
    bad_outcome.outcome = static_cast<Outcome>(54);
    EXPECT_FALSE(is_encodable(bad_outcome));
    CausalRecord bad_kind = death_of_ant_7();
    bad_kind.related = {{static_cast<EntityKind>(6), 1}};
    EXPECT_FALSE(is_encodable(bad_kind));
}

}  // namespace
}  // namespace zorvane::causality
