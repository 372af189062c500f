/*
 * Encodes a transport command as its variant index followed by the chosen form's members. Decoding
 * reads that index and hands off to one of a compile-time table of per-form reader functions.
 * Replay scenario setups travel as a count followed by raw bytes.
 */
#include "protocol/command_records.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <utility>

namespace zorvane::protocol {

namespace {

using Form = TransportCommand::Form;
using FormReader = core::Decoded<void> (*)(core::Reader&, Form&);

template <std::size_t I>
core::Decoded<void> read_form(core::Reader& r, Form& out) {
    std::variant_alternative_t<I, Form> value{};
    if (auto st = core::read(r, value); !st) return st;
    out.emplace<I>(std::move(value));
    return {};
}

template <std::size_t... I>
constexpr std::array<FormReader, sizeof...(I)> make_form_readers(std::index_sequence<I...>) {
    return {&read_form<I>...};
}

// One reader per tag, in tag order.
constexpr auto kFormReaders = make_form_readers(std::make_index_sequence<kTransportCommandForms>{});

}  // namespace

void write_value(core::Writer& w, const TransportCommand::ReplayScenario& c) {
    w.write_count(c.setup.size());
    w.write_raw(c.setup);
}

core::Decoded<void> read_value(core::Reader& r, TransportCommand::ReplayScenario& c) {
    const auto length = r.read_count();
    if (!length) return std::unexpected(length.error());
    // A length past the input fails here, before anything is allocated for it.
    if (*length > r.remaining())
        return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
    const auto bytes = r.read_raw(static_cast<std::size_t>(*length));
    if (!bytes) return std::unexpected(bytes.error());
    c.setup.assign(bytes->begin(), bytes->end());
    return {};
}

void write_value(core::Writer& w, const TransportCommand& c) {
    w.write_enum_index(c.tag());
    std::visit([&w](const auto& form) { core::write(w, form); }, c.form);
}

core::Decoded<void> read_value(core::Reader& r, TransportCommand& c) {
    // The bound is the number of forms, so any tag that passes is a valid index into kFormReaders;
    // 19 or more fails here.
    const auto tag = r.read_enum_index(static_cast<std::uint32_t>(kTransportCommandForms));
    if (!tag) return std::unexpected(tag.error());
    return kFormReaders[*tag](r, c.form);
}

}  // namespace zorvane::protocol
