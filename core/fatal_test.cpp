/*
 * Runs fatal in a death test and checks that its message reaches stderr and the process exits with
 * status 101.
 */
#include "core/fatal.hpp"

#include <gtest/gtest.h>

namespace zorvane::core {
namespace {

TEST(FatalDeathTest, PrintsMessageAndExitsWith101) {
    EXPECT_EXIT(fatal("ants table column shorter than table"), ::testing::ExitedWithCode(101),
        "ants table column shorter than table");
}

}  // namespace
}  // namespace zorvane::core
