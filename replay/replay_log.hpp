#pragma once
// The ordered record of every command the runner accepted for the current world, with
// the world seed and, for a world built from a setup, the setup itself as the first entry.
//   replay::ReplayLog log = replay::ReplayLog::create(seed);
//   if (auto st = log.push(std::move(envelope)); !st) audit(replay::debug_text(st.error()));
// A refused push leaves the log unchanged and discards the envelope. A decoded log has
// only been checked for its form: run check_loaded_log before trusting it.
#include "protocol/command_records.hpp"
#include "core/encoding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvane::replay {

// Format versions of the log, append only; a log is written in the newest.
enum class ReplaySchema : std::uint16_t {
    Initial = 1,
};
inline constexpr std::uint16_t kCurrentReplaySchema = static_cast<std::uint16_t>(ReplaySchema::Initial);

inline constexpr std::size_t kMaxReplayCommands = 1'000'000;
inline constexpr std::size_t kMaxScenarioBytes = 65'536;

// Why a push or a loaded log was refused. The debug text is its only text form.
struct ReplayError {
    struct UnsupportedSchema {
        std::uint16_t schema = 0;
        friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default;
    };
    struct TooManyCommands {
        friend bool operator==(const TooManyCommands&, const TooManyCommands&) = default;
    };
    struct SequenceNotIncreasing {
        std::uint64_t previous = 0;
        std::uint64_t next = 0;
        friend bool operator==(const SequenceNotIncreasing&, const SequenceNotIncreasing&) = default;
    };
    struct InvalidScenarioPrologue {
        friend bool operator==(const InvalidScenarioPrologue&, const InvalidScenarioPrologue&) = default;
    };
    struct ScenarioTooLarge {
        friend bool operator==(const ScenarioTooLarge&, const ScenarioTooLarge&) = default;
    };
    // A saved log that failed to decode.
    struct Decode {
        std::string text;
        friend bool operator==(const Decode&, const Decode&) = default;
    };

    using Variant = std::variant<UnsupportedSchema, TooManyCommands, SequenceNotIncreasing,
        InvalidScenarioPrologue, ScenarioTooLarge, Decode>;
    Variant error;

    friend bool operator==(const ReplayError&, const ReplayError&) = default;
};

inline constexpr std::array<std::string_view, std::variant_size_v<ReplayError::Variant>> kReplayErrorNames{
    "UnsupportedSchema", "TooManyCommands", "SequenceNotIncreasing", "InvalidScenarioPrologue",
    "ScenarioTooLarge", "Decode"};

[[nodiscard]] inline std::string_view variant_name(const ReplayError& e) {
    return kReplayErrorNames[e.error.index()];
}

// The variant's name with its fields: UnsupportedSchema(2),
// SequenceNotIncreasing { previous: 7, next: 7 }, Decode("...") with quotes,
// backslashes and control characters of the text escaped.
[[nodiscard]] std::string debug_text(const ReplayError& e);

struct ReplayLog {
    std::uint16_t schema = kCurrentReplaySchema;
    std::uint64_t seed = 0;
    std::vector<protocol::CommandEnvelope> commands;  // push order; sequences strictly increase

    // An empty log of the current schema for a world made from this seed.
    [[nodiscard]] static ReplayLog create(std::uint64_t world_seed);

    // Appends the envelope unless a rule refuses it; compares with the last entry only.
    [[nodiscard]] std::expected<void, ReplayError> push(protocol::CommandEnvelope envelope);

    friend bool operator==(const ReplayLog&, const ReplayLog&) = default;
};

// schema, seed, the entry count, then each envelope. Decoding reserves for no more
// entries than the remaining bytes could hold.
template <core::RecordOf<ReplayLog> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [schema, seed, commands] = r;
    v(schema);
    v(seed);
    v(commands);
}

// The first rule a decoded log breaks, checked in a fixed order: schema, length,
// sequences, then the scenario prologue.
[[nodiscard]] std::expected<void, ReplayError> check_loaded_log(const ReplayLog& log);

// Opens a fresh log with the setup a world was built from (sequence 0, issued at the
// setup's start, source ReplayPrologue). A refusal is a broken invariant: the runner
// pushes it first, and a validated setup encodes far below the size limit.
void push_scenario_prologue(ReplayLog& log, std::vector<std::uint8_t> setup_bytes, std::uint64_t start);

}  // namespace zorvane::replay
