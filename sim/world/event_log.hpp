#pragma once
// The colony event log: milestones, births and deaths, predators, weather and food,
// which the host turns into presentation events and causal audits.
//   idle::queue_event(events, tick, idle::EventKind::FoodPlaced, x, y, {.values = {n, n, 0, 0, 0, 0}});
// Append only through append_event (queue_event and award_and_queue use it): it alone
// sets the ordering key and, beyond 512 events, drops the oldest routine one first
// (never one of the tick still running).
#include "sim/site/environment.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/ids.hpp"
#include "sim/tables/predators.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::sim::idle {

enum class EventKind : std::uint8_t {
    FirstEgg = 0,
    FirstWorker = 1,
    FirstTrail = 2,
    FirstChamber = 3,
    FirstMidden = 4,
    WinterSurvived = 5,
    Pop100 = 6,
    FirstDig = 7,
    NuptialFlight = 8,
    FirstPredator = 9,
    StructuralCollapse = 10,
    QueenLayingPaused = 11,
    QueenLayingResumed = 12,
    EntranceFloodRisk = 13,
    StormBegan = 14,
    StormEnded = 15,
    HeatwaveOnset = 16,
    ColdSnapOnset = 17,
    WorkerEclosed = 18,
    AntDied = 19,
    PredatorArrived = 20,
    PredatorDeparted = 21,
    PredatorAttacked = 22,
    PredatorKilledAnt = 23,
    PredatorKilled = 24,
    ColonyExtinct = 25,
    EcosystemExtinct = 26,
    FoodSpoiled = 27,
    WeatherClear = 28,  // weather events are WeatherClear + WeatherKind
    WeatherOvercast = 29,
    WeatherRain = 30,
    WeatherWind = 31,
    WeatherHeatwave = 32,
    WeatherColdSnap = 33,
    SeasonSpring = 34,  // season events are SeasonSpring + season
    SeasonSummer = 35,
    SeasonAutumn = 36,
    SeasonWinter = 37,
    GranaryFull = 38,
    GranaryEmpty = 39,
    FoodPlaced = 40,
    FoodHarvested = 41,
    FoodDelivered = 42,
    AmbientFoodCycle = 43,
    FoodPlacementRejected = 44,
    QueenDied = 45,
    HoneydewProduced = 46,
};
inline constexpr std::uint8_t kEventKindCount = 47;

// The event that the site's weather turning to `now` raises in a colony's log.
[[nodiscard]] constexpr EventKind weather_event(WeatherKind now) {
    return static_cast<EventKind>(
        static_cast<std::uint8_t>(EventKind::WeatherClear) + static_cast<std::uint8_t>(now));
}
// The event that the site's season turning to `now` raises.
[[nodiscard]] constexpr EventKind season_event(Season now) {
    return static_cast<EventKind>(
        static_cast<std::uint8_t>(EventKind::SeasonSpring) + static_cast<std::uint8_t>(now));
}

enum class EventCause : std::uint8_t {
    None = 0,
    Eclosion = 1,
    OldAge = 2,
    Starvation = 3,
    Dehydration = 4,
    HealthFailure = 5,
    PredatorAttack = 6,
    RivalCombat = 7,
    PredatorLifespan = 8,
    SoldierDefense = 9,
    Flooding = 10,
};
inline constexpr std::uint8_t kEventCauseCount = 11;

// The world's everyday food traffic: a living colony raises these many times an hour, and
// they give way to every other event wherever the events are too many to keep.
[[nodiscard]] constexpr bool is_routine(EventKind kind) {
    return kind == EventKind::FoodHarvested || kind == EventKind::FoodDelivered ||
           kind == EventKind::AmbientFoodCycle || kind == EventKind::HoneydewProduced;
}

// Text names ("FirstEgg", "OldAge", "WolfSpider"): the presentation layer picks
// its messages by them. A value outside the enumeration is a broken invariant.
[[nodiscard]] std::string_view event_kind_name(EventKind kind);
[[nodiscard]] std::string_view event_cause_name(EventCause cause);
[[nodiscard]] std::string_view predator_kind_name(PredatorKind kind);

inline constexpr std::uint8_t kNoPredator = 255;  // predator_kind when no predator is involved
inline constexpr std::uint8_t kNoAnt = 255;       // ant_role when no ant is involved

