#include "app/terminal/why_card.hpp"

#include "app/localisation/localised_causal.hpp"
#include "app/runner/command_queue.hpp"
#include "app/terminal/query_rows.hpp"
#include "app/terminal/view_labels.hpp"
#include "command/format.hpp"
#include "command/readers.hpp"
#include "causality/ledger.hpp"
#include "protocol/command_records.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/world/world.hpp"
#include "core/ascii.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace zorvane::app::terminal {

namespace {

using causality::Outcome;
using localisation::Localiser;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

struct OutcomeWord {
    std::string_view word;
    Outcome outcome;
};
// The words a why query takes for an outcome, after "-" became "_" and capitals were folded.
constexpr std::array<OutcomeWord, 38> kOutcomeWords{{
    {"action", Outcome::Action},
    {"ui", Outcome::UiTransition},
    {"ui_transition", Outcome::UiTransition},
    {"backend", Outcome::BackendOperation},
    {"backend_operation", Outcome::BackendOperation},
    {"diagnostic", Outcome::Diagnostic},
    {"frame", Outcome::FrameSample},
    {"frame_sample", Outcome::FrameSample},
    {"command_applied", Outcome::CommandApplied},
    {"command_rejected", Outcome::CommandRejected},
    {"task_changed", Outcome::TaskChanged},
    {"route_abandoned", Outcome::RouteAbandoned},
    {"impaired", Outcome::ConditionImpaired},
    {"condition_impaired", Outcome::ConditionImpaired},
    {"recovered", Outcome::ConditionRecovered},
    {"condition_recovered", Outcome::ConditionRecovered},
    {"injury", Outcome::Injury},
    {"death", Outcome::Death},
    {"milestone", Outcome::ColonyMilestone},
    {"colony_milestone", Outcome::ColonyMilestone},
    {"birth", Outcome::Eclosion},
    {"eclosion", Outcome::Eclosion},
    {"predator_arrival", Outcome::PredatorArrival},
    {"predator_departure", Outcome::PredatorDeparture},
    {"predator_attack", Outcome::PredatorAttack},
    {"predator_killed", Outcome::PredatorKilled},
    {"colony_loss", Outcome::ColonyExtinct},
    {"colony_extinct", Outcome::ColonyExtinct},
    {"ecosystem_loss", Outcome::EcosystemExtinct},
    {"ecosystem_extinct", Outcome::EcosystemExtinct},
    {"weather", Outcome::WeatherChanged},
    {"weather_changed", Outcome::WeatherChanged},
    {"season", Outcome::SeasonChanged},
    {"season_changed", Outcome::SeasonChanged},
    {"granary_full", Outcome::GranaryFull},
    {"granary_empty", Outcome::GranaryEmpty},
    {"spoilage", Outcome::FoodSpoiled},
    {"food_spoiled", Outcome::FoodSpoiled},
}};

std::string factor_list(
    const causality::CausalRecord& record, std::string_view separator, const Localiser& l) {
    std::string out;
    for (std::size_t i = 0; i < record.factors.size(); ++i) {
        if (i != 0) out += separator;
        out += localisation::localised_factor_readout(l, record.factors[i].key, record.factors[i].value);
    }
    return out;
}

// The verb a command of each transport form is typed with, by form; none for the forms no line
// makes.
constexpr auto kCommandVerbs = std::to_array<std::string_view>(
    {"inspect", "follow", "relocate", "relocate", "time", "weather", "overlay", "food", "mark", "mark",
        "tile", "tile", "introduce", "introduce", "introduce", "upgrade", "upgrade", "", ""});
static_assert(kCommandVerbs.size() == protocol::kTransportCommandForms, "a verb (or none) for every form");

// The kind name of the command a command's audit was filed for, read from its code (the word
// command, the kind's name and what befell it, joined by full stops); none for any other record.
std::optional<std::string_view> command_kind(const causality::CausalRecord& record) {
    constexpr std::string_view kPrefix = "command.";
    std::string_view code = record.code;
    if (!code.starts_with(kPrefix)) return std::nullopt;
    code.remove_prefix(kPrefix.size());
    return code.substr(0, code.find('.'));
}

// The verb of that command; none for a form no line makes.
std::optional<std::string_view> command_verb(const causality::CausalRecord& record) {
    const std::optional<std::string_view> kind = command_kind(record);
    if (!kind) return std::nullopt;
    for (std::size_t i = 0; i < kCommandVerbs.size(); ++i) {
        if (protocol::kTransportCommandKindNames[i] == *kind && !kCommandVerbs[i].empty())
            return kCommandVerbs[i];
    }
    return std::nullopt;
}

std::optional<std::uint64_t> command_sequence(const causality::CausalRecord& record) {
    for (const causality::AuditComponent& c : record.components) {
        if (const auto* command = std::get_if<causality::CommandComponent>(&c)) return command->sequence;
    }
    return std::nullopt;
}

// The command a food placement or dig marking leaves in its world's list for the next tick.
std::optional<std::uint8_t> pending_kind(std::string_view kind) {
    using protocol::TransportCommand;
    if (kind == TransportCommand{TransportCommand::PlaceFood{}}.kind_name())
        return sim::world::kCommandPlaceFood;
    if (kind == TransportCommand{TransportCommand::MarkDig{}}.kind_name()) return sim::world::kCommandMarkDig;
    return std::nullopt;
}

// What the world of a colony takes at the start of its next tick: the active world's list, or
// a parked colony's own.
std::span<const sim::world::Command> pending_in_world_of(const CardContext& ctx, std::uint32_t colony) {
    if (colony == ctx.active_colony) {
        if (ctx.pending_commands == nullptr) return {};
        return *ctx.pending_commands;
    }
    if (ctx.session == nullptr) return {};
    for (const sim::Colony& parked : ctx.session->parked) {
        if (parked.colony_id.value == colony) return parked.pending_commands;
    }
    return {};
}

// The tile on which a handed command would wait: the tile asked about, since a marking is found
// through any tile of its rectangle and a later marking may hold some of them; else the record's.
std::optional<protocol::TilePos> tile_to_look_at(
    protocol::EntityRef asked, const causality::CausalRecord& record) {
    for (const protocol::EntityRef& ref : {asked, record.subject}) {
        protocol::TilePos tile;
        if (ref.kind == protocol::EntityKind::Tile && protocol::tile_of(ref.id, tile)) return tile;
    }
    return std::nullopt;
}

// A command the world has not decided yet: the queue still holds it (its request is the newest
// record about it), or it was handed to the world, whose list for its next tick still holds it on
// the tile asked about. The handing-over stays the newest record about a marking the world took,
// so the record cannot tell; the list can, and the clock cannot: the world empties the list at the
// start of every tick it runs, while a load's catch-up moves the clock without taking it.
bool waits_for_world(const causality::CausalRecord& record, protocol::EntityRef asked,
    std::span<const sim::world::Command> pending) {
    if (record.stage == causality::AuditStage::Requested && record.outcome == Outcome::CommandApplied)
        return true;
    const bool handed_to_world = std::any_of(record.factors.begin(), record.factors.end(),
        [](const causality::Factor& f) { return f.key == runner::kHandedToWorldFactor; });
    if (!handed_to_world) return false;
    const std::optional<std::string_view> kind = command_kind(record);
    const std::optional<std::uint8_t> waiting = kind ? pending_kind(*kind) : std::nullopt;
    const std::optional<protocol::TilePos> tile = tile_to_look_at(asked, record);
    if (!waiting || !tile) return false;
    return std::any_of(pending.begin(), pending.end(),
        [&](const sim::world::Command& c) { return c.kind == *waiting && c.x == tile->x && c.y == tile->y; });
}

// What a why card says of its record after the id: the command that waits and who decides it, the
// factors, or, for a record that names none, its stage and tick, so that no body ends at the id.
std::string record_text(const causality::CausalRecord& record, bool waits, const Localiser& l) {
    if (waits) {
        const std::optional<std::string_view> verb = command_verb(record);
        const std::optional<std::uint64_t> sequence = command_sequence(record);
        if (verb && sequence) {
            return l.format("terminal.why.command_waits", {{"verb", *verb}, {"sequence", plain(*sequence)}});
        }
    }
    if (record.factors.empty()) {
        return l.format(
            "terminal.why.no_factors", {{"stage", label(l, record.stage)}, {"tick", plain(record.tick)}});
    }
    return factor_list(record, l.text("common.detail_separator"), l);
}

ResultCard no_record_card(const Localiser& l) {
    return {std::string(l.text("terminal.why.history_unavailable")),
        std::string(l.text("terminal.why.history_unavailable_body")), std::nullopt, ResultSeverity::Warning};
}

// The card of a record found about the subject in the history of `colony`.
ResultCard record_card(const causality::CausalRecord& record, protocol::EntityRef subject,
    std::uint32_t colony, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    // A command the world has not decided is not applied yet, in Sandbox as in Real: its title says
    // it is queued, as its own card did, and the body what waits for whom.
    const bool waits = waits_for_world(record, subject, pending_in_world_of(ctx, colony));
    const std::string outcome{
        waits ? l.text("terminal.command_queued") : localisation::localised_outcome_label(l, record.outcome)};
    const std::string id = plain(record.id.value);
    const std::string factors = record_text(record, waits, l);
    // A record about an ant found through another subject (a tile it stood on) names the ant:
    // its factors alone do not say whose they are.
    std::string body = record.subject.kind == protocol::EntityKind::Ant && record.subject != subject
                           ? l.format("terminal.why.ant_body",
                                 {{"id", id}, {"ant", stable_ant_id(protocol::ant_id_of(record.subject.id))},
                                     {"factors", factors}})
                           : l.format("terminal.why.body", {{"id", id}, {"factors", factors}});
    return {l.format("terminal.why.title", {{"outcome", outcome}}), std::move(body), std::nullopt,
        ResultSeverity::Success};
}

// Whether a subject is the site's rather than one colony's: tiles, items and predators are met by
// every colony, while ant, brood and colony ids are each colony's own.
bool belongs_to_site(protocol::EntityKind kind) {
    switch (kind) {
        case protocol::EntityKind::Item:
        case protocol::EntityKind::Tile:
        case protocol::EntityKind::Predator:
            return true;
        case protocol::EntityKind::Ant:
        case protocol::EntityKind::Brood:
        case protocol::EntityKind::Colony:
            break;
    }
    return false;
}

struct OtherAnswer {
    std::uint32_t colony = 0;
    causality::CausalRecord record;
};

// The answer of every other colony's ledger on the site to the same query, ascending colony id.
std::vector<OtherAnswer> other_colonies_answers(const causality::WhyQuery& query, const CardContext& ctx) {
    std::vector<OtherAnswer> out;
    if (ctx.other_ledgers == nullptr) return out;
    for (const auto& [colony, ledger] : *ctx.other_ledgers) {
        if (colony == ctx.active_colony) continue;
        if (causality::WhyAnswer answer = ledger.why(query)) out.push_back({colony, std::move(*answer)});
    }
    return out;
}

}  // namespace

