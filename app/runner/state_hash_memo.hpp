#pragma once
// The whole site's state hash as last taken, kept with the revision of the frame it was taken
// at, so that answers read while nothing changes hash the state once, not once each.
//   if (auto h = memo.at(metrics.step_counter)) return *h;  memo.keep(metrics.step_counter, fresh);
// Every publication moves the revision on. The runner keeps what the hash summarises private,
// so only its own operations change it, and each that does so without publishing a frame calls
// forget(): no other code can leave the next answer reading a stale hash.
#include <cstdint>
#include <limits>
#include <optional>

namespace zorvane::app::runner {

class StateHashMemo {
public:
    // The hash kept for `revision`, if one is.
    [[nodiscard]] std::optional<std::uint64_t> at(std::uint64_t revision) const {
        if (!kept_ || kept_revision_ != revision) return std::nullopt;
        return kept_;
    }
    // The revision counter saturates: at its last value it no longer tells states apart, so
    // nothing is kept for it.
    void keep(std::uint64_t revision, std::uint64_t hash) {
        if (revision == std::numeric_limits<std::uint64_t>::max()) return;
        kept_revision_ = revision;
        kept_ = hash;
    }
    void forget() { kept_.reset(); }

private:
    std::uint64_t kept_revision_ = 0;
    std::optional<std::uint64_t> kept_;
};

}  // namespace zorvane::app::runner
