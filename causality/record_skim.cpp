/*
 * Reads one encoded causal record in place via walk_record, gathering its related entities and
 * routing members, and returns them with the span of bytes the walk consumed; also decides which
 * records an unfiltered why may answer.
 */
#include "causality/record_skim.hpp"

#include <utility>

namespace zorvane::causality {

bool observer_record(AuditOrigin origin, Outcome outcome) {
    const bool observer_origin = origin == AuditOrigin::Operator || origin == AuditOrigin::Simulation ||
                                 origin == AuditOrigin::Migrated;
    return observer_origin && !is_internal(outcome);
}

core::Decoded<SkimmedRecord> skim_record(core::Reader& r, std::vector<EntityRef>& related) {
    related.clear();
    // The start offset bounds the returned span to exactly this record's bytes.
    const std::size_t start = r.position();
    CausalRecord shown;
    // go_on always returns true, so every member is read and checked, and failures match the full
    // decoder.
    const auto walked = walk_record(
        r, shown, [&related](const EntityRef& e) { related.push_back(e); }, [](const auto&) { return true; });
    if (!walked) return std::unexpected(walked.error());
    return SkimmedRecord{shown.id, shown.tick, shown.subject, shown.outcome, shown.origin, shown.retention,
        r.input().subspan(start, r.position() - start)};
}

}  // namespace zorvane::causality
