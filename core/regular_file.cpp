/*
 * Reads a file through a single descriptor. It opens without blocking, retrying on EINTR, then
 * fstats that same descriptor to refuse non-regular or oversized files. It reads into a buffer
 * grown to at most limit + 1 bytes, so a file that grows during the read is caught. Every failure
 * returns a FileReadError value, and Descriptor closes the file on each return.
 */
#include "core/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zorvane::core {
namespace {

[[nodiscard]] FileReadError io_error(int error) {
    // The text is the system's message for the errno, for example "No such file or directory" for
    // ENOENT.
    return FileReadError{FileReadErrorKind::Io, error, std::generic_category().message(error)};
}

// Closes the descriptor on every path out of the reader.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<std::string, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::uint64_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    Descriptor file;
    do {
        file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) return std::unexpected(io_error(errno));

    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(io_error(errno));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(FileReadError{FileReadErrorKind::NotRegularFile, 0, "not a regular file"});
    }
    const std::string too_large = "file is larger than the limit of " + std::to_string(limit) + " bytes";
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    if (size > limit) return std::unexpected(FileReadError{FileReadErrorKind::TooLarge, 0, too_large});

    // The size is only a hint: the file may change while it is read.
    const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
    std::string bytes;
    // One byte past the reported size lets the next read return 0 at end of file without a resize:
    // size 10 and limit 100 give an 11-byte buffer, 10 bytes read, then end of file.
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, cap)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Reaching cap means at least limit + 1 bytes came in: with limit 10 and a file grown
            // to 20 bytes, filled stops at 11 and is refused below.
            if (filled >= cap) break;
            // Doubling with a floor of 4096 lets a file that reports size 0 but holds data still
            // be read in a few steps.
            const std::uint64_t grown =
                std::min<std::uint64_t>(cap, std::max<std::uint64_t>(filled * 2, 4096));
            bytes.resize(static_cast<std::size_t>(grown));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error(errno));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > limit) return std::unexpected(FileReadError{FileReadErrorKind::TooLarge, 0, too_large});
    bytes.resize(filled);
    return bytes;
}

}  // namespace zorvane::core
