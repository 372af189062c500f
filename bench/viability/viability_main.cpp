// zorvane_viability [--bare] [days] [world...]: lives the viability worlds day by day through
// the runner (or, bare, ticking them directly) and prints a census per world and day (every
// world and 60 days by default), each colony's with a line of what its builders and nurses did:
// dig episodes that opened their wall and that did not, the walls dug at, the one retried most
// (and most while the ground within two tiles of it stayed the same), the builders' time in Dig
// and FindDigSite, Dig's share of all ant-time, the dig-site searches per builder-tick, the
// builders that died on their own ground and on another colony's, and the brood carries with the
// long ones; and how
// many of its ants stand on the ground by its exit (the day's mean and most, the mean by role:
// nurses, builders, foragers, soldiers), where ants queuing to get in are taken by predators.
// Worlds by number: 0 start-up, 1 Sandbox, 2 two colonies, 3 five colonies, 4 a near rival,
// 5 a heath alone, 6 a meadow alone, 7 a wetland alone, 8 five colonies on a heath, 9 three
// colonies, two of them nested 51 columns apart; or
// alone:<seed>, a colony alone on a Sandbox site of that seed (also for the brood mode).
// zorvane_viability dead <world> <days> <days after>: the same, but every ant of the site
// dies at the end of <days>; the lines after show what the empty site still costs.
// zorvane_viability cost <world> [days]: what a tick of the site costs as it ages, timed in
// turns in this one process: fresh, after day 1, after <days> (60) with all its ants and with
// only as many as on day 1, and one and two days after every ant died at the end of <days>.
// zorvane_viability records <world> <days> [every]: what the ledgers filed each day (every
// <every>th day printed): records per ant-day, the most condition records of one ant, by code.
// records-every-change: the same with every change filed, routine repetition included.
// zorvane_viability brood <world> <day> [ticks]: every colony's brood and who holds each item at
// the start of <day> and after [ticks] (200) more, and the nurse state changes of the last ten.
// zorvane_viability lockstep <world> <day>[,<day>...] [ticks] [<dir> <from day>]: a save and
// load at the start of each <day>, the loaded site ticked beside the live one; the hashes must
// agree at every tick. Given a year's save folder and day, the life goes on from that save.
// zorvane_viability year <world> <days> <dir> [from day]: a bare life in pieces, saved every tenth
// day into <dir>, going on from a day's save when one is given.
// zorvane_viability predators <world> <day> [days]: each predator's bites from the start of <day>,
// with the ants near it and what they were doing.
// zorvane_viability raiders <world> <day> [surface] [from <dir> <day>]: the last moves of every
// ant that died that day underground (or, with surface, anywhere) more than 20 columns from its
// own nest; from a year's save when one is given.
// zorvane_viability ground <world> <day> <x0> <x1>: the ground between two columns and each
// colony's walking distance home along the surface row, at the start of <day>.
// zorvane_viability water <world> <first day> <last day>: hour by hour through those days, the
// weather, each colony's nest moisture (the open tiles within 4 of its nest site: lowest and
// mean), how many of its ants stand on a tile too dry to drink from, their hydration (lowest,
// mean) and the hour's deaths of thirst.
#include "bench/timed_site.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/viability.hpp"
#include "causality/ledger.hpp"
#include "sim/behavior/digging.hpp"
#include "sim/behavior/nest.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/moves.hpp"
#include "sim/save/buffer.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
    if (c.queen_deaths != 0) out += " (queen " + std::to_string(c.queen_deaths) + ")";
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
        const auto per_sample = [&c](std::uint64_t sum) {
            return c.door_samples == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(c.door_samples);
        };
        std::printf(
            "    colony %u: harvested %5llu delivered %5llu granary %6u ants %4zu brood %4zu | "
            "restless forager %5.1f%% nurse %5.1f%% | deaths %s | queen away %u (%u) nurse away %u roaming "
            "%u (%u) new "
            "%u | "
            "combat in rival ground %u nest %u | starved beside food %u | at the door %.1f, most %u "
            "(n %.1f b %.1f f %.1f s %.1f)\n",
            c.colony, static_cast<unsigned long long>(c.food_harvested),
            static_cast<unsigned long long>(c.food_delivered), c.granary, c.ants, c.brood,
            100.0 * c.forager_restlessness, 100.0 * c.nurse_restlessness, deaths(c).c_str(),
            c.queen_samples_away, c.queen_farthest, c.nurse_samples_away, c.nurse_samples_roaming,
            c.nurse_farthest, c.new_nurse_samples_away, c.combat_deaths_in_rival_ground,
            c.combat_deaths_in_rival_nest, c.starved_beside_food, per_sample(c.door_samples_sum), c.door_most,
            per_sample(c.door_by_role[0]), per_sample(c.door_by_role[1]), per_sample(c.door_by_role[2]),
            per_sample(c.door_by_role[3]));
        const ColonyDay::Digs& g = c.digs;
        const auto share = [](std::uint64_t part, std::uint64_t whole) {
            return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
        };
        std::printf(
            "        digs: opened %u unopened %u (%.1f%%) | walls %u, worst %u at (%u,%u), retried on "
            "unchanged ground %u | "
            "builders Dig %.1f%% FindDigSite %.1f%% | Dig of all %.1f%% | carries %u, over %llu %u, longest "
            "%llu (ant %u, (%u,%u) to (%u,%u)) | drive %.2f open %u way in %u | searches per builder-tick "
            "%.3f | builders died on own ground %u, on another's %u\n",
            g.opened, g.unopened, share(g.unopened, g.opened + g.unopened), g.walls, g.worst_retries,
            unsigned{g.worst_wall.x}, unsigned{g.worst_wall.y}, g.worst_unchanged,
            share(g.builder_dig_ticks, g.builder_ticks), share(g.builder_find_ticks, g.builder_ticks),
            share(g.dig_ticks, g.ant_ticks), g.carries,
            static_cast<unsigned long long>(zorvane::app::runner::kLongCarryTicks), g.long_carries,
            static_cast<unsigned long long>(g.longest_carry), g.longest_carrier, unsigned{g.longest_from.x},
            unsigned{g.longest_from.y}, unsigned{g.longest_to.x}, unsigned{g.longest_to.y},
            static_cast<double>(g.dig_factor), g.open_underground, unsigned{g.way_in},
            g.builder_ticks == 0 ? 0.0
                                 : static_cast<double>(g.searches) / static_cast<double>(g.builder_ticks),
            c.builder_deaths_own_ground, c.builder_deaths_rival_ground);
        if (std::getenv("ZORVANE_VIABILITY_DEATHS") == nullptr) continue;
        for (const ColonyDay::Away& x : c.nurses_away) {
            std::printf("        nurse %u away at tick %llu at (%u,%u) in state %u\n", x.serial,
                static_cast<unsigned long long>(x.tick), unsigned{x.tile.x}, unsigned{x.tile.y},
                static_cast<unsigned>(x.state));
        }
        for (const ColonyDay::Death& x : c.death_list) {
            std::printf("        died tick %llu %s role %u%s at (%u,%u)\n",
                static_cast<unsigned long long>(x.tick),
                std::string(zorvane::sim::idle::event_cause_name(x.cause)).c_str(), unsigned{x.role},
                x.queen ? " queen" : "", unsigned{x.tile.x}, unsigned{x.tile.y});
        }
    }
}

std::optional<ViabilityWorld> world_arg(const char* arg) {
    const unsigned long k = std::strtoul(arg, nullptr, 10);
    if (k >= zorvane::app::runner::kViabilityWorlds.size()) return std::nullopt;
    return zorvane::app::runner::kViabilityWorlds[k];
}

