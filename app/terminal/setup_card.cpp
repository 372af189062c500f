/*
 * Answers the `setup` commands that edit a pending world setup and builds the cards that report a
 * world start. setup_card takes the Setup form out of a command and visits its action with a
 * SetupCard. Each edit reads in.pending, or the default setup when there is none, changes a copy
 * and writes it back to in.pending only through commit, after the setup's own validation where one
 * is asked for. Start answers with a WorldStartRequest instead of a card; world_started_card and
 * world_start_rejected_card report its outcome. setup_summary_lines gives the lines of `setup
 * show`, and rival_colony_seed derives each rival's seed from its id and the world seed.
 */
#include "app/terminal/setup_card.hpp"

#include "app/localisation/localised_errors.hpp"
#include "command/format.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// The one species the wizard admits, compared byte for byte with the typed name.
constexpr std::string_view kAdmittedSpecies = "lasius-niger";
// Ids start at 2 because default_world_setup gives the player colony id 1.
constexpr std::uint32_t kFirstRivalId = 2;

// By biome choice (0 follows the seed), and by map size.
constexpr std::array<std::string_view, 5> kBiomeBodyKeys{"terminal.setup.biome_seed",
    "terminal.setup.biome_meadow", "terminal.setup.biome_woodland", "terminal.setup.biome_heath",
    "terminal.setup.biome_wetland"};
// Indexed by the sim::Biome value, so the order must match that enum; kBiomeBodyKeys is one longer
// because its choice 0 means "follow the seed".
constexpr std::array<std::string_view, 4> kBiomeNameKeys{
    "wizard.biome.meadow", "wizard.biome.woodland", "wizard.biome.heath", "wizard.biome.wetland"};
// Both map tables are indexed by the MapSize value, so their order must match that enum and the
// parser's choice numbers.
constexpr std::array<std::string_view, 3> kMapBodyKeys{
    "terminal.setup.map_small", "terminal.setup.map_medium", "terminal.setup.map_standard"};
constexpr std::array<std::string_view, 3> kMapLabelKeys{
    "wizard.map.small", "wizard.map.medium", "wizard.map.standard"};

// Digits without localised grouping, unlike l.integer, which the summary uses for ticks and map
// sizes.
[[nodiscard]] std::string plain(std::uint64_t value) { return std::to_string(value); }

[[nodiscard]] std::string_view species_code(sim::SpeciesId species) { return sim::to_string(species); }

[[nodiscard]] sim::NestSite shown_player_nest(const sim::WorldSetup& setup) {
    // A nest of {0, 0} counts as unset and shows the default site for the seed and map size, so a
    // nest typed as 0 0 is shown as that default.
    return setup.colony.nest == sim::NestSite{0, 0} ? sim::default_nest_site(setup.seed, setup.map_size)
                                                    : setup.colony.nest;
}

// The smallest id from 2 up that no rival holds; the player colony is always 1 in a wizard setup.
[[nodiscard]] std::uint32_t next_rival_id(const sim::WorldSetup& setup) {
    // Linear search from 2: rivals holding ids 2 and 4 give 3. It ends because at most
    // rivals.size() ids can be taken.
    for (std::uint32_t id = kFirstRivalId;; ++id) {
        const bool taken = std::any_of(setup.rivals.begin(), setup.rivals.end(),
            [id](const sim::ColonySetup& r) { return r.id.value == id; });
        if (!taken) return id;
    }
}

// One setup command's answers: every card carries its canonical text.
struct SetupCard {
    // commit and Start write in.pending through this reference; the other paths only read it.
    const SetupCardInputs& in;
    // Echoed on every card and on the WorldStartRequest.
    std::string canonical;

    [[nodiscard]] const Localiser& l() const { return in.localiser; }

