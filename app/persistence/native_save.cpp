#include "app/persistence/native_save.hpp"

#include "app/persistence/decoded_limit_writer.hpp"
#include "app/persistence/native_save_layouts.hpp"
#include "app/persistence/seam_index.hpp"
#include "core/byte_stream.hpp"
#include "core/fatal.hpp"
#include "core/little_endian.hpp"
#include "core/saturating.hpp"
#include "core/type_traits.hpp"
#include "core/zlib_block.hpp"

#include <algorithm>
#include <concepts>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::app::persistence {
namespace {

// The compressor's own seams, between which a reader inflates runs on separate cores; each
// costs the stream a few bytes and the history before it.
constexpr std::uint64_t kSeamEveryBytes = std::uint64_t{4} << 20;

static_assert(
    std::tuple_size_v<decltype(runner_saved_members(std::declval<const runner::RunnerRecord&>()))> ==
        std::tuple_size_v<decltype(envelope_runner_fields(std::declval<const NativeSaveEnvelope&>()))>,
    "every runner member a save carries pairs with one envelope field");

// ---- Writing ------------------------------------------------------------------------

template <class T>
concept WritesItself = requires(core::Writer& w, const T& v) {
    write_value(w, v);
};
template <class T>
concept ListsFields = requires(const T& v) {
    visit_fields(v, [](const auto&) {});
};

// Small values gather in a scratch buffer that goes to the sink whenever it fills; ledgers and
// large byte sequences go to the sink directly. After the sink's first refusal nothing more is
// written.
// Where a ledger stands in the body: told while writing, before anything of the ledger is.
using LedgerHook = std::function<bool(const causality::CausalLedger&, std::optional<std::uint32_t> colony)>;

class EnvelopeStream {
public:
    EnvelopeStream(core::ByteStream& sink, const LedgerHook& place) : sink_(sink), place_(place) {
        scratch_.reserve(kScratchBytes);
    }

    // Records that list their fields go field by field and sequences item by item, so that a
    // long one (a replay log of a million commands) never sits in the scratch buffer whole.
    // The bytes are those core::write gives.
    template <class T>
    void value(const T& v) {
        if constexpr (WritesItself<T>) {
            core::write(scratch_, v);
            flush_when_full();
        } else if constexpr (std::same_as<T, std::vector<std::uint8_t>>) {
            bytes(v);
        } else if constexpr (core::is_vector_v<T>) {
            scratch_.write_count(v.size());
            for (const auto& item : v) value(item);
        } else if constexpr (ListsFields<T>) {
            visit_fields(v, [&](const auto& field) { value(field); });
        } else {
            core::write(scratch_, v);
            flush_when_full();
        }
    }

    void bytes(std::span<const std::uint8_t> b) {
        scratch_.write_count(b.size());
        if (b.size() < kScratchBytes) {
            scratch_.write_raw(b);
            flush_when_full();
            return;
        }
        flush();
        forward(b);
    }

    // Only the place is written here: the one who is told writes what of the ledger it wants.
    void ledger(const causality::CausalLedger& ledger, std::optional<std::uint32_t> colony) {
        flush();
        if (ok_ && !place_(ledger, colony)) ok_ = false;
    }

    template <class V, class WriteValue>
    void map(const std::map<std::uint32_t, V>& m, WriteValue write_value) {
        scratch_.write_count(m.size());
        for (const auto& [key, v] : m) {
            scratch_.write_u32(key);
            write_value(*this, key, v);
            flush_when_full();
        }
    }

    void flush() {
        if (scratch_.bytes().empty()) return;
        forward(scratch_.bytes());
        scratch_ = core::Writer{};
        scratch_.reserve(kScratchBytes);
    }

    [[nodiscard]] bool ok() const { return ok_; }

private:
    static constexpr std::size_t kScratchBytes = std::size_t{64} << 10;

    void flush_when_full() {
        if (scratch_.bytes().size() >= kScratchBytes) flush();
    }
    void forward(std::span<const std::uint8_t> b) {
        if (ok_ && !sink_.write_all(b)) ok_ = false;
    }