// A world by number, or alone:<seed>, a colony alone on a Sandbox site of that seed.
std::unique_ptr<ViabilityRun> run_arg(const char* arg, bool bare) {
    const std::string a(arg);
    if (a.starts_with("alone:")) {
        return std::make_unique<ViabilityRun>(
            zorvane::app::runner::viability_runner_alone(std::strtoull(a.c_str() + 6, nullptr, 10)), bare);
    }
    const std::optional<ViabilityWorld> w = world_arg(arg);
    if (!w) return nullptr;
    return std::make_unique<ViabilityRun>(*w, bare);
}

// ---- What a tick costs ---------------------------------------------------------------

using Site = zorvane::bench::TimedSite;
using zorvane::bench::interleaved_us_per_tick;

Site site_of(const ViabilityRun& run) { return Site{run.runner().world(), run.runner().session()}; }

void tick(Site& s) { s.tick(); }

// Pops the youngest ants (the highest slots, never the queen) and the newest brood (never an
// item being carried) down to the counts given, so that slots and indices held elsewhere stay
// as they are.
void trim(zorvane::sim::Colony& c, std::size_t ants, std::size_t brood) {
    while (c.ants.size() > ants) {
        const auto last = static_cast<std::uint32_t>(c.ants.size() - 1);
        if (c.queen_id.index == last && c.queen_id.serial == c.ants.serial[last]) break;
        c.ants.kill(last, c.ants.serial[last]);
    }
    const auto carried = [&c](std::size_t b) {
        return std::any_of(c.ants.carried_brood.begin(), c.ants.carried_brood.end(),
            [b](const std::optional<std::uint64_t>& held) { return held && *held == b; });
    };
    while (c.brood.size() > brood && !carried(c.brood.size() - 1)) c.brood.swap_remove(c.brood.size() - 1);
    const std::size_t n = c.ants.size();
    c.packed_positions.resize(2 * n);
    c.packed_previous_positions.resize(2 * n);
    for (std::size_t j = 0; j < n; ++j) {
        c.packed_positions[2 * j] = c.ants.position[j].x;
        c.packed_positions[2 * j + 1] = c.ants.position[j].y;
        c.packed_previous_positions[2 * j] = c.ants.previous_position[j].x;
        c.packed_previous_positions[2 * j + 1] = c.ants.previous_position[j].y;
    }
}

// `aged` with each colony cut to the ants and brood it had in `young` (matched by id).
Site with_counts_of(Site aged, const Site& young) {
    const auto counts = [&young](zorvane::sim::ColonyId id) -> std::pair<std::size_t, std::size_t> {
        if (young.world.colony_id == id) return {young.world.ants.size(), young.world.brood.size()};
        if (young.session) {
            for (const zorvane::sim::Colony& c : young.session->parked) {
                if (c.colony_id == id) return {c.ants.size(), c.brood.size()};
            }
        }
        return {0, 0};
    };
    const auto cut = [&counts](zorvane::sim::Colony& c) {
        const auto [ants, brood] = counts(c.colony_id);
        trim(c, ants, brood);
    };
    cut(aged.world);
    if (aged.session) {
        for (zorvane::sim::Colony& c : aged.session->parked) cut(c);
    }
    return aged;
}

}  // namespace

int tick_cost(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: zorvane_viability cost <world> [days]\n");
        return 2;
    }
    const unsigned long k = std::strtoul(argv[2], nullptr, 10);
    if (k >= zorvane::app::runner::kViabilityWorlds.size()) return 2;
    const unsigned long long days = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 60;
    if (days < 2) return 2;
    const ViabilityWorld w = zorvane::app::runner::kViabilityWorlds[k];
    std::printf(
        "== %s: a tick's cost as the site ages\n", std::string(zorvane::app::runner::name(w)).c_str());
    // The sites are timed ticking bare: aging them bare too gives the same ants sooner.
    ViabilityRun run(w, true);
    const Site fresh = site_of(run);
    (void)run.live_day();
    const Site day1 = site_of(run);
    for (unsigned long long d = 1; d < days; ++d) (void)run.live_day();
    const Site aged = site_of(run);
    const Site aged_trimmed = with_counts_of(aged, day1);
    run.kill_every_ant();
    (void)run.live_day();
    const Site dead1 = site_of(run);
    (void)run.live_day();
    const Site dead2 = site_of(run);

    const std::vector<const Site*> sites{&fresh, &day1, &aged, &aged_trimmed, &dead1, &dead2};
    const char* names[] = {"fresh (tick 0)", "after day 1", "after the last day", "the same, day 1's ants",
        "1 day after every ant died", "2 days after every ant died"};
    const std::vector<double> us = interleaved_us_per_tick(sites, 1'200, 9);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        std::printf("%-30s %4zu ants  %8.1f us/tick\n", names[i], sites[i]->ants(), us[i]);
    }
    std::printf("day %llu / day 1, the same ants: %.2f\n", days, us[3] / us[1]);
    std::printf("day %llu / day 1, all ants:      %.2f\n", days, us[2] / us[1]);
    std::printf("dead 2 days / fresh:             %.2f\n", us[5] / us[0]);
    std::printf("dead 2 days / day 1:             %.2f\n", us[5] / us[1]);
    return 0;
}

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

std::vector<const zorvane::sim::Colony*> site_colonies(const ViabilityRun& run);

bool resume_year(ViabilityRun& run, const std::string& dir, const char* world, unsigned long long day);

// A trailing "from <dir> <day>": a year's save to start the life from, taken off the arguments.
struct FromSave {
    std::string dir;
    unsigned long long day = 0;
};
std::optional<FromSave> take_from_save(int& argc, char** argv) {
    if (argc < 7 || std::string(argv[argc - 3]) != "from") return std::nullopt;
    FromSave from{argv[argc - 2], std::strtoull(argv[argc - 1], nullptr, 10)};
    argc -= 3;
    return from;
}

void live_to(ViabilityRun& run, unsigned long long day);

// A day `reach_day` can bring a run to: day 1 or later, and after the save it starts from.
bool reachable_day(unsigned long long day, const std::optional<FromSave>& from) {
    return day >= 1 && (!from || (from->day != 0 && from->day < day));
}

// Brings the run to the start of `day`: from the save when one is given, else from the start.
bool reach_day(
    ViabilityRun& run, const char* world, unsigned long long day, const std::optional<FromSave>& from) {
    if (!from) {
        live_to(run, day);
        return true;
    }
    if (!resume_year(run, from->dir, world, from->day)) return false;
    for (unsigned long long d = from->day + 1; d < day; ++d) (void)run.live_day();
    return true;
}