    [[nodiscard]] ResultCard card(
        std::string_view title_key, std::string body, ResultSeverity severity) const {
        return {std::string(l().text(title_key)), std::move(body), canonical, severity};
    }
    [[nodiscard]] ResultCard refusal(std::string_view title_key, std::string body) const {
        return card(title_key, std::move(body), ResultSeverity::Error);
    }

    // The pending setup, or the default in its place; never stored by reading.
    [[nodiscard]] sim::WorldSetup working_copy() const {
        // Returned by value, so edits never touch the pending setup until commit stores them.
        return in.pending ? *in.pending : default_world_setup();
    }

    // Pacing and time are the calendar's in a Real setup; a fresh bridge edits the default freely.
    [[nodiscard]] bool real_locked() const { return in.pending && in.pending->mode == sim::WorldMode::Real; }

    // The edit step: the changed copy replaces the pending setup only when it passes (or cannot fail).
    [[nodiscard]] ResultCard commit(sim::WorldSetup copy, bool check, std::string_view title_key,
        std::string body, std::string_view rejection_key) const {
        // Species changes and rival removal pass false and are stored without validation.
        if (check) {
            if (const auto valid = copy.validate(); !valid) {
                // The validation error is localised into the refusal body, and the pending setup
                // is left as it was.
                return refusal(rejection_key, localisation::localised_setup_error(l(), valid.error()));
            }
        }
        // Stored only after the check passed; from then on a pending setup exists, and real_locked
        // applies to it.
        in.pending = std::move(copy);
        return card(title_key, std::move(body), ResultSeverity::Success);
    }

    // General edits share the "change_rejected" title; rival add and move use "invalid_rival"
    // instead.
    [[nodiscard]] ResultCard commit_setup(
        sim::WorldSetup copy, std::string_view title_key, std::string body) const {
        return commit(std::move(copy), true, title_key, std::move(body), "terminal.setup.change_rejected");
    }

    [[nodiscard]] ResultCard species_unavailable(std::string_view typed) const {
        return refusal("terminal.setup.species_unavailable",
            l().format("terminal.setup.species_unavailable_body", {{"species", typed}}));
    }

    [[nodiscard]] ResultCard invalid_index(std::uint64_t index) const {
        return refusal("terminal.setup.invalid_rival_index",
            l().format("terminal.setup.invalid_rival_index_body", {{"index", plain(index)}}));
    }

    SetupCardOutcome operator()(const command::SetupAction::Show&) const {
        // Shows the default setup when nothing is pending without storing it; lines are joined
        // with '\n' and none ends with one.
        const std::vector<std::string> lines = setup_summary_lines(l(), working_copy());
        std::string body;
        for (const std::string& line : lines) {
            if (!body.empty()) body += '\n';
            body += line;
        }
        return {card("terminal.setup.current", std::move(body), ResultSeverity::Informational)};
    }

