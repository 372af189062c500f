#include "app/persistence/session_save.hpp"

#include "app/json/json.hpp"
#include "app/persistence/named_saves.hpp"
#include "app/persistence/native_save.hpp"
#include "app/persistence/save_slots.hpp"
#include "app/runner/native_runner.hpp"
#include "sim/save/buffer.hpp"
#include "core/utf8.hpp"

#include <utility>
#include <vector>

namespace zorvane::app::persistence {
namespace {

using causality::AuditField;
using causality::AuditSeverity;
using causality::AuditStage;
using causality::AuditValue;

// A normal last component in portable text: the only kind of name the slot file may have.
[[nodiscard]] bool has_portable_file_name(const std::filesystem::path& path) {
    const std::filesystem::path leaf = path.filename();
    const std::string& text = leaf.native();
    return !text.empty() && text != "." && text != ".." && core::is_valid_utf8(text);
}

struct StoreResult {
    bool stored = false;
    bool cached = false;  // the bytes were placed in the runner's memory by this save
    std::string error;
};

[[nodiscard]] StoreResult store_on_disk(runner::NativeRunner& runner, const SaveRequest& request,
    const std::filesystem::path& dir, std::vector<std::uint8_t> bytes) {
    if (bytes.size() > kSlotFileLimitBytes) return {false, false, std::string(kDurablePayloadTooLarge)};
    auto path = durable_save_path(dir, request.name);
    if (!path) return {false, false, std::move(path.error())};
    if (!has_portable_file_name(*path)) return {false, false, std::string(kNotPortableFileName)};
    const std::string file_name = path->filename().native();
    auto written = write_atomic_file(
        dir, file_name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) return {false, false, std::move(written.error())};
    // The new file is in place even when its directory could not be flushed: the save counts
    // as stored (memory refreshed, so no load returns an older copy) and the flush is told.
    if (written->directory_flush_error && request.diagnostics != nullptr) {
        *request.diagnostics << kSaveWarningPrefix << *written->directory_flush_error << '\n';
    }
    const bool cached = store_named_save(runner, request.name, std::move(bytes)).has_value();
    return {true, cached, {}};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_session(
    const runner::NativeRunner& runner, const terminal_ui::Notebook& notebook, std::uint64_t saved_at_ms) {
    const std::vector<std::uint8_t> notebook_bytes = notebook.encode();
    auto world = sim::save::try_encode(runner.world);
    if (!world) return std::unexpected("world could not be encoded: " + world.error());
    std::optional<std::vector<std::uint8_t>> session;
    if (runner.session) {
        auto encoded = runner.session->encode();
        if (!encoded) return std::unexpected("shared session could not be encoded: " + encoded.error());
        session = std::move(*encoded);
    }
    NativeSaveParts parts{saved_at_ms, *world, notebook_bytes, std::nullopt};
    if (session) parts.ecosystem_session = std::span<const std::uint8_t>(*session);
    return encode_native_save(runner.record, parts);
}

SaveOutcome save_session(runner::NativeRunner& runner, const SaveRequest& request) {
    if (!runner.commands.queue.empty()) runner.step_inner(true, false, false);
    const std::string slot(request.name);
    runner.record_backend_event("backend.save.requested", AuditStage::Requested, AuditSeverity::Information,
        {{"slot", AuditValue::text(slot)}});

    auto bytes = encode_session(runner, request.notebook, runner::unix_millis_now(*runner.clock));
    if (!bytes) {
        runner.record_backend_event("backend.save.failed", AuditStage::Failed, AuditSeverity::Error,
            {{"error", AuditValue::text(std::move(bytes.error()))}});
        return SaveOutcome::EncodeFailed;
    }

    StoreResult result;
    if (request.save_dir) {
        result = store_on_disk(runner, request, *request.save_dir, std::move(*bytes));
    } else {
        auto stored = store_named_save(runner, request.name, std::move(*bytes));
        result = stored ? StoreResult{true, true, {}} : StoreResult{false, false, std::move(stored.error())};
    }

    if (result.stored) {
        runner.record_backend_event("backend.save.completed", AuditStage::Completed,
            AuditSeverity::Information,
            {{"slot", AuditValue::text(slot)},
                {"session_cache_retained", AuditValue::boolean(result.cached)}});
        return request.save_dir ? SaveOutcome::StoredOnDisk : SaveOutcome::StoredInSession;
    }
    runner.record_backend_event("backend.save.failed", AuditStage::Failed, AuditSeverity::Error,
        {{"slot", AuditValue::text(slot)}, {"session_cache_retained", AuditValue::boolean(result.cached)},
            {"error", AuditValue::text(result.error)}});
    if (result.error == kSaveNameError) return SaveOutcome::NameRefused;
    return request.save_dir ? SaveOutcome::DiskFailed : SaveOutcome::SessionFailed;
}

}  // namespace zorvane::app::persistence
