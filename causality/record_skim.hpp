#pragma once
// One encoded causal record read in place: checked as the full decoder checks it, but only the
// members that route, index and search it are taken out, so that a loaded ledger files most of
// its records as the bytes they came in.
//   std::vector<EntityRef> related;  auto r = skim_record(reader, related);  // r->bytes: the record
// The same bytes give the same verdict as core::read_as<CausalRecord>, the same error included.
#include "causality/causal_record.hpp"
#include "core/encoding.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::causality {

struct SkimmedRecord {
    CausalId id;
    std::uint64_t tick = 0;
    EntityRef subject;
    Outcome outcome = Outcome::Action;
    AuditOrigin origin = AuditOrigin::Operator;
    RetentionClass retention = RetentionClass::Durable;
    std::span<const std::uint8_t> bytes;  // the whole encoding, in the reader's input
};

// Reads one record at the cursor; its related entities replace the content of `related`.
[[nodiscard]] core::Decoded<SkimmedRecord> skim_record(core::Reader& r, std::vector<EntityRef>& related);

// Whether an unfiltered why may answer with a record of this origin and outcome: the
// operator's, the simulation's and migrated records, about what an observer sees.
[[nodiscard]] bool observer_record(AuditOrigin origin, Outcome outcome);

}  // namespace zorvane::causality
