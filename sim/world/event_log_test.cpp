/*
 * Checks the idle event log through queue_event, award_and_queue and the name functions. The
 * expected keys follow one rule: each key is one past the larger of tick × 65,536 and the last key
 * handed out, and it stays at the 64-bit maximum once that product no longer fits. The log is a
 * 512-slot ring read oldest first. Once it is full it evicts the oldest routine event of an
 * earlier tick, or else the front event, and a plain vector model replays that rule event by
 * event. Every test builds its own log, so no last key or routine count carries from one test to
 * the next.
 */
#include "sim/world/event_log.hpp"

#include "sim/site/weather.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::sim::idle {
namespace {

// Queues a FoodPlaced event with an empty payload at tile (1, 2). FoodPlaced is not among the
// routine kinds, so a log of these only ever loses its front event.
void queue_at(EventLog& log, std::uint64_t tick) {
    queue_event(log, tick, EventKind::FoodPlaced, 1, 2, EventPayload::empty());
}

// Iterating the log yields events oldest first, so the keys come back in append order.
std::vector<std::uint64_t> keys_of(const EventLog& log) {
    std::vector<std::uint64_t> keys;
    for (const Event& e : log) keys.push_back(e.key);
    return keys;
}

// Traced with the rule: tick 5 alone gives 5 × 65,536 + 1 = 327,681. Tick 6 after 327,682 gives
// 393,217. Tick 5 after 393,217 gives 393,218, because the last key is larger than tick 5's base
// of 327,680.
TEST(EventLog, KeysOrderEventsWithinAndAcrossTicks) {
    // This is where keys stop once tick × 65,536 no longer fits, since 2^48 × 65,536 is 2^64. A
    // key that reaches it stays there, even for a small tick such as 3.
    constexpr std::uint64_t kMax = 0xFFFFFFFFFFFFFFFFull;
    struct Case {
        std::string_view name;
        std::vector<std::uint64_t> ticks;
        std::vector<std::uint64_t> keys;
    };
    const Case cases[] = {
        {"first event of a tick", {5}, {327681}},
        {"second event of the same tick", {5, 5}, {327681, 327682}},
        {"a later tick starts at its own base", {5, 5, 6}, {327681, 327682, 393217}},
        {"an earlier tick continues after the last key", {6, 5}, {393217, 393218}},
        {"tick 0", {0, 0}, {1, 2}},
        {"the largest tick with its own base", {0xFFFFFFFFFFFFull}, {0xFFFFFFFFFFFF0001ull}},
        {"ticks from 2^48 saturate", {1ull << 48, 1ull << 48}, {kMax, kMax}},
        {"a saturated key stays saturated", {1ull << 50, 3}, {kMax, kMax}},
    };
    // Each case starts a fresh log so that no last key carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        for (const std::uint64_t t : c.ticks) queue_at(log, t);
        EXPECT_EQ(keys_of(log), c.keys);
    }
}

// Tick 6's base is 393,216, so reaching key 400,000 takes 6,784 events. That wraps the ring many
// times, so the last key must survive the eviction of the events that carried it.
TEST(EventLog, AnEarlierTickFollowsALargerLastKey) {
    EventLog log;
    while (log.empty() || log.back().key < 400000) queue_at(log, 6);
    ASSERT_EQ(log.back().key, 400000u);
    // Tick 5's base of 327,680 is below 400,000, so the key continues at 400,001 while the event
    // still records its own tick.
    queue_at(log, 5);
    EXPECT_EQ(log.back().key, 400001u);
    EXPECT_EQ(log.back().tick, 5u);
}

// One event per tick from tick 0 makes tick and age line up. After 1,300 appends, the kept ticks
// are 788 to 1,299.
TEST(EventLog, KeepsTheNewest512OldestFirst) {
    struct Case {
        std::string_view name;
        std::uint64_t appended;
        std::size_t kept;
        std::uint64_t oldest_tick;
    };
    const Case cases[] = {
        {"under the limit", 3, 3, 0},
        {"exactly full", 512, 512, 0},
        {"the 513th drops the first", 513, 512, 1},
        {"wrapped more than twice", 1300, 512, 1300 - 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        for (std::uint64_t t = 0; t < c.appended; ++t) queue_at(log, t);
        ASSERT_EQ(log.size(), c.kept);
        EXPECT_EQ(log.front().tick, c.oldest_tick);
        EXPECT_EQ(log.back().tick, c.appended - 1);
        // to_vector, operator[] and iteration must agree, each oldest first with strictly rising
        // keys.
        const std::vector<Event> events = log.to_vector();
        ASSERT_EQ(events.size(), c.kept);
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].tick, c.oldest_tick + i);
            EXPECT_EQ(log[i], events[i]);
            if (i > 0) {
                EXPECT_LT(events[i - 1].key, events[i].key);
            }
        }
    }
}

