#include "app/persistence/session_save.hpp"

#include "app/persistence/decoded_limit_writer.hpp"
#include "app/persistence/named_saves.hpp"
#include "app/persistence/native_save.hpp"
#include "app/persistence/save_slots.hpp"
#include "app/runner/history_window.hpp"
#include "app/runner/native_runner.hpp"
#include "sim/save/buffer.hpp"
#include "core/memory.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <optional>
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

// How far the size of a container may move, beyond the compressed bytes of an archive block,
// when that block is left out or brought back: its seams in the index and the record count in
// its ledger's head. Only a block whose bytes fall within this of the room a fitted container
// leaves is tried back in.
constexpr std::uint64_t kFitTolerance = 1024;

// The oldest history left out so far, and the cut it makes in each ledger.
class HistoryTrim {
public:
    explicit HistoryTrim(const runner::NativeRunner& runner)
        : order_(runner::history_oldest_first(runner.record())) {
        for (const runner::HistoryBlock& b : order_) raw_total_ += b.raw;
    }

    // Leaves out the oldest blocks still kept until at least `raw` uncompressed and `packed`
    // compressed bytes more have gone, or none is left.
    void leave_out(std::uint64_t raw, std::uint64_t packed) {
        std::uint64_t raw_gone = 0;
        std::uint64_t packed_gone = 0;
        while (taken_ < order_.size() && (raw_gone < raw || packed_gone < packed)) {
            const runner::HistoryBlock& b = order_[taken_++];
            raw_gone += b.raw;
            packed_gone += b.compressed;
            records_ += b.records;
            set_cut(b, b.index + 1);
        }
    }

    // Leaves out the `count` oldest blocks, no more and no fewer.
    void leave_out_oldest(std::size_t count) {
        while (taken_ > count) bring_back();
        while (taken_ < count && taken_ < order_.size()) leave_out(0, 1);
    }

    [[nodiscard]] std::size_t blocks_left_out() const { return taken_; }
    // The newest block left out, and keeping it again; only while some block is left out.
    [[nodiscard]] const runner::HistoryBlock* newest_left_out() const {
        return taken_ == 0 ? nullptr : &order_[taken_ - 1];
    }
    void bring_back() {
        const runner::HistoryBlock& b = order_[--taken_];
        records_ -= b.records;
        set_cut(b, b.index);
    }

    [[nodiscard]] const HistoryCut& cut() const { return cut_; }
    [[nodiscard]] bool exhausted() const { return taken_ == order_.size(); }
    [[nodiscard]] std::uint64_t records_left_out() const { return records_; }
    // Uncompressed bytes of every archive block, left out or not.
    [[nodiscard]] std::uint64_t raw_total() const { return raw_total_; }

private:
    // A ledger's blocks come oldest first, so its cut is where its newest block left out ends.
    void set_cut(const runner::HistoryBlock& b, std::size_t blocks) {
        if (b.active)
            cut_.active = blocks;
        else if (blocks == 0)
            cut_.parked.erase(b.colony);
        else
            cut_.parked[b.colony] = blocks;
    }

    std::vector<runner::HistoryBlock> order_;
    std::size_t taken_ = 0;
    HistoryCut cut_;
    std::uint64_t records_ = 0;
    std::uint64_t raw_total_ = 0;
};

// What a container holds besides the runner's record, encoded once for every cut tried.
struct SessionParts {
    std::vector<std::uint8_t> world;
    std::vector<std::uint8_t> notebook;
    std::optional<std::vector<std::uint8_t>> session;

    [[nodiscard]] NativeSaveParts parts(std::uint64_t saved_at_ms, const HistoryCut& cut) const {
        NativeSaveParts p{saved_at_ms, world, notebook, std::nullopt, cut};
        if (session) p.ecosystem_session = std::span<const std::uint8_t>(*session);
        return p;
    }
};

[[nodiscard]] std::expected<SessionParts, std::string> session_parts(
    const runner::NativeRunner& runner, const terminal_ui::Notebook& notebook) {
    SessionParts out;
    out.notebook = notebook.encode();
    auto world = sim::save::try_encode(runner.world());
    if (!world) return std::unexpected("world could not be encoded: " + world.error());
    out.world = std::move(*world);
    if (runner.session()) {
        auto encoded = runner.session()->encode();
        if (!encoded) return std::unexpected("shared session could not be encoded: " + encoded.error());
        out.session = std::move(*encoded);
    }
    return out;
}

struct StoreResult {
    bool stored = false;
    bool cached = false;  // the bytes were placed in the runner's memory by this save
    std::string error;
};

[[nodiscard]] StoreResult store_on_disk(runner::NativeRunner& runner, const SaveRequest& request,
    const std::filesystem::path& dir, std::vector<std::uint8_t> bytes) {
    if (bytes.size() > request.slot_bytes) return {false, false, std::string(kDurablePayloadTooLarge)};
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
    // The file holds the save: older copies in memory give way to this one, so that saving
    // under new names does not hold every session ever saved.
    if (cached) {
        const std::string trimmed(*validate_save_name(request.name));
        // The copy stands for this file only; without a stamp a load reads the file.
        runner.stamp_named_save(trimmed, saved_file_stamp(*path));
        release_cached_saves(runner, trimmed);
    }
    return {true, cached, {}};
}

}  // namespace