// zorvane_viability trace <world> <day> [serial] [colony]: lives the world to the start of <day>,
// then prints, tick by tick through that day, the state, tile, crop, health and the alarm
// underfoot of one ant of the colony (1 by default; by default the forager that day's census
// finds most restless, found by living the day twice). A trailing "from <dir> <day>" starts the
// life from a year's save of that day, for a day late in a long year.
int trace_ant(int argc, char** argv) {
    const std::optional<FromSave> from = take_from_save(argc, argv);
    if (argc < 4 || argc > 6) {
        std::fprintf(
            stderr, "usage: zorvane_viability trace <world> <day> [serial] [colony] [from <dir> <day>]\n");
        return 2;
    }
    const unsigned long long day = std::strtoull(argv[3], nullptr, 10);
    if (!reachable_day(day, from)) return 2;
    std::uint32_t serial = argc >= 5 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 0;
    const std::uint32_t colony =
        argc == 6 ? static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
    if (serial == 0) {
        const std::unique_ptr<ViabilityRun> ahead = run_arg(argv[2], true);
        if (!ahead) return 2;
        if (!reach_day(*ahead, argv[2], day, from)) return 1;
        const ViabilityDay census = ahead->live_day();
        const auto c = std::find_if(census.colonies.begin(), census.colonies.end(),
            [&](const ColonyDay& k) { return k.colony == colony; });
        if (c == census.colonies.end()) return 2;
        serial = c->most_restless_forager;
        std::printf("most restless forager of colony %u on day %llu: serial %u (%.1f%%)\n", colony, day,
            serial, 100.0 * c->forager_restlessness);
    }
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    if (!reach_day(run, argv[2], day, from)) return 1;
    for (std::uint64_t t = 0; t < zorvane::app::runner::kViabilityDayTicks; ++t) {
        (void)run.live_day(1);
        for (const zorvane::sim::Colony* c : site_colonies(run)) {
            if (c->colony_id.value != colony) continue;
            const zorvane::sim::Ants& ants = c->ants;
            const auto& site = run.runner().world().site;
            const zorvane::sim::Grid& grid = site.grid;
            for (std::size_t i = 0; i < ants.size(); ++i) {
                if (ants.serial[i] != serial) continue;
                const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
                // Its next step home and how many of its nestmates stand there: four fill a tile,
                // and an ant stepping onto a full one is pushed off again.
                const auto next = c->home_field.step_down(grid, at.x, at.y);
                unsigned there = 0;
                for (std::size_t j = 0; next && j < ants.size(); ++j) {
                    const zorvane::sim::TileXY o = zorvane::sim::tile_xy_of(ants.position[j]);
                    there += o.x == next->x && o.y == next->y ? 1u : 0u;
                }
                std::printf(
                    "tick %llu state %u role %u tile (%u,%u) crop %u health %.3f rest %u home %u next "
                    "(%d,%d) "
                    "%u alarm %.2f bioburden %.3f immune %.3f wet %u%u%u\n",
                    static_cast<unsigned long long>(run.runner().world().site.tick),
                    static_cast<unsigned>(ants.state[i]), static_cast<unsigned>(ants.role[i]), unsigned{at.x},
                    unsigned{at.y}, unsigned{ants.crop[i]}, static_cast<double>(ants.health[i]),
                    unsigned{ants.rest_ticks[i]}, unsigned{c->home_field.at(at.x, at.y)},
                    next ? static_cast<int>(next->x) : -1, next ? static_cast<int>(next->y) : -1, there,
                    static_cast<double>(c->pheromones.alarm.sample(at.x, at.y)),
                    static_cast<double>(ants.bioburden[i]), static_cast<double>(ants.immune_reserve[i]),
                    // Waterlogged above, here and below: a flooded shaft turns an ant back.
                    at.y > 0 && site.waterlogged_at(at.x, at.y - 1u) ? 1u : 0u,
                    site.waterlogged_at(at.x, at.y) ? 1u : 0u,
                    site.waterlogged_at(at.x, at.y + 1u) ? 1u : 0u);
            }
        }
    }
    return 0;
}

// ---- Brood care, tick by tick ------------------------------------------------------

// The world a mode's argument names; none past the last.
// Lives the days before `day`, bare.
void live_to(ViabilityRun& run, unsigned long long day) {
    for (unsigned long long d = 1; d < day; ++d) (void)run.live_day();
}

// Every colony of the site, the active one among them, in id order.
std::vector<const zorvane::sim::Colony*> site_colonies(const ViabilityRun& run) {
    std::vector<const zorvane::sim::Colony*> out{&run.runner().world()};
    if (run.runner().session()) {
        for (const zorvane::sim::Colony& c : run.runner().session()->parked) out.push_back(&c);
    }
    std::sort(
        out.begin(), out.end(), [](auto* a, auto* b) { return a->colony_id.value < b->colony_id.value; });
    return out;
}

void print_brood(const zorvane::sim::Colony& c, const zorvane::sim::SharedEcology& site) {
    const zorvane::sim::Ants& ants = c.ants;
    std::printf("  colony %u: %zu ants, nest (%u,%u), queen tile (%u,%u)\n", c.colony_id.value, ants.size(),
        unsigned{c.nest_site.x}, unsigned{c.nest_site.y}, unsigned{c.queen.tile.x}, unsigned{c.queen.tile.y});
    for (std::size_t b = 0; b < c.brood.size(); ++b) {
        std::printf("    brood %zu stage %u fed %u tile (%u,%u) progress %u reserve %.3f debt %u", b,
            static_cast<unsigned>(c.brood.stage[b]), unsigned{c.brood.fed[b]}, unsigned{c.brood.tile[b].x},
            unsigned{c.brood.tile[b].y}, c.brood.progress[b], static_cast<double>(c.brood.reserve[b]),
            c.brood.care_debt[b]);
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (ants.carried_brood[i] && *ants.carried_brood[i] == b) {
                const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
                std::printf(" carried by serial %u state %u crop %u at (%u,%u)", ants.serial[i],
                    static_cast<unsigned>(ants.state[i]), unsigned{ants.crop[i]}, unsigned{at.x},
                    unsigned{at.y});
            }
        }
        std::printf("\n");
    }
    std::map<unsigned, int> states;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        if (ants.role[i] == zorvane::sim::Role::Nurse) states[static_cast<unsigned>(ants.state[i])] += 1;
    }
    // Each carrier's window as the carry step scores it: the tile it goes for, whether an ant can
    // stand there, and how many ants and brood items are on it.
    for (std::size_t i = 0; i < ants.size(); ++i) {
        if (ants.state[i] != zorvane::sim::AntState::CarryBrood || !ants.carried_brood[i]) continue;
        const std::size_t b = static_cast<std::size_t>(*ants.carried_brood[i]);
        if (b >= c.brood.size()) continue;
        const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
        std::optional<zorvane::sim::TileXY> best;
        float best_score = std::numeric_limits<float>::lowest();
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = at.x + dx;
                const int y = at.y + dy;
                if (!zorvane::sim::in_grid(x, y) ||
                    !zorvane::sim::behavior::is_ant_traversable(
                        site.grid, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)))
                    continue;
                const zorvane::sim::TileXY t{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
                const float score = zorvane::sim::behavior::brood_site_score(
                    site.fields.temperature, c.pheromones.alarm, c.brood.stage[b], t, c.nest_site);
                if (score > best_score) {
                    best_score = score;
                    best = t;
                }
            }
        }
        if (!best) continue;
        unsigned on = 0;
        unsigned brood_on = 0;
        for (std::size_t j = 0; j < ants.size(); ++j)
            on += zorvane::sim::tile_xy_of(ants.position[j]) == *best ? 1u : 0u;
        for (const zorvane::sim::TileXY t : c.brood.tile) brood_on += t == *best ? 1u : 0u;
        std::printf("    carrier serial %u at (%u,%u) goes for (%u,%u): clinging %d, ants %u, brood %u\n",
            ants.serial[i], unsigned{at.x}, unsigned{at.y}, unsigned{best->x}, unsigned{best->y},
            zorvane::sim::behavior::is_clinging(site.grid, best->x, best->y) ? 1 : 0, on, brood_on);
    }
    std::printf("    nurses by state:");
    for (const auto& [s, k] : states) std::printf(" %u:%d", s, k);
    std::printf("\n");
}

