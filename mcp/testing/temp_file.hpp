#pragma once
// Anonymous temporary files that stand in for the standard streams in tests.
//   TempFile in("{\"id\":1,\"method\":\"ping\"}\n");  serve(state, {in.fd(), out.fd(), err.fd()});
// Only file-descriptor calls touch them, so no stdio buffer sits in between.
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zorvane::mcp {

class TempFile {
public:
    explicit TempFile(std::string_view contents = {}) : file_(std::tmpfile()) {
        std::string_view rest = contents;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd(), rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::lseek(fd(), 0, SEEK_SET);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { std::fclose(file_); }

    [[nodiscard]] int fd() const { return fileno(file_); }

    [[nodiscard]] std::string contents() const {
        std::string out;
        char buf[65536];
        ::lseek(fd(), 0, SEEK_SET);
        for (;;) {
            const ssize_t n = ::read(fd(), buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    std::FILE* file_;
};

}  // namespace zorvane::mcp