std::uint8_t parse_outcome(std::string_view word) {
    std::string folded = core::ascii_lower(word);
    std::replace(folded.begin(), folded.end(), '-', '_');
    for (const OutcomeWord& w : kOutcomeWords) {
        if (w.word == folded) return static_cast<std::uint8_t>(w.outcome);
    }
    return causality::kNoOutcomeFilter;
}

WhySubject why_subject(const command::Target& target) {
    using Kind = WhySubject::Kind;
    if (const auto* tile = std::get_if<command::Target::Tile>(&target.form)) {
        return {Kind::Subject, protocol::tile_ref({tile->x, tile->y})};
    }
    const auto* entity = std::get_if<command::Target::Entity>(&target.form);
    if (entity == nullptr) return {Kind::Unavailable, {}};
    const auto numbered = [&](protocol::EntityKind kind) -> WhySubject {
        const std::optional<std::uint64_t> id = read_record_id(entity->id);
        if (!id) return {Kind::Unreadable, {}};
        return {Kind::Subject, {kind, *id}};
    };
    switch (entity->kind) {
        case command::TargetKind::Ant:
        case command::TargetKind::Queen: {
            const std::optional<protocol::AntId> ant = command::parse_stable_ant_id(entity->id);
            if (!ant) return {Kind::Unreadable, {}};
            return {Kind::Subject, protocol::ant_ref(*ant)};
        }
        case command::TargetKind::Brood:
            return numbered(protocol::EntityKind::Brood);
        case command::TargetKind::Food:
        case command::TargetKind::Corpse:
        case command::TargetKind::Item:
            return numbered(protocol::EntityKind::Item);
        case command::TargetKind::Predator:
            return numbered(protocol::EntityKind::Predator);
        case command::TargetKind::Chamber:
        case command::TargetKind::Entity:
            break;
    }
    return {Kind::Unavailable, {}};
}

