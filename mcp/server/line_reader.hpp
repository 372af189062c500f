#pragma once
// Reads request lines from a file descriptor in bounded chunks.
//   LineReader in{0};  std::string line;  auto status = in.read_line(line);
// A line is never held beyond kMaxRequestBytes plus one byte (a CR that may turn out
// to precede the LF): longer lines are discarded up to their newline, so a client that
// never sends a newline cannot exhaust memory. Lines are bytes: whether they are UTF-8
// is the JSON reader's to say, so a bad byte costs its own line and never the next.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace zorvane::mcp {

inline constexpr std::size_t kMaxRequestBytes = 1'048'576;

enum class LineStatus : unsigned char {
    Line,        // `line` holds the request, without its LF and one CR before it
    TooLong,     // the request was longer than kMaxRequestBytes; `line` holds no request
    EndOfInput,  // nothing was left to read
};

struct LineReader {
    int fd = 0;
    std::vector<char> chunk = std::vector<char>(64 * 1024);
    std::size_t chunk_pos = 0;
    std::size_t chunk_len = 0;
    bool at_eof = false;

    // The error is the operating system's text.
    [[nodiscard]] std::expected<LineStatus, std::string> read_line(std::string& line);
};

}  // namespace zorvane::mcp
