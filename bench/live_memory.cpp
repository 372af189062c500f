// The memory a live server holds beside a fresh process holding the same session: a server
// loads a save, steps it through its own line loop to a later day as a client would (calls of
// 10,000 ticks), and reads its resident memory; it saves that session, and a fresh process of
// this same program loads the save, ticks once and reads its own. Run on demand:
//   zorvane_live_memory FILE --to-day N     the live server, then the fresh process; one row
//   zorvane_live_memory --fresh FILE        the fresh process alone; its row
// The row: the day and tick reached, the ants, the live and the fresh process's resident memory
// (rss_MB, /proc/self/statm) and heap in use (heap_MB, mallinfo2), and live/fresh of each; then
// what each holds of the causal history (hist_MB: the archived blocks' compressed bytes of every
// ledger; ring: the durable records outside the archive).
// Both read a fixed real-time clock, so a load catches up no time: the fresh process holds
// exactly the session the live one saved. scripts/measure-memory runs the days the issue asks for.
#include "bench/process_memory.hpp"
#include "bench/server_wire.hpp"
#include "mcp/server/state.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using zorvane::bench::heap_mb;
using zorvane::bench::history_mb;
using zorvane::bench::rss_mb;
using zorvane::bench::serve_line;
using zorvane::bench::tool_line;
using zorvane::bench::Wire;
using zorvane::mcp::McpState;

constexpr std::uint64_t kTicksPerDay = zorvane::sim::kUnitsPerDay;  // Sandbox: a tick a unit
constexpr std::uint64_t kMaxStepTicks = 10'000;
constexpr std::string_view kSlot = "memory";

[[noreturn]] void usage() {
    std::fputs(
        "usage: zorvane_live_memory FILE --to-day N\n       zorvane_live_memory --fresh FILE\n", stderr);
    std::exit(2);
}

void must(const std::string& answer, std::string_view what) {
    if (answer.find("\"isError\":true") != std::string::npos)
        zorvane::core::fatal(std::string("live memory: ") + std::string(what) + " was refused");
}

std::uint64_t ants(const McpState& server) {
    std::uint64_t n = server.runner.world().ants.size();
    if (server.runner.session()) {
        for (const zorvane::sim::Colony& c : server.runner.session()->parked) n += c.ants.size();
    }
    return n;
}

// A server on a directory of its own holding a copy of `file` in its slot, its save loaded.
struct Loaded {
    std::filesystem::path dir;
    McpState server;
    Wire wire;
};

std::filesystem::path fresh_dir() {
    char dir_template[] = "/tmp/zorvane-live-memory-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) zorvane::core::fatal("live memory: mkdtemp failed");
    return dir_template;
}