std::expected<EncodedSession, std::string> encode_session(const runner::NativeRunner& runner,
    const terminal_ui::Notebook& notebook, std::uint64_t saved_at_ms, std::uint64_t slot_bytes) {
    const auto parts = session_parts(runner, notebook);
    if (!parts) return std::unexpected(parts.error());
    // Everything but the archived history is compressed once; each cut tried below only copies.
    const auto compressed = CompressedSession::compress(runner.record(), parts->parts(saved_at_ms, {}));
    if (!compressed) return std::unexpected(compressed.error());
    HistoryTrim trim(runner);

    // Enough history leaves first for the body to stay within 1 GiB, each block taking at least
    // its raw bytes off; what that took never comes back.
    if (const std::uint64_t body = compressed->body_bytes({}); body > kDecodedLimitBytes)
        trim.leave_out(body - kDecodedLimitBytes, 0);
    const std::size_t body_cut = trim.blocks_left_out();
    // Archive blocks enter the container as they are kept: leaving one out takes about its own
    // compressed bytes off the container, and the rest of it does not change. So the oldest
    // leave until their bytes cover the excess, and once the container fits, the newest block
    // left out is tried back in whenever its bytes may fit the room that is left: a save keeps
    // every block its slot has room for.
    auto bytes = compressed->container(trim.cut());
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    while (bytes->size() > slot_bytes && !trim.exhausted()) {
        trim.leave_out(0, bytes->size() - slot_bytes);
        bytes = std::vector<std::uint8_t>{};  // the larger one goes before the next is made
        bytes = compressed->container(trim.cut());
        if (!bytes) return std::unexpected(std::move(bytes.error()));
    }
    while (bytes->size() <= slot_bytes && trim.blocks_left_out() > body_cut &&
           trim.newest_left_out()->compressed <= slot_bytes - bytes->size() + kFitTolerance) {
        trim.bring_back();
        auto larger = compressed->container(trim.cut());
        if (!larger) return std::unexpected(std::move(larger.error()));
        if (larger->size() > slot_bytes) {
            trim.leave_out(0, 1);
            break;
        }
        bytes = std::move(larger);
    }
    return EncodedSession{std::move(*bytes), trim.records_left_out()};
}

std::expected<EncodedSession, std::string> encode_session_without_oldest(const runner::NativeRunner& runner,
    const terminal_ui::Notebook& notebook, std::uint64_t saved_at_ms, std::size_t oldest_blocks) {
    const auto parts = session_parts(runner, notebook);
    if (!parts) return std::unexpected(parts.error());
    HistoryTrim trim(runner);
    trim.leave_out_oldest(oldest_blocks);
    auto bytes = encode_native_save(runner.record(), parts->parts(saved_at_ms, trim.cut()));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return EncodedSession{std::move(*bytes), trim.records_left_out()};
}

namespace {

// `body`: the body of the container made, once one is.
[[nodiscard]] SaveResult save_session_here(
    runner::NativeRunner& runner, const SaveRequest& request, std::uint64_t& body) {
    if (!runner.commands().queue.empty()) runner.step_without_ticking();
    const std::string slot(request.name);
    runner.record_backend_event("backend.save.requested", AuditStage::Requested, AuditSeverity::Information,
        {{"slot", AuditValue::text(slot)}});

    auto encoded = encode_session(
        runner, request.notebook, runner::unix_millis_now(*runner.clock()), request.slot_bytes);
    if (!encoded) {
        runner.record_backend_event("backend.save.failed", AuditStage::Failed, AuditSeverity::Error,
            {{"error", AuditValue::text(std::move(encoded.error()))}});
        return {SaveOutcome::EncodeFailed, 0};
    }
    const std::uint64_t left_out = encoded->history_left_out;
    std::vector<std::uint8_t> bytes = std::move(encoded->bytes);
    body = declared_body_bytes(bytes);

    StoreResult result;
    if (request.save_dir) {
        result = store_on_disk(runner, request, *request.save_dir, std::move(bytes));
    } else {
        auto stored = store_named_save(runner, request.name, std::move(bytes));
        result = stored ? StoreResult{true, true, {}} : StoreResult{false, false, std::move(stored.error())};
    }

    if (result.stored) {
        runner.record_backend_event("backend.save.completed", AuditStage::Completed,
            AuditSeverity::Information,
            {{"slot", AuditValue::text(slot)},
                {"session_cache_retained", AuditValue::boolean(result.cached)}});
        return {request.save_dir ? SaveOutcome::StoredOnDisk : SaveOutcome::StoredInSession, left_out};
    }
    runner.record_backend_event("backend.save.failed", AuditStage::Failed, AuditSeverity::Error,
        {{"slot", AuditValue::text(slot)}, {"session_cache_retained", AuditValue::boolean(result.cached)},
            {"error", AuditValue::text(result.error)}});
    if (result.error == kSaveNameError) return {SaveOutcome::NameRefused, 0};
    return {request.save_dir ? SaveOutcome::DiskFailed : SaveOutcome::SessionFailed, 0};
}

}  // namespace

SaveResult save_session(runner::NativeRunner& runner, const SaveRequest& request) {
    std::uint64_t body = 0;
    const SaveResult result = save_session_here(runner, request, body);
    // The save's buffers are gone by now: the pages of a large one go back rather than stay with
    // the process.
    if (body >= kGiveBackAfterBodyBytes) core::return_free_memory();
    return result;
}

}  // namespace zorvane::app::persistence
