// Folding routine repetition keeps every record a user asks about: one site stepped twice, once
// filing every change and once folding, must keep the same outcomes, with the same chains as far
// as those chains run through records both ledgers keep. Release steps a few days; the checked
// build a slice of one.
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/testing/shared_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

using causality::CausalId;
using causality::CausalLedger;
using causality::CausalRecord;
using causality::CausalTree;
using causality::Outcome;

#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
constexpr std::uint64_t kSteps = 3 * 14'400;
#else
constexpr std::uint64_t kSteps = 3'000;
#endif

// A record as both ledgers would hold it, whatever id it was given.
using RecordKey = std::tuple<std::string, std::uint64_t, std::uint8_t, std::uint64_t, std::string>;
RecordKey key_of(const CausalRecord& r) {
    std::string factors;
    for (const causality::Factor& f : r.factors) factors += f.key + "=" + std::to_string(f.value) + ";";
    return {r.code, r.tick, static_cast<std::uint8_t>(r.subject.kind), r.subject.id, factors};
}

// Records the fold may leave out: activity changes, food and water memories an ant was told of
// or found again (or past the first few of its routine), condition changes (the band's margin
// moves them), and ambient food cycles that placed nothing.
bool routine(const CausalRecord& r) {
    if (r.outcome == Outcome::TaskChanged || r.outcome == Outcome::Recruitment) return true;
    if (r.outcome == Outcome::FoodDiscovered || r.outcome == Outcome::WaterDiscovered) return true;
    if (r.outcome == Outcome::ConditionImpaired || r.outcome == Outcome::ConditionRecovered) return true;
    if (r.code == "simulation.ambientfoodcycle") {
        for (const causality::AuditField& f : r.fields) {
            if (f.name == "amount") return f.value == causality::AuditValue::u64(0);
        }
    }
    return false;
}

struct Kind {
    const char* name;
    std::function<bool(const CausalRecord&)> is;
    bool must_occur;
};

bool has_code(const CausalRecord& r, std::string_view code) { return r.code == code; }

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> k{
        {"deaths", [](const CausalRecord& r) { return r.outcome == Outcome::Death; }, false},
        {"harvests", [](const CausalRecord& r) { return has_code(r, "simulation.foodharvested"); }, true},
        {"deliveries", [](const CausalRecord& r) { return has_code(r, "simulation.fooddelivered"); }, true},
        {"item appearances", [](const CausalRecord& r) { return r.outcome == Outcome::ItemAppeared; }, true},
        {"item removals", [](const CausalRecord& r) { return r.outcome == Outcome::ItemRemoved; }, true},
        {"role changes", [](const CausalRecord& r) { return r.outcome == Outcome::RoleChanged; }, false},
        {"infections",
            [](const CausalRecord& r) {
                return r.outcome == Outcome::InfectionStarted || r.outcome == Outcome::InfectionRecovered;
            },
            true},
        {"weather", [](const CausalRecord& r) { return r.outcome == Outcome::WeatherChanged; }, true},
        {"tile changes", [](const CausalRecord& r) { return has_code(r, "command.set_tile.applied"); }, true},
        {"commands",
            [](const CausalRecord& r) {
                return r.outcome == Outcome::CommandApplied || r.outcome == Outcome::CommandRejected;
            },
            true},
        {"brood", [](const CausalRecord& r) { return r.outcome == Outcome::BroodLaid; }, false},
    };
    return k;
}

struct Twin {
    CausalId every;
    CausalId folded;
};

// Outcome nodes of a tree reached only through records the folded ledger keeps too.
void kept_outcomes(
    const CausalTree& t, const std::map<RecordKey, CausalId>& folded, std::set<RecordKey>& out) {
    if (t.kind != CausalTree::Kind::Node) return;
    const RecordKey k = key_of(*t.record);
    if (!folded.contains(k)) return;
    if (!routine(*t.record)) out.insert(k);
    for (const CausalTree& c : t.children) kept_outcomes(c, folded, out);
}

void all_nodes(const CausalTree& t, std::set<RecordKey>& out) {
    if (t.kind != CausalTree::Kind::Node) return;
    out.insert(key_of(*t.record));
    for (const CausalTree& c : t.children) all_nodes(c, out);
}

NativeRunner two_colonies(bool every_change) {
    auto r = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(7, 2), runner_test::fixed_clock());
    if (!r) std::abort();
    r->file_every_change(every_change);
    return std::move(*r);
}

