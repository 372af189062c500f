#include "core/ascii.hpp"

#include <gtest/gtest.h>

namespace zorvane::core {
namespace {

TEST(AsciiLower, FoldsOnlyAsciiCapitals) {
    EXPECT_EQ(ascii_lower("INSPECT Ant-W_1"), "inspect ant-w_1");
    EXPECT_EQ(ascii_lower("@[`{"), "@[`{");  // the neighbours of A to Z and of a to z
    EXPECT_EQ(ascii_lower("\xC3\x89"), "\xC3\x89");
    EXPECT_EQ(ascii_lower(""), "");
    static_assert(ascii_lower('Z') == 'z' && ascii_lower('\xC9') == '\xC9');
}

}  // namespace
}  // namespace zorvane::core
