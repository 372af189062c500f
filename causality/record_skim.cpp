#include "causality/record_skim.hpp"

#include <utility>

namespace zorvane::causality {

namespace {

// Each step reads what the full decoder reads at that point, through the same reader calls.
struct Skim {
    core::Reader& r;
    core::DecodeError error{};
    bool ok = true;

    template <class T>
    T take(core::Decoded<T> v) {
        if (!ok) return T{};
        if (!v) {
            ok = false;
            error = v.error();
            return T{};
        }
        return std::move(*v);
    }
    std::uint64_t u64() { return ok ? take(r.read_u64()) : 0; }
    std::uint32_t index(std::uint32_t count) { return ok ? take(r.read_enum_index(count)) : 0; }
    void f32() {
        if (ok) (void)take(r.read_f32());
    }
    void f64() {
        if (ok) (void)take(r.read_f64());
    }
    void text() {
        if (ok) (void)take(r.read_text_bytes());
    }
    bool tag() { return ok ? take(r.read_optional_tag()) : false; }
    EntityRef entity() {
        const auto kind = static_cast<EntityKind>(index(enum_variant_count(EntityKind{})));
        const std::uint64_t id = u64();
        return {kind, id};
    }
};

}  // namespace

bool observer_record(AuditOrigin origin, Outcome outcome) {
    const bool observer_origin = origin == AuditOrigin::Operator || origin == AuditOrigin::Simulation ||
                                 origin == AuditOrigin::Migrated;
    return observer_origin && !is_internal(outcome);
}

core::Decoded<SkimmedRecord> skim_record(core::Reader& r, std::vector<EntityRef>& related) {
    related.clear();
    const std::size_t start = r.position();
    const std::span<const std::uint8_t> input = r.input();
    Skim s{r};
    SkimmedRecord out;
    out.id = CausalId{s.u64()};
    out.tick = s.u64();
    out.subject = s.entity();
    out.outcome = static_cast<Outcome>(s.index(enum_variant_count(Outcome{})));
    const std::uint64_t factors = s.u64();
    for (std::uint64_t i = 0; s.ok && i < factors; ++i) {
        s.text();
        s.f32();
        if (s.tag()) s.f32();
        s.f32();
    }
    const std::uint64_t causes = s.u64();
    for (std::uint64_t i = 0; s.ok && i < causes; ++i) (void)s.u64();
    s.f32();
    const std::uint64_t related_count = s.u64();
    for (std::uint64_t i = 0; s.ok && i < related_count; ++i) {
        const EntityRef e = s.entity();
        if (s.ok) related.push_back(e);
    }
    const std::uint64_t components = s.u64();
    for (std::uint64_t i = 0; s.ok && i < components; ++i) {
        if (s.index(std::variant_size_v<AuditComponent>) == 0)
            (void)s.u64();
        else
            s.text();
    }
    out.origin = static_cast<AuditOrigin>(s.index(enum_variant_count(AuditOrigin{})));
    (void)s.index(enum_variant_count(AuditStage{}));
    (void)s.index(enum_variant_count(AuditSeverity{}));
    out.retention = static_cast<RetentionClass>(s.index(enum_variant_count(RetentionClass{})));
    s.text();
    const std::uint64_t fields = s.u64();
    for (std::uint64_t i = 0; s.ok && i < fields; ++i) {
        s.text();
        switch (s.index(std::variant_size_v<decltype(AuditValue::value)>)) {
            case 0:
                if (s.ok) (void)s.take(r.read_bool());
                break;
            case 1:
            case 2:
                (void)s.u64();
                break;
            case 3:
                s.f64();
                break;
            default:
                s.text();
                break;
        }
    }
    if (s.tag()) (void)s.u64();
    if (!s.ok) return std::unexpected(s.error);
    out.bytes = input.subspan(start, r.position() - start);
    return out;
}

}  // namespace zorvane::causality