// zorvane_viability predators <world> <day> [days]: from the start of <day>, for [days] (1) days,
// each predator of the site at the tick before each of its bites: where it stands and every
// ant of the active colony within four tiles of it, with its state, role and health.
int predator_watch(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: zorvane_viability predators <world> <day> [days]\n");
        return 2;
    }
    const unsigned long long day = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long days = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
    if (day < 1) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], false);
    if (!made) return 2;
    ViabilityRun& run = *made;
    live_to(run, day);
    for (std::uint64_t t = 0; t < days * zorvane::app::runner::kViabilityDayTicks; ++t) {
        const zorvane::sim::World& world = run.runner().world();
        const zorvane::sim::Predators& predators = world.site.predators;
        const zorvane::sim::Ants& ants = world.ants;
        for (std::size_t p = 0; p < predators.size(); ++p) {
            // Its age goes up before it acts; it bites at the age one past a multiple of 600.
            if (predators.age[p] % 600 != 0) continue;
            const zorvane::sim::TileXY at = predators.tile[p];
            std::printf("tick %llu predator %u kind %u age %u at (%u,%u)\n",
                static_cast<unsigned long long>(world.site.tick), predators.ids[p],
                static_cast<unsigned>(predators.kind[p]), predators.age[p], unsigned{at.x}, unsigned{at.y});
            for (std::size_t i = 0; i < ants.size(); ++i) {
                const zorvane::sim::TileXY a = zorvane::sim::tile_xy_of(ants.position[i]);
                const int dx = int{a.x} - int{at.x};
                const int dy = int{a.y} - int{at.y};
                if (dx < -4 || dx > 4 || dy < -4 || dy > 4) continue;
                std::printf("    ant %u role %u state %u tile (%u,%u) health %.3f crop %u\n", ants.serial[i],
                    static_cast<unsigned>(ants.role[i]), static_cast<unsigned>(ants.state[i]), unsigned{a.x},
                    unsigned{a.y}, static_cast<double>(ants.health[i]), unsigned{ants.crop[i]});
            }
        }
        const ViabilityDay tick = run.live_day(1);
        for (const ColonyDay& c : tick.colonies) {
            for (const ColonyDay::Death& d : c.death_list) {
                std::printf("  died tick %llu cause %u role %u at (%u,%u)\n",
                    static_cast<unsigned long long>(d.tick), static_cast<unsigned>(d.cause), unsigned{d.role},
                    unsigned{d.tile.x}, unsigned{d.tile.y});
            }
        }
        std::fflush(stdout);
    }
    return 0;
}

int brood_care(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    const unsigned long long day = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long ticks = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 200;
    live_to(run, day);
    const auto colonies = [&run]() { return site_colonies(run); };
    for (const auto* c : colonies()) print_brood(*c, run.runner().world().site);
    std::map<std::pair<unsigned, std::uint32_t>, zorvane::sim::AntState> last;
    for (unsigned long long t = 0; t < ticks; ++t) {
        (void)run.live_day(1);
        for (const auto* c : colonies()) {
            const zorvane::sim::Ants& ants = c->ants;
            for (std::size_t i = 0; i < ants.size(); ++i) {
                if (ants.role[i] != zorvane::sim::Role::Nurse) continue;
                const auto key = std::pair{c->colony_id.value, ants.serial[i]};
                const auto it = last.find(key);
                if (it != last.end() && it->second != ants.state[i] && t + 10 >= ticks) {
                    const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
                    std::printf("tick %llu colony %u serial %u %u->%u tile (%u,%u) crop %u carried %lld\n",
                        static_cast<unsigned long long>(run.runner().world().site.tick), c->colony_id.value,
                        ants.serial[i], static_cast<unsigned>(it->second),
                        static_cast<unsigned>(ants.state[i]), unsigned{at.x}, unsigned{at.y},
                        unsigned{ants.crop[i]},
                        ants.carried_brood[i] ? static_cast<long long>(*ants.carried_brood[i]) : -1ll);
                }
                last[key] = ants.state[i];
            }
        }
    }
    for (const auto* c : colonies()) print_brood(*c, run.runner().world().site);
    return 0;
}

// ---- Where raiders come from --------------------------------------------------------

// The last 300 moves (a change of state or tile) of each one.
int raiders(int argc, char** argv) {
    const std::optional<FromSave> from = take_from_save(argc, argv);
    const bool surface_too = argc == 5 && std::string(argv[4]) == "surface";
    if (argc != 4 && !surface_too) {
        std::fprintf(stderr, "usage: zorvane_viability raiders <world> <day> [surface] [from <dir> <day>]\n");
        return 2;
    }
    const unsigned long long day = std::strtoull(argv[3], nullptr, 10);
    if (!reachable_day(day, from)) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    if (!reach_day(run, argv[2], day, from)) return 1;
    struct Step {
        std::uint64_t tick;
        zorvane::sim::AntState state;
        zorvane::sim::TileXY at;
        std::uint8_t crop;
        zorvane::sim::Role role;
    };
    std::map<std::pair<unsigned, std::uint32_t>, std::vector<Step>> seen;
    for (std::uint64_t t = 0; t < zorvane::app::runner::kViabilityDayTicks; ++t) {
        (void)run.live_day(1);
        const std::vector<const zorvane::sim::Colony*> cs = site_colonies(run);
        std::map<std::pair<unsigned, std::uint32_t>, bool> alive;
        for (const auto* c : cs) {
            const zorvane::sim::Ants& ants = c->ants;
            for (std::size_t i = 0; i < ants.size(); ++i) {
                const auto key = std::pair{c->colony_id.value, ants.serial[i]};
                alive[key] = true;
                std::vector<Step>& h = seen[key];
                const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
                const bool moved = h.empty() || h.back().state != ants.state[i] || h.back().at.x != at.x ||
                                   h.back().at.y != at.y;
                if (moved) {
                    h.push_back(
                        Step{run.runner().world().site.tick, ants.state[i], at, ants.crop[i], ants.role[i]});
                }
                if (h.size() > 400) h.erase(h.begin(), h.begin() + 200);
            }
        }
        for (auto it = seen.begin(); it != seen.end();) {
            if (alive.contains(it->first)) {
                ++it;
                continue;
            }
            const Step& last = it->second.back();
            const auto own = std::find_if(
                cs.begin(), cs.end(), [&](auto* c) { return c->colony_id.value == it->first.first; });
            const int own_x = own != cs.end() ? (*own)->nest_site.x : 0;
            if ((surface_too || last.at.y >= 8) && std::abs(int{last.at.x} - own_x) > 20) {
                std::printf("colony %u serial %u role %u died near (%u,%u) at tick %llu; its last moves:\n",
                    it->first.first, it->first.second, static_cast<unsigned>(last.role), unsigned{last.at.x},
                    unsigned{last.at.y}, static_cast<unsigned long long>(last.tick));
                const std::size_t from = it->second.size() > 300 ? it->second.size() - 300 : 0;
                for (std::size_t s = from; s < it->second.size(); ++s) {
                    const Step& x = it->second[s];
                    std::printf("  %llu s%u (%u,%u) crop %u\n", static_cast<unsigned long long>(x.tick),
                        static_cast<unsigned>(x.state), unsigned{x.at.x}, unsigned{x.at.y}, unsigned{x.crop});
                }
            }
            it = seen.erase(it);
        }
    }
    return 0;
}