std::optional<ResultCard> why_card(const command::Command::Why& why, const CardContext& ctx) {
    const WhySubject s = why_subject(why.target);
    switch (s.kind) {
        case WhySubject::Kind::Unreadable:
            return std::nullopt;
        case WhySubject::Kind::Unavailable: {
            const Localiser& l = ctx.localiser;
            return ResultCard{std::string(l.text("terminal.why.unavailable")),
                std::string(l.text("terminal.why.unavailable_body")), command::format(command::Command{why}),
                ResultSeverity::Warning};
        }
        case WhySubject::Kind::Subject:
            break;
    }
    const std::uint8_t filter = why.outcome ? parse_outcome(*why.outcome) : causality::kNoOutcomeFilter;
    return why_subject_card(s.subject, filter, ctx);
}

ResultCard why_subject_card(
    protocol::EntityRef subject, std::uint8_t outcome_filter, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    const causality::WhyQuery query{subject, ctx.live_tick, outcome_filter};
    if (ctx.ledger != nullptr) {
        if (const causality::WhyAnswer answer = ctx.ledger->why(query))
            return record_card(*answer, subject, ctx.active_colony, ctx);
    }
    const std::vector<OtherAnswer> others = other_colonies_answers(query, ctx);
    if (belongs_to_site(subject.kind)) {
        // A tile, an item or a predator is the whole site's: what another colony's ants did to it
        // answers for it, and the card says whose history holds the record, which only that
        // colony's `explain` reads.
        const auto newest = std::max_element(others.begin(), others.end(),
            [](const OtherAnswer& a, const OtherAnswer& b) { return a.record.tick < b.record.tick; });
        if (newest == others.end()) return no_record_card(l);
        ResultCard card = record_card(newest->record, subject, newest->colony, ctx);
        card.body += '\n';
        card.body += l.format("terminal.why.from_colony",
            {{"colony", plain(newest->colony)}, {"id", plain(newest->record.id.value)}});
        return card;
    }
    // Ant and brood ids repeat from colony to colony: another colony's record of the same id is of
    // another animal, so the answer stays the active colony's, and the card says where to ask.
    ResultCard card = no_record_card(l);
    for (const OtherAnswer& other : others) {
        card.body += '\n';
        card.body += l.format("terminal.why.named_by_colony", {{"colony", plain(other.colony)}});
    }
    return card;
}

