/*
 * Tests for the native save, which turns a runner record or a bare envelope into a container and
 * reads it back. The container is a header, a zlib stream of the envelope body, and a seam index
 * after the stream. The fixtures below fill an `OldEnvelope` with values that differ member by
 * member, so `old_body` can write it in any older layout and the tests can see which members each
 * layout keeps and which ones `complete_envelope` supplies. The tests cover round trips, the exact
 * text of each failure, older layouts and their migrations, hostile input under an allocation
 * watch, the streaming writer and its size limit, seam indexes, and cutting history to fit a slot.
 * Each measured decode first resets the watch with `watch_allocations()`; `largest_allocation()`
 * and `most_bytes_held()` then report what it saw since that reset.
 */
#include "app/persistence/native_save.hpp"

#include "app/persistence/decoded_limit_writer.hpp"
#include "app/persistence/legacy_causal_ledger.hpp"
#include "app/persistence/native_save_layouts.hpp"
#include "app/persistence/seam_index.hpp"
#include "app/persistence/session_save.hpp"
#include "app/runner/history_window.hpp"
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "app/testing/save_writers.hpp"
#include "terminal_ui/notebook.hpp"
#include "replay/replay_log.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/command_records.hpp"
#include "protocol/entity_ref.hpp"
#include "sim/save/buffer.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/encoding.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"
#include "core/testing/allocation_watch_replacement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ios>
#include <string>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace zorvane::app::persistence {
namespace {

using save_test::Bytes;
using save_test::container_of;
using save_test::old_body;
using save_test::OldEnvelope;

// ---- Fixtures ----------------------------------------------------------------------------

causality::CausalLedger ledger_with(std::uint32_t colony, int records) {
    // Each record gets tick 100 + i and a population factor of i. Every third record (i = 0, 3, 6,
    // …) is Diagnostic and the rest are Durable, so `ledger_with(1, 7)` holds three diagnostic
    // records and four durable ones. The result of `record_audit` is dropped, since only the
    // ledger's contents matter here.
    causality::CausalLedger ledger(kFreshLedgerCapacity);
    for (int i = 0; i < records; ++i) {
        causality::AuditDraft d;
        d.tick = 100 + static_cast<std::uint64_t>(i);
        d.subject = protocol::colony_ref(colony);
        d.outcome = causality::Outcome::ColonyMilestone;
        d.code = "test.milestone";
        d.factors = {{"population", static_cast<float>(i), std::nullopt, 1.0f}};
        d.retention = i % 3 == 0 ? causality::RetentionClass::Diagnostic : causality::RetentionClass::Durable;
        (void)ledger.record_audit(std::move(d));
    }
    return ledger;
}

// Ledgers are compared by the bytes they save to, so two ledgers count as equal exactly when they
// would write the same save.
Bytes saved(const causality::CausalLedger& ledger) { return runner::runner_test::saved_bytes(ledger); }

// Builds ids first_id … first_id + records − 1, each at tick 50·id and caused by id − 1, with
// next_id one past the last. For example, `legacy_with(3, 4, 5'000)` gives ids 3–6 at ticks
// 150–300, next_id 7 and capacity 5,000. The layout test checks that capacity as the diagnostic
// capacity of the migrated ledger.
LegacyCausalLedgerV6 legacy_with(std::uint64_t first_id, int records, std::uint64_t capacity = 100) {
    LegacyCausalLedgerV6 legacy{capacity, first_id, {}};
    for (int i = 0; i < records; ++i) {
        const std::uint64_t id = first_id + static_cast<std::uint64_t>(i);
        legacy.records.push_back(
            {causality::CausalId{id}, 50 * id, protocol::colony_ref(1), causality::Outcome::Death,
                {{"hunger", 0.5f, 0.25f, 2.0f}}, {causality::CausalId{id - 1}}, 0.75f});
    }
    // The push loop does not move next_id, so it is set here, after the records, to continue the
    // id run.
    legacy.next_id = first_id + static_cast<std::uint64_t>(records);
    return legacy;
}

// Samples are 600 ticks apart from first_tick, with population 20 + i and distance 7·i. This lets
// histories built for different colonies (first tick 600·c) differ in both length and values.
runner::ColonyHistory history_with(std::uint64_t first_tick, int samples) {
    runner::ColonyHistory h;
    for (int i = 0; i < samples; ++i) {
        runner::ColonySample s;
        s.tick = first_tick + 600 * static_cast<std::uint64_t>(i);
        s.population = 20 + static_cast<std::uint32_t>(i);
        s.distance = static_cast<std::uint32_t>(i * 7);
        h.record(s);
    }
    return h;
}

// The members depend on whether the id is even or odd. An even id fills the optional with id·10;
// an odd id leaves it empty and sets the flag. The trailing buffer holds 40 + id bytes, each equal
// to the low byte of id. `dormant_colony(7)` therefore has no optional value, a true flag and 47
// bytes of 7, and two different ids never compare equal.
runner::DormantColony dormant_colony(std::uint32_t id) {
    return {id, 0xD0D0'0000ull + id, "Colony " + std::to_string(id) + " \xC3\xA9t\xC3\xA9",
        id % 2 == 0 ? std::optional<std::uint32_t>{id * 10} : std::nullopt, id % 2 == 1,
        Bytes(40 + id, static_cast<std::uint8_t>(id))};
}

// Both pushes go through `EXPECT_TRUE`, so a replay log that refuses a command fails the calling
// test instead of silently storing a shorter log.
replay::ReplayLog replay_with(std::uint64_t seed) {
    replay::ReplayLog log = replay::ReplayLog::create(seed);
    EXPECT_TRUE(log.push({4, 120, protocol::CommandSource::Terminal,
        protocol::TransportCommand{protocol::TransportCommand::SetTimeRate{2}}}));
    EXPECT_TRUE(log.push({9, 600, protocol::CommandSource::Terminal,
        protocol::TransportCommand{protocol::TransportCommand::PlaceFood{{270, 22}, true}}}));
    return log;
}

// Every member of every layout is filled, and the values are chosen so each layout's result can be
// traced to its source. `ledger_native` is false, which separates schema 8's stored flag from the
// true that schema 7 receives by migration. The native parked ledgers (colonies 2 and 4) and the
// legacy ones (2 and 5) share only colony 2, so the parked keys show which of the two a layout
// read.
OldEnvelope old_envelope() {
    OldEnvelope e;
    e.saved_at_ms = 1'721'044'800'250;
    e.world_save = {'A', 'F', 'R', 'M', 1, 2, 3, 4};
    e.notebook = {0x02, 0x00, 0x00};
    e.replay_log = replay_with(77);
    e.ledger = ledger_with(1, 7);
    e.ledger_native = false;
    e.legacy_ledger = legacy_with(3, 4, 5'000);
    e.parked_ledgers.emplace(2, ledger_with(2, 3));
    e.parked_ledgers.emplace(4, ledger_with(4, 2));
    e.parked_native = {{2, true}, {4, false}};
    e.legacy_parked_ledgers = {{2, legacy_with(1, 2)}, {5, legacy_with(10, 1)}};
    e.parked_last_audited = {{2, 40}, {4, 41}};
    e.active_colony = 3;
    e.founder_lineage = 12;
    e.introduced = true;
    e.next_colony = 6;
    e.dormant = {{7, dormant_colony(7)}};
    e.session = Bytes{0x01, 0x00, 0x00};
    e.setup = sim::ecosystem_test::shared_setup(77, 3);
    return e;
}

// Collapses a decode result to "ok" or its error text, so a failure's exact wording can be
// compared as a string.
std::string outcome_of(const std::expected<NativeSave, std::string>& r) { return r ? "ok" : r.error(); }

// ---- The whole session ----------------------------------------------------------------------

struct Session {
    // A runner together with the encoded records that `parts()` hands to the encoder beside it.
    // The byte vectors are kept here so the spans in `parts()` stay valid while the runner is
    // saved.
    runner::NativeRunner runner;
    Bytes world_save;
    Bytes notebook;
    Bytes session;
    // The trailing `{}` leaves the history cut empty, so the encoder leaves out no archived
    // history. The parts view this session's vectors and must not outlive it.
    NativeSaveParts parts() const { return {1'721'044'800'250, world_save, notebook, session, {}}; }
};

// A five-colony site a few steps on, with every member the envelope carries filled.
Session full_session() {
    // A fixed clock keeps the run, and so the saved bytes, the same from one run to the next.
    auto made = runner::NativeRunner::from_setup(
        sim::ecosystem_test::shared_setup(0x5A4F52, 5), runner::runner_test::fixed_clock());
    EXPECT_TRUE(made.has_value());
    runner::NativeRunner r = std::move(*made);
    // One applied command makes the replay log hold more than its prologue, which the round-trip
    // test asserts.
    EXPECT_EQ(r.enqueue(runner::runner_test::envelope(
                            1, protocol::TransportCommand{protocol::TransportCommand::SetTimeRate{2}}))
                  .code,
        protocol::CommandResultCode::Applied);
    for (int i = 0; i < 3; ++i) r.step_run(1, false);
    // The probe gives mutable access to the record, so members a three-step run would leave empty
    // can be filled before saving.
    runner::RunnerRecord& record = runner::RunnerProbe::record(r);
    record.ledger = ledger_with(1, 9);
    for (std::uint32_t c = 2; c <= 5; ++c) {
        record.parked_ledgers.insert_or_assign(c, ledger_with(c, static_cast<int>(c)));
        // Even colonies are marked complete and odd ones are not, so the per-colony flag map holds
        // both values and a flag that is lost or swapped shows up.
        record.parked_ledger_complete[c] = c % 2 == 0;
        record.parked_event_cursors[c] = 1'000 + c;
        record.parked_histories[c] = history_with(600 * c, 30 + static_cast<int>(c));
    }
    // With this false, the round trip must bring back `causal_ledger_native` as false rather than
    // the default.
    record.ledger_complete = false;
    record.history = history_with(0, 50);
    record.dormant = {{7, dormant_colony(7)}, {9, dormant_colony(9)}};
    record.founder_lineage = 4;
    record.introduced = true;
    record.next_colony = 10;
    terminal_ui::Notebook notebook;
    EXPECT_TRUE(terminal_ui::Notebook::add_bounded_entry(notebook.pins, "pin ant 1/1:0"));
    EXPECT_TRUE(terminal_ui::Notebook::add_bounded_entry(notebook.watches, "watch colony 1"));
    // The world and the ecosystem session are encoded by their own writers; the envelope carries
    // them only as opaque bytes.
    auto world = sim::save::try_encode(r.world());
    auto session = r.session()->encode();
    EXPECT_TRUE(world.has_value());
    EXPECT_TRUE(session.has_value());
    return Session{std::move(r), std::move(*world), notebook.encode(), std::move(*session)};
}

// V is either a native ledger or a migrated one, so the same check serves stored and legacy
// sources. The sizes must match and every wanted colony must be present, so a missing or extra
// colony fails before any bytes are compared.
template <class V>
void expect_same_ledgers(
    const std::map<std::uint32_t, causality::CausalLedger>& got, const std::map<std::uint32_t, V>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [colony, ledger] : want) {
        SCOPED_TRACE(colony);
        ASSERT_TRUE(got.contains(colony));
        EXPECT_EQ(saved(got.at(colony)), saved(ledger));
    }
}

TEST(NativeSave, AFullSessionRoundTripsFieldForFieldAndEncodesAgainToTheSameBytes) {
    const Session s = full_session();
    const runner::NativeRunner& r = s.runner;
    ASSERT_TRUE(r.session().has_value());
    ASSERT_EQ(r.session()->parked.size(), 4u);
    ASSERT_GE(r.record().replay.commands.size(), 2u);  // the prologue and the applied command

    // Encodes straight from the runner record and the session's parts; the later re-encode goes
    // through the decoded envelope alone.
    const auto bytes = encode_native_save(r.record(), s.parts());
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    ASSERT_GE(bytes->size(), kContainerHeaderBytes);
    // The container opens with the magic, followed by a version that bytes 4–8 hold as a
    // little-endian 1.
    EXPECT_TRUE(std::equal(kContainerMagic.begin(), kContainerMagic.end(), bytes->begin()));
    EXPECT_EQ((Bytes(bytes->begin() + 4, bytes->begin() + 8)), (Bytes{1, 0, 0, 0}));

    auto save = decode_native_save(*bytes);
    ASSERT_TRUE(save.has_value()) << save.error();
    const NativeSaveEnvelope& e = save->envelope;
    std::uint64_t declared = 0;
    // Bytes 8–16 hold the declared decoded length as a little-endian u64, and it must equal the
    // size of the body the decode inflated.
    for (std::size_t i = 0; i < 8; ++i) declared |= static_cast<std::uint64_t>((*bytes)[8 + i]) << (8 * i);
    EXPECT_EQ(declared, save->body.size);

    // A fresh save is written in the newest layout, schema 9.
    EXPECT_EQ(e.schema, 9u);
    EXPECT_EQ(e.saved_at_ms, 1'721'044'800'250u);
    EXPECT_EQ(Bytes(e.world_save.begin(), e.world_save.end()), s.world_save);
    EXPECT_EQ(Bytes(e.notebook.begin(), e.notebook.end()), s.notebook);
    ASSERT_TRUE(e.replay_log.has_value());
    EXPECT_EQ(*e.replay_log, r.record().replay);
    EXPECT_EQ(saved(e.causal_ledger), saved(r.record().ledger));
    // False because the full session marked its active ledger incomplete.
    EXPECT_FALSE(e.causal_ledger_native);
    expect_same_ledgers(e.parked_causal_ledgers, r.record().parked_ledgers);
    EXPECT_EQ(e.parked_ledger_native, r.record().parked_ledger_complete);
    EXPECT_EQ(e.parked_last_audited_event, r.record().parked_event_cursors);
    EXPECT_EQ(e.active_colony_id, r.record().active_colony);
    EXPECT_EQ(e.founder_lineage, std::optional<std::uint32_t>{4});
    EXPECT_TRUE(e.introduced);
    EXPECT_EQ(e.next_colony_id, 10u);
    EXPECT_EQ(e.dormant_colonies, r.record().dormant);
    ASSERT_TRUE(e.ecosystem_session.has_value());
    EXPECT_EQ(Bytes(e.ecosystem_session->begin(), e.ecosystem_session->end()), s.session);
    EXPECT_EQ(e.world_setup, r.record().setup);
    EXPECT_EQ(e.colony_history, r.record().history);
    EXPECT_EQ(e.parked_colony_histories, r.record().parked_histories);

    // The envelope writes the same bytes as the runner it came from, also after the save that
    // owns its body was moved.
    const auto again = encode_native_save(e);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *bytes);
    NativeSave moved = std::move(*save);
    EXPECT_EQ(encode_native_save(moved.envelope).value(), *bytes);

