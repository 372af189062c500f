#include "sim/world/world.hpp"

#include "sim/behavior/forage.hpp"
#include "sim/site/worldgen.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace zorvane::sim {

namespace {

// The queen lives 18 years plus 0 to 20 steps of 72 days (in clock units).
constexpr std::uint32_t kQueenBaseLifespan = 93'312'000;
constexpr std::uint32_t kQueenLifespanStep = 1'036'800;
constexpr std::uint64_t kQueenLifespanSteps = 21;
constexpr std::uint8_t kQueenCrop = 255;
constexpr std::uint32_t kFoundingLineage = 1;
constexpr std::uint32_t kFounderBlendedEggs = 100'000;
constexpr std::size_t kSandCollapseRoom = 64;

constexpr std::uint32_t kStartingGranary = 2'500;
constexpr std::uint32_t kRichStartingGranary = 2'600;
constexpr std::uint32_t kTraitRichGranary = 1u << 3;
constexpr std::uint32_t kTraitLongLived = 1u << 1;

// Starting food: a second generator, so the colony's own stream is untouched.
constexpr std::uint64_t kStartingFoodKey = 0xDF00D5EED1234ULL;
constexpr std::int32_t kFoodReach = 90;      // columns either side of the nest
constexpr std::uint32_t kFoodColumns = 181;  // 2 * reach + 1
constexpr std::uint32_t kFoodItems = 48;
constexpr std::uint32_t kFoodGiveUpRejected = 959;
constexpr std::uint32_t kFoodGiveUpPlaced = 960;
constexpr std::int32_t kHerdReach = 270;
constexpr std::uint32_t kHerdColumns = 541;
constexpr std::uint32_t kHerdItems = 2;
constexpr std::uint32_t kHerdGiveUpRejected = 399;
constexpr std::uint32_t kHerdGiveUpPlaced = 400;

constexpr std::uint32_t kFoundingClutch = 12;

// Worker lifespan base in days: shorter once the colony has come through two winters.
constexpr float kYoungColonyWorkerDays = 434.35f;
constexpr float kOldColonyWorkerDays = 309.23f;
constexpr float kLongLivedFactor = 1.1f;
// Starter workers arrive fed, their crops full. A forager goes for food only while its crop
// has room, so a crop above what it holds kept the first foragers from taking any food for
// the days it took to burn down to it, an hour at a time.
constexpr std::uint8_t kStarterCrop = behavior::kCropCapacity;
constexpr std::array<std::array<std::int32_t, 2>, 5> kStarterOffsets = {
    {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}};

constexpr std::uint16_t kDefaultNestX = 277;
constexpr std::uint16_t kDefaultNestY = 40;
constexpr float kDefaultDigFactor = 0.75f;

// A draw's low 32 bits as a unit value, as SimRng::unit_f32 does for a fresh draw.
float unit_of(std::uint64_t draw) { return static_cast<float>(static_cast<std::uint32_t>(draw)) * 0x1p-32f; }

std::uint16_t clamp_column(std::int64_t x, std::uint16_t playable_width) {
    const std::int64_t last = static_cast<std::int64_t>(playable_width) - 1;
    return static_cast<std::uint16_t>(std::max<std::int64_t>(0, std::min(x, last)));
}

bool food_lies_on(const Foods& foods, TileXY t) {
    return std::find(foods.tile.begin(), foods.tile.end(), t) != foods.tile.end();
}

// One phase of the starting food: draws columns around the nest until `items`
// were placed or the attempt count gives up.
struct FoodPhase {
    std::int32_t reach;
    std::uint32_t columns;
    std::uint32_t items;
    std::uint32_t give_up_rejected;
    std::uint32_t give_up_placed;
    bool herds;
};

void run_food_phase(World& w, core::SimRng& rng, const FoodPhase& phase) {
    std::uint32_t attempts = 0;
    std::uint32_t placed = 0;
    for (;;) {
        const std::uint64_t u = rng.draw_u64();
        const std::int64_t raw = static_cast<std::int64_t>(w.nest_site.x) - phase.reach +
                                 static_cast<std::int64_t>(static_cast<std::uint32_t>(u) % phase.columns);
        const std::uint16_t x = clamp_column(raw, w.playable_width);
        // Column clamped into the playable area is also inside the grid unless
        // the playable area is empty; surface_row reads the grid.
        const std::optional<std::uint32_t> row =
            x < WORLD_W ? surface_row(w.site.grid, x) : std::optional<std::uint32_t>{};
        if (!row || food_lies_on(w.site.foods, TileXY{x, static_cast<std::uint16_t>(*row)})) {
            attempts += 1;
            if (attempts >= phase.give_up_rejected) return;
            continue;
        }
        FoodKind kind = FoodKind::Seed;
        if (phase.herds) {
            kind = FoodKind::Honeydew;
        } else if (placed % 6 == 5) {
            kind = FoodKind::Insect;
        }
        w.place_food(x, static_cast<std::uint16_t>(*row), kind);
        placed += 1;
        attempts += 2;
        if (placed >= phase.items || attempts >= phase.give_up_placed) return;
    }
}

}  // namespace