// 600 appends evict 88 events and 812 appends evict 300. Yet each log ends with ticks 88 to 599,
// every event the first of its tick, so both hold the keys tick × 65,536 + 1.
TEST(EventLog, EqualityIgnoresWhereTheRingStarts) {
    EventLog wrapped;
    for (std::uint64_t t = 0; t < 600; ++t) queue_at(wrapped, t);
    // The same newest 512 (ticks 88..599, same keys) after 300 earlier events
    // instead of 88, so the ring's oldest slot differs.
    EventLog wrapped_differently;
    for (int i = 0; i < 300; ++i) queue_at(wrapped_differently, 0);
    for (std::uint64_t t = 88; t < 600; ++t) queue_at(wrapped_differently, t);
    EXPECT_EQ(wrapped, wrapped_differently);

    // clear also resets the last key: tick 5 afterwards gets its own base + 1, not a key after
    // tick 599's.
    wrapped.clear();
    EXPECT_TRUE(wrapped.empty());
    EXPECT_NE(wrapped, wrapped_differently);
    queue_at(wrapped, 5);
    EXPECT_EQ(wrapped.front().key, 327681u);
}

// The log as a plain sequence: append, then past 512 erase the oldest routine event of a
// tick before the new one's, or the first event when there is none.
struct ReferenceLog {
    // The events oldest first, compared element by element with the real log.
    std::vector<Event> events;
    void append(const Event& e) {
        events.push_back(e);
        // The vector never holds more than 512 events after a call, so each append erases at most
        // one event.
        if (events.size() <= EventLog::kCapacity) return;
        // The search ends before the event just pushed, so the newcomer is never a candidate even
        // when it is routine. The tick test spares every event of the newcomer's tick.
        const auto routine = std::find_if(events.begin(), events.end() - 1,
            [&](const Event& old) { return is_routine(old.kind) && old.tick < e.tick; });
        events.erase(routine != events.end() - 1 ? routine : events.begin());
    }
};