    SetupCardOutcome operator()(const command::SetupAction::Mode& m) const {
        sim::WorldSetup copy = working_copy();
        // Switching mode resets pacing and start together: sandbox gives quickened pacing and
        // start 0 (invented), real gives real pacing and the clock's real-world start tick.
        copy.mode = m.sandbox ? sim::WorldMode::Sandbox : sim::WorldMode::Real;
        copy.brood_pacing = m.sandbox ? sim::BroodPacing::Quickened : sim::BroodPacing::Real;
        copy.start = m.sandbox ? 0 : in.clock.real_world_start_tick();
        const std::string_view body = m.sandbox ? "terminal.setup.mode_sandbox" : "terminal.setup.mode_real";
        return {commit_setup(std::move(copy), "terminal.setup.mode_set", std::string(l().text(body)))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Species& s) const {
        // Only the exact bytes "lasius-niger" are admitted; other spellings or capitals are
        // refused with the typed text shown.
        if (s.name != kAdmittedSpecies) return {species_unavailable(s.name)};
        sim::WorldSetup copy = working_copy();
        copy.colony.species = sim::SpeciesId::LasiusNiger;
        return {commit(std::move(copy), false, "terminal.setup.species_set",
            l().format("terminal.setup.species_set_body", {{"species", s.name}}), {})};
    }

    SetupCardOutcome operator()(const command::SetupAction::Founding& f) const {
        sim::WorldSetup copy = working_copy();
        // Claustral founding is stored as not established.
        copy.colony.established = !f.claustral;
        const std::string_view body =
            f.claustral ? "terminal.setup.founding_claustral" : "terminal.setup.founding_established";
        return {commit_setup(std::move(copy), "terminal.setup.founding_set", std::string(l().text(body)))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Pacing& p) const {
        // Because real_locked needs a pending setup, a fresh bridge may change pacing once, but
        // the first commit stores the Real-mode default, after which pacing and time are refused.
        if (real_locked()) {
            return {refusal("terminal.setup.change_rejected",
                std::string(l().text("terminal.setup.real_pacing_locked")))};
        }
        sim::WorldSetup copy = working_copy();
        copy.brood_pacing = p.quickened ? sim::BroodPacing::Quickened : sim::BroodPacing::Real;
        const std::string_view body =
            p.quickened ? "terminal.setup.pacing_quickened" : "terminal.setup.pacing_real";
        return {commit_setup(std::move(copy), "terminal.setup.pacing_set", std::string(l().text(body)))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Time& t) const {
        if (real_locked()) {
            return {refusal(
                "terminal.setup.change_rejected", std::string(l().text("terminal.setup.real_time_locked")))};
        }
        // "invented" arrives as no tick and is stored as 0; a typed 0 reads as invented too.
        const std::uint64_t start = t.tick.value_or(0);
        sim::WorldSetup copy = working_copy();
        copy.start = start;
        // The body follows the stored value, so a typed 0 reads as invented.
        std::string body = start == 0 ? std::string(l().text("terminal.setup.time_invented"))
                                      : l().format("terminal.setup.time_exact", {{"tick", plain(start)}});
        return {commit_setup(std::move(copy), "terminal.setup.time_set", std::move(body))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Biome& b) const {
        // Choices outside the table are fatal, not refused: choice 0 to 4 is a precondition on the
        // command.
        if (b.choice >= kBiomeBodyKeys.size()) core::fatal("setup biome choice outside its word table");
        sim::WorldSetup copy = working_copy();
        // Choice 0 clears the biome so the seed decides; choices 1 to 4 become Biome values 0 to
        // 3.
        copy.biome = b.choice == 0 ? std::nullopt : std::optional(static_cast<sim::Biome>(b.choice - 1));
        return {commit_setup(std::move(copy), "terminal.setup.landscape_set",
            std::string(l().text(kBiomeBodyKeys[b.choice])))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Map& m) const {
        if (m.choice >= kMapBodyKeys.size()) core::fatal("setup map choice outside its word table");
        sim::WorldSetup copy = working_copy();
        // The choice is cast straight to MapSize, which is why the bound check above must match
        // that enum.
        copy.map_size = static_cast<sim::MapSize>(m.choice);
        return {commit_setup(
            std::move(copy), "terminal.setup.map_size_set", std::string(l().text(kMapBodyKeys[m.choice])))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Seed& s) const {
        sim::WorldSetup copy = working_copy();
        // The world and player colony seeds stay equal, and every rival seed is re-derived so
        // rivals follow the new world seed.
        copy.seed = s.seed;
        copy.colony.seed = s.seed;
        for (sim::ColonySetup& rival : copy.rivals) rival.seed = rival_colony_seed(rival.id.value, s.seed);
        return {commit_setup(std::move(copy), "terminal.setup.seed_set",
            l().format("terminal.setup.seed_set_body", {{"seed", plain(s.seed)}}))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Nest& n) const {
        sim::WorldSetup copy = working_copy();
        copy.colony.nest = {n.x, n.y};
        return {commit_setup(std::move(copy), "terminal.setup.nest_set",
            l().format("terminal.setup.nest_set_body", {{"x", plain(n.x)}, {"y", plain(n.y)}}))};
    }

    SetupCardOutcome operator()(const command::SetupAction::Rival& r) const {
        // Dispatches to the rival overload matching the action's form.
        return std::visit([this](const auto& action) { return rival(action); }, r.action.form);
    }

    SetupCardOutcome operator()(const command::SetupAction::Start&) const {
        // Refused while world commands are still pending, leaving the setup untouched.
        if (in.world_commands_pending) {
            return {refusal(
                "terminal.world_start_pending", std::string(l().text("terminal.world_start_pending_body")))};
        }
        // Stores the default when nothing was edited, so a pending setup exists from the start
        // request on; no validation happens here.
        if (!in.pending) in.pending = default_world_setup();
        return {WorldStartRequest{*in.pending, canonical}};
    }

    SetupCardOutcome operator()(const command::SetupAction::Wizard&) const {
        // Answers with a card only; no setup state changes.
        return {card("terminal.wizard_opened", std::string(l().text("terminal.wizard_opened_body")),
            ResultSeverity::Informational)};
    }

    [[nodiscard]] SetupCardOutcome rival(const command::RivalAction::List&) const {
        const sim::WorldSetup setup = working_copy();
        std::string body;
        for (std::size_t i = 0; i < setup.rivals.size(); ++i) {
            const sim::ColonySetup& rival = setup.rivals[i];
            if (i > 0) body += '\n';
            // Indices count from 0 and match what move and remove take.
            body += l().format("terminal.setup.rival_item",
                {{"index", plain(i)}, {"species", l().species_display_name(species_code(rival.species))},
                    {"x", plain(rival.nest.first)}, {"y", plain(rival.nest.second)}});
        }
        // An empty list replaces the body with the zero-rivals text.
        if (setup.rivals.empty()) body = l().text("terminal.setup.zero_rivals");
        return {card("terminal.setup.rivals", std::move(body), ResultSeverity::Informational)};
    }

    [[nodiscard]] SetupCardOutcome rival(const command::RivalAction::Add& a) const {
        if (a.species != kAdmittedSpecies) return {species_unavailable(a.species)};
        sim::WorldSetup copy = working_copy();
        // A failed validation leaves pending unchanged, so the chosen id stays free for the next
        // add.
        const std::uint32_t id = next_rival_id(copy);
        copy.rivals.push_back(sim::ColonySetup{sim::ColonyId{id}, sim::SpeciesId::LasiusNiger,
            rival_colony_seed(id, copy.seed), {a.x, a.y}, true});
        std::string body = l().format("terminal.setup.rival_added_body",
            {{"id", plain(id)}, {"species", a.species}, {"x", plain(a.x)}, {"y", plain(a.y)}});
        return {commit(std::move(copy), true, "terminal.setup.rival_added", std::move(body),
            "terminal.setup.invalid_rival")};
    }

    [[nodiscard]] SetupCardOutcome rival(const command::RivalAction::Move& m) const {
        sim::WorldSetup copy = working_copy();
        // Out-of-range indices are refused before any validation, with the typed index in the
        // body.
        if (m.index >= copy.rivals.size()) return {invalid_index(m.index)};
        copy.rivals[static_cast<std::size_t>(m.index)].nest = {m.x, m.y};
        std::string body = l().format("terminal.setup.rival_moved_body",
            {{"index", plain(m.index)}, {"x", plain(m.x)}, {"y", plain(m.y)}});
        return {commit(std::move(copy), true, "terminal.setup.rival_moved", std::move(body),
            "terminal.setup.invalid_rival")};
    }

    [[nodiscard]] SetupCardOutcome rival(const command::RivalAction::Remove& r) const {
        sim::WorldSetup copy = working_copy();
        if (r.index >= copy.rivals.size()) return {invalid_index(r.index)};
        // Erasing shifts later rivals down an index while their ids stay, so list numbering
        // changes and a removed id can be reused by a later add.
        copy.rivals.erase(copy.rivals.begin() + static_cast<std::ptrdiff_t>(r.index));
        return {commit(std::move(copy), false, "terminal.setup.rival_removed",
            l().format("terminal.setup.rival_removed_body", {{"index", plain(r.index)}}), {})};
    }
};

}  // namespace

// The {0, 0} nest marks the player nest as unset; the player colony is id 1 and shares the world
// seed, in Real mode with real pacing and an invented start.
sim::WorldSetup default_world_setup() {
    sim::WorldSetup setup;
    setup.seed = sim::kDefaultWorldSeed;
    setup.start = 0;
    setup.colony =
        sim::ColonySetup{sim::ColonyId{1}, sim::SpeciesId::LasiusNiger, sim::kDefaultWorldSeed, {0, 0}, true};
    setup.rivals = {};
    setup.brood_pacing = sim::BroodPacing::Real;
    setup.biome = std::nullopt;
    setup.map_size = sim::MapSize::Standard;
    setup.mode = sim::WorldMode::Real;
    return setup;
}

std::uint64_t rival_colony_seed(std::uint32_t colony_id, std::uint64_t world_seed) {
    // Multiplies the id by the constant with 64-bit wraparound, adds the world seed and rotates
    // left by 17 bits; the same id and seed always give the same result.
    return std::rotl(std::uint64_t{colony_id} * core::kGoldenGamma + world_seed, 17);
}

std::vector<std::string> setup_summary_lines(const Localiser& l, const sim::WorldSetup& setup) {
    const bool real = setup.mode == sim::WorldMode::Real;
    std::vector<std::string> lines;
    // Exactly ten lines are pushed: mode, seed, player colony, founding, rivals, brood, start,
    // landscape, map and weather.
    lines.reserve(10);

    lines.push_back(l.format("wizard.summary.mode",
        {{"mode", l.text(real ? "wizard.summary.mode_real" : "wizard.summary.mode_sandbox")}}));
    lines.push_back(l.format("wizard.summary.seed", {{"seed", plain(setup.seed)}}));

    const sim::NestSite nest = shown_player_nest(setup);
    lines.push_back(l.format(
        "wizard.summary.primary", {{"species", l.species_display_name(species_code(setup.colony.species))},
                                      {"x", plain(nest.first)}, {"y", plain(nest.second)}}));
    lines.push_back(l.format("wizard.summary.founding",
        {{"founding", l.text(setup.colony.established ? "wizard.summary.founding_established"
                                                      : "wizard.summary.founding_claustral")}}));

    std::string rivals;
    for (const sim::ColonySetup& rival : setup.rivals) {
        // Rivals share one line, joined by the localised list separator.
        if (!rivals.empty()) rivals += l.text("common.list_separator");
        rivals += l.format("wizard.summary.rival_item",
            {{"species", l.species_display_name(species_code(rival.species))}, {"x", plain(rival.nest.first)},
                {"y", plain(rival.nest.second)}});
    }
    // With no rivals the line shows the localised "none" text instead of an empty list.
    if (setup.rivals.empty()) rivals = l.text("wizard.summary.none");
    lines.push_back(l.format("wizard.summary.rivals", {{"rivals", rivals}}));

    lines.push_back(l.format("wizard.summary.brood",
        {{"pace", l.text(setup.brood_pacing == sim::BroodPacing::Quickened ? "wizard.summary.brood_quick"
                                                                           : "wizard.summary.brood_real")}}));

    const std::string start =
        setup.start == 0 ? std::string(l.text("wizard.summary.start_invented"))
                         : l.format("wizard.summary.start_recorded", {{"tick", l.integer(setup.start)}});
    lines.push_back(l.format("wizard.summary.start", {{"start", start}}));

    // Without a chosen biome the seed's biome is shown, and the wording says whether it was chosen
    // or came from the seed.
    const sim::Biome biome = setup.biome.value_or(sim::weather::biome_of_seed(setup.seed));
    const std::string landscape =
        l.format(setup.biome ? "wizard.summary.landscape_selected" : "wizard.summary.landscape_seed",
            {{"biome", l.text(kBiomeNameKeys[static_cast<std::size_t>(biome)])}});
    lines.push_back(l.format("wizard.summary.landscape", {{"landscape", landscape}}));

    const sim::MapDims dims = sim::map_dims(setup.map_size);
    lines.push_back(l.format(
        "wizard.summary.map", {{"label", l.text(kMapLabelKeys[static_cast<std::size_t>(setup.map_size)])},
                                  {"width", l.integer(dims.width)}, {"height", l.integer(dims.height)}}));

    // The weather line depends only on the mode.
    lines.emplace_back(l.text(real ? "wizard.summary.weather_real" : "wizard.summary.weather_sandbox"));
    return lines;
}

std::optional<SetupCardOutcome> setup_card(const command::Command& command, const SetupCardInputs& in) {
    const auto* setup = std::get_if<command::Command::Setup>(&command.form);
    // Non-setup commands give no outcome, so the caller can try other card builders.
    if (setup == nullptr) return std::nullopt;
    const SetupCard answer{in, command::format(command)};
    // Each SetupAction alternative needs a matching operator() on SetupCard for this visit to
    // compile.
    return std::visit(answer, setup->action.form);
}

ResultCard world_started_card(const WorldStartRequest& request, const Localiser& l) {
    // Player colony plus rivals: two rivals give 3, which also chooses the plural form.
    const std::uint64_t colonies = request.setup.rivals.size() + 1;
    const std::string_view family = request.setup.mode == sim::WorldMode::Real
                                        ? "terminal.world_started_real_body"
                                        : "terminal.world_started_sandbox_body";
    // The species shown is always the admitted one, whatever the setup holds.
    std::string body = l.plural(family, colonies,
        {{"species", l.species_display_name(kAdmittedSpecies)}, {"colonies", l.integer(colonies)}});
    return {std::string(l.text("terminal.world_started")), std::move(body), request.canonical,
        ResultSeverity::Success};
}

ResultCard world_start_rejected_card(
    const WorldStartRequest& request, std::string_view reason, const Localiser& l) {
    // The reason arrives as finished text and is inserted unchanged.
    return {std::string(l.text("terminal.setup_rejected")),
        l.format("terminal.setup_rejected_body", {{"reason", reason}}), request.canonical,
        ResultSeverity::Error};
}

// Only a `colony add` is rewritten, as a setup rival add with the same species and coordinates, so
// it meets the rival species check and validation.
std::optional<command::Command> rival_add_for_colony_add(const command::Command& command) {
    const auto* colony = std::get_if<command::Command::Colony>(&command.form);
    if (colony == nullptr) return std::nullopt;
    const auto* add = std::get_if<command::ColonyAction::Add>(&colony->action.form);
    if (add == nullptr) return std::nullopt;
    command::RivalAction rival{command::RivalAction::Add{add->species, add->x, add->y}};
    return command::Command{
        command::Command::Setup{command::SetupAction{command::SetupAction::Rival{std::move(rival)}}}};
}

ResultCard colony_add_unavailable_card(const command::Command& colony_add, const Localiser& l) {
    // Formatted once and used both in the body and as the card's canonical text, so it is moved
    // only after the body is built.
    std::string canonical = command::format(colony_add);
    std::string body = l.format("terminal.command_not_applied_body",
        {{"command", canonical}, {"reason", l.text("terminal.colony.add_route_unavailable")}});
    return {std::string(l.text("terminal.command_not_applied")), std::move(body), std::move(canonical),
        ResultSeverity::Error};
}

}  // namespace zorvane::app::terminal