World World::from_parts(SharedEcology site, Colony colony) {
    return World{std::move(colony), std::move(site)};
}

std::pair<SharedEcology, Colony> World::into_parts(World world) {
    std::pair<SharedEcology, Colony> parts{std::move(world.site), static_cast<Colony&&>(std::move(world))};
    // The weather edges are detected again by whichever World this colony joins next.
    parts.second.storm_seen = false;
    parts.second.flood_risk_latched = false;
    parts.second.thermal_seen = std::nullopt;
    return parts;
}

World World::new_from_site(SharedEcology site, std::uint16_t nest_x, std::uint16_t nest_y, std::uint64_t seed,
    std::uint32_t trait_flags, ColonyId colony_id, std::uint16_t playable_width,
    std::uint16_t playable_height) {
    World w;
    w.site = std::move(site);
    w.rng = core::SimRng::from_seed(seed);
    const std::uint64_t d1 = w.rng.draw_u64();
    const std::uint64_t d2 = w.rng.draw_u64();
    const std::uint64_t d3 = w.rng.draw_u64();

    const std::uint32_t queen_lifespan =
        kQueenBaseLifespan + static_cast<std::uint32_t>(d1 % kQueenLifespanSteps) * kQueenLifespanStep;
    // The queen stands on the corner of the nest tile, not its centre.
    w.queen_id = w.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(Role::Nurse, AntState::Idle,
        kQueenCrop, queen_lifespan, AntTraits{unit_of(d3), kFoundingLineage, colony_id},
        static_cast<float>(nest_x) * 8.0f, static_cast<float>(nest_y) * 8.0f);

    w.queen.tile = TileXY{nest_x, nest_y};
    w.queen.nourishment = 1.0f;
    w.queen.laying_drive = 1.0f;
    w.queen.trait_value = std::min(unit_of(d3), 1.0f);
    w.queen.mate_trait = std::min(unit_of(d2), 1.0f);
    w.queen.blended_eggs_left = kFounderBlendedEggs;
    w.queen.lineage = kFoundingLineage;
    w.queen.next_alate_male = false;
    w.queen.eggs_laid = 0;

    w.granary = (trait_flags & kTraitRichGranary) != 0 ? kRichStartingGranary : kStartingGranary;
    w.previous_granary = w.granary;
    w.pheromones = Pheromones::for_new_colony();

    w.colony_id = colony_id;
    w.trait_flags = trait_flags;
    w.playable_width = playable_width;
    w.playable_height = playable_height;
    w.nest_site = TileXY{nest_x, nest_y};
    w.exit_column = core::sat_add(nest_x, std::uint16_t{1});
    w.points_enabled = true;
    w.thermal_seen = std::nullopt;
    w.dig_marks.assign(kTileCount, 0);
    // Dug sand waits a day to fall back in, so the list only grows through a colony's first day
    // of digging: room for it up front keeps those pushes from allocating in the tick.
    w.sand_collapses.reserve(kSandCollapseRoom);
    w.brood = Brood{};
    w.brood.pacing = BroodPacing::Real;
    w.alates = Alates{};
    w.dig_factor = 0.0f;

    core::SimRng food_rng = core::SimRng::from_seed(w.site.seed ^ kStartingFoodKey);
    run_food_phase(w, food_rng,
        FoodPhase{kFoodReach, kFoodColumns, kFoodItems, kFoodGiveUpRejected, kFoodGiveUpPlaced, false});
    run_food_phase(w, food_rng,
        FoodPhase{kHerdReach, kHerdColumns, kHerdItems, kHerdGiveUpRejected, kHerdGiveUpPlaced, true});

    w.rebuild_nav();
    w.pack_xy();
    return w;
}

