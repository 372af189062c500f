#pragma once
// The status view every world-reading answer carries: mode, calendar, population, health,
// class counts, colonies and the determinism hash, from one published frame plus the few
// values only the live runner knows; and the labels the MCP answers count and name by.
//   app::Json status = status_view(*runner.publisher().load(), status_inputs(runner, seed));
// Pure: the same frame and inputs give the same bytes. Labels are the MCP's own English
// words, never catalogue texts.
#include "app/json/json.hpp"
#include "app/runner/colony_records.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_enums.hpp"
#include "sim/world/setup.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::mcp {

// ---- Labels ------------------------------------------------------------------------------
// An ant counted by class: "Queen", "Nurse", "Excavator", ...
[[nodiscard]] std::string_view ant_class_label(protocol::AntClass c);
// A brood item by stage, alates apart: "Egg" or "Alate egg", ...
[[nodiscard]] std::string_view brood_label(protocol::BroodStageView stage, bool alate);
// An item by kind: "Seed resource", "Aphid herd", ...
[[nodiscard]] std::string_view item_label(protocol::ItemKind kind);
// The role of an ant in an event: "Nurse", "Excavator", "Forager", "Soldier".
[[nodiscard]] std::string_view event_role_label(protocol::AntRole role);
// The kind of a predator in an event: "Ground beetle", "Wolf spider", "Green Woodpecker".
[[nodiscard]] std::string_view event_predator_label(protocol::PredatorKindView kind);

// ---- The view ---------------------------------------------------------------------------------
// What the view takes from the live runner and the server rather than from the frame.
struct StatusInputs {
    std::uint64_t seed = 0;
    std::optional<sim::WorldMode> mode;  // none: a world built without a setup
    std::uint32_t active_colony = 0;
    protocol::OverlayField overlay = protocol::OverlayField::None;
    std::vector<app::runner::ColonyRecordView> colonies;
    std::uint64_t state_hash = 0;
};

[[nodiscard]] StatusInputs status_inputs(const app::runner::NativeRunner& runner, std::uint64_t seed);

[[nodiscard]] app::Json status_view(const protocol::FrameSnapshot& frame, const StatusInputs& inputs);

// {ants, brood, items}: how many of each label the frame holds; only labels that occur.
[[nodiscard]] app::Json class_counts(const protocol::FrameSnapshot& frame);

// One row of the colony list as every answer writes it.
[[nodiscard]] app::Json colony_json(const app::runner::ColonyRecordView& row);

// {ageTicks, hp, id, kind, position}: one predator as every answer writes it.
[[nodiscard]] app::Json predator_json(const protocol::PredatorView& p);

// An f32 widened to double; null when it is not finite.
[[nodiscard]] app::Json finite_or_null(float v);

// "legacy-sandbox" for a world built without a setup, else "real" or "sandbox".
[[nodiscard]] std::string_view world_mode_label(std::optional<sim::WorldMode> mode);

}  // namespace zorvane::mcp