// The commands both runs receive, by step: food, a tile set, a disease, a predator and weather.
void command_at(std::uint64_t step, NativeRunner& r, std::uint64_t& sequence) {
    using protocol::TransportCommand;
    const protocol::TilePos nest{r.world().nest_site.x, r.world().nest_site.y};
    const auto send = [&](TransportCommand c) {
        (void)r.enqueue(runner_test::envelope(++sequence, std::move(c)));
    };
    if (step == 50)
        send(TransportCommand{TransportCommand::PlaceFood{{static_cast<std::uint16_t>(nest.x + 12), 7}}});
    if (step == 60)
        send(TransportCommand{TransportCommand::SetTile{
            {static_cast<std::uint16_t>(nest.x + 30), 60}, protocol::TileMaterial::Subsoil}});
    if (step == 70 && r.world().ants.size() > 2) {
        send(TransportCommand{TransportCommand::IntroduceDisease{
            protocol::ant_ref({r.world().ants.id[2].index, r.world().ants.id[2].serial})}});
    }
    if (step == 80)
        send(TransportCommand{TransportCommand::IntroducePredator{
            {static_cast<std::uint16_t>(nest.x + 6), 9}, protocol::PredatorKindView::GroundBeetle}});
    if (step == 90) send(TransportCommand{TransportCommand::SetWeather{protocol::WeatherView::Rain}});
    if (step == 1'500) send(TransportCommand{TransportCommand::SetWeather{protocol::WeatherView::Clear}});
}

std::map<std::uint32_t, const CausalLedger*> ledgers(const NativeRunner& r) {
    std::map<std::uint32_t, const CausalLedger*> out{{r.record().active_colony, &r.record().ledger}};
    for (const auto& [id, ledger] : r.record().parked_ledgers) out.emplace(id, &ledger);
    return out;
}

TEST(LedgerFoldLong, EveryOutcomeAndItsChainOutlastTheFold) {
    NativeRunner every = two_colonies(true);
    NativeRunner folded = two_colonies(false);
    std::uint64_t every_sequence = 0;
    std::uint64_t folded_sequence = 0;
    for (std::uint64_t step = 0; step < kSteps; ++step) {
        command_at(step, every, every_sequence);
        command_at(step, folded, folded_sequence);
        RunnerProbe::step_inner(every, step + 1 == kSteps, false, true);
        RunnerProbe::step_inner(folded, step + 1 == kSteps, false, true);
    }
    // The observer side alone changed: the worlds are the same.
    ASSERT_EQ(every.state_hash(), folded.state_hash());

    const auto every_ledgers = ledgers(every);
    const auto folded_ledgers = ledgers(folded);
    ASSERT_EQ(every_ledgers.size(), folded_ledgers.size());
    std::map<std::string, std::uint64_t> checked;
    std::uint64_t every_total = 0;
    std::uint64_t folded_total = 0;
    for (const auto& [colony, every_ledger] : every_ledgers) {
        SCOPED_TRACE("colony " + std::to_string(colony));
        const CausalLedger& folded_ledger = *folded_ledgers.at(colony);
        const std::vector<CausalRecord> every_records = runner_test::all_records(*every_ledger);
        const std::vector<CausalRecord> folded_records = runner_test::all_records(folded_ledger);
        every_total += every_records.size();
        folded_total += folded_records.size();
        std::map<RecordKey, CausalId> folded_ids;
        for (const CausalRecord& r : folded_records) folded_ids.emplace(key_of(r), r.id);

        // Whatever the fold kept was filed when every change was, except a condition change the margin moved.
        std::set<RecordKey> every_keys;
        for (const CausalRecord& r : every_records) every_keys.insert(key_of(r));
        for (const CausalRecord& r : folded_records) {
            if (r.outcome == Outcome::ConditionImpaired || r.outcome == Outcome::ConditionRecovered) continue;
            EXPECT_TRUE(every_keys.contains(key_of(r)))
                << r.code << " at tick " << r.tick << " was never filed";
        }

        for (const CausalRecord& r : every_records) {
            if (routine(r)) continue;
            const auto twin = folded_ids.find(key_of(r));
            ASSERT_NE(twin, folded_ids.end()) << r.code << " at tick " << r.tick << " was folded away";
            for (const Kind& k : kinds()) {
                if (!k.is(r)) continue;
                SCOPED_TRACE(k.name);
                checked[k.name] += 1;
                // The chain keeps every outcome it reached through records the fold kept; a folded
                // ledger's chain may run further in as many levels, having skipped routine links.
                std::set<RecordKey> wanted;
                kept_outcomes(every_ledger->explain(r.id, 6), folded_ids, wanted);
                std::set<RecordKey> got;
                all_nodes(folded_ledger.explain(twin->second, 12), got);
                for (const RecordKey& w : wanted)
                    EXPECT_TRUE(got.contains(w)) << std::get<0>(w) << " at tick " << std::get<1>(w)
                                                 << " left the chain of " << r.code << " at tick " << r.tick;
                // And why answers alike about the record's subject and outcome as of its tick.
                const causality::WhyQuery q{r.subject, r.tick, static_cast<std::uint8_t>(r.outcome)};
                const auto a = every_ledger->why(q);
                const auto b = folded_ledger.why(q);
                ASSERT_TRUE(a.has_value() && b.has_value());
                EXPECT_EQ(key_of(*a), key_of(*b));
            }
        }
    }
    std::printf("[ledger fold] %llu steps: %llu records filing every change, %llu folded\n",
        static_cast<unsigned long long>(kSteps), static_cast<unsigned long long>(every_total),
        static_cast<unsigned long long>(folded_total));
    for (const Kind& k : kinds()) {
        std::printf("[ledger fold]   %-17s %llu\n", k.name, static_cast<unsigned long long>(checked[k.name]));
#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
        if (k.must_occur) {
            EXPECT_GT(checked[k.name], 0u) << k.name << " never occurred: the run shows nothing";
        }
#endif
    }
    EXPECT_LT(folded_total, every_total);
}

}  // namespace
}  // namespace zorvane::app::runner
