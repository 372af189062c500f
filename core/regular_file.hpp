#pragma once
// Reads a whole file only when it is a regular file no larger than a limit, so that a
// FIFO, a device or a huge file named like a data file can neither hang nor swamp us.
//   auto bytes = core::read_regular_file(path, 16 * 1024 * 1024);
// Links are followed. The file is opened once, without blocking, and the opened file is
// the one checked and read, so nothing can be swapped in between.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zorvane::core {

enum class FileReadErrorKind : std::uint8_t {
    NotRegularFile,  // a directory, FIFO, socket or device
    TooLarge,        // more bytes than the limit
    Io,              // opening or reading failed; the system error is kept
};

struct FileReadError {
    FileReadErrorKind kind = FileReadErrorKind::Io;
    int system_error = 0;  // errno for Io, else 0
    std::string text;      // the description shown to a user
};

// At most limit + 1 bytes are ever read, so a file that grows while being read is
// refused as too large rather than read without bound.
[[nodiscard]] std::expected<std::string, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::uint64_t limit);

}  // namespace zorvane::core
