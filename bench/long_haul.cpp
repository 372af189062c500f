// The long haul: sites stepped through the server's own line loop to a simulated year, and
// measured at checkpoint days as a client feels them. Run on demand (hours for the full year):
//   zorvane_long_haul [--sites one,five] [--days 365] [--checkpoints 1,30,90,180,365] [--every-change]
//                     [--keep-saves DIR]
//   zorvane_long_haul --fresh FILE
// one: the Sandbox world of seed 7 (one colony); five: a five-colony Sandbox site. Each
// checkpoint prints one row as soon as it is measured, so a run cut short keeps its rows.
// --keep-saves copies each checkpoint's save to DIR as <site>-day<N>.zorvane-save; --fresh
// loads such a file in this fresh process and prints its resident memory, the figure a
// long-running server's rss_MB is held against.
// Times are the thread's CPU seconds, which other processes on a shared machine disturb far
// less than wall time; the save and load also show their wall time, which holds the disk.
//   step_s, bare_s    one `step` call of 10,000 ticks, and 10,000 bare ticks of a copy of
//                     the same state (the world alone, or through its session)
//   rss_MB, records   the process's resident memory, the causal records of every ledger
//   heap_MB           of that memory, what the heap has handed out and not taken back
//   rec/ant_day       the records filed during the measured step, per ant and day
//   hist_MB, dropped  the compressed archived history every ledger keeps (which a save may not
//                     all carry), and the records the history window has let go of (none until
//                     its 256 MiB are reached)
//   --every-change    files every change, routine repetition included, as the ledger once did
//   save_MB, save_s   the save tool's file and call, beside deflate_s: zlib at the
//                     container's level over the same body
//   load_s            the load tool's call, beside inflate_s: zlib inflating the same stream
//   status_ms, why_tile_ms, why_ant_ms   colony_status, `why tile` at the nest and `why ant`
//                     of the first ant, each a whole call through the loop
//   rss_after_MB, heap_after_MB   the resident memory and the heap once the save and load ended
// Saving and loading read a fixed real-time clock, so a load catches up no time and the run
// goes on from the loaded session exactly as it would have from the live one.
#include "bench/process_memory.hpp"
#include "bench/server_wire.hpp"
#include "bench/timed_site.hpp"
#include "mcp/server/state.hpp"
#include "app/persistence/native_save.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_clock.hpp"
#include "app/testing/runner_probe.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace persistence = zorvane::app::persistence;
using zorvane::bench::heap_mb;
using zorvane::bench::history_mb;
using zorvane::bench::rss_mb;
using zorvane::bench::tool_line;
using zorvane::bench::Wire;
using zorvane::mcp::McpState;
using Clock = std::chrono::steady_clock;

// A point in time on both clocks: the wall and this thread's CPU.
struct Stamp {
    Clock::time_point wall;
    double cpu = 0.0;

    static Stamp now() { return {Clock::now(), zorvane::bench::cpu_now()}; }
};

struct Seconds {
    double wall = 0.0;
    double cpu = 0.0;
};

Seconds since(const Stamp& t0) {
    const Stamp t1 = Stamp::now();
    return {std::chrono::duration<double>(t1.wall - t0.wall).count(), t1.cpu - t0.cpu};
}

constexpr std::uint64_t kTicksPerDay = zorvane::sim::kUnitsPerDay;  // Sandbox: a tick a unit
constexpr std::uint64_t kMeasuredTicks = 10'000;
constexpr std::uint64_t kMaxStepTicks = 10'000;
constexpr std::string_view kSlot = "long-haul";

struct Site {
    std::string_view name;
    std::string_view setup;
};

constexpr Site kSites[] = {
    {"one",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_scenario","arguments":{)"
        R"("world_seed":7,"mode":"sandbox"}}})"},
    {"five",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_scenario","arguments":{)"
        R"("world_seed":42,"mode":"sandbox","rivals":[)"
        R"({"id":2,"seed":21,"nest_site":{"x":60,"y":40}},)"
        R"({"id":3,"seed":31,"nest_site":{"x":160,"y":40}},)"
        R"({"id":4,"seed":41,"nest_site":{"x":400,"y":40}},)"
        R"({"id":5,"seed":51,"nest_site":{"x":500,"y":40}}]}}})"},
};