McpState start_server(const std::filesystem::path& dir) {
    // A summer noon in 2024, fixed, so that a load catches up no time.
    const auto clock = std::make_shared<zorvane::app::runner::FixedClock>(
        zorvane::app::runner::RealTime{1'721'044'800, 0}, 0);
    return McpState::start(dir, clock);
}

void load(McpState& server, Wire& wire) {
    must(serve_line(server, wire, tool_line("load", R"({"name":")" + std::string(kSlot) + R"("})")),
        "the load");
}

struct Reading {
    std::uint64_t tick = 0;
    std::uint64_t ants = 0;
    double rss = 0.0;
    double heap = 0.0;
    double history = 0.0;
    std::uint64_t ring = 0;
};

Reading reading(const McpState& server) {
    const auto& record = server.runner.record();
    std::uint64_t ring = record.ledger.durable_record_count() - record.ledger.archived_count();
    for (const auto& [id, ledger] : record.parked_ledgers)
        ring += ledger.durable_record_count() - ledger.archived_count();
    return {server.runner.world().site.tick, ants(server), rss_mb(), heap_mb(), history_mb(server), ring};
}

// The fresh process: the save loaded, one tick (which builds what a load leaves until needed).
Reading fresh_reading(const std::filesystem::path& file) {
    const std::filesystem::path dir = fresh_dir();
    std::filesystem::copy_file(file, dir / (std::string(kSlot) + ".zorvane-save"));
    Reading r;
    {
        McpState server = start_server(dir);
        Wire wire;
        load(server, wire);
        must(serve_line(server, wire, tool_line("step", R"({"ticks":1})")), "the tick");
        r = reading(server);
    }
    std::filesystem::remove_all(dir);
    return r;
}

void print_fresh(const Reading& r) {
    std::printf("fresh %llu %llu %.1f %.1f %.1f %llu\n", static_cast<unsigned long long>(r.tick),
        static_cast<unsigned long long>(r.ants), r.rss, r.heap, r.history,
        static_cast<unsigned long long>(r.ring));
}

// Runs this program again as the fresh process and reads its row.
Reading fresh_in_new_process(const std::filesystem::path& file) {
    int fds[2];
    if (::pipe(fds) != 0) zorvane::core::fatal("live memory: pipe failed");
    const pid_t child = ::fork();
    if (child < 0) zorvane::core::fatal("live memory: fork failed");
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(
            "/proc/self/exe", "zorvane_live_memory", "--fresh", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n = 0; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Reading r;
    unsigned long long tick = 0;
    unsigned long long ant_count = 0;
    unsigned long long ring = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "fresh %llu %llu %lf %lf %lf %llu", &tick, &ant_count, &r.rss, &r.heap,
            &r.history, &ring) != 6)
        zorvane::core::fatal("live memory: the fresh process gave no reading");
    r.tick = tick;
    r.ants = ant_count;
    r.ring = ring;
    return r;
}

void run_live(const std::filesystem::path& file, std::uint64_t to_day) {
    const std::filesystem::path dir = fresh_dir();
    std::filesystem::copy_file(file, dir / (std::string(kSlot) + ".zorvane-save"));
    Reading live;
    const std::filesystem::path saved = dir / "live.zorvane-save";
    {
        McpState server = start_server(dir);
        Wire wire;
        load(server, wire);
        const std::uint64_t target = to_day * kTicksPerDay;
        const std::uint64_t from = server.runner.world().site.tick;
        if (from >= target) zorvane::core::fatal("live memory: the save is already past that day");
        while (server.runner.world().site.tick < target) {
            const std::uint64_t ticks = std::min(kMaxStepTicks, target - server.runner.world().site.tick);
            must(serve_line(server, wire, tool_line("step", R"({"ticks":)" + std::to_string(ticks) + "}")),
                "a step");
        }
        live = reading(server);
        must(serve_line(server, wire, tool_line("save", R"({"name":"live"})")), "the save");
        std::printf(
            "| save | from day | day | tick | ants | live rss_MB | fresh rss_MB | rss live/fresh | "
            "live heap_MB | fresh heap_MB | heap live/fresh | live hist_MB | fresh hist_MB | live ring | "
            "fresh ring |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        std::printf("| %s | %.2f | %llu | %llu | %llu | ", file.filename().c_str(),
            static_cast<double>(from) / static_cast<double>(kTicksPerDay),
            static_cast<unsigned long long>(to_day), static_cast<unsigned long long>(live.tick),
            static_cast<unsigned long long>(live.ants));
        std::fflush(stdout);
    }
    const Reading fresh = fresh_in_new_process(saved);
    if (fresh.tick != live.tick + 1)
        zorvane::core::fatal("live memory: the fresh process holds another tick");
    std::printf("%.0f | %.0f | %.2f | %.0f | %.0f | %.2f | %.1f | %.1f | %llu | %llu |\n", live.rss,
        fresh.rss, live.rss / fresh.rss, live.heap, fresh.heap, live.heap / fresh.heap, live.history,
        fresh.history, static_cast<unsigned long long>(live.ring),
        static_cast<unsigned long long>(fresh.ring));
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--fresh") {
        print_fresh(fresh_reading(argv[2]));
        return 0;
    }
    if (argc != 4 || std::string_view(argv[2]) != "--to-day") usage();
    char* end = nullptr;
    const unsigned long long day = std::strtoull(argv[3], &end, 10);
    if (end == nullptr || *end != '\0' || day == 0) usage();
    run_live(argv[1], day);
    return 0;
}