    core::ByteStream& sink_;
    const LedgerHook& place_;
    core::Writer scratch_;
    bool ok_ = true;
};

// The replay log as the runner holds it (always there) or as an envelope does.
[[nodiscard]] const replay::ReplayLog* replay_of(const replay::ReplayLog& log) { return &log; }
[[nodiscard]] const replay::ReplayLog* replay_of(const std::optional<replay::ReplayLog>& log) {
    return log ? &*log : nullptr;
}

// `saved` holds the runner's members or an envelope's fields, in the pairing's order.
template <class Saved>
void write_field(EnvelopeStream& out, EnvelopeField field, const NativeSaveParts& parts, const Saved& saved) {
    const auto& [replay_log, causal_ledger, causal_ledger_native, parked_causal_ledgers, parked_ledger_native,
        parked_last_audited_event, active_colony_id, founder_lineage, introduced, next_colony_id,
        dormant_colonies, world_setup, colony_history, parked_colony_histories] = saved;
    const auto plain = [](EnvelopeStream& o, std::uint32_t, const auto& v) { o.value(v); };
    const auto parked_ledger = [](EnvelopeStream& o, std::uint32_t colony, const causality::CausalLedger& l) {
        o.ledger(l, colony);
    };
    switch (field) {
        case EnvelopeField::Schema:
            return out.value(static_cast<std::uint16_t>(kWrittenEnvelopeSchema));
        case EnvelopeField::SavedAtMs:
            return out.value(parts.saved_at_ms);
        case EnvelopeField::WorldSave:
            return out.bytes(parts.world_save);
        case EnvelopeField::Notebook:
            return out.bytes(parts.notebook);
        case EnvelopeField::ReplayLog: {
            const replay::ReplayLog* log = replay_of(replay_log);
            out.value(log != nullptr);
            if (log != nullptr) out.value(*log);
            return;
        }
        case EnvelopeField::CausalLedger:
            return out.ledger(causal_ledger, std::nullopt);
        case EnvelopeField::CausalLedgerNative:
            return out.value(causal_ledger_native);
        case EnvelopeField::ParkedCausalLedgers:
            return out.map(parked_causal_ledgers, parked_ledger);
        case EnvelopeField::ParkedLedgerNative:
            return out.map(parked_ledger_native, plain);
        case EnvelopeField::ParkedLastAuditedEvent:
            return out.map(parked_last_audited_event, plain);
        case EnvelopeField::ActiveColonyId:
            return out.value(active_colony_id);
        case EnvelopeField::FounderLineage:
            return out.value(founder_lineage);
        case EnvelopeField::Introduced:
            return out.value(introduced);
        case EnvelopeField::NextColonyId:
            return out.value(next_colony_id);
        case EnvelopeField::DormantColonies:
            return out.map(dormant_colonies, plain);
        case EnvelopeField::EcosystemSession:
            out.value(parts.ecosystem_session.has_value());
            if (parts.ecosystem_session) out.bytes(*parts.ecosystem_session);
            return;
        case EnvelopeField::WorldSetup:
            return out.value(world_setup);
        case EnvelopeField::ColonyHistory:
            return out.value(colony_history);
        case EnvelopeField::ParkedColonyHistories:
            return out.map(parked_colony_histories, plain);
        case EnvelopeField::LegacyCausalLedger:
        case EnvelopeField::LegacyParkedCausalLedgers:
            break;
    }
    core::fatal("the written envelope layout holds no legacy field");
}

// Every field of the newest layout into the sink; false at the sink's first refusal.
template <class Saved>
bool write_envelope(
    core::ByteStream& sink, const LedgerHook& place, const NativeSaveParts& parts, const Saved& saved) {
    EnvelopeStream out(sink, place);
    for (const EnvelopeField field : layout_of(kWrittenEnvelopeSchema).fields) {
        write_field(out, field, parts, saved);
        if (!out.ok()) break;
    }
    out.flush();
    return out.ok();
}

// Counts the bytes of a body, deflated segments by what they hold.
class BodyCounter final : public core::ByteStream {
public:
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
        count += bytes.size();
        return {};
    }
    [[nodiscard]] std::expected<void, std::string> write_segment(
        const core::DeflateSegment& segment) override {
        count += segment.raw_size;
        return {};
    }
    std::uint64_t count = 0;
};