struct Options {
    std::vector<std::string> sites{"one", "five"};
    std::uint64_t days = 365;
    std::vector<std::uint64_t> checkpoints{1, 30, 90, 180, 365};
    std::optional<std::filesystem::path> keep_saves;
    std::optional<std::filesystem::path> fresh;
    bool every_change = false;
};

[[noreturn]] void usage() {
    std::fputs(
        "usage: zorvane_long_haul [--sites one,five] [--days N] [--checkpoints d1,d2,...] [--every-change] "
        "[--keep-saves DIR]\n"
        "       zorvane_long_haul --fresh FILE\n",
        stderr);
    std::exit(2);
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        parts.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

std::uint64_t number(std::string_view text) {
    char* end = nullptr;
    const std::string s(text);
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (s.empty() || end == nullptr || *end != '\0') usage();
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    bool checkpoints_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--every-change") {
            o.every_change = true;
            continue;
        }
        if (i + 1 >= argc) usage();
        const std::string_view value = argv[++i];
        if (flag == "--sites") {
            o.sites = split(value);
        } else if (flag == "--days") {
            o.days = number(value);
        } else if (flag == "--checkpoints") {
            o.checkpoints.clear();
            for (const std::string& d : split(value)) o.checkpoints.push_back(number(d));
            checkpoints_given = true;
        } else if (flag == "--keep-saves") {
            o.keep_saves = std::filesystem::path(value);
        } else if (flag == "--fresh") {
            o.fresh = std::filesystem::path(value);
        } else {
            usage();
        }
    }
    // A shorter horizon keeps the default checkpoints it reaches, and ends on one.
    if (!checkpoints_given) std::erase_if(o.checkpoints, [&](std::uint64_t d) { return d > o.days; });
    std::erase_if(o.checkpoints, [&](std::uint64_t d) { return d == 0 || d > o.days; });
    if (std::find(o.checkpoints.begin(), o.checkpoints.end(), o.days) == o.checkpoints.end())
        o.checkpoints.push_back(o.days);
    std::sort(o.checkpoints.begin(), o.checkpoints.end());
    return o;
}

std::string command_line(std::string_view command) {
    return tool_line("run_command", R"({"command":")" + std::string(command) + R"(","ticks":0})");
}

// One request through the loop: its seconds and its answer.
struct Call {
    Seconds seconds;
    std::string answer;
};

Call call(McpState& server, Wire& wire, std::string_view line) {
    const std::string_view lines[] = {line};
    wire.load(lines);
    const Stamp t0 = Stamp::now();
    wire.serve(server);
    Call c{since(t0), wire.output()};
    return c;
}

bool refused(const Call& c) { return c.answer.find("\"isError\":true") != std::string::npos; }

void step(McpState& server, Wire& wire, std::uint64_t ticks) {
    if (refused(call(server, wire, tool_line("step", R"({"ticks":)" + std::to_string(ticks) + "}"))))
        zorvane::core::fatal("long haul: a step was refused");
}

void advance_to(McpState& server, Wire& wire, std::uint64_t tick) {
    while (server.runner.world().site.tick < tick)
        step(server, wire, std::min(kMaxStepTicks, tick - server.runner.world().site.tick));
}

std::uint64_t causal_records(const McpState& server) {
    std::uint64_t n = server.runner.record().ledger.durable_record_count();
    for (const auto& [id, ledger] : server.runner.record().parked_ledgers) n += ledger.durable_record_count();
    return n;
}

// Compressed archive bytes every ledger keeps, and the records the window dropped.
std::pair<std::uint64_t, std::uint64_t> history(const McpState& server) {
    std::uint64_t bytes = server.runner.record().ledger.archive().compressed;
    std::uint64_t dropped = server.runner.record().ledger.history_dropped();
    for (const auto& [id, ledger] : server.runner.record().parked_ledgers) {
        bytes += ledger.archive().compressed;
        dropped += ledger.history_dropped();
    }
    return {bytes, dropped};
}

// Records ever filed in every ledger, history dropped from memory included.
std::uint64_t records_filed(const McpState& server) {
    std::uint64_t n = server.runner.record().ledger.next_id().value - 1;
    for (const auto& [id, ledger] : server.runner.record().parked_ledgers) n += ledger.next_id().value - 1;
    return n;
}

