// The ledger's reading side: the merged reader over all four stores, lookup by
// id, and the why and explain questions.
#include "causality/ledger.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::causality {

namespace {

enum class Source : std::uint8_t { DurableSide = 0, Diagnostic = 1, Frame = 2 };

bool matches(const CausalRecord& r, const WhyQuery& q) {
    const bool names_subject =
        r.subject == q.subject || std::find(r.related.begin(), r.related.end(), q.subject) != r.related.end();
    if (!names_subject || r.tick > q.tick) return false;
    if (q.outcome_filter != kNoOutcomeFilter) return static_cast<std::uint8_t>(r.outcome) == q.outcome_filter;
    const bool observer_origin = r.origin == AuditOrigin::Operator || r.origin == AuditOrigin::Simulation ||
                                 r.origin == AuditOrigin::Migrated;
    return observer_origin && !is_internal(r.outcome);
}

// The first record of a ring with this id, by binary search; in a ring whose ids
// are out of order it may miss, never loops.
const CausalRecord* find_in_ring(const std::deque<CausalRecord>& ring, CausalId id) {
    const auto it = std::lower_bound(ring.begin(), ring.end(), id,
                                     [](const CausalRecord& r, CausalId x) { return r.id < x; });
    if (it == ring.end() || it->id != id) return nullptr;
    return &*it;
}

}  // namespace

CausalRecords::CausalRecords(const CausalLedger& ledger)
    : ledger_(&ledger),
      archive_back_(ledger.archive_.archived),
      durable_{0, ledger.durable_.size()},
      diagnostic_{0, ledger.diagnostic_.size()},
      frame_{0, ledger.frame_.size()} {}

const CausalRecord* CausalRecords::archive_candidate(ArchiveEnd& end, const ArchiveEnd& other,
                                                     std::uint64_t index) {
    if (!end.held) {
        const ArchivedRecords& archive = ledger_->archive_;
        const std::size_t block = archive.block_of(index);
        // Both ends in one block share its inflated bytes.
        if (other.cache.bytes && other.cache.block == block) end.cache = other.cache;
        end.held = archive.record(index, end.cache);
    }
    return &*end.held;
}

const CausalRecord* CausalRecords::hand_out_archived(ArchiveEnd& end) {
    end.out = std::move(*end.held);
    end.held.reset();
    return &end.out;
}

const CausalRecord* CausalRecords::next() {
    const CausalRecord* best = nullptr;
    Source from = Source::DurableSide;
    if (archive_front_ < archive_back_) {
        best = archive_candidate(front_, back_, archive_front_);
    } else if (!durable_.empty()) {
        best = &ledger_->durable_[durable_.front];
    }
    const auto consider = [&](const std::deque<CausalRecord>& ring, const Range& range, Source source) {
        if (range.empty()) return;
        const CausalRecord* candidate = &ring[range.front];
        if (best == nullptr || candidate->id < best->id) {
            best = candidate;
            from = source;
        }
    };
    consider(ledger_->diagnostic_, diagnostic_, Source::Diagnostic);
    consider(ledger_->frame_, frame_, Source::Frame);
    if (best == nullptr) return nullptr;
    switch (from) {
        case Source::DurableSide:
            if (archive_front_ < archive_back_) {
                ++archive_front_;
                return hand_out_archived(front_);
            }
            ++durable_.front;
            break;
        case Source::Diagnostic:
            ++diagnostic_.front;
            break;
        case Source::Frame:
            ++frame_.front;
            break;
    }
    return best;
}

const CausalRecord* CausalRecords::next_back() {
    const CausalRecord* best = nullptr;
    Source from = Source::DurableSide;
    if (!durable_.empty()) {
        best = &ledger_->durable_[durable_.back - 1];
    } else if (archive_front_ < archive_back_) {
        best = archive_candidate(back_, front_, archive_back_ - 1);
    }
    const auto consider = [&](const std::deque<CausalRecord>& ring, const Range& range, Source source) {
        if (range.empty()) return;
        const CausalRecord* candidate = &ring[range.back - 1];
        if (best == nullptr || candidate->id >= best->id) {
            best = candidate;
            from = source;
        }
    };
    consider(ledger_->diagnostic_, diagnostic_, Source::Diagnostic);
    consider(ledger_->frame_, frame_, Source::Frame);
    if (best == nullptr) return nullptr;
    switch (from) {
        case Source::DurableSide:
            if (!durable_.empty()) {
                --durable_.back;
                break;
            }
            --archive_back_;
            return hand_out_archived(back_);
        case Source::Diagnostic:
            --diagnostic_.back;
            break;
        case Source::Frame:
            --frame_.back;
            break;
    }
    return best;
}

CausalRecords CausalLedger::records() const { return CausalRecords(*this); }

WhyAnswer CausalLedger::why(const WhyQuery& query) const {
    CausalRecords reader = records();
    while (const CausalRecord* r = reader.next_back()) {
        if (matches(*r, query)) return *r;
    }
    return std::unexpected(WhyNotFound{query.subject, query.tick});
}

std::optional<CausalRecord> CausalLedger::find_with(CausalId id, BlockCache& cache) const {
    if (auto archived = archive_.find(id, cache)) return archived;
    for (const auto* ring : {&durable_, &diagnostic_, &frame_}) {
        if (const CausalRecord* r = find_in_ring(*ring, id)) return *r;
    }
    return std::nullopt;
}

std::optional<CausalRecord> CausalLedger::find(CausalId id) const {
    BlockCache cache;
    return find_with(id, cache);
}

struct CausalLedger::ExplainBudget {
    std::size_t lookups_left = kExplainNodeBudget;
    BlockCache cache;
};

CausalTree CausalLedger::explain_step(CausalId id, std::uint32_t depth, std::vector<CausalId>& path,
                                      ExplainBudget& budget) const {
    if (depth == 0 || std::find(path.begin(), path.end(), id) != path.end()) return CausalTree::truncated(id);
    if (budget.lookups_left == 0) return CausalTree::truncated(id);
    --budget.lookups_left;
    std::optional<CausalRecord> record = find_with(id, budget.cache);
    if (!record) return CausalTree::missing(id);
    CausalTree tree{CausalTree::Kind::Node, id, std::make_unique<CausalRecord>(std::move(*record)), {}};
    const std::vector<CausalId>& causes = tree.record->causes;
    tree.children.reserve(causes.size());
    path.push_back(id);
    for (const CausalId cause : causes) tree.children.push_back(explain_step(cause, depth - 1, path, budget));
    path.pop_back();
    return tree;
}

CausalTree CausalLedger::explain_inner(CausalId id, std::uint32_t depth, std::vector<CausalId>& path) const {
    ExplainBudget budget;
    return explain_step(id, depth, path, budget);
}

CausalTree CausalLedger::explain(CausalId id, std::uint32_t depth) const {
    std::vector<CausalId> path;
    return explain_inner(id, depth, path);
}

}  // namespace zorvane::causality