    // The carried records still decode through their own readers.
    EXPECT_TRUE(sim::save::decode(moved.envelope.world_save).has_value());
    EXPECT_TRUE(
        sim::EcosystemSession::decode(*moved.envelope.ecosystem_session, sim::ColonyId{1}).has_value());
    EXPECT_TRUE(terminal_ui::Notebook::decode(moved.envelope.notebook).has_value());
}

TEST(NativeSave, ARunnerWithoutSessionOrSetupStoresNeitherAndEmptyMapsStayEmpty) {
    // A default runner has no ecosystem session and no world setup, so the parts pass
    // `std::nullopt` for the session and an empty notebook.
    runner::NativeRunner r = runner::runner_test::default_runner();
    const Bytes world{'A', 'F', 'R', 'M'};
    const auto bytes = encode_native_save(r.record(), NativeSaveParts{5, world, {}, std::nullopt, {}});
    ASSERT_TRUE(bytes.has_value());
    const auto save = decode_native_save(*bytes);
    ASSERT_TRUE(save.has_value()) << save.error();
    EXPECT_FALSE(save->envelope.ecosystem_session.has_value());
    EXPECT_FALSE(save->envelope.world_setup.has_value());
    // The default runner's ledger comes back marked native, unlike the full session's.
    EXPECT_TRUE(save->envelope.causal_ledger_native);
    EXPECT_TRUE(save->envelope.parked_causal_ledgers.empty());
    EXPECT_TRUE(save->envelope.dormant_colonies.empty());
    EXPECT_TRUE(save->envelope.notebook.empty());
    EXPECT_EQ(save->envelope.replay_log, r.record().replay);
}

// The body of a real save, pinned: the production path (world buffer, session record, ledgers,
// replay log) on a three-colony site. A deliberate move is a one-line edit of the value the
// failure prints.
TEST(NativeSavePins, TheBodyOfAThreeColonySiteIsFixed) {
    // The digest of the decoded body. If the body layout is changed on purpose, the failure
    // message prints the new value in a form ready to paste here.
    constexpr std::uint64_t kPinned = 0x3B388A040186E7C2ULL;
    auto made = runner::NativeRunner::from_setup(
        sim::ecosystem_test::shared_setup(0x5A4F52, 3), runner::runner_test::fixed_clock());
    ASSERT_TRUE(made.has_value());
    runner::NativeRunner r = std::move(*made);
    ASSERT_EQ(
        r.enqueue(runner::runner_test::envelope(
                      1, protocol::TransportCommand{protocol::TransportCommand::PlaceFood{{270, 22}, true}}))
            .code,
        protocol::CommandResultCode::Applied);
    // Three hundred steps after placing food give the ledgers and replay log real content to pin.
    r.step_run(300, false);
    terminal_ui::Notebook notebook;
    ASSERT_TRUE(terminal_ui::Notebook::add_bounded_entry(notebook.pins, "pin ant 1/1:0"));
    // With no slot size given, the whole history fits, so nothing is left out.
    const auto encoded = encode_session(r, notebook, 1'721'044'800'250);
    ASSERT_TRUE(encoded.has_value()) << encoded.error();
    EXPECT_EQ(encoded->history_left_out, 0u);
    const auto save = decode_native_save(encoded->bytes);
    ASSERT_TRUE(save.has_value()) << save.error();
    // The digest is taken over the inflated body, not the container, so a different zlib output
    // alone does not move the pin.
    const std::uint64_t digest = core::fnv1a64(save->body.view());
    EXPECT_EQ(digest, kPinned) << "FNV-1a of " << save->body.size << " bytes: 0x" << std::hex
                               << std::uppercase << digest << "ULL";
}