void World::seed_founding_clutch() {
    const float t = queen.trait_value;
    const float m = queen.mate_trait;
    const std::uint32_t g = queen.lineage;
    for (std::uint32_t egg = 0; egg < kFoundingClutch; ++egg) {
        queen.eggs_laid = core::sat_add(queen.eggs_laid, std::uint64_t{1});
        const std::uint64_t n = queen.eggs_laid;
        float b = t;
        if (queen.blended_eggs_left > 0) {
            queen.blended_eggs_left -= 1;
            b = (t + m) * 0.5f;
        }
        std::uint64_t k = (static_cast<std::uint64_t>(g) << 32) ^ n;
        k ^= k >> 12;
        k ^= k << 25;
        const auto v = static_cast<std::uint32_t>((k >> 27) ^ k);
        // The base comes first in this sum, unlike the hourly laying's jitter.
        const float trait = std::clamp(b + static_cast<float>(v % 41u) / 1000.0f - 0.02f, 0.0f, 1.0f);
        brood.add_egg_with_lineage_for_colony(queen.tile.x, queen.tile.y, false, false, g, trait, colony_id);
    }
    recompute_roles();
}

void World::seed_starter_workers() {
    for (const auto& [dx, dy] : kStarterOffsets) {
        float days = winters_survived < 2 ? kYoungColonyWorkerDays : kOldColonyWorkerDays;
        if ((trait_flags & kTraitLongLived) != 0) days *= kLongLivedFactor;
        const auto units = core::sat_cast<std::uint32_t>(days * 14'400.0f);
        const std::uint64_t d1 = rng.draw_u64();
        const std::uint64_t d2 = rng.draw_u64();
        const std::uint64_t m = static_cast<std::uint64_t>(units) * (90 + d1 % 21);
        const std::uint32_t lifespan =
            m < 100 ? 1u : static_cast<std::uint32_t>(std::min<std::uint64_t>(m / 100, 0xFFFFFFFFull));
        const float x = (static_cast<float>(static_cast<std::int32_t>(nest_site.x) + dx) + 0.5f) * 8.0f;
        const float y = (static_cast<float>(static_cast<std::int32_t>(nest_site.y) + dy) + 0.5f) * 8.0f;
        ants.spawn_with_lifespan_boldness_and_lineage_for_colony(Role::Nurse, AntState::Wander, kStarterCrop,
            lifespan, AntTraits{unit_of(d2), kFoundingLineage, colony_id}, x, y);
    }
    recompute_roles();
    // A forager burns a crop unit in ten hours, so one that set out full would pass food by
    // for most of its first day: the starter foragers carry a trip's ration instead.
    for (std::size_t i = 0; i < ants.size(); ++i) {
        if (ants.role[i] == Role::Forager) ants.crop[i] = behavior::kTripRation;
    }
}

World World::new_populated_for_species_and_colony(std::uint64_t seed, SpeciesId species, ColonyId colony_id) {
    const std::array<TileXY, 1> nests = {TileXY{kDefaultNestX, kDefaultNestY}};
    Grid grid = worldgen::generate_with_nests_in(seed, nests, std::nullopt);
    World w = new_from_site(SharedEcology::from_grid(seed, std::move(grid)), kDefaultNestX, kDefaultNestY,
        seed, 0, colony_id, static_cast<std::uint16_t>(WORLD_W), static_cast<std::uint16_t>(WORLD_H));
    // One species exists; the argument is recorded and selects nothing else.
    w.species = species;
    w.seed_founding_clutch();
    w.enforce_brood_tile_capacity();
    w.seed_starter_workers();
    w.dig_factor = kDefaultDigFactor;
    w.pack_xy();
    return w;
}

World World::new_default() {
    return new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, kDefaultColonyId);
}

void World::pack_xy() {
    const std::size_t n = ants.size();
    packed_positions.resize(2 * n, 0.0f);
    packed_previous_positions.resize(2 * n, 0.0f);
    for (std::size_t j = 0; j < n; ++j) {
        packed_positions[2 * j] = ants.position[j].x;
        packed_positions[2 * j + 1] = ants.position[j].y;
        packed_previous_positions[2 * j] = ants.previous_position[j].x;
        packed_previous_positions[2 * j + 1] = ants.previous_position[j].y;
    }
}

}  // namespace zorvane::sim
