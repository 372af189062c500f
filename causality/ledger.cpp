/*
 * Turns audit drafts into numbered causal records and keeps the ledger's stores and its
 * latest-per-entity map in step as records arrive, leave and are reloaded. record_audit checks and
 * normalises a draft, takes the next id and files the record by retention class. Frame and
 * diagnostic records go into capacity-bounded rings, where each eviction repairs the latest map.
 * Durable records go into the durable ring, or are appended as bytes to a ring a load left
 * undecoded. compact_durable moves the oldest durable records into archive blocks, either from
 * decoded records or straight from those bytes, and durable_ring decodes the bytes on first read.
 * restore_runtime_rings and drop_oldest_history rebuild or prune the latest map after bulk
 * changes.
 */
#include "causality/ledger.hpp"

#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace zorvane::causality {

namespace {

// Factors kept per record after sorting; the lightest beyond this are dropped.
constexpr std::size_t kMaxFactors = 16;
// Below this many elements a stable sort runs in place, without the temporary
// buffer std::stable_sort asks for.
constexpr std::size_t kInPlaceSortLimit = 32;

// IEEE 754 totalOrder as a signed integer: a positive NaN above +inf, +0 above
// -0, a negative NaN below -inf.
constexpr std::int32_t total_order_key(float x) {
    const auto bits = std::bit_cast<std::int32_t>(x);
    // A negative float has the sign bit set, so its bits read as a negative int; XOR with the int
    // maximum flips every other bit, reversing the order among negatives. Example: -0.0f reads as
    // the int minimum and becomes -1, just below +0.0f's 0.
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

// Heavier first; equal weights by key bytes, a prefix first.
bool factor_before(const Factor& a, const Factor& b) {
    const std::int32_t wa = total_order_key(a.weight);
    const std::int32_t wb = total_order_key(b.weight);
    // A heavier weight has a larger key, so a positive NaN weight sorts before every number.
    if (wa != wb) return wa > wb;
    return a.key < b.key;
}

// For short vectors this is an insertion sort by rotation, with no allocation. It is stable
// because an element moves left only past elements that are strictly after it.
template <class T, class Less>
void stable_sort_small(std::vector<T>& v, Less less) {
    if (v.size() > kInPlaceSortLimit) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    // Example with < as less: [3,1,2] becomes [1,3,2] at i=1, then 2 stops before 1, giving
    // [1,2,3] at i=2.
    for (std::size_t i = 1; i < v.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && less(v[i], v[j - 1])) --j;
        // Rotating [j, i] by one puts v[i] at j and shifts the rest right, keeping their order.
        if (j != i)
            std::rotate(v.begin() + static_cast<std::ptrdiff_t>(j),
                v.begin() + static_cast<std::ptrdiff_t>(i), v.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

void normalise_factors(std::vector<Factor>& factors) {
    if (factors.size() >= 2) stable_sort_small(factors, factor_before);
    // Truncating only after sorting keeps the 16 heaviest; equal weights with equal keys keep
    // their draft order.
    if (factors.size() > kMaxFactors) factors.resize(kMaxFactors);
}

void normalise_related(std::vector<EntityRef>& related, const EntityRef& subject) {
    // The subject is removed first so it never also appears as related; sorting then groups equal
    // references so unique drops repeats.
    std::erase(related, subject);
    std::sort(related.begin(), related.end(), entity_less);
    related.erase(std::unique(related.begin(), related.end()), related.end());
}

void normalise_components(std::vector<AuditComponent>& components) {
    if (components.size() < 2) return;
    struct Keyed {
        std::string text;
        AuditComponent component;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(components.size());
    for (AuditComponent& c : components) {
        // Each component's sort key is its debug text, computed once here before the component is
        // moved from.
        std::string text = debug_text(c);
        keyed.push_back({std::move(text), std::move(c)});
    }
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.text < b.text; });
    components.clear();
    for (Keyed& k : keyed) {
        // After sorting, only a component equal to its kept neighbour is dropped; the first of a
        // run stays.
        if (!components.empty() && components.back() == k.component) continue;
        components.push_back(std::move(k.component));
    }
}

template <class E>
bool known(E e) {
    return static_cast<std::uint32_t>(e) < enum_variant_count(e);
}

void require_known_enumerations(const AuditDraft& d) {
    bool ok = known(d.outcome) && known(d.origin) && known(d.stage) && known(d.severity) &&
              known(d.retention) && known(d.subject.kind);
    // Related kinds are checked here, before normalise_related removes or reorders any of them.
    for (const EntityRef& e : d.related) ok = ok && known(e.kind);
    if (!ok) core::fatal("an audit draft must hold valid enumeration values");
}

void repair_texts(AuditDraft& d) {
    replace_invalid_utf8(d.code);
    for (Factor& f : d.factors) replace_invalid_utf8(f.key);
    for (AuditComponent& c : d.components) {
        std::visit(
            [](auto& payload) {
                if constexpr (!std::same_as<std::decay_t<decltype(payload)>, CommandComponent>) {
                    replace_invalid_utf8(payload.name);
                }
            },
            c);
    }
    for (AuditField& f : d.fields) {
        replace_invalid_utf8(f.name);
        // Only string-valued fields carry text to repair.
        if (auto* text = std::get_if<std::string>(&f.value.value)) replace_invalid_utf8(*text);
    }
}

bool names(const CausalRecord& r, const EntityRef& e) {
    return r.subject == e || std::find(r.related.begin(), r.related.end(), e) != r.related.end();
}

}  // namespace

// With a capacity of 0, a diagnostic record would be evicted as soon as it is filed, yet
// record_audit reads diagnostic_.back() right after filing.
CausalLedger::CausalLedger(std::uint64_t diagnostic_capacity)
    : diagnostic_capacity_(diagnostic_capacity == 0 ? 1 : diagnostic_capacity) {}

CausalId CausalLedger::record_audit(AuditDraft draft) {
    require_known_enumerations(draft);
    // Texts are repaired before normalising, so factor keys and component texts are sorted and
    // compared in their repaired form.
    repair_texts(draft);
    normalise_factors(draft.factors);
    normalise_related(draft.related, draft.subject);
    normalise_components(draft.components);

    const CausalId id = next_id_;
    // The add saturates: at the top of the range the counter stays where it is.
    next_id_.value = core::sat_add(next_id_.value, std::uint64_t{1});

    // NaN fails both tests and stays NaN.
    if (draft.confidence < 0.0f)
        draft.confidence = 0.0f;
    else if (draft.confidence > 1.0f)
        draft.confidence = 1.0f;

    CausalRecord record = record_from_draft(std::move(draft), id);
    const auto name_latest = [&](const CausalRecord& filed) {
        // Every entity the record names now points at this id, overwriting older entries.
        latest_[filed.subject] = id;
        for (const EntityRef& e : filed.related) latest_[e] = id;
    };
    switch (record.retention) {
        case RetentionClass::Frame:
            file_in_ring(frame_, std::move(record), frame_capacity_, frame_evictions_, RetentionClass::Frame);
            // Removing from the front of a deque leaves references to the rest intact, so the
            // record just filed is still the newest of its ring.
            name_latest(frame_.back());
            break;
        case RetentionClass::Diagnostic:
            file_in_ring(diagnostic_, std::move(record), diagnostic_capacity_, diagnostic_evictions_,
                RetentionClass::Diagnostic);
            name_latest(diagnostic_.back());
            break;
        case RetentionClass::Durable:
            // Named here, before the record is moved into durable_ below.
            name_latest(record);
            if (undecoded_) {
                // A ring still in the bytes it was loaded in takes the new record as bytes too: the
                // load's own audit records, and a session's first steps, leave it undecoded.
                core::Writer encoded;
                encode_retained(encoded, record);
                undecoded_->bytes.insert(
                    undecoded_->bytes.end(), encoded.bytes().begin(), encoded.bytes().end());
                // ends holds cumulative offsets: 100 bytes plus an encoding of 40 pushes 140.
                undecoded_->ends.push_back(undecoded_->bytes.size());
            } else {
                durable_.push_back(std::move(record));
            }
            // Runs after every durable filing, so filing never leaves the ring past
            // kDurableRingLimit.
            compact_durable();
            break;
    }
    return id;
}

void CausalLedger::file_in_ring(std::deque<CausalRecord>& ring, CausalRecord&& record, std::uint64_t capacity,
    std::uint64_t& evictions, RetentionClass ring_class) {
    ring.push_back(std::move(record));
    // One push passes the capacity by at most one, so one eviction restores it.
    if (ring.size() <= capacity) return;
    // Kept as a copy, since the repair reads a ring that no longer holds it. The repair must
    // follow the eviction so its backward scan cannot find the evicted record.
    const CausalRecord evicted = take_oldest_over_capacity(ring, ring_class);
    evictions = core::sat_add(evictions, std::uint64_t{1});
    repair_latest_after_eviction(evicted);
}

std::optional<CausalId> CausalLedger::latest(const EntityRef& entity) const {
    const auto it = latest_.find(entity);
    if (it == latest_.end()) return std::nullopt;
    return it->second;
}

void CausalLedger::repair_latest_after_eviction(const CausalRecord& evicted) {
    if (latest_.empty()) return;
    // Only entries that pointed at the evicted id change. Each walks all retained stores newest
    // first for the next record naming the entity, decoding archived ones on the way, and erases
    // the entry when none does.
    const auto repair = [&](const EntityRef& entity) {
        const auto it = latest_.find(entity);
        if (it == latest_.end() || it->second != evicted.id) return;
        CausalRecords reader = records();
        while (const CausalRecord* r = reader.next_back()) {
            if (names(*r, entity)) {
                it->second = r->id;
                return;
            }
        }
        latest_.erase(it);
    };
    repair(evicted.subject);
    for (const EntityRef& e : evicted.related) repair(e);
}

const std::deque<CausalRecord>& CausalLedger::durable_ring() const {
    if (!undecoded_) return durable_;
    // The bytes are taken and the optional reset before decoding, so ring_size and later calls use
    // durable_.
    const UndecodedRing ring = std::move(*undecoded_);
    undecoded_.reset();
    std::size_t start = 0;
    // Each record spans from the previous end: ends {40, 90} give [0, 40) and [40, 90).
    for (const std::size_t end : ring.ends) {
        auto record = core::decode<CausalRecord>(std::span(ring.bytes).subspan(start, end - start));
        // Reading the save checked every record as this decoder does.
        if (!record) core::fatal("a causal record checked on loading must decode");
        durable_.push_back(std::move(*record));
        start = end;
    }
    return durable_;
}

void CausalLedger::compact_durable() {
    if (ring_size() <= kDurableRingLimit) return;
    if (undecoded_) {
        archive_undecoded();
        return;
    }
    // Keeps the newest kDurableRingKeep: with 8193 records, 4097 leave.
    const std::size_t leaving = durable_.size() - kDurableRingKeep;
    std::vector<EncodedBlock> blocks;
    core::Writer block;
    BlockScanBuilder scan(false);
    // The moved-from writer and builder are replaced so the next block starts empty.
    const auto close_block = [&] {
        blocks.push_back({std::move(block).take(), std::move(scan).build()});
        block = core::Writer{};
        scan = BlockScanBuilder(false);
    };
    for (std::size_t i = 0; i < leaving; ++i) {
        const CausalRecord& r = durable_[i];
        encode_retained(block, r);
        (void)block_offset(block.bytes().size());
        scan.add(r.id, r.tick, r.subject, r.outcome, r.origin, r.retention, r.related);
        if (scan.records() == kArchiveBlockRecords) close_block();
    }
    // A final partial block is closed too.
    if (scan.records() != 0) close_block();
    archive_.push_encoded(std::move(blocks));
    // Erased only after encoding, since the loop reads these records by reference.
    durable_.erase(durable_.begin(), durable_.begin() + static_cast<std::ptrdiff_t>(leaving));
}

void CausalLedger::archive_undecoded() {
    // The oldest records go to the archive as the bytes they are, and the rest stay bytes: a
    // ring nothing has read since the load is never decoded to be archived (its bytes are the
    // records' encodings, which archiving would make again).
    UndecodedRing& ring = *undecoded_;
    const std::size_t leaving = ring.ends.size() - kDurableRingKeep;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::size_t start = 0;
    for (std::size_t first = 0; first < leaving; first += kArchiveBlockRecords) {
        // Each block ends where its last record ends, the final one at record leaving-1, so every
        // block but perhaps the last holds kArchiveBlockRecords records.
        const std::size_t end = ring.ends[std::min(first + kArchiveBlockRecords, leaving) - 1];
        blocks.emplace_back(ring.bytes.begin() + static_cast<std::ptrdiff_t>(start),
            ring.bytes.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    archive_.push_blocks(std::move(blocks));
    ring.bytes.erase(ring.bytes.begin(), ring.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    ring.ends.erase(ring.ends.begin(), ring.ends.begin() + static_cast<std::ptrdiff_t>(leaving));
    // The remaining ends are shifted to stay offsets from the new front: start 500 turns {620,
    // 700} into {120, 200}.
    for (std::size_t& end : ring.ends) end -= start;
}

void CausalLedger::restore_runtime_rings() {
    (void)durable_ring();
    std::deque<CausalRecord> incoming = std::move(durable_);
    // A moved-from deque is cleared before reuse.
    durable_.clear();
    for (CausalRecord& r : incoming) {
        switch (r.retention) {
            case RetentionClass::Durable:
                durable_.push_back(std::move(r));
                break;
            case RetentionClass::Diagnostic:
                diagnostic_.push_back(std::move(r));
                break;
            case RetentionClass::Frame:
                frame_.push_back(std::move(r));
                break;
        }
    }
    incoming.clear();
    // Trimming drops the oldest, as filing would have. The latest map is not repaired here because
    // rebuild_latest follows.
    while (diagnostic_.size() > diagnostic_capacity_) {
        diagnostic_.pop_front();
        diagnostic_evictions_ = core::sat_add(diagnostic_evictions_, std::uint64_t{1});
    }
    while (frame_.size() > frame_capacity_) {
        frame_.pop_front();
        frame_evictions_ = core::sat_add(frame_evictions_, std::uint64_t{1});
    }
    compact_durable();
    // Runs last, since it reads every store as compaction left it.
    rebuild_latest();
}

void CausalLedger::rebuild_latest() {
    latest_.clear();
    CausalRecords reader = records();
    // Walks forward in id order, so later records overwrite earlier ones and each entity ends at
    // its newest id.
    while (const CausalRecord* r = reader.next()) {
        latest_[r->subject] = r->id;
        for (const EntityRef& e : r->related) latest_[e] = r->id;
    }
}

void CausalLedger::drop_oldest_history(std::size_t count) {
    // Clamped to the number of blocks; zero leaves everything as it was.
    count = std::min(count, archive_.blocks.size());
    if (count == 0) return;
    CausalId dropped_highest{0};
    for (std::size_t b = 0; b < count; ++b)
        dropped_highest = std::max(dropped_highest, archive_.blocks[b].highest_id);
    const std::uint64_t before = archive_.archived;
    archive_.drop_oldest(count);
    // Counts the records the archive lost, read from its own counter.
    history_dropped_ = core::sat_add(history_dropped_, before - archive_.archived);

    // When every record kept is newer than every record dropped, an entry that points at a
    // dropped record names an entity no kept record names; otherwise the map is made anew.
    bool newer = true;
    // Checks every kept archive block and ring record, decoding the durable ring if needed.
    for (const ArchivedBlock& b : archive_.blocks) newer = newer && b.lowest_id > dropped_highest;
    for (const std::deque<CausalRecord>* ring :
        {&durable_ring(), &std::as_const(diagnostic_), &std::as_const(frame_)}) {
        for (const CausalRecord& r : *ring) newer = newer && r.id > dropped_highest;
    }
    if (!newer) {
        rebuild_latest();
        return;
    }
    // Every kept id exceeds dropped_highest, so an entry at or below it can only point at a
    // dropped record.
    std::erase_if(latest_, [&](const auto& entry) { return entry.second <= dropped_highest; });
}

CausalLedger CausalLedger::from_migrated_records(
    std::uint64_t diagnostic_capacity, CausalId next_id, std::vector<CausalRecord> records) {
    CausalId computed{1};
    if (!records.empty()) {
        std::uint64_t largest = 0;
        for (const CausalRecord& r : records) largest = std::max(largest, r.id.value);
        // One past the largest given id, saturating; next_id_ takes the larger of this and
        // next_id. Example: ids {3, 7} with next_id 5 give 8.
        computed.value = core::sat_add(largest, std::uint64_t{1});
    }
    CausalLedger ledger(diagnostic_capacity);
    ledger.next_id_ = std::max(next_id, computed);
    for (CausalRecord& r : records) {
        // A converted record that could not be written out would make the next
        // save unreadable; the converter builds them from decoded, checked values.
        if (!is_encodable(r)) core::fatal("a validated causal record must encode into its compact archive");
        // Every record enters durable_ first; restore_runtime_rings then moves each into the ring
        // for its retention class.
        ledger.durable_.push_back(std::move(r));
    }
    ledger.restore_runtime_rings();
    return ledger;
}

}  // namespace zorvane::causality