// ---- The container --------------------------------------------------------------------------

Bytes valid_body() { return old_body(1, old_envelope()); }

// The body of a schema-9 save with a chart history.
Bytes nine_body() {
    // The body of a schema-9 save, obtained by encoding and decoding again. Its first byte is the
    // schema, which the failure and layout tests overwrite to forge other schema numbers.
    NativeSaveEnvelope nine;
    nine.saved_at_ms = 77;
    nine.colony_history = history_with(0, 30);
    const auto container = encode_native_save(nine);
    EXPECT_TRUE(container.has_value());
    const auto save = decode_native_save(*container);
    EXPECT_TRUE(save.has_value());
    return Bytes(save->body.view().begin(), save->body.view().end());
}

TEST(NativeSaveContainer, EachFailureHasItsExactText) {
    const Bytes body = valid_body();
    const Bytes good = container_of(body);
    // Each mutated case starts from its own copy of the good container, so one case's change never
    // leaks into another.
    const auto with = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const std::string end = "Hit the end of buffer, expected more data";
    Bytes schema10 = nine_body();
    // Overwriting the schema byte with 10 keeps the rest of a valid newest layout, so the decoder
    // must refuse on the schema number alone.
    schema10[0] = 10;
    struct Case {
        const char* name;
        Bytes input;
        std::string expected;
    };
    // Inputs shorter than the 16-byte header fail as truncated only when they begin with the
    // magic. Input without the magic, including an empty one, is read as a bare envelope and fails
    // inside it.
    const Case cases[] = {
        {"15 bytes that begin with the magic", Bytes(good.begin(), good.begin() + 15),
            "native save container is truncated: got 15 bytes, need at least 16"},
        {"4 bytes of magic alone", Bytes(good.begin(), good.begin() + 4),
            "native save container is truncated: got 4 bytes, need at least 16"},
        {"3 bytes are a bare envelope", {'Z', 'V', 'S'}, "invalid native save envelope: " + end},
        {"no bytes", {}, "invalid native save envelope: " + end},
        {"container version 2", container_of(body, std::nullopt, 2),
            "unsupported native save container version 2"},
        {"container version 0", container_of(body, std::nullopt, 0),
            "unsupported native save container version 0"},
        // Past the limit the header alone refuses: the stream behind it is not even a zlib one.
        {"1 GiB and a byte, before any inflating", with([](Bytes& b) {
             // The header is rewritten to declare 2³⁰ + 1 bytes, one past the limit, and the
             // stream after it is 0xFF junk. The expected text shows the header check refuses
             // before zlib sees the stream.
             const std::uint64_t n = (std::uint64_t{1} << 30) + 1;
             for (std::size_t i = 0; i < 8; ++i) b[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
             b.resize(20, 0xFF);
         }),
            "native save declares 1073741825 decoded bytes, exceeding the 1 GiB safety limit"},
        {"exactly 1 GiB passes the header", container_of(body, std::uint64_t{1} << 30),
            "native save decoded length mismatch: declared 1073741824, got " + std::to_string(body.size())},
        {"a declared length one short", container_of(body, body.size() - 1),
            "native save decoded length mismatch: declared " + std::to_string(body.size() - 1) + ", got " +
                std::to_string(body.size())},
        {"a stream cut short", Bytes(good.begin(), good.begin() + 24),
            "native save decoded length mismatch: declared " + std::to_string(body.size()) + ", got "},
        {"no stream at all", Bytes(good.begin(), good.begin() + 16),
            "native save decoded length mismatch: declared " + std::to_string(body.size()) + ", got 0"},
        {"a wrong zlib header", with([](Bytes& b) { b[16] = 0x79; }),
            "native save decompression failed: corrupt deflate stream"},
        {"a wrong checksum", with([](Bytes& b) { b.back() ^= 0x01; }),
            "native save decompression failed: corrupt deflate stream"},
        {"schema 10 in the newest layout", container_of(schema10), "unsupported native save schema 10"},
        {"a length that is no varint",
            container_of(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
            "invalid native save envelope: Found a varint that didn't terminate. Is the usize too big for "
            "this "
            "platform?"},
        {"a body that ends inside its world buffer", container_of(Bytes{0x05, 'A', 'F'}),
            "invalid native save envelope: " + end},
    };
    // Cases whose expected text ends in ", got " come from a stream cut short. For those, the
    // count zlib managed is checked only to be below the body's full size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = outcome_of(decode_native_save(c.input));
        // A cut stream stops wherever zlib could still deliver: the count below the declared one.
        if (c.expected.ends_with(", got ")) {
            ASSERT_TRUE(got.starts_with(c.expected)) << got;
            EXPECT_LT(std::stoull(got.substr(c.expected.size())), body.size());
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

// A container cut anywhere in its last bytes is refused as a short stream: one cut into the
// Adler-32 trailer has already delivered every declared byte, and only the missing trailer shows.
// The seam index behind the stream says where the stream ends, so a torn stream is cut both
// with its index gone and with an index that still stands behind it.
TEST(NativeSaveContainer, AStreamCutBeforeItsTrailerEndsIsRefused) {
    // The body is re-encoded through the envelope so the container gets a seam index, which
    // locates the stream's end. `after_stream` is that index, re-attached after the cut in the
    // `keep_index` cases.
    const Bytes body = nine_body();
    const auto whole = encode_native_save(decode_native_save(container_of(body)).value().envelope);
    ASSERT_TRUE(whole.has_value());
    ASSERT_TRUE(decode_native_save(*whole).has_value());
    const std::optional<SeamIndex> index = find_seam_index(*whole);
    ASSERT_TRUE(index.has_value());
    const std::size_t stream_end = kContainerHeaderBytes + index->stream.size();
    const Bytes after_stream(whole->begin() + static_cast<std::ptrdiff_t>(stream_end), whole->end());
    const std::string short_stream = "native save decompression failed: corrupt deflate stream";
    const std::string fewer_bytes =
        "native save decoded length mismatch: declared " + std::to_string(body.size());
    // Cuts remove 1 to 8 bytes from the stream's end. Cuts of up to 4 bytes reach only the
    // four-byte checksum trailer, so without an index every declared byte has already inflated and
    // the only possible failure is the corrupt stream. Longer cuts, or a stale index left behind
    // the stream, may instead show as fewer bytes than declared.
    for (std::size_t cut = 1; cut <= 8; ++cut) {
        for (const bool keep_index : {false, true}) {
            SCOPED_TRACE(testing::Message() << cut << (keep_index ? " with the index" : ""));
            Bytes torn(whole->begin(), whole->begin() + static_cast<std::ptrdiff_t>(stream_end - cut));
            if (keep_index) torn.insert(torn.end(), after_stream.begin(), after_stream.end());
            const std::string got = outcome_of(decode_native_save(torn));
            if (cut <= 4 && !keep_index) {
                EXPECT_EQ(got, short_stream);
            } else {
                EXPECT_TRUE(got == short_stream || got.starts_with(fewer_bytes)) << got;
            }
        }
    }
}

TEST(NativeSaveContainer, AStreamLongerThanDeclaredReportsOneByteMore) {
    const Bytes body = valid_body();
    // The decoder inflates one byte past the declared length and stops. A body longer than
    // declared therefore always reports declared + 1 (10 gives 11, and 0 gives 1), never the
    // body's real size.
    const Bytes longer = container_of(body, 10);
    EXPECT_EQ(
        outcome_of(decode_native_save(longer)), "native save decoded length mismatch: declared 10, got 11");
    EXPECT_EQ(outcome_of(decode_native_save(container_of(body, 0))),
        "native save decoded length mismatch: declared 0, got 1");
}

// Bytes after the zlib stream, after the body's last field, and after a bare envelope are all
// ignored. In each case the schema-5 fields, up to the world setup, still read back.
TEST(NativeSaveContainer, JunkAfterTheStreamOrTheLastFieldIsIgnored) {
    const OldEnvelope e = old_envelope();
    Bytes after_stream = container_of(old_body(5, e));
    after_stream.insert(after_stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    Bytes body_with_tail = old_body(5, e);
    body_with_tail.insert(body_with_tail.end(), 1'000, 0xFF);
    Bytes bare_with_tail = old_body(5, e);
    bare_with_tail.push_back(0x07);
    for (const Bytes& input : {after_stream, container_of(body_with_tail), bare_with_tail}) {
        const auto save = decode_native_save(input);
        ASSERT_TRUE(save.has_value()) << save.error();
        EXPECT_EQ(save->envelope.schema, 5u);
        EXPECT_EQ(save->envelope.world_setup, e.setup);
    }
}

TEST(NativeSaveContainer, ABareEnvelopeBeginningWithTheMagicIsReadAsAContainer) {
    // An unversioned envelope whose world buffer of 90 bytes begins "VSC": its length byte
    // 0x5A is a "Z", and the four spell the magic.
    Bytes bare{'Z', 'V', 'S', 'C'};
    // One length byte plus 90 world bytes, zero-filled after the first three.
    bare.resize(0x5A + 1, 0x00);
    bare.push_back(0x00);  // an empty notebook
    // The bytes are a valid bare envelope, yet `decode_native_save` checks for the magic first. It
    // reads them as a container whose version bytes are zero, so the magic decides the reading
    // even when a bare reading would succeed.
    ASSERT_TRUE(attempt_layout(bare, layout_of(EnvelopeSchema::Unversioned)).has_value());
    EXPECT_EQ(outcome_of(decode_native_save(bare)), "unsupported native save container version 0");
}

// ---- Layouts --------------------------------------------------------------------------------

TEST(NativeSaveLayouts, OlderLayoutsDecodeToTheirFilledValues) {
    const OldEnvelope old = old_envelope();
    // Runs every older layout from 8 down to 0, where 0 is the bare envelope with no stored
    // schema. Each result must carry exactly the members that layout stored and the defaults the
    // migrations supply for the rest.
    for (int schema = 8; schema >= 0; --schema) {
        SCOPED_TRACE(schema);
        const Bytes body = old_body(schema, old);
        // Each layout loads from a container and as a bare envelope alike.
        for (const Bytes& input : {container_of(body), body}) {
            const auto save = decode_native_save(input);
            ASSERT_TRUE(save.has_value()) << save.error();
            const NativeSaveEnvelope& e = save->envelope;
            EXPECT_EQ(e.schema, static_cast<std::uint16_t>(schema));
            // The bare layout stores no saved-at time, so it comes back as 0.
            EXPECT_EQ(e.saved_at_ms, schema == 0 ? 0u : old.saved_at_ms);
            EXPECT_EQ(Bytes(e.world_save.begin(), e.world_save.end()), old.world_save);
            EXPECT_EQ(Bytes(e.notebook.begin(), e.notebook.end()), old.notebook);
            // Of the older layouts, only schema 8 stores the replay log.
            EXPECT_EQ(e.replay_log, schema == 8 ? old.replay_log : std::nullopt);

            // The active ledger: stored, migrated, or fresh.
            if (schema >= 7) {
                EXPECT_EQ(saved(e.causal_ledger), saved(old.ledger));
            } else if (schema >= 2) {
                // Schemas 2–6 store the legacy ledger, so the active ledger is that ledger
                // migrated, and it keeps the legacy capacity of 5,000. Below schema 2 it is a
                // fresh ledger of capacity 2,048.
                EXPECT_EQ(saved(e.causal_ledger), saved(migrate_legacy_causal_ledger(old.legacy_ledger)));
                EXPECT_EQ(e.causal_ledger.diagnostic_capacity(), 5'000u);
            } else {
                EXPECT_EQ(saved(e.causal_ledger), saved(causality::CausalLedger(2'048)));
            }
            // Schema 8 stores the flag (false here), and schemas 2–6 migrate a legacy ledger,
            // which is never native. Schema 7 stores a ledger of today without a flag, so the
            // migration marks it native, which makes 7 the only schema that comes back true.
            EXPECT_EQ(e.causal_ledger_native, schema == 7);  // schema 8 stored false

            // The parked ledgers and their flags.
            if (schema >= 7) {
                expect_same_ledgers(e.parked_causal_ledgers, old.parked_ledgers);
            } else if (schema == 6) {
                std::map<std::uint32_t, causality::CausalLedger> migrated;
                for (const auto& [k, l] : old.legacy_parked_ledgers)
                    migrated.emplace(k, migrate_legacy_causal_ledger(l));
                expect_same_ledgers(e.parked_causal_ledgers, migrated);
            } else {
                EXPECT_TRUE(e.parked_causal_ledgers.empty());
            }
            // The parked flags as `complete_envelope` derives them. Schema 8 stores them; schema 7
            // marks every stored parked ledger (2 and 4) native; schema 6 marks its migrated
            // legacy ones (2 and 5) not native; older layouts have no parked ledgers.
            const std::map<std::uint32_t, bool> native =
                schema == 8   ? old.parked_native
                : schema == 7 ? std::map<std::uint32_t, bool>{{2, true}, {4, true}}
                : schema == 6 ? std::map<std::uint32_t, bool>{{2, false}, {5, false}}
                              : std::map<std::uint32_t, bool>{};
            EXPECT_EQ(e.parked_ledger_native, native);
            using AuditedMap = std::map<std::uint32_t, std::uint64_t>;
            EXPECT_EQ(e.parked_last_audited_event, schema >= 6 ? old.parked_last_audited : AuditedMap{});

            // The colonies.
            const bool colonies = schema >= 3;
            // Before schema 3 there are no colony members, so active colony 1, next colony 2, no
            // lineage and no dormant colonies are the defaults.
            EXPECT_EQ(e.active_colony_id, colonies ? old.active_colony : 1u);
            EXPECT_EQ(e.founder_lineage, colonies ? old.founder_lineage : std::nullopt);
            EXPECT_EQ(e.introduced, colonies && old.introduced);
            EXPECT_EQ(e.next_colony_id, colonies ? old.next_colony : 2u);
            using DormantMap = std::map<std::uint32_t, runner::DormantColony>;
            EXPECT_EQ(e.dormant_colonies, colonies ? old.dormant : DormantMap{});
            if (schema >= 4) {
                ASSERT_TRUE(e.ecosystem_session.has_value());
                EXPECT_EQ(Bytes(e.ecosystem_session->begin(), e.ecosystem_session->end()), *old.session);
            } else {
                EXPECT_FALSE(e.ecosystem_session.has_value());
            }
            EXPECT_EQ(e.world_setup, schema >= 5 ? old.setup : std::nullopt);
            // No older layout stores chart histories, so both come back empty.
            EXPECT_EQ(e.colony_history, runner::ColonyHistory{});
            EXPECT_TRUE(e.parked_colony_histories.empty());
        }
    }
}

TEST(NativeSaveLayouts, MigratedLedgersCarryTheLegacyCodes) {
    // Colony 5's legacy ledger holds one Death record. Its migration gives the record the
    // "legacy.death" code and marks it with the Migrated origin.
    const auto save = decode_native_save(container_of(old_body(6, old_envelope())));
    ASSERT_TRUE(save.has_value()) << save.error();
    const auto records = runner::runner_test::all_records(save->envelope.parked_causal_ledgers.at(5));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, "legacy.death");
    EXPECT_EQ(records[0].origin, causality::AuditOrigin::Migrated);
}

// The reading rule as first stated: every layout tried in turn from schema 9 down.
std::expected<NativeSaveEnvelope, std::string> decode_trying_every_layout(
    std::span<const std::uint8_t> body) {
    // The reference reader tries each layout from 9 down. A layout is accepted only when it parses
    // and the schema it reads equals that layout's own number; under layout 9 any stored schema
    // above 9 is refused. If no layout is accepted, the bare layout decides, and its failure is
    // the envelope error.
    for (int schema = 9; schema >= 1; --schema) {
        auto attempt = attempt_layout(body, layout_of(static_cast<EnvelopeSchema>(schema)));
        if (!attempt) continue;
        const std::uint16_t stored = attempt->envelope.schema;
        if (schema == 9 && stored > 9)
            return std::unexpected("unsupported native save schema " + std::to_string(stored));
        if (stored == schema) return complete_envelope(std::move(*attempt));
    }
    auto bare = attempt_layout(body, layout_of(EnvelopeSchema::Unversioned));
    if (!bare) return std::unexpected("invalid native save envelope: " + std::string(bare.error().text()));
    return complete_envelope(std::move(*bare));
}

// Two results agree when both fail with the same text, or when both succeed with the same schema,
// the same saved-at time and a hash of the same re-encoded container. A failed re-encode hashes as
// 0.
std::string summary(const std::expected<NativeSaveEnvelope, std::string>& r) {
    if (!r) return r.error();
    const auto bytes = encode_native_save(*r);
    return "schema " + std::to_string(r->schema) + ", " + std::to_string(r->saved_at_ms) + ", " +
           std::to_string(bytes ? std::hash<std::string>{}(std::string(bytes->begin(), bytes->end())) : 0);
}

TEST(NativeSaveLayouts, TryingOnlyTheStoredSchemasLayoutGivesWhatTryingAllTenGives) {
    const OldEnvelope old = old_envelope();
    std::vector<Bytes> bodies{nine_body()};
    for (int schema = 0; schema <= 8; ++schema) bodies.push_back(old_body(schema, old));
    // Every layout under every schema number, and cut at a few places.
    const std::uint16_t stored[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 300};
    std::vector<Bytes> cases;
    for (int layout = 1; layout <= 8; ++layout) {
        for (const std::uint16_t s : stored) cases.push_back(old_body(layout, old, s));
    }
    for (const Bytes& b : bodies) {
        cases.push_back(b);
        for (const std::size_t cut : {1, 2, 5, 12, 30}) {
            if (cut < b.size()) cases.emplace_back(b.begin(), b.end() - static_cast<std::ptrdiff_t>(cut));
        }
        Bytes flipped = b;
        // Forcing schema 9 into every layout's first byte makes older bodies pose as the newest
        // layout.
        flipped[0] = 0x09;  // every layout read as schema 9
        cases.push_back(flipped);
    }
    int accepted = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto fast = decode_envelope_body(cases[i]);
        EXPECT_EQ(summary(fast), summary(decode_trying_every_layout(cases[i])));
        accepted += fast.has_value() ? 1 : 0;
    }
    // At least 21 cases must decode, so the equality above is not met merely by both readers
    // failing everything.
    EXPECT_GT(accepted, 20);
}

TEST(NativeSaveLayouts, ABodyThatFailsItsOwnLayoutComesBackAsABareEnvelope) {
    // Schema 5 whose setup was cut off: two well-formed byte sequences still open it.
    Bytes body = old_body(5, old_envelope());
    body.resize(body.size() - 3);
    const auto save = decode_native_save(container_of(body));
    ASSERT_TRUE(save.has_value()) << save.error();
    EXPECT_EQ(save->envelope.schema, 0u);
    EXPECT_EQ(save->envelope.saved_at_ms, 0u);
    EXPECT_FALSE(sim::save::decode(save->envelope.world_save).has_value());
}

// ---- Hostile input ------------------------------------------------------------------------

// The most memory a decode may ask for at once: the reserve cap, or what the input's bytes
// could justify once inflated (deflate packs at most 1,032 bytes into one).
std::size_t allocation_bound(std::size_t input) {
    // For example, a 100-byte input allows kMaxReserveBytes + 103,200 + 65,536 bytes in a single
    // request. The last term is fixed slack for zlib and scratch state.
    return core::kMaxReserveBytes + 1'032 * input + (64 << 10);
}

// Used below as a count or length far beyond what any test input holds.
Bytes varint(std::uint64_t v) {
    core::Writer w;
    w.write_u64(v);
    return std::move(w).take();
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(NativeSaveHostile, HugeCountsRunOutOfInputWithoutLargeAllocations) {
    // 2⁴⁰ items or bytes, which a decoder that reserved up front would try to allocate.
    const Bytes huge = varint(std::uint64_t{1} << 40);
    const Bytes head9 = {0x09, 0x00, 0x00, 0x00};  // schema 9, saved at 0, no world, no notebook
    const Bytes head6 = {0x06, 0x00, 0x00, 0x00};
    const Bytes ledger_head = {0x00, 0x00, 0x00, 0x00, 0x00};  // the five counters of a ledger
    // A schema up to its dormant colonies: an empty legacy ledger, colony 1 active, 2 next.
    const auto head = [](std::uint8_t schema) {
        return Bytes{schema, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02};
    };
    const Bytes head3 = head(3);
    const Bytes dormant7 = {0x01, 0x07, 0x07, 0x01};  // one entry, key 7: colony 7, seed 1
    struct Case {
        const char* name;
        EnvelopeSchema layout;
        Bytes body;
    };
    // Each case places the huge count where one count or length of its layout begins. Reading it
    // must run out of input (`UnexpectedEnd`) instead of reserving room for it.
    const Case cases[] = {
        {"a world buffer", EnvelopeSchema::SavedAt, concat({{0x01, 0x00}, huge, {0x00}})},
        {"replay entries", EnvelopeSchema::ChartHistories, concat({head9, {0x01, 0x01, 0x00}, huge})},
        {"ledger records", EnvelopeSchema::ChartHistories, concat({head9, {0x00}, ledger_head, huge})},
        {"parked ledgers", EnvelopeSchema::ChartHistories,
            concat({head9, {0x00}, ledger_head, {0x00, 0x00}, huge})},
        {"legacy records", EnvelopeSchema::ParkedLegacyLedgers, concat({head6, {0x64, 0x05}, huge})},
        {"legacy parked ledgers", EnvelopeSchema::ParkedLegacyLedgers,
            concat({head6, {0x64, 0x05, 0x00}, huge})},
        {"legacy parked records", EnvelopeSchema::ParkedLegacyLedgers,
            concat({head6, {0x64, 0x05, 0x00, 0x01, 0x02, 0x00, 0x00}, huge})},
        {"dormant colonies", EnvelopeSchema::Colonies, concat({head3, huge})},
        {"a dormant label", EnvelopeSchema::Colonies, concat({head3, dormant7, huge})},
        {"a dormant record", EnvelopeSchema::Colonies, concat({head3, dormant7, {0x00, 0x00, 0x00}, huge})},
        {"a session record", EnvelopeSchema::EcosystemSession, concat({head(4), {0x00, 0x01}, huge})},
        {"setup rivals", EnvelopeSchema::WorldSetup,
            concat({head(5), {0x00, 0x00, 0x01}, {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01}, huge})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto attempt = attempt_layout(c.body, layout_of(c.layout));
        ASSERT_FALSE(attempt.has_value());
        EXPECT_EQ(attempt.error().kind, core::DecodeErrorKind::UnexpectedEnd);
        // Whatever the fallback to the bare layout makes of it, nothing large is asked for.
        for (const Bytes& input : {c.body, container_of(c.body)}) {
            save_test::watch_allocations();
            const auto r = decode_native_save(input);
            const std::size_t largest = save_test::largest_allocation();
            EXPECT_LE(largest, allocation_bound(input.size()));
            if (r) {
                EXPECT_EQ(r->envelope.schema, 0u);
            }
        }
    }
}

TEST(NativeSaveHostile, ADeclaredGibibyteTakesRoomOnlyAsTheStreamDelivers) {
    // A valid small stream whose header claims a gibibyte. The decode fails on the length, and the
    // largest request stays within what the few input bytes could inflate to.
    Bytes small = container_of(valid_body(), std::uint64_t{1} << 30);
    save_test::watch_allocations();
    const auto r = decode_native_save(small);
    const std::size_t largest = save_test::largest_allocation();
    EXPECT_FALSE(r.has_value());
    EXPECT_LE(largest, allocation_bound(small.size()));

    // A stream that really inflates far takes the room its own bytes could inflate to, never
    // straight the declared gibibyte.
    const Bytes zeros(std::size_t{3} << 20, 0x00);
    const Bytes big = container_of(zeros, std::uint64_t{1} << 30);
    save_test::watch_allocations();
    EXPECT_EQ(outcome_of(decode_native_save(big)),
        "native save decoded length mismatch: declared 1073741824, got " + std::to_string(zeros.size()));
    EXPECT_LE(save_test::largest_allocation(), allocation_bound(big.size()));
}

// A decompression bomb, scaled down: a declared length of tens of mebibytes and a stream of zeros
// longer still. Its body costs the declared length and a byte, taken once, never an old and a new
// block side by side.
TEST(NativeSaveHostile, ABombOfZerosHoldsOneBodyOfTheDeclaredLength) {
    // The declared length is 80 MiB, and the zeros run 4 MiB longer. The decoder stops at 80 MiB +
    // 1, which is the count in the expected message.
    constexpr std::uint64_t kDeclared = std::uint64_t{80} << 20;
    const Bytes bomb = save_test::zero_bomb(kDeclared, kDeclared + (std::uint64_t{4} << 20));
    save_test::watch_allocations();
    const auto r = decode_native_save(bomb);
    const std::int64_t held = save_test::most_bytes_held();
    EXPECT_EQ(outcome_of(r), "native save decoded length mismatch: declared " + std::to_string(kDeclared) +
                                 ", got " + std::to_string(kDeclared + 1));
    EXPECT_GE(held, static_cast<std::int64_t>(kDeclared));  // the watch saw the body
    // The peak of live bytes may exceed the declared length by at most 1 MiB, so the body is never
    // grown by copying into a second block.
    EXPECT_LE(held, static_cast<std::int64_t>(kDeclared + (1 << 20)));
}

TEST(NativeSaveHostile, UnsortedAndRepeatedLegacyIdsLoadAndMigrate) {
    OldEnvelope old = old_envelope();
    old.legacy_ledger = legacy_with(1, 6);
    // Swapping records 0 and 4 orders the ids 5, 2, 3, 4, 1, 6. Giving record 2 the id of record 3
    // then makes them 5, 2, 4, 4, 1, 6. Six records remain, id 3 is gone, id 4 appears twice, and
    // the legacy next_id stays 7.
    std::swap(old.legacy_ledger.records[0], old.legacy_ledger.records[4]);
    old.legacy_ledger.records[2].id = old.legacy_ledger.records[3].id;
    const auto save = decode_native_save(container_of(old_body(2, old)));
    ASSERT_TRUE(save.has_value()) << save.error();
    const causality::CausalLedger& ledger = save->envelope.causal_ledger;
    // The migration keeps all six records as durable, carries next_id 7 over from the legacy
    // ledger, and still finds id 4 despite the repeat.
    EXPECT_EQ(ledger.durable().size(), 6u);
    EXPECT_EQ(ledger.next_id().value, 7u);
    EXPECT_TRUE(ledger.find(causality::CausalId{4}).has_value());
    // It saves and loads again as a ledger of today.
    const auto again = encode_native_save(save->envelope);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(decode_native_save(*again).has_value());
}

// A small schema-9 envelope with every field filled, viewing the old envelope's bytes.
NativeSaveEnvelope small_full_envelope(const OldEnvelope& old) {
    // Fields holding spans point into `old`, so `old` must outlive the returned envelope and any
    // encoding of it.
    NativeSaveEnvelope e;
    e.saved_at_ms = old.saved_at_ms;
    e.world_save = old.world_save;
    e.notebook = old.notebook;
    e.replay_log = old.replay_log;
    e.causal_ledger = old.ledger;
    e.causal_ledger_native = true;
    e.parked_causal_ledgers = old.parked_ledgers;
    e.parked_ledger_native = old.parked_native;
    e.parked_last_audited_event = old.parked_last_audited;
    e.active_colony_id = old.active_colony;
    e.founder_lineage = old.founder_lineage;
    e.introduced = old.introduced;
    e.next_colony_id = old.next_colony;
    e.dormant_colonies = old.dormant;
    e.ecosystem_session = std::span<const std::uint8_t>(*old.session);
    e.world_setup = old.setup;
    e.colony_history = history_with(0, 40);
    // Colony 4's history is empty on purpose, so an empty map entry is also encoded.
    e.parked_colony_histories = {{2, history_with(600, 3)}, {4, {}}};
    return e;
}

TEST(NativeSaveHostile, FlippedBytesNeverCrashOrAllocateMuch) {
    const OldEnvelope old = old_envelope();
    const auto bytes = encode_native_save(small_full_envelope(old));
    ASSERT_TRUE(bytes.has_value());
    const auto body = decode_native_save(*bytes);
    ASSERT_TRUE(body.has_value());
    const Bytes plain(body->body.view().begin(), body->body.view().end());
    // A fixed seed makes every round's flips the same from run to run.
    core::SimRng rng = core::SimRng::from_seed(0xF11Bull);
#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
    // Optimised, unsanitised builds run 2,000 rounds; other builds run 300 to keep test time
    // reasonable.
    constexpr int kRounds = 2'000;
#else
    constexpr int kRounds = 300;
#endif
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Flips in the container hit header and stream; flips in the bare body reach every field.
        for (const Bytes* source : {&*bytes, &plain}) {
            Bytes input = *source;
            // Each input gets one to four single-bit flips at random positions.
            const int flips = 1 + static_cast<int>(rng.draw_u64() % 4);
            for (int f = 0; f < flips; ++f) {
                const std::size_t at = rng.draw_u64() % input.size();
                input[at] ^= static_cast<std::uint8_t>(1u << (rng.draw_u64() % 8));
            }
            save_test::watch_allocations();
            const auto r = decode_native_save(input);
            const std::size_t largest = save_test::largest_allocation();
            // A flipped header may declare up to 1 GiB: room for the body is still no more than
            // the stream's bytes could inflate to.
            const std::size_t bound =
                source == &plain ? 2 * plain.size() + core::kMaxReserveBytes : allocation_bound(input.size());
            EXPECT_LE(largest, bound);
            // Whatever decodes must encode again, so a flip cannot yield an envelope the writer
            // rejects.
            if (r) {
                EXPECT_TRUE(encode_native_save(r->envelope).has_value());
            }
        }
    }
}

// The watch itself: without it every bound above would pass vacuously.
TEST(NativeSaveHostile, TheAllocationWatchSeesLargeRequests) {
    save_test::watch_allocations();
    // A 3 MiB allocation must register. The write and read of byte 7 keep the allocation in use.
    auto big = std::make_unique<std::uint8_t[]>(std::size_t{3} << 20);
    big[7] = 1;
    const std::size_t largest = save_test::largest_allocation();
    EXPECT_GE(largest, std::size_t{3} << 20);
    EXPECT_EQ(big[7], 1);
}

// ---- Writing ----------------------------------------------------------------------------------

TEST(NativeSave, TheWriterStreamsAndNeverHoldsTheBodyWhole) {
    NativeSaveEnvelope e;
    e.replay_log = replay::ReplayLog::create(5);
    // 400,000 replay entries make a body large enough for any buffering of it whole to stand out.
    for (std::uint64_t k = 1; k <= 400'000; ++k) {
        ASSERT_TRUE(e.replay_log->push({k, 0, protocol::CommandSource::Terminal,
            protocol::TransportCommand{protocol::TransportCommand::SetTimeRate{1}}}));
    }
    save_test::watch_allocations();
    const auto bytes = encode_native_save(e);
    const std::size_t largest = save_test::largest_allocation();
    ASSERT_TRUE(bytes.has_value());
    const auto save = decode_native_save(*bytes);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->envelope.replay_log, e.replay_log);
    // Only the compressed output grows; the scratch buffer and zlib's state stay small.
    EXPECT_LT(largest, save->body.size / 2) << "body " << save->body.size << ", container " << bytes->size();
    EXPECT_LE(largest, 2 * bytes->size() + (std::size_t{1} << 20));
}

// ---- Writing past the limit -------------------------------------------------------------------

TEST(NativeSave, AnEnvelopePastOneGibibyteIsRefusedWhileWriting) {
    // Unreadable pages: the limit refuses the world buffer before a byte of it is read.
    const std::size_t size = (std::size_t{1} << 30) + 1;
    // The mapping reserves 1 GiB + 1 of address space that cannot be read and commits no memory.
    // Reading any byte would fault, so a clean error shows that the limit refuses on size alone.
    void* pages = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    NativeSaveEnvelope e;
    e.world_save = std::span(static_cast<const std::uint8_t*>(pages), size);
    // The error comes from the writer's full buffer, wrapped in the encoder's prefix.
    EXPECT_EQ(encode_native_save(e).error(), "save could not be encoded: The serialize buffer is full");
    ::munmap(pages, size);
}

// ---- Seams, and history carried as it is kept ---------------------------------------------------

// A ledger with an archive: `records` durable records about fifty ants from `first_tick` on.
causality::CausalLedger long_ledger(std::uint64_t first_tick, int records) {
    // Ticks run first_tick + i and subjects cycle through ants 0–49. Every record carries its step
    // as a field, so records differ and the archive blocks compress to distinct bytes.
    causality::CausalLedger ledger(kFreshLedgerCapacity);
    for (int i = 0; i < records; ++i) {
        causality::AuditDraft d;
        d.tick = first_tick + static_cast<std::uint64_t>(i);
        d.subject = {protocol::EntityKind::Ant, static_cast<std::uint64_t>(i % 50)};
        d.outcome = causality::Outcome::TaskChanged;
        d.origin = causality::AuditOrigin::Simulation;
        d.code = "simulation.transition.task";
        d.fields = {{"step", causality::AuditValue::u64(static_cast<std::uint64_t>(i))}};
        (void)ledger.record_audit(std::move(d));
    }
    return ledger;
}

// The record count of each archived block, in archive order, which is how the tests compare block
// layouts.
std::vector<std::uint64_t> block_sizes(const causality::CausalLedger& ledger) {
    std::vector<std::uint64_t> sizes;
    for (const causality::ArchivedBlock& b : ledger.archive().blocks) sizes.push_back(b.records);
    return sizes;
}

TEST(NativeSaveSeams, ArchivesComeBackBlockForBlockAndAnyIndexFaultFallsBackToOneStream) {
    NativeSaveEnvelope e;
    e.causal_ledger = long_ledger(0, 20'000);
    e.parked_causal_ledgers.emplace(2, long_ledger(0, 9'000));
    const auto bytes = encode_native_save(e);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<SeamIndex> index = find_seam_index(*bytes);
    ASSERT_TRUE(index.has_value());
    // The index holds more seams than the active ledger has blocks, since the parked ledger's
    // blocks and other sections add their own.
    EXPECT_GT(index->seams.size(), e.causal_ledger.archive().blocks.size());

    // With the index: every block as recording made it.
    const auto save = decode_native_save(*bytes);
    ASSERT_TRUE(save.has_value()) << save.error();
    const causality::CausalLedger& active = save->envelope.causal_ledger;
    ASSERT_EQ(active.archive().blocks.size(), e.causal_ledger.archive().blocks.size());
    for (std::size_t b = 0; b < active.archive().blocks.size(); ++b)
        EXPECT_EQ(active.archive().blocks[b].compressed, e.causal_ledger.archive().blocks[b].compressed) << b;
    EXPECT_EQ(active.durable(), e.causal_ledger.durable());
    EXPECT_EQ(
        block_sizes(save->envelope.parked_causal_ledgers.at(2)), block_sizes(e.parked_causal_ledgers.at(2)));
    const Bytes body(save->body.view().begin(), save->body.view().end());
    EXPECT_EQ(encode_native_save(save->envelope).value(), *bytes);

    // Without it, or with one that does not describe the stream: the same body read in one go,
    // and the records archived as a load always did.
    const std::size_t stream_end = kContainerHeaderBytes + index->stream.size();
    // `bare` is the header and stream alone, as a writer without an index leaves it. The mutated
    // cases below damage single bytes of the index that follows `stream_end`.
    const Bytes bare(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(stream_end));
    const auto with = [&](std::function<void(Bytes&)> change) {
        Bytes b = *bytes;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        Bytes input;
    };
    const Case cases[] = {
        {"no index, as older writers left it", bare},
        {"a stream written by zlib alone", container_of(body)},
        {"a seam moved", with([&](Bytes& b) { b[stream_end + 6] ^= 0x01; })},
        {"the stream's length one short", with([&](Bytes& b) { b[stream_end + 1] ^= 0x01; })},
        {"the index's length past the file", with([&](Bytes& b) { b[b.size() - 5] = 0x7F; })},
        {"the mark alone",
            [&] {
                Bytes b = bare;
                for (const char c : {'\0', '\0', '\0', '\0', 'Z', 'V', 'S', 'I'})
                    b.push_back(static_cast<std::uint8_t>(c));
                return b;
            }()},
    };
    // Every faulty or missing index must still yield the same body. The ledger's records are then
    // re-archived by the load, so counts and lookups agree even though block boundaries may
    // differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decode_native_save(c.input);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(Bytes(read->body.view().begin(), read->body.view().end()), body);
        const causality::CausalLedger& l = read->envelope.causal_ledger;
        EXPECT_EQ(l.durable_record_count(), e.causal_ledger.durable_record_count());
        // From 20,000 records the load archives 4,096 + 4,096 + 4,096 + 3,616 = 15,904, leaving
        // 4,096 records outside the archive.
        EXPECT_EQ(block_sizes(l), (std::vector<std::uint64_t>{4'096, 4'096, 4'096, 3'616}));
        EXPECT_EQ(
            l.latest({protocol::EntityKind::Ant, 7}), e.causal_ledger.latest({protocol::EntityKind::Ant, 7}));
    }
}

// The densest seams a save makes: five ledgers of the likeliest records, each archive a full
// block and a block of one, over and over, beside an empty world, and the ring behind them at its
// smallest. The index is believed with room to spare, and every block comes back as it was kept.
TEST(NativeSaveSeams, TheDensestHistoryASaveMakesIsReadRunByRun) {
    // Six pairs of blocks, then the ring as compacting left it.
    constexpr int kRecords = 6 * 4'097 + 4'096;
    NativeSaveEnvelope e;
    e.causal_ledger = long_ledger(0, kRecords);
    for (std::uint32_t colony = 2; colony <= 5; ++colony)
        e.parked_causal_ledgers.emplace(colony, long_ledger(0, kRecords));
    ASSERT_EQ(block_sizes(e.causal_ledger),
        (std::vector<std::uint64_t>{4'096, 1, 4'096, 1, 4'096, 1, 4'096, 1, 4'096, 1, 4'096, 1}));
    const auto bytes = encode_native_save(e);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<SeamIndex> index = find_seam_index(*bytes);
    ASSERT_TRUE(index.has_value());
    // The average stream bytes per seam must be at least twice the per-seam minimum, so even this
    // densest save leaves the index acceptable with room to spare.
    const std::uint64_t per_seam = index->stream.size() / index->seams.size();
    EXPECT_GE(per_seam, 2 * core::kStreamBytesPerSeam) << index->seams.size() << " seams";

    const auto save = decode_native_save(*bytes);
    ASSERT_TRUE(save.has_value()) << save.error();
    const auto same_blocks = [](const causality::CausalLedger& read, const causality::CausalLedger& kept) {
        ASSERT_EQ(read.archive().blocks.size(), kept.archive().blocks.size());
        for (std::size_t b = 0; b < kept.archive().blocks.size(); ++b)
            EXPECT_EQ(read.archive().blocks[b].compressed, kept.archive().blocks[b].compressed) << b;
    };
    same_blocks(save->envelope.causal_ledger, e.causal_ledger);
    for (const auto& [colony, kept] : e.parked_causal_ledgers) {
        SCOPED_TRACE(colony);
        same_blocks(save->envelope.parked_causal_ledgers.at(colony), kept);
    }
}

// An index no writer leaves is refused whole before it is used: the container then reads as it
// does without one, the same body and the records archived as a load always did, and a seam at
// every byte costs no more room than the stream read whole.
TEST(NativeSaveSeams, AnIndexNoWriterLeavesIsRefusedBeforeItIsUsed) {
    NativeSaveEnvelope e;
    // The world holds 1 MiB of random low nibbles, so its part of the stream stays long and the
    // forged seams have many stream bytes to point into.
    Bytes world(std::size_t{1} << 20);
    core::SplitMix64 rng{7};
    for (std::uint8_t& b : world) b = static_cast<std::uint8_t>(rng.next() & 0x0F);
    e.world_save = world;
    e.causal_ledger = long_ledger(0, 9'000);
    const auto bytes = encode_native_save(e);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<SeamIndex> honest = find_seam_index(*bytes);
    ASSERT_TRUE(honest.has_value());
    const std::uint64_t stream_length = honest->stream.size();
    const Bytes bare(
        bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(kContainerHeaderBytes + stream_length));
    // The declared body length, taken from a decode without any index, sets where the forged seams
    // claim to land in the body.
    const std::uint64_t declared = decode_native_save(bare).value().body.size;

    std::vector<core::StreamSeam> every_byte;
    // One seam for each stream byte, skipping the zlib header's two bytes and the four-byte
    // trailer. Seam i claims body offset ⌊declared / count⌋ · i.
    const std::uint64_t count = stream_length - 6;
    for (std::uint64_t i = 0; i < count; ++i) every_byte.push_back({2 + i, declared / count * i});
    std::vector<core::StreamSeam> repeated = honest->seams;
    // Duplicating the second seam breaks the strict ordering an honest index has.
    repeated.insert(repeated.begin() + 1, repeated[1]);
    std::vector<core::StreamSeam> at_the_end = honest->seams;
    at_the_end.push_back({stream_length, declared});
    struct Case {
        const char* name;
        const std::vector<core::StreamSeam>& seams;
    };
    const Case cases[] = {
        {"a seam at every byte", every_byte},
        {"a seam listed twice", repeated},
        {"a seam where the stream ends", at_the_end},
    };

    // The peak held by the indexless read is the baseline each forged index is measured against.
    save_test::watch_allocations();
    const auto whole = decode_native_save(bare);
    const std::int64_t whole_held = save_test::most_bytes_held();
    ASSERT_TRUE(whole.has_value()) << whole.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes listed = bare;
        append_seam_index(listed, c.seams, stream_length);
        // `find_seam_index` must refuse every forged index. Reading it must then hold at most an
        // eighth more than the whole read and give the same body and blocks.
        EXPECT_FALSE(find_seam_index(listed).has_value());
        save_test::watch_allocations();
        const auto read = decode_native_save(listed);
        const std::int64_t held = save_test::most_bytes_held();
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_LE(held, whole_held + whole_held / 8);
        EXPECT_EQ(Bytes(read->body.view().begin(), read->body.view().end()),
            Bytes(whole->body.view().begin(), whole->body.view().end()));
        EXPECT_EQ(block_sizes(read->envelope.causal_ledger), block_sizes(whole->envelope.causal_ledger));
    }
}

// ---- A history too long for its slot ------------------------------------------------------------

TEST(NativeSaveHistory, ASessionPastItsSlotKeepsTheNewestHistoryOfEveryColony) {
    auto made = runner::NativeRunner::from_setup(
        sim::ecosystem_test::shared_setup(0x5A4F52, 3), runner::runner_test::fixed_clock());
    ASSERT_TRUE(made.has_value());
    runner::NativeRunner r = std::move(*made);
    // The parked colony's history is the older one.
    runner::RunnerProbe::record(r).ledger = long_ledger(50'000, 30'000);
    const std::uint32_t parked = 2;
    runner::RunnerProbe::record(r).parked_ledgers.insert_or_assign(parked, long_ledger(0, 30'000));
    const terminal_ui::Notebook notebook;

    const auto full = encode_session(r, notebook, 1'721'044'800'250);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->history_left_out, 0u);

    // Room for the session with half the parked colony's history.
    const causality::CausalLedger& original = r.record().parked_ledgers.at(parked);
    // The slot is the full save minus half the parked archive's compressed size, so some but not
    // all of its blocks must go.
    const std::uint64_t room = full->bytes.size() - original.archive().compressed / 2;
    const auto fitted = encode_session(r, notebook, 1'721'044'800'250, room);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_LE(fitted->bytes.size(), room);
    EXPECT_GT(fitted->history_left_out, 0u);
    EXPECT_LT(fitted->history_left_out, original.archived_count());
    const auto save = decode_native_save(fitted->bytes);
    ASSERT_TRUE(save.has_value()) << save.error();
    // The active colony's newer history is whole; the parked one lost a run of its oldest blocks.
    EXPECT_EQ(save->envelope.causal_ledger.durable_record_count(), r.record().ledger.durable_record_count());
    const causality::CausalLedger& cut = save->envelope.parked_causal_ledgers.at(parked);
    // The cut drops only records counted in `history_left_out`. next_id is unchanged, and the
    // oldest remaining id is left_out + 1, so the cut falls exactly where one of the original
    // blocks ends, as the cumulative check confirms.
    EXPECT_EQ(cut.durable_record_count(), original.durable_record_count() - fitted->history_left_out);
    EXPECT_EQ(cut.next_id(), original.next_id());
    EXPECT_EQ(cut.records().next()->id.value, fitted->history_left_out + 1);
    EXPECT_TRUE(std::any_of(original.archive().blocks.begin(), original.archive().blocks.end(),
        [&](const causality::ArchivedBlock& b) { return b.cumulative == fitted->history_left_out; }));

    // A slot too small for the session without any history: every block left out, still too big.
    const auto bare = encode_session(r, notebook, 1'721'044'800'250, 1'000);
    ASSERT_TRUE(bare.has_value());
    EXPECT_GT(bare->bytes.size(), 1'000u);
    EXPECT_EQ(bare->history_left_out,
        r.record().ledger.archived_count() + r.record().parked_ledgers.at(parked).archived_count());
}

// A save past its slot leaves out only what does not fit: over slot sizes from the session with
// every block to the session with none, the records kept and left out are all there were, the
// blocks left out are the oldest, and the newest of them would not fit back in.
TEST(NativeSaveHistory, ASavePastItsSlotLeavesOutOnlyWhatDoesNotFit) {
    auto made = runner::NativeRunner::from_setup(
        sim::ecosystem_test::shared_setup(0x5A4F52, 3), runner::runner_test::fixed_clock());
    ASSERT_TRUE(made.has_value());
    runner::NativeRunner r = std::move(*made);
    runner::RunnerProbe::record(r).ledger = long_ledger(50'000, 30'000);
    runner::RunnerProbe::record(r).parked_ledgers.insert_or_assign(2, long_ledger(0, 30'000));
    runner::RunnerProbe::record(r).parked_ledgers.insert_or_assign(3, long_ledger(20'000, 12'000));
    const terminal_ui::Notebook notebook;
    constexpr std::uint64_t kSavedAt = 1'721'044'800'250;
    // The order in which blocks are given up, oldest first across all ledgers. The prefix of it
    // that a fit leaves out is rebuilt below.
    const std::vector<runner::HistoryBlock> order = runner::history_oldest_first(r.record());
    std::uint64_t all = r.record().ledger.durable_record_count();
    for (const auto& [colony, ledger] : r.record().parked_ledgers) all += ledger.durable_record_count();

    const std::uint64_t full = encode_session(r, notebook, kSavedAt).value().bytes.size();
    const std::uint64_t bare =
        encode_session_without_oldest(r, notebook, kSavedAt, order.size()).value().bytes.size();
    ASSERT_LT(bare, full);
    // The slots are the full size, one byte less, the size with every block out, and 13 sizes
    // between. A slot of `full` leaves nothing out, while `full − 1` forces at least one block
    // out.
    std::vector<std::uint64_t> slots{full, full - 1, bare};
    for (std::uint64_t step = 1; step < 14; ++step) slots.push_back(bare + (full - bare) * step / 14);
    for (const std::uint64_t slot : slots) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        const auto fitted = encode_session(r, notebook, kSavedAt, slot);
        ASSERT_TRUE(fitted.has_value());
        EXPECT_LE(fitted->bytes.size(), slot);
        const auto save = decode_native_save(fitted->bytes);
        ASSERT_TRUE(save.has_value()) << save.error();
        std::uint64_t kept = save->envelope.causal_ledger.durable_record_count();
        for (const auto& [colony, ledger] : save->envelope.parked_causal_ledgers)
            kept += ledger.durable_record_count();
        EXPECT_EQ(kept + fitted->history_left_out, all);

        // The blocks left out, oldest first, make up exactly the records left out.
        std::size_t left_out = 0;
        std::uint64_t records = 0;
        while (records < fitted->history_left_out) records += order.at(left_out++).records;
        ASSERT_EQ(records, fitted->history_left_out);
        EXPECT_EQ(
            encode_session_without_oldest(r, notebook, kSavedAt, left_out).value().bytes, fitted->bytes);
        // With nothing left out there is no smaller cut to compare against.
        if (left_out == 0) continue;
        // Keeping one more block must overflow the slot, so no more history than needed was
        // dropped.
        EXPECT_GT(
            encode_session_without_oldest(r, notebook, kSavedAt, left_out - 1).value().bytes.size(), slot);
    }
}

// A session is compressed once and each cut put together by copying: for every cut, the body
// holds each ledger exactly as that ledger saves itself with the cut (a ledger whose rings hold
// more than durable records included, which cannot go block by block), the archive blocks kept
// come back as the same bytes, and the container is the one a fresh encoding of that cut writes.
TEST(NativeSaveHistory, EveryCutPutTogetherByCopyingHoldsEachLedgerAsItSavesItselfWithThatCut) {
    auto made = runner::NativeRunner::from_setup(
        sim::ecosystem_test::shared_setup(0x5A4F52, 3), runner::runner_test::fixed_clock());
    ASSERT_TRUE(made.has_value());
    runner::NativeRunner r = std::move(*made);
    runner::RunnerProbe::record(r).ledger = long_ledger(50'000, 30'000);
    runner::RunnerProbe::record(r).parked_ledgers.insert_or_assign(2, long_ledger(0, 20'000));
    // Adding one Diagnostic record to this durable ledger means its blocks can no longer be saved
    // whole, which the next line asserts.
    causality::CausalLedger mixed = long_ledger(20'000, 12'000);
    causality::AuditDraft diagnostic;
    diagnostic.tick = 40'000;
    diagnostic.subject = {protocol::EntityKind::Ant, 3};
    diagnostic.outcome = causality::Outcome::TaskChanged;
    diagnostic.origin = causality::AuditOrigin::Simulation;
    diagnostic.retention = causality::RetentionClass::Diagnostic;
    diagnostic.code = "simulation.transition.task";
    (void)mixed.record_audit(std::move(diagnostic));
    ASSERT_FALSE(mixed.blocks_saved_whole());
    runner::RunnerProbe::record(r).parked_ledgers.insert_or_assign(3, std::move(mixed));

    const Bytes world = sim::save::try_encode(r.world()).value();
    const Bytes session = r.session()->encode().value();
    const Bytes notebook = terminal_ui::Notebook{}.encode();
    const NativeSaveParts parts{
        1'721'044'800'250, world, notebook, std::span<const std::uint8_t>(session), {}};
    // The session is compressed once; each cut below is then assembled from the compressed pieces
    // by `container`.
    const auto compressed = CompressedSession::compress(r.record(), parts);
    ASSERT_TRUE(compressed.has_value()) << compressed.error();

    // A ledger's saved bytes with its oldest `left_out` blocks left out. A ledger read back is
    // saved with 0 and compared with the original saved with its cut.
    const auto saved_form = [](const causality::CausalLedger& ledger, std::size_t left_out) {
        core::VectorByteStream out;
        EXPECT_TRUE(ledger.serialize(out, left_out).has_value());
        return out.bytes();
    };
    struct Case {
        const char* name;
        HistoryCut cut;
    };
    // A cut names the active ledger's block count and a per-colony count for parked ledgers.
    // Counts above what a ledger holds, such as 40, must clamp rather than fail.
    const Case cases[] = {
        {"nothing left out", {}},
        {"the active colony's oldest block", {1, {}}},
        {"a parked colony's blocks, all of them", {0, {{2, 9}}}},
        {"every ledger's oldest, the mixed one too", {3, {{2, 1}, {3, 2}}}},
        {"more blocks than a ledger holds", {40, {{2, 40}, {3, 40}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto container = compressed->container(c.cut);
        ASSERT_TRUE(container.has_value()) << container.error();
        NativeSaveParts with_cut = parts;
        with_cut.history_cut = c.cut;
        // The assembled container must equal a fresh encoding with the same cut. It must carry an
        // index and decode to the body size that `body_bytes` predicts.
        EXPECT_EQ(encode_native_save(r.record(), with_cut).value(), *container);
        ASSERT_TRUE(find_seam_index(*container).has_value());
        const auto save = decode_native_save(*container);
        ASSERT_TRUE(save.has_value()) << save.error();
        EXPECT_EQ(save->body.size, compressed->body_bytes(c.cut));
        EXPECT_EQ(saved_form(save->envelope.causal_ledger, 0), saved_form(r.record().ledger, c.cut.active));
        for (const auto& [colony, ledger] : r.record().parked_ledgers) {
            SCOPED_TRACE(colony);
            const causality::CausalLedger& read = save->envelope.parked_causal_ledgers.at(colony);
            EXPECT_EQ(saved_form(read, 0), saved_form(ledger, c.cut.parked_blocks(colony)));
        }
        const auto& kept = r.record().ledger.archive().blocks;
        const auto& read = save->envelope.causal_ledger.archive().blocks;
        // The newest blocks are the ones kept. For example, with 7 blocks and an active cut of 3,
        // four blocks return and `read[0]` matches `kept[3]`; a cut of 40 leaves none.
        ASSERT_EQ(read.size(), kept.size() - std::min(c.cut.active, kept.size()));
        for (std::size_t b = 0; b < read.size(); ++b)
            EXPECT_EQ(read[b].compressed, kept[b + kept.size() - read.size()].compressed) << b;
    }
}

}  // namespace
}  // namespace zorvane::app::persistence
