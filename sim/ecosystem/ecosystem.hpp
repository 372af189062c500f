#pragma once
// Several colonies on one site: the site once, every colony as a Colony, and
// the scheduler that does the site's work once a tick around each colony's own.
//   auto eco = Ecosystem::from_setup(setup);  eco = Ecosystem::try_tick(std::move(*eco));
// Between ticks the colonies are in ascending ColonyId order and a colony is a
// World only while it is built or ticked; into_active_session needs ecosystem/session.hpp.
#include "sim/site/shared_ecology.hpp"
#include "sim/site/weather.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace zorvane::sim {

struct EcosystemSession;

// Why from_setup built nothing.
struct EcosystemSetupError {
    // A resolved nest failed the placement re-check (validation applies the same
    // rules, so a validated setup never gives this).
    struct NestPlacementUnresolved {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        friend constexpr bool operator==(
            const NestPlacementUnresolved&, const NestPlacementUnresolved&) = default;
    };

    std::variant<SetupError, NestPlacementUnresolved> value;

    friend bool operator==(const EcosystemSetupError&, const EcosystemSetupError&) = default;
};

// What a shared tick (or an offline hour) notes about a colony before it runs:
// the end-of-tick bookkeeping compares against it.
struct ColonyTickNote {
    ColonyId colony{};
    bool had_ants = false;
    std::uint32_t granary = 0;
    friend constexpr bool operator==(const ColonyTickNote&, const ColonyTickNote&) = default;
};

// Contacts resolved per tick stop being taken up once this many were counted.
inline constexpr std::uint32_t kRivalContactLimit = 32;

struct Ecosystem {
    SharedEcology site;
    std::vector<Colony> colonies;      // ascending ColonyId between ticks
    std::uint64_t rival_contacts = 0;  // contacts between colonies in the last tick that resolved them

    // ---- Construction -------------------------------------------------------
    // The generated site with one nest and one colony per colony setup, colonies
    // in ascending id order. Nothing is built when it fails.
    [[nodiscard]] static std::expected<Ecosystem, EcosystemSetupError> from_setup(const WorldSetup& setup);

    // ---- Ticking ------------------------------------------------------------
    // One tick: a lone colony ticks as a World that keeps the site's tables
    // itself; any other count goes through tick_shared_site.
    [[nodiscard]] static Ecosystem try_tick(Ecosystem ecosystem);
    // Every colony ticked without its site work, then the site work once for all.
    [[nodiscard]] static Ecosystem tick_shared_site(SharedEcology site, std::vector<Colony> colonies);
    // Weather then season change events, appended to every colony's log.
    static void queue_shared_site_transition_events(std::span<Colony> colonies, std::uint64_t tick,
        WeatherKind weather_before, WeatherKind weather_after, std::uint8_t season_before,
        std::uint8_t season_after);
    // Each colony's granary threshold event and end-of-tick bookkeeping against
    // its note; a colony without a note counts as having had no ants and an
    // unchanged granary.
    [[nodiscard]] static Ecosystem finalize_colony_publications(
        Ecosystem ecosystem, std::span<const ColonyTickNote> notes, bool ecosystem_extinct);
    // The World of the colony with this id and a session parking the others in
    // their order; the Ecosystem unchanged when no colony has the id.
    [[nodiscard]] static std::expected<std::pair<World, EcosystemSession>, Ecosystem> into_active_session(
        Ecosystem ecosystem, ColonyId id);

    // ---- Site phases of a shared tick, in the order the tick runs them ----------
    // Corpses age, food claims clear, corpse carry flags follow every colony's ants.
    void reset_shared_site_claims();
    // Each colony's own ground among the nests with an ant left; a colony whose ground moved
    // gets its fields again at once. Runs before any colony of the tick moves.
    void settle_own_ground();
    // Each colony's auxiliary layer becomes the sum of the other colonies' trails,
    // added in colony order. Runs before any colony of the tick updates.
    void build_rival_trails();
    // On the first unit of an hour: ambient food near every nest, honeydew regrowth.
    void grow_shared_hourly_food();
    // Ants of different colonies within one tile of each other hurt each other.
    void resolve_rival_contacts();
    // The same scan over every pair of ants; the bucketed scan above must match it.
    void resolve_rival_contacts_by_full_scan();
    void tick_shared_predators();
    // Corpses old enough leave unless an ant carries one; carried indices follow.
    void prune_shared_corpses();
    // At most four ants a tile over all colonies. Sorts the colonies.
    void enforce_global_ant_tile_capacity();
    // At most eight brood items and three food items a tile. Sorts the colonies.
    void enforce_shared_brood_and_food_caps();
    // Stable, by ascending ColonyId.
    void sort_colonies();

    friend bool operator==(const Ecosystem&, const Ecosystem&) = default;
};

// The same over colonies held apart (an active World and its parked colonies), on one grid.
void settle_own_ground(const Grid& grid, std::span<Colony* const> colonies);

}  // namespace zorvane::sim
