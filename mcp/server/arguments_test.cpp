#include "mcp/server/arguments.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zorvane::mcp {
namespace {

using app::Json;

TEST(ToolArguments, BoundedCountTakesTheDefaultOnlyWhenAbsent) {
    const Json none = Json::object();
    EXPECT_EQ(bounded_u64(none, "ticks", 1).value(), 1u);
    EXPECT_EQ(bounded_u64(app::parse_json(R"({"ticks":0})").value(), "ticks", 1).value(), 0u);
    EXPECT_EQ(bounded_u64(app::parse_json(R"({"ticks":10000})").value(), "ticks", 1).value(), 10000u);
    EXPECT_EQ(bounded_u64(app::parse_json(R"({"max_ants":null})").value(), "max_ants", 64).error(),
        "max_ants must be a non-negative integer");
}

}  // namespace
}  // namespace zorvane::mcp
