/*
 * Checks DormantColony's encoding. A full value must encode to one exact byte sequence and read
 * back equal, as must a bare value with an empty label, no founder lineage and an empty record.
 * Each malformed input must fail with the reader's own error kind: a bad label, optional tag, bool
 * or varint, and a record count beyond the bytes left.
 */
#include "app/runner/dormant_colony.hpp"

#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::app::runner {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DormantColony, EncodesItsFieldsInOrderAndReadsThemBack) {
    // The values follow the member order: colony id 300, seed 5, label "Ab", founder lineage 7,
    // introduced, then a two-byte record.
    const DormantColony c{300, 5, "Ab", 7, true, Bytes{0xDE, 0xAD}};
    const Bytes bytes = core::encode_bytes(c);
    EXPECT_EQ(bytes, (Bytes{0xAC, 0x02, 0x05, 0x02, 'A', 'b', 0x01, 0x07, 0x01, 0x02, 0xDE, 0xAD}));
    EXPECT_EQ(core::decode<DormantColony>(bytes).value(), c);
    const DormantColony bare{1, 0, "", std::nullopt, false, {}};
    EXPECT_EQ(core::decode<DormantColony>(core::encode_bytes(bare)).value(), bare);
}

TEST(DormantColony, MalformedRecordsAreRefusedWithTheReadersError) {
    struct Case {
        const char* name;
        Bytes bytes;
        core::DecodeErrorKind expected;
    };
    const Case cases[] = {
        {"a label that is no UTF-8", {0x01, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00},
            core::DecodeErrorKind::BadUtf8},
        {"a founder tag of 2", {0x01, 0x00, 0x00, 0x02, 0x00, 0x00}, core::DecodeErrorKind::BadOptionalTag},
        {"an introduced byte of 2", {0x01, 0x00, 0x00, 0x00, 0x02, 0x00}, core::DecodeErrorKind::BadBool},
        {"a colony id past 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00},
            core::DecodeErrorKind::BadVarint},
        {"a record of 2^40 bytes", {0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20, 0x00},
            core::DecodeErrorKind::UnexpectedEnd},
        {"a record one byte short", {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00},
            core::DecodeErrorKind::UnexpectedEnd},
    };
    // SCOPED_TRACE puts the case's name into any failure message; ASSERT_FALSE ends the test
    // before error() could be read from a successful result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = core::decode<DormantColony>(c.bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, c.expected);
    }
}

}  // namespace
}  // namespace zorvane::app::runner
