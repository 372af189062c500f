// Catch-up of a shared site after an absence: one site clock, one weather and
// one pool of food for every colony, hour by hour, with the foragers' finds of
// the whole absence shared out among the colonies after the last hour.
#include "sim/ecosystem/session.hpp"
#include "sim/ecosystem/site_phases.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/tables/food.hpp"
#include "sim/world/event_log.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace ecosystem {

// Splits delivered food in proportion to demand, rounding down, and then hands out the leftover
// one unit at a time. For demands {3, 5}, 6 delivered and tick 7, the floors are 2 and 3, leaving
// 1, which goes to index 7 % 2 = 1, giving {2, 4}. No share exceeds its demand, so food beyond the
// total demand stays unassigned.
std::vector<std::uint32_t> share_offline_food(
    std::span<const std::uint32_t> demands, std::uint32_t delivered, std::uint64_t tick) {
    std::vector<std::uint32_t> shares(demands.size(), 0);
    // An empty span returns at once, which also keeps tick % n below from dividing by zero.
    if (demands.empty()) return shares;
    std::uint64_t total = 0;
    for (const std::uint32_t d : demands) total = core::sat_add(total, std::uint64_t{d});
    std::uint64_t given = 0;
    // A total of zero means every demand is zero. Skipping the loop avoids dividing by zero, and
    // the leftover pass then finds no colony below its demand.
    if (total > 0 && delivered > 0) {
        for (std::size_t k = 0; k < demands.size(); ++k) {
            // The 64-bit product cannot overflow, because both factors fit in 32 bits.
            const std::uint64_t floor_share = std::uint64_t{delivered} * demands[k] / total;
            shares[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(demands[k], floor_share));
            given += shares[k];
        }
    }
    std::uint64_t rest = delivered > given ? delivered - given : 0;
    const std::size_t n = demands.size();
    // The leftover pass starts at a colony chosen by the tick, so the rounding remainder does not
    // always favour index 0.
    const auto first = static_cast<std::size_t>(tick % n);
    for (std::size_t step = 0; step < n && rest > 0; ++step) {
        const std::size_t k = (first + step) % n;
        if (shares[k] < demands[k]) {
            shares[k] += 1;
            rest -= 1;
        }
    }
    return shares;
}

}  // namespace ecosystem

namespace {

// Subject kind written into harvest events to mark subject_id as a food id.
constexpr std::uint8_t kFoodSubject = 1;

std::vector<AntColumns>& column_scratch() {
    // Kept per thread and reused, so each offline hour refills an already-allocated vector.
    thread_local std::vector<AntColumns> columns;
    return columns;
}

bool any_ants(const std::vector<Colony>& colonies) {
    return std::any_of(colonies.begin(), colonies.end(), [](const Colony& c) { return c.ants.size() != 0; });
}

// Deals the drained items out in colony order: each colony takes portions from
// the records in sequence (one record may serve two colonies) up to its share,
// logging each portion, then the delivery at its nest.
class DrainDealer {
public:
    // Keeps only a reference, so the records must outlive the dealer. The first record's taken
    // amount seeds the amount left to hand out.
    explicit DrainDealer(const std::vector<OfflineFoodDrain>& records) : records_(records) {
        if (!records_.empty()) unassigned_ = records_.front().taken;
    }

    // State carries over between calls, so colonies must be dealt in the same order their shares
    // were computed. Each portion logs a harvest giving the portion and what is still left in that
    // record plus its remaining amount. One delivery event follows, even if the records run out
    // first.
    void deal(Colony& colony, std::uint32_t share, std::uint64_t tick) {
        std::uint32_t wanted = share;
        while (wanted > 0 && next_ < records_.size()) {
            // A used-up record, or one that took nothing, moves the dealer to the next record
            // without logging.
            if (unassigned_ == 0) {
                advance();
                continue;
            }
            const OfflineFoodDrain& record = records_[next_];
            const std::uint32_t portion = std::min(wanted, unassigned_);
            unassigned_ -= portion;
            wanted -= portion;
            idle::EventPayload payload;
            payload.colony = colony.colony_id;
            payload.subject_kind = kFoodSubject;
            payload.subject_id = record.food_id;
            payload.values = {portion, core::sat_add(unassigned_, record.remaining), 0, 0, 0, 0};
            idle::queue_event(
                colony.events, tick, idle::EventKind::FoodHarvested, record.tile.x, record.tile.y, payload);
        }
        idle::EventPayload delivered;
        delivered.colony = colony.colony_id;
        delivered.values = {share, 0, 0, 0, 0, 0};
        idle::queue_event(colony.events, tick, idle::EventKind::FoodDelivered, colony.nest_site.x,
            colony.nest_site.y, delivered);
    }

private:
    void advance() {
        ++next_;
        if (next_ < records_.size()) unassigned_ = records_[next_].taken;
    }

