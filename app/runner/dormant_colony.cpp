/*
 * Encodes and decodes a DormantColony with core's writer and reader: the fields in member order,
 * then the record as a count followed by its raw bytes. Reading fills a fresh value and assigns it
 * to the target only after every part has read, so a failed read leaves the target unchanged.
 */
#include "app/runner/dormant_colony.hpp"

#include <utility>

namespace zorvane::app::runner {

void write_value(core::Writer& w, const DormantColony& colony) {
    // A structured binding must name every member, so adding one to DormantColony stops
    // compilation until it is written here.
    const auto& [colony_id, seed, label, founder_lineage, introduced, colony_record] =
        colony;  // a new member stops the build here
    core::write(w, colony_id);
    core::write(w, seed);
    core::write(w, label);
    core::write(w, founder_lineage);
    core::write(w, introduced);
    w.write_count(colony_record.size());
    w.write_raw(colony_record);
}

core::Decoded<void> read_value(core::Reader& r, DormantColony& colony) {
    DormantColony fresh;
    auto& [colony_id, seed, label, founder_lineage, introduced, colony_record] = fresh;
    if (auto st = core::read(r, colony_id); !st) return st;
    if (auto st = core::read(r, seed); !st) return st;
    if (auto st = core::read(r, label); !st) return st;
    if (auto st = core::read(r, founder_lineage); !st) return st;
    if (auto st = core::read(r, introduced); !st) return st;
    const auto length = r.read_count();
    if (!length) return std::unexpected(length.error());
    // Checking the count against the bytes left before reading turns an oversized count into
    // UnexpectedEnd without casting or allocating it.
    if (*length > r.remaining())
        return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
    const auto bytes = r.read_raw(static_cast<std::size_t>(*length));
    if (!bytes) return std::unexpected(bytes.error());
    colony_record.assign(bytes->begin(), bytes->end());
    colony = std::move(fresh);
    return {};
}

}  // namespace zorvane::app::runner
