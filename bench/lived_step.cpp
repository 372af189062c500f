// A lived-in site's tick and step, from a save the long haul kept (zorvane_long_haul
// --keep-saves DIR), in a process of its own so that two builds can be run in turns on the
// same files and their figures set side by side. Run on demand:
//   zorvane_lived_step FILE [--bare TICKS] [--step TICKS] [--dead DAYS] [--rounds N]
// --bare (1,200): ticks of a copy of the loaded world (and session) without the runner, timed
//   in --rounds (5) rounds, the median kept: microseconds per tick and per ant-tick; and the heap
//   allocations of the ticks past the first tenth, once more.
// --step (0: none): one `step` call of TICKS through the server's line loop, its CPU seconds.
// --dead (0: none): every ant and brood item of a copy taken away, DAYS days ticked, then its
//   tick timed in turns with a fresh site of the long haul's five-colony setup (dead/fresh).
// --digest 1 (0: none): after the step, digests of what a client reads (the step's answer, the
//   snapshot, status and colonies answers, a tile's why) and of the save file taken then, which
//   holds every record filed: two builds that record alike print the same ones.
// Each part prints the state hash it ends on: two builds that tick alike print the same ones.
// Times are the thread's CPU seconds, which other processes on a shared machine disturb less.
#include "bench/alloc_counter.hpp"
#include "bench/server_wire.hpp"
#include "bench/timed_site.hpp"
#include "mcp/server/state.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/hash.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using zorvane::bench::serve_line;
using zorvane::bench::tool_line;
using zorvane::bench::Wire;
using zorvane::mcp::McpState;

constexpr std::string_view kSlot = "lived";
constexpr std::uint64_t kTicksPerDay = 14'400;  // Sandbox: a tick a unit
constexpr std::string_view kFiveColonySetup =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_scenario","arguments":{)"
    R"("world_seed":42,"mode":"sandbox","rivals":[)"
    R"({"id":2,"seed":21,"nest_site":{"x":60,"y":40}},)"
    R"({"id":3,"seed":31,"nest_site":{"x":160,"y":40}},)"
    R"({"id":4,"seed":41,"nest_site":{"x":400,"y":40}},)"
    R"({"id":5,"seed":51,"nest_site":{"x":500,"y":40}}]}}})";

bool refused(const std::string& answer) { return answer.find("\"isError\":true") != std::string::npos; }

using zorvane::bench::cpu_now;
using zorvane::bench::interleaved_us_per_tick;
using Site = zorvane::bench::TimedSite;

Site site_of(const McpState& server) { return Site{server.runner.world(), server.runner.session()}; }

