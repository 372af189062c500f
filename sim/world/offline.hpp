#pragma once
// Catch-up of the time a saved single-colony World spent away: one coarse step
// per simulated hour (the site's hour, ageing, laying, feeding, 600 development
// units, old age), then the foragers' food for the whole absence at once.
//   idle::OfflineReport r = idle::apply_offline(world, elapsed_ms);   // the host shows r
// The elapsed time is untrusted: anything but a finite positive value changes
// nothing, and the hours are capped (12 in Sandbox, 8,784 otherwise).
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/world/world.hpp"

#include <cstdint>

namespace zorvane::sim::idle {

// What a catch-up did; every count saturates.
struct OfflineReport {
    std::uint64_t elapsed_ms = 0;  // the elapsed time given, saturated to u64
    std::uint32_t eggs_laid = 0;
    std::uint32_t workers_born = 0;
    std::uint32_t food_delivered = 0;
    std::uint32_t deaths = 0;
    std::uint32_t hours = 0;  // simulated hours run

    friend constexpr bool operator==(const OfflineReport&, const OfflineReport&) = default;
};

// Clock units and development units one offline hour stands for.
inline constexpr std::uint32_t kOfflineUnitsPerHour = 600;
// At most this many hours are caught up: a Sandbox site (fewer than 2 ticks per
// unit) runs one simulated hour per real minute, so its cap is low.
inline constexpr std::uint32_t kOfflineHourCapSandbox = 12;
inline constexpr std::uint32_t kOfflineHourCap = 8'784;
// Food a forager brings in per hour away.
inline constexpr std::uint32_t kOfflineFoodPerForagerHour = 2;

// Hours to catch up for `elapsed_ms` of wall-clock time on a site with
// `ticks_per_unit` (0 read as 1), already capped. 0 for NaN, infinities, zero,
// negative values and anything shorter than one simulated hour.
[[nodiscard]] std::uint32_t offline_hours(double elapsed_ms, std::uint64_t ticks_per_unit);

// The report's `elapsed_ms`: truncated, NaN and negatives 0, saturating.
[[nodiscard]] std::uint64_t offline_elapsed_ms(double elapsed_ms);

// The whole catch-up of a single-colony World. Nothing changes when no hour is due.
OfflineReport apply_offline(World& w, double elapsed_ms);

// ---- Pieces of one colony's hour, for a site that runs several colonies ----------
// A shared site advances itself once per hour, then runs these for each colony.

struct OfflineColonyHour {
    std::uint32_t eggs_laid = 0;
    std::uint32_t workers_born = 0;
};

// One colony's hour after its site has advanced: ants age 600 units, the queen
// lays, larvae are fed, and outside winter the brood develops 600 units and
// finished pupae eclose (workers draw from the colony rng).
OfflineColonyHour advance_one_offline_colony_hour(World& w);

// Every ant past its lifespan dies where it stands (a corpse it carries is put
// down there); returns the number of deaths. Carried brood is not put down.
std::uint32_t apply_old_age_deaths(World& w);

// The queen's temperature for laying, in °C: the soil model (or the observed
// surface temperature) at her tile, the thermal event near the surface and
// nearby heater mats; no biome or weather offset. The queen must be alive.
[[nodiscard]] float offline_queen_temperature(const World& w);

// The queen's laying call of the hour (none without a live queen); the site
// tick must already be this hour's. Returns the eggs laid and adds them to the
// colony's `eggs_laid`.
std::uint32_t lay_offline_eggs(World& w);

// Feeding of the hour: every brood item starts unfed; any ant besides the queen
// feeds every larva, else a live queen feeds up to 10 larvae near her.
void feed_offline_larvae(World& w);

struct OfflineDevelopment {
    std::uint64_t hatched = 0;
    std::uint64_t pupated = 0;
    std::uint32_t workers_born = 0;
};

// `units` development units of the whole brood (no winter check here): each
// unit develops every item in table order, removes the finished pupae (highest
// index first, carried indices following their items) and turns them into
// workers or alates. The temperature factors are taken once, as nothing they
// depend on changes within the call. The colony's hatched, pupated, eclosed and
// alate totals grow with it.
OfflineDevelopment develop_brood_for_offline_hour(World& w, std::uint32_t units = kOfflineUnitsPerHour);

// Food the foragers of `ants` want for `hours` away: hours x 2 per forager, saturating.
[[nodiscard]] std::uint32_t offline_food_demand(const Ants& ants, std::uint32_t hours);

// Some larva has not been fed this hour (protein goes first then).
[[nodiscard]] bool larvae_hungry(const Brood& brood);

// Puts `delivered` units into the granary without passing its capacity (a
// granary already above it keeps its value) and counts them as gathered.
void store_offline_delivery(World& w, std::uint32_t delivered);

}  // namespace zorvane::sim::idle