// Rows 0-60: ' ' air, '#' solid, '.' tunnel, 'o' chamber, '~' water.
int ground(int argc, char** argv) {
    if (argc != 6 && argc != 7 && argc != 9) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    const auto x0 = static_cast<std::uint16_t>(std::strtoul(argv[4], nullptr, 10));
    const auto x1 = static_cast<std::uint16_t>(std::strtoul(argv[5], nullptr, 10));
    live_to(run, std::strtoull(argv[3], nullptr, 10));
    if (argc >= 7) (void)run.live_day(std::strtoull(argv[6], nullptr, 10));
    const zorvane::sim::Grid& grid = run.runner().world().site.grid;
    for (std::uint16_t y = 0; y <= 60; ++y) {
        std::printf("%2u ", unsigned{y});
        for (std::uint16_t x = x0; x <= x1; ++x) {
            const zorvane::sim::Tile t = grid.tile(x, y);
            char c = '#';
            if (t == zorvane::sim::Tile::Air) c = ' ';
            if (t == zorvane::sim::Tile::Tunnel) c = '.';
            if (t == zorvane::sim::Tile::Chamber) c = 'o';
            if (t == zorvane::sim::Tile::Water) c = '~';
            if (c != '#' && run.runner().world().site.waterlogged_at(x, y)) c = 'w';
            // The walls being dug, and the ants in Dig (or FindDigSite) beside them.
            for (const auto* col : site_colonies(run)) {
                const zorvane::sim::Ants& ants = col->ants;
                for (std::size_t i = 0; i < ants.size(); ++i) {
                    const auto at = zorvane::sim::tile_xy_of(ants.position[i]);
                    const bool dig = ants.state[i] == zorvane::sim::AntState::Dig;
                    if (dig && ants.dig_target[i] && ants.dig_target[i]->x == x && ants.dig_target[i]->y == y)
                        c = 'X';
                    if (at.x == x && at.y == y && c != 'X') c = dig ? 'D' : 'a';
                }
            }
            std::putchar(c);
        }
        std::putchar('\n');
    }
    if (argc == 9) {
        // The tiles a dig of (x, y) would leave without a way up.
        zorvane::sim::Grid g = grid;
        const auto x = static_cast<std::uint16_t>(std::strtoul(argv[7], nullptr, 10));
        const auto y = static_cast<std::uint16_t>(std::strtoul(argv[8], nullptr, 10));
        zorvane::sim::DistField before;
        zorvane::sim::DistField after;
        before.rebuild_from_rows(g, 0, 8);
        g.set_tile(x, y, zorvane::sim::Tile::Tunnel);
        after.rebuild_from_rows(g, 0, 8);
        std::printf("a dig of (%u,%u) strands", unsigned{x}, unsigned{y});
        for (std::size_t k = 0; k < zorvane::sim::kTileCount; ++k) {
            if (before.dist[k] != zorvane::sim::kUnreached && after.dist[k] == zorvane::sim::kUnreached)
                std::printf(" (%zu,%zu)", k % zorvane::sim::WORLD_W, k / zorvane::sim::WORLD_W);
        }
        std::printf("\n");
    }
    // Who stands where, in a box given as x0,y0,x1,y1 in ZORVANE_VIABILITY_WHO.
    if (const char* who = std::getenv("ZORVANE_VIABILITY_WHO")) {
        unsigned bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        if (std::sscanf(who, "%u,%u,%u,%u", &bx0, &by0, &bx1, &by1) == 4) {
            const zorvane::sim::Foods& foods = run.runner().world().site.foods;
            for (std::size_t f = 0; f < foods.size(); ++f) {
                const zorvane::sim::TileXY at = foods.tile[f];
                if (at.x < bx0 || at.x > bx1 || at.y < by0 || at.y > by1) continue;
                std::printf("food %u kind %u amount %u at (%u,%u) claimed %d\n", foods.ids[f],
                    static_cast<unsigned>(foods.kind[f]), unsigned{foods.amount[f]}, unsigned{at.x},
                    unsigned{at.y}, foods.claimant[f] ? static_cast<int>(foods.claimant[f]->value) : -1);
            }
            for (const auto* c : site_colonies(run)) {
                const zorvane::sim::Ants& ants = c->ants;
                for (std::size_t i = 0; i < ants.size(); ++i) {
                    const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
                    if (at.x < bx0 || at.x > bx1 || at.y < by0 || at.y > by1) continue;
                    std::printf("colony %u ant %u role %u state %u at (%u,%u) crop %u health %.3f rest %u\n",
                        c->colony_id.value, ants.serial[i], static_cast<unsigned>(ants.role[i]),
                        static_cast<unsigned>(ants.state[i]), unsigned{at.x}, unsigned{at.y},
                        unsigned{ants.crop[i]}, static_cast<double>(ants.health[i]),
                        unsigned{ants.rest_ticks[i]});
                }
            }
        }
    }
    for (const auto* c : site_colonies(run)) {
        std::printf("colony %u nest (%u,%u) home distance on row 7:", c->colony_id.value,
            unsigned{c->nest_site.x}, unsigned{c->nest_site.y});
        for (std::uint16_t x = x0; x <= x1; x += 3)
            std::printf(" %u:%u", unsigned{x}, unsigned{c->home_field.at(x, 7)});
        std::printf("\n");
    }
    return 0;
}

// ---- What the ledgers file ---------------------------------------------------------

// Every ledger of the runner by colony, the active one under its colony id.
std::vector<std::pair<std::uint32_t, const zorvane::causality::CausalLedger*>> ledgers_of(
    const zorvane::app::runner::NativeRunner& r) {
    std::vector<std::pair<std::uint32_t, const zorvane::causality::CausalLedger*>> out{
        {r.record().active_colony, &r.record().ledger}};
    for (const auto& [id, ledger] : r.record().parked_ledgers) out.emplace_back(id, &ledger);
    return out;
}

int record_census(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: zorvane_viability records[-every-change] <world> <days> [every]\n");
        return 2;
    }
    const unsigned long k = std::strtoul(argv[2], nullptr, 10);
    if (k >= zorvane::app::runner::kViabilityWorlds.size()) return 2;
    const unsigned long long days = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long every = argc == 5 ? std::max(1ull, std::strtoull(argv[4], nullptr, 10)) : 1;
    const ViabilityWorld w = zorvane::app::runner::kViabilityWorlds[k];
    std::printf("== %s: the records filed each day\n", std::string(zorvane::app::runner::name(w)).c_str());
    ViabilityRun run(w);
    if (std::string(argv[1]) == "records-every-change") run.file_every_change();
    std::uint64_t total_records = 0;
    std::uint64_t total_ant_days = 0;
    for (unsigned long long d = 1; d <= days; ++d) {
        std::map<std::uint32_t, std::uint64_t> first;  // each ledger's next id at the start of the day
        for (const auto& [colony, ledger] : ledgers_of(run.runner())) first[colony] = ledger->next_id().value;
        const ViabilityDay day = run.live_day();
        std::size_t ants = 0;
        for (const ColonyDay& c : day.colonies) ants += c.ants;
        // Counted by ids handed out, which the history window's leaving records cannot lower.
        std::uint64_t filed = 0;
        for (const auto& [colony, ledger] : ledgers_of(run.runner())) {
            const auto from = first.find(colony);
            filed += ledger->next_id().value - (from == first.end() ? 1 : from->second);
        }
        total_records += filed;
        total_ant_days += ants;
        if (d % every != 0 && d != days) continue;
        std::map<std::string, std::uint64_t> by_code;
        std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint32_t> condition_by_ant;
        std::uint32_t most_condition = 0;
        for (const auto& [colony, ledger] : ledgers_of(run.runner())) {
            const auto from = first.find(colony);
            const std::uint64_t start = from == first.end() ? 1 : from->second;
            zorvane::causality::CausalRecords reader = ledger->records();
            while (const zorvane::causality::CausalRecord* r = reader.next_back()) {
                if (r->id.value < start) break;
                by_code[r->code] += 1;
                if (r->code == "simulation.ant.condition_changed")
                    most_condition = std::max(most_condition, ++condition_by_ant[{colony, r->subject.id}]);
            }
        }
        std::vector<std::pair<std::uint64_t, std::string>> codes;
        for (const auto& [code, n] : by_code) codes.emplace_back(n, code);
        std::sort(codes.rbegin(), codes.rend());
        std::printf(
            "day %3llu | ants %4zu | records %8llu | per ant-day %8.1f (run %8.1f) | most condition "
            "records of one ant %4u\n",
            d, ants, static_cast<unsigned long long>(filed),
            ants == 0 ? 0.0 : static_cast<double>(filed) / static_cast<double>(ants),
            total_ant_days == 0 ? 0.0
                                : static_cast<double>(total_records) / static_cast<double>(total_ant_days),
            most_condition);
        for (std::size_t i = 0; i < std::min<std::size_t>(codes.size(), 12); ++i)
            std::printf(
                "    %8llu %s\n", static_cast<unsigned long long>(codes[i].first), codes[i].second.c_str());
        std::fflush(stdout);
    }
    return 0;
}

// ---- Water, hour by hour ----------------------------------------------------------------

// An ant drinks where its tile's moisture is at least this (or beside water, or in the rain).
constexpr float kDampTile = 0.32f;
const char* weather_name(zorvane::sim::WeatherKind w) {
    switch (w) {
        case zorvane::sim::WeatherKind::Clear:
            return "Clear";
        case zorvane::sim::WeatherKind::Overcast:
            return "Overcast";
        case zorvane::sim::WeatherKind::Rain:
            return "Rain";
        case zorvane::sim::WeatherKind::Wind:
            return "Wind";
        case zorvane::sim::WeatherKind::Heatwave:
            return "Heatwave";
        case zorvane::sim::WeatherKind::ColdSnap:
            return "ColdSnap";
    }
    return "?";
}

