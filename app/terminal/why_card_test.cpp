/*
 * Tests for the why and explain cards. Most cases go through test::card_for, so each command line
 * is parsed and routed as the terminal would route it, then checked against an expected title,
 * body, canonical text and severity. The ledger built by history() feeds the record and tree
 * tests. Other tests build small ledgers of their own to isolate one rule, such as command records
 * waiting on a world's pending list or records found in other colonies' histories. Every
 * CardContext here sets the active colony to 1 and picks a live tick that decides which records
 * are already visible.
 */
#include "app/terminal/why_card.hpp"

#include "app/testing/card_frame.hpp"
#include "command/command.hpp"
#include "command/format.hpp"
#include "causality/ledger.hpp"
#include "causality/testing/records.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using causality::AuditOrigin;
using causality::AuditStage;
using causality::CausalId;
using causality::CausalRecord;
using causality::Outcome;
using causality::RetentionClass;
using terminal_ui::ResultSeverity;
using test::CardFrame;
using test::ExpectedCard;

// The embedded British English localiser; every expected title and body below is in its wording,
// so changing a phrase there changes these tests.
const localisation::Localiser& en_gb() { return localisation::embedded_en_gb_localiser(); }

// ant_ref's two fields print in reverse order in command text: {0, 1} is what `ant 1:0` reads as,
// just as {17, 2} below is `ant 2:17` and {5, 1} is `ant 1:5`.
const protocol::EntityRef kQueen = protocol::ant_ref({0, 1});  // "1:0"

// Builds a durable record for the test ledgers. test_record supplies every other field, and only
// tick, outcome, stage, factors and causes are overridden. Causes are given as plain ids and
// wrapped into CausalId, so a cause that no record carries (99 below) stays a dangling link.
CausalRecord record(std::uint64_t id, std::uint64_t tick, protocol::EntityRef subject, Outcome outcome,
    AuditStage stage, std::vector<causality::Factor> factors = {}, std::vector<std::uint64_t> causes = {}) {
    CausalRecord r = causality::test::test_record(id, RetentionClass::Durable, subject);
    r.tick = tick;
    r.outcome = outcome;
    r.stage = stage;
    r.factors = std::move(factors);
    // Cause order is kept, and explain prints causes in this order: record 10 lists #8 before #9.
    for (const std::uint64_t c : causes) r.causes.push_back(CausalId{c});
    return r;
}

