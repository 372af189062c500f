#include "sim/world/tick/ants.hpp"

#include "sim/grid/moves.hpp"
#include "sim/site/environment.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace zorvane::sim::world {

namespace {

constexpr std::uint32_t kMemorySpan = 600;
constexpr float kThirsty = 0.7f;
constexpr std::uint32_t kContagiousTicks = 600;
constexpr std::uint32_t kCureTicks = 1'500;
constexpr std::uint32_t kRestTicks = 25;
constexpr float kRestGain = 0.04f;
constexpr float kShelteredUse = 0.00075f;
constexpr float kExposedUse = 0.0015f;
constexpr float kExhausted = 0.1f;
constexpr float kFloodDamage = 0.0002f;
constexpr std::uint32_t kEscapeDepth = 24;
// Tiles the escape search can queue: those within kEscapeDepth steps of its start.
constexpr std::size_t kEscapeQueueBound = 2 * std::size_t{kEscapeDepth} * (kEscapeDepth + 1);
// Room the lists the phase refills start with, so that a colony's first hundreds of ants and
// brood, and a copied World's first hand-overs, grow into it instead of reallocating.
constexpr std::size_t kListRoom = 1'024;
constexpr std::size_t kTransferRoom = 128;
constexpr std::uint64_t kShelterRow = 24;
constexpr float kBioburdenThreshold = 0.6f;
constexpr float kImpairedReserve = 0.25f;
constexpr float kPressureThreshold = 0.68f;
constexpr float kColdLimit = -6.0f;

constexpr std::uint8_t kEventExposure = 0;
constexpr std::uint8_t kEventImpaired = 1;
constexpr std::uint8_t kEventRecovered = 2;

struct Offset {
    std::int8_t dx;
    std::int8_t dy;
};
// Where an ant looks for water: its own tile, then up, left, right, down.
constexpr std::array<Offset, 5> kWaterLook{{{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
// The 3 x 3 block a memory is shared over: own tile, orthogonals, diagonals.
constexpr std::array<Offset, 9> kShareBlock{
    {{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
// Escape search neighbours: up, left, right, down.
constexpr std::array<Offset, 4> kEscapeNeighbours{{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};

// v + d, or none when it would leave the unsigned range.
std::optional<std::uint64_t> shifted(std::uint64_t v, std::int8_t d) {
    if (d < 0) {
        const auto down = static_cast<std::uint64_t>(-d);
        if (v < down) return std::nullopt;
        return v - down;
    }
    const auto up = static_cast<std::uint64_t>(d);
    if (v > std::numeric_limits<std::uint64_t>::max() - up) return std::nullopt;
    return v + up;
}

bool first_ant_less(const FirstAntEntry& a, const FirstAntEntry& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.index < b.index;
}

void build_first_ant_map(const Ants& ants, AntPhaseWork& work) {
    if (work.first_ant_index.size() != kTileCount) work.first_ant_index.assign(kTileCount, 0);
    work.first_ant_seen.begin();
    work.first_ant_off_grid.clear();
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const TileCoord t = ant_tile_of(ants, i);
        if (t.x < WORLD_W && t.y < WORLD_H) {
            const std::size_t flat = flat_index(t.x, t.y);
            if (work.first_ant_seen.mark(flat)) work.first_ant_index[flat] = static_cast<std::uint32_t>(i);
        } else {
            work.first_ant_off_grid.push_back({t.x, t.y, static_cast<std::uint32_t>(i)});
        }
    }
    auto& off = work.first_ant_off_grid;
    std::sort(off.begin(), off.end(), first_ant_less);
    off.erase(std::unique(off.begin(), off.end(),
                  [](const FirstAntEntry& a, const FirstAntEntry& b) { return a.x == b.x && a.y == b.y; }),
        off.end());
}

// Room for n entries in a list the phase refills every tick. A refill past the
// capacity would allocate exactly n, again at every new high of the ant or brood
// count; doubling instead leaves the highs to grow into.
template <class T>
void make_room(std::vector<T>& list, std::size_t n) {
    if (list.capacity() < n) list.reserve(std::max(n, 2 * list.capacity()));
}

// Hands memories to the first ant of each tile around a giver. Receivers write
// only to the result copy, so a memory moves at most one block per tick.
template <class IsGiver, class IsReceiver, class OnHandOver>
void hand_over(Ants& ants, AntPhaseWork& work, std::vector<std::optional<TileXY>>& memory,
    std::vector<std::uint32_t>& ticks, IsGiver is_giver, IsReceiver is_receiver, OnHandOver on_hand_over) {
    const std::size_t n = ants.size();
    make_room(work.memory_result, memory.size());
    make_room(work.memory_ticks_result, ticks.size());
    work.memory_result.assign(memory.begin(), memory.end());
    work.memory_ticks_result.assign(ticks.begin(), ticks.end());
    for (std::size_t i = 0; i < n; ++i) {
        if (ticks[i] == 0 || !is_giver(i)) continue;
        const TileCoord t = ant_tile_of(ants, i);
        for (const Offset d : kShareBlock) {
            const auto x = shifted(t.x, d.dx);
            const auto y = shifted(t.y, d.dy);
            if (!x || !y) continue;
            const auto j = first_ant_on(work, *x, *y);
            if (!j || *j == i) continue;
            if (ticks[i] <= work.memory_ticks_result[*j] || !is_receiver(*j)) continue;
            work.memory_result[*j] = memory[i];
            work.memory_ticks_result[*j] = ticks[i];
            on_hand_over(i, *j);
        }
    }
    std::copy(work.memory_result.begin(), work.memory_result.end(), memory.begin());
    std::copy(work.memory_ticks_result.begin(), work.memory_ticks_result.end(), ticks.begin());
}

void prepare_crowding(AntPhaseWork& work, const AntPhaseOptions& options) {
    work.use_crowding = options.crowding_field;
    if (work.crowding.counts.size() != kTileCount || work.crowding_live) {
        // First use on this thread, or a phase that never reached its end.
        work.crowding.counts.assign(kTileCount, 0);
    }
    work.crowding_live = false;
}

bool in_playable(const World& w, std::uint64_t x, std::uint64_t y) {
    return x < w.playable_width && y < w.playable_height;
}

bool within_one(std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= 1; }

bool sheltered_at(const Grid& grid, TileCoord t) {
    if (static_cast<std::uint16_t>(t.y) < kShelterRow) return false;
    if (t.x >= WORLD_W || t.y >= WORLD_H) return false;
    return is_open(grid.tile(t.x, t.y));
}

// Breadth-first from a flooded tile for dry ground within 24 steps; the first
// step of the way there.
std::optional<TileCoord> escape_step(const World& w, AntPhaseWork& work, TileCoord start) {
    work.escape_visited.begin();
    const Grid& grid = w.site.grid;
    if (start.x < WORLD_W && start.y < WORLD_H) work.escape_visited.mark(flat_index(start.x, start.y));

    auto& queue = work.escape_queue;
    queue.clear();
    const auto expand = [&](std::uint64_t x, std::uint64_t y, std::optional<TileCoord> first,
                            std::uint32_t depth) {
        for (const Offset d : kEscapeNeighbours) {
            const auto nx = shifted(x, d.dx);
            const auto ny = shifted(y, d.dy);
            if (!nx || !ny || !in_playable(w, *nx, *ny) || *nx >= WORLD_W || *ny >= WORLD_H) continue;
            if (!behavior::is_ant_traversable(grid, *nx, *ny)) continue;
            if (!work.escape_visited.mark(flat_index(*nx, *ny))) continue;
            const TileCoord here{*nx, *ny};
            queue.push_back(EscapeNode{*nx, *ny, first.value_or(here), depth + 1});
        }
    };
    expand(start.x, start.y, std::nullopt, 0);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const EscapeNode node = queue[head];
        if (!w.site.waterlogged_at(node.x, node.y)) return node.first_step;
        if (node.depth < kEscapeDepth) expand(node.x, node.y, node.first_step, node.depth);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> first_ant_on(const AntPhaseWork& work, std::uint64_t x, std::uint64_t y) {
    if (x < WORLD_W && y < WORLD_H) {
        const std::size_t flat = flat_index(x, y);
        if (!work.first_ant_seen.marked(flat)) return std::nullopt;
        return work.first_ant_index[flat];
    }
    const FirstAntEntry key{x, y, 0};
    const auto& off = work.first_ant_off_grid;
    const auto it = std::lower_bound(off.begin(), off.end(), key, first_ant_less);
    if (it == off.end() || it->x != x || it->y != y) return std::nullopt;
    return it->index;
}

AntPhaseWork& ant_phase_scratch() {
    // The infection lists and the escape search are idle in most phases; the first sick or
    // flooded ants of a run would otherwise grow them from nothing in the middle of a tick.
    thread_local AntPhaseWork work = [] {
        constexpr std::size_t kInfectedRoom = 256;
        AntPhaseWork w;
        w.contagious.reserve(kInfectedRoom);
        w.infected.reserve(kInfectedRoom);
        w.escape_visited.begin();
        w.escape_queue.reserve(kEscapeQueueBound);
        w.memory_result.reserve(kListRoom);
        w.memory_ticks_result.reserve(kListRoom);
        w.carried_marks.reserve(kListRoom);
        return w;
    }();
    return work;
}

TileCoord ant_tile_of(const Ants& ants, std::size_t i) {
    if (i >= ants.position.size()) core::fatal("ants table index past the last ant");
    return tile_of(ants.position[i]);
}

void write_recent_ant_event(Ants& ants, std::size_t i, std::uint8_t kind, std::uint64_t tick) {
    std::uint8_t& cursor = ants.recent_event_cursor[i];
    if (cursor >= 4) core::fatal("recent ant event cursor past its ring");
    ants.recent_events[i][cursor] = RecentAntEvent{kind, static_cast<std::uint32_t>(tick)};
    cursor = static_cast<std::uint8_t>((cursor + 1) % 4);
}

float layer_at(const std::vector<float>& layer, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H || flat_index(x, y) >= layer.size()) {
        core::fatal("tile index outside a climate layer");
    }
    return layer[flat_index(x, y)];
}

bool ant_unwell(const Ants& ants, std::size_t i) {
    return ants.health[i] < 0.6f || ants.bioburden[i] > kBioburdenThreshold ||
           ants.immune_reserve[i] < kImpairedReserve;
}

const digging::CrowdingField* dig_crowding(World& w, AntPhaseWork& work, std::size_t i) {
    // With a high digging drive the searches never count ants, so there is
    // nothing worth keeping in step; the plain form is exact either way.
    if (!work.use_crowding || w.dig_factor * 0.7f > 0.5f) return nullptr;
    if (i >= w.ants.size()) core::fatal("ants table index past the last ant");
    if (!work.crowding_live) {
        for (const Vec2f p : w.ants.position) work.crowding.add(p);
        work.crowding_live = true;
        work.tracked_ant = i;
        work.tracked_position = w.ants.position[i];
        return &work.crowding;
    }
    settle_crowding(w, work, i);
    return &work.crowding;
}

FoodTileIndex* phase_food_index(World& w, AntPhaseWork& work) {
    if (!work.use_food_index) return nullptr;
    if (!work.food_index_live) {
        work.food_index.rebuild(w.site.foods);
        work.food_index_live = true;
    }
    return &work.food_index;
}

void settle_crowding(World& w, AntPhaseWork& work, std::size_t i) {
    if (!work.crowding_live) return;
    if (work.tracked_ant != i) core::fatal("crowding field lost track of the acting ant");
    const Vec2f now = w.ants.position[i];
    if (now == work.tracked_position) return;
    work.crowding.move(work.tracked_position, now);
    work.tracked_position = now;
}

void run_one_ant(World& w, TickContext& ctx, AntPhaseWork& work, std::size_t i) {
    if (work.crowding_live) {
        // Every earlier ant has been settled, so the field holds this one where it stands.
        work.tracked_ant = i;
        work.tracked_position = w.ants.position[i];
    }
    if (run_ant_body(w, ctx, work, i)) run_ant_behavior(w, ctx, work, i);
    settle_crowding(w, work, i);
}

void begin_ant_phase(World& w, AntPhaseWork& work, const AntPhaseOptions& options) {
    Ants& ants = w.ants;
    columns::require_equal_lengths(ants);
    columns::require_equal_lengths(w.brood);
    const std::size_t n = ants.size();

    work.winter = w.site.clock.is_winter();
    work.weather = w.site.current_weather();
    work.daylight = environment::light(w.site.clock, false);
    work.heaters.clear();
    for (const PlacedItem& item : w.placed_items) {
        if (item.kind == kUpgradeHeaterMat) work.heaters.push_back({item.x, item.y});
    }
    prepare_crowding(work, options);
    work.use_food_index = options.food_index;
    work.food_index_live = false;
    w.caches->dig_sites.prepare(w.dig_marks, w.playable_width, w.playable_height, w.own_ground);
    work.tracked_ant = std::numeric_limits<std::size_t>::max();

    // 1-2. The tick's starting positions; last tick's hand-overs are gone.
    std::copy(ants.position.begin(), ants.position.end(), ants.previous_position.begin());
    w.food_hint_transfers.clear();
    // A copied World's list has no room, and a crowd hands on more memories than a colony: room
    // for one an ant, so that no tick grows it.
    make_room(w.food_hint_transfers, std::max(kTransferRoom, n));

    // 3. Memories fade; an ant beside water remembers the Water tile itself.
    for (std::size_t i = 0; i < n; ++i) {
        ants.food_memory_ticks[i] = core::sat_sub(ants.food_memory_ticks[i], 1u);
        if (ants.food_memory_ticks[i] == 0) ants.food_memory[i] = std::nullopt;
        ants.water_memory_ticks[i] = core::sat_sub(ants.water_memory_ticks[i], 1u);
        if (ants.water_memory_ticks[i] == 0) ants.water_memory[i] = std::nullopt;

        const TileCoord t = ant_tile_of(ants, i);
        for (const Offset d : kWaterLook) {
            const auto x = shifted(t.x, d.dx);
            const auto y = shifted(t.y, d.dy);
            if (!x || !y || !in_playable(w, *x, *y)) continue;
            if (w.site.grid.tile(*x, *y) != Tile::Water) continue;
            ants.water_memory[i] = TileXY{static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)};
            ants.water_memory_ticks[i] = kMemorySpan;
            break;
        }
    }

    // 4. Lowest ant index per tile.
    build_first_ant_map(ants, work);

    // 5. Food memories pass from ants with food in the crop, and are reported.
    hand_over(
        ants, work, ants.food_memory, ants.food_memory_ticks,
        [&](std::size_t i) { return ants.crop[i] != 0; }, [](std::size_t) { return true; },
        [&](std::size_t i, std::size_t j) {
            if (const auto tile = ants.food_memory[i]) {
                w.food_hint_transfers.push_back(
                    FoodHintTransfer{ants.id[i], ants.id[j], *tile, ants.food_memory_ticks[i]});
            }
        });
    // 6. Water memories pass to thirsty neighbours, silently.
    hand_over(
        ants, work, ants.water_memory, ants.water_memory_ticks, [](std::size_t) { return true; },
        [&](std::size_t j) { return ants.hydration[j] < kThirsty; }, [](std::size_t, std::size_t) {});

    // 7. Lookups every ant needs. Every ant may fall sick, this tick or later: room for all of
    // them, so that an infection spreading through a crowd never grows the lists mid-tick.
    work.contagious.clear();
    work.infected.clear();
    make_room(work.contagious, n);
    make_room(work.infected, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (ants.infected[i] == 0) continue;
        work.infected.push_back(static_cast<std::uint32_t>(i));
        if (ants.infection_ticks[i] > kContagiousTicks) {
            work.contagious.push_back(tile_xy_of(ants.position[i]));
        }
    }
    work.unfed_larvae = false;
    for (std::size_t b = 0; b < w.brood.size(); ++b) {
        if (w.brood.stage[b] == BroodStage::Larva && w.brood.fed[b] == 0) {
            work.unfed_larvae = true;
            break;
        }
    }
    make_room(work.carried_marks, w.brood.size());
    work.carried_marks.assign(w.brood.size(), 0);
    work.uncarried_brood = w.brood.size();
    for (const auto& carried : ants.carried_brood) {
        if (carried && *carried < work.carried_marks.size() && work.carried_marks[*carried] == 0) {
            work.carried_marks[*carried] = 1;
            work.uncarried_brood -= 1;
        }
    }
}

bool run_ant_body(World& w, const TickContext& ctx, AntPhaseWork& work, std::size_t i) {
    Ants& ants = w.ants;
    const std::uint64_t tick = w.site.tick;

    // A. Every tick.
    if (ctx.unit_boundary) ants.age[i] = core::sat_add(ants.age[i], 1u);
    if (ants.state[i] != AntState::Allogrooming) ants.groom_ticks[i] = core::sat_sub(ants.groom_ticks[i], 1u);
    const TileCoord t0 = ant_tile_of(ants, i);
    const bool sheltered = sheltered_at(w.site.grid, t0);
    if (sheltered && ant_unwell(ants, i) && ants.rest_ticks[i] == 0) ants.rest_ticks[i] = kRestTicks;
    if (ants.rest_ticks[i] != 0) {
        ants.rest_ticks[i] -= 1;
        ants.energy[i] = std::min(ants.energy[i] + kRestGain, 1.0f);
    } else if (ants.energy[i] < kExhausted) {
        ants.rest_ticks[i] = kRestTicks;
    } else {
        ants.energy[i] = std::max(ants.energy[i] - (sheltered ? kShelteredUse : kExposedUse), 0.0f);
    }
    if (w.site.waterlogged_at(t0.x, t0.y)) {
        if (ctx.unit_boundary) ants.health[i] = std::max(ants.health[i] - kFloodDamage, 0.0f);
        if (ants.health[i] > std::numeric_limits<float>::epsilon()) {
            if (const auto step = escape_step(w, work, t0)) {
                ants.position[i] = {tile_centre(step->x), tile_centre(step->y)};
                ants.state[i] = AntState::Wander;
                ants.dig_target[i] = std::nullopt;
                ants.groom_partner[i] = std::nullopt;
                ants.rest_ticks[i] = 0;
            }
        }
    }

    // B. Once per clock unit: pathogens, immunity, infection and health.
    if (ctx.unit_boundary) {
        const EnvironmentalFields& fields = w.site.fields;
        const float mp = layer_at(fields.microbial_pressure, t0.x, t0.y);
        const float ol = layer_at(fields.organic_load, t0.x, t0.y);
        const float r0 = ants.immune_reserve[i];
        const bool resting_fed =
            sheltered && ants.rest_ticks[i] != 0 && ants.crop[i] != 0 && ants.hydration[i] >= 0.32f;

        float cleaning = 0.0f;
        if (ants.state[i] == AntState::Hygiene) {
            cleaning = 0.00035f;
        } else if (resting_fed) {
            cleaning = 0.0002f;
        }
        const float old_burden = ants.bioburden[i];
        const float b = std::clamp(((mp * 0.00012f + ol * 0.00004f) + old_burden) - cleaning, 0.0f, 1.0f);
        ants.bioburden[i] = b;
        if (old_burden <= kBioburdenThreshold && b > kBioburdenThreshold) {
            write_recent_ant_event(ants, i, kEventExposure, tick);
        }
        if (old_burden > kBioburdenThreshold && b <= kBioburdenThreshold) {
            write_recent_ant_event(ants, i, kEventRecovered, tick);
        }
        if (b > kBioburdenThreshold) {
            const float d = (b - 0.6f) * 0.000025f;
            const float absorbed = std::min(ants.immune_reserve[i], d);
            ants.immune_reserve[i] -= absorbed;
            ants.health[i] = std::max(ants.health[i] - (d - absorbed), 0.0f);
        }
        if (mp > kPressureThreshold)
            ants.immune_reserve[i] = std::max(ants.immune_reserve[i] - 0.0004f, 0.0f);

        if (ants.infected[i] != 0) {
            ants.infection_ticks[i] = core::sat_add(ants.infection_ticks[i], 1u);
            const float loss = ants.infection_ticks[i] >= kContagiousTicks + 1 ? 0.00012f : 0.0f;
            ants.health[i] = std::max(ants.health[i] - loss, 0.0f);
            if (ants.infection_ticks[i] >= kCureTicks) {
                ants.infected[i] = 0;
                ants.infections_survived[i] = core::sat_add(ants.infections_survived[i], std::uint64_t{1});
                w.infections_cured = core::sat_add(w.infections_cured, std::uint64_t{1});
                ants.infection_ticks[i] = 0;
                ants.immune_reserve[i] = std::max(ants.immune_reserve[i], 0.6f);
            }
        }
        // Not an else: an ant cured a moment ago is exposed again in the same unit.
        if (ants.infected[i] == 0) {
            bool caught = false;
            if (mp > kPressureThreshold) {
                const float p = std::clamp(1.0f - ants.immune_reserve[i], 0.0f, 1.0f) * 0.0008f;
                if (p > 0.0f) {
                    const float u = w.rng.unit_f32();
                    caught = p > u;
                }
            }
            if (!caught) {
                const auto near = std::find_if(work.contagious.begin(), work.contagious.end(),
                    [&](TileXY c) { return within_one(c.x, t0.x) && within_one(c.y, t0.y); });
                if (near != work.contagious.end()) {
                    const float u = w.rng.unit_f32();
                    const float p =
                        std::clamp(1.0f - std::clamp(ants.immune_reserve[i], 0.0f, 1.0f), 0.0f, 1.0f) *
                        0.0015f;
                    caught = p > u;
                }
            }
            if (caught) {
                ants.infected[i] = 1;
                ants.infections_caught[i] = core::sat_add(ants.infections_caught[i], std::uint64_t{1});
                w.infections_caught = core::sat_add(w.infections_caught, std::uint64_t{1});
                ants.infection_ticks[i] = 1;
                work.infected.push_back(static_cast<std::uint32_t>(i));
            }
        }
        if (r0 >= kImpairedReserve && ants.immune_reserve[i] < kImpairedReserve) {
            write_recent_ant_event(ants, i, kEventImpaired, tick);
        }
        if (sheltered && ants.rest_ticks[i] != 0 && ants.crop[i] != 0 && ants.hydration[i] >= 0.32f) {
            if (layer_at(fields.oxygen, t0.x, t0.y) >= 0.42f && mp <= 0.2f) {
                ants.immune_reserve[i] = std::min(ants.immune_reserve[i] + 0.00005f, 1.0f);
            }
            ants.health[i] = std::min(ants.health[i] + 0.002f, 1.0f);
        }
        const TileXY at = tile_xy_of(ants.position[i]);
        const float temp = w.ambient_temp_at_tile(at.x, at.y, work.heaters);
        if (temp < kColdLimit) ants.health[i] = std::max(ants.health[i] - 0.000008f, 0.0f);
        if (r0 < kImpairedReserve && ants.immune_reserve[i] >= kImpairedReserve) {
            write_recent_ant_event(ants, i, kEventRecovered, tick);
        }
    }

    // C. A resting ant does nothing more this tick.
    return ants.rest_ticks[i] == 0;
}

void end_ant_phase(World& w, AntPhaseWork& work) {
#ifndef NDEBUG
    // A change to the food table during the phase that the index did not follow.
    if (work.food_index_live && !work.food_index.matches(w.site.foods)) {
        core::fatal("food tile index out of step with the table");
    }
#endif
    work.food_index_live = false;
    if (!work.crowding_live) return;
    // The field holds exactly the ants' current positions: taking each away
    // leaves it all zero for the next phase, without a grid-wide clear.
    for (const Vec2f p : w.ants.position) work.crowding.remove(p);
    work.crowding_live = false;
}

void run_ant_phase(World& w, TickContext& ctx) { run_ant_phase(w, ctx, AntPhaseOptions{}); }

void run_ant_phase(World& w, TickContext& ctx, const AntPhaseOptions& options) {
    AntPhaseWork& work = ant_phase_scratch();
    begin_ant_phase(w, work, options);
    const std::size_t n = w.ants.size();
    for (std::size_t i = 0; i < n; ++i) {
        run_one_ant(w, ctx, work, i);
        if (w.ants.size() != n) core::fatal("ant table changed size during the ant phase");
    }
    end_ant_phase(w, work);
}

}  // namespace zorvane::sim::world
