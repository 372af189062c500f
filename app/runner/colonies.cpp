// The runner's colonies: founding or introducing one, switching the active one, listing
// them, and explanations from any colony's ledger.
#include "app/frames/frame_builder.hpp"
#include "app/runner/native_runner.hpp"
#include "sim/ecosystem/session.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstddef>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

// A queen alate counts as staged while she is in the surface band: above pixel row 192.
constexpr float kSurfaceBandBottomPx = 192.0f;
// The shortest playable height that holds a nest row with a row beneath it.
constexpr std::uint16_t kMinNestHeight = 42;

[[nodiscard]] std::string colony_label(std::uint32_t id) { return "Colony " + std::to_string(id); }

[[nodiscard]] protocol::TilePos tile_pos(sim::TileXY t) { return {t.x, t.y}; }

[[nodiscard]] std::uint32_t population_of(const sim::Colony& colony) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(colony.ants.size(), std::numeric_limits<std::uint32_t>::max()));
}

[[nodiscard]] ColonyError refusal(ColonyErrorKind kind) { return ColonyError{kind, 0, {}}; }

struct StagedQueen {
    std::uint32_t alate = 0;
    sim::ColonyFounder founder;
};

// The first female alate, in table order, standing in the surface band.
[[nodiscard]] std::optional<StagedQueen> staged_queen(const sim::Alates& alates) {
    for (std::size_t i = 0; i < alates.size(); ++i) {
        if (alates.sex[i] == sim::AlateSex::Queen && alates.position[i].y < kSurfaceBandBottomPx) {
            return StagedQueen{alates.ids[i], {alates.trait_value[i], alates.lineage[i]}};
        }
    }
    return std::nullopt;
}

// The nest column a new colony gets on the nest row: as far from every nest as the map
// allows (the smaller column on a tie), clear of the edges and the pond, and more than
// 26 columns from each nest. Any nest off the nest row rules every column out.
[[nodiscard]] std::optional<std::uint16_t> nest_column(
    std::uint16_t width, std::uint16_t height, const std::vector<sim::TileXY>& nests) {
    if (width == 0 || height < kMinNestHeight) return std::nullopt;
    for (const sim::TileXY& n : nests) {
        if (n.y != sim::kNestRow) return std::nullopt;
    }
    std::optional<std::uint16_t> best;
    std::uint32_t best_distance = 0;
    for (std::uint32_t x = sim::kNestEdgeMargin; x + sim::kNestEdgeMargin < width; ++x) {
        if (x >= sim::kPondFirstNestColumn && x <= sim::kPondLastNestColumn) continue;
        std::uint32_t distance = std::numeric_limits<std::uint32_t>::max();
        for (const sim::TileXY& n : nests) {
            const std::uint32_t d = n.x > x ? n.x - x : x - n.x;
            distance = std::min(distance, d);
        }
        if (distance < sim::kMinNestSpacing) continue;
        if (!best || distance > best_distance) {
            best = static_cast<std::uint16_t>(x);
            best_distance = distance;
        }
    }
    return best;
}

[[nodiscard]] sim::MapSize map_size_of(std::uint16_t width, std::uint16_t height) {
    if (width == 400 && height == 225) return sim::MapSize::Medium;
    if (width == 277 && height == 156) return sim::MapSize::Small;
    return sim::MapSize::Standard;
}

// Moves the entry of `id` out of `parked`, if there is one.
template <class T>
[[nodiscard]] std::optional<T> take_parked(std::map<std::uint32_t, T>& parked, std::uint32_t id) {
    const auto it = parked.find(id);
    if (it == parked.end()) return std::nullopt;
    T value = std::move(it->second);
    parked.erase(it);
    return value;
}

// Parks `outgoing` under `id`, replacing an older entry, and hands back the incoming
// colony's entry, or `fallback` when it has none.
template <class T, class Fallback>
[[nodiscard]] T park_and_restore(std::map<std::uint32_t, T>& parked, std::uint32_t outgoing_id, T outgoing,
    std::uint32_t incoming_id, Fallback&& fallback) {
    std::optional<T> incoming = take_parked(parked, incoming_id);
    parked.insert_or_assign(outgoing_id, std::move(outgoing));
    if (incoming) return std::move(*incoming);
    return fallback();
}

}  // namespace