void print_water_hour(const ViabilityRun& run, const ViabilityDay& hour) {
    const zorvane::sim::World& world = run.runner().world();
    const zorvane::sim::SharedEcology& site = world.site;
    const double day = static_cast<double>(site.clock.units) / 14'400.0;
    std::printf("day %7.2f %-9s%s\n", day, weather_name(site.current_weather()),
        site.thermal_active ? " (thermal event)" : "");
    for (const zorvane::sim::Colony* c : site_colonies(run)) {
        float low = 1.0f;
        double sum = 0.0;
        int tiles = 0;
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = int{c->nest_site.x} + dx;
                const int y = int{c->nest_site.y} + dy;
                if (x < 0 || y < 0 || x >= int{zorvane::sim::WORLD_W} || y >= int{zorvane::sim::WORLD_H})
                    continue;
                if (!zorvane::sim::is_open(
                        site.grid.tile(static_cast<std::size_t>(x), static_cast<std::size_t>(y))))
                    continue;
                const float m =
                    site.grid.moisture_at(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
                low = std::min(low, m);
                sum += static_cast<double>(m);
                ++tiles;
            }
        }
        const zorvane::sim::Ants& ants = c->ants;
        float driest = 1.0f;
        double hydration = 0.0;
        int on_dry = 0;
        for (std::size_t i = 0; i < ants.size(); ++i) {
            driest = std::min(driest, ants.hydration[i]);
            hydration += static_cast<double>(ants.hydration[i]);
            const zorvane::sim::TileXY t = zorvane::sim::tile_xy_of(ants.position[i]);
            if (site.grid.moisture_at(t.x, t.y) < kDampTile) ++on_dry;
        }
        std::uint32_t thirst = 0;
        for (const ColonyDay& d : hour.colonies) {
            if (d.colony == c->colony_id.value)
                thirst = d.deaths[static_cast<std::size_t>(zorvane::sim::idle::EventCause::Dehydration)];
        }
        std::printf(
            "    colony %u: nest moisture low %.3f mean %.3f | ants %zu, %d on dry tiles | hydration "
            "low %.2f mean %.2f | died of thirst %u\n",
            c->colony_id.value, static_cast<double>(low), tiles ? sum / tiles : 0.0, ants.size(), on_dry,
            static_cast<double>(driest), ants.size() ? hydration / static_cast<double>(ants.size()) : 0.0,
            thirst);
    }
}

int water(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zorvane_viability water <world> <first day> <last day>\n");
        return 2;
    }
    const std::optional<ViabilityWorld> w = world_arg(argv[2]);
    if (!w) return 2;
    const unsigned long long first = std::strtoull(argv[3], nullptr, 10);
    const unsigned long long last = std::strtoull(argv[4], nullptr, 10);
    if (first < 1 || last < first) return 2;
    ViabilityRun run(*w, true);
    live_to(run, first);
    for (unsigned long long h = 0; h < (last - first + 1) * 24; ++h) {
        print_water_hour(run, run.live_day(600));
        std::fflush(stdout);
    }
    return 0;
}

// zorvane_viability digs <world> <day> [ticks]: every dig episode that ends in the first [ticks]
// (14,400) of <day>: when, whose, the wall, how long the ant stayed in Dig, whether the wall
// opened, the state the ant left for and whether the dig would keep the surface reachable now;
// and every brood carry over 600 ticks that ends then, with the ticks its carrier spent in
// each state.
int dig_episodes(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    live_to(run, std::strtoull(argv[3], nullptr, 10));
    const unsigned long long ticks =
        argc == 5 ? std::strtoull(argv[4], nullptr, 10) : zorvane::app::runner::kViabilityDayTicks;
    struct Episode {
        zorvane::sim::TileXY wall{};
        std::uint64_t since = 0;
        bool seen_open = false;  // the wall, at some tick of the episode
    };
    std::map<std::pair<unsigned, std::uint32_t>, Episode> digging;
    // Brood carries under way: since when, and the ticks spent in each state meanwhile.
    struct Carry {
        std::uint64_t since = 0;
        std::map<unsigned, std::uint64_t> states;
        zorvane::sim::TileXY from{};
    };
    std::map<std::pair<unsigned, std::uint32_t>, Carry> carrying;
    // The ground each wall's last refusal was on, as the census keeps it: a dig taken up again
    // on that ground is a retry.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint64_t> refused_on;
    for (unsigned long long t = 0; t < ticks; ++t) {
        (void)run.live_day(1);
        for (const auto* c : site_colonies(run)) {
            const zorvane::sim::Ants& ants = c->ants;
            const zorvane::sim::World& world = run.runner().world();
            for (std::size_t i = 0; i < ants.size(); ++i) {
                const auto key = std::pair{c->colony_id.value, ants.serial[i]};
                const zorvane::sim::TileXY here = zorvane::sim::tile_xy_of(ants.position[i]);
                const auto carry = carrying.find(key);
                if (ants.carried_brood[i]) {
                    Carry& k = carry != carrying.end() ? carry->second
                                                       : (carrying[key] = Carry{world.site.tick, {}, here});
                    k.states[static_cast<unsigned>(ants.state[i])] += 1;
                } else if (carry != carrying.end()) {
                    const Carry k = carry->second;
                    carrying.erase(carry);
                    if (world.site.tick - k.since > zorvane::app::runner::kLongCarryTicks) {
                        std::printf(
                            "tick %llu colony %u ant %u carried %llu ticks from (%u,%u) to (%u,%u), by "
                            "state:",
                            static_cast<unsigned long long>(world.site.tick), key.first, key.second,
                            static_cast<unsigned long long>(world.site.tick - k.since), unsigned{k.from.x},
                            unsigned{k.from.y}, unsigned{here.x}, unsigned{here.y});
                        for (const auto& [state, n] : k.states)
                            std::printf(" %u:%llu", state, static_cast<unsigned long long>(n));
                        std::printf("\n");
                    }
                }
                const bool in_dig = ants.state[i] == zorvane::sim::AntState::Dig;
                const auto it = digging.find(key);
                if (in_dig && it != digging.end()) {
                    const zorvane::sim::TileXY wall = it->second.wall;
                    it->second.seen_open =
                        it->second.seen_open || zorvane::sim::is_open(world.site.grid.tile(wall.x, wall.y));
                } else if (in_dig && ants.dig_target[i]) {
                    const zorvane::sim::TileXY wall = *ants.dig_target[i];
                    digging[key] = Episode{wall, world.site.tick, false};
                    const auto refused = refused_on.find(std::pair{wall.x, wall.y});
                    if (refused != refused_on.end() &&
                        refused->second ==
                            zorvane::app::runner::viability_detail::ground_around(world.site.grid, wall)) {
                        zorvane::sim::Grid grid = world.site.grid;
                        std::printf(
                            "tick %llu colony %u ant %u takes up wall (%u,%u) again on the ground it "
                            "was refused on; footholds now %d, keeps reach now %d\n",
                            static_cast<unsigned long long>(world.site.tick), key.first, key.second,
                            unsigned{wall.x}, unsigned{wall.y},
                            zorvane::sim::digging::dig_keeps_footholds(grid, wall.x, wall.y) ? 1 : 0,
                            zorvane::sim::digging::dig_keeps_surface_reachability(grid, wall.x, wall.y) ? 1
                                                                                                        : 0);
                    }
                } else if (!in_dig && it != digging.end()) {
                    const Episode e = it->second;
                    digging.erase(it);
                    zorvane::sim::Grid grid = world.site.grid;
                    const zorvane::sim::Tile kind = grid.tile(e.wall.x, e.wall.y);
                    const bool opened = zorvane::sim::is_open(kind) || e.seen_open;
                    if (opened) {
                        refused_on.erase(std::pair{e.wall.x, e.wall.y});
                    } else {
                        refused_on[std::pair{e.wall.x, e.wall.y}] =
                            zorvane::app::runner::viability_detail::ground_around(grid, e.wall);
                    }
                    const bool keeps =
                        !zorvane::sim::is_open(kind) &&
                        zorvane::sim::digging::dig_keeps_surface_reachability(grid, e.wall.x, e.wall.y);
                    const bool footholds =
                        !zorvane::sim::is_open(kind) &&
                        zorvane::sim::digging::dig_keeps_footholds(grid, e.wall.x, e.wall.y);
                    const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(ants.position[i]);
                    std::printf(
                        "tick %llu colony %u ant %u role %u at (%u,%u) wall (%u,%u) kind %u: %llu ticks, %s, "
                        "then state %u; keeps reach now %d, footholds %d\n",
                        static_cast<unsigned long long>(world.site.tick), key.first, key.second,
                        static_cast<unsigned>(ants.role[i]), unsigned{at.x}, unsigned{at.y},
                        unsigned{e.wall.x}, unsigned{e.wall.y}, static_cast<unsigned>(kind),
                        static_cast<unsigned long long>(world.site.tick - e.since),
                        zorvane::sim::is_open(kind) ? "opened"
                        : opened                    ? "opened meanwhile and filled in again"
                                                    : "unopened",
                        static_cast<unsigned>(ants.state[i]), keeps ? 1 : 0, footholds ? 1 : 0);
                    if (opened || keeps) continue;
                    // The tiles the dig would leave without a way up.
                    zorvane::sim::DistField before;
                    zorvane::sim::DistField after;
                    before.rebuild_from_rows(grid, 0, 8);
                    grid.set_tile(e.wall.x, e.wall.y, zorvane::sim::Tile::Tunnel);
                    after.rebuild_from_rows(grid, 0, 8);
                    std::printf("    strands");
                    for (std::size_t k = 0; k < zorvane::sim::kTileCount; ++k) {
                        if (before.dist[k] != zorvane::sim::kUnreached &&
                            after.dist[k] == zorvane::sim::kUnreached)
                            std::printf(" (%zu,%zu)", k % zorvane::sim::WORLD_W, k / zorvane::sim::WORLD_W);
                    }
                    std::printf("\n");
                }
            }
        }
    }
    return 0;
}

