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
#include <type_traits>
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

// Walks one encoded record in the order of visit_fields(CausalRecord), so that a member added to
// the record is met here where the decoder meets it. Members that hold no allocation are read
// into `shown`, each related entity is handed to `each_related`, and the rest are stepped over
// with the decoder's checks. `go_on(member)`, called after each member is read, may end the
// walk early; the members after it are then left as they were.
template <class EachRelated, class GoOn>
[[nodiscard]] core::Decoded<void> walk_record(
    core::Reader& r, CausalRecord& shown, EachRelated&& each_related, GoOn&& go_on) {
    core::Decoded<void> status{};
    bool walking = true;
    visit_fields(shown, [&](auto& member) {
        if (!status || !walking) return;
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::same_as<M, std::vector<EntityRef>>) {
            const auto count = r.read_count();
            if (!count) {
                status = std::unexpected(count.error());
                return;
            }
            for (std::uint64_t i = 0; i < *count; ++i) {
                const auto e = core::read_as<EntityRef>(r);
                if (!e) {
                    status = std::unexpected(e.error());
                    return;
                }
                each_related(*e);
            }
        } else if constexpr (std::is_trivially_copyable_v<M>) {
            status = core::read(r, member);
        } else {
            status = core::skip<M>(r);
        }
        if (status) walking = go_on(std::as_const(member));
    });
    return status;
}

// Whether `member` is that member of the record, whatever their types.
template <class A, class B>
[[nodiscard]] bool same_member(const A& member, const B& of_record) {
    return static_cast<const void*>(&member) == static_cast<const void*>(&of_record);
}

// Reads one record at the cursor; its related entities replace the content of `related`.
[[nodiscard]] core::Decoded<SkimmedRecord> skim_record(core::Reader& r, std::vector<EntityRef>& related);

// Whether an unfiltered why may answer with a record of this origin and outcome: the
// operator's, the simulation's and migrated records, about what an observer sees.
[[nodiscard]] bool observer_record(AuditOrigin origin, Outcome outcome);

}  // namespace zorvane::causality
