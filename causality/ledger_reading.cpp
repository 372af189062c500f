// The ledger's reading side: the merged reader over all four stores, lookup by
// id, and the why and explain questions.
#include "causality/ledger.hpp"
#include "causality/record_skim.hpp"

#include <algorithm>
#include <concepts>
#include <optional>
#include <span>
#include <utility>

namespace zorvane::causality {

namespace {

// The merged reader's sources, in the order that breaks ties between equal ids.
enum class Source : std::uint8_t { DurableSide = 0, Diagnostic = 1, Frame = 2 };

// A source's next record: an archived one is known by its id until it is handed out.
struct Candidate {
    CausalId id;
    Source source = Source::DurableSide;
    const CausalRecord* ring_record = nullptr;  // null for an archived record
};

// Origins an unfiltered why answers from: the operator, the simulation and
// migrated records, not the backend or the unassigned producers.
bool observer_origin(std::uint64_t origin) {
    return origin == static_cast<std::uint64_t>(AuditOrigin::Operator) ||
           origin == static_cast<std::uint64_t>(AuditOrigin::Simulation) ||
           origin == static_cast<std::uint64_t>(AuditOrigin::Migrated);
}

bool outcome_wanted(std::uint64_t outcome, const WhyQuery& q) {
    if (q.outcome_filter != kNoOutcomeFilter) return outcome == q.outcome_filter;
    return outcome < enum_variant_count(Outcome{}) && !is_internal(static_cast<Outcome>(outcome));
}

bool matches(const CausalRecord& r, const WhyQuery& q) {
    const bool names_subject =
        r.subject == q.subject || std::find(r.related.begin(), r.related.end(), q.subject) != r.related.end();
    if (!names_subject || r.tick > q.tick) return false;
    if (!outcome_wanted(static_cast<std::uint64_t>(r.outcome), q)) return false;
    return q.outcome_filter != kNoOutcomeFilter || observer_origin(static_cast<std::uint64_t>(r.origin));
}

// The why rules judged on a record read member by member, each as soon as the members it
// reads have been met, in whatever order the record's walker meets them.
class WhyVerdict {
public:
    WhyVerdict(const WhyQuery& q, const CausalRecord& shown)
        : q_(q), shown_(shown), origin_counts_(q.outcome_filter == kNoOutcomeFilter) {}

    // A member the rules read was just read: whether the walk should go on, that is whether
    // the record is neither ruled out nor known to pass every rule.
    template <class Member>
    [[nodiscard]] bool met(const Member& member) {
        // Members of other types are none of these: they cost nothing, whatever their place.
        if constexpr (std::same_as<Member, decltype(shown_.tick)>) {
            if (same_member(member, shown_.tick)) return judge_with(tick_read_);
        }
        if constexpr (std::same_as<Member, decltype(shown_.subject)>) {
            if (same_member(member, shown_.subject)) return judge_with(subject_read_);
        }
        if constexpr (std::same_as<Member, decltype(shown_.outcome)>) {
            if (same_member(member, shown_.outcome)) return judge_with(outcome_read_);
        }
        if constexpr (std::same_as<Member, decltype(shown_.related)>) {
            if (same_member(member, shown_.related)) return judge_with(related_read_);
        }
        if constexpr (std::same_as<Member, decltype(shown_.origin)>) {
            if (same_member(member, shown_.origin)) return judge_with(origin_read_);
        }
        return true;  // no rule reads it: nothing new to judge
    }
    void related(const EntityRef& e) { named_as_related_ = named_as_related_ || e == q_.subject; }
    [[nodiscard]] bool ruled_out() const { return ruled_out_; }

private:
    bool judge_with(bool& read) {
        read = true;
        return judge();
    }

    bool judge() {
        // A filtered query takes any origin.
        const bool named = (subject_read_ && shown_.subject == q_.subject) || named_as_related_;
        const bool named_known = named || (subject_read_ && related_read_);
        ruled_out_ =
            (tick_read_ && shown_.tick > q_.tick) ||
            (outcome_read_ && !outcome_wanted(static_cast<std::uint64_t>(shown_.outcome), q_)) ||
            (named_known && !named) ||
            (origin_counts_ && origin_read_ && !observer_origin(static_cast<std::uint64_t>(shown_.origin)));
        const bool all_known =
            tick_read_ && outcome_read_ && named_known && (origin_read_ || !origin_counts_);
        return !ruled_out_ && !all_known;
    }