std::uint64_t ants(const McpState& server) {
    std::uint64_t n = server.runner.world().ants.size();
    if (server.runner.session()) {
        for (const zorvane::sim::Colony& c : server.runner.session()->parked) n += c.ants.size();
    }
    return n;
}

// Seconds of 10,000 ticks of a copy of the server's world (and session) without the runner.
double bare_seconds(const McpState& server) {
    zorvane::sim::World world = server.runner.world();
    std::optional<zorvane::sim::EcosystemSession> session = server.runner.session();
    const Stamp t0 = Stamp::now();
    if (session) {
        for (std::uint64_t t = 0; t < kMeasuredTicks; ++t) world = session->tick_active(std::move(world));
    } else {
        for (std::uint64_t t = 0; t < kMeasuredTicks; ++t) world.tick_with_scope(true, true);
    }
    return since(t0).cpu;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t read_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The codec's own cost on this save: inflating its stream, then deflating the body again
// at the container's level, each into fresh memory as the save and load must.
struct Floors {
    double inflate_s = 0.0;
    double deflate_s = 0.0;
};

std::optional<Floors> codec_floors(const std::vector<std::uint8_t>& file) {
    if (file.size() < persistence::kContainerHeaderBytes) return std::nullopt;
    const std::uint64_t body_size = read_le64(file.data() + 8);
    Floors f;
    uLongf n = static_cast<uLongf>(body_size);
    uLong in = static_cast<uLong>(file.size() - persistence::kContainerHeaderBytes);
    auto body = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::uint64_t>(body_size, 1));
    Stamp t0 = Stamp::now();
    if (uncompress2(body.get(), &n, file.data() + persistence::kContainerHeaderBytes, &in) != Z_OK)
        return std::nullopt;
    f.inflate_s = since(t0).cpu;
    uLongf packed = compressBound(n);
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(packed);
    t0 = Stamp::now();
    if (compress2(out.get(), &packed, body.get(), n, persistence::kContainerCompressionLevel) != Z_OK)
        return std::nullopt;
    f.deflate_s = since(t0).cpu;
    return f;
}

// Mean milliseconds of a few calls of one line (the first warms nothing up: every call
// of these answers from the state as it stands).
double call_ms(McpState& server, Wire& wire, std::string_view line) {
    constexpr int kCalls = 3;
    double seconds = 0.0;
    for (int i = 0; i < kCalls; ++i) {
        const Call c = call(server, wire, line);
        if (refused(c)) zorvane::core::fatal("long haul: a measured call was refused");
        seconds += c.seconds.cpu;
    }
    return seconds * 1'000.0 / kCalls;
}

void print_header(std::string_view site) {
    std::printf("\nsite %.*s\n", static_cast<int>(site.size()), site.data());
    std::printf(
        "| day | tick | ants | step_s | bare_s | step/bare | rss_MB | heap_MB | records | rec/ant_day | "
        "hist_MB | dropped | save_MB | save_s | "
        "save_wall_s | deflate_s | save/floor | load_s | load_wall_s | inflate_s | load/floor | status_ms | "
        "why_tile_ms | why_ant_ms | rss_after_MB | heap_after_MB |\n");
    std::printf(
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---"
        "|---|"
        "\n");
    std::fflush(stdout);
}

