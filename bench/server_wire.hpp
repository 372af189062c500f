#pragma once
// In-memory files standing in for the server's standard streams, so a bench drives the real
// line loop (reading, parsing, the tool, encoding and writing) with request lines it chose.
//   Wire wire;  wire.load(lines);  wire.serve(state);  std::string answers = wire.output();
// Each load empties the output: output() holds only what the last serve wrote.
#include "mcp/loop.hpp"
#include "mcp/server/state.hpp"
#include "core/fatal.hpp"

#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace zorvane::bench {

class Wire {
public:
    Wire() : in_(memfd("server-in")), out_(memfd("server-out")), err_(memfd("server-err")) {}
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;
    ~Wire() {
        ::close(in_);
        ::close(out_);
        ::close(err_);
    }

    // Puts the lines on the input, each ended by LF, and empties the output.
    void load(std::span<const std::string_view> lines) {
        std::string bytes;
        for (std::string_view l : lines) {
            bytes.append(l);
            bytes.push_back('\n');
        }
        rewind(in_);
        if (::write(in_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            core::fatal("bench input write failed");
        if (::lseek(in_, 0, SEEK_SET) != 0) core::fatal("bench input seek failed");
        rewind(out_);
        rewind(err_);
    }

    // Runs the server's loop over the loaded input.
    void serve(mcp::McpState& state) { mcp::serve(state, {in_, out_, err_}); }

    // Everything the loop wrote since the last load.
    [[nodiscard]] std::string output() const {
        const off_t size = ::lseek(out_, 0, SEEK_END);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (::pread(out_, bytes.data(), bytes.size(), 0) != size) core::fatal("bench output read failed");
        return bytes;
    }

private:
    static int memfd(const char* name) {
        const int fd = ::memfd_create(name, 0);
        if (fd < 0) core::fatal("bench memfd_create failed");
        return fd;
    }
    static void rewind(int fd) {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) core::fatal("bench rewind failed");
    }

    int in_;
    int out_;
    int err_;
};

// A tools/call request line for `tool` with `arguments` (a JSON object's text).
[[nodiscard]] inline std::string tool_line(std::string_view tool, std::string_view arguments) {
    return R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")" + std::string(tool) +
           R"(","arguments":)" + std::string(arguments) + "}}";
}

// One request line through the server's loop, and what the loop answered.
inline std::string serve_line(mcp::McpState& server, Wire& wire, std::string_view line) {
    const std::string_view lines[] = {line};
    wire.load(lines);
    wire.serve(server);
    return wire.output();
}

}  // namespace zorvane::bench