std::expected<ColonyRecordView, ColonyError> NativeRunner::create_colony(std::uint64_t seed, bool introduce) {
    // A refusal can still leave a session behind, and a refusal publishes no frame.
    forget_state_hash();
    std::optional<StagedQueen> queen;
    if (!introduce) {
        if (world_.nuptial_countdown == 0) return std::unexpected(refusal(ColonyErrorKind::NoActiveFlight));
        queen = staged_queen(world_.alates);
        if (!queen) return std::unexpected(refusal(ColonyErrorKind::NoStagedQueen));
    }
    const std::vector<ColonyRecordView> rows = colonies();
    if (rows.size() >= sim::kMaxSiteColonies)
        return std::unexpected(refusal(ColonyErrorKind::CapacityReached));

    std::vector<sim::TileXY> nests{world_.nest_site};
    if (session_) {
        for (const sim::Colony& c : session_->parked) nests.push_back(c.nest_site);
    }
    const std::optional<std::uint16_t> x = nest_column(world_.playable_width, world_.playable_height, nests);
    if (!x) return std::unexpected(refusal(ColonyErrorKind::NoNestSpace));

    std::uint32_t id = record_.next_colony == 0 ? 1 : record_.next_colony;
    const auto taken = [&rows](std::uint32_t k) {
        return std::any_of(rows.begin(), rows.end(), [k](const ColonyRecordView& r) { return r.id == k; });
    };
    while (taken(id)) {
        if (id == std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(refusal(ColonyErrorKind::IdentityExhausted));
        ++id;
    }

    if (!session_) {
        session_.emplace();
        spare_.park(build_spare_world(world_.site.seed));
    }

    // The session takes the active world by value and gives it back, the colony added or not.
    std::optional<sim::ColonyFounder> founder;
    if (queen) founder = queen->founder;
    std::optional<std::string> rejected;
    lend_active_world("create_colony", [&](sim::World lent) {
        auto added = session_->add_colony(
            std::move(lent), sim::ColonyId{id}, seed, *x, sim::kNestRow, introduce, founder);
        if (added) return std::move(*added);
        rejected = std::move(added.error().message);
        return std::move(added.error().world);
    });
    if (rejected)
        return std::unexpected(ColonyError{ColonyErrorKind::SimulationRejected, 0, std::move(*rejected)});

    if (queen && !world_.alates.take_queen(queen->alate)) {
        // The colony stands: the queen left the table between the check and the commit.
        (void)record_backend_event("backend.colony.foundress_missing_after_commit",
            causality::AuditStage::Failed, causality::AuditSeverity::Error,
            {{"created_colony_id", causality::AuditValue::u64(id)},
                {"foundress_alate_id", causality::AuditValue::u64(queen->alate)}});
    }

    record_.colony_seeds.insert_or_assign(id, seed);
    record_.next_colony = core::sat_add(id, std::uint32_t{1});

    if (!record_.setup) {
        // A world built without a setup: describe it, as a Sandbox so that exact steps stay open.
        sim::WorldSetup described;
        described.seed = world_.site.seed;
        described.start = 0;
        const auto own_seed = record_.colony_seeds.find(record_.active_colony);
        described.colony = sim::ColonySetup{sim::ColonyId{record_.active_colony}, world_.species,
            own_seed == record_.colony_seeds.end() ? world_.site.seed : own_seed->second,
            {world_.nest_site.x, world_.nest_site.y}, true};
        described.biome = world_.site.biome;
        described.map_size = map_size_of(world_.playable_width, world_.playable_height);
        described.mode = sim::WorldMode::Sandbox;
        record_.setup = std::move(described);
    }
    record_.setup->rivals.push_back(
        sim::ColonySetup{sim::ColonyId{id}, world_.species, seed, {*x, sim::kNestRow}, introduce});
    std::stable_sort(record_.setup->rivals.begin(), record_.setup->rivals.end(),
        [](const sim::ColonySetup& a, const sim::ColonySetup& b) { return a.id < b.id; });

    metrics_.step_counter = core::sat_add(metrics_.step_counter, std::uint64_t{1});
    protocol::SharedFrame frame = build_frame({}, nullptr, nullptr);
    rebuild_observer_history(*frame);
    publisher_->publish(std::move(frame));

    for (ColonyRecordView& row : colonies()) {
        if (row.id == id) return std::move(row);
    }
    return std::unexpected(refusal(ColonyErrorKind::RecordMissing));
}

std::expected<ColonyRecordView, ColonyError> NativeRunner::switch_colony(std::uint32_t id) {
    forget_state_hash();
    const auto row_of = [this](std::uint32_t k) -> std::expected<ColonyRecordView, ColonyError> {
        for (ColonyRecordView& row : colonies()) {
            if (row.id == k) return std::move(row);
        }
        return std::unexpected(refusal(ColonyErrorKind::RecordMissing));
    };
    if (id == record_.active_colony) return row_of(id);
    if (!session_) return std::unexpected(refusal(ColonyErrorKind::SharedSessionRequired));

    // The session parks the outgoing world and answers the incoming one, or gives the outgoing
    // one back for an id it does not hold.
    bool unknown = false;
    lend_active_world("switch_colony", [&](sim::World outgoing) {
        auto incoming = session_->switch_active(std::move(outgoing), sim::ColonyId{id});
        if (incoming) return std::move(*incoming);
        unknown = true;
        return std::move(incoming.error());
    });
    if (unknown) return std::unexpected(ColonyError{ColonyErrorKind::UnknownColony, id, {}});

    const std::uint32_t parked_id = record_.active_colony;
    record_.history = park_and_restore(
        record_.parked_histories, parked_id, std::move(record_.history), id, [] { return ColonyHistory{}; });
    record_.ledger = park_and_restore(record_.parked_ledgers, parked_id, std::move(record_.ledger), id,
        [] { return causality::CausalLedger{kRunnerLedgerCapacity}; });
    record_.ledger_complete = park_and_restore(
        record_.parked_ledger_complete, parked_id, record_.ledger_complete, id, [] { return true; });
    // A colony never audited starts at its newest event: what happened before the switch
    // was never observed here.
    record_.event_cursor = park_and_restore(record_.parked_event_cursors, parked_id, record_.event_cursor, id,
        [this] { return world_.events.empty() ? std::uint64_t{0} : world_.events.back().key; });
    record_.active_colony = id;
    // The outgoing world keeps its pending commands parked; only the active world's verdicts are told.
    commands_.awaiting_world.clear();

    if (record_.setup) {
        if (record_.setup->colony.id.value == id) {
            record_.founder_lineage.reset();
            record_.introduced = false;
        } else {
            const auto rival = std::find_if(record_.setup->rivals.begin(), record_.setup->rivals.end(),
                [id](const sim::ColonySetup& r) { return r.id.value == id; });
            if (rival == record_.setup->rivals.end() || rival->established) {
                record_.founder_lineage.reset();
                record_.introduced = true;
            } else {
                record_.founder_lineage = world_.queen.lineage;
                record_.introduced = false;
            }
        }
    }
    overlay_ = protocol::OverlayField::None;
    republish();
    return row_of(id);
}

std::vector<ColonyRecordView> NativeRunner::colonies() const {
    if (!session_) {
        return {ColonyRecordView{colony_label(record_.active_colony), record_.founder_lineage,
            world_.site.seed, record_.active_colony, tile_pos(world_.nest_site), population_of(world_), true,
            record_.introduced}};
    }
    std::vector<ColonyRecordView> rows;
    for (const sim::ColonyId colony_id : session_->colony_ids(sim::ColonyId{record_.active_colony})) {
        const std::uint32_t id = colony_id.value;
        const bool is_active = id == record_.active_colony;
        const sim::Colony* parked = nullptr;
        if (!is_active) {
            const auto it = std::find_if(session_->parked.begin(), session_->parked.end(),
                [id](const sim::Colony& c) { return c.colony_id.value == id; });
            if (it != session_->parked.end()) parked = &*it;
        }
        ColonyRecordView row;
        row.label = colony_label(id);
        const auto own_seed = record_.colony_seeds.find(id);
        row.seed = own_seed == record_.colony_seeds.end() ? world_.site.seed : own_seed->second;
        row.id = id;
        row.active = is_active;
        if (is_active) {
            row.nest = tile_pos(world_.nest_site);
            row.population = population_of(world_);
        } else if (parked != nullptr) {
            row.nest = tile_pos(parked->nest_site);
            row.population = population_of(*parked);
        } else {
            row.nest = tile_pos(world_.nest_site);
            row.population = 0;
        }

        if (!record_.setup) {
            row.introduced = is_active ? record_.introduced : true;
            row.founder_lineage = is_active ? record_.founder_lineage : std::nullopt;
        } else if (record_.setup->colony.id.value == id) {
            row.introduced = false;
        } else {
            const auto rival = std::find_if(record_.setup->rivals.begin(), record_.setup->rivals.end(),
                [id](const sim::ColonySetup& r) { return r.id.value == id; });
            if (rival == record_.setup->rivals.end() || rival->established) {
                row.introduced = true;
            } else if (is_active) {
                row.founder_lineage = world_.queen.lineage;
            } else if (parked != nullptr) {
                row.founder_lineage = parked->queen.lineage;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zorvane::app::runner
