// The runner's state hash: the hash the answers and the tests compare runs by.
#include "app/runner/native_runner.hpp"

namespace zorvane::app::runner {

std::uint64_t NativeRunner::state_hash() const {
    return session ? session->state_hash_with_active(world) : world.state_hash();
}

}  // namespace zorvane::app::runner