// Everything a checkpoint measures, in the order that keeps the figures apart: the read-only
// calls first, then the step beside the bare ticks, then the save and the load of it.
void checkpoint(McpState& server, Wire& wire, const std::filesystem::path& save_dir, std::uint64_t day,
    const Options& options, std::string_view site) {
    const std::uint64_t tick = server.runner.world().site.tick;
    const std::uint64_t ant_count = ants(server);
    const double rss = rss_mb();
    const double heap = heap_mb();
    const std::uint64_t records = causal_records(server);
    const auto [history_bytes, dropped] = history(server);

    const double status_ms = call_ms(server, wire, tool_line("colony_status", "{}"));
    const zorvane::sim::World& w = server.runner.world();
    const double why_tile_ms = call_ms(server, wire,
        command_line("why tile " + std::to_string(w.nest_site.x) + "," + std::to_string(w.nest_site.y)));
    std::string why_ant = "-";
    if (w.ants.size() != 0) {
        const zorvane::sim::AntId id = w.ants.id[0];
        char text[32];
        std::snprintf(text, sizeof text, "%.3f",
            call_ms(server, wire,
                command_line("why ant " + std::to_string(id.serial) + ":" + std::to_string(id.index))));
        why_ant = text;
    }

    const double bare_s = bare_seconds(server);
    const std::uint64_t filed_before = records_filed(server);
    const Stamp t0 = Stamp::now();
    step(server, wire, kMeasuredTicks);
    const double step_s = since(t0).cpu;
    const double per_ant_day =
        ant_count == 0
            ? 0.0
            : static_cast<double>(records_filed(server) - filed_before) / static_cast<double>(ant_count) *
                  (static_cast<double>(kTicksPerDay) / static_cast<double>(kMeasuredTicks));

    const std::filesystem::path file = save_dir / (std::string(kSlot) + ".zorvane-save");
    std::filesystem::remove(file);
    const Call save = call(server, wire, tool_line("save", R"({"name":")" + std::string(kSlot) + R"("})"));
    std::string save_cells = "failed | - | - | - | - | ";
    std::string load_cells = "- | - | - | -";
    if (!refused(save) && save.answer.find("Save stored") != std::string::npos &&
        std::filesystem::exists(file)) {
        const std::vector<std::uint8_t> bytes = read_file(file);
        if (options.keep_saves) {
            std::filesystem::create_directories(*options.keep_saves);
            std::filesystem::copy_file(file,
                *options.keep_saves / (std::string(site) + "-day" + std::to_string(day) + ".zorvane-save"),
                std::filesystem::copy_options::overwrite_existing);
        }
        const std::optional<Floors> floors = codec_floors(bytes);
        const Call load =
            call(server, wire, tool_line("load", R"({"name":")" + std::string(kSlot) + R"("})"));
        const bool loaded = !refused(load) && load.answer.find("Save loaded") != std::string::npos;
        server.runner.file_every_change(options.every_change);  // the loaded runner observes afresh
        char cells[256];
        if (floors) {
            std::snprintf(cells, sizeof cells, "%.2f | %.3f | %.3f | %.3f | %.2f | ",
                static_cast<double>(bytes.size()) / (1024.0 * 1024.0), save.seconds.cpu, save.seconds.wall,
                floors->deflate_s, save.seconds.cpu / floors->deflate_s);
            save_cells = cells;
            std::snprintf(cells, sizeof cells, "%s%.3f | %.3f | %.3f | %.2f", loaded ? "" : "failed ",
                load.seconds.cpu, load.seconds.wall, floors->inflate_s, load.seconds.cpu / floors->inflate_s);
            load_cells = cells;
        }
    }

    const double rss_after = rss_mb();
    const double heap_after = heap_mb();
    std::printf(
        "| %llu | %llu | %llu | %.3f | %.3f | %.2f | %.0f | %.0f | %llu | %.1f | %.1f | %llu | %s%s | %.3f | "
        "%.3f | %s | %.0f | %.0f |\n",
        static_cast<unsigned long long>(day), static_cast<unsigned long long>(tick),
        static_cast<unsigned long long>(ant_count), step_s, bare_s, step_s / bare_s, rss, heap,
        static_cast<unsigned long long>(records), per_ant_day,
        static_cast<double>(history_bytes) / (1024.0 * 1024.0), static_cast<unsigned long long>(dropped),
        save_cells.c_str(), load_cells.c_str(), status_ms, why_tile_ms, why_ant.c_str(), rss_after,
        heap_after);
    std::fflush(stdout);
}

