#include "core/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zorvane::core {
namespace {

[[nodiscard]] std::string system_text(int error) { return std::generic_category().message(error); }

// Closes the descriptor on every path out, unless it was closed on purpose first.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // The close whose failure matters: a deferred write error can surface only here.
    [[nodiscard]] int close_now() {
        const int result = ::close(std::exchange(fd, -1));
        // Linux releases the descriptor even when close is interrupted; nothing is lost.
        return result != 0 && errno != EINTR ? errno : 0;
    }
};

[[nodiscard]] std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

[[nodiscard]] int sync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

[[nodiscard]] std::expected<void, std::string> write_temporary(
    const std::filesystem::path& path, std::string_view bytes) {
    // No O_TRUNC before the checks: a planted hard link's other name must keep its bytes.
    // O_NONBLOCK keeps a FIFO planted here from blocking the open until a reader comes.
    Descriptor file;
    do {
        file.fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) return std::unexpected(system_text(errno));

    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(system_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("temporary file is not a regular file"));
    if (info.st_nlink != 1) return std::unexpected(std::string("temporary file has other links"));
    while (::ftruncate(file.fd, 0) != 0) {
        if (errno != EINTR) return std::unexpected(system_text(errno));
    }
    if (auto written = write_all(file.fd, bytes); !written) return written;
    if (const int error = sync_retrying(file.fd); error != 0) return std::unexpected(system_text(error));
    if (const int error = file.close_now(); error != 0) return std::unexpected(system_text(error));
    return {};
}

[[nodiscard]] std::optional<std::string> remove_temporary(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return system_text(errno);
}

[[nodiscard]] std::optional<std::string> flush_directory(const std::filesystem::path& directory) {
    Descriptor dir;
    do {
        dir.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (dir.fd < 0 && errno == EINTR);
    if (dir.fd < 0) return system_text(errno);
    if (const int error = sync_retrying(dir.fd); error != 0) return system_text(error);
    return std::nullopt;
}

}  // namespace

std::expected<AtomicReplaceDone, AtomicReplaceError> replace_file_atomically(
    const std::filesystem::path& directory, const std::filesystem::path& temporary_name,
    const std::filesystem::path& target_name, std::string_view bytes) {
    // An empty directory is the working directory, which must be opened as "." to be synced.
    const std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : directory;
    const std::filesystem::path temporary = dir / temporary_name;
    const std::filesystem::path target = dir / target_name;
    if (auto written = write_temporary(temporary, bytes); !written) {
        return std::unexpected(AtomicReplaceError{
            AtomicReplaceStage::WriteTemporary, std::move(written.error()), remove_temporary(temporary)});
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        std::string text = system_text(errno);
        return std::unexpected(
            AtomicReplaceError{AtomicReplaceStage::Commit, std::move(text), remove_temporary(temporary)});
    }
    return AtomicReplaceDone{flush_directory(dir)};
}

}  // namespace zorvane::core