    const std::vector<OfflineFoodDrain>& records_;
    std::size_t next_ = 0;
    // Units of records_[next_] not yet given to any colony.
    std::uint32_t unassigned_ = 0;
};

// The food of the whole absence, in the last hour: what the foragers of every
// colony ask for is drained from the site at once and shared by demand. Returns
// the active colony's share.
std::uint32_t share_out_food(Ecosystem& eco, std::uint32_t hours, ColonyId active) {
    // Demands are pushed in colony order, so shares[k] belongs to eco.colonies[k].
    std::vector<std::uint32_t> demands;
    demands.reserve(eco.colonies.size());
    std::uint64_t total = 0;
    bool hungry = false;
    for (const Colony& c : eco.colonies) {
        demands.push_back(idle::offline_food_demand(c.ants, hours));
        total = core::sat_add(total, std::uint64_t{demands.back()});
        // One hungry brood anywhere marks the whole drain as hungry.
        hungry = hungry || idle::larvae_hungry(c.brood);
    }
    // Clamped to 32 bits because drain_offline takes a 32-bit demand.
    const auto demand =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    const std::vector<OfflineFoodDrain> records = eco.site.foods.drain_offline(demand, hungry);
    std::uint32_t delivered = 0;
    for (const OfflineFoodDrain& r : records) delivered = core::sat_add(delivered, r.taken);
    const std::vector<std::uint32_t> shares =
        ecosystem::share_offline_food(demands, delivered, eco.site.tick);

    std::uint32_t active_share = 0;
    DrainDealer dealer(records);
    for (std::size_t k = 0; k < eco.colonies.size(); ++k) {
        // The single site is moved into each colony's World and back out before the next colony,
        // so it has to be restored every iteration.
        World w = World::from_parts(std::move(eco.site), std::move(eco.colonies[k]));
        idle::store_offline_delivery(w, shares[k]);
        if (w.colony_id == active) active_share = shares[k];
        if (shares[k] > 0) dealer.deal(w, shares[k], w.site.tick);
        auto [site, colony] = World::into_parts(std::move(w));
        eco.site = std::move(site);
        eco.colonies[k] = std::move(colony);
    }
    return active_share;
}

}  // namespace

std::pair<World, idle::OfflineReport> EcosystemSession::apply_offline(World active, double elapsed_ms) {
    const std::uint32_t hours = idle::offline_hours(elapsed_ms, active.site.ticks_per_unit);
    // Zero hours returns the active world unchanged with an empty report and leaves the parked
    // colonies in place.
    if (hours == 0) return {std::move(active), idle::OfflineReport{}};

    const ColonyId active_id = active.colony_id;
    auto [site, colony] = World::into_parts(std::move(active));
    Ecosystem eco{std::move(site), std::move(parked), rival_contacts};
    // Moving from parked leaves it in an unspecified state; clearing it makes it empty until
    // extract_active splits the colonies again.
    parked.clear();
    eco.colonies.push_back(std::move(colony));
    eco.sort_colonies();

    idle::OfflineReport report;
    report.elapsed_ms = idle::offline_elapsed_ms(elapsed_ms);
    std::vector<ColonyTickNote> notes;
    std::vector<AntColumns>& columns = column_scratch();
    for (std::uint32_t hour = 1; hour <= hours; ++hour) {
        notes.clear();
        // Snapshots taken before the hour are what finalize_colony_publications compares against
        // afterwards.
        for (const Colony& c : eco.colonies) notes.push_back({c.colony_id, c.ants.size() != 0, c.granary});
        const bool any_had_ants = any_ants(eco.colonies);
        // The weather and season are read before the site advances, so the transition events can
        // tell whether either changed.
        const WeatherKind weather_before = eco.site.current_weather();
        const auto season_before = static_cast<std::uint8_t>(eco.site.clock.season());

        columns.clear();
        // The site's hour sees every colony's ant positions and states; the scratch is emptied
        // again right after use.
        for (const Colony& c : eco.colonies) columns.push_back({c.ants.position, c.ants.state});
        eco.site.advance_offline_hour(columns);
        columns.clear();
        Ecosystem::queue_shared_site_transition_events(eco.colonies, eco.site.tick, weather_before,
            eco.site.current_weather(), season_before, static_cast<std::uint8_t>(eco.site.clock.season()));

        // Colonies live their hour one after another on the same site, so changes one colony makes
        // to the site reach the next.
        for (Colony& slot : eco.colonies) {
            World w = World::from_parts(std::move(eco.site), std::move(slot));
            const idle::OfflineColonyHour lived = idle::advance_one_offline_colony_hour(w);
            const std::uint32_t died = idle::apply_old_age_deaths(w);
            // Only the active colony's births, eggs and deaths are counted in the report.
            if (w.colony_id == active_id) {
                report.eggs_laid = core::sat_add(report.eggs_laid, lived.eggs_laid);
                report.workers_born = core::sat_add(report.workers_born, lived.workers_born);
                report.deaths = core::sat_add(report.deaths, died);
            }
            auto [after_site, after_colony] = World::into_parts(std::move(w));
            eco.site = std::move(after_site);
            slot = std::move(after_colony);
        }

        // Food for the whole absence is drained and shared just once, in the last hour, with
        // demands sized by the total hours.
        if (hour == hours) report.food_delivered = share_out_food(eco, hours, active_id);

        // Extinction is flagged only when some colony had ants at the start of this hour and none
        // has any now.
        const bool ecosystem_extinct = any_had_ants && !any_ants(eco.colonies);
        eco = Ecosystem::finalize_colony_publications(std::move(eco), notes, ecosystem_extinct);
    }
    report.hours = hours;
    World out = extract_active(std::move(eco), active_id);
    return {std::move(out), report};
}

}  // namespace zorvane::sim
