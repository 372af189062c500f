/*
 * Pins the id conventions of the reference helpers to worked numbers, and checks the bytes the
 * core encoder writes for EntityRef and TilePos and which ones it refuses.
 */
#include "protocol/entity_ref.hpp"

#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorvane::protocol {
namespace {

TEST(EntityRef, IdConventionNamesTilesAndAnts) {
    TilePos t;
    // 786442 = 10 + 65536 × 12, so x is the remainder and y the quotient.
    ASSERT_TRUE(tile_of(786'442, t));
    EXPECT_EQ(t, (TilePos{10, 12}));
    EXPECT_EQ(tile_ref({10, 12}), (EntityRef{EntityKind::Tile, 786'442}));
    // 4294967303 = (1 << 32) + 7, so index 7 is the low word and generation 1 the high word.
    EXPECT_EQ(ant_id_of(4'294'967'303ull), (AntId{7, 1}));
    EXPECT_EQ(ant_ref({7, 1}).id, 4'294'967'303ull);
    EXPECT_EQ(item_id(ItemFamily::Corpse, 5), 0x2000'0005u);
}

TEST(EntityRef, EncodesKindThenIdAndRefusesUnknownKinds) {
    const std::vector<std::uint8_t> bytes = core::encode_bytes(EntityRef{EntityKind::Tile, 300});
    // Kind byte 3 comes first, then 300 as a varint: 0xAC carries the low seven bits, 44, with the
    // continuation bit set, and 0x02 carries 300 >> 7.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x03, 0xAC, 0x02}));
    const auto back = core::decode<EntityRef>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (EntityRef{EntityKind::Tile, 300}));
    const std::vector<std::uint8_t> bad{0x06, 0x01};
    EXPECT_FALSE(core::decode<EntityRef>(bad));
}

TEST(EntityRef, TilePositionRefusesOverlongAndOversizeVarints) {
    const std::vector<std::uint8_t> ok{0xFF, 0xFF, 0x03, 0x00};
    EXPECT_TRUE(core::decode<TilePos>(ok));
    // 0xFF 0xFF 0x03 above reads 65535, the largest x; a 0x04 in the third byte gives 65536, which
    // does not fit 16 bits.
    const std::vector<std::uint8_t> too_big{0x80, 0x80, 0x04, 0x00};
    EXPECT_FALSE(core::decode<TilePos>(too_big));
    const std::vector<std::uint8_t> too_long{0x80, 0x80, 0x80, 0x00, 0x00};
    EXPECT_FALSE(core::decode<TilePos>(too_long));
}

}  // namespace
}  // namespace zorvane::protocol
