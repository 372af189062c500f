#pragma once
// What a bench process holds, in mebibytes: the resident pages (/proc/self/statm), the heap in
// use (mallinfo2), and the compressed causal history a server keeps archived. The long haul and
// the live-memory tool read the same figures, so their tables can be set side by side.
#include "mcp/server/state.hpp"
#include "app/runner/history_window.hpp"

#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace zorvane::bench {

inline constexpr double kBytesPerMb = 1024.0 * 1024.0;

inline double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / kBytesPerMb;
}

inline double heap_mb() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / kBytesPerMb;
}

inline double history_mb(const mcp::McpState& server) {
    return static_cast<double>(app::runner::archived_history_bytes(server.runner.record())) / kBytesPerMb;
}

}  // namespace zorvane::bench
