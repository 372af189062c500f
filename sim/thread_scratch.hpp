#pragma once
// Every thread_local object of the simulation, where it is and why it is only scratch: working
// storage that each use clears or writes whole before it reads it, so that no tick, world or
// site ever reads what another left there. What must outlive a tick is a cache that the site or
// the colony owns (SharedEcology::caches, Colony::caches), in sight of anyone comparing two
// worlds, never a thread_local.
//   for (const ThreadScratch& s : kThreadScratch) ...  // file, declaration, why
// thread_scratch_test.cpp holds this list to the code both ways: a thread_local that is not
// listed, or a listed one that is gone, fails it.
#include <array>
#include <string_view>

namespace zorvane::sim {

struct ThreadScratch {
    std::string_view file;         // from the repository root
    std::string_view declaration;  // as written after thread_local, without its initialiser
    std::string_view why;          // why it keeps nothing a later use reads
};

inline constexpr std::array kThreadScratch = {
    ThreadScratch{"sim/grid/distance_field.cpp", "std::vector<std::uint32_t> queue",
        "the queue of a distance-field rebuild: each rebuild writes it from the front and reads only "
        "what it wrote"},
    ThreadScratch{"sim/grid/distance_field.cpp", "FollowScratch scratch",
        "the marks, lists and queue of one follow of a distance field: each follow begins a new mark "
        "generation and empties the lists before it writes them"},
    ThreadScratch{"sim/grid/search_orders.cpp", "OrderScratch s",
        "a search order worked out where none is kept: every call begins a new visit generation and "
        "writes the entries it returns; the view is read before the next call"},
    ThreadScratch{"sim/behavior/digging.cpp", "VisitStamps stamps",
        "the visited marks of the refuge searches: each search begins a new generation, so no mark of "
        "an earlier one reads as set"},
    ThreadScratch{"sim/behavior/digging.cpp", "std::vector<std::uint32_t> list",
        "the refuge searches' queue or stack: written from the front before it is read"},
    ThreadScratch{"sim/behavior/digging.cpp", "ReachWalks walks",
        "the walks of one reachability check: begin() moves every check to codes no earlier check "
        "wrote (clearing the marks when the codes would run out) and forgets what walks proved"},
    ThreadScratch{"sim/behavior/digging.cpp", "DistField before",
        "the full reachability check's field before the dig: rebuilt whole before it is read"},
    ThreadScratch{"sim/behavior/digging.cpp", "DistField after",
        "the full reachability check's field after the dig: rebuilt whole before it is read"},
    ThreadScratch{"sim/behavior/digging.cpp", "std::vector<std::uint32_t> label",
        "the chamber classification's region labels: set to zero over the whole grid by each call"},
    ThreadScratch{"sim/behavior/digging.cpp", "std::vector<std::uint32_t> stack",
        "the chamber classification's fill stack: cleared by each call, empty after every fill"},
    ThreadScratch{"sim/behavior/digging.cpp", "std::vector<TileXY> region",
        "the tiles of the region being filled: cleared before each region"},
    ThreadScratch{"sim/behavior/digging.cpp", "std::vector<TileXY> due",
        "the sand collapses due this call: cleared before it is filled"},
    ThreadScratch{"sim/behavior/digging.cpp", "DistField reached_before",
        "the home field before a sand refill: rebuilt whole for each due tile"},
    ThreadScratch{"sim/behavior/digging.cpp", "DistField reached_after",
        "the home field after a sand refill: rebuilt whole for each due tile"},
    ThreadScratch{"sim/world/tick/colony_tick.cpp", "TickScratch scratch",
        "the colony tick's lists, counts and searches: the command queue is cleared before and after "
        "it is applied, every use takes the tile counts emptied (fresh_counts) and clears them after, "
        "each tile search begins a new generation with an empty queue, and the noted tiles, home seeds "
        "and collapsed tiles are cleared or assigned whole before they are read"},
    ThreadScratch{"sim/world/tick/ants.cpp", "AntPhaseWork work",
        "the ant phase's working values: begin_ant_phase sets every per-phase value, stamps the "
        "first-ant map anew and lets the food index be rebuilt; the crowding field is all zero between "
        "phases (zeroed whole when a phase never ended); the memory hand-over and escape lists are "
        "assigned or cleared before each use"},
    ThreadScratch{"sim/world/tick/roles.cpp", "RoleScratch scratch",
        "the role passes' workers, eligible workers and sorted walk: each is cleared or assigned whole "
        "before it is read"},
    ThreadScratch{"sim/world/tick/brood_capacity.cpp", "std::vector<std::uint32_t> count",
        "brood per tile: all zero between calls, since each call sets back to zero every tile its "
        "items stand on, the only tiles it counted"},
    ThreadScratch{"sim/ecosystem/ecosystem.cpp", "SchedulerScratch scratch",
        "the shared tick's notes and breathing columns: cleared before they are filled"},
    ThreadScratch{"sim/ecosystem/ecosystem.cpp", "GroundScratch scratch",
        "the nests and colonies of a settling pass: cleared before they are filled"},
    ThreadScratch{"sim/ecosystem/site_phases.cpp", "HourlyScratch scratch",
        "the hourly food's nests and herds: cleared before they are filled"},
    ThreadScratch{"sim/ecosystem/site_phases.cpp", "RivalRows rows",
        "the rival-trail pass's row pointers, spans and cuts: cleared or written for each row before "
        "they are read; the spare row is only written"},
    ThreadScratch{"sim/ecosystem/site_phases.cpp", "ContactScratch scratch",
        "the rival contacts' lookups: every colony's tile index is rebuilt before its first use in a "
        "call, the cell marks are set to zero and each colony's ant tiles cleared before they are "
        "filled, the per-ant marks are written before they are read, and the tile marks are all zero "
        "between calls (each call clears the tiles it marked)"},
    ThreadScratch{"sim/ecosystem/predators.cpp", "std::vector<Defender> defenders",
        "the soldiers around one predator: cleared before each predator's are gathered"},
    ThreadScratch{"sim/ecosystem/offline.cpp", "std::vector<AntColumns> columns",
        "the breathing columns of an offline hour: cleared before and after each hour"},
    ThreadScratch{"sim/testing/plain_dig_reachability.hpp", "DistField before",
        "the plain check's field before the dig (tests and benchmarks only): rebuilt whole"},
    ThreadScratch{"sim/testing/plain_dig_reachability.hpp", "DistField after",
        "the plain check's field after the dig (tests and benchmarks only): rebuilt whole"},
};

}  // namespace zorvane::sim
