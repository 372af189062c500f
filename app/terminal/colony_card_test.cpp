/*
 * Exercises colony_card against a default NativeRunner through ColonyBench. The bench parses a
 * line, hands it to colony_card with a pending flag and the embedded English localiser, and the
 * test checks each card's title, body, canonical text and severity. The tests cover the list rows;
 * introducing, switching and founding, with the active colony each leaves; refusals that must not
 * change the state hash; the lock while a world-changing command is pending; and commands the card
 * declines. RunnerProbe reaches into the world to stage a mating flight so that found has a queen
 * to use.
 */
#include "app/terminal/colony_card.hpp"

#include "app/testing/card_frame.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "command/parse.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {
namespace {

using runner::NativeRunner;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;
using test::expect_card;
using test::ExpectedCard;

const localisation::Localiser& en_gb() { return localisation::embedded_en_gb_localiser(); }

// This is the body every locked change shows. It is compared whole, so its wording must match the
// catalogue exactly.
constexpr std::string_view kPendingBody =
    "Please wait for the queued simulation commands to finish and settle before changing the colony "
    "portfolio.";

// Each fresh bench holds a runner with one active colony, #1, on the site's seed.
struct ColonyBench {
    NativeRunner runner = runner::runner_test::default_runner();
    bool pending = false;

