#pragma once
// Test helpers of the durable save: writers of the envelope layouts older builds wrote, a
// container around any body, and a watch on the largest allocation and the most memory held.
//   auto body = save_test::old_body(5, parts);  auto bytes = save_test::container_of(body);
// Test code only. The writers spell every layout out field by field, apart from the reader's
// layout table, so that a slip in either shows; native_save_test.cpp defines the watch.
#include "app/persistence/legacy_causal_ledger.hpp"
#include "app/persistence/native_save.hpp"
#include "app/runner/chart_history.hpp"
#include "app/runner/dormant_colony.hpp"
#include "replay/replay_log.hpp"
#include "causality/ledger.hpp"
#include "sim/world/setup.hpp"
#include "core/byte_stream.hpp"
#include "core/encoding.hpp"
#include "core/testing/allocation_watch.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::app::persistence::save_test {

using Bytes = std::vector<std::uint8_t>;

// Everything any layout ever stored, in the forms it stored them.
struct OldEnvelope {
    std::uint64_t saved_at_ms = 0;
    Bytes world_save;
    Bytes notebook;
    std::optional<replay::ReplayLog> replay_log;
    causality::CausalLedger ledger;                                       // schemas 7 and 8
    bool ledger_native = false;                                           // schema 8
    LegacyCausalLedgerV6 legacy_ledger;                                   // schemas 2 to 6
    std::map<std::uint32_t, causality::CausalLedger> parked_ledgers;      // schemas 7 and 8
    std::map<std::uint32_t, bool> parked_native;                          // schema 8
    std::map<std::uint32_t, LegacyCausalLedgerV6> legacy_parked_ledgers;  // schema 6
    std::map<std::uint32_t, std::uint64_t> parked_last_audited;           // schemas 6 to 8
    std::uint32_t active_colony = 0;                                      // schemas 3 to 8
    std::optional<std::uint32_t> founder_lineage;
    bool introduced = false;
    std::uint32_t next_colony = 0;
    std::map<std::uint32_t, runner::DormantColony> dormant;
    std::optional<Bytes> session;          // schemas 4 to 8
    std::optional<sim::WorldSetup> setup;  // schemas 5 to 8
};

inline void write_bytes(core::Writer& w, std::span<const std::uint8_t> b) {
    w.write_count(b.size());
    w.write_raw(b);
}

inline void write_ledger(core::Writer& w, const causality::CausalLedger& ledger) {
    core::VectorByteStream sink;
    if (!ledger.serialize(sink)) return;
    w.write_raw(sink.bytes());
}

template <class V, class Write>
void write_map(core::Writer& w, const std::map<std::uint32_t, V>& m, Write write_value) {
    w.write_count(m.size());
    for (const auto& [key, value] : m) {
        w.write_u32(key);
        write_value(w, value);
    }
}

// The body an older build wrote in envelope schema `schema` (1 to 8), or the unversioned
// layout for 0; `stored_schema` replaces the number written in front when given.
inline Bytes old_body(int schema, const OldEnvelope& e, std::optional<std::uint16_t> stored_schema = {}) {
    const auto plain = [](core::Writer& w, const auto& v) { core::write(w, v); };
    core::Writer w;
    if (schema == 0) {
        write_bytes(w, e.world_save);
        write_bytes(w, e.notebook);
        return std::move(w).take();
    }
    w.write_u16(stored_schema.value_or(static_cast<std::uint16_t>(schema)));
    w.write_u64(e.saved_at_ms);
    write_bytes(w, e.world_save);
    write_bytes(w, e.notebook);
    if (schema == 1) return std::move(w).take();
    if (schema == 8) core::write(w, e.replay_log);
    if (schema >= 7) {
        write_ledger(w, e.ledger);
    } else {
        core::write(w, e.legacy_ledger);
    }
    if (schema == 8) w.write_bool(e.ledger_native);
    if (schema >= 7) write_map(w, e.parked_ledgers, write_ledger);
    if (schema == 6) write_map(w, e.legacy_parked_ledgers, plain);
    if (schema == 8) write_map(w, e.parked_native, plain);
    if (schema >= 6) write_map(w, e.parked_last_audited, plain);
    if (schema == 2) return std::move(w).take();
    w.write_u32(e.active_colony);
    core::write(w, e.founder_lineage);
    w.write_bool(e.introduced);
    w.write_u32(e.next_colony);
    write_map(w, e.dormant, plain);
    if (schema == 3) return std::move(w).take();
    w.write_optional_tag(e.session.has_value());
    if (e.session) write_bytes(w, *e.session);
    if (schema == 4) return std::move(w).take();
    core::write(w, e.setup);
    return std::move(w).take();
}

// A container around `body` (zlib at level 3), declaring `declared` decoded bytes when given,
// else the body's length.
inline Bytes container_of(std::span<const std::uint8_t> body, std::optional<std::uint64_t> declared = {},
    std::uint32_t version = kContainerVersion) {
    uLongf bound = compressBound(static_cast<uLong>(body.size()));
    Bytes out(kContainerHeaderBytes + bound);
    if (compress2(out.data() + kContainerHeaderBytes, &bound, body.data(), static_cast<uLong>(body.size()),
            3) != Z_OK) {
        return {};
    }
    out.resize(kContainerHeaderBytes + bound);
    const std::uint64_t length = declared.value_or(body.size());
    for (std::size_t i = 0; i < 4; ++i) out[i] = kContainerMagic[i];
    for (std::size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(version >> (8 * i));
    for (std::size_t i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

// A container declaring `declared` bytes whose zlib stream holds `zeros` zero bytes, compressed as
// it goes: a decompression bomb of any size without its zeros ever held whole.
inline Bytes zero_bomb(std::uint64_t declared, std::uint64_t zeros) {
    Bytes out(kContainerHeaderBytes);
    for (std::size_t i = 0; i < 4; ++i) out[i] = kContainerMagic[i];
    for (std::size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(kContainerVersion >> (8 * i));
    for (std::size_t i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
    z_stream s{};
    if (deflateInit(&s, 9) != Z_OK) return {};
    const Bytes chunk(std::size_t{1} << 20, 0);
    Bytes room(std::size_t{1} << 16);
    for (std::uint64_t left = zeros;;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        left -= n;
        s.next_in = const_cast<Bytef*>(chunk.data());
        s.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            s.next_out = room.data();
            s.avail_out = static_cast<uInt>(room.size());
            rc = deflate(&s, flush);
            out.insert(out.end(), room.data(), room.data() + (room.size() - s.avail_out));
        } while (s.avail_out == 0);
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&s);
    return out;
}

using core::largest_allocation;
using core::most_bytes_held;
using core::watch_allocations;

}  // namespace zorvane::app::persistence::save_test
