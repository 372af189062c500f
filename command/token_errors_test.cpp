/*
 * Checks that the shared token errors take their spans from the index, and that ensure_end accepts
 * only an index at or past the end.
 */
#include "command/token_errors.hpp"

#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>

namespace zorvane::command {
namespace {

using test::err;

TEST(SharedErrors, SpansFollowTheIndex) {
    const auto tokens = lex("watch ant");
    ASSERT_TRUE(tokens);
    EXPECT_EQ(missing(*tokens, 2, {"<id>"}, "watch ant 1:0"),
        err(ParseErrorKind::MissingArgument, 9, 9, "an argument is required", {"<id>"}, "watch ant 1:0"));
    EXPECT_EQ(missing(*tokens, 1, {"x"}, "e"),
        err(ParseErrorKind::MissingArgument, 6, 9, "an argument is required", {"x"}, "e"));
    // An index far past the end is clamped to the same empty span at byte 9 as index 2.
    EXPECT_EQ(unexpected_argument(*tokens, 7, "e"),
        err(ParseErrorKind::UnexpectedArgument, 9, 9, "remove the unexpected trailing argument", {}, "e"));
    EXPECT_EQ(span_of(std::span<const Token>{}, 3), (ByteSpan{0, 0}));

    const auto three = lex("a b c");
    ASSERT_TRUE(three);
    EXPECT_EQ(ensure_end(*three, 3, "e"), std::nullopt);
    EXPECT_EQ(ensure_end(*three, 4, "e"), std::nullopt);
    // Index 2 is the third token, "c" at bytes [4, 5), which is left over.
    EXPECT_EQ(ensure_end(*three, 2, "e"),
        err(ParseErrorKind::UnexpectedArgument, 4, 5, "remove the unexpected trailing argument", {}, "e"));
}

}  // namespace
}  // namespace zorvane::command
