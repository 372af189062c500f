// Tests that reading a record in place gives the full decoder's verdict on any bytes: a loaded
// ledger keeps the records it skimmed as bytes and decodes them later, where a disagreement
// would surface as a fatal exit instead of a refused load.
#include "causality/record_skim.hpp"

#include "causality/testing/records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace zorvane::causality {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ant;
using test::tile;

// Records that between them hold every kind of member: factors with and without a reference,
// causes, related entities, each component and field variant, a recorded time, long varints.
std::vector<CausalRecord> varied_records() {
    CausalRecord full = test::test_record(300, RetentionClass::Durable, ant(5), {CausalId{7}, CausalId{299}});
    full.tick = std::numeric_limits<std::uint64_t>::max();
    full.factors = {{"energy", 0.5f, 0.25f, 1.0f}, {"hunger", -2.0f, std::nullopt, 0.125f}};
    full.confidence = 0.75f;
    full.related = {tile(1'000'000), ant(9)};
    full.components = {command_component(1u << 20), ui_control_component("map"), surface_component("s"),
        subsystem_component("simulation")};
    full.origin = AuditOrigin::Operator;
    full.stage = AuditStage::Completed;
    full.severity = AuditSeverity::Warning;
    full.code = "simulation.transition.task";
    full.fields = {{"ok", AuditValue::boolean(true)}, {"delta", AuditValue::i64(-300)},
        {"count", AuditValue::u64(200)}, {"ratio", AuditValue::f64(0.1)}, {"why", AuditValue::text("é")}};
    full.recorded_at = 1'721'044'800'000;

    CausalRecord bare = test::test_record(1, RetentionClass::Frame, ant(0));
    bare.code.clear();
    return {full, bare};
}

TEST(RecordSkim, EveryChangedByteAndEveryCutReadsAsTheDecoderReadsIt) {
    for (const CausalRecord& record : varied_records()) {
        const Bytes good = core::encode_bytes(record);
        std::vector<Bytes> inputs;
        for (std::size_t cut = 0; cut < good.size(); ++cut)
            inputs.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        for (std::size_t i = 0; i < good.size(); ++i) {
            const std::uint8_t original = good[i];
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x05},
                     std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xC3}, std::uint8_t{0xFF},
                     static_cast<std::uint8_t>(original ^ 0x01), static_cast<std::uint8_t>(original + 1)}) {
                if (value == original) continue;
                Bytes changed = good;
                changed[i] = value;
                inputs.push_back(std::move(changed));
            }
        }
        inputs.push_back(good);

        std::size_t accepted = 0;
        for (const Bytes& input : inputs) {
            SCOPED_TRACE(::testing::PrintToString(input));
            core::Reader skim_reader(input);
            std::vector<EntityRef> related;
            const auto skimmed = skim_record(skim_reader, related);
            core::Reader full_reader(input);
            const auto decoded = core::read_as<CausalRecord>(full_reader);
            ASSERT_EQ(skimmed.has_value(), decoded.has_value());
            if (!decoded) {
                EXPECT_EQ(skimmed.error(), decoded.error());
                continue;
            }
            ++accepted;
            // The same bytes taken, and what the skim reports is what the decoder read.
            EXPECT_EQ(skim_reader.position(), full_reader.position());
            EXPECT_EQ(skimmed->bytes.size(), full_reader.position());
            EXPECT_EQ(skimmed->id, decoded->id);
            EXPECT_EQ(skimmed->tick, decoded->tick);
            EXPECT_EQ(skimmed->subject, decoded->subject);
            EXPECT_EQ(skimmed->outcome, decoded->outcome);
            EXPECT_EQ(skimmed->origin, decoded->origin);
            EXPECT_EQ(skimmed->retention, decoded->retention);
            EXPECT_EQ(related, decoded->related);
        }
        // Enough changes are accepted for the agreement on accepted bytes to mean something.
        EXPECT_GT(accepted, good.size());
    }
}

// A ledger keeps its durable ring as bytes when loaded: a damaged ring record fails the load
// itself, and one the load accepts is the one the ring later hands out.
TEST(RecordSkim, ALoadedRingHoldsOnlyRecordsItsDecoderAccepts) {
    const CausalRecord record = varied_records().front();
    core::Writer head;
    for (const std::uint64_t counter : {2'048u, 43'200u, 0u, 0u, 301u}) head.write_u64(counter);
    head.write_count(1);
    const Bytes prefix = std::move(head).take();
    const Bytes good = core::encode_bytes(record);
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            Bytes form = prefix;
            form.insert(form.end(), good.begin(), good.end());
            if (form[prefix.size() + i] == value) continue;
            form[prefix.size() + i] = value;
            SCOPED_TRACE(::testing::PrintToString(form));
            core::Reader r(form);
            const auto ledger = CausalLedger::deserialize(r);
            const auto alone = core::decode<CausalRecord>(std::span(form).subspan(prefix.size()));
            ASSERT_EQ(ledger.has_value(), alone.has_value());
            if (!ledger) continue;
            const std::deque<CausalRecord>* ring = &ledger->durable();
            if (alone->retention != RetentionClass::Durable) {
                ring =
                    alone->retention == RetentionClass::Diagnostic ? &ledger->diagnostic() : &ledger->frame();
            }
            ASSERT_EQ(ring->size(), 1u);
            EXPECT_EQ(core::encode_bytes(ring->front()), core::encode_bytes(*alone));
        }
    }
}

}  // namespace
}  // namespace zorvane::causality
