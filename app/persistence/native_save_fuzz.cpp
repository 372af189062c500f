// libFuzzer entry for the readers of a durable save: the container and every envelope layout,
// then what the load command decodes from an accepted envelope (the session record, the
// notebook, the chart histories, the replay log's rules, the ledgers' rings read at last), and
// the session record's own decoder on the raw input. Any crash, sanitizer report or fatal exit
// is a finding; every input must end in a value.
//   build/fuzz/app/native_save_fuzz -max_total_time=15 app/persistence/fuzz_corpus
#include "app/persistence/native_save.hpp"

#include "terminal_ui/notebook.hpp"
#include "replay/replay_log.hpp"
#include "sim/ecosystem/session.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace zorvane;

void fuzz_envelope(const app::persistence::NativeSaveEnvelope& e) {
    if (e.ecosystem_session) {
        if (auto session =
                sim::EcosystemSession::decode(*e.ecosystem_session, sim::ColonyId{e.active_colony_id})) {
            (void)session->encode();
        }
    }
    (void)terminal_ui::Notebook::decode(e.notebook);
    (void)e.colony_history.validate();
    for (const auto& entry : e.parked_colony_histories) (void)entry.second.validate();
    if (e.replay_log) (void)replay::check_loaded_log(*e.replay_log);
    // What was accepted must write out again, and read back as the newest schema.
    const auto again = app::persistence::encode_native_save(e);
    if (!again) std::abort();
    const auto back = app::persistence::decode_native_save(*again);
    if (!back || back->envelope.schema != 9) std::abort();
    // A ledger's durable ring is decoded when it is first read: every record the load accepted
    // must decode then.
    (void)e.causal_ledger.durable();
    for (const auto& entry : e.parked_causal_ledgers) (void)entry.second.durable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto save = app::persistence::decode_native_save(bytes)) fuzz_envelope(save->envelope);
    if (auto session = sim::EcosystemSession::decode(bytes)) (void)session->encode();
    return 0;
}