void run_site(const Site& site, const Options& options) {
    char dir_template[] = "/tmp/zorvane-long-haul-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) zorvane::core::fatal("long haul: mkdtemp failed");
    const std::filesystem::path save_dir = dir_template;
    {
        // A summer noon in 2024; fixed, so that no load ever finds time to catch up.
        const auto clock = std::make_shared<zorvane::app::runner::FixedClock>(
            zorvane::app::runner::RealTime{1'721'044'800, 0}, 0);
        McpState server = McpState::start(save_dir, clock);
        Wire wire;
        if (refused(call(server, wire, site.setup))) zorvane::core::fatal("long haul: the site was refused");
        server.runner.file_every_change(options.every_change);
        print_header(site.name);
        const Stamp started = Stamp::now();
        for (const std::uint64_t day : options.checkpoints) {
            const std::uint64_t target = day * kTicksPerDay;
            while (server.runner.world().site.tick < target) {
                const std::uint64_t next_day = server.runner.world().site.tick / kTicksPerDay + 1;
                advance_to(server, wire, std::min(target, next_day * kTicksPerDay));
                std::fprintf(stderr, "%.*s: tick %llu, day %.2f, %.0f s\n",
                    static_cast<int>(site.name.size()), site.name.data(),
                    static_cast<unsigned long long>(server.runner.world().site.tick),
                    static_cast<double>(server.runner.world().site.tick) / static_cast<double>(kTicksPerDay),
                    since(started).wall);
            }
            checkpoint(server, wire, save_dir, day, options, site.name);
        }
    }
    std::filesystem::remove_all(save_dir);
}

// A fresh server that loads one save and does nothing else: its resident memory then, and the
// load beside the codec's floor on the same file.
void run_fresh(const std::filesystem::path& file) {
    char dir_template[] = "/tmp/zorvane-long-haul-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) zorvane::core::fatal("long haul: mkdtemp failed");
    const std::filesystem::path save_dir = dir_template;
    std::filesystem::copy_file(file, save_dir / (std::string(kSlot) + ".zorvane-save"));
    {
        const auto clock = std::make_shared<zorvane::app::runner::FixedClock>(
            zorvane::app::runner::RealTime{1'721'044'800, 0}, 0);
        McpState server = McpState::start(save_dir, clock);
        Wire wire;
        const double before = rss_mb();
        const Call load =
            call(server, wire, tool_line("load", R"({"name":")" + std::string(kSlot) + R"("})"));
        if (refused(load) || load.answer.find("Save loaded") == std::string::npos)
            zorvane::core::fatal("long haul: the fresh load failed");
        // ZORVANE_LONG_HAUL_LOADS: more loads of the same file, for a profiler to sample.
        if (const char* more = std::getenv("ZORVANE_LONG_HAUL_LOADS")) {
            for (std::uint64_t i = 1, n = std::strtoull(more, nullptr, 10); i < n; ++i)
                (void)call(server, wire, tool_line("load", R"({"name":")" + std::string(kSlot) + R"("})"));
        }
        const double rss = rss_mb();
        const double heap = heap_mb();
        const std::uint64_t tick = server.runner.world().site.tick;
        const std::uint64_t ant_count = ants(server);
        const std::uint64_t records = causal_records(server);
        const double history = history_mb(server);
        const std::optional<Floors> floors = codec_floors(read_file(file));
        if (!floors) zorvane::core::fatal("long haul: the save's stream does not inflate");
        // A tick builds what a load leaves until it is needed (the spare world of a shared site).
        step(server, wire, 1);
        std::printf(
            "| file | tick | ants | rss_before_MB | rss_MB | heap_MB | hist_MB | records | load_s | "
            "load_wall_s | "
            "inflate_s | load/floor | rss_ticked_MB | heap_ticked_MB |\n"
            "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        std::printf(
            "| %s | %llu | %llu | %.0f | %.0f | %.0f | %.0f | %llu | %.3f | %.3f | %.3f | %.2f | %.0f | %.0f "
            "|\n",
            file.filename().c_str(), static_cast<unsigned long long>(tick),
            static_cast<unsigned long long>(ant_count), before, rss, heap, history,
            static_cast<unsigned long long>(records), load.seconds.cpu, load.seconds.wall, floors->inflate_s,
            load.seconds.cpu / floors->inflate_s, rss_mb(), heap_mb());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(save_dir);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (options.fresh) {
        run_fresh(*options.fresh);
        return 0;
    }
    for (const std::string& name : options.sites) {
        const auto site =
            std::find_if(std::begin(kSites), std::end(kSites), [&](const Site& s) { return s.name == name; });
        if (site == std::end(kSites)) usage();
        run_site(*site, options);
    }
    return 0;
}
