// zorvane_viability [days] [world...]: lives the viability worlds day by day through the
// runner and prints one line per world and day (all four worlds and 60 days by default).
// Worlds by number: 0 start-up, 1 Sandbox, 2 two colonies, 3 five colonies.
// zorvane_viability dead <world> <days> <days after>: the same, but every ant of the site
// dies at the end of <days>; the lines after show what the empty site still costs.
#include "app/runner/viability.hpp"
#include "sim/world/event_log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zorvane::app::runner::ColonyDay;
using zorvane::app::runner::ViabilityDay;
using zorvane::app::runner::ViabilityRun;
using zorvane::app::runner::ViabilityWorld;

std::string deaths(const ColonyDay& c) {
    std::string out;
    for (std::size_t k = 0; k < c.deaths.size(); ++k) {
        if (c.deaths[k] == 0) continue;
        if (!out.empty()) out += ",";
        out +=
            std::string(zorvane::sim::idle::event_cause_name(static_cast<zorvane::sim::idle::EventCause>(k)));
        out += ":" + std::to_string(c.deaths[k]);
    }
    return out.empty() ? "-" : out;
}

void print(const ViabilityDay& d) {
    const double us_per_tick = static_cast<double>(d.time.count()) / 1e3 / 14'400.0;
    std::printf(
        "day %3llu | records %8llu | surface food %4u items %6llu units | scent rows %4u | %8.1f us/tick\n",
        static_cast<unsigned long long>(d.day), static_cast<unsigned long long>(d.durable_records),
        d.surface_food_items, static_cast<unsigned long long>(d.surface_food_units), d.scent_rows,
        us_per_tick);
    for (const ColonyDay& c : d.colonies) {
        std::printf(
            "    colony %u: harvested %5llu delivered %5llu granary %6u ants %4zu brood %4zu | "
            "restless forager %5.1f%% nurse %5.1f%% | deaths %s\n",
            c.colony, static_cast<unsigned long long>(c.food_harvested),
            static_cast<unsigned long long>(c.food_delivered), c.granary, c.ants, c.brood,
            100.0 * c.forager_restlessness, 100.0 * c.nurse_restlessness, deaths(c).c_str());
    }
}

}  // namespace

int dead_site(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zorvane_viability dead <world> <days> <days after>\n");
        return 2;
    }
    const unsigned long k = std::strtoul(argv[2], nullptr, 10);
    if (k >= zorvane::app::runner::kViabilityWorlds.size()) return 2;
    const unsigned long long alive = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long after = std::strtoull(argv[4], nullptr, 10);
    const ViabilityWorld w = zorvane::app::runner::kViabilityWorlds[k];
    std::printf(
        "== %s, every ant dead after day %llu\n", std::string(zorvane::app::runner::name(w)).c_str(), alive);
    ViabilityRun run(w);
    for (unsigned long long d = 0; d < alive + after; ++d) {
        if (d == alive) run.kill_every_ant();
        print(run.live_day());
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "dead") return dead_site(argc, argv);
    const unsigned long long days = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 60;
    std::vector<ViabilityWorld> worlds;
    for (int i = 2; i < argc; ++i) {
        const unsigned long k = std::strtoul(argv[i], nullptr, 10);
        if (k >= zorvane::app::runner::kViabilityWorlds.size()) {
            std::fprintf(stderr, "zorvane_viability: no world %s (0 to 3)\n", argv[i]);
            return 2;
        }
        worlds.push_back(zorvane::app::runner::kViabilityWorlds[k]);
    }
    if (worlds.empty())
        worlds.assign(
            zorvane::app::runner::kViabilityWorlds.begin(), zorvane::app::runner::kViabilityWorlds.end());
    for (const ViabilityWorld w : worlds) {
        std::printf("== %s\n", std::string(zorvane::app::runner::name(w)).c_str());
        ViabilityRun run(w);
        for (unsigned long long d = 0; d < days; ++d) {
            print(run.live_day());
            std::fflush(stdout);
        }
    }
    return 0;
}
