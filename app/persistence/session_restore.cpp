#include "app/persistence/session_restore.hpp"

#include "app/desktop/real_weather.hpp"
#include "app/persistence/named_saves.hpp"
#include "app/persistence/save_slots.hpp"
#include "app/runner/native_runner.hpp"
#include "sim/save/buffer.hpp"
#include "sim/site/shared_ecology.hpp"
#include "core/memory.hpp"
#include "core/parallel.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

namespace zorvane::app::persistence {
namespace {

using causality::AuditSeverity;
using causality::AuditStage;
using causality::AuditValue;

// Clock units per tick of a site, by how its world was built.
constexpr std::uint64_t kSandboxTicksPerUnit = 1;
constexpr std::uint64_t kRealTicksPerUnit = 60;

// Whether the in-memory copy of slot `name` may stand for it: always without a save directory,
// else only while the slot file is the very one the copy was made from. Another process sharing
// the directory may have replaced or deleted it since.
[[nodiscard]] bool copy_is_current(const runner::NativeRunner& runner, const std::string& name,
    const std::optional<std::filesystem::path>& save_dir) {
    if (!save_dir) return true;
    const auto made_from = runner.named_save_files().find(name);
    if (made_from == runner.named_save_files().end()) return false;
    const auto path = durable_save_path(*save_dir, name);
    if (!path) return false;
    return saved_file_stamp(*path) == made_from->second;
}

[[nodiscard]] std::vector<sim::ObservedWeatherHour> observed_hours(const DesktopEnvironment& environment) {
    const std::vector<real_weather::HourWeather> cache = real_weather::load_cache(environment);
    std::vector<sim::ObservedWeatherHour> out;
    out.reserve(cache.size());
    for (const real_weather::HourWeather& hour : cache) {
        out.push_back({core::sat_mul(hour.unix_hour, std::int64_t{3'600}),
            static_cast<sim::WeatherKind>(static_cast<std::uint8_t>(hour.weather)),
            real_weather::air_temp_c(hour)});
    }
    return out;
}

// One saved member given back from its envelope field.
void restore_member(auto& member, auto& field) { member = std::move(field); }
// The envelope's replay log is the one decode checked, or made for a save without one: always
// present by then.
void restore_member(replay::ReplayLog& member, std::optional<replay::ReplayLog>& field) {
    member = std::move(*field);
}

// Every runner member the envelope holds, given back in the pairing's order.
template <class Members, class Fields>
void restore_saved_members(Members members, Fields fields) {
    static_assert(std::tuple_size_v<Members> == std::tuple_size_v<Fields>);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (restore_member(std::get<I>(members), std::get<I>(fields)), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Members>>{});
}

}  // namespace

SlotBytes find_slot(const runner::NativeRunner& runner, std::string_view name,
    const std::optional<std::filesystem::path>& save_dir) {
    const auto trimmed = validate_save_name(name);
    if (trimmed) {
        const auto hit = runner.named_saves().find(std::string(*trimmed));
        if (hit != runner.named_saves().end() && copy_is_current(runner, hit->first, save_dir))
            return {SlotLookup::Found, {}, &hit->second, {}};
    }
    // A name no save can take is refused as a save refuses it; on disk only after looking for
    // the file an earlier save may have left under it.
    if (!save_dir) {
        if (!trimmed) return {SlotLookup::Failed, {}, nullptr, trimmed.error()};
        return {SlotLookup::NotFound, {}, nullptr, {}};
    }
    auto read = read_durable_save(*save_dir, name);
    if (read) return {SlotLookup::Found, std::move(*read), nullptr, {}};
    if (read.error().kind == SlotReadErrorKind::NotFound) return {SlotLookup::NotFound, {}, nullptr, {}};
    return {SlotLookup::Failed, {}, nullptr, std::move(read.error().text)};
}

std::expected<DecodedSession, std::string> decode_session(std::span<const std::uint8_t> bytes) {
    auto save = decode_native_save(bytes);
    if (!save) return std::unexpected(std::move(save.error()));
    return decode_session_parts(std::move(*save));
}

std::expected<DecodedSession, std::string> decode_session_parts(NativeSave save) {
    // The spare world depends on the site seed alone and costs more than decoding a small world:
    // it is built on a second core from here on, past the load, and nothing waits for it before
    // an operation needs it whole.
    const NativeSaveEnvelope& e = save.envelope;
    const std::optional<std::uint64_t> seed = e.ecosystem_session && core::worker_count() > 1
                                                  ? sim::save::site_seed_of(e.world_save)
                                                  : std::nullopt;
    if (!seed) return decode_session_parts_without_spare(std::move(save));
    std::future<sim::World> spare =
        std::async(std::launch::async, [site_seed = *seed] { return runner::build_spare_world(site_seed); });
    std::expected<DecodedSession, std::string> decoded = decode_session_parts_without_spare(std::move(save));
    if (decoded && decoded->session && decoded->world.site.seed == *seed) decoded->spare = std::move(spare);
    return decoded;
}

std::expected<DecodedSession, std::string> decode_session_parts_without_spare(NativeSave save) {
    NativeSaveEnvelope& e = save.envelope;
    auto notebook = terminal_ui::Notebook::decode(e.notebook);
    if (!notebook) return std::unexpected(std::move(notebook.error()));
    terminal_ui::Notebook::scope_colony_local_collection(notebook->pins, e.active_colony_id);
    terminal_ui::Notebook::scope_colony_local_collection(notebook->watches, e.active_colony_id);

    auto world = sim::save::decode(e.world_save);
    if (!world) return std::unexpected(std::move(world.error()));
    // The world buffer derives the biome from the seed; a setup that chose one says otherwise.
    // The saved layers already reflect it, so nothing is recomputed.
    if (e.world_setup && e.world_setup->biome) world->site.biome = *e.world_setup->biome;

    std::optional<sim::EcosystemSession> session;
    if (e.ecosystem_session) {
        auto decoded = sim::EcosystemSession::decode(*e.ecosystem_session, sim::ColonyId{e.active_colony_id});
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        decoded->rebuild_derived_caches(*world);
        session = std::move(*decoded);
    }

    if (auto valid = e.colony_history.validate(); !valid) return std::unexpected(std::move(valid.error()));
    for (const auto& [id, history] : e.parked_colony_histories) {
        if (auto valid = history.validate(); !valid) return std::unexpected(std::move(valid.error()));
    }

    if (e.replay_log) {
        if (auto checked = replay::check_loaded_log(*e.replay_log); !checked) {
            return std::unexpected("saved replay is invalid: " + replay::debug_text(checked.error()));
        }
        if (e.replay_log->seed != world->site.seed) {
            return std::unexpected("saved replay seed " + std::to_string(e.replay_log->seed) +
                                   " does not match world seed " + std::to_string(world->site.seed));
        }
    } else {
        e.replay_log = replay::ReplayLog::create(world->site.seed);
    }
    return DecodedSession{std::move(save), std::move(*notebook), std::move(*world), std::move(session), {}};
}

sim::Clock real_anchor_at_save(
    const runner::RunnerClock& clock, sim::Clock current, std::uint64_t saved_at_ms, std::uint64_t units) {
    // One reading for both sides of the offset, so that they cannot straddle a second.
    const runner::RealTime reading = clock.real_time();
    const std::int64_t utc = std::max<std::int64_t>(reading.seconds, 0);
    const bool known = clock.local_time(reading.seconds).has_value();
    const std::int64_t offset = known ? core::sat_sub(runner::local_seconds_at(clock, reading), utc) : 0;
    const std::int64_t saved_seconds = static_cast<std::int64_t>(saved_at_ms / 1'000);
    current.base_seconds = core::sat_add(saved_seconds, offset);
    current.base_units = units;
    current.mode = sim::kClockWallFixed;
    current.utc_offset_minutes = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        offset / 60, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    current.southern_hemisphere = false;
    return current;
}

double elapsed_since_save_ms(const runner::RunnerClock& clock, std::uint64_t saved_at_ms) {
    const std::uint64_t now = runner::unix_millis_now(clock);
    return now > saved_at_ms ? static_cast<double>(now - saved_at_ms) : 0.0;
}

sim::idle::OfflineReport apply_session(runner::NativeRunner& runner, DecodedSession decoded,
    const LoadTarget& target, const DesktopEnvironment& environment) {
    NativeSaveEnvelope& e = decoded.save.envelope;
    runner::RestoredSession restored{
        std::move(decoded.world), std::move(decoded.session), std::move(decoded.spare), {}, 1, {}};
    // The saved record whole: the envelope's members, and the two a load derives. A spare world
    // the decode did not build is left to the runner, which builds it when first needed.
    runner::RunnerRecord& record = restored.record;
    restore_saved_members(runner_saved_members(record), envelope_runner_fields(e));
    record.event_cursor = restored.world.events.empty() ? 0 : restored.world.events.back().key;
    // A setup that repeats a colony id is not refused here; its first pair stands.
    if (record.setup) {
        record.colony_seeds.try_emplace(record.setup->colony.id.value, record.setup->colony.seed);
        for (const sim::ColonySetup& rival : record.setup->rivals) {
            record.colony_seeds.try_emplace(rival.id.value, rival.seed);
        }
    }

    // A Real world runs at the wall clock's rate on a calendar anchored to the save's wall time.
    const sim::Clock saved_clock = restored.world.site.clock;
    const bool real = restored.record.setup && restored.record.setup->mode == sim::WorldMode::Real;
    restored.ticks_per_unit = real ? kRealTicksPerUnit : kSandboxTicksPerUnit;
    if (real)
        restored.calendar =
            real_anchor_at_save(*runner.clock(), saved_clock, e.saved_at_ms, saved_clock.units);
    const sim::Clock& calendar = restored.calendar ? *restored.calendar : saved_clock;
    std::vector<sim::ObservedWeatherHour> observed;
    if (calendar.mode != sim::kClockInvented) observed = observed_hours(environment);

    runner.restore(std::move(restored));
    target.notebook = std::move(decoded.notebook);

    sim::idle::OfflineReport report;
    if (e.schema != static_cast<std::uint16_t>(EnvelopeSchema::Unversioned)) {
        report =
            runner.apply_offline(elapsed_since_save_ms(*runner.clock(), e.saved_at_ms), std::move(observed));
    }

    const std::uint64_t after_log =
        runner.record().replay.commands.empty()
            ? 1
            : core::sat_add(runner.record().replay.commands.back().sequence, std::uint64_t{1});
    target.next_sequence = std::max(target.next_sequence, after_log);
    return report;
}

namespace {

// `body`: the body of the save found, once one is.
[[nodiscard]] LoadOutcome load_session_here(runner::NativeRunner& runner, const LoadRequest& request,
    const LoadTarget& target, const DesktopEnvironment& environment, std::uint64_t& body) {
    if (request.submissions_pending || !runner.commands().queue.empty())
        return {LoadOutcomeKind::Blocked, {}, {}};
    const std::string slot(request.name);
    runner.record_backend_event("backend.load.requested", AuditStage::Requested, AuditSeverity::Information,
        {{"slot", AuditValue::text(slot)}});

    const auto failed = [&](std::string error) {
        runner.record_backend_event("backend.load.failed", AuditStage::Failed, AuditSeverity::Error,
            {{"slot", AuditValue::text(slot)}, {"error", AuditValue::text(error)}});
        return LoadOutcome{LoadOutcomeKind::Failed, std::move(error), {}};
    };

    SlotBytes found = find_slot(runner, request.name, request.save_dir);
    if (found.lookup == SlotLookup::Failed) return failed(std::move(found.error));
    if (found.lookup == SlotLookup::NotFound) {
        runner.record_backend_event("backend.load.rejected", AuditStage::Rejected, AuditSeverity::Warning,
            {{"slot", AuditValue::text(slot)}});
        // A slot that is not there is told as such, whether the directory holds other slots, is
        // empty or was never made.
        if (!request.save_dir) return {LoadOutcomeKind::NoSaves, {}, {}};
        return {LoadOutcomeKind::Unavailable, {}, {}};
    }

    body = declared_body_bytes(found.bytes());
    auto decoded = decode_session(found.bytes());
    if (!decoded) return failed(std::move(decoded.error()));
    const sim::idle::OfflineReport report = apply_session(runner, std::move(*decoded), target, environment);
    runner.record_backend_event("backend.load.completed", AuditStage::Completed, AuditSeverity::Information,
        {{"slot", AuditValue::text(slot)}});
    return {LoadOutcomeKind::Loaded, {}, report};
}

}  // namespace

LoadOutcome load_session(runner::NativeRunner& runner, const LoadRequest& request, const LoadTarget& target,
    const DesktopEnvironment& environment) {
    std::uint64_t body = 0;
    LoadOutcome out = load_session_here(runner, request, target, environment, body);
    // The container, its body and the session it replaced are gone by now: the pages of a large
    // one go back rather than stay with the process.
    if (body >= kGiveBackAfterBodyBytes) core::return_free_memory();
    return out;
}

}  // namespace zorvane::app::persistence
