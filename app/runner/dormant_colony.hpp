#pragma once
// A colony the runner keeps aside, opaque: it is carried from a loaded save into the next
// save unchanged and never created, read or changed in between.
//   core::write(w, dormant);  auto back = core::read_as<DormantColony>(r);
// The colony record stays as the bytes it was read as; nothing decodes it.
#include "core/encoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::app::runner {

struct DormantColony {
    std::uint32_t colony_id = 0;
    std::uint64_t seed = 0;
    std::string label;
    std::optional<std::uint32_t> founder_lineage;
    bool introduced = false;
    std::vector<std::uint8_t> colony_record;  // the colony's encoded record, as saved
    friend bool operator==(const DormantColony&, const DormantColony&) = default;
};

// The fields in member order; the record as a count and its bytes. Reading takes the record's
// bytes in one piece and only when that many are left.
void write_value(core::Writer& w, const DormantColony& colony);
[[nodiscard]] core::Decoded<void> read_value(core::Reader& r, DormantColony& colony);

}  // namespace zorvane::app::runner
