#pragma once
// Table-driven parse tests: a line and either the command it gives or the full error it raises.
//   expect_parse_cases(kCases);  // each case traced by name
// Every accepted line is also held to its canonical text, which must parse back to the same command
// once the settings value is lower-cased and numbers are rounded to three decimals (`canonical_form`).
#include "command/command.hpp"
#include "command/format.hpp"
#include "command/parse.hpp"
#include "command/parse_error.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvane::command {

inline void PrintTo(const ParseError& e, std::ostream* os) {
    *os << name(e.kind) << " [" << e.start << ", " << e.end << ") \"" << e.message << "\" candidates {";
    for (std::size_t i = 0; i < e.candidates.size(); ++i)
        *os << (i ? ", " : "") << '"' << e.candidates[i] << '"';
    *os << "} example \"" << e.example << '"';
}

inline void PrintTo(const Command& c, std::ostream* os) {
    *os << "Command::" << kCommandFormNames[c.form.index()];
}

namespace test {

struct ParseCase {
    std::string_view name;
    std::string line;
    std::variant<Command, ParseError> expected;
    // The command is its own canonical form; false where canonical text folds the case of a value.
    bool exact_round_trip = true;
};

[[nodiscard]] inline ParseError err(ParseErrorKind kind, std::size_t start, std::size_t end,
    std::string_view message, std::initializer_list<std::string_view> candidates, std::string_view example) {
    return make_parse_error(kind, {start, end}, message, candidates, example);
}

[[nodiscard]] inline Target entity(TargetKind kind, std::string id) {
    return Target{Target::Entity{kind, std::move(id)}};
}
[[nodiscard]] inline Target tile(std::uint16_t x, std::uint16_t y) { return Target{Target::Tile{x, y}}; }
[[nodiscard]] inline Target word(std::string text) { return Target{Target::Word{std::move(text)}}; }

inline void expect_parse(const ParseCase& c) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.line);
    const auto got = parse(c.line);
    if (const auto* want = std::get_if<Command>(&c.expected)) {
        if (!got) {
            ADD_FAILURE() << "refused: " << ::testing::PrintToString(got.error());
            return;
        }
        EXPECT_EQ(*got, *want);
        // Every accepted line has a canonical text that parses back to its canonical form and is its
        // own canonical text.
        const std::string canonical = format(*got);
        const auto again = parse(canonical);
        if (!again) {
            ADD_FAILURE() << "canonical `" << canonical
                          << "` refused: " << ::testing::PrintToString(again.error());
            return;
        }
        EXPECT_EQ(*again, canonical_form(*got)) << "canonical `" << canonical << '`';
        if (c.exact_round_trip) {
            EXPECT_EQ(*again, *got) << "canonical `" << canonical << '`';
        } else {
            EXPECT_NE(canonical_form(*got), *got) << "canonical `" << canonical << '`';
        }
        EXPECT_EQ(format(*again), canonical);
    } else {
        if (got) {
            ADD_FAILURE() << "accepted as " << ::testing::PrintToString(*got);
            return;
        }
        EXPECT_EQ(got.error(), std::get<ParseError>(c.expected));
    }
}

inline void expect_parse_cases(std::span<const ParseCase> cases) {
    for (const ParseCase& c : cases) expect_parse(c);
}

}  // namespace test
}  // namespace zorvane::command