    const WhyQuery& q_;
    const CausalRecord& shown_;
    bool origin_counts_;
    bool tick_read_ = false;
    bool subject_read_ = false;
    bool outcome_read_ = false;
    bool related_read_ = false;
    bool origin_read_ = false;
    bool named_as_related_ = false;
    bool ruled_out_ = false;
};

// Reads just enough of an archived record, still encoded, to rule it out of a
// why query without decoding it; true when it may match. Bytes it cannot follow
// count as a possible match, so the full decode meets them and reports them.
bool might_match(std::span<const std::uint8_t> encoded, const void* context) {
    const WhyQuery& q = *static_cast<const WhyQuery*>(context);
    core::Reader r(encoded);
    CausalRecord shown;
    WhyVerdict verdict(q, shown);
    const auto walked = walk_record(
        r, shown, [&](const EntityRef& e) { verdict.related(e); },
        [&](const auto& member) { return verdict.met(member); });
    return !walked || !verdict.ruled_out();
}

bool block_may_match(const ArchivedBlock& block, const void* context) {
    const WhyQuery& q = *static_cast<const WhyQuery*>(context);
    return block.names.may_answer(q.subject, q.outcome_filter);
}

// The first record of a ring with this id, by binary search; in a ring whose ids
// are out of order it may miss, never loops.
const CausalRecord* find_in_ring(const std::deque<CausalRecord>& ring, CausalId id) {
    const auto it = std::lower_bound(
        ring.begin(), ring.end(), id, [](const CausalRecord& r, CausalId x) { return r.id < x; });
    if (it == ring.end() || it->id != id) return nullptr;
    return &*it;
}

}  // namespace

CausalRecords::CausalRecords(const CausalLedger& ledger)
    : ledger_(&ledger),
      archive_back_(ledger.archive_.archived),
      durable_{0, ledger.durable_ring().size()},
      diagnostic_{0, ledger.diagnostic_.size()},
      frame_{0, ledger.frame_.size()} {}

CausalId CausalRecords::archive_candidate(ArchiveEnd& end, const ArchiveEnd& other, std::uint64_t index) {
    if (!end.held) {
        const ArchivedRecords& archive = ledger_->archive_;
        // Both ends in one block share its inflated bytes.
        const std::size_t block = archive.block_of(index);
        if (other.cache.inflated && other.cache.block == block) end.cache = other.cache;
        end.held_bytes = archive.encoded(index, end.cache);
        end.held_id = archived_id(end.held_bytes);
        end.held = true;
    }
    return end.held_id;
}

const CausalRecord* CausalRecords::hand_out_archived(ArchiveEnd& end) {
    end.out = decode_archived(end.held_bytes);
    end.held = false;
    return &end.out;
}

const CausalRecord* CausalRecords::next() {
    std::optional<Candidate> best;
    if (archive_front_ < archive_back_) {
        best = Candidate{archive_candidate(front_, back_, archive_front_)};
    } else if (!durable_.empty()) {
        const CausalRecord* r = &ledger_->durable_[durable_.front];
        best = Candidate{r->id, Source::DurableSide, r};
    }
    const auto consider = [&](const std::deque<CausalRecord>& ring, const Range& range, Source source) {
        if (range.empty()) return;
        const CausalRecord* r = &ring[range.front];
        if (!best || r->id < best->id) best = Candidate{r->id, source, r};
    };
    consider(ledger_->diagnostic_, diagnostic_, Source::Diagnostic);
    consider(ledger_->frame_, frame_, Source::Frame);
    if (!best) return nullptr;
    switch (best->source) {
        case Source::DurableSide:
            if (best->ring_record == nullptr) {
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
    return best->ring_record;
}

const CausalRecord* CausalRecords::next_back_skimming(const Skimmer& skimmer) {
    for (;;) {
        std::optional<Candidate> best;
        if (!durable_.empty()) {
            const CausalRecord* r = &ledger_->durable_[durable_.back - 1];
            best = Candidate{r->id, Source::DurableSide, r};
        } else if (archive_front_ < archive_back_) {
            const ArchivedRecords& archive = ledger_->archive_;
            const std::size_t block = archive.block_of(archive_back_ - 1);
            if (skimmer.block != nullptr && block != back_block_kept_) {
                if (!skimmer.block(archive.blocks[block], skimmer.context)) {
                    // Nothing the caller wants: the block's records go unread, uninflated.
                    const std::uint64_t start = block == 0 ? 0 : archive.blocks[block - 1].cumulative;
                    archive_back_ = std::max(archive_front_, start);
                    back_.held = false;
                    continue;
                }
                back_block_kept_ = block;
            }
            best = Candidate{archive_candidate(back_, front_, archive_back_ - 1)};
        }
        const auto consider = [&](const std::deque<CausalRecord>& ring, const Range& range, Source source) {
            if (range.empty()) return;
            const CausalRecord* r = &ring[range.back - 1];
            if (!best || r->id >= best->id) best = Candidate{r->id, source, r};
        };
        consider(ledger_->diagnostic_, diagnostic_, Source::Diagnostic);
        consider(ledger_->frame_, frame_, Source::Frame);
        if (!best) return nullptr;
        switch (best->source) {
            case Source::DurableSide:
                if (best->ring_record == nullptr) {
                    --archive_back_;
                    if (skimmer.record != nullptr && !skimmer.record(back_.held_bytes, skimmer.context)) {
                        back_.held = false;
                        continue;
                    }
                    return hand_out_archived(back_);
                }
                --durable_.back;
                break;
            case Source::Diagnostic:
                --diagnostic_.back;
                break;
            case Source::Frame:
                --frame_.back;
                break;
        }
        return best->ring_record;
    }
}

CausalRecords CausalLedger::records() const { return CausalRecords(*this); }

WhyAnswer CausalLedger::why(const WhyQuery& query) const {
    // Every retained record that names an entity has a latest entry for it.
    if (!latest_.contains(query.subject)) return std::unexpected(WhyNotFound{query.subject, query.tick});
    CausalRecords reader = records();
    const CausalRecords::Skimmer skimmer{might_match, block_may_match, &query};
    while (const CausalRecord* r = reader.next_back_skimming(skimmer)) {
        if (matches(*r, query)) return *r;
    }
    return std::unexpected(WhyNotFound{query.subject, query.tick});
}

std::optional<CausalRecord> CausalLedger::find_with(CausalId id, BlockCache& cache) const {
    if (auto archived = archive_.find(id, cache)) return archived;
    for (const std::deque<CausalRecord>* ring :
        {&durable_ring(), &std::as_const(diagnostic_), &std::as_const(frame_)}) {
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

CausalTree CausalLedger::explain_step(
    CausalId id, std::uint32_t depth, std::vector<CausalId>& path, ExplainBudget& budget) const {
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
