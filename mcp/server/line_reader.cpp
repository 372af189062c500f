/*
 * Splits a file descriptor's bytes into lines, reading chunk-sized blocks into the reader's buffer
 * and keeping unread bytes across calls through chunk_pos and chunk_len.
 */
#include "mcp/server/line_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace zorvane::mcp {

std::expected<LineStatus, std::string> LineReader::read_line(std::string& line) {
    // One byte past the limit is kept: a CR there is dropped when the LF follows.
    constexpr std::size_t kKeep = kMaxRequestBytes + 1;
    line.clear();
    bool read_any = false;
    bool overflow = false;
    bool newline = false;
    while (!newline) {
        // The buffer is refilled only once every byte in it has been consumed; a later EOF is
        // remembered in at_eof, so read is not called again.
        if (chunk_pos == chunk_len) {
            if (at_eof) break;
            ssize_t n = 0;
            do {
                n = ::read(fd, chunk.data(), chunk.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
            if (n == 0) {
                at_eof = true;
                break;
            }
            chunk_pos = 0;
            chunk_len = static_cast<std::size_t>(n);
        }
        read_any = true;
        const std::string_view available(chunk.data() + chunk_pos, chunk_len - chunk_pos);
        const std::size_t lf = available.find('\n');
        newline = lf != std::string_view::npos;
        const std::string_view piece = available.substr(0, newline ? lf + 1 : available.size());
        const std::string_view content = newline ? piece.substr(0, lf) : piece;
        // Appends never exceed room, so this never underflows: for a line of limit + 3 bytes,
        // limit + 1 are kept, overflow is set, and the rest is skipped up to the LF.
        const std::size_t room = kKeep - line.size();
        line.append(content.substr(0, std::min(room, content.size())));
        if (content.size() > room) overflow = true;
        chunk_pos += piece.size();
    }
    // read_any stays false only when EOF comes before any byte, so a lone "\n" still returns an
    // empty Line.
    if (!read_any) return LineStatus::EndOfInput;
    if (overflow) return LineStatus::TooLong;
    // A CR is dropped only when an LF ended the line; a CR before EOF stays.
    if (newline && !line.empty() && line.back() == '\r') line.pop_back();
    // limit bytes plus CR LF are limit + 1 bytes with the CR, limit after the pop, so Line; limit
    // bytes plus a CR at EOF stay limit + 1, so TooLong.
    return line.size() > kMaxRequestBytes ? LineStatus::TooLong : LineStatus::Line;
}

}  // namespace zorvane::mcp
