/*
 * Tests LineReader against temporary files. read_all drives read_line to the end of input or the
 * first error and turns each result into a Read string, so a whole run compares as one vector. The
 * cases cover line endings, lone and repeated CRs, NUL and invalid UTF-8 bytes, the one-mebibyte
 * bound with a CR at its edge, the memory held for an overlong line, and a read error's text.
 */
#include "mcp/server/line_reader.hpp"

#include "mcp/testing/temp_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <vector>

namespace zorvane::mcp {
namespace {

struct Read {
    std::string outcome;  // "line:<text>", "too long", "end" or "error:<text>"
    bool operator==(const Read&) const = default;
};

// Lets gtest print Read values in failure messages.
std::ostream& operator<<(std::ostream& os, const Read& r) { return os << r.outcome; }

// The last entry is always "end" or "error:…", since either one ends the run.
[[nodiscard]] std::vector<Read> read_all(const std::string& input) {
    TempFile file(input);
    // Each call builds a fresh reader, so buffer positions and the EOF flag never carry over
    // between cases.
    LineReader reader{.fd = file.fd()};
    std::vector<Read> out;
    std::string line;
    for (;;) {
        // The same string is reused; read_line clears it before each line.
        const auto status = reader.read_line(line);
        if (!status) {
            out.push_back({"error:" + status.error()});
            return out;
        }
        switch (*status) {
            case LineStatus::Line:
                out.push_back({"line:" + line});
                break;
            // A TooLong line's bytes are not recorded, since they hold no request.
            case LineStatus::TooLong:
                out.push_back({"too long"});
                break;
            case LineStatus::EndOfInput:
                out.push_back({"end"});
                return out;
        }
    }
}

TEST(LineReader, SplitsLinesAndStripsOneLineEnding) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<Read> expected;
    };
    const Case kCases[] = {
        {"nothing at all", "", {{"end"}}},
        {"two lines", "a\nb\n", {{"line:a"}, {"line:b"}, {"end"}}},
        {"last line without newline", "a\nb", {{"line:a"}, {"line:b"}, {"end"}}},
        {"CRLF loses both", "a\r\n", {{"line:a"}, {"end"}}},
        {"only one CR is stripped", "a\r\r\n", {{"line:a\r"}, {"end"}}},
        {"CR without LF stays", "a\rb\n", {{"line:a\rb"}, {"end"}}},
        {"CR at the end of input stays", "a\r", {{"line:a\r"}, {"end"}}},
        {"empty lines are lines", "\n\r\n", {{"line:"}, {"line:"}, {"end"}}},
        {"NUL is a valid byte", std::string("a\0b\n", 4), {{std::string("line:a\0b", 8)}, {"end"}}},
        // Bytes that are not UTF-8 are the JSON reader's to refuse; the lines around them stay.
        {"bad UTF-8 is a line like any other", "ok\n\xC3\x28\nnext\n",
            {{"line:ok"}, {"line:\xC3\x28"}, {"line:next"}, {"end"}}},
        {"sequence cut by the newline", "\xE2\x82\nnext\n", {{"line:\xE2\x82"}, {"line:next"}, {"end"}}},
        {"sequence cut by the end", "\xE2\x82", {{"line:\xE2\x82"}, {"end"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(c.input), c.expected);
    }
}

TEST(LineReader, BoundsLinesAtOneMebibyte) {
    const std::string exact(kMaxRequestBytes, 'x');
    const std::string over(kMaxRequestBytes + 1, 'x');
    struct Case {
        const char* name;
        std::string input;
        std::vector<Read> expected;
    };
    const Case kCases[] = {
        {"exactly the limit", exact + "\nz\n", {{"line:" + exact}, {"line:z"}, {"end"}}},
        {"exactly the limit with CRLF", exact + "\r\nz\n", {{"line:" + exact}, {"line:z"}, {"end"}}},
        {"exactly the limit at end of input", exact, {{"line:" + exact}, {"end"}}},
        {"one byte more", over + "\nz\n", {{"too long"}, {"line:z"}, {"end"}}},
        {"limit plus a CR that ends the input", exact + "\r", {{"too long"}, {"end"}}},
        {"limit plus two CRs", exact + "\r\r\n", {{"too long"}, {"end"}}},
        {"far over the limit", std::string(5 * kMaxRequestBytes, 'y') + "\nz\n",
            {{"too long"}, {"line:z"}, {"end"}}},
        {"bad UTF-8 in the discarded part", over + "\xFF\nz\n", {{"too long"}, {"line:z"}, {"end"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(c.input), c.expected);
    }
}

// Eight mebibytes in one line: the capacity bound shows the string never grew to hold it.
TEST(LineReader, NeverHoldsMoreThanTheLimitOfALongLine) {
    TempFile file(std::string(8 * kMaxRequestBytes, 'y') + "\n");
    LineReader reader{.fd = file.fd()};
    std::string line;
    ASSERT_EQ(reader.read_line(line).value(), LineStatus::TooLong);
    EXPECT_LE(line.size(), kMaxRequestBytes + 1);
    EXPECT_LT(line.capacity(), 2 * kMaxRequestBytes + 64);
}

// read() on a directory descriptor fails, and the strerror text of that failure becomes the error.
TEST(LineReader, ReportsReadErrorsWithTheSystemText) {
    const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    LineReader reader{.fd = dir};
    std::string line;
    const auto status = reader.read_line(line);
    ::close(dir);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "Is a directory");
}

}  // namespace
}  // namespace zorvane::mcp