// The blocks of a ledger that a cut leaves out.
[[nodiscard]] std::size_t left_out_of(const HistoryCut& cut, const std::optional<std::uint32_t>& colony) {
    return colony ? cut.parked_blocks(*colony) : cut.active;
}

[[nodiscard]] std::unexpected<std::string> buffer_full() {
    return std::unexpected(std::string("save could not be encoded: The serialize buffer is full"));
}

// ---- Reading ------------------------------------------------------------------------

[[nodiscard]] std::unexpected<core::DecodeError> at_end() {
    return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
}

// A count and that many bytes, viewed where they stand.
core::Decoded<void> read_bytes(core::Reader& r, std::span<const std::uint8_t>& out) {
    const auto length = r.read_count();
    if (!length) return std::unexpected(length.error());
    if (*length > r.remaining()) return at_end();
    const auto raw = r.read_raw(static_cast<std::size_t>(*length));
    if (!raw) return std::unexpected(raw.error());
    out = *raw;
    return {};
}

// `carried`: the runs of the stream the body was inflated from, which the ledgers take blocks from.
core::Decoded<void> read_ledger(
    core::Reader& r, causality::CausalLedger& out, std::span<const core::CarriedSegment> carried) {
    auto ledger = causality::CausalLedger::deserialize(r, carried);
    if (!ledger) return std::unexpected(ledger.error());
    out = std::move(*ledger);
    return {};
}

core::Decoded<void> read_plain(core::Reader& r, auto& out) { return core::read(r, out); }

// A count, then (key, value) pairs; a repeated key keeps the later value. Maps reserve nothing,
// and every pair takes input bytes, so a hostile count only runs the input out.
template <class V, class ReadValue>
core::Decoded<void> read_map(core::Reader& r, std::map<std::uint32_t, V>& out, ReadValue read_value) {
    const auto count = r.read_count();
    if (!count) return std::unexpected(count.error());
    std::map<std::uint32_t, V> fresh;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto key = r.read_u32();
        if (!key) return std::unexpected(key.error());
        V value{};
        if (auto st = read_value(r, value); !st) return st;
        fresh.insert_or_assign(*key, std::move(value));
    }
    out = std::move(fresh);
    return {};
}

core::Decoded<void> read_field(
    core::Reader& r, EnvelopeField field, EnvelopeAttempt& a, std::span<const core::CarriedSegment> carried) {
    NativeSaveEnvelope& e = a.envelope;
    const auto plain = [](core::Reader& in, auto& v) { return read_plain(in, v); };
    const auto ledger = [carried](core::Reader& in, causality::CausalLedger& l) {
        return read_ledger(in, l, carried);
    };
    switch (field) {
        case EnvelopeField::Schema:
            return core::read(r, e.schema);
        case EnvelopeField::SavedAtMs:
            return core::read(r, e.saved_at_ms);
        case EnvelopeField::WorldSave:
            return read_bytes(r, e.world_save);
        case EnvelopeField::Notebook:
            return read_bytes(r, e.notebook);
        case EnvelopeField::ReplayLog:
            return core::read(r, e.replay_log);
        case EnvelopeField::CausalLedger:
            return ledger(r, e.causal_ledger);
        case EnvelopeField::CausalLedgerNative:
            return core::read(r, e.causal_ledger_native);
        case EnvelopeField::ParkedCausalLedgers:
            return read_map(r, e.parked_causal_ledgers, ledger);
        case EnvelopeField::ParkedLedgerNative:
            return read_map(r, e.parked_ledger_native, plain);
        case EnvelopeField::ParkedLastAuditedEvent:
            return read_map(r, e.parked_last_audited_event, plain);
        case EnvelopeField::ActiveColonyId:
            return core::read(r, e.active_colony_id);
        case EnvelopeField::FounderLineage:
            return core::read(r, e.founder_lineage);
        case EnvelopeField::Introduced:
            return core::read(r, e.introduced);
        case EnvelopeField::NextColonyId:
            return core::read(r, e.next_colony_id);
        case EnvelopeField::DormantColonies:
            return read_map(r, e.dormant_colonies, plain);
        case EnvelopeField::EcosystemSession: {
            const auto present = r.read_optional_tag();
            if (!present) return std::unexpected(present.error());
            if (!*present) {
                e.ecosystem_session.reset();
                return {};
            }
            std::span<const std::uint8_t> record;
            if (auto st = read_bytes(r, record); !st) return st;
            e.ecosystem_session = record;
            return {};
        }
        case EnvelopeField::WorldSetup:
            return core::read(r, e.world_setup);
        case EnvelopeField::ColonyHistory:
            return core::read(r, e.colony_history);
        case EnvelopeField::ParkedColonyHistories:
            return read_map(r, e.parked_colony_histories, plain);
        case EnvelopeField::LegacyCausalLedger: {
            auto legacy = core::read_as<LegacyCausalLedgerV6>(r);
            if (!legacy) return std::unexpected(legacy.error());
            a.legacy_ledger = std::move(*legacy);
            return {};
        }
        case EnvelopeField::LegacyParkedCausalLedgers:
            return read_map(r, a.legacy_parked_ledgers, plain);
    }
    return std::unexpected(core::DecodeError{core::DecodeErrorKind::DecodingFailed});
}

}  // namespace

