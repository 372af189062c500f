/*
 * Checks that snapshot_from_world and the functions beside it turn a World, and any parked
 * colonies of an ecosystem session, into a frame with the expected values, order and limits. Most
 * tests build a FrameScene, change its world `s.w` directly, call `s.frame(...)` and inspect the
 * snapshot. As the calls below use it, `s.frame` takes the results, the carry-over frame, the
 * previous frame and the revision, in that order. Sharing is checked by buffer identity
 * (`same_buffer`, plane data pointers) rather than by value. The last tests hold the frame-free
 * paths (observed_views, watch_ants, write_ant_view, chart_reading) to the built frame bit for
 * bit, and check that identical worlds give equal frames.
 */
#include "app/frames/frame_builder.hpp"

#include "app/frames/frame_planes.hpp"
#include "app/testing/frame_scene.hpp"
#include "protocol/command_records.hpp"
#include "protocol/entity_ref.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_enums.hpp"
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/site/environment.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/testing/stone_world.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app {
namespace {

using frames_test::bytes_of;
using frames_test::expect_frames_equal;
using frames_test::FrameScene;
using protocol::AntActivity;
using protocol::AntClass;
using protocol::AntRole;
using protocol::CommandResult;
using protocol::CommandResultCode;
using protocol::EntityKind;
using protocol::EntityRef;
using protocol::FrameSnapshot;
using protocol::ItemKind;
using protocol::PresentationEvent;
using protocol::PresentationEventCause;
using protocol::PresentationEventKind;
using protocol::TilePos;
using sim::AntState;
using sim::Role;
using sim::Tile;

// The default scene's playable area is 277 by 156 tiles, while the full grid is 554 by 312 (see
// the crop tests). Every plane and the tile list of a default frame therefore hold this many
// cells, row by row with a stride of 277.
constexpr std::size_t kSmallCells = 277 * 156;

// ---- A fresh frame -------------------------------------------------------------

TEST(FrameBuilder, FirstFrameOfAWorldHasNoHistory) {
    // A scene holding only a queen. There is no session, so there are no rivals or rival scents,
    // and an empty log with no results gives no events. With no revision passed, the frame's
    // revision is 0.
    FrameScene s;
    s.queen_at_tile(100, 40);
    const FrameSnapshot f = s.frame();
    EXPECT_EQ(f.revision, 0u);
    EXPECT_TRUE(f.rivals.empty());
    EXPECT_TRUE(f.rival_pheromones.empty());
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.world.tiles.size(), kSmallCells);
    protocol::FieldViews fields = f.fields;
    // The thirteen planes are cropped to the playable area, so each holds the small area's cell
    // count, not the full grid's.
    visit_fields(fields, [](const auto& plane) { EXPECT_EQ(plane.size(), kSmallCells); });
    EXPECT_EQ(*f.world.species, "lasius-niger");
    EXPECT_EQ(f.world.colony_id, 1u);
    EXPECT_EQ(f.world.width, 277);
    EXPECT_EQ(f.world.height, 156);
    EXPECT_EQ(f.world.species_profile_version, 5);
    EXPECT_EQ(f.world.tile_size_px, 8);
    EXPECT_EQ(f.world.max_ants_per_tile, 4);
    EXPECT_EQ(f.world.biome, static_cast<protocol::BiomeView>(s.w.site.biome));
    ASSERT_EQ(f.ants.size(), 1u);
    // The frame's species text is the one its active ants hold.
    EXPECT_EQ(f.ants[0].species, f.world.species);
    // Tiles are row-major over the playable area. (100, 40) sits at index 40 × 277 + 100, the
    // queen's chamber; index 0 is the open top-left, and 155 × 277 is the first tile of the last
    // row, which is stone.
    EXPECT_EQ(f.world.tiles[40 * 277 + 100], protocol::TileMaterial::Chamber);
    EXPECT_EQ(f.world.tiles[0], protocol::TileMaterial::Air);
    EXPECT_EQ(f.world.tiles[155 * 277], protocol::TileMaterial::Stone);

    // Passing `f` as the previous frame and 12 as the revision shows that the revision is stamped
    // from the argument, not counted on from the previous frame.
    const FrameSnapshot later = s.frame({}, nullptr, &f, 12);
    EXPECT_EQ(later.revision, 12u);
}

// ---- Events --------------------------------------------------------------------

sim::idle::EventPayload ant_payload(Role role) {
    // The payload names ant index 7, serial 1, of colony 4. The frame encodes that ant as 1 ×
    // 4,294,967,296 + 7 = 4,294,967,303, with the serial in the high 32 bits and the index in the
    // low ones.
    sim::idle::EventPayload p;
    p.ant = sim::AntId{7, 1};
    p.ant_colony = sim::ColonyId{4};
    p.ant_role = static_cast<std::uint8_t>(role);
    return p;
}

TEST(FrameBuilder, ColonyEventsBecomeReadableEvents) {
    using sim::idle::EventKind;
    // Subject kind 1 with id 5 names food item 5, which the frame shows as item 0x1000'0005
    // because food ids are 0x1000'0000 plus the index. Subject kind 2 with the same id names no
    // entity at all.
    sim::idle::EventPayload food;
    food.subject_kind = 1;
    food.subject_id = 5;
    sim::idle::EventPayload tile_code;
    tile_code.subject_kind = 2;
    tile_code.subject_id = 5;
    sim::idle::EventPayload predator;
    predator.predator_kind = 1;
    predator.predator_id = 12;
    sim::idle::EventPayload colony_and_ant = ant_payload(Role::Soldier);
    colony_and_ant.colony = sim::ColonyId{3};
    sim::idle::EventPayload died = ant_payload(Role::Forager);
    died.cause = sim::idle::EventCause::OldAge;

    // AntDied shows code 19. The ant's colony 4 becomes the event's colony, and the tile (11, 22)
    // comes from the coordinates passed to queue_event.
    PresentationEvent expect_died;
    expect_died.colony_id = 4;
    expect_died.subject = EntityRef{EntityKind::Ant, 4'294'967'303ull};
    expect_died.tile = TilePos{11, 22};
    expect_died.code = 19;
    expect_died.role = AntRole::Forager;
    expect_died.cause = PresentationEventCause::OldAge;
    expect_died.kind = PresentationEventKind::AntDied;

    // A payload naming neither an ant nor a colony falls back to the active colony, 1.
    PresentationEvent expect_food;
    expect_food.colony_id = 1;
    expect_food.subject = EntityRef{EntityKind::Item, 0x1000'0005u};
    expect_food.tile = TilePos{11, 22};
    expect_food.code = 40;
    expect_food.kind = PresentationEventKind::WorldAction;

    PresentationEvent expect_tile_code = expect_food;
    expect_tile_code.subject.reset();
    expect_tile_code.code = 42;

    PresentationEvent expect_predator;
    expect_predator.colony_id = 1;
    expect_predator.predator_id = 12;
    expect_predator.predator_kind = protocol::PredatorKindView::WolfSpider;
    expect_predator.tile = TilePos{11, 22};
    expect_predator.code = 20;
    expect_predator.kind = PresentationEventKind::PredatorArrived;

    // When the payload carries its own colony (3) as well as an ant's colony (4), its own colony
    // wins. The cause is left at None.
    PresentationEvent expect_colony = expect_died;
    expect_colony.colony_id = 3;
    expect_colony.role = AntRole::Soldier;
    expect_colony.cause = PresentationEventCause::None;
    expect_colony.code = 8;
    expect_colony.kind = PresentationEventKind::ColonyMilestone;

    const struct {
        const char* name;
        EventKind kind;
        sim::idle::EventPayload payload;
        PresentationEvent expected;  // all but id and tick
    } cases[] = {
        {"an ant event names the ant and its colony", EventKind::AntDied, died, expect_died},
        {"a food event names the food item", EventKind::FoodPlaced, food, expect_food},
        {"subject code 2 names nothing", EventKind::FoodDelivered, tile_code, expect_tile_code},
        {"a predator event names the predator", EventKind::PredatorArrived, predator, expect_predator},
        {"the event's own colony comes first", EventKind::NuptialFlight, colony_and_ant, expect_colony},
    };
    // Each case queues one event at tick 90 into a fresh scene. Id and tick are filled in
    // afterwards because the id is the log entry's key, known only once the event is queued. The
    // comparison is byte for byte, so every field counts, optional ones included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameScene s;
        s.w.site.tick = 90;
        sim::idle::queue_event(s.w.events, 90, c.kind, 11, 22, c.payload);
        const FrameSnapshot f = s.frame();
        ASSERT_EQ(f.events.size(), 1u);
        PresentationEvent expected = c.expected;
        expected.id = s.w.events.back().key;
        expected.tick = 90;
        EXPECT_EQ(bytes_of(f.events[0]), bytes_of(expected));
    }
}

TEST(FrameBuilder, EveryEventKindHasItsPresentationKind) {
    // This is the expected mapping from an event's code, the number of its kind, to a presentation
    // kind. Codes up to 17 and from 28 to 39 are milestones, and 40 to 44 are world actions. A
    // handful have a kind of their own, and the one left over, 46, is a world action too.
    const auto expected_kind = [](std::uint16_t code) {
        if (code <= 17 || (code >= 28 && code <= 39)) return PresentationEventKind::ColonyMilestone;
        if (code >= 40 && code <= 44) return PresentationEventKind::WorldAction;
        switch (code) {
            case 18:
                return PresentationEventKind::WorkerEclosed;
            case 19:
                return PresentationEventKind::AntDied;
            case 20:
                return PresentationEventKind::PredatorArrived;
            case 21:
                return PresentationEventKind::PredatorDeparted;
            case 22:
                return PresentationEventKind::PredatorAttacked;
            case 23:
                return PresentationEventKind::PredatorKilledAnt;
            case 24:
                return PresentationEventKind::PredatorKilled;
            case 25:
                return PresentationEventKind::ColonyExtinct;
            case 26:
                return PresentationEventKind::EcosystemExtinct;
            case 27:
                return PresentationEventKind::FoodSpoiled;
            case 45:
                return PresentationEventKind::QueenDied;
            default:
                return PresentationEventKind::WorldAction;  // 46, honeydew
        }
    };
    // Queues one event of every kind, all at tick 5 with empty payloads. The size check requires
    // every one of them to survive the 64-event limit.
    FrameScene s;
    for (std::uint8_t k = 0; k < sim::idle::kEventKindCount; ++k) {
        sim::idle::queue_event(
            s.w.events, 5, static_cast<sim::idle::EventKind>(k), 1, 2, sim::idle::EventPayload::empty());
    }
    const FrameSnapshot f = s.frame();
    ASSERT_EQ(f.events.size(), sim::idle::kEventKindCount);
    for (const PresentationEvent& e : f.events) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(e.kind, expected_kind(e.code));
        // An empty payload names no subject or predator and falls back to colony 1.
        EXPECT_EQ(e.colony_id, 1u);
        EXPECT_FALSE(e.subject.has_value());
        EXPECT_FALSE(e.predator_id.has_value());
    }
}

// Makes `n` command results with sequences first, first + 1, and so on. Every third one (k = 0, 3,
// 6, …) is Applied and the rest are RejectedOutOfBounds, so both presentation kinds appear.
std::vector<CommandResult> results(std::uint64_t first, std::size_t n) {
    std::vector<CommandResult> out;
    for (std::size_t k = 0; k < n; ++k) {
        out.push_back({first + k,
            k % 3 == 0 ? CommandResultCode::Applied : CommandResultCode::RejectedOutOfBounds, "dropped"});
    }
    return out;
}

TEST(FrameBuilder, NotableEventsOutlastRoutineOnesAndTheListStaysInLogOrder) {
    // A log written as a string, oldest first: N a death, R a harvest. The expected frame
    // lists log positions, oldest first, ahead of the results that fill the last slots.
    using sim::idle::EventKind;
    // Each case gives a log string, a number of results, and the log positions the frame must
    // keep, in log order.
    struct Case {
        std::string_view name;
        std::string log;
        std::size_t results;
        std::vector<std::size_t> kept;
    };
    // positions lists the half-open range [from, to); joined appends the second list to the first.
    const auto positions = [](std::size_t from, std::size_t to) {
        std::vector<std::size_t> out;
        for (std::size_t k = from; k < to; ++k) out.push_back(k);
        return out;
    };
    const auto joined = [](std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The first log has 203 entries: its 3 deaths keep their slots and the newest 61 harvests fill
    // the rest, positions 142 to 202. The interleaved log has deaths at 1, 3, 5 and 68, and the
    // newest 60 harvests are 9 to 67 and 69, merged back into log order. With 60 results only 4
    // slots remain: the death at 0 and harvests 98 to 100.
    const Case cases[] = {
        {"deaths long before the harvests stay, harvests fill the rest", "NNN" + std::string(200, 'R'), 0,
            joined({0, 1, 2}, positions(142, 203))},
        {"seventy deaths leave no slot to the harvests after them",
            std::string(70, 'N') + std::string(10, 'R'), 0, positions(6, 70)},
        {"routine only keeps the newest 64", std::string(100, 'R'), 0, positions(36, 100)},
        {"interleaved, the chosen ones keep their order", "RNRNRN" + std::string(62, 'R') + "NR", 0,
            joined(joined({1, 3, 5}, positions(9, 68)), {68, 69})},
        {"results take their slots first", "N" + std::string(100, 'R'), 60, {0, 98, 99, 100}},
        {"seventy results leave no event", "N" + std::string(10, 'R'), 70, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameScene s;
        // Each event's tick is its log position, so the frame's ticks show which entries were
        // kept.
        for (std::size_t k = 0; k < c.log.size(); ++k) {
            sim::idle::queue_event(s.w.events, k,
                c.log[k] == 'N' ? EventKind::AntDied : EventKind::FoodHarvested, 1, 1,
                sim::idle::EventPayload::empty());
        }
        const FrameSnapshot f = s.frame(results(1'000, c.results));
        // Results are capped at 64 too. With 70 results only the newest 64 remain and no event
        // fits beside them.
        const std::size_t kept_results = std::min<std::size_t>(c.results, 64);
        ASSERT_EQ(f.events.size(), c.kept.size() + kept_results);
        std::vector<std::uint64_t> ticks;
        for (std::size_t k = 0; k < c.kept.size(); ++k) ticks.push_back(f.events[k].tick);
        EXPECT_EQ(ticks, std::vector<std::uint64_t>(c.kept.begin(), c.kept.end()));
        for (std::size_t k = c.kept.size(); k < f.events.size(); ++k) {
            // Result ids carry the high bit (9,223,372,036,854,775,808 is 2^63). Any id at or
            // above it is therefore a result and never a log key.
            EXPECT_GE(f.events[k].id, 9'223'372'036'854'775'808ull) << "slot " << k << " holds a result";
        }
    }
}

TEST(FrameBuilder, CommandResultsFollowTheNewestColonyEventsAndTheNewest64Stay) {
    const struct {
        const char* name;
        std::size_t colony_events;
        std::size_t results;
        std::size_t expected_colony_events;
    } cases[] = {
        {"seventy results leave the last 64", 0, 70, 0},
        {"a full log gives its newest 64", 100, 0, 64},
        {"results push the oldest events out", 100, 10, 54},
        {"results alone", 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The site tick 777 becomes the tick of every result event, since a command result has no
        // tick of its own.
        FrameScene s;
        s.w.site.tick = 777;
        for (std::size_t k = 0; k < c.colony_events; ++k) {
            sim::idle::queue_event(
                s.w.events, k, sim::idle::EventKind::FoodPlaced, 1, 1, sim::idle::EventPayload::empty());
        }
        const std::vector<CommandResult> given = results(1'000, c.results);
        const FrameSnapshot f = s.frame(given);
        const std::size_t kept_results = std::min<std::size_t>(c.results, 64);
        // Results go after the events but claim their slots first. With 100 events and 10 results,
        // the newest 54 events are kept.
        ASSERT_EQ(f.events.size(), c.expected_colony_events + kept_results);
        for (std::size_t k = 0; k < c.expected_colony_events; ++k) {
            // The kept colony events are the newest in the log, in log order, identified by their
            // log keys.
            EXPECT_EQ(f.events[k].id, s.w.events[s.w.events.size() - c.expected_colony_events + k].key);
        }
        for (std::size_t k = 0; k < kept_results; ++k) {
            const PresentationEvent& e = f.events[c.expected_colony_events + k];
            // The k-th kept result is the k-th of the newest kept_results given. With 70 results,
            // the first six are dropped.
            const CommandResult& r = given[c.results - kept_results + k];
            PresentationEvent expected;
            // A result event's id is its sequence with the high bit set, and its code is the
            // result code's number. Its kind is CommandApplied or CommandRejected, and every other
            // field keeps its default.
            expected.id = r.sequence + 9'223'372'036'854'775'808ull;
            expected.tick = 777;
            expected.code = static_cast<std::uint16_t>(r.code);
            expected.kind = r.code == CommandResultCode::Applied ? PresentationEventKind::CommandApplied
                                                                 : PresentationEventKind::CommandRejected;
            EXPECT_EQ(bytes_of(e), bytes_of(expected)) << "result " << k;
        }
    }
    // A sequence that already has the high bit keeps its id: 2^63 + 5 stays 2^63 + 5 instead of
    // wrapping to 5, so the bit is set rather than added. Unsupported shows as code 7.
    FrameScene s;
    const FrameSnapshot high = s.frame({{9'223'372'036'854'775'813ull, CommandResultCode::Unsupported, ""}});
    EXPECT_EQ(high.events[0].id, 9'223'372'036'854'775'813ull);
    EXPECT_EQ(high.events[0].code, 7);
}

// ---- Ants and the queen ------------------------------------------------------------

TEST(FrameBuilder, AntsShowActivityClassAndQueen) {
    // The class depends on the state as well as the role. A Builder that ventilates is a
    // VentilationWorker, a Nurse cleaning is a SanitationWorker, and a Forager grooming is a
    // CareWorker, while the activity mirrors the state.
    const struct {
        const char* name;
        AntState state;
        Role role;
        AntActivity activity;
        AntClass ant_class;
    } cases[] = {
        {"nurse", AntState::Wander, Role::Nurse, AntActivity::Wander, AntClass::NurseWorker},
        {"builder", AntState::Dig, Role::Builder, AntActivity::Dig, AntClass::BuilderWorker},
        {"forager home with food", AntState::ReturnHomeWithFood, Role::Forager, AntActivity::ReturnHome,
            AntClass::ForagerWorker},
        {"soldier", AntState::Idle, Role::Soldier, AntActivity::Idle, AntClass::SoldierWorker},
        {"ventilating builder", AntState::Ventilate, Role::Builder, AntActivity::Ventilate,
            AntClass::VentilationWorker},
        {"cleaning nurse", AntState::Hygiene, Role::Nurse, AntActivity::Hygiene, AntClass::SanitationWorker},
        {"grooming forager", AntState::Allogrooming, Role::Forager, AntActivity::Allogrooming,
            AntClass::CareWorker},
        {"state after ReturnHomeWithFood", AntState::FindBrood, Role::Nurse, AntActivity::FindBrood,
            AntClass::NurseWorker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameScene s;
        // The queen is placed first and the worker second, and the frame keeps the world's ant
        // order: she is ant 0 and the tested worker ant 1.
        s.queen_at_tile(100, 40);
        s.ant_at_tile(99, 40, c.state, c.role);
        const FrameSnapshot f = s.frame();
        ASSERT_EQ(f.ants.size(), 2u);
        EXPECT_EQ(f.ants[1].activity, c.activity);
        EXPECT_EQ(f.ants[1].ant_class, c.ant_class);
        EXPECT_EQ(f.ants[1].role, static_cast<AntRole>(c.role));
        EXPECT_FALSE(f.ants[1].is_queen);
        EXPECT_TRUE(f.ants[0].is_queen);
        EXPECT_EQ(f.ants[0].ant_class, AntClass::Queen);
        EXPECT_TRUE(f.queen_alive);
    }
}

TEST(FrameBuilder, AntViewCopiesTheAntAndItsRingNewestFirst) {
    // ant_px places an ant at a pixel position and returns its index, so its columns can be set
    // directly below.
    FrameScene s;
    const std::size_t i = s.ant_px(12.5f, 40.25f, AntState::CarryCorpse, Role::Builder);
    sim::Ants& a = s.w.ants;
    a.previous_position[i] = {11.0f, 39.0f};
    // The ring holds four (kind, tick) entries. With the cursor at 1, slot 0 is the newest and the
    // view walks back from there through slots 0, 3, 2, 1, giving ticks 10, 40, 30, 20.
    a.recent_events[i] = {{{0, 10}, {1, 20}, {2, 30}, {3, 40}}};
    a.recent_event_cursor[i] = 1;  // slot 1 is written next: slot 0 holds the newest
    a.distance_walked[i] = 100;
    a.predator_kill_assists[i] = 3;
    a.food_memory[i] = sim::TileXY{5, 6};
    a.dig_target[i] = sim::TileXY{7, 8};
    // A carried corpse (42 here) shows only as carrying_corpse. No brood is set, so carrying_brood
    // stays false.
    a.carried_corpse[i] = 42;
    a.infected[i] = 1;
    a.rest_ticks[i] = 9;
    a.age[i] = 1'234;
    const FrameSnapshot f = s.frame();
    const protocol::AntView& v = f.ants[0];
    EXPECT_EQ(v.recent_events[0].tick, 10u);
    EXPECT_EQ(v.recent_events[1].tick, 40u);
    EXPECT_EQ(v.recent_events[2].tick, 30u);
    EXPECT_EQ(v.recent_events[3].tick, 20u);
    EXPECT_EQ(v.recent_events[1].kind, 3);
    EXPECT_EQ(v.id, (protocol::AntId{a.id[i].index, a.id[i].serial}));
    EXPECT_EQ(v.position_px.x, 12.5f);
    EXPECT_EQ(v.position_px.y, 40.25f);
    EXPECT_EQ(v.previous_position_px.x, 11.0f);
    EXPECT_EQ(v.distance_walked, 100u);
    EXPECT_EQ(v.predator_assists, 3u);
    EXPECT_EQ(v.food_hint, (TilePos{5, 6}));
    // No water memory was set, so water_hint stays empty while food_hint and dig_target carry
    // their tiles.
    EXPECT_FALSE(v.water_hint.has_value());
    EXPECT_EQ(v.dig_target, (TilePos{7, 8}));
    EXPECT_TRUE(v.carrying_corpse);
    EXPECT_FALSE(v.carrying_brood);
    EXPECT_TRUE(v.infected);
    EXPECT_EQ(v.rest_ticks_left, 9u);
    EXPECT_EQ(v.age_ticks, 1'234u);
    EXPECT_EQ(v.boldness, 0.25f);
    EXPECT_EQ(v.lineage_id, 7u);
    EXPECT_EQ(v.crop, 3);
    EXPECT_EQ(v.colony_id, 1u);
}

TEST(FrameBuilder, QueenMaturityAndAliveness) {
    // Ages are in clock units: one year is 5,184,000 (360 days of 14,400 units) and five years
    // 25,920,000. Three years lies halfway up the ramp, where the smoothstep is 1/2, giving 200 +
    // 900 = 1,100. The largest age stays at 2,000.
    const struct {
        const char* name;
        bool stale_handle;
        std::uint32_t age;
        bool alive;
        std::uint32_t maturity;
    } cases[] = {
        {"a young queen", false, 100, true, 200},
        {"one year", false, 5'184'000, true, 200},
        {"three years", false, 15'552'000, true, 1'100},
        {"five years", false, 25'920'000, true, 2'000},
        {"older still", false, std::numeric_limits<std::uint32_t>::max(), true, 2'000},
        {"a dead queen's old handle", true, 15'552'000, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameScene s;
        // The worker is added before the queen, so the queen is ant 1.
        s.ant_at_tile(99, 40);
        const std::size_t q = s.queen_at_tile(100, 40);
        s.w.ants.age[q] = c.age;
        s.w.queen.nourishment = 0.625f;
        // Bumping the handle's serial leaves it pointing at no living ant. The queen then counts
        // as dead, maturity falls back to 200, and her ant loses its queen flag. Her nourishment
        // still reads as the reproductive condition.
        if (c.stale_handle) s.w.queen_id.serial += 1000;
        const FrameSnapshot f = s.frame();
        EXPECT_EQ(f.queen_alive, c.alive);
        EXPECT_EQ(f.queen_maturity, c.maturity);
        EXPECT_EQ(f.ants[1].is_queen, c.alive);
        EXPECT_EQ(f.queen_reproductive_condition, 0.625f);
    }
    // A quarter of the way the smoothstep stands at 5/32: 200 + floor(1,800 × 5 / 32).
    EXPECT_EQ(queen_maturity(10'368'000), 481u);
}

// ---- Brood, predators and items ------------------------------------------------------

TEST(FrameBuilder, BroodAndPredatorsAreCopied) {
    // Two brood items. The second becomes a fed alate pupa with reserve 0.5 and 17 ticks of care
    // debt.
    FrameScene s;
    s.brood_at(100, 41);
    s.brood_at(101, 41);
    s.w.brood.reserve[1] = 0.5f;
    s.w.brood.care_debt[1] = 17;
    s.w.brood.stage[1] = sim::BroodStage::Pupa;
    s.w.brood.alate[1] = 1;
    s.w.brood.fed[1] = 1;
    s.w.brood.ids.pop_back();  // an id column that lags: the index stands in
    // A wolf spider at tile (50, 5) with 5 hit points.
    s.w.site.predators.add_kind(50, 5, sim::PredatorKind::WolfSpider);
    s.w.site.predators.age[0] = 33;
    const FrameSnapshot f = s.frame();
    ASSERT_EQ(f.brood.size(), 2u);
    // Brood 0 takes its id from the column. Brood 1, past the column's end, takes its index 1 as
    // its id.
    EXPECT_EQ(f.brood[0].id.value, 0u);
    EXPECT_EQ(f.brood[1].id.value, 1u);
    EXPECT_EQ(f.brood[1].tile, (TilePos{101, 41}));
    // The brood's reserve is shown as its condition.
    EXPECT_EQ(f.brood[1].condition, 0.5f);
    EXPECT_EQ(f.brood[1].care_debt_ticks, 17u);
    EXPECT_EQ(f.brood[1].stage, protocol::BroodStageView::Pupa);
    EXPECT_TRUE(f.brood[1].is_alate);
    EXPECT_TRUE(f.brood[1].fed);
    EXPECT_EQ(f.brood[1].colony_id, 1u);
    ASSERT_EQ(f.predators.size(), 1u);
    EXPECT_EQ(f.predators[0].kind, protocol::PredatorKindView::WolfSpider);
    EXPECT_EQ(f.predators[0].hp, 5u);
    EXPECT_EQ(f.predators[0].age_ticks, 33u);
    EXPECT_EQ(f.predators[0].tile, (TilePos{50, 5}));
}

TEST(FrameBuilder, ItemsListFoodCorpsesUpgradesThenAlates) {
    // Items run foods, corpses, placed upgrades, then alates. Each run has its own id base,
    // 0x1000'0000, 0x2000'0000, 0x3000'0000 and 0x4000'0000, plus the index within the run.
    FrameScene s;
    sim::SharedEcology& site = s.w.site;
    site.foods.add(10, 9, sim::FoodKind::Insect);
    site.foods.add(11, 9, sim::FoodKind::Honeydew);
    site.foods.claimant[1] = sim::ColonyId{3};
    site.foods.amount.pop_back();  // an amount column that lags: no quantity
    site.corpses.add_with_origin(20, 9, sim::ColonyId{2});
    site.corpses.add_with_origin(21, 9, std::nullopt);
    site.corpses.add_with_origin(22, 9, std::nullopt);
    // Decay reads 0 at age 0, 0.5 at 2,400 and 1.0 at 9,600, so it rises with age and stops at
    // one.
    site.corpses.age = {2'400, 9'600, 0};
    s.w.placed_items.push_back({2, 30, 9});
    // The male alate stands at pixel x 8 × 40 + 3 = 323, inside tile 40 with 8-pixel tiles. The
    // queen alate's off-grid pixels are clamped to (0, 155), the small area's bottom-left tile.
    s.w.alates.add_with_lineage(sim::AlateSex::Male, 4, 8.0f * 40.0f + 3.0f, 8.0f * 9.0f, 0.75f);
    s.w.alates.add_with_lineage(sim::AlateSex::Queen, 5, -5.0f, 99'999.0f, 0.5f);
    s.w.alates.lineage.push_back(6);  // a longer column does not add an alate
    const FrameSnapshot f = s.frame();
    // 2 foods, 3 corpses, 1 upgrade and 2 alates; the extra lineage entry adds no item.
    ASSERT_EQ(f.items.size(), 2u + 3u + 1u + 2u);
    const auto& i = f.items;
    EXPECT_EQ(i[0].id.value, 0x1000'0000u);
    EXPECT_EQ(i[0].kind, ItemKind::FoodInsect);
    EXPECT_EQ(i[0].quantity, 40);
    EXPECT_FALSE(i[0].claimant_colony_id.has_value());
    EXPECT_EQ(i[1].id.value, 0x1000'0001u);
    EXPECT_EQ(i[1].kind, ItemKind::Honeydew);
    EXPECT_FALSE(i[1].quantity.has_value());
    EXPECT_EQ(i[1].claimant_colony_id, 3u);
    EXPECT_EQ(i[2].id.value, 0x2000'0000u);
    EXPECT_EQ(i[2].kind, ItemKind::Corpse);
    EXPECT_EQ(i[2].decay, 0.5f);
    EXPECT_EQ(i[2].origin_colony_id, 2u);
    EXPECT_EQ(i[3].decay, 1.0f);
    EXPECT_EQ(i[4].decay, 0.0f);
    EXPECT_FALSE(i[4].origin_colony_id.has_value());
    EXPECT_EQ(i[5].id.value, 0x3000'0000u);
    EXPECT_EQ(i[5].kind, ItemKind::PlacedUpgrade);
    EXPECT_EQ(i[5].tile, (TilePos{30, 9}));
    EXPECT_EQ(i[6].id.value, 0x4000'0000u);
    EXPECT_EQ(i[6].kind, ItemKind::AlateMale);
    EXPECT_EQ(i[6].tile, (TilePos{40, 9}));
    EXPECT_EQ(i[6].lineage_id, 4u);
    EXPECT_EQ(i[6].boldness, 0.75f);
    EXPECT_EQ(i[7].kind, ItemKind::AlateQueen);
    EXPECT_EQ(i[7].tile, (TilePos{0, 155}));  // clamped into the playable area
    // Only alates carry lineage and boldness; the six items before them leave both empty.
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_FALSE(i[k].lineage_id.has_value());
        EXPECT_FALSE(i[k].boldness.has_value());
    }
}

// ---- Planes --------------------------------------------------------------------------

TEST(FrameBuilder, ActivityCountsEveryAntAtItsClampedTile) {
    // The full 554 by 312 area, so that the far ant's clamped tile lies inside the view.
    FrameScene s;
    s.w.playable_width = 554;
    s.w.playable_height = 312;
    // The ant at pixel (-3, 5,000) lies off the grid and is counted at its clamped tile, (0, 311),
    // the first tile of the last row.
    s.ant_px(-3.0f, 5'000.0f, AntState::Wander);
    for (int k = 0; k < 4; ++k) s.ant_at_tile(10, 5, AntState::Dig);
    s.ant_at_tile(11, 5, AntState::Feed);
    s.ant_at_tile(11, 5, AntState::Idle);
    const FrameSnapshot f = s.frame();
    const auto& a = f.fields.activity;
    // A lone wanderer gives 0.35 / 3, and a feeder with an idler gives (0.8 + 0.35) / 3. The tile
    // with four diggers reads 1.0.
    EXPECT_EQ(a[311 * 554 + 0], 0.35f / 3.0f);
    EXPECT_EQ(a[5 * 554 + 10], 1.0f);
    EXPECT_EQ(a[5 * 554 + 11], (0.8f + 0.35f) / 3.0f);
    // The total is exactly the three occupied tiles, so no other tile receives any share.
    float total = 0.0f;
    for (const float v : a) total += v;
    EXPECT_EQ(total, 0.35f / 3.0f + 1.0f + (0.8f + 0.35f) / 3.0f);

    FrameScene small;  // the Small area crops the far ant away
    small.ant_px(-3.0f, 5'000.0f);
    small.ant_at_tile(10, 5);
    // In the small area the same ant still clamps to a full-grid tile, which lies outside the 277
    // by 156 view. Only the ant at (10, 5) counts.
    const FrameSnapshot g = small.frame();
    EXPECT_EQ(g.fields.activity[5 * 277 + 10], 0.35f / 3.0f);
    float small_total = 0.0f;
    for (const float v : g.fields.activity) small_total += v;
    EXPECT_EQ(small_total, 0.35f / 3.0f);
}

TEST(FrameBuilder, DepthCountsStepsFromTheOpenBorder) {
    // Depth is the step count from the nearest open border tile, divided by the deepest reachable
    // count. Tiles that cannot be reached, such as stone, read 0.
    FrameScene s;
    const FrameSnapshot f = s.frame();
    const auto depth = [&f](std::size_t x, std::size_t y) { return f.fields.topology_depth[y * 277 + x]; };
    // The deepest reachable tiles are the chamber's lower corners: 39 down the shaft,
    // one into the chamber, then 4 across and 3 down.
    constexpr float kDeepest = 47.0f;
    EXPECT_EQ(depth(100, 0), 0.0f);
    EXPECT_EQ(depth(0, 5), 0.0f);  // the open left border column
    // The shaft tile (100, 9) is 9 steps down. (3, 9) is only 3 steps from the open left column,
    // so the nearest border wins.
    EXPECT_EQ(depth(100, 9), 9.0f / kDeepest);
    EXPECT_EQ(depth(3, 9), 3.0f / kDeepest);
    EXPECT_EQ(depth(100, 40), 40.0f / kDeepest);
    EXPECT_EQ(depth(96, 43), 1.0f);
    EXPECT_EQ(depth(50, 50), 0.0f);  // stone

    FrameScene sealed;  // no open border tile: all zeros
    sim::testing::paint_rect(sealed.w.site.grid, 0, 0, 553, 311, Tile::Stone);
    sealed.paint(10, 10, 20, 20, Tile::Chamber);
    const FrameSnapshot g = sealed.frame();
    // With no open border tile nothing is reached, and every depth reads 0.
    for (const float v : g.fields.topology_depth) ASSERT_EQ(v, 0.0f);
}

TEST(FrameBuilder, PlanesComeFromTheirSources) {
    FrameScene s;
    // flat_index addresses the full grid with stride 554, while view indices use the small area's
    // stride of 277, so the same tile (30, 20) has a different offset in each.
    const std::size_t cell = sim::flat_index(30, 20);
    const std::size_t view = 20 * 277 + 30;
    s.w.site.grid.moisture[cell] = 0.1f;
    s.w.site.fields.temperature[cell] = 0.2f;
    s.w.site.fields.oxygen[cell] = 0.3f;
    s.w.site.fields.carbon_dioxide[cell] = 0.4f;
    s.w.site.fields.soil_stress[cell] = 0.5f;
    s.w.site.fields.organic_load[cell] = 0.6f;
    s.w.site.fields.microbial_pressure[cell] = 0.7f;
    s.w.pheromones.trail.values[cell] = 0.8f;
    s.w.pheromones.alarm.values[cell] = 0.9f;
    s.w.pheromones.nest.values[cell] = 1.5f;
    // waterlogged is given a full-grid column here. Its one wet cell shows as 1 and the cell
    // beside it as 0.
    s.w.site.waterlogged.assign(sim::kTileCount, 0);
    s.w.site.waterlogged[cell] = 1;
    const FrameSnapshot f = s.frame();
    const protocol::FieldViews& p = f.fields;
    EXPECT_EQ(p.moisture[view], 0.1f);
    EXPECT_EQ(p.temperature[view], 0.2f);
    EXPECT_EQ(p.oxygen[view], 0.3f);
    EXPECT_EQ(p.carbon_dioxide[view], 0.4f);
    EXPECT_EQ(p.soil_stress[view], 0.5f);
    EXPECT_EQ(p.organic_load[view], 0.6f);
    EXPECT_EQ(p.microbial_pressure[view], 0.7f);
    EXPECT_EQ(p.pheromone_trail[view], 0.8f);
    EXPECT_EQ(p.pheromone_alarm[view], 0.9f);
    EXPECT_EQ(p.pheromone_nest[view], 1.5f);
    EXPECT_EQ(p.waterlogged[view], 1);
    EXPECT_EQ(p.waterlogged[view + 1], 0);
}

// ---- Sharing with the previous frame ------------------------------------------------

// The thirteen planes of a frame, in field order.
std::vector<const void*> plane_buffers(const FrameSnapshot& f) {
    std::vector<const void*> out;
    // Collects each plane's data pointer, so two equal lists mean every plane shares its buffer.
    visit_fields(f.fields, [&out](const auto& plane) { out.push_back(plane.data()); });
    return out;
}

TEST(FrameBuilder, UnchangedTilesSharePlanesAndTiles) {
    // Frames are chained through `previous`. An unchanged world lets the second frame share the
    // tiles, the depth plane and every other plane with the first.
    FrameScene s;
    s.ant_at_tile(100, 20);
    const FrameSnapshot first = s.frame();
    const FrameSnapshot second = s.frame({}, nullptr, &first);
    EXPECT_TRUE(second.world.tiles.same_buffer(first.world.tiles));
    EXPECT_TRUE(second.fields.topology_depth.same_buffer(first.fields.topology_depth));
    EXPECT_EQ(plane_buffers(second), plane_buffers(first));

    s.w.site.grid.set_tile(120, 15, Tile::Tunnel);  // a changed tile: new tiles, new depth
    const FrameSnapshot third = s.frame({}, nullptr, &second);
    EXPECT_FALSE(third.world.tiles.same_buffer(second.world.tiles));
    EXPECT_FALSE(third.fields.topology_depth.same_buffer(second.fields.topology_depth));
    EXPECT_EQ(third.world.tiles[15 * 277 + 120], protocol::TileMaterial::Tunnel);
    // A plane whose values stayed equal is still shared even though the tiles changed.
    EXPECT_TRUE(third.fields.moisture.same_buffer(second.fields.moisture));

    s.w.playable_width = 554;  // another area never shares
    s.w.playable_height = 312;
    const FrameSnapshot wide = s.frame({}, nullptr, &third);
    EXPECT_FALSE(wide.world.tiles.same_buffer(third.world.tiles));
    EXPECT_EQ(wide.world.tiles.size(), sim::kTileCount);
    // No plane of the wide frame shares a buffer with the small one, since their lengths differ.
    for (const void* p : plane_buffers(wide)) {
        for (const void* q : plane_buffers(third)) EXPECT_NE(p, q);
    }
}

TEST(FrameBuilder, CarriedOverPlanesAreTakenWhole) {
    // `first` is built before the moisture change and the new ant, so it holds the old values.
    FrameScene s;
    const std::size_t cell = sim::flat_index(30, 20);
    const FrameSnapshot first = s.frame();
    s.w.site.grid.moisture[cell] = 0.75f;
    s.ant_at_tile(30, 20);

    // With `first` as carry-over, all thirteen planes are taken from it unexamined, so the
    // moisture change does not show. The ants are not planes and still come from the world.
    const FrameSnapshot carried = s.frame({}, &first, &first);
    EXPECT_EQ(plane_buffers(carried), plane_buffers(first));
    EXPECT_EQ(carried.fields.moisture[20 * 277 + 30], 0.0f);
    EXPECT_TRUE(carried.world.tiles.same_buffer(first.world.tiles));
    EXPECT_EQ(carried.ants.size(), 1u);  // the views are the world's own

    // Without a carry-over, each plane is rebuilt from the world and compared with `first` for
    // sharing.
    const FrameSnapshot rebuilt = s.frame({}, nullptr, &first);
    EXPECT_EQ(rebuilt.fields.moisture[20 * 277 + 30], 0.75f);
    const std::vector<const void*> before = plane_buffers(first);
    const std::vector<const void*> after = plane_buffers(rebuilt);
    for (std::size_t k = 0; k < after.size(); ++k) {
        SCOPED_TRACE(k);
        // Only moisture (0) and activity (10: the new ant) are new.
        EXPECT_EQ(after[k] == before[k], k != 0 && k != 10);
    }

    s.w.site.grid.moisture[cell] = 0.0f;  // back as it was: moisture is new, activity as before
    const FrameSnapshot only_moisture = s.frame({}, nullptr, &rebuilt);
    // Activity is equal to `rebuilt`'s and shared with it. Moisture differs from `rebuilt`'s 0.75,
    // so it is a new buffer even though it matches `first` again.
    const std::vector<const void*> last = plane_buffers(only_moisture);
    for (std::size_t k = 0; k < last.size(); ++k) EXPECT_EQ(last[k] == after[k], k != 0) << k;

    FrameScene other;  // a carry-over without a previous frame still builds the tiles
    const FrameSnapshot no_previous = other.frame({}, &first, nullptr);
    EXPECT_EQ(plane_buffers(no_previous), plane_buffers(first));
    // With no previous frame the tiles cannot be shared, but their bytes still equal `first`'s.
    EXPECT_FALSE(no_previous.world.tiles.same_buffer(first.world.tiles));
    EXPECT_EQ(bytes_of(no_previous.world.tiles), bytes_of(first.world.tiles));
}

TEST(FrameBuilder, APlaneHoldingNaNIsNeverShared) {
    // Planes are compared by value. NaN never equals itself, so the temperature plane holding one
    // is rebuilt. -0.0 and 0.0 compare equal, so oxygen is shared.
    FrameScene s;
    s.w.site.fields.temperature[sim::flat_index(3, 3)] = std::numeric_limits<float>::quiet_NaN();
    s.w.site.fields.oxygen[sim::flat_index(3, 3)] = -0.0f;
    const FrameSnapshot first = s.frame();
    s.w.site.fields.oxygen[sim::flat_index(3, 3)] = 0.0f;  // equal as numbers
    const FrameSnapshot second = s.frame({}, nullptr, &first);
    EXPECT_FALSE(second.fields.temperature.same_buffer(first.fields.temperature));
    EXPECT_TRUE(second.fields.oxygen.same_buffer(first.fields.oxygen));
    EXPECT_TRUE(second.fields.moisture.same_buffer(first.fields.moisture));
}

TEST(WorldField, CropCutsRowsFromTheFullGrid) {
    // Each value is its own full-grid index, so the expected lists show which source cells were
    // taken; 554 begins the second row.
    std::vector<float> full(sim::kTileCount);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<float>(i);
    const struct {
        const char* name;
        std::size_t values;
        std::uint16_t width;
        std::uint16_t height;
        std::vector<float> expected;  // empty: the whole source
    } cases[] = {
        {"a corner", sim::kTileCount, 3, 2, {0, 1, 2, 554, 555, 556}},
        {"a row cut short at the end", 556, 3, 3, {0, 1, 2, 554, 555}},
        {"rows past the end are empty", 3, 2, 4, {0, 1}},
        {"no rows", sim::kTileCount, 3, 0, {}},
        {"the whole grid", sim::kTileCount, 554, 312, {}},
    };
    // A source shorter than the grid cuts rows short. With 556 values the second row holds only
    // 554 and 555, and the third row is empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const float> source(full.data(), c.values);
        const std::vector<float> got = crop_world_field(source, c.width, c.height);
        // An empty expectation with a nonzero height stands for the whole 554 by 312 grid, which
        // is the whole source.
        if (c.expected.empty() && c.height != 0) {
            EXPECT_EQ(got, full);
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(WorldField, SharesThePreviousPlaneOnlyWhenEveryValueIsEqual) {
    // Every cell holds 0.25, and `base` is its 4 by 3 crop of 12 values.
    std::vector<float> source(sim::kTileCount, 0.25f);
    const protocol::Plane base = snapshot_world_field(source, nullptr, 4, 3);
    ASSERT_EQ(base.size(), 12u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A previous plane with NaN in cell 0, to show that NaN present in both still never counts as
    // equal.
    const protocol::Plane with_nan = protocol::Plane::from_vector(
        {nan, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
    const protocol::Plane empty = protocol::Plane::from_vector({});
    const struct {
        const char* name;
        std::size_t changed_cell;  // SIZE_MAX: none
        float value;
        std::size_t source_length;
        const protocol::Plane* previous;
        std::uint16_t height;
        bool shared;
    } cases[] = {
        {"equal", SIZE_MAX, 0, sim::kTileCount, &base, 3, true},
        {"a value changed", sim::flat_index(3, 2), 0.5f, sim::kTileCount, &base, 3, false},
        {"a value outside the area changed", sim::flat_index(4, 2), 0.5f, sim::kTileCount, &base, 3, true},
        {"NaN in both", 0, nan, sim::kTileCount, &with_nan, 3, false},
        {"a short source row", SIZE_MAX, 0, 2 * 554 + 2, &base, 3, false},
        {"a previous plane of another length", SIZE_MAX, 0, sim::kTileCount, &base, 2, false},
        {"no previous plane", SIZE_MAX, 0, sim::kTileCount, nullptr, 3, false},
        {"height 0 and an empty previous plane", SIZE_MAX, 0, sim::kTileCount, &empty, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes at most one cell and may shorten the source. (4, 2) lies outside the
        // 4-wide crop, so changing it keeps the plane shared, while (3, 2) lies inside. A source
        // of 2 × 554 + 2 values gives a third row of only 2, 10 values in all, which cannot match
        // `base`'s 12.
        std::vector<float> values = source;
        if (c.changed_cell != SIZE_MAX) values[c.changed_cell] = c.value;
        const std::span<const float> given(values.data(), c.source_length);
        const protocol::Plane got = snapshot_world_field(given, c.previous, 4, c.height);
        EXPECT_EQ(c.previous != nullptr && got.same_buffer(*c.previous), c.shared);
        // Shared or not, the plane's bytes equal a fresh crop, so sharing never changes what a
        // reader sees.
        EXPECT_EQ(
            bytes_of(got), bytes_of(protocol::Plane::from_vector(crop_world_field(given, 4, c.height))));
    }
    // The whole grid, compared as one run: its very last value counts too.
    const protocol::Plane whole = snapshot_world_field(source, nullptr, 554, 312);
    EXPECT_TRUE(snapshot_world_field(source, &whole, 554, 312).same_buffer(whole));
    std::vector<float> last_changed = source;
    last_changed.back() = nan;
    const protocol::Plane changed = snapshot_world_field(last_changed, &whole, 554, 312);
    EXPECT_FALSE(changed.same_buffer(whole));
    EXPECT_TRUE(std::isnan(changed.back()));
    // A source one value short of the grid is never shared with the whole plane, even when every
    // value it has is equal.
    EXPECT_FALSE(snapshot_world_field(std::span(source.data(), source.size() - 1), &whole, 554, 312)
                     .same_buffer(whole));

    // +0.0 and -0.0 compare equal, so the plane is shared and keeps +0.0 where the source now
    // holds -0.0.
    std::vector<float> zeros(sim::kTileCount, 0.0f);
    const protocol::Plane positive = snapshot_world_field(zeros, nullptr, 4, 3);
    zeros[0] = -0.0f;
    EXPECT_TRUE(snapshot_world_field(zeros, &positive, 4, 3).same_buffer(positive));
}

// ---- Clock and weather -----------------------------------------------------------------

TEST(FrameBuilder, ClockValuesInEveryCalendar) {
    // Each case sets the clock's mode, base seconds, base units, current units and hemisphere,
    // then gives the expected hour, daylight phase, day of year, year, season and moon phase.
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::int64_t base_seconds;
        std::uint64_t base_units;
        std::uint64_t units;
        bool southern;
        std::uint8_t hour;
        std::uint8_t daylight;
        std::uint16_t day;
        std::uint16_t year;
        protocol::SeasonView season;
        float moon;
    };
    using S = protocol::SeasonView;
    // In the simulated calendar an hour is 600 units, a day 14,400, a season 1,296,000 (90 days)
    // and a year 5,184,000 (360 days), as the cases show. It ignores the hemisphere. In the other
    // modes, base_seconds counts seconds from 1970 and each unit past base_units adds six seconds:
    // 9,000 units after base 100 make 54,000 s, which is 15:00. One second before 1970 falls at
    // 23:00 on day 364.
    constexpr std::uint32_t kSim = sim::kClockInvented;
    const Case cases[] = {
        {"simulated 06:00", kSim, 0, 0, 3'600, false, 6, 0, 0, 0, S::Spring, 0.0f},
        {"simulated day 45 at noon", kSim, 0, 0, 14'400 * 45 + 7'200, false, 12, 1, 45, 0, S::Spring, 0.5f},
        {"simulated evening of summer", kSim, 0, 0, 1'296'000 + 600 * 16, false, 16, 2, 90, 0, S::Summer,
            0.0f},
        {"simulated second year, winter", kSim, 0, 0, 2 * 5'184'000 + 3 * 1'296'000, true, 0, 3, 270, 2,
            S::Winter, 0.0f},
        {"simulated calendar ignores the hemisphere", kSim, 0, 0, 1'296'000, true, 0, 3, 90, 0, S::Summer,
            0.0f},
        {"wall: a known new moon", 0, 947'182'440, 0, 0, false, 18, 3, 5, 0, S::Winter, 0.0f},
        {"wall: half a month later", 0, 948'458'161, 0, 0, false, 12, 1, 20, 0, S::Winter,
            0.49999982118606567f},
        {"wall: September morning", 0, 1'000'000'000 + 9 * 3'600, 0, 0, false, 10, 1, 251, 0, S::Autumn,
            0.71375393867492676f},
        {"southern wall: September is spring", 1, 1'000'000'000, 0, 0, true, 1, 3, 251, 0, S::Spring,
            0.70105528831481934f},
        {"wall: one second before 1970", 0, -1, 0, 0, false, 23, 3, 364, 0, S::Winter, 0.7659623622894287f},
        {"southern wall before 1970", 0, -1, 0, 0, true, 23, 3, 364, 0, S::Summer, 0.7659623622894287f},
        {"wall: ten years before 1970", 0, -315'360'000, 0, 0, false, 0, 3, 3, 0, S::Winter,
            0.16531197726726532f},
        {"wall: units count six seconds each", 0, 0, 100, 100 + 600 * 15, false, 15, 2, 0, 0, S::Winter,
            0.78712725639343262f},
        {"wall: units behind their base wrap", 0, 0, 1, 0, false, 23, 3, 364, 0, S::Winter,
            0.76596039533615112f},
        {"years saturate", kSim, 0, 0, std::numeric_limits<std::uint64_t>::max(), false, 18, 3, 247, 65'535,
            S::Autumn, 7.0f / 30.0f},
    };
    // Every value is compared exactly, moon phase included, and clock_units passes through
    // unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameScene s;
        sim::Clock& clock = s.w.site.clock;
        clock.mode = c.mode;
        clock.base_seconds = c.base_seconds;
        clock.base_units = c.base_units;
        clock.units = c.units;
        clock.southern_hemisphere = c.southern;
        const FrameSnapshot f = s.frame();
        EXPECT_EQ(f.hour_of_day, c.hour);
        EXPECT_EQ(f.daylight_phase, c.daylight);
        EXPECT_EQ(f.day_of_year, c.day);
        EXPECT_EQ(f.year, c.year);
        EXPECT_EQ(f.season, c.season);
        EXPECT_EQ(f.moon_phase, c.moon);
        EXPECT_EQ(f.clock_units, c.units);
        // The moon phase stays in [0, 1), even at saturated years and negative seconds.
        EXPECT_GE(f.moon_phase, 0.0f);
        EXPECT_LT(f.moon_phase, 1.0f);
    }
}

TEST(FrameBuilder, WeatherAndSiteValues) {
    // forced_weather overrides the computed weather. kNoForcedWeather leaves weather_at's value
    // for the site's seed, biome and clock.
    FrameScene s;
    s.w.site.tick = 4'242;
    s.w.site.storm_active = true;
    s.w.site.thermal_active = true;
    s.w.site.wind = -0.5f;
    s.w.site.storm_outlook = 0.25f;
    s.w.site.forced_weather = static_cast<std::uint8_t>(sim::WeatherKind::Heatwave);
    const FrameSnapshot forced = s.frame();
    EXPECT_EQ(forced.weather, protocol::WeatherView::Heatwave);
    EXPECT_EQ(forced.tick, 4'242u);
    EXPECT_TRUE(forced.storm_active);
    EXPECT_TRUE(forced.thermal_active);
    EXPECT_EQ(forced.wind, -0.5f);
    EXPECT_EQ(forced.storm_outlook, 0.25f);
    EXPECT_EQ(forced.surface_temperature_c, s.w.surface_temperature_c());
    s.w.site.forced_weather = sim::kNoForcedWeather;
    EXPECT_EQ(s.frame().weather, static_cast<protocol::WeatherView>(sim::environment::weather_at(
                                     s.w.site.seed, s.w.site.biome, s.w.site.clock)));
}

// ---- Colony values -------------------------------------------------------------------

TEST(FrameBuilder, ColonyValuesAndStatisticsInRecordOrder) {
    // Each counter gets a distinct value, so a swapped field would show.
    FrameScene s;
    sim::World& w = s.w;
    w.granary = 11;
    w.points = 12;
    w.owned_upgrades = 0b101;
    w.winters_survived = 2;
    w.eggs_laid = 1;
    w.workers_eclosed = 2;
    w.deaths = 3;
    w.food_gathered = 4;
    // The statistics are listed in the frame's record order. The static_assert ties their count to
    // kColonyStatisticsCount, so the build fails here until a new statistic is listed.
    std::uint64_t* statistics[] = {&w.soil_moved, &w.chambers_held, &w.larvae_hatched, &w.pupae_formed,
        &w.worker_distance, &w.queen_distance, &w.midden_peak, &w.grooming_sessions, &w.infections_caught,
        &w.infections_cured, &w.alates_produced, &w.nuptial_flights, &w.predators_arrived, &w.predator_losses,
        &w.trail_deposits, &w.alarm_deposits, &w.predators_repulsed, &w.drinking_visits, &w.food_spoiled};
    static_assert(std::size(statistics) == protocol::kColonyStatisticsCount);
    for (std::size_t k = 0; k < std::size(statistics); ++k) *statistics[k] = 100 + k;
    // 70,000 placed items are more than 16 bits can hold, so the frame's count saturates at
    // 65,535.
    w.placed_items.assign(70'000, sim::PlacedItem{1, 2, 3});
    // Three workers and no queen: population counts the ants, and queen_alive is false.
    for (int k = 0; k < 3; ++k) s.ant_at_tile(100, 20);
    const FrameSnapshot f = s.frame();
    EXPECT_EQ(f.granary, 11u);
    EXPECT_EQ(f.observation_points, 12u);
    EXPECT_EQ(f.owned_upgrades, 0b101u);
    EXPECT_EQ(f.winters_survived, 2u);
    EXPECT_EQ(f.eggs_laid, 1u);
    EXPECT_EQ(f.workers_born, 2u);
    EXPECT_EQ(f.deaths, 3u);
    EXPECT_EQ(f.food_gathered, 4u);
    for (std::size_t k = 0; k < protocol::kColonyStatisticsCount; ++k)
        EXPECT_EQ(f.colony_statistics[k], 100 + k);
    EXPECT_EQ(f.placed_upgrades, 65'535);
    EXPECT_EQ(f.population, 3u);
    EXPECT_FALSE(f.queen_alive);
}

TEST(FrameBuilder, EntranceWindowCountsWaterAndAveragesMoisture) {
    FrameScene s;  // entrance at (100, 40): the whole 25 × 25 window lies on the grid
    // (88, 28) and (112, 52) are the window's corners, 12 tiles from the entrance each way, and
    // (100, 40) is its centre. (113, 40) lies one past its edge, so 3 water tiles count.
    s.at(88, 28, Tile::Water).at(112, 52, Tile::Water).at(100, 40, Tile::Water).at(113, 40, Tile::Water);
    s.wet_rect(95, 35, 99, 36, 0.5f);  // ten tiles
    s.wet(87, 40, 1.0f);               // outside
    const FrameSnapshot f = s.frame();
    EXPECT_EQ(f.entrance_water_tiles, 3u);
    // The mean spreads the 10 × 0.5 = 5 over all 625 window tiles.
    EXPECT_EQ(f.entrance_moisture, 5.0f / 625.0f);

    FrameScene corner;  // entrance at the grid's corner: 13 × 13 tiles lie on it
    corner.w.nest_site = sim::TileXY{0, 0};
    // The 13 by 13 tiles on the grid are all 1.0, and the mean divides by those tiles only, so it
    // reads 1.0. The wet rectangle starting at x 13 lies outside the window.
    corner.wet_rect(0, 0, 12, 12, 1.0f);
    corner.wet_rect(13, 0, 20, 20, 0.5f);
    EXPECT_EQ(corner.frame().entrance_moisture, 1.0f);
}

TEST(FrameBuilder, DirtyTilesAreTheNewest64Changes) {
    FrameScene s;
    // 70 single-tile changes, the k-th at (k, k + 1). Only the newest 64 remain, oldest first, so
    // the list starts with change 6 at (6, 7).
    for (std::uint16_t k = 0; k < 70; ++k)
        s.w.changed_tiles.push_back({k, static_cast<std::uint16_t>(k + 1)});
    const FrameSnapshot f = s.frame();
    ASSERT_EQ(f.dirty_tiles.size(), 64u);
    EXPECT_EQ(f.dirty_tiles[0], (protocol::TileRect{{6, 7}, {6, 7}}));
    EXPECT_EQ(f.dirty_tiles[63], (protocol::TileRect{{69, 70}, {69, 70}}));
    // With fewer than 64 changes, every change is listed.
    s.w.changed_tiles.resize(2);
    EXPECT_EQ(s.frame().dirty_tiles.size(), 2u);
}

// ---- Parked colonies -----------------------------------------------------------------

TEST(FrameBuilder, ParkedColoniesFollowSessionOrderAndRivalsColonyOrder) {
    // Five colonies share one site. The session starts with colony 1 active and switches to colony
    // 3, which parks colony 1 at the end: 2, 4, 5, 1.
    auto eco = sim::Ecosystem::from_setup(sim::ecosystem_test::shared_setup(42, 5));
    ASSERT_TRUE(eco);
    auto split = sim::Ecosystem::into_active_session(std::move(*eco), sim::ColonyId{1});
    ASSERT_TRUE(split);
    sim::World world = std::move(split->first);
    sim::EcosystemSession session = std::move(split->second);
    auto switched = session.switch_active(std::move(world), sim::ColonyId{3});
    ASSERT_TRUE(switched);
    world = std::move(*switched);
    std::vector<std::uint32_t> parked_ids;
    for (const sim::Colony& c : session.parked) parked_ids.push_back(c.colony_id.value);
    ASSERT_EQ(parked_ids, (std::vector<std::uint32_t>{2, 4, 5, 1}));
    // parked[1] is colony 4; its trail gets a mark to find among the rival scents.
    session.parked[1].pheromones.trail.values[sim::flat_index(5, 5)] = 2.5f;

    const FrameSnapshot f = snapshot_from_world(world, &session, 1, {}, nullptr, nullptr);
    // Ants and brood: the active colony, then the parked ones in session order.
    std::vector<std::uint32_t> ant_runs;
    for (const protocol::AntView& a : f.ants) {
        if (ant_runs.empty() || ant_runs.back() != a.colony_id) ant_runs.push_back(a.colony_id);
    }
    EXPECT_EQ(ant_runs, (std::vector<std::uint32_t>{3, 2, 4, 5, 1}));
    std::vector<std::uint32_t> brood_runs;
    for (const protocol::BroodView& b : f.brood) {
        if (brood_runs.empty() || brood_runs.back() != b.colony_id) brood_runs.push_back(b.colony_id);
    }
    EXPECT_EQ(brood_runs, (std::vector<std::uint32_t>{3, 2, 4, 5, 1}));
    std::size_t expected_ants = world.ants.size();
    for (const sim::Colony& c : session.parked) expected_ants += c.ants.size();
    EXPECT_EQ(f.ants.size(), expected_ants);
    // A parked colony's ants share one species text; the last run belongs to colony 1.
    EXPECT_EQ(f.ants.back().species, f.ants[f.ants.size() - session.parked.back().ants.size()].species);
    EXPECT_NE(f.ants.back().species, f.world.species);  // each parked colony has its own text
    EXPECT_EQ(*f.ants.back().species, "lasius-niger");

    // Rivals: sorted by colony id.
    ASSERT_EQ(f.rivals.size(), 4u);
    ASSERT_EQ(f.rival_pheromones.size(), 4u);
    // Rivals and their scents are sorted by colony id even though the parked list is not, so index
    // 2 is colony 4, the one holding the 2.5 mark.
    const std::uint32_t sorted[] = {1, 2, 4, 5};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.rivals[k].colony_id, sorted[k]);
        EXPECT_EQ(f.rivals[k].species, "lasius-niger");
        EXPECT_EQ(f.rival_pheromones[k].colony_id, sorted[k]);
        const sim::Colony& c = *std::find_if(session.parked.begin(), session.parked.end(),
            [&](const sim::Colony& p) { return p.colony_id.value == sorted[k]; });
        EXPECT_EQ(f.rivals[k].population, c.ants.size());
        EXPECT_EQ(f.rival_pheromones[k].trail.to_vector(), c.pheromones.trail.values);
        EXPECT_EQ(f.rival_pheromones[k].alarm.to_vector(), c.pheromones.alarm.values);
    }
    EXPECT_EQ(f.rival_pheromones[2].trail[sim::flat_index(5, 5)], 2.5f);

    // Unchanged scent is shared with the previous frame; changed scent is not.
    session.parked[0].pheromones.alarm.values[0] = 1.0f;  // colony 2
    // With `f` as the previous frame, every unchanged scent is shared. Colony 2, at index 1, gets
    // a new alarm plane because one of its values changed.
    const FrameSnapshot g = snapshot_from_world(world, &session, 2, {}, nullptr, &f);
    EXPECT_TRUE(g.rival_pheromones[0].trail.same_buffer(f.rival_pheromones[0].trail));
    EXPECT_TRUE(g.rival_pheromones[1].trail.same_buffer(f.rival_pheromones[1].trail));
    EXPECT_FALSE(g.rival_pheromones[1].alarm.same_buffer(f.rival_pheromones[1].alarm));
    EXPECT_TRUE(g.rival_pheromones[3].alarm.same_buffer(f.rival_pheromones[3].alarm));

    // A carried-over frame hands the scents on unlooked-at, even changed ones; a rival the
    // carried frame lacks gets its own. The summaries are always the world's.
    session.parked[0].pheromones.trail.values[0] = 3.0f;  // colony 2
    // Even colony 2's changed trail is handed on from the carry-over unchanged.
    const FrameSnapshot h = snapshot_from_world(world, &session, 3, {}, &g, &g);
    ASSERT_EQ(h.rival_pheromones.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(h.rival_pheromones[k].trail.same_buffer(g.rival_pheromones[k].trail));
        EXPECT_TRUE(h.rival_pheromones[k].alarm.same_buffer(g.rival_pheromones[k].alarm));
    }
    // A carry-over lacking colony 5's scents. Colony 5, parked[2], gets scents built from the
    // session, and the four rival summaries still come from the session.
    FrameSnapshot without_five = g;
    without_five.rival_pheromones = protocol::SharedSlice<protocol::RivalPheromones>::from_vector(
        {g.rival_pheromones[0], g.rival_pheromones[1], g.rival_pheromones[2]});
    const FrameSnapshot k = snapshot_from_world(world, &session, 4, {}, &without_five, &without_five);
    ASSERT_EQ(k.rival_pheromones.size(), 4u);
    EXPECT_EQ(k.rival_pheromones[3].colony_id, 5u);
    EXPECT_EQ(k.rival_pheromones[3].trail.to_vector(), session.parked[2].pheromones.trail.values);
    EXPECT_EQ(k.rivals.size(), 4u);
}

// ---- The views of a step without a frame ------------------------------------------------

// The views written from the world are the frame's lists, value for value, whatever the
// buffers held from an earlier call: a longer list before, optional values set before.
TEST(FrameBuilder, ObservedViewsAreTheFramesListsInReusedBuffers) {
    // Five colonies ticked 30 times, so the lists hold parked ants, brood and items.
    auto eco = sim::Ecosystem::from_setup(sim::ecosystem_test::shared_setup(42, 5));
    ASSERT_TRUE(eco);
    auto split = sim::Ecosystem::into_active_session(std::move(*eco), sim::ColonyId{1});
    ASSERT_TRUE(split);
    sim::World shared = std::move(split->first);
    sim::EcosystemSession session = std::move(split->second);
    for (int t = 0; t < 30; ++t) shared = session.tick_active(std::move(shared));

    sim::World busy = sim::world_test::busy_world(7);
    busy.site.storm_active = true;
    busy.site.thermal_active = true;
    busy.site.wind = 0.625f;
    sim::World emptied = sim::world_test::busy_world(8);
    // The emptied world loses its last ant and its optional columns. Buffers filled by the busy
    // case must then shrink and drop those values.
    emptied.ants.kill(emptied.ants.id.back().index, emptied.ants.id.back().serial);
    emptied.site.foods.amount.clear();    // no quantity anywhere
    emptied.site.foods.claimant.clear();  // nor a claimant
    emptied.site.corpses.origin.clear();
    emptied.alates.lineage.clear();  // no alate listed

    struct Case {
        const char* name;
        const sim::World* world;
        const sim::EcosystemSession* session;
    };
    const Case cases[] = {
        {"a busy world", &busy, nullptr},
        {"five colonies sharing a site", &shared, &session},
        {"a world with shorter lists and no optional values", &emptied, nullptr},
        {"the busy world again", &busy, nullptr},
    };
    // One set of buffers is reused across all cases, so each case starts from whatever the case
    // before it left behind.
    ObservedViewBuffers buffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameSnapshot f = snapshot_from_world(*c.world, c.session, 1, {}, nullptr, nullptr);
        const ObservedViews seen = observed_views(*c.world, c.session, buffers);
        ASSERT_EQ(seen.ants.size(), f.ants.size());
        for (std::size_t k = 0; k < f.ants.size(); ++k) {
            // The frame's species pointer is cleared, as the written views leave it out; every
            // other byte must match.
            protocol::AntView a = f.ants[k];
            a.species = nullptr;  // the one value the written views leave out
            ASSERT_EQ(bytes_of(seen.ants[k]), bytes_of(a)) << "ant " << k;
        }
        ASSERT_EQ(seen.brood.size(), f.brood.size());
        for (std::size_t k = 0; k < f.brood.size(); ++k)
            ASSERT_EQ(bytes_of(seen.brood[k]), bytes_of(f.brood[k])) << "brood " << k;
        ASSERT_EQ(seen.items.size(), f.items.size());
        for (std::size_t k = 0; k < f.items.size(); ++k)
            ASSERT_EQ(bytes_of(seen.items[k]), bytes_of(f.items[k])) << "item " << k;
        // The watched values of every ant, and each ant's view on its own.
        std::vector<AntWatch> watches;
        watch_ants(*c.world, c.session, watches);
        ASSERT_EQ(watches.size(), f.ants.size());
        for (std::size_t k = 0; k < f.ants.size(); ++k) {
            SCOPED_TRACE(k);
            const AntWatch want = ant_watch(f.ants[k]);
            const AntWatch& got = watches[k];
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.colony_id, want.colony_id);
            EXPECT_EQ(got.dig_target, want.dig_target);
            EXPECT_EQ(got.food_hint, want.food_hint);
            EXPECT_EQ(got.water_hint, want.water_hint);
            EXPECT_EQ(got.activity, want.activity);
            EXPECT_EQ(got.role, want.role);
            EXPECT_EQ(bytes_of(got.health), bytes_of(want.health));
            EXPECT_EQ(bytes_of(got.bioburden), bytes_of(want.bioburden));
            EXPECT_EQ(got.infected, want.infected);
            EXPECT_EQ(got.starving, want.starving);
            EXPECT_EQ(got.dehydrated, want.dehydrated);
            // write_ant_view of the k-th ant gives the same bytes as the k-th view from
            // observed_views.
            protocol::AntView one;
            write_ant_view(*c.world, c.session, k, one);
            EXPECT_EQ(bytes_of(one), bytes_of(seen.ants[k]));
        }
        // Views written for a few positions only: those are the frame's, the rest left alone.
        ObservedViewBuffers some;
        // A buffer three views longer than the ant list, with every energy set to -1 so that
        // untouched views can be recognised. The result is cut to the frame's length.
        some.ants.assign(f.ants.size() + 3, protocol::AntView{});
        for (protocol::AntView& a : some.ants) a.energy = -1.0f;
        // Only the first and the last ant are asked for.
        const std::vector<std::uint32_t> at{0, static_cast<std::uint32_t>(f.ants.size() - 1)};
        const ObservedViews few = observed_views(*c.world, c.session, some, &at);
        ASSERT_EQ(few.ants.size(), f.ants.size());
        for (std::size_t k = 0; k < f.ants.size(); ++k) {
            const bool written = k == 0 || k + 1 == f.ants.size();
            EXPECT_EQ(bytes_of(few.ants[k]) == bytes_of(seen.ants[k]), written) << "ant " << k;
            if (!written) {
                EXPECT_EQ(few.ants[k].energy, -1.0f) << "ant " << k;
            }
        }
        // What a chart sample reads, from the world as from its frame, bit for bit.
        const ChartReading from_world = chart_reading(*c.world, c.session);
        const ChartReading from_frame = chart_reading(f);
        EXPECT_EQ(from_world.tick, from_frame.tick);
        EXPECT_EQ(from_world.population, from_frame.population);
        EXPECT_EQ(from_world.granary, from_frame.granary);
        EXPECT_EQ(from_world.eggs, from_frame.eggs);
        EXPECT_EQ(from_world.larvae, from_frame.larvae);
        EXPECT_EQ(from_world.pupae, from_frame.pupae);
        EXPECT_EQ(from_world.predators, from_frame.predators);
        EXPECT_EQ(from_world.infected, from_frame.infected);
        EXPECT_EQ(from_world.ants, from_frame.ants);
        EXPECT_EQ(bytes_of(from_world.energy), bytes_of(from_frame.energy));
        EXPECT_EQ(bytes_of(from_world.health), bytes_of(from_frame.health));
        EXPECT_EQ(bytes_of(from_world.hydration), bytes_of(from_frame.hydration));
        EXPECT_EQ(bytes_of(from_world.entrance_moisture), bytes_of(from_frame.entrance_moisture));
        EXPECT_EQ(from_world.worker_distance, from_frame.worker_distance);
        EXPECT_EQ(from_world.queen_distance, from_frame.queen_distance);
        // Every case has brood, so the stage counts are exercised with nonzero values.
        EXPECT_GT(from_frame.eggs + from_frame.larvae + from_frame.pupae, 0u);
        // observed_views of a built frame quotes the same frame values as the views written from
        // the world.
        const ObservedViews framed = observed_views(f);
        EXPECT_EQ(seen.tick, framed.tick);
        EXPECT_EQ(seen.width, framed.width);
        EXPECT_EQ(seen.height, framed.height);
        EXPECT_EQ(seen.tile_size_px, framed.tile_size_px);
        EXPECT_EQ(seen.weather, framed.weather);
        EXPECT_EQ(seen.storm_active, framed.storm_active);
        EXPECT_EQ(seen.thermal_active, framed.thermal_active);
        EXPECT_EQ(bytes_of(seen.surface_temperature_c), bytes_of(framed.surface_temperature_c));
        EXPECT_EQ(bytes_of(seen.wind), bytes_of(framed.wind));
    }
}

// ---- Determinism ---------------------------------------------------------------------

TEST(FrameBuilder, IdenticalWorldsGiveEqualFrames) {
    // Two worlds built separately from the same seed.
    const sim::World a = sim::world_test::busy_world(7);
    const sim::World b = sim::world_test::busy_world(7);
    const std::vector<CommandResult> given = results(5, 3);
    const FrameSnapshot fa = snapshot_from_world(a, nullptr, 9, given, nullptr, nullptr);
    const FrameSnapshot fb = snapshot_from_world(b, nullptr, 9, given, nullptr, nullptr);
    expect_frames_equal(fa, fb);
    // And from a world that differs in one ant's energy, the comparison tells.
    sim::World c = a;
    // Raising one ant's energy by 0.125 changes only member 1 of the frame's byte-compared
    // members.
    c.ants.energy[3] += 0.125f;
    const FrameSnapshot fc = snapshot_from_world(c, nullptr, 9, given, nullptr, nullptr);
    const auto ma = frames_test::member_bytes(fa);
    const auto mc = frames_test::member_bytes(fc);
    for (std::size_t k = 0; k < ma.size(); ++k) EXPECT_EQ(ma[k] == mc[k], k != 1) << "member " << k;
    // A frame built with the first as its previous shares what it can and reads the same.
    expect_frames_equal(snapshot_from_world(b, nullptr, 9, given, nullptr, &fa), fa);
}

}  // namespace
}  // namespace zorvane::app