// A site back from its save: the world, and for a shared site the session with its derived
// caches built again, as a save file's load leaves them.
std::optional<Site> decode_site(std::span<const std::uint8_t> world_bytes,
    const std::optional<std::vector<std::uint8_t>>& session_bytes) {
    auto world = zorvane::sim::save::decode(world_bytes);
    if (!world) {
        std::fprintf(stderr, "load failed: %s\n", world.error().c_str());
        return std::nullopt;
    }
    Site loaded{std::move(*world), std::nullopt};
    if (session_bytes) {
        auto session = zorvane::sim::EcosystemSession::decode(*session_bytes, loaded.world.colony_id);
        if (!session) {
            std::fprintf(stderr, "session load failed: %s\n", session.error().c_str());
            return std::nullopt;
        }
        session->rebuild_derived_caches(loaded.world);
        loaded.session = std::move(*session);
    }
    return loaded;
}

// zorvane_viability lockstep <world> <day>[,<day>...] [ticks]: at the start of each <day>, the
// site is saved and loaded as a save file carries it (the world and its session), and the loaded
// copy is ticked beside the live one for [ticks] (at most a day, 14,400 by default); the state
// hashes must agree at every tick. The live one keeps every cache it has grown; the loaded one
// starts with none.
int lockstep_from_here(ViabilityRun& run, unsigned long long ticks) {
    const auto world_bytes = zorvane::sim::save::try_encode(run.runner().world());
    if (!world_bytes) {
        std::fprintf(stderr, "save failed: %s\n", world_bytes.error().c_str());
        return 1;
    }
    std::optional<std::vector<std::uint8_t>> session_bytes;
    if (run.runner().session()) {
        auto encoded = run.runner().session()->encode();
        if (!encoded) return 1;
        session_bytes = std::move(*encoded);
    }
    std::optional<Site> decoded = decode_site(*world_bytes, session_bytes);
    if (!decoded) return 1;
    Site& loaded = *decoded;
    const auto hash = [](const zorvane::sim::World& w,
                          const std::optional<zorvane::sim::EcosystemSession>& s) {
        return s ? s->state_hash_with_active(w) : w.state_hash();
    };
    for (unsigned long long t = 0; t <= ticks; ++t) {
        const std::uint64_t live = hash(run.runner().world(), run.runner().session());
        const std::uint64_t copy = hash(loaded.world, loaded.session);
        if (live != copy) {
            std::printf("diverged after %llu ticks: %016llx against %016llx\n", t,
                static_cast<unsigned long long>(live), static_cast<unsigned long long>(copy));
            return 1;
        }
        if (t == ticks) break;
        (void)run.live_day(1);
        tick(loaded);
    }
    return 0;
}

int lockstep(int argc, char** argv) {
    if (argc < 4 || argc > 7) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    const bool timed = argc == 5 || argc == 7;
    const unsigned long long ticks =
        timed ? std::strtoull(argv[4], nullptr, 10) : zorvane::app::runner::kViabilityDayTicks;
    if (ticks > zorvane::app::runner::kViabilityDayTicks) return 2;
    unsigned long long lived = 0;  // ticks
    if (argc >= 6) {
        const unsigned long long from = std::strtoull(argv[argc - 1], nullptr, 10);
        if (from == 0 || !resume_year(run, argv[argc - 2], argv[2], from)) return 1;
        lived = from * zorvane::app::runner::kViabilityDayTicks;
    }
    for (const char* p = argv[3]; *p != '\0';) {
        char* end = nullptr;
        const unsigned long long day = std::strtoull(p, &end, 10);
        if (end == p || day < 1) return 2;
        const unsigned long long at = (day - 1) * zorvane::app::runner::kViabilityDayTicks;
        if (at < lived) return 2;
        while (lived < at) {
            const unsigned long long n =
                std::min<unsigned long long>(at - lived, zorvane::app::runner::kViabilityDayTicks);
            (void)run.live_day(n);
            lived += n;
        }
        if (lockstep_from_here(run, ticks) != 0) return 1;
        std::printf("in lockstep for %llu ticks from the start of day %llu: %016llx\n", ticks, day,
            static_cast<unsigned long long>(
                run.runner().session() ? run.runner().session()->state_hash_with_active(run.runner().world())
                                       : run.runner().world().state_hash()));
        std::fflush(stdout);
        lived += ticks;
        p = *end == ',' ? end + 1 : end;
    }
    return 0;
}

// ---- A life in pieces -----------------------------------------------------------------

// zorvane_viability year <world> <days> <dir> [from day]: a bare life to the end of day <days>
// with every day's census, the site saved into <dir> at the end of every tenth day
// (<world>-<day>.world, and <world>-<day>.session for a shared site); from a day, it goes on
// from that day's save. A five-colony year outlasts one process; its saves let the next go on.
constexpr unsigned long long kYearSaveEvery = 10;

std::string year_save_path(
    const std::string& dir, const char* world, unsigned long long day, const char* ext) {
    return dir + "/" + world + "-" + std::to_string(day) + ext;
}

// Written beside its place and renamed into it, so a process stopped mid-write leaves the last
// whole save as it was.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) return false;
    return std::rename(part.c_str(), path.c_str()) == 0;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65'536> chunk{};
    for (std::size_t n = 0; (n = std::fread(chunk.data(), 1, chunk.size(), f)) != 0;) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return bytes;
}

bool save_year(const ViabilityRun& run, const std::string& dir, const char* world, unsigned long long day) {
    const auto world_bytes = zorvane::sim::save::try_encode(run.runner().world());
    if (!world_bytes || !write_file(year_save_path(dir, world, day, ".world"), *world_bytes)) return false;
    if (!run.runner().session()) return true;
    const auto session_bytes = run.runner().session()->encode();
    return session_bytes && write_file(year_save_path(dir, world, day, ".session"), *session_bytes);
}

