#include "sim/world/event_log.hpp"

#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>

namespace zorvane::sim::idle {
namespace {

constexpr std::array<std::string_view, kEventKindCount> kEventKindNames = {
    "FirstEgg",
    "FirstWorker",
    "FirstTrail",
    "FirstChamber",
    "FirstMidden",
    "WinterSurvived",
    "Pop100",
    "FirstDig",
    "NuptialFlight",
    "FirstPredator",
    "StructuralCollapse",
    "QueenLayingPaused",
    "QueenLayingResumed",
    "EntranceFloodRisk",
    "StormBegan",
    "StormEnded",
    "HeatwaveOnset",
    "ColdSnapOnset",
    "WorkerEclosed",
    "AntDied",
    "PredatorArrived",
    "PredatorDeparted",
    "PredatorAttacked",
    "PredatorKilledAnt",
    "PredatorKilled",
    "ColonyExtinct",
    "EcosystemExtinct",
    "FoodSpoiled",
    "WeatherClear",
    "WeatherOvercast",
    "WeatherRain",
    "WeatherWind",
    "WeatherHeatwave",
    "WeatherColdSnap",
    "SeasonSpring",
    "SeasonSummer",
    "SeasonAutumn",
    "SeasonWinter",
    "GranaryFull",
    "GranaryEmpty",
    "FoodPlaced",
    "FoodHarvested",
    "FoodDelivered",
    "AmbientFoodCycle",
    "FoodPlacementRejected",
    "QueenDied",
    "HoneydewProduced",
};

constexpr std::array<std::string_view, kEventCauseCount> kEventCauseNames = {
    "None",
    "Eclosion",
    "OldAge",
    "Starvation",
    "Dehydration",
    "HealthFailure",
    "PredatorAttack",
    "RivalCombat",
    "PredatorLifespan",
    "SoldierDefense",
    "Flooding",
};

constexpr std::array<std::string_view, 3> kPredatorKindNames = {
    "GroundBeetle", "WolfSpider", "GreenWoodpecker"};

constexpr std::uint64_t kLargestKeyableTick = 0xFFFF'FFFF'FFFFull;  // tick << 16 still fits

}  // namespace

std::string_view event_kind_name(EventKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    if (k >= kEventKindNames.size()) core::fatal("event kind outside the known kinds");
    return kEventKindNames[k];
}

std::string_view event_cause_name(EventCause cause) {
    const auto k = static_cast<std::size_t>(cause);
    if (k >= kEventCauseNames.size()) core::fatal("event cause outside the known causes");
    return kEventCauseNames[k];
}

std::string_view predator_kind_name(PredatorKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    if (k >= kPredatorKindNames.size()) core::fatal("predator kind outside the known kinds");
    return kPredatorKindNames[k];
}

std::size_t EventLog::slot_of(std::size_t i) const {
    std::size_t slot = oldest_ + i;
    if (slot >= slots_.size()) slot -= slots_.size();
    return slot;
}

const Event& EventLog::operator[](std::size_t i) const {
    if (i >= slots_.size()) core::fatal("event log index past the newest event");
    return slots_[slot_of(i)];
}

std::vector<Event> EventLog::to_vector() const {
    std::vector<Event> out;
    out.reserve(size());
    for (const Event& e : *this) out.push_back(e);
    return out;
}

void EventLog::clear() {
    slots_.clear();
    oldest_ = 0;
    routine_ = 0;
    no_routine_before_ = 0;
}

bool operator==(const EventLog& a, const EventLog& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void EventLog::push_newest(const Event& event) {
    const std::size_t routine = is_routine(event.kind) ? 1 : 0;
    if (slots_.size() < kCapacity) {
        // The whole ring at once: a log that grew by doubling would reallocate mid-tick on
        // its way to full, again after every copy.
        if (slots_.capacity() < kCapacity) slots_.reserve(kCapacity);
        slots_.push_back(event);
        routine_ += routine;
        return;
    }
    if (routine_ != 0) {
        // Every event below the oldest routine one was notable when it came and stays so: the
        // search for the next one starts where this one was found.
        std::size_t i = no_routine_before_;
        while (i < kCapacity && !is_routine((*this)[i].kind)) ++i;
        if (i == kCapacity) core::fatal("event log counts a routine event it does not hold");
        // The host reads the log once a tick is over: an event of the tick still running has
        // not been read, and a log all but full of notable events would otherwise let one
        // harvest of a busy tick push out the one before it unseen. Ticks only grow along the
        // log, so when the oldest routine event is of this tick, every routine one is.
        if ((*this)[i].tick < event.tick) {
            drop_and_append(i, event);
            no_routine_before_ = i;
            routine_ = routine_ - 1 + routine;
            return;
        }
    }
    // Nothing routine that may give way: the newest overwrites the oldest, and the next
    // oldest becomes first.
    const std::size_t oldest_routine = is_routine(slots_[oldest_].kind) ? 1 : 0;
    slots_[oldest_] = event;
    oldest_ = oldest_ + 1 == kCapacity ? 0 : oldest_ + 1;
    no_routine_before_ = no_routine_before_ == 0 ? 0 : no_routine_before_ - 1;
    routine_ = routine_ - oldest_routine + routine;
}

void EventLog::drop_and_append(std::size_t i, const Event& event) {
    if (i < kCapacity / 2) {
        // The older events move one slot newer over the gap; the oldest slot, now a copy,
        // becomes the newest.
        for (std::size_t k = i; k > 0; --k) at(k) = at(k - 1);
        slots_[oldest_] = event;
        oldest_ = oldest_ + 1 == kCapacity ? 0 : oldest_ + 1;
        return;
    }
    for (std::size_t k = i; k + 1 < kCapacity; ++k) at(k) = at(k + 1);
    at(kCapacity - 1) = event;
}

std::uint64_t next_event_key(const EventLog& log, std::uint64_t tick) {
    std::uint64_t base = tick > kLargestKeyableTick ? ~std::uint64_t{0} : tick << 16;
    if (!log.empty() && log.back().key > base) base = log.back().key;
    return core::sat_add(base, std::uint64_t{1});
}

void append_event(EventLog& log, Event event) {
    event.key = next_event_key(log, event.tick);
    log.push_newest(event);
}

void queue_event(EventLog& log, std::uint64_t tick, EventKind kind, std::uint16_t x, std::uint16_t y,
    const EventPayload& payload) {
    // A new payload member stops the build here until it is copied below.
    const auto& [colony, subject_kind, subject_id, predator_id, predator_kind, ant, ant_colony, ant_role,
        values, cause] = payload;
    Event e;
    e.tick = tick;
    e.colony = colony;
    e.subject_kind = subject_kind;
    e.subject_id = subject_id;
    e.predator_id = predator_id;
    e.predator_kind = predator_kind;
    e.ant = ant;
    e.ant_colony = ant_colony;
    e.ant_role = ant_role;
    e.values = values;
    e.cause = cause;
    e.x = x;
    e.y = y;
    e.kind = kind;
    append_event(log, e);
}

void award_and_queue(
    EventLog& log, std::uint32_t& score, bool award_points, std::uint64_t tick, const Award& award) {
    if (award_points) score = core::sat_add(score, award.points);
    queue_event(log, tick, award.kind, award.tile.x, award.tile.y, EventPayload::empty());
}

}  // namespace zorvane::sim::idle
