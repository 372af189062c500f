#pragma once
// The archived causal history a runner's record keeps across all its colonies' ledgers, oldest
// first: what a long life drops to stay within its window, and what a save too long for its slot
// leaves out.
//   keep_history_window(record);  // after a step: the oldest blocks leave past the window
// History leaves as whole archive blocks, each ledger a run of its oldest; why and explain then
// answer for those records as for any record no longer retained.
#include "app/runner/runner_record.hpp"
#include "causality/ledger.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::app::runner {

// Compressed bytes of archived history a runner keeps in memory, all colonies together.
inline constexpr std::uint64_t kHistoryWindowBytes = std::uint64_t{256} << 20;

// One archive block of one of a record's ledgers.
struct HistoryBlock {
    std::uint64_t reached = 0;  // the latest tick of this block and every older one of its ledger
    std::uint32_t colony = 0;
    bool active = false;    // the active colony's ledger, else a parked one
    std::size_t index = 0;  // place in its ledger's archive
    std::uint64_t compressed = 0;
    std::uint64_t raw = 0;
    std::uint64_t records = 0;
};

// Every archive block of the record's ledgers in the order history leaves: by the latest tick
// reached, then colony, then place, so that each ledger always gives up a run of its oldest.
[[nodiscard]] std::vector<HistoryBlock> history_oldest_first(const RunnerRecord& record);

// Compressed bytes of every ledger's archive together.
[[nodiscard]] std::uint64_t archived_history_bytes(const RunnerRecord& record);

// Drops the oldest archive blocks of the record's ledgers until the rest take at most
// `window` compressed bytes.
void keep_history_window(RunnerRecord& record, std::uint64_t window = kHistoryWindowBytes);

}  // namespace zorvane::app::runner