// A death with two recorded causes, newer records about the queen that an unfiltered why
// passes over, a chain deeper than explain goes, a cycle and a lost cause.
causality::CausalLedger history() {
    std::vector<CausalRecord> records;
    // Records 8 and 9 are the two causes of the death at 10. Record 9 is about another ant, 2:17,
    // and its "command result" factor renders as `result: applied` rather than as name=value.
    records.push_back(record(8, 800, kQueen, Outcome::TaskChanged, AuditStage::Changed));
    records.push_back(record(9, 850, protocol::ant_ref({17, 2}), Outcome::ConditionImpaired,
        AuditStage::Observed, {{"command result", 1.0f}}));
    records.push_back(record(10, 900, kQueen, Outcome::Death, AuditStage::Completed,
        {{"energy", 0.25f}, {"health", -0.5f}}, {8, 9}));
    // Record 12 (a Diagnostic outcome) and record 13 (Backend origin) are newer than the death.
    // Yet an unfiltered `why ant 1:0` still answers #10, so both kinds are passed over unless an
    // outcome word asks for them.
    records.push_back(record(12, 950, kQueen, Outcome::Diagnostic, AuditStage::Observed));
    CausalRecord backend = record(13, 960, kQueen, Outcome::Action, AuditStage::Completed);
    backend.origin = AuditOrigin::Backend;
    records.push_back(backend);
    // A chain 20 -> 21 -> ... -> 27 on one tile, each record's tick equal to its id. It is longer
    // than the six levels explain expands, so the tree of #20 stops with #26 as a truncated line
    // and #27 never appears.
    for (std::uint64_t id = 20; id < 28; ++id) {
        std::vector<std::uint64_t> next;
        if (id < 27) next.push_back(id + 1);
        records.push_back(
            record(id, id, protocol::tile_ref({1, 1}), Outcome::Collapse, AuditStage::Started, {}, next));
    }
    // Records 30 and 31 each cite the other: a cycle that explain must cut where an id repeats
    // rather than follow.
    records.push_back(
        record(30, 30, protocol::tile_ref({2, 2}), Outcome::Ventilation, AuditStage::Applied, {}, {31}));
    records.push_back(
        record(31, 31, protocol::tile_ref({2, 2}), Outcome::Hygiene, AuditStage::Applied, {}, {30}));
    // Record 40 cites #99, which no record carries, so its tree shows a missing cause rather than
    // failing.
    records.push_back(
        record(40, 40, protocol::tile_ref({3, 3}), Outcome::BroodRemoved, AuditStage::Failed, {}, {99}));
    // Record 50's subject is ant 1:5, but it relates tile 0,2. So `why tile 0,2` finds it through
    // the relation and names the ant in its body, while `why ant 1:5` does not repeat the name.
    CausalRecord moved = record(
        50, 50, protocol::ant_ref({5, 1}), Outcome::TaskChanged, AuditStage::Changed, {{"energy", 0.5f}});
    moved.related = {protocol::tile_ref({0, 2})};
    records.push_back(moved);
    // Tick 2000 is past the live tick of 1500 that run() uses, so this injury is not yet visible
    // to `why ant 1:0 injury`.
    records.push_back(record(2'000, 2'000, kQueen, Outcome::Injury, AuditStage::Observed));
    // An id of 12345 with a tick of 1400 checks that both print without digit grouping.
    records.push_back(record(12'345, 1'400, protocol::predator_ref(7), Outcome::PredatorKilled,
        AuditStage::Completed, {{"wind", 3.0f}}));
    // The next id handed to the ledger is one past the highest record id above.
    return causality::test::ledger_of(std::move(records), CausalId{12'346});
}

// One table row: a label for SCOPED_TRACE, the command line as typed, and the card it must
// produce.
struct Case {
    std::string_view name;
    std::string_view line;
    ExpectedCard card;
};

// Renders each line against one shared context (live tick 1500, active colony 1). A null ledger is
// allowed, to show that no ledger reads as no history.
void run(const std::vector<Case>& cases, const causality::CausalLedger* ledger) {
    const CardFrame f;
    const CardContext ctx{f.frame, en_gb(), ledger, 1'500, 1, std::nullopt};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::expect_card(test::card_for(c.line, ctx), c.card);
    }
}

TEST(WhyCard, RecordAndNoRecordCards) {
    const causality::CausalLedger ledger = history();
    // Every empty lookup in this test expects this same Warning card, whatever the reason: an
    // unknown subject, an unmatched filter, a record past the live tick, or no ledger at all.
    const ExpectedCard none{"History unavailable", "no retained causal record matches that subject and time",
        std::nullopt, ResultSeverity::Warning};
    run(
        {
            {"the newest observed record at the live tick, internal ones passed over", "why ant 1:0",
                {"Why Death", "record #10 - energy=0.25; health=-0.50", std::nullopt,
                    ResultSeverity::Success}},
            {"the queen word names an ant too", "why queen 1:0",
                {"Why Death", "record #10 - energy=0.25; health=-0.50", std::nullopt,
                    ResultSeverity::Success}},
            {"an outcome word filters; a record with no factors tells its stage and tick",
                "why ant 1:0 task-changed",
                {"Why Task changed", "record #8 - changed at tick 800, with no factors recorded",
                    std::nullopt, ResultSeverity::Success}},
            {"a filter reaches internal records", "why ant 1:0 diagnostic",
                {"Why Diagnostic", "record #12 - observed at tick 950, with no factors recorded",
                    std::nullopt, ResultSeverity::Success}},
            {"an unknown outcome word is no filter", "why ant 1:0 deaths",
                {"Why Death", "record #10 - energy=0.25; health=-0.50", std::nullopt,
                    ResultSeverity::Success}},
            {"an outcome with no record", "why ant 1:0 birth", none},
            {"another ant's record", "why ant 2:17",
                {"Why Condition impaired", "record #9 - result: applied", std::nullopt,
                    ResultSeverity::Success}},
            {"record ids print plain", "why predator 7 predator-killed",
                {"Why Predator killed", "record #12345 - wind=3.00", std::nullopt, ResultSeverity::Success}},
            {"a tile with no record", "why tile 3,4", none},
            {"an ant's record found through its tile names the ant", "why tile 0,2",
                {"Why Task changed", "record #50 - ant 1:5 - energy=0.50", std::nullopt,
                    ResultSeverity::Success}},
            {"asked of the ant itself, it is not named again", "why ant 1:5",
                {"Why Task changed", "record #50 - energy=0.50", std::nullopt, ResultSeverity::Success}},
            {"a record after the live tick is not yet", "why ant 1:0 injury", none},
            {"chambers name no subject", "why chamber 1",
                {"Why query unavailable", "query a tile or stable ant id; history is never invented",
                    "why chamber 1", ResultSeverity::Warning}},
            {"nor do entities", "why entity 3",
                {"Why query unavailable", "query a tile or stable ant id; history is never invented",
                    "why entity 3", ResultSeverity::Warning}},
        },
        &ledger);
    // A null ledger gives the same empty card, not an error, for a subject that a ledger would
    // have answered.
    run({{"no ledger, no history", "why ant 1:0", none}}, nullptr);
}

// No why card ends at its record's id: a record of any outcome and stage that names no factors
// tells its stage and tick, the internal outcomes a filter reaches included.
TEST(WhyCard, EveryRecordKindHasABody) {
    // Every pairing of outcome and stage gets one record on a tile of its own, so each query can
    // match only that record.
    constexpr std::uint32_t kOutcomes = enum_variant_count(Outcome{});
    constexpr std::uint32_t kStages = enum_variant_count(AuditStage{});
    // Indexed by stage value against static_cast<AuditStage>(st), so this word order has to follow
    // AuditStage's declaration order.
    constexpr std::array<std::string_view, kStages> kStageWords{"requested", "validated", "applied",
        "rejected", "started", "changed", "completed", "failed", "observed"};
    // Tile coordinates (outcome, stage) give each record a distinct subject; both values are
    // narrowed to 16 bits.
    const auto subject = [](std::uint32_t outcome, std::uint32_t stage) {
        return protocol::tile_ref({static_cast<std::uint16_t>(outcome), static_cast<std::uint16_t>(stage)});
    };
    std::vector<CausalRecord> records;
    for (std::uint32_t o = 0; o < kOutcomes; ++o) {
        for (std::uint32_t st = 0; st < kStages; ++st) {
            // Ids run 1, 2, ... in push order, and each tick is 100 plus the count pushed so far.
            // So record id n lands at tick 99 + n: the first record, outcome 0 and stage 0, is id
            // 1 at tick 100.
            records.push_back(record(records.size() + 1, 100 + records.size(), subject(o, st),
                static_cast<Outcome>(o), static_cast<AuditStage>(st)));
        }
    }
    const causality::CausalLedger ledger =
        causality::test::ledger_of(std::move(records), CausalId{kOutcomes * kStages + 1});
    const CardFrame f;
    // A live tick of 100000 is past every record's tick, so the tick bound never hides one here.
    const CardContext ctx{f.frame, en_gb(), &ledger, 100'000, 1, std::nullopt};
    for (std::uint32_t o = 0; o < kOutcomes; ++o) {
        for (std::uint32_t st = 0; st < kStages; ++st) {
            // Recomputes the push order from the loop indices: o * kStages + st + 1. For example,
            // o = 1 and st = 0 gives kStages + 1, the first record of the second outcome.
            const std::uint64_t id = o * kStages + st + 1;
            SCOPED_TRACE(
                std::string(causality::name(static_cast<Outcome>(o))) + " " + std::string(kStageWords[st]));
            // The outcome value doubles as the filter byte, so each query asks for exactly its
            // record's outcome, including the internal outcomes an unfiltered why would skip.
            const terminal_ui::ResultCard card =
                why_subject_card(subject(o, st), static_cast<std::uint8_t>(o), ctx);
            EXPECT_EQ(card.severity, ResultSeverity::Success);
            EXPECT_EQ(card.body, "record #" + std::to_string(id) + " - " + std::string(kStageWords[st]) +
                                     " at tick " + std::to_string(99 + id) + ", with no factors recorded");
        }
    }
}

// A command the world has not decided, whether the queue still holds it or handed it to the world
// (as a served Real world's step does) and the world's list for its next tick still holds it, is
// told as queued, naming the command and who decides it; once decided it is told as it went.
TEST(WhyCard, ACommandThatWaitsForTheWorldIsToldAsQueued) {
    // Tile 300,7 is the subject, or a relation, of every record in this test, so one query line
    // reaches them all.
    const protocol::EntityRef tile = protocol::tile_ref({300, 7});
    // Builds an operator command record at tick 500 whose command component carries sequence id +
    // 100; the body prints `sequence 101` for id 1. A record about anything but the tile relates
    // the tile, so the tile query still finds it.
    const auto command_record = [&](std::uint64_t id, std::string code, Outcome outcome, AuditStage stage,
                                    std::vector<causality::Factor> factors, protocol::EntityRef subject) {
        CausalRecord r = record(id, 500, subject, outcome, stage, std::move(factors));
        r.origin = AuditOrigin::Operator;
        r.code = std::move(code);
        r.components = {causality::command_component(id + 100)};
        if (subject != tile) r.related = {tile};
        return r;
    };
    // A factor saying the queue passed the command to the world. Whether the card then calls it
    // queued or applied depends on the pending list.
    const causality::Factor handed{"command handed to world", 1.0f, 1.0f, 1.0f};
    // A "command result" factor means the world decided the command: that row reads applied even
    // though the pending list still holds a matching food placement.
    const causality::Factor applied{"command result", 1.0f, 1.0f, 1.0f};
    const std::string waits = " waits: the world decides it at its next tick";
    const std::string taken = "result: handed to the world for its next tick";
    // Pending entries as the world's list holds them: a command kind and the tile's two
    // coordinates.
    const sim::world::Command food_at_300_7{sim::world::kCommandPlaceFood, 300, 7, 0};
    const sim::world::Command mark_at_300_7{sim::world::kCommandMarkDig, 300, 7, 0};
    const sim::world::Command mark_at_301_7{sim::world::kCommandMarkDig, 301, 7, 0};
    // A marking of 300,7 to 301,7: its record names the first corner and relates the other.
    CausalRecord marking = command_record(
        7, "command.mark_dig.applied", Outcome::CommandApplied, AuditStage::Applied, {handed}, tile);
    // The second corner and the colony replace the default relation, so `why tile 301,7` reaches
    // the record only through this list.
    marking.related = {protocol::tile_ref({301, 7}), protocol::colony_ref(1)};
    struct Case {
        const char* name;
        CausalRecord record;
        std::vector<sim::world::Command> pending;  // the active world's, for its next tick
        std::string title;
        std::string body;
        // Defaults to the marked corner; the two marking rows ask through the other corner
        // instead.
        std::string_view line = "why tile 300,7";
    };
    // A handed record reads queued only while the pending list holds a command of the same kind at
    // the tile asked about. A food record ignores a marking of its tile and a food placement at
    // 300,8. A requested record reads queued with no list at all, and one of an unknown form is
    // told only by its stage.
    const Case kCases[] = {
        {"a food placement the queue holds",
            command_record(
                1, "command.place_food.requested", Outcome::CommandApplied, AuditStage::Requested, {}, tile),
            {}, "Why Command queued", "record #1 - the `food` command of sequence 101" + waits},
        {"a dig marking the queue handed to the world, which holds it for its next tick",
            command_record(
                2, "command.mark_dig.applied", Outcome::CommandApplied, AuditStage::Applied, {handed}, tile),
            {food_at_300_7, mark_at_300_7}, "Why Command queued",
            "record #2 - the `mark` command of sequence 102" + waits},
        {"a dig marking the world took at its tick, which files nothing newer",
            command_record(
                2, "command.mark_dig.applied", Outcome::CommandApplied, AuditStage::Applied, {handed}, tile),
            {}, "Why Command applied", "record #2 - " + taken},
        {"a food placement handed to the world, which holds it",
            command_record(8, "command.place_food.applied", Outcome::CommandApplied, AuditStage::Applied,
                {handed}, tile),
            {mark_at_300_7, food_at_300_7}, "Why Command queued",
            "record #8 - the `food` command of sequence 108" + waits},
        {"a food placement waits on no marking of its tile",
            command_record(8, "command.place_food.applied", Outcome::CommandApplied, AuditStage::Applied,
                {handed}, tile),
            {mark_at_300_7, {sim::world::kCommandPlaceFood, 300, 8, 0}}, "Why Command applied",
            "record #8 - " + taken},
        {"a marking asked through another tile of its rectangle, which the world holds", marking,
            {mark_at_300_7, mark_at_301_7}, "Why Command queued",
            "record #7 - the `mark` command of sequence 107" + waits, "why tile 301,7"},
        {"a marking asked through a tile the world no longer holds, where a later one holds its corner",
            marking, {mark_at_300_7}, "Why Command applied", "record #7 - " + taken, "why tile 301,7"},
        {"a relocation the queue holds, found through its tile",
            command_record(3, "command.relocate_ant.requested", Outcome::CommandApplied,
                AuditStage::Requested, {}, protocol::ant_ref({2, 1})),
            {}, "Why Command queued", "record #3 - ant 1:2 - the `relocate` command of sequence 103" + waits},
        {"a command applied",
            command_record(4, "command.place_food.applied", Outcome::CommandApplied, AuditStage::Applied,
                {applied}, tile),
            {food_at_300_7}, "Why Command applied", "record #4 - result: applied"},
        {"a command refused at admission names no factors",
            command_record(5, "command.place_food.rejected_sequence", Outcome::CommandRejected,
                AuditStage::Rejected, {}, tile),
            {food_at_300_7}, "Why Command rejected",
            "record #5 - rejected at tick 500, with no factors recorded"},
        {"a request of a form no line makes is still queued, told by its stage",
            command_record(6, "command.observe_weather.requested", Outcome::CommandApplied,
                AuditStage::Requested, {}, tile),
            {}, "Why Command queued", "record #6 - requested at tick 500, with no factors recorded"},
    };
    // Each row gets its own one-record ledger and context, so no row sees another row's record or
    // list.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const causality::CausalLedger ledger = causality::test::ledger_of({c.record}, CausalId{10});
        const CardFrame f;
        CardContext ctx{f.frame, en_gb(), &ledger, 1'000, 1, std::nullopt};
        // Set after construction, pointing at the row's own list, which stays alive in kCases for
        // the whole loop.
        ctx.pending_commands = &c.pending;
        test::expect_card(
            test::card_for(c.line, ctx), {c.title, c.body, std::nullopt, ResultSeverity::Success});
    }
}

// A command of another colony's history waits on that colony's world, parked beside the active
// one: the active world's list says nothing of it, nor of a colony no session holds.
TEST(WhyCard, AnotherColonysCommandWaitsOnItsOwnWorld) {
    const protocol::EntityRef tile = protocol::tile_ref({300, 7});
    CausalRecord handed = record(4, 500, tile, Outcome::CommandApplied, AuditStage::Applied,
        {{"command handed to world", 1.0f, 1.0f, 1.0f}});
    handed.origin = AuditOrigin::Operator;
    handed.code = "command.place_food.applied";
    handed.components = {causality::command_component(9)};
    // The active colony's ledger is empty, so the tile's only record is colony 2's #4, and every
    // body ends with the pointer to that history.
    const causality::CausalLedger own = causality::test::ledger_of({}, CausalId{1});
    std::map<std::uint32_t, causality::CausalLedger> others;
    others.emplace(2, causality::test::ledger_of({handed}, CausalId{5}));
    const std::vector<sim::world::Command> food{{sim::world::kCommandPlaceFood, 300, 7, 0}};
    // Colony 2 sits parked in the session. Its own pending list, not the active world's, decides
    // whether record #4 still waits.
    sim::Colony parked;
    parked.colony_id = sim::ColonyId{2};
    sim::EcosystemSession session;
    session.parked.push_back(parked);
    // The suffix of a record borrowed from colony 2: switch colonies before explaining it.
    const std::string from = "\nfrom colony 2's history: `colony switch 2` before `explain 4`";
    const std::string waits =
        "record #4 - the `food` command of sequence 9 waits: the world decides it at its next tick";
    const std::string taken = "record #4 - result: handed to the world for its next tick";
    struct Case {
        const char* name;
        bool active_holds;  // the active world's list holds a food placement on the tile
        bool parked_holds;  // colony 2's own list does
        bool with_session;
        std::string title;
        std::string body;
    };
    const Case kCases[] = {
        {"colony 2's world holds it", false, true, true, "Why Command queued", waits},
        {"colony 2's world took it, whatever the active world holds", true, false, true,
            "Why Command applied", taken},
        {"without a session to look in, nothing waits", true, false, false, "Why Command applied", taken},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The session outlives the loop, so each row resets the parked colony's list before
        // rendering.
        session.parked.front().pending_commands = c.parked_holds ? food : std::vector<sim::world::Command>{};
        const std::vector<sim::world::Command> active =
            c.active_holds ? food : std::vector<sim::world::Command>{};
        const CardFrame f;
        // The trailing &others hands the other colonies' ledgers to the context; the session is
        // set afterwards.
        CardContext ctx{f.frame, en_gb(), &own, 1'000, 1, std::nullopt, &others};
        ctx.pending_commands = &active;
        // Without a session, no parked list can be read, so even a list the active world holds
        // leaves the record applied.
        ctx.session = c.with_session ? &session : nullptr;
        test::expect_card(test::card_for("why tile 300,7", ctx),
            {c.title, c.body + from, std::nullopt, ResultSeverity::Success});
    }
}

// Tiles, items and predators are the site's: when the active colony's history names nothing of
// one, the newest record of the other colonies' histories answers, saying whose it is; ant and
// brood ids are each colony's own, so another colony's record of one is only pointed to.
TEST(WhyCard, OtherColoniesHistoriesOnTheSite) {
    const protocol::EntityRef dug = protocol::tile_ref({9, 9});
    const protocol::EntityRef tied = protocol::tile_ref({8, 8});
    // Each record gets an energy factor of id / 100, so the body shows which record answered: #20
    // reads energy=0.20.
    const auto about = [](std::uint64_t id, std::uint64_t tick, protocol::EntityRef subject,
                           std::vector<protocol::EntityRef> related = {}) {
        CausalRecord r = record(id, tick, subject, Outcome::TaskChanged, AuditStage::Changed,
            {{"energy", static_cast<float>(id) / 100.0f}});
        r.related = std::move(related);
        return r;
    };
    // The active colony names tile 5,5 and the ant `1:3` itself. Those answers never consult other
    // histories, even though colony 2 also has a record of the same ant id.
    const causality::CausalLedger own = causality::test::ledger_of(
        {about(1, 100, protocol::tile_ref({5, 5})), about(2, 110, protocol::ant_ref({3, 1}))}, CausalId{3});
    std::map<std::uint32_t, causality::CausalLedger> others;
    // Under the active colony's id: never read as another colony's.
    others.emplace(1, causality::test::ledger_of({about(50, 900, protocol::tile_ref({5, 6}))}, CausalId{51}));
    // Colony 2 names tile 9,9 only through record 20's relation, at tick 300. That is newer than
    // colony 3's record 30 about the tile, at tick 250, so #20 answers and names its ant.
    others.emplace(
        2, causality::test::ledger_of(
               {about(20, 300, protocol::ant_ref({4, 2}), {dug}), about(21, 400, tied),
                   about(22, 200, protocol::predator_ref(7)), about(23, 210, protocol::ant_ref({3, 1})),
                   about(24, 220, protocol::ant_ref({8, 9}))},
               CausalId{25}));
    // Records 21 and 31 both name tile 8,8 at tick 400; the tie goes to colony 2. Colonies 2 and 3
    // both name ant 9:8, so that query points to both.
    others.emplace(3,
        causality::test::ledger_of(
            {about(30, 250, dug), about(31, 400, tied),
                about(32, 260, {protocol::EntityKind::Item, 268'435'456}),
                about(33, 270, {protocol::EntityKind::Brood, 11}), about(34, 280, protocol::ant_ref({8, 9}))},
            CausalId{35}));
    const std::string none = "no retained causal record matches that subject and time";
    // The suffix a borrowed answer ends with, telling which colony to switch to before explaining
    // that record id.
    const auto from = [](std::string colony, std::string id) {
        return "\nfrom colony " + colony + "'s history: `colony switch " + colony + "` before `explain " +
               id + "`";
    };
    // One pointer per colony that names an ant or brood id, appended to the empty card in
    // ascending colony order; no record of theirs is shown.
    const auto named = [](std::string colony) {
        return "\ncolony " + colony +
               "'s history has one for its own ant or brood of that id: `colony switch " + colony +
               "` to read it";
    };
    struct Case {
        std::string_view name;
        std::string_view line;
        std::string title;
        std::string body;
        ResultSeverity severity;
    };
    const Case kCases[] = {
        {"the active colony's record of a tile", "why tile 5,5", "Why Task changed",
            "record #1 - energy=0.01", ResultSeverity::Success},
        {"a tile only other colonies name: the newest record, whose ant is named", "why tile 9,9",
            "Why Task changed", "record #20 - ant 2:4 - energy=0.20" + from("2", "20"),
            ResultSeverity::Success},
        {"a tie goes to the lower colony id", "why tile 8,8", "Why Task changed",
            "record #21 - energy=0.21" + from("2", "21"), ResultSeverity::Success},
        {"a predator", "why predator 7", "Why Task changed", "record #22 - energy=0.22" + from("2", "22"),
            ResultSeverity::Success},
        {"an item", "why item 268435456", "Why Task changed", "record #32 - energy=0.32" + from("3", "32"),
            ResultSeverity::Success},
        {"the outcome filter holds in every history", "why tile 9,9 death", "History unavailable", none,
            ResultSeverity::Warning},
        {"a tile no colony names", "why tile 5,6", "History unavailable", none, ResultSeverity::Warning},
        {"an ant the active colony names keeps its own answer", "why ant 1:3", "Why Task changed",
            "record #2 - energy=0.02", ResultSeverity::Success},
        {"an ant only another colony names is pointed to", "why ant 2:4", "History unavailable",
            none + named("2"), ResultSeverity::Warning},
        {"by every colony that names it", "why ant 9:8", "History unavailable",
            none + named("2") + named("3"), ResultSeverity::Warning},
        {"brood too", "why brood 11", "History unavailable", none + named("3"), ResultSeverity::Warning},
        {"an outcome no colony's record of the ant has", "why ant 2:4 death", "History unavailable", none,
            ResultSeverity::Warning},
    };
    const CardFrame f;
    // One context serves every row, with live tick 1500 past all of these records' ticks.
    const CardContext ctx{f.frame, en_gb(), &own, 1'500, 1, std::nullopt, &others};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::expect_card(test::card_for(c.line, ctx), {c.title, c.body, std::nullopt, c.severity});
    }
}

TEST(WhyCard, UnreadableIdsAreNoWhyQuery) {
    const causality::CausalLedger ledger = history();
    const CardFrame f;
    const CardContext ctx{f.frame, en_gb(), &ledger, 1'500, 1, std::nullopt};
    // Each line parses as a why command, but its id does not read: an ant id with a single part, a
    // brood id with a letter, and a predator id one past the largest 64-bit value. why_card then
    // returns nothing instead of a card.
    for (const std::string_view line : {"why ant 1", "why brood x1", "why predator 18446744073709551616"}) {
        SCOPED_TRACE(line);
        const auto parsed = command::parse(line);
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(why_card(std::get<command::Command::Why>(parsed->form), ctx));
    }
    // A leading plus reads as the number; a leading minus makes the id unreadable.
    const command::Command::Why plus{
        command::Target{command::TargetEntity{command::TargetKind::Brood, "+7"}}, {}};
    EXPECT_EQ(why_subject(plus.target).subject, (protocol::EntityRef{protocol::EntityKind::Brood, 7}));
    const command::Command::Why minus{
        command::Target{command::TargetEntity{command::TargetKind::Brood, "-7"}}, {}};
    EXPECT_EQ(why_subject(minus.target).kind, WhySubject::Kind::Unreadable);
    // A bare word is readable but names no subject, so it gets the unavailable card rather than
    // nothing.
    const command::Command::Why word{command::Target{command::Target::Word{"nest"}}, {}};
    EXPECT_EQ(why_subject(word.target).kind, WhySubject::Kind::Unavailable);
    // Tile ids pack as x + 65536 * y: tile 3,4 is 3 + 262144 = 262147.
    const command::Command::Why tile{command::Target{command::Target::Tile{3, 4}}, {}};
    EXPECT_EQ(
        why_subject(tile.target).subject, (protocol::EntityRef{protocol::EntityKind::Tile, 3 + 65'536 * 4}));
    // The food word maps to the Item kind, and the largest 64-bit value still reads.
    const command::Command::Why food{
        command::Target{command::TargetEntity{command::TargetKind::Food, "18446744073709551615"}}, {}};
    EXPECT_EQ(why_subject(food.target).subject,
        (protocol::EntityRef{protocol::EntityKind::Item, 18'446'744'073'709'551'615ull}));
}

TEST(WhyCard, OutcomeWords) {
    struct Case {
        std::string_view word;
        std::uint8_t outcome;
    };
    // Case does not matter, and synonyms share one value. A plural, a word with a trailing space,
    // the empty word, and outcome names with no word (collapse, role_changed) all give 255, the
    // no-filter value.
    for (const Case& c : {Case{"death", 26}, Case{"DEATH", 26}, Case{"Colony-Loss", 38},
             Case{"colony_extinct", 38}, Case{"ui", 1}, Case{"UI-Transition", 1}, Case{"birth", 33},
             Case{"eclosion", 33}, Case{"recovered", 24}, Case{"spoilage", 44}, Case{"food-spoiled", 44},
             Case{"route_abandoned", 16}, Case{"action", 0}, Case{"deaths", 255}, Case{"role_changed", 255},
             Case{"collapse", 255}, Case{"", 255}, Case{"death ", 255}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(parse_outcome(c.word), c.outcome);
    }
}

TEST(ExplainCard, Trees) {
    const causality::CausalLedger ledger = history();
    // Any id text that is not a plain decimal number gets this Error card, and the text as typed
    // is echoed as the canonical line.
    const ExpectedCard rejected{"Explanation request rejected",
        "please use a numeric causal record id from `why`, for example `explain 42`", "",
        ResultSeverity::Error};
    run(
        {
            {"a record before its causes, one indent a level", "explain 10",
                {"Causal tree 10",
                    "#10 Death (completed) at tick 900 - energy=0.25, health=-0.50\n"
                    "  #8 Task changed (changed) at tick 800\n"
                    "  #9 Condition impaired (observed) at tick 850 - result: applied",
                    "explain 10", ResultSeverity::Informational}},
            {"the id text as typed", "explain +10",
                {"Causal tree 10",
                    "#10 Death (completed) at tick 900 - energy=0.25, health=-0.50\n"
                    "  #8 Task changed (changed) at tick 800\n"
                    "  #9 Condition impaired (observed) at tick 850 - result: applied",
                    "explain +10", ResultSeverity::Informational}},
            {"deeper than six levels", "explain 20",
                {"Causal tree 20",
                    "#20 Collapse (started) at tick 20\n"
                    "  #21 Collapse (started) at tick 21\n"
                    "    #22 Collapse (started) at tick 22\n"
                    "      #23 Collapse (started) at tick 23\n"
                    "        #24 Collapse (started) at tick 24\n"
                    "          #25 Collapse (started) at tick 25\n"
                    "            #26 ancestry truncated",
                    "explain 20", ResultSeverity::Informational}},
            {"a cycle is cut where it repeats", "explain 30",
                {"Causal tree 30",
                    "#30 Ventilation (applied) at tick 30\n"
                    "  #31 Hygiene (applied) at tick 31\n"
                    "    #30 ancestry truncated",
                    "explain 30", ResultSeverity::Informational}},
            {"a lost cause", "explain 40",
                {"Causal tree 40",
                    "#40 Brood completed or lost (failed) at tick 40\n"
                    "  #99 missing from retained history",
                    "explain 40", ResultSeverity::Informational}},
            {"ids and ticks plain", "explain 12345",
                {"Causal tree 12345", "#12345 Predator killed (completed) at tick 1400 - wind=3.00",
                    "explain 12345", ResultSeverity::Informational}},
            {"no record 0", "explain 0",
                {"History unavailable", "#0 missing from retained history", "explain 0",
                    ResultSeverity::Warning}},
        },
        &ledger);
    // With no ledger, every id is missing, just as record 0 is missing with one.
    run({{"no ledger", "explain 10",
            {"History unavailable", "#10 missing from retained history", "explain 10",
                ResultSeverity::Warning}}},
        nullptr);

    const CardFrame f;
    const CardContext ctx{f.frame, en_gb(), &ledger, 1'500, 1, std::nullopt};
    // Malformed forms: a letter, a negative, overflow with and without a plus, a bare plus, the
    // empty text, two numbers, and exponent notation.
    for (const std::string_view id :
        {"x", "-1", "18446744073709551616", "+18446744073709551616", "+", "", "4 2", "1e3"}) {
        SCOPED_TRACE(id);
        ExpectedCard want = rejected;
        // A number past the range is numeric: the card says what is wrong with it.
        if (id.ends_with("551616"))
            want.body = "no causal record has an id that large; record ids go up to 18446744073709551615";
        const std::string canonical = "explain " + std::string(id);
        want.canonical = canonical;
        // Calls explain_card directly, so the id text reaches it as given, with no parsing in
        // between.
        test::expect_card(explain_card(command::Command::Explain{std::string(id)}, ctx), want);
    }
}

// The node budget cuts a wide tree: every cause past it is a truncated line, not a lookup.
TEST(ExplainCard, ChildrenPastTheBudgetAreTruncated) {
    std::vector<CausalRecord> records;
    std::vector<std::uint64_t> causes;
    // Ten causes more than the node budget, all cited by one root record.
    const std::uint64_t width = causality::kExplainNodeBudget + 10;
    for (std::uint64_t id = 1; id <= width; ++id) {
        records.push_back(record(id, id, protocol::tile_ref({0, 0}), Outcome::Action, AuditStage::Observed));
        causes.push_back(id);
    }
    records.push_back(record(
        width + 1, width + 1, protocol::tile_ref({0, 0}), Outcome::Action, AuditStage::Observed, {}, causes));
    const causality::CausalLedger ledger = causality::test::ledger_of(std::move(records));
    const CardFrame f;
    const CardContext ctx{f.frame, en_gb(), &ledger, 1'500, 1, std::nullopt};
    const terminal_ui::ResultCard card =
        explain_card(command::Command::Explain{std::to_string(width + 1)}, ctx);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits the body on newlines. The last line has no newline after it, so it is added after the
    // loop.
    for (std::size_t end; (end = card.body.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(card.body.substr(start, end - start));
    }
    lines.push_back(card.body.substr(start));
    // The root plus one line per cause: causes past the budget still each get a truncated line.
    ASSERT_EQ(lines.size(), width + 1);
    // The root takes one lookup, so 4,095 causes are expanded.
    EXPECT_EQ(lines[4'095], "  #4095 Action (observed) at tick 4095");
    EXPECT_EQ(lines[4'096], "  #4096 ancestry truncated");
    EXPECT_EQ(lines.back(), "  #" + std::to_string(width) + " ancestry truncated");
    EXPECT_EQ(card.severity, ResultSeverity::Informational);
}

TEST(ExplainCard, IndentStopsAtSixLevels) {
    // Formatting straight from a tree at levels 9 and 6 gives the same twelve spaces, so
    // indentation stops at six levels of two spaces.
    causality::CausalTree tree = causality::CausalTree::truncated(CausalId{5});
    std::vector<std::string> lines;
    format_causal_tree(tree, 9, lines, en_gb());
    format_causal_tree(causality::CausalTree::missing(CausalId{6}), 6, lines, en_gb());
    EXPECT_EQ(lines, (std::vector<std::string>{"            #5 ancestry truncated",
                         "            #6 missing from retained history"}));
}

}  // namespace
}  // namespace zorvane::app::terminal