// One log entry, fields in declared order.
struct Event {
    std::uint64_t key = 0;             // ordering key, strictly increasing along the log
    std::uint64_t tick = 0;            // site tick at which the event was raised
    std::optional<ColonyId> colony{};  // set by colony-level events
    std::uint8_t subject_kind = 0;     // 0 none, 1 a food item
    std::uint32_t subject_id = 0;      // the food id
    std::uint32_t predator_id = 0;
    std::uint8_t predator_kind = kNoPredator;  // a PredatorKind
    AntId ant{};                               // meaningful when ant_role is not kNoAnt
    ColonyId ant_colony{};
    std::uint8_t ant_role = kNoAnt;  // a Role
    std::array<std::uint32_t, 6> values{};
    EventCause cause = EventCause::None;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    EventKind kind = EventKind::FirstEgg;
    friend bool operator==(const Event&, const Event&) = default;
};

// The fields of an event from `colony` to `cause`. A default-constructed payload
// is the empty one: no colony, predator or ant, values zero, cause None.
struct EventPayload {
    std::optional<ColonyId> colony{};
    std::uint8_t subject_kind = 0;
    std::uint32_t subject_id = 0;
    std::uint32_t predator_id = 0;
    std::uint8_t predator_kind = kNoPredator;
    AntId ant{};
    ColonyId ant_colony{};
    std::uint8_t ant_role = kNoAnt;
    std::array<std::uint32_t, 6> values{};
    EventCause cause = EventCause::None;

    [[nodiscard]] static constexpr EventPayload empty() { return EventPayload{}; }
    friend bool operator==(const EventPayload&, const EventPayload&) = default;
};

// Argument of award_and_queue: a milestone's tile, points and event kind.
struct Award {
    TileXY tile{};
    std::uint32_t points = 0;
    EventKind kind = EventKind::FirstEgg;
};

// At most kCapacity events, oldest first: once full, a new event pushes out the oldest
// routine event of an earlier tick, or the oldest of all when there is none, so deaths,
// predators and weather outlive days of food traffic. No event leaves in the tick it was
// raised (unless that tick alone raises more than kCapacity), which lets a reader that
// takes the events newer than the last key it saw after every tick miss none. A ring over one vector:
// allocation-free once the log has filled, and indexing and iteration still run oldest first. Not saved and
// not hashed.
class EventLog {
public:
    static constexpr std::size_t kCapacity = 512;

    class const_iterator {
    public:
        using value_type = Event;
        using difference_type = std::ptrdiff_t;
        using reference = const Event&;
        using pointer = const Event*;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        reference operator*() const { return (*log_)[i_]; }
        pointer operator->() const { return &(*log_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

    private:
        friend class EventLog;
        const_iterator(const EventLog* log, std::size_t i) : log_(log), i_(i) {}
        const EventLog* log_ = nullptr;
        std::size_t i_ = 0;
    };

    [[nodiscard]] std::size_t size() const { return slots_.size(); }
    [[nodiscard]] bool empty() const { return slots_.empty(); }
    // i = 0 is the oldest event kept. An index past the end is a broken invariant.
    [[nodiscard]] const Event& operator[](std::size_t i) const;
    [[nodiscard]] const Event& front() const { return (*this)[0]; }
    [[nodiscard]] const Event& back() const { return (*this)[size() - 1]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }
    // Oldest first, as a plain sequence.
    [[nodiscard]] std::vector<Event> to_vector() const;
    void clear();

    // Equal when they hold the same events in the same order.
    friend bool operator==(const EventLog& a, const EventLog& b);

private:
    friend void append_event(EventLog& log, Event event);
    void push_newest(const Event& event);
    [[nodiscard]] Event& at(std::size_t i) { return slots_[slot_of(i)]; }
    [[nodiscard]] std::size_t slot_of(std::size_t i) const;
    // The event at i leaves: the shorter side closes the gap, and the newest slot is free.
    void drop_and_append(std::size_t i, const Event& event);

    std::vector<Event> slots_;           // at most kCapacity
    std::size_t oldest_ = 0;             // slot of the oldest event once the ring has filled
    std::size_t routine_ = 0;            // how many of the events kept are routine
    std::size_t no_routine_before_ = 0;  // no routine event sits at an index below this
};

// Key of an event raised at `tick` after the log's newest: max(tick << 16, last
// key) + 1, the base saturating for ticks of 2^48 and more, the increment too.
[[nodiscard]] std::uint64_t next_event_key(const EventLog& log, std::uint64_t tick);

// The one append: sets event.key from event.tick, then keeps at most 512, the oldest
// routine event of an earlier tick leaving first.
void append_event(EventLog& log, Event event);

void queue_event(EventLog& log, std::uint64_t tick, EventKind kind, std::uint16_t x, std::uint16_t y,
    const EventPayload& payload);

// Optionally adds the award's points to the score (saturating), then appends an
// event of the award's kind at its tile with an empty payload.
void award_and_queue(
    EventLog& log, std::uint32_t& score, bool award_points, std::uint64_t tick, const Award& award);

}  // namespace zorvane::sim::idle
