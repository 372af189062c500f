/*
 * Lists every archive block of the active and parked ledgers in the order history leaves, sums
 * their compressed bytes, and trims the ledgers to a byte window. keep_history_window walks that
 * list, subtracting each block's bytes until the total fits. It then drops from each ledger as
 * many leading blocks as it passed of that ledger.
 */
#include "app/runner/history_window.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace zorvane::app::runner {

std::vector<HistoryBlock> history_oldest_first(const RunnerRecord& record) {
    std::vector<HistoryBlock> order;
    const auto add = [&](const causality::CausalLedger& ledger, std::uint32_t colony, bool active) {
        // A running maximum, so a block's key is never below an older block's in the same ledger:
        // last ticks 50, 40, 60 become reached values of 50, 50, 60.
        std::uint64_t reached = 0;
        const auto& blocks = ledger.archive().blocks;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            reached = std::max(reached, blocks[i].last_tick);
            order.push_back({reached, colony, active, i, blocks[i].compressed.size(), blocks[i].raw_len,
                blocks[i].records});
        }
    };
    add(record.ledger, record.active_colony, true);
    for (const auto& [colony, ledger] : record.parked_ledgers) add(ledger, colony, false);
    // The tie-breaks make the order total, and equal reached values within one ledger fall back to
    // index, so each ledger is passed as a prefix of its archive.
    std::sort(order.begin(), order.end(), [](const HistoryBlock& a, const HistoryBlock& b) {
        return std::tie(a.reached, a.colony, a.active, a.index) <
               std::tie(b.reached, b.colony, b.active, b.index);
    });
    return order;
}

std::uint64_t archived_history_bytes(const RunnerRecord& record) {
    std::uint64_t total = record.ledger.archive().compressed;
    for (const auto& [colony, ledger] : record.parked_ledgers) total += ledger.archive().compressed;
    return total;
}

void keep_history_window(RunnerRecord& record, std::uint64_t window) {
    std::uint64_t total = archived_history_bytes(record);
    // Nothing is dropped when the history already fits, including when it equals the window
    // exactly.
    if (total <= window) return;
    // Blocks to drop from the front of each ledger, the active one under no colony key.
    std::optional<std::size_t> active;
    std::map<std::uint32_t, std::size_t> parked;
    for (const HistoryBlock& b : history_oldest_first(record)) {
        if (total <= window) break;
        // Because each ledger's blocks come in index order, the last index + 1 recorded is the
        // count of its oldest blocks to drop; a window of 0 drops every block.
        total -= b.compressed;
        if (b.active)
            active = b.index + 1;
        else
            parked[b.colony] = b.index + 1;
    }
    if (active) record.ledger.drop_oldest_history(*active);
    // at() cannot miss here, since every colony key came from parked_ledgers itself.
    for (const auto& [colony, count] : parked) record.parked_ledgers.at(colony).drop_oldest_history(count);
}

}  // namespace zorvane::app::runner