// Each step gives the reference a copy of log.back(), so keys match without recomputing them. It
// then demands equal size, equal contents in order, and every event of the running tick still
// present.
TEST(EventLog, AFullLogDropsItsOldestRoutineEventFirst) {
    // Each pattern is a cycle of kinds appended again and again; a letter R is a harvest
    // (routine), N a death (notable). The cycles wrap the ring several times and shift
    // both halves of it.
    struct Case {
        std::string_view name;
        std::string cycle;
        std::uint64_t appended;
        std::uint64_t per_tick = 1;  // events raised in each tick
    };
    // For example, runs(20, 60) is 20 'N' followed by 60 'R', one cycle of 80 events.
    const auto runs = [](std::size_t notable, std::size_t routine) {
        return std::string(notable, 'N') + std::string(routine, 'R');
    };
    const Case cases[] = {
        {"routine only", "R", 1500},
        {"notable only", "N", 1500},
        {"mostly routine", "RRRRRRRRRN", 3000},
        {"mostly notable", "NNNNNNNNNR", 3000},
        {"half and half", "RN", 3000},
        {"notable runs then routine runs", runs(20, 60), 4000},
        {"long notable stretches", runs(300, 7), 6000},
        // Busy ticks: several harvests a tick once deaths and births fill the log.
        {"busy ticks, mostly notable", runs(40, 3), 6000, 5},
        {"busy ticks, notable runs then routine runs", runs(600, 40), 8000, 7},
        {"busy ticks, mixed", "NRRNRNNRRRNR", 5000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        ReferenceLog reference;
        for (std::uint64_t n = 0; n < c.appended; ++n) {
            // With per_tick 5, events 0 to 4 fall in tick 0 and events 5 to 9 fall in tick 1.
            const std::uint64_t t = n / c.per_tick;
            const EventKind kind =
                c.cycle[n % c.cycle.size()] == 'R' ? EventKind::FoodHarvested : EventKind::AntDied;
            queue_event(log, t, kind, 1, 2, EventPayload::empty());
            reference.append(log.back());
            ASSERT_EQ(log.size(), reference.events.size()) << "after event " << n;
            ASSERT_EQ(log.back().tick, t) << "the newest event is always kept";
            ASSERT_TRUE(std::equal(log.begin(), log.end(), reference.events.begin())) << "after event " << n;
            // Every event of the tick still running is kept for the reader at its end.
            std::size_t of_this_tick = 0;
            for (const Event& e : log) of_this_tick += e.tick == t ? 1 : 0;
            // With at most 7 events a tick against 512 slots, the front event always belongs to an
            // earlier tick, so neither eviction path reaches the current tick. After event n that
            // tick holds n % per_tick + 1 events.
            ASSERT_EQ(of_this_tick, n % c.per_tick + 1) << "after event " << n;
        }
    }
}

// Walks every kind by its byte value, so each kind is checked against the four-kind set and not
// only the four listed.
TEST(EventLog, RoutineKindsAreTheFoodTraffic) {
    const std::set<EventKind> routine{EventKind::FoodHarvested, EventKind::FoodDelivered,
        EventKind::AmbientFoodCycle, EventKind::HoneydewProduced};
    for (std::uint8_t k = 0; k < kEventKindCount; ++k) {
        const auto kind = static_cast<EventKind>(k);
        SCOPED_TRACE(std::string(event_kind_name(kind)));
        EXPECT_EQ(is_routine(kind), routine.contains(kind));
    }
}

TEST(EventLog, ClearingForgetsTheRoutineEvents) {
    // A cleared log that still counted routine events would look for one it does not hold.
    EventLog log;
    // Even ticks deliver food (routine) and odd ticks kill an ant. The 88 evictions past 512 take
    // only routine events, so routine events are still counted when the clear runs.
    for (std::uint64_t t = 0; t < 600; ++t) {
        queue_event(
            log, t, t % 2 == 0 ? EventKind::FoodDelivered : EventKind::AntDied, 0, 0, EventPayload::empty());
    }
    log.clear();
    // FoodPlaced is not routine, so the refill can only drop front events: 600 appends keep ticks
    // 688 to 1,199.
    for (std::uint64_t t = 600; t < 1200; ++t) queue_at(log, t);
    ASSERT_EQ(log.size(), EventLog::kCapacity);
    EXPECT_EQ(log.front().tick, 1200u - EventLog::kCapacity);
}

// Every payload field and the position are copied into the event. The enums arrive as their stored
// bytes, with WolfSpider read back as 1 and Soldier as 3.
TEST(EventLog, QueueEventCarriesThePayload) {
    const EventPayload payload{
        .colony = ColonyId{3},
        .subject_kind = 1,
        .subject_id = 44,
        .predator_id = 9,
        .predator_kind = static_cast<std::uint8_t>(PredatorKind::WolfSpider),
        .ant = AntId{2, 17},
        .ant_colony = ColonyId{3},
        .ant_role = static_cast<std::uint8_t>(Role::Soldier),
        .values = {1, 2, 3, 4, 5, 6},
        .cause = EventCause::PredatorAttack,
    };

    EventLog log;
    queue_event(log, 7, EventKind::PredatorKilledAnt, 300, 20, payload);
    ASSERT_EQ(log.size(), 1u);
    const Event& e = log.back();
    // (7 << 16) + 1 = 458,753, the first key of tick 7 in a fresh log.
    EXPECT_EQ(e.key, (7u << 16) + 1);
    EXPECT_EQ(e.tick, 7u);
    EXPECT_EQ(e.colony, ColonyId{3});
    EXPECT_EQ(e.subject_kind, 1);
    EXPECT_EQ(e.subject_id, 44u);
    EXPECT_EQ(e.predator_id, 9u);
    EXPECT_EQ(e.predator_kind, 1);
    EXPECT_EQ(e.ant, (AntId{2, 17}));
    EXPECT_EQ(e.ant_colony, ColonyId{3});
    EXPECT_EQ(e.ant_role, 3);
    EXPECT_EQ(e.values, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(e.cause, EventCause::PredatorAttack);
    EXPECT_EQ(e.x, 300);
    EXPECT_EQ(e.y, 20);
    EXPECT_EQ(e.kind, EventKind::PredatorKilledAnt);
}

// The fields an EventPayload::empty() event carries: no colony, zero ids and values, and 255 for
// predator kind and ant role. The ant's colony is ColonyId{0}, not an empty optional.
void expect_empty_payload(const Event& e) {
    EXPECT_EQ(e.colony, std::nullopt);
    EXPECT_EQ(e.subject_kind, 0);
    EXPECT_EQ(e.subject_id, 0u);
    EXPECT_EQ(e.predator_id, 0u);
    EXPECT_EQ(e.predator_kind, 255);
    EXPECT_EQ(e.ant, (AntId{0, 0}));
    EXPECT_EQ(e.ant_colony, ColonyId{0});
    EXPECT_EQ(e.ant_role, 255);
    EXPECT_EQ(e.values, (std::array<std::uint32_t, 6>{}));
    EXPECT_EQ(e.cause, EventCause::None);
}

// A payload naming only values still has the empty sentinels elsewhere. EventPayload{} equals
// empty(), so the default member values and empty() agree.
TEST(EventLog, AnEmptyPayloadNamesNoColonyPredatorOrAnt) {
    EventLog log;
    queue_event(log, 1, EventKind::StormBegan, 0, 0, EventPayload::empty());
    expect_empty_payload(log.back());
    // Naming only the used fields leaves the others empty.
    queue_event(log, 1, EventKind::FoodPlaced, 0, 0, {.values = {12, 12, 0, 0, 0, 0}});
    EXPECT_EQ(log.back().values[0], 12u);
    EXPECT_EQ(log.back().predator_kind, kNoPredator);
    EXPECT_EQ(log.back().ant_role, kNoAnt);
    EXPECT_EQ(EventPayload{}, EventPayload::empty());
}

// Points are added only when award_points is set, and the addition saturates: 0xFFFFFFF0 + 100
// would pass 0xFFFFFFFF, so the score stops there. The award is logged either way, at its tile
// with an empty payload.
TEST(EventLog, AwardAndQueueScoresThenLogs) {
    struct Case {
        std::string_view name;
        std::uint32_t score;
        bool award_points;
        std::uint32_t points;
        std::uint32_t score_after;
    };
    const Case cases[] = {
        {"points added", 40, true, 10, 50},
        {"points off still logs", 40, false, 10, 40},
        {"score saturates", 0xFFFFFFF0u, true, 100, 0xFFFFFFFFu},
        {"a full score stays full", 0xFFFFFFFFu, true, 10, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log;
        std::uint32_t score = c.score;
        award_and_queue(
            log, score, c.award_points, 12, Award{TileXY{277, 40}, c.points, EventKind::FirstEgg});
        EXPECT_EQ(score, c.score_after);
        ASSERT_EQ(log.size(), 1u);
        const Event& e = log.back();
        EXPECT_EQ(e.key, (12u << 16) + 1);
        EXPECT_EQ(e.tick, 12u);
        EXPECT_EQ(e.kind, EventKind::FirstEgg);
        EXPECT_EQ(e.x, 277);
        EXPECT_EQ(e.y, 40);
        expect_empty_payload(e);
    }
}

// A set keeps distinct names only, so a set size equal to the count proves that no two kinds, or
// no two causes, share a name.
TEST(EventNames, EveryKindCauseAndPredatorHasItsOwnName) {
    std::set<std::string_view> kinds;
    for (std::uint8_t k = 0; k < kEventKindCount; ++k)
        kinds.insert(event_kind_name(static_cast<EventKind>(k)));
    EXPECT_EQ(kinds.size(), kEventKindCount);
    std::set<std::string_view> causes;
    for (std::uint8_t k = 0; k < kEventCauseCount; ++k) {
        causes.insert(event_cause_name(static_cast<EventCause>(k)));
    }
    EXPECT_EQ(causes.size(), kEventCauseCount);

    struct Case {
        std::string_view got;
        std::string_view want;
    };
    const Case cases[] = {
        {event_kind_name(EventKind::FirstEgg), "FirstEgg"},
        {event_kind_name(EventKind::Pop100), "Pop100"},
        {event_kind_name(EventKind::ColdSnapOnset), "ColdSnapOnset"},
        {event_kind_name(EventKind::PredatorKilledAnt), "PredatorKilledAnt"},
        {event_kind_name(EventKind::FoodPlacementRejected), "FoodPlacementRejected"},
        {event_kind_name(EventKind::HoneydewProduced), "HoneydewProduced"},
        // Weather events are 28 + the weather kind, season events 34 + the season.
        {event_kind_name(static_cast<EventKind>(28 + static_cast<int>(WeatherKind::ColdSnap))),
            "WeatherColdSnap"},
        {event_kind_name(static_cast<EventKind>(28 + static_cast<int>(WeatherKind::Rain))), "WeatherRain"},
        {event_kind_name(static_cast<EventKind>(34 + 3)), "SeasonWinter"},
        {event_cause_name(EventCause::None), "None"},
        {event_cause_name(EventCause::PredatorLifespan), "PredatorLifespan"},
        {event_cause_name(EventCause::Flooding), "Flooding"},
        {predator_kind_name(PredatorKind::GroundBeetle), "GroundBeetle"},
        {predator_kind_name(PredatorKind::WolfSpider), "WolfSpider"},
        {predator_kind_name(PredatorKind::GreenWoodpecker), "GreenWoodpecker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.want));
        EXPECT_EQ(c.got, c.want);
    }
}

// Both misuses end the process with exit code 101 and print the given message: reading index 1 of
// a one-event log, and naming kind 47.
TEST(EventLogDeathTest, OutOfRangeAccessIsFatal) {
    EXPECT_EXIT(
        {
            EventLog log;
            queue_at(log, 1);
            (void)log[1];
        },
        ::testing::ExitedWithCode(101), "event log index past the newest event");
    EXPECT_EXIT((void)event_kind_name(static_cast<EventKind>(47)), ::testing::ExitedWithCode(101),
        "event kind outside the known kinds");
}

}  // namespace
}  // namespace zorvane::sim::idle