core::Decoded<EnvelopeAttempt> attempt_layout(std::span<const std::uint8_t> body,
    const EnvelopeLayout& layout, std::span<const core::CarriedSegment> carried) {
    core::Reader r(body);
    EnvelopeAttempt attempt;
    for (const EnvelopeField field : layout.fields) {
        if (auto st = read_field(r, field, attempt, carried); !st) return std::unexpected(st.error());
        attempt.present |= 1u << static_cast<unsigned>(field);
    }
    return attempt;
}

std::expected<NativeSaveEnvelope, std::string> decode_envelope_body(
    std::span<const std::uint8_t> body, std::span<const core::CarriedSegment> carried) {
    constexpr auto kNewest = static_cast<std::uint16_t>(kWrittenEnvelopeSchema);
    core::Reader probe(body);
    // Every versioned layout begins with the schema, and only the layout of that number (the
    // newest for anything newer) can accept the body; the bare layout is the last resort.
    if (const auto stored = probe.read_u16(); stored && *stored > 0) {
        const auto schema = static_cast<EnvelopeSchema>(std::min(*stored, kNewest));
        if (auto attempt = attempt_layout(body, layout_of(schema), carried)) {
            if (attempt->envelope.schema > kNewest) {
                return std::unexpected(
                    "unsupported native save schema " + std::to_string(attempt->envelope.schema));
            }
            return complete_envelope(std::move(*attempt));
        }
    }
    auto bare = attempt_layout(body, layout_of(EnvelopeSchema::Unversioned));
    if (!bare) return std::unexpected("invalid native save envelope: " + std::string(bare.error().text()));
    return complete_envelope(std::move(*bare));
}

NativeSaveParts parts_of(const NativeSaveEnvelope& e) {
    return {e.saved_at_ms, e.world_save, e.notebook, e.ecosystem_session, {}};
}

template <class Saved>
std::expected<CompressedSession, std::string> CompressedSession::compress_source(
    const NativeSaveParts& parts, const Saved& saved) {
    CompressedSession out;
    core::ZlibCompressor compressor(kContainerCompressionLevel, {}, kSeamEveryBytes);
    DecodedLimitWriter limit(compressor);
    // Each ledger stands between two seams, where its head and blocks go in later; a ledger
    // whose blocks go whole has its durable ring written now, the rest of it waits whole.
    const LedgerHook place = [&](const causality::CausalLedger& ledger, std::optional<std::uint32_t> colony) {
        if (!compressor.seam_here()) return false;
        out.ledgers_.push_back({&ledger, colony, compressor.seams().size() - 1});
        return !ledger.blocks_saved_whole() || ledger.serialize_ring(limit).has_value();
    };
    // Every refusal of the sink, the 1 GiB limit's above all, is the encoder's full buffer.
    if (!write_envelope(limit, place, parts, saved)) return buffer_full();
    auto stream = std::move(compressor).finish_at_seam();
    if (!stream) return std::unexpected("save compression failed: " + stream.error());
    out.stream_ = std::move(*stream);
    out.stream_raw_ = limit.count();
    return out;
}