    std::optional<ResultCard> answer(std::string_view line) {
        const auto c = command::parse(line);
        if (!c) {
            ADD_FAILURE() << "does not parse: " << line;
            return std::nullopt;
        }
        return colony_card(*c, runner, pending, en_gb());
    }
    // When the card declines, this fails the test but still returns an empty card, so the checks
    // that follow report rather than crash.
    ResultCard card(std::string_view line) {
        auto out = answer(line);
        if (!out) ADD_FAILURE() << "the colony card declined: " << line;
        return out.value_or(ResultCard{});
    }
    // A mating flight under way with a queen alate standing on the surface, lineage 9.
    void stage_queen() {
        // The alate's lineage 9 is what the founded colony's list row later shows as lineage=9.
        runner::RunnerProbe::world(runner).nuptial_countdown = 10;
        runner::RunnerProbe::world(runner).alates.add_with_lineage(
            sim::AlateSex::Queen, 9, 800.0f, 191.5f, 0.25f);
    }
};

TEST(ColonyCardList, OneRowPerColonyWithItsDetails) {
    ColonyBench b;
    const std::string seed = std::to_string(b.runner.world().site.seed);
    expect_card(b.card("colony list"),
        {"Colony setup status", "Authoritative shared-site colonies:\n\n#1 ACTIVE / seed=" + seed,
            "colony list", ResultSeverity::Informational});

    // The largest 64-bit unsigned seed is printed back whole, and the introduced colony is listed
    // as dormant with the external queen note.
    ASSERT_EQ(b.card("colony introduce 18446744073709551615").severity, ResultSeverity::Success);
    expect_card(b.card("colony list"), {"Colony setup status",
                                           "Authoritative shared-site colonies:\n\n#1 ACTIVE / seed=" + seed +
                                               "\n#2 dormant / seed=18446744073709551615 / external queen",
                                           "colony list", ResultSeverity::Informational});

    // This view is built directly rather than through the runner, so one row can carry both a
    // founder lineage and an outside queen.
    runner::ColonyRecordView both{"Colony 3", 7, 12'345, 3, {}, 0, false, true};
    EXPECT_EQ(colony_list_row(both, en_gb()), "#3 dormant / seed=12345 / lineage=7; external queen");
    both.introduced = false;
    both.active = true;
    EXPECT_EQ(colony_list_row(both, en_gb()), "#3 ACTIVE / seed=12345 / lineage=7");
}

TEST(ColonyCardChanges, IntroduceSwitchAndFound) {
    ColonyBench b;
    // Ids count up from the one existing colony, so the first introduced colony is #2.
    expect_card(b.card("colony introduce 99"),
        {"Shared colony created", "Created external rival #2 on seed 99 in the live shared ecosystem.",
            "colony introduce 99", ResultSeverity::Success});
    EXPECT_EQ(b.runner.record().active_colony, 1u);

    expect_card(b.card("colony switch 2"), {"Colony switched", "Colony #2 on seed 99 is now active.",
                                               "colony switch 2", ResultSeverity::Success});
    EXPECT_EQ(b.runner.record().active_colony, 2u);
    expect_card(b.card("colony switch 1"),
        {"Colony switched",
            "Colony #1 on seed " + std::to_string(b.runner.world().site.seed) + " is now active.",
            "colony switch 1", ResultSeverity::Success});

    // Without the staged queen, found is refused, as RefusalsChangeNothing shows.
    b.stage_queen();
    expect_card(b.card("colony found 5"),
        {"Daughter colony founded", "Created daughter colony #3 on seed 5 in the live shared ecosystem.",
            "colony found 5", ResultSeverity::Success});
    EXPECT_EQ(b.runner.record().active_colony, 3u);
    const ResultCard list = b.card("colony list");
    EXPECT_TRUE(list.body.ends_with("\n#3 ACTIVE / seed=5 / lineage=9")) << list.body;
}

TEST(ColonyCardChanges, RefusalsChangeNothing) {
    struct Case {
        std::string_view name;
        bool shared;  // a colony was introduced first
        std::string_view line;
        ExpectedCard card;
    };
    // Each case starts from a fresh bench. When shared is set, a colony on seed 7 is introduced
    // first, so the site is no longer a lone world and switch reaches the unknown-id check.
    const Case cases[] = {
        {"no flight to found from", false, "colony found 5",
            {"Shared colony rejected",
                "No nuptial flight is under way. Please wait for a mature colony's flight, or introduce an "
                "external "
                "colony.",
                "colony found 5", ResultSeverity::Error}},
        {"a lone world has no colony to switch to", false, "colony switch 2",
            {"Colony switch rejected", "Colony switching requires an explicitly configured shared ecosystem.",
                "colony switch 2", ResultSeverity::Error}},
        {"an unknown colony", true, "colony switch 9",
            {"Colony switch rejected", "Configured colony 9 does not exist.", "colony switch 9",
                ResultSeverity::Error}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColonyBench b;
        if (c.shared) {
            ASSERT_EQ(b.card("colony introduce 7").severity, ResultSeverity::Success);
        }
        // The state hash taken before the refused command must equal the one taken after, which
        // shows the refusal left the world untouched.
        const std::uint64_t hash = b.runner.state_hash();
        expect_card(b.card(c.line), c.card);
        EXPECT_EQ(b.runner.state_hash(), hash);
        EXPECT_EQ(b.runner.record().active_colony, 1u);
    }

    ColonyBench full;
    // Seeds 2 to 5 add four colonies to the default one and reach the limit of five, so the next
    // introduce is refused.
    for (std::uint64_t seed = 2; seed <= 5; ++seed) {
        ASSERT_EQ(full.card("colony introduce " + std::to_string(seed)).severity, ResultSeverity::Success);
    }
    expect_card(full.card("colony introduce 99"),
        {"Shared colony rejected", "The live site already has the maximum five colonies.",
            "colony introduce 99", ResultSeverity::Error});
    EXPECT_EQ(full.runner.colonies().size(), 5u);
}

TEST(ColonyCardChanges, APendingCommandHoldsThePortfolioButNotTheList) {
    // Both ways of being pending must lock the same three changes. A logged submission sets the
    // bench's flag; the queued case leaves the flag false and enqueues a food placement, which
    // changes world state.
    for (const bool logged : {true, false}) {
        SCOPED_TRACE(logged ? "the bridge's log holds a submission" : "the runner's queue holds an envelope");
        ColonyBench b;
        b.stage_queen();
        if (logged) {
            b.pending = true;
        } else {
            const protocol::TransportCommand food{protocol::TransportCommand::PlaceFood{{10, 5}, false}};
            ASSERT_EQ(b.runner.enqueue(runner::runner_test::envelope(1, food)).code,
                protocol::CommandResultCode::Applied);
        }
        expect_card(b.card("colony found 5"),
            {"Shared colony rejected", kPendingBody, "colony found 5", ResultSeverity::Error});
        expect_card(b.card("colony introduce 5"),
            {"Shared colony rejected", kPendingBody, "colony introduce 5", ResultSeverity::Error});
        expect_card(b.card("colony switch 1"),
            {"Colony switch rejected", kPendingBody, "colony switch 1", ResultSeverity::Error});
        EXPECT_EQ(b.card("colony list").title, "Colony setup status");
        EXPECT_EQ(b.runner.colonies().size(), 1u);
    }
}

// A queued overlay, follow or inspect changes no world state: the portfolio does not wait for it.
TEST(ColonyCardChanges, ACommandThatChangesNoWorldStateHoldsNothing) {
    ColonyBench b;
    const protocol::TransportCommand overlay{
        protocol::TransportCommand::SetOverlay{protocol::OverlayField::Moisture}};
    ASSERT_EQ(b.runner.enqueue(runner::runner_test::envelope(1, overlay)).code,
        protocol::CommandResultCode::Applied);
    ASSERT_EQ(b.runner.enqueue(runner::runner_test::envelope(2, protocol::TransportCommand{})).code,
        protocol::CommandResultCode::Applied);  // an inspect
    EXPECT_EQ(b.card("colony introduce 5").title, "Shared colony created");
    EXPECT_EQ(b.runner.colonies().size(), 2u);
}

TEST(ColonyCardChanges, OnlyColonyCommandsAreItsOwn) {
    ColonyBench b;
    // `colony add` parses as a colony command yet still declines, as do commands with other verbs.
    for (std::string_view line : {"colony add lasius-niger 300,40", "status", "setup show", "food 1,1"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(b.answer(line));
    }
}

}  // namespace
}  // namespace zorvane::app::terminal
