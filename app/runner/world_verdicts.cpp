// The world's own verdict on the food placements and dig markings the queue handed it: the queue
// can only check that they lie inside the world, while the world takes or refuses each one at the
// start of its next tick. A refusal becomes a result of the step that ticked.
#include "app/runner/native_runner.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/world/event_log.hpp"

#include <algorithm>
#include <variant>
#include <vector>

namespace zorvane::app::runner {
namespace {

using protocol::CommandResultCode;

[[nodiscard]] std::size_t pending_food_placements(const sim::World& world) {
    return static_cast<std::size_t>(
        std::count_if(world.pending_commands.begin(), world.pending_commands.end(),
            [](const sim::world::Command& c) { return c.kind == sim::world::kCommandPlaceFood; }));
}

// Whether any tile of the rectangle carries a dig mark.
[[nodiscard]] bool any_marked(const sim::World& world, const protocol::TileRect& rect) {
    for (std::uint32_t y = rect.first.y; y <= rect.second.y; ++y) {
        for (std::uint32_t x = rect.first.x; x <= rect.second.x; ++x) {
            const std::size_t i = sim::flat_index(x, y);
            if (x < sim::WORLD_W && i < world.dig_marks.size() && world.dig_marks[i] != 0) return true;
        }
    }
    return false;
}

// The command an awaited one stood for, as far as its audit subjects go.
[[nodiscard]] protocol::TransportCommand awaited_command(const AwaitedWorldCommand& a) {
    if (a.kind == AwaitedWorldCommand::Kind::Food)
        return {protocol::TransportCommand::PlaceFood{a.rect.first, false}};
    return {protocol::TransportCommand::MarkDig{a.rect}};
}

}  // namespace

// The world refused a command the queue had handed it: a result of this step, and a record
// beside the one filed when it was handed over, so that `why` tells the refusal.
void NativeRunner::refuse_awaited(const AwaitedWorldCommand& a, std::string_view reason) {
    const protocol::TransportCommand command = awaited_command(a);
    CommandAuditSubjects subjects = command_audit_subjects(command, record_.active_colony);
    causality::AuditDraft draft;
    draft.tick = world_.site.tick;
    draft.subject = subjects.subject;
    draft.related = std::move(subjects.related);
    draft.outcome = causality::Outcome::CommandRejected;
    draft.factors = {{std::string(kCommandResultFactor), 0.0f, 1.0f, 1.0f}};
    draft.components = {causality::command_component(a.sequence)};
    draft.origin = causality::AuditOrigin::Simulation;
    draft.stage = causality::AuditStage::Rejected;
    draft.severity = causality::AuditSeverity::Warning;
    draft.retention = causality::RetentionClass::Durable;
    draft.code = "command." + std::string(command.kind_name()) + ".rejected";
    draft.fields = {{"sequence", causality::AuditValue::u64(a.sequence)},
        {"result_code", causality::AuditValue::text(
                            std::string(protocol::name(CommandResultCode::RejectedInvalidPlacement)))},
        {"result", causality::AuditValue::text(std::string(reason))}};
    draft.recorded_at = unix_millis_now(*clock_);
    (void)record_audit_action(std::move(draft));
    commands_.last_results.push_back(
        {a.sequence, CommandResultCode::RejectedInvalidPlacement, std::string(reason)});
}

void NativeRunner::await_world_verdict(std::uint64_t sequence, const protocol::TransportCommand& command) {
    if (const auto* food = std::get_if<protocol::TransportCommand::PlaceFood>(&command.form)) {
        // The placement was just appended: the world takes the pending placements in order and
        // tells of each with one event.
        const std::size_t index = pending_food_placements(world_) - 1;
        commands_.awaiting_world.push_back(
            {sequence, AwaitedWorldCommand::Kind::Food, {food->tile, food->tile}, index});
    } else if (const auto* mark = std::get_if<protocol::TransportCommand::MarkDig>(&command.form)) {
        commands_.awaiting_world.push_back({sequence, AwaitedWorldCommand::Kind::Mark, mark->rect, 0});
    }
}

bool NativeRunner::awaits_world(std::uint64_t sequence) const {
    return std::any_of(commands_.awaiting_world.begin(), commands_.awaiting_world.end(),
        [sequence](const AwaitedWorldCommand& a) { return a.sequence == sequence; });
}

void NativeRunner::settle_world_commands(std::uint64_t events_before) {
    if (commands_.awaiting_world.empty()) return;
    // The tick began with the pending list: one placed-or-refused event per food placement, in
    // list order. A log that dropped some of them leaves those placements without a verdict.
    std::vector<bool> placed;
    for (const sim::idle::Event& e : world_.events) {
        if (e.key <= events_before) continue;
        if (e.kind == sim::idle::EventKind::FoodPlaced) placed.push_back(true);
        if (e.kind == sim::idle::EventKind::FoodPlacementRejected) placed.push_back(false);
    }
    for (const AwaitedWorldCommand& a : commands_.awaiting_world) {
        switch (a.kind) {
            case AwaitedWorldCommand::Kind::Food:
                if (a.food_index < placed.size() && !placed[a.food_index])
                    refuse_awaited(a, kFoodRefusedByWorld);
                break;
            case AwaitedWorldCommand::Kind::Mark:
                // A tile already marked counts as taken: the marking holds either way.
                if (!any_marked(world_, a.rect)) refuse_awaited(a, kMarkRefusedByWorld);
                break;
        }
    }
    commands_.awaiting_world.clear();
}

}  // namespace zorvane::app::runner
