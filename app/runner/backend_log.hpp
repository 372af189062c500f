#pragma once
// The runner's in-memory log of backend operations (saves, loads, rebuilt spare worlds), kept
// beside their causal records for diagnostics.
//   runner.record_backend_event("backend.save.requested", stage, severity, fields);
// Written only, by record_backend_event: nothing reads or saves it. It holds the newest
// kBackendLogCapacity entries and counts the ones it dropped.
#include "causality/causal_record.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zorvane::app::runner {

// A backend operation as the in-memory backend log keeps it (never read or saved).
struct BackendLogProjection {
    std::string code;
    std::vector<causality::AuditField> fields;
    std::uint64_t tick = 0;
    causality::AuditSeverity severity = causality::AuditSeverity::Information;
    causality::AuditStage stage = causality::AuditStage::Completed;
};
inline constexpr std::size_t kBackendLogCapacity = 2'048;

struct BackendLog {
    std::deque<BackendLogProjection> backend_log;
    std::uint64_t backend_log_dropped = 0;  // saturating
};

}  // namespace zorvane::app::runner
