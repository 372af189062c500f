// The runner's state hash: the hash the answers and the tests compare runs by, taken once per
// published frame.
#include "app/runner/native_runner.hpp"
#include "core/fatal.hpp"

#include <cstdint>
#include <optional>

namespace zorvane::app::runner {

std::uint64_t NativeRunner::state_hash() const {
    const auto fresh = [this] {
        return session_ ? session_->state_hash_with_active(world_) : world_.state_hash();
    };
    const std::uint64_t revision = metrics_.step_counter;
    if (const std::optional<std::uint64_t> kept = state_hash_memo_.at(revision)) {
#ifndef NDEBUG
        // A change that neither published a frame nor forgot the hash would answer stale here.
        if (*kept != fresh()) core::fatal("state hash kept past a change of state");
#endif
        return *kept;
    }
    const std::uint64_t hash = fresh();
    state_hash_memo_.keep(revision, hash);
    return hash;
}

}  // namespace zorvane::app::runner