std::uint64_t digest_of(std::string_view text) {
    return zorvane::core::fnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void print_digests(McpState& server, Wire& wire, const std::filesystem::path& dir, const std::string& step) {
    const std::string snapshot = serve_line(server, wire, tool_line("snapshot", R"({"max_ants":512})"));
    const std::string status = serve_line(server, wire, tool_line("colony_status", "{}"));
    const std::string colonies = serve_line(server, wire, tool_line("colonies", "{}"));
    const std::string why = serve_line(server, wire, tool_line("inspect_tile", R"({"x":277,"y":40})"));
    if (refused(serve_line(server, wire, tool_line("save", R"({"name":"digest"})"))))
        zorvane::core::fatal("lived step: the save was refused");
    std::ifstream file(dir / "digest.zorvane-save", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::printf(
        "digests: step %016llX snapshot %016llX status %016llX colonies %016llX tile %016llX "
        "save %016llX (%zu bytes)\n",
        static_cast<unsigned long long>(digest_of(step)),
        static_cast<unsigned long long>(digest_of(snapshot)),
        static_cast<unsigned long long>(digest_of(status)),
        static_cast<unsigned long long>(digest_of(colonies)), static_cast<unsigned long long>(digest_of(why)),
        static_cast<unsigned long long>(digest_of(saved)), saved.size());
}

void kill_every_ant(Site& s) {
    const auto empty = [](zorvane::sim::Ants& ants, zorvane::sim::Brood& brood) {
        zorvane::sim::columns::for_each_column(ants, [](auto& column) { column.clear(); });
        zorvane::sim::columns::for_each_column(brood, [](auto& column) { column.clear(); });
    };
    empty(s.world.ants, s.world.brood);
    if (s.session) {
        for (zorvane::sim::Colony& c : s.session->parked) empty(c.ants, c.brood);
    }
}

struct Options {
    std::filesystem::path file;
    std::uint64_t bare = 1'200;
    std::uint64_t step = 0;
    std::uint64_t dead_days = 0;
    bool digest = false;
    int rounds = 5;
};

[[noreturn]] void usage() {
    std::fputs(
        "usage: zorvane_lived_step FILE [--bare TICKS] [--step TICKS] [--dead DAYS] [--rounds N] "
        "[--digest 1]\n",
        stderr);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    if (argc < 2) usage();
    Options o;
    o.file = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const std::uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
        if (flag == "--bare") {
            o.bare = value;
        } else if (flag == "--step") {
            o.step = value;
        } else if (flag == "--dead") {
            o.dead_days = value;
        } else if (flag == "--digest") {
            o.digest = value != 0;
        } else if (flag == "--rounds") {
            o.rounds = static_cast<int>(std::max<std::uint64_t>(1, value));
        } else {
            usage();
        }
    }
    if (argc % 2 != 0) usage();
    return o;
}

McpState start_server(const std::filesystem::path& dir) {
    // A summer noon in 2024, fixed, so that a load catches up no time.
    const auto clock = std::make_shared<zorvane::app::runner::FixedClock>(
        zorvane::app::runner::RealTime{1'721'044'800, 0}, 0);
    return McpState::start(dir, clock);
}

void run(const Options& o) {
    char dir_template[] = "/tmp/zorvane-lived-step-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) zorvane::core::fatal("lived step: mkdtemp failed");
    const std::filesystem::path dir = dir_template;
    std::filesystem::copy_file(o.file, dir / (std::string(kSlot) + ".zorvane-save"));
    {
        McpState server = start_server(dir);
        Wire wire;
        if (refused(
                serve_line(server, wire, tool_line("load", R"({"name":")" + std::string(kSlot) + R"("})"))))
            zorvane::core::fatal("lived step: the load failed");
        // A tick builds what a load leaves until it is needed (the spare world of a shared site).
        if (refused(serve_line(server, wire, tool_line("step", R"({"ticks":1})"))))
            zorvane::core::fatal("lived step: the first tick was refused");
        const Site loaded = site_of(server);
        std::printf("file %s: tick %llu, %zu ants\n", o.file.filename().c_str(),
            static_cast<unsigned long long>(loaded.world.site.tick), loaded.ants());

        if (o.bare != 0) {
            const std::vector<double> us = interleaved_us_per_tick({&loaded}, o.bare, o.rounds);
            // The allocations of the ticks after the first tenth: a copy's first ticks take the
            // room its caches and lists keep, and warm ticks should take none.
            Site after = loaded;
            const std::uint64_t warm_from = o.bare / 10;
            std::uint64_t before = 0;
            for (std::uint64_t t = 0; t < o.bare; ++t) {
                if (t == warm_from) before = zorvane::bench::allocations();
                after.tick();
            }
            const std::uint64_t made = zorvane::bench::allocations() - before;
            std::printf(
                "bare: %llu ticks, %.1f us/tick, %.3f us/ant-tick, hash after %016llX, %llu allocations in "
                "the last %llu\n",
                static_cast<unsigned long long>(o.bare), us[0], us[0] / static_cast<double>(loaded.ants()),
                static_cast<unsigned long long>(after.hash()), static_cast<unsigned long long>(made),
                static_cast<unsigned long long>(o.bare - warm_from));
        }
        if (o.dead_days != 0) {
            Site dead = loaded;
            kill_every_ant(dead);
            for (std::uint64_t t = 0; t < o.dead_days * kTicksPerDay; ++t) dead.tick();
            McpState fresh_server = start_server(dir);
            Wire fresh_wire;
            if (refused(serve_line(fresh_server, fresh_wire, kFiveColonySetup)))
                zorvane::core::fatal("lived step: the fresh site was refused");
            const Site fresh = site_of(fresh_server);
            const std::vector<double> us = interleaved_us_per_tick({&fresh, &dead}, o.bare, o.rounds);
            std::printf(
                "dead %llu days: %.1f us/tick, fresh: %.1f us/tick, dead/fresh %.2f, hash dead %016llX\n",
                static_cast<unsigned long long>(o.dead_days), us[1], us[0], us[1] / us[0],
                static_cast<unsigned long long>(dead.hash()));
        }
        if (o.step != 0) {
            const double t0 = cpu_now();
            const std::string answer =
                serve_line(server, wire, tool_line("step", R"({"ticks":)" + std::to_string(o.step) + "}"));
            if (refused(answer)) zorvane::core::fatal("lived step: the step was refused");
            const double s = cpu_now() - t0;
            if (o.digest) print_digests(server, wire, dir, answer);
            std::printf("step: %llu ticks, %.3f s, %.3f us/ant-tick, hash after %016llX\n",
                static_cast<unsigned long long>(o.step), s,
                s * 1e6 / static_cast<double>(o.step) / static_cast<double>(loaded.ants()),
                static_cast<unsigned long long>(site_of(server).hash()));
        }
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    run(parse(argc, argv));
    return 0;
}