// Goes on from the save of <day> in <dir>; says so on stderr when there is no whole one.
bool resume_year(ViabilityRun& run, const std::string& dir, const char* world, unsigned long long day) {
    const auto refuse = [&] {
        std::fprintf(stderr, "zorvane_viability: no whole save of day %llu in %s\n", day, dir.c_str());
        return false;
    };
    const auto world_bytes = read_file(year_save_path(dir, world, day, ".world"));
    if (!world_bytes) return refuse();
    std::optional<std::vector<std::uint8_t>> session_bytes;
    if (run.runner().session()) {
        session_bytes = read_file(year_save_path(dir, world, day, ".session"));
        if (!session_bytes) return refuse();
    }
    std::optional<Site> loaded = decode_site(*world_bytes, session_bytes);
    if (!loaded) return refuse();
    run.resume(std::move(loaded->world), std::move(loaded->session), day);
    return true;
}

int year(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made) return 2;
    ViabilityRun& run = *made;
    const unsigned long long days = std::strtoull(argv[3], nullptr, 10);
    const std::string dir = argv[4];
    const unsigned long long from = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 0;
    if (from != 0 && !resume_year(run, dir, argv[2], from)) {
        return 1;
    }
    std::error_code made_dir;
    std::filesystem::create_directories(dir, made_dir);
    if (made_dir) {
        std::fprintf(
            stderr, "zorvane_viability: no folder %s: %s\n", dir.c_str(), made_dir.message().c_str());
        return 1;
    }
    const std::string since = from != 0 ? " from the save of day " + std::to_string(from) : "";
    std::printf("== %s (bare)%s\n", argv[2], since.c_str());
    for (unsigned long long d = from + 1; d <= days; ++d) {
        print(run.live_day());
        std::fflush(stdout);
        if (d % kYearSaveEvery == 0 && !save_year(run, dir, argv[2], d)) {
            std::fprintf(stderr, "zorvane_viability: the save of day %llu failed\n", d);
            return 1;
        }
    }
    return 0;
}

// zorvane_viability crowd <world> <day> <x0> <x1> <every> [from <dir> <day>]: every <every> ticks of
// the day, over the top band of columns x0..x1, a line marking where food lies (*), then a line
// per colony with ants there: per column the count of its ants (. none, + ten or more), then
// how many are in each state (s<state>:<count>) and each role (nurse, builder, forager, soldier).
int crowd(int argc, char** argv) {
    const std::optional<FromSave> from = take_from_save(argc, argv);
    if (argc != 7) {
        std::fprintf(
            stderr, "usage: zorvane_viability crowd <world> <day> <x0> <x1> <every> [from <dir> <day>]\n");
        return 2;
    }
    const unsigned long long day = std::strtoull(argv[3], nullptr, 10);
    const unsigned x0 = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
    const unsigned x1 = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
    const unsigned long long every = std::strtoull(argv[6], nullptr, 10);
    const std::unique_ptr<ViabilityRun> made = run_arg(argv[2], true);
    if (!made || every == 0 || x1 < x0 || !reachable_day(day, from)) return 2;
    ViabilityRun& run = *made;
    if (!reach_day(run, argv[2], day, from)) return 1;
    for (std::uint64_t t = 0; t < zorvane::app::runner::kViabilityDayTicks; ++t) {
        (void)run.live_day(1);
        if (t % every != 0) continue;
        {
            const zorvane::sim::Foods& foods = run.runner().world().site.foods;
            std::string row(x1 - x0 + 1, '.');
            for (std::size_t f = 0; f < std::min(foods.tile.size(), foods.amount.size()); ++f) {
                const auto at = foods.tile[f];
                if (foods.amount[f] == 0 || at.y >= zorvane::app::runner::viability_detail::kBandRows ||
                    at.x < x0 || at.x > x1)
                    continue;
                row[at.x - x0] = '*';
            }
            std::printf(
                "%llu fd %s\n", static_cast<unsigned long long>(run.runner().world().site.tick), row.c_str());
        }
        for (const zorvane::sim::Colony* c : site_colonies(run)) {
            std::string row(x1 - x0 + 1, '.');
            std::vector<unsigned> count(x1 - x0 + 1, 0);
            std::array<unsigned, zorvane::sim::kAntStateCount> states{};
            std::array<unsigned, 4> roles{};
            unsigned n = 0;
            for (std::size_t i = 0; i < c->ants.size(); ++i) {
                const zorvane::sim::TileXY at = zorvane::sim::tile_xy_of(c->ants.position[i]);
                if (at.y >= zorvane::app::runner::viability_detail::kBandRows || at.x < x0 || at.x > x1)
                    continue;
                ++count[at.x - x0];
                ++states[static_cast<std::size_t>(c->ants.state[i])];
                ++roles[static_cast<std::size_t>(c->ants.role[i])];
                ++n;
            }
            if (n == 0) continue;
            for (std::size_t k = 0; k < count.size(); ++k) {
                if (count[k] != 0) row[k] = count[k] >= 10 ? '+' : static_cast<char>('0' + count[k]);
            }
            std::printf("%llu c%u %s", static_cast<unsigned long long>(run.runner().world().site.tick),
                c->colony_id.value, row.c_str());
            for (std::size_t s = 0; s < states.size(); ++s) {
                if (states[s] != 0) std::printf(" s%zu:%u", s, states[s]);
            }
            std::printf(" | n%u b%u f%u s%u\n", roles[0], roles[1], roles[2], roles[3]);
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "lockstep") return lockstep(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "year") return year(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "digs") return dig_episodes(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "trace") return trace_ant(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "predators") return predator_watch(argc, argv);
    if (argc > 1 && (std::string(argv[1]) == "records" || std::string(argv[1]) == "records-every-change"))
        return record_census(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "dead") return dead_site(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "cost") return tick_cost(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "brood") return brood_care(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "raiders") return raiders(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "crowd") return crowd(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "ground") return ground(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "water") return water(argc, argv);
    // --bare: the worlds ticked directly, without the runner's records and frames.
    const bool bare = argc > 1 && std::string(argv[1]) == "--bare";
    if (bare) {
        --argc;
        ++argv;
    }
    const unsigned long long days = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 60;
    std::vector<std::string> worlds(argv + std::min(argc, 2), argv + argc);
    if (worlds.empty()) {
        for (std::size_t k = 0; k < zorvane::app::runner::kViabilityWorlds.size(); ++k)
            worlds.push_back(std::to_string(k));
    }
    for (const std::string& arg : worlds) {
        const std::unique_ptr<ViabilityRun> made = run_arg(arg.c_str(), bare);
        if (!made) {
            std::fprintf(stderr, "zorvane_viability: no world %s (0 to %zu, or alone:<seed>)\n", arg.c_str(),
                zorvane::app::runner::kViabilityWorlds.size() - 1);
            return 2;
        }
        ViabilityRun& run = *made;
        const std::optional<ViabilityWorld> w =
            arg.starts_with("alone:") ? std::nullopt : world_arg(arg.c_str());
        std::printf("== %s%s\n",
            w ? std::string(zorvane::app::runner::name(*w)).c_str()
              : ("Sandbox world of seed " + arg.substr(6) + ", alone").c_str(),
            bare ? " (bare)" : "");
        const auto nest_line = [](const zorvane::sim::Colony& c) {
            std::printf("    colony %u nests at (%u,%u), exit column %u\n", c.colony_id.value,
                unsigned{c.nest_site.x}, unsigned{c.nest_site.y}, unsigned{c.exit_column});
        };
        nest_line(run.runner().world());
        if (run.runner().session()) {
            for (const zorvane::sim::Colony& c : run.runner().session()->parked) nest_line(c);
        }
        for (unsigned long long d = 0; d < days; ++d) {
            print(run.live_day());
            std::fflush(stdout);
        }
    }
    return 0;
}