void format_causal_tree(const causality::CausalTree& tree, std::uint32_t level,
    std::vector<std::string>& lines, const Localiser& l) {
    const std::string indent(2 * std::size_t{std::min<std::uint32_t>(level, 6)}, ' ');
    const std::string id = plain(tree.id.value);
    switch (tree.kind) {
        case causality::CausalTree::Kind::Node: {
            const causality::CausalRecord& r = *tree.record;
            const std::string joined = factor_list(r, l.text("common.list_separator"), l);
            const std::string factors =
                joined.empty() ? std::string() : l.format("terminal.explain.factors", {{"factors", joined}});
            const std::string outcome{localisation::localised_outcome_label(l, r.outcome)};
            const std::string tick = plain(r.tick);
            lines.push_back(l.format("terminal.explain.record",
                {{"indent", indent}, {"id", plain(r.id.value)}, {"outcome", outcome},
                    {"stage", label(l, r.stage)}, {"tick", tick}, {"factors", factors}}));
            for (const causality::CausalTree& child : tree.children) {
                format_causal_tree(child, level + 1, lines, l);
            }
            return;
        }
        case causality::CausalTree::Kind::Missing:
            lines.push_back(l.format("terminal.explain.missing", {{"indent", indent}, {"id", id}}));
            return;
        case causality::CausalTree::Kind::Truncated:
            lines.push_back(l.format("terminal.explain.truncated", {{"indent", indent}, {"id", id}}));
            return;
    }
}

ResultCard explain_card(const command::Command::Explain& explain, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    std::string canonical = "explain " + explain.record;
    const std::optional<std::uint64_t> id = read_record_id(explain.record);
    if (!id) {
        // A number past the id range is numeric all the same: say what is wrong with it.
        std::string_view digits = explain.record;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        const bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
        return {std::string(l.text("terminal.explain.rejected")),
            std::string(
                l.text(numeric ? "terminal.explain.out_of_range_body" : "terminal.explain.rejected_body")),
            std::move(canonical), ResultSeverity::Error};
    }
    const causality::CausalId record{*id};
    const causality::CausalTree tree = ctx.ledger != nullptr ? ctx.ledger->explain(record, kExplainDepth)
                                                             : causality::CausalTree::missing(record);
    std::vector<std::string> lines;
    format_causal_tree(tree, 0, lines, l);
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) body += '\n';
        body += lines[i];
    }
    if (tree.kind == causality::CausalTree::Kind::Node) {
        return {l.format("terminal.explain.tree", {{"id", plain(*id)}}), std::move(body),
            std::move(canonical), ResultSeverity::Informational};
    }
    return {std::string(l.text("terminal.why.history_unavailable")), std::move(body), std::move(canonical),
        ResultSeverity::Warning};
}

}  // namespace zorvane::app::terminal
