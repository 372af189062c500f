/*
 * Unit tests for the argument readers. The first test checks that bounded_u64 uses its fallback
 * only for an absent member, keeps an explicit 0 and the 10000 limit, and rejects null. The second
 * runs a table of member texts through seed_value and maps each result to its number or a fault
 * label. It then checks the wording seed_string_fault_text builds for the two string faults.
 */
#include "mcp/server/arguments.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zorvane::mcp {
namespace {

using app::Json;

TEST(ToolArguments, BoundedCountTakesTheDefaultOnlyWhenAbsent) {
    const Json none = Json::object();
    EXPECT_EQ(bounded_u64(none, "ticks", 1).value(), 1u);
    // An explicit 0 is returned even though the fallback is 1; exact_ticks is the reader that
    // refuses 0, not bounded_u64.
    EXPECT_EQ(bounded_u64(app::parse_json(R"({"ticks":0})").value(), "ticks", 1).value(), 0u);
    EXPECT_EQ(bounded_u64(app::parse_json(R"({"ticks":10000})").value(), "ticks", 1).value(), 10000u);
    EXPECT_EQ(bounded_u64(app::parse_json(R"({"max_ants":null})").value(), "max_ants", 64).error(),
        "max_ants must be a non-negative integer");
}

TEST(ToolArguments, ASeedIsAnUnsignedIntegerOrItsDecimalDigits) {
    struct Case {
        const char* name;
        const char* value;  // the member's JSON text; "" for an absent member
        std::string expected;
    };
    // Rows fall into three groups: accepted values, values that are no seed at all, and strings
    // with anything but digits or with a value past the u64 maximum. The integer
    // 18446744073709551616 is not an unsigned integer to the reader, so it lands in NotASeed. The
    // same digits as a string reach from_chars and give TooLarge.
    const Case kCases[] = {
        {"an integer", "6507510516989969665", "6507510516989969665"},
        {"the same as a string", R"("6507510516989969665")", "6507510516989969665"},
        {"zero as a string", R"("0")", "0"},
        {"the largest u64 as a string", R"("18446744073709551615")", "18446744073709551615"},
        {"leading zeros name the same number", R"("007")", "7"},
        {"absent", "", "not a seed"},
        {"negative", "-1", "not a seed"},
        {"integral fraction", "7.0", "not a seed"},
        {"exponent", "1e3", "not a seed"},
        {"past u64 as a number", "18446744073709551616", "not a seed"},
        {"null", "null", "not a seed"},
        {"true", "true", "not a seed"},
        {"an array of digits", R"(["7"])", "not a seed"},
        {"empty string", R"("")", "not digits"},
        {"a minus sign", R"("-1")", "not digits"},
        {"a plus sign", R"("+7")", "not digits"},
        {"a space before", R"(" 7")", "not digits"},
        {"a space after", R"("7 ")", "not digits"},
        {"a fraction", R"("7.0")", "not digits"},
        {"an exponent", R"("7e3")", "not digits"},
        {"hexadecimal", R"("0x10")", "not digits"},
        {"digits of another script", R"("\u0667")", "not digits"},
        {"a NUL after the digits", R"("7\u0000")", "not digits"},
        {"one past the largest u64", R"("18446744073709551616")", "too large"},
        {"far past u64", R"("99999999999999999999999999")", "too large"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // An empty value leaves the braces empty, giving {}, so the member is absent. Otherwise
        // the text becomes, for example, {"seed":"007"}.
        const Json arguments =
            app::parse_json(std::string("{") + (*c.value ? R"("seed":)" + std::string(c.value) : "") + "}")
                .value();
        const auto seed = seed_value(argument(arguments, "seed"));
        std::string outcome;
        if (seed) {
            outcome = std::to_string(*seed);
        } else {
            // The switch has no default. A SeedFault enumerator added without a label here leaves
            // outcome empty, and that row then fails.
            switch (seed.error()) {
                case SeedFault::NotASeed:
                    outcome = "not a seed";
                    break;
                case SeedFault::NotDigits:
                    outcome = "not digits";
                    break;
                case SeedFault::TooLarge:
                    outcome = "too large";
                    break;
            }
        }
        EXPECT_EQ(outcome, c.expected);
    }
    // Fault texts use the key exactly as passed, spaces included, as "rival seed" shows.
    EXPECT_EQ(seed_string_fault_text(SeedFault::NotDigits, "world_seed"),
        "world_seed given as a string must be one or more decimal digits and nothing else");
    EXPECT_EQ(seed_string_fault_text(SeedFault::TooLarge, "rival seed"),
        "rival seed given as a string must not exceed 18446744073709551615");
}

}  // namespace
}  // namespace zorvane::mcp