std::expected<CompressedSession, std::string> CompressedSession::compress(
    const runner::RunnerRecord& record, const NativeSaveParts& parts) {
    return compress_source(parts, runner_saved_members(record));
}

std::expected<CompressedSession, std::string> CompressedSession::compress(
    const NativeSaveEnvelope& envelope) {
    return compress_source(parts_of(envelope), envelope_runner_fields(envelope));
}

std::uint64_t CompressedSession::body_bytes(const HistoryCut& cut) const {
    std::uint64_t total = stream_raw_;
    for (const LedgerSlot& place : ledgers_) {
        const causality::CausalLedger& ledger = *place.ledger;
        const auto& blocks = ledger.archive().blocks;
        const std::size_t left_out = std::min(left_out_of(cut, place.colony), blocks.size());
        if (!ledger.blocks_saved_whole()) {
            BodyCounter counter;
            (void)ledger.serialize(counter, left_out);
            total += counter.count;
            continue;
        }
        total += ledger.saved_head(left_out).size();
        for (std::size_t b = left_out; b < blocks.size(); ++b) total += blocks[b].raw_len;
    }
    return total;
}

std::expected<std::vector<std::uint8_t>, std::string> CompressedSession::container(
    const HistoryCut& cut) const {
    const std::uint64_t body = body_bytes(cut);
    if (body > kDecodedLimitBytes) return buffer_full();

    // The pieces in body order. Seams are listed where the stream as one compressor writes it
    // would have them: around archive blocks and every few mebibytes, not around a head.
    std::vector<core::JoinedSegment> pieces;
    std::vector<core::StoredSegment> heads;
    std::vector<std::vector<std::uint8_t>> packed;  // ledgers whose records interleave with the rings
    heads.reserve(ledgers_.size());
    packed.reserve(ledgers_.size());
    std::size_t next = 0;
    std::string failure;
    const auto put_ledgers_at = [&](std::size_t run) {
        for (; next < ledgers_.size() && ledgers_[next].runs_before == run; ++next) {
            const causality::CausalLedger& ledger = *ledgers_[next].ledger;
            const auto& blocks = ledger.archive().blocks;
            const std::size_t left_out = std::min(left_out_of(cut, ledgers_[next].colony), blocks.size());
            if (!ledger.blocks_saved_whole()) {
                core::VectorByteStream raw;
                (void)ledger.serialize(raw, left_out);
                auto block = core::compress_segment_block(raw.bytes(), kContainerCompressionLevel);
                if (!block) {
                    failure = "save compression failed: zlib refused a ledger";
                    continue;
                }
                packed.push_back(std::move(*block));
                pieces.push_back({core::segment_of(packed.back(), raw.bytes().size()), false});
                continue;
            }
            heads.push_back(core::stored_segment(ledger.saved_head(left_out)));
            pieces.push_back({heads.back().segment(), left_out < blocks.size()});
            for (std::size_t b = left_out; b < blocks.size(); ++b)
                pieces.push_back({blocks[b].segment(), true});
        }
    };
    const std::vector<core::DeflateSegment>& runs = stream_.runs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        put_ledgers_at(i);
        const bool ledger_follows = next < ledgers_.size() && ledgers_[next].runs_before == i + 1;
        pieces.push_back({runs[i], !ledger_follows && i + 1 < runs.size()});
    }
    put_ledgers_at(runs.size());
    if (!failure.empty()) return std::unexpected(std::move(failure));

    // The index: three counts and two steps for each seam, each at most ten bytes, and its tail.
    std::size_t seams = 1;
    for (const core::JoinedSegment& p : pieces) seams += p.seam_after ? 1 : 0;
    core::JoinedStream joined =
        core::join_segments(kContainerHeaderBytes, kContainerCompressionLevel, pieces, 30 + 20 * seams + 8);
    std::copy(kContainerMagic.begin(), kContainerMagic.end(), joined.bytes.begin());
    core::store_le(joined.bytes.data() + 4, kContainerVersion);
    core::store_le(joined.bytes.data() + 8, joined.raw_size);
    append_seam_index(joined.bytes, joined.seams, joined.bytes.size() - kContainerHeaderBytes);
    return std::move(joined.bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_native_save(
    const runner::RunnerRecord& record, const NativeSaveParts& parts) {
    auto session = CompressedSession::compress(record, parts);
    if (!session) return std::unexpected(std::move(session.error()));
    return session->container(parts.history_cut);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_native_save(const NativeSaveEnvelope& envelope) {
    auto session = CompressedSession::compress(envelope);
    if (!session) return std::unexpected(std::move(session.error()));
    return session->container({});
}

std::uint64_t declared_body_bytes(std::span<const std::uint8_t> bytes) {
    const bool container = bytes.size() >= kContainerHeaderBytes &&
                           std::equal(kContainerMagic.begin(), kContainerMagic.end(), bytes.begin());
    return container ? core::load_le<std::uint64_t>(bytes.data() + 8) : bytes.size();
}

std::expected<NativeSave, std::string> decode_native_save(std::span<const std::uint8_t> bytes) {
    NativeSave save;
    std::vector<core::CarriedSegment> carried;
    const bool container = bytes.size() >= kContainerMagic.size() &&
                           std::equal(kContainerMagic.begin(), kContainerMagic.end(), bytes.begin());
    if (container) {
        if (bytes.size() < kContainerHeaderBytes) {
            return std::unexpected("native save container is truncated: got " + std::to_string(bytes.size()) +
                                   " bytes, need at least " + std::to_string(kContainerHeaderBytes));
        }
        const std::uint32_t version = core::load_le<std::uint32_t>(bytes.data() + 4);
        if (version != kContainerVersion) {
            return std::unexpected("unsupported native save container version " + std::to_string(version));
        }
        const std::uint64_t declared = core::load_le<std::uint64_t>(bytes.data() + 8);
        if (declared > kDecodedLimitBytes) {
            return std::unexpected("native save declares " + std::to_string(declared) +
                                   " decoded bytes, exceeding the 1 GiB safety limit");
        }
        // The runs between the seams of an indexed stream on every core; the whole stream in one
        // go when there is no index or it does not describe the stream (the same bytes, or the
        // stream's own failure).
        std::optional<core::SeamedInflate> runs;
        if (const std::optional<SeamIndex> index = find_seam_index(bytes))
            runs = core::inflate_seams(index->stream, index->seams, declared);
        if (runs) {
            save.body = std::move(runs->bytes);
            carried = std::move(runs->runs);
        } else {
            const auto stream = bytes.subspan(kContainerHeaderBytes);
            auto body = core::inflate_at_most(stream, declared + 1);
            if (!body) return std::unexpected("native save decompression failed: " + body.error());
            if (body->bytes.size != declared) {
                return std::unexpected("native save decoded length mismatch: declared " +
                                       std::to_string(declared) + ", got " +
                                       std::to_string(body->bytes.size));
            }
            // Every declared byte came, but the stream stopped before its checksum could be read:
            // as cut short as any other, and the bytes are not known to be the ones written.
            if (!body->ended)
                return std::unexpected(
                    std::string("native save decompression failed: corrupt deflate stream"));
            save.body = std::move(body->bytes);
        }
    } else {
        // A bare envelope is copied, so that the result owns what its byte fields view.
        save.body.data =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(bytes.size(), 1));
        if (!bytes.empty()) std::memcpy(save.body.data.get(), bytes.data(), bytes.size());
        save.body.size = bytes.size();
    }
    auto envelope = decode_envelope_body(save.body.view(), carried);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    save.envelope = std::move(*envelope);
    return save;
}

}  // namespace zorvane::app::persistence
