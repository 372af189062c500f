/*
 * Implements the scenario_schema, create_scenario and reset tools. create_scenario reads its
 * arguments into a sim::WorldSetup in a fixed order: world seed, species, founding, colony id,
 * mode and start tick, colony seed, then rivals. The first failing check decides the error.
 * NativeRunner::from_setup then builds the world, and only when that succeeds are the new runner
 * and seed handed to McpState::replace_world, so any failure leaves the current world running.
 * reset builds a world from a seed alone. Both tools answer with status_of the new world.
 */
#include "mcp/tools/scenario.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/server/arguments.hpp"
#include "mcp/server/catalogue.hpp"
#include "mcp/tools/observation.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zorvane::mcp {
namespace {

// A number the reader holds as a non-negative integer: no sign, fraction or exponent.
[[nodiscard]] std::optional<std::uint64_t> unsigned_integer(const app::Json* value) {
    // Non-negative integers are stored as unsigned numbers, so -1 and 3.0 both fail this test.
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

[[nodiscard]] std::optional<std::string_view> string_value(const app::Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    // The view points into the argument's own string and is valid only while the arguments live.
    return std::string_view(value->get_ref<const std::string&>());
}

[[nodiscard]] std::optional<sim::ColonyId> colony_id_value(const app::Json* value) {
    const auto id = unsigned_integer(value);
    // 0 and anything above 4294967295 are refused, so the cast below never truncates.
    if (!id || *id == 0 || *id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return sim::ColonyId{static_cast<std::uint32_t>(*id)};
}

// A species argument: a string is checked, anything else is the default species.
[[nodiscard]] std::expected<sim::SpeciesId, std::string> species_argument(
    const app::Json& object, std::string_view field) {
    // The key read is always "species"; field only labels the error text.
    return parse_admitted_species(string_value(argument(object, "species")), field);
}

// A founding argument: true for established; a string other than the two names is refused
// with `error`, anything else is established.
[[nodiscard]] std::expected<bool, std::string> founding_argument(
    const app::Json& object, std::string_view error) {
    const std::optional<std::string_view> mode = string_value(argument(object, "founding_mode"));
    // An absent or non-string founding_mode means established.
    if (!mode || *mode == "established") return true;
    if (*mode == "claustral") return false;
    return std::unexpected(std::string(error));
}

// Each check returns at its first failure, in the order id, seed, nest_site, x, y, species,
// founding_mode.
[[nodiscard]] std::expected<sim::ColonySetup, std::string> parse_rival(const app::Json& rival) {
    if (!rival.is_object()) return std::unexpected(std::string("each rival must be an object"));
    const std::optional<sim::ColonyId> id = colony_id_value(argument(rival, "id"));
    if (!id) return std::unexpected(std::string("each rival id must be in 1..=4294967295"));
    const auto seed = seed_value(argument(rival, "seed"));
    if (!seed) {
        // NotASeed means the value is neither a number nor a string. Other faults come from a
        // string form and are worded by seed_string_fault_text.
        if (seed.error() == SeedFault::NotASeed)
            return std::unexpected(std::string("each rival requires a non-negative seed"));
        return std::unexpected(seed_string_fault_text(seed.error(), "rival seed"));
    }
    const app::Json* nest = argument(rival, "nest_site");
    if (nest == nullptr || !nest->is_object())
        return std::unexpected(std::string("each rival requires nest_site {x,y}"));
    const std::optional<std::uint64_t> x = unsigned_integer(argument(*nest, "x"));
    // Bounding x to the u16 range keeps the narrowing cast below exact.
    if (!x || *x > std::numeric_limits<std::uint16_t>::max())
        return std::unexpected(std::string("rival nest_site.x must fit u16"));
    const std::optional<std::uint64_t> y = unsigned_integer(argument(*nest, "y"));
    if (!y || *y > std::numeric_limits<std::uint16_t>::max())
        return std::unexpected(std::string("rival nest_site.y must fit u16"));
    auto species = species_argument(rival, "rival species");
    if (!species) return std::unexpected(std::move(species.error()));
    auto established = founding_argument(rival, "rival founding_mode must be claustral or established");
    if (!established) return std::unexpected(std::move(established.error()));
    return sim::ColonySetup{
        *id, *species, *seed, {static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)}, *established};
}

}  // namespace

app::Json scenario_schema() {
    app::Json species = app::Json::array();
    // The list comes in the same order as the codes parse_admitted_species accepts and names in
    // its refusal.
    for (std::string_view code : admitted_species_codes()) species.push_back(code);

    app::Json primary = app::Json::object();
    primary["foundingModes"] = app::Json::array({"claustral", "established"});
    primary["nestPlacement"] = "automatic starter chamber only";
    primary["species"] = std::move(species);

    app::Json rivals = app::Json::object();
    rivals["allowed"] = true;
    rivals["automaticIntroduction"] = false;
    rivals["placement"] =
        "explicit nest_site {x,y}; y must equal the starter depth and nests must not overlap or cross "
        "surface water";

    app::Json site = app::Json::object();
    site["mode"] = app::Json::array({"real", "sandbox"});
    site["modeDefault"] = "real";
    site["startTick"] = "sandbox-only u64";
    site["worldSeed"] = "u64 (integer or decimal string)";

    app::Json out = app::Json::object();
    out["primary"] = std::move(primary);
    out["rivals"] = std::move(rivals);
    out["site"] = std::move(site);
    return out;
}

app::Json scenario_schema_tool() { return tool_result(scenario_schema()); }

std::expected<sim::SpeciesId, std::string> parse_admitted_species(
    std::optional<std::string_view> value, std::string_view field) {
    // An absent or non-string species is LasiusNiger.
    if (!value) return sim::SpeciesId::LasiusNiger;
    // Clients may write a code with "_" or "-"; the species' own code has "-".
    const auto dashed = [](std::string_view code) {
        std::string out(code);
        std::replace(out.begin(), out.end(), '_', '-');
        return out;
    };
    // Only underscores are rewritten, so "a_b" and "a-b" match the same admitted code.
    const std::string wanted = dashed(*value);
    std::string codes;
    for (const std::string_view admitted : admitted_species_codes()) {
        if (dashed(admitted) == wanted) {
            // The match is against the species' own to_string, which must therefore use dashes.
            for (const sim::SpeciesId species : sim::kAllSpecies) {
                if (sim::to_string(species) == wanted) return species;
            }
            // An admitted code with no matching species is an internal inconsistency, not a client
            // error.
            core::fatal("an admitted species code names no species");
        }
        // On no match, codes lists every admitted code, comma-separated, in the refusal.
        if (!codes.empty()) codes += ", ";
        codes += admitted;
    }
    return std::unexpected(std::string(field) + " must be one of the research-admitted profiles: " + codes);
}

std::expected<sim::WorldSetup, std::string> parse_scenario_setup(
    const app::Json& arguments, const app::runner::RunnerClock& clock) {
    sim::WorldSetup setup;
    const auto world_seed = seed_value(argument(arguments, "world_seed"));
    if (!world_seed) {
        if (world_seed.error() == SeedFault::NotASeed)
            return std::unexpected(std::string("create_scenario requires a non-negative integer world_seed"));
        return std::unexpected(seed_string_fault_text(world_seed.error(), "world_seed"));
    }
    setup.seed = *world_seed;

    auto species = species_argument(arguments, "species");
    if (!species) return std::unexpected(std::move(species.error()));
    auto established = founding_argument(arguments, "founding_mode must be claustral or established");
    if (!established) return std::unexpected(std::move(established.error()));

    sim::ColonyId colony_id{1};
    // colony_id is checked only when it is an unsigned number; any other type is ignored and
    // leaves 1.
    if (const app::Json* id = argument(arguments, "colony_id"); id != nullptr && id->is_number_unsigned()) {
        const std::optional<sim::ColonyId> in_range = colony_id_value(id);
        if (!in_range) return std::unexpected(std::string("colony_id must be in 1..=4294967295"));
        colony_id = *in_range;
    }

    // A missing or non-string mode means real; a string other than the two names is refused.
    const std::string_view mode = string_value(argument(arguments, "mode")).value_or("real");
    if (mode == "sandbox") {
        setup.mode = sim::WorldMode::Sandbox;
        // A start_tick that is not an unsigned integer silently becomes 0.
        setup.start = unsigned_integer(argument(arguments, "start_tick")).value_or(0);
    } else if (mode == "real") {
        setup.mode = sim::WorldMode::Real;
        if (argument(arguments, "start_tick") != nullptr)
            return std::unexpected(
                std::string("Real mode records the local calendar; start_tick is Sandbox-only"));
        // The start comes from the runner's clock, so a fixed test clock gives a known start.
        setup.start = app::runner::real_world_start_tick(clock);
    } else {
        return std::unexpected(std::string("mode must be real or sandbox"));
    }

    // Any other value is no seed and leaves the colony the world's; a string is meant as one,
    // so a string that is not a seed is refused rather than passed over.
    const auto colony_seed = seed_value(argument(arguments, "colony_seed"));
    // NotASeed falls through, and the colony then takes the world seed below.
    if (!colony_seed && colony_seed.error() != SeedFault::NotASeed)
        return std::unexpected(seed_string_fault_text(colony_seed.error(), "colony_seed"));

    // A rivals value that is not an array is ignored. Rivals are read in order and the first bad
    // one's error is returned.
    if (const app::Json* rivals = argument(arguments, "rivals"); rivals != nullptr && rivals->is_array()) {
        for (const app::Json& rival : *rivals) {
            auto parsed = parse_rival(rival);
            if (!parsed) return std::unexpected(std::move(parsed.error()));
            setup.rivals.push_back(*parsed);
        }
    }

    setup.colony =
        sim::ColonySetup{colony_id, *species, colony_seed.value_or(*world_seed), {0, 0}, *established};
    // These fields are fixed here and cannot be set by the arguments.
    setup.brood_pacing = sim::BroodPacing::Real;
    setup.biome = std::nullopt;
    setup.map_size = sim::MapSize::Standard;
    return setup;
}

std::string runner_setup_error_text(const app::runner::RunnerSetupError& error) {
    using Runner = app::runner::RunnerSetupError;
    // The final branch's static_assert makes any added RunnerSetupError alternative fail to
    // compile until it is worded here.
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, sim::SetupError>) {
                return "scenario setup rejected: " + sim::to_string(e);
            } else if constexpr (std::is_same_v<E, Runner::SharedSchedulerRequired>) {
                return "multi-colony setup requires the shared ecosystem scheduler";
            } else if constexpr (std::is_same_v<E, Runner::NestPlacementUnresolved>) {
                // A rival at 40,40 that cannot be placed reads "nest placement 40,40 is
                // unresolved".
                return "nest placement " + std::to_string(e.x) + "," + std::to_string(e.y) + " is unresolved";
            } else {
                static_assert(std::is_same_v<E, Runner::PrimaryColonyMissing>);
                return "scenario primary colony is missing";
            }
        },
        error.value);
}

app::Json create_scenario_tool(McpState& state, const app::Json& arguments) {
    // The new world is built on the live runner's clock.
    auto setup = parse_scenario_setup(arguments, *state.runner.clock());
    if (!setup) return tool_error(std::move(setup.error()));
    // A setup the runner rejects returns before replace_world, so the old world stays.
    if (auto configured = configure_setup(state, std::move(*setup)); !configured)
        return tool_error(std::move(configured.error()));
    return tool_result(status_of(state));
}

app::Json reset_tool(McpState& state, const app::Json& arguments) {
    // reset reads the key "seed", not world_seed: {"seed":11}.
    const auto seed = seed_value(argument(arguments, "seed"));
    if (!seed) {
        if (seed.error() == SeedFault::NotASeed)
            return tool_error("reset requires a non-negative integer seed");
        return tool_error(seed_string_fault_text(seed.error(), "seed"));
    }
    // This path has no refusal once the seed is read; the world is always replaced.
    reset_world(state, *seed);
    return tool_result(status_of(state));
}

std::expected<void, std::string> configure_setup(McpState& state, sim::WorldSetup setup) {
    // The seed is copied before setup is moved into from_setup.
    const std::uint64_t world_seed = setup.seed;
    auto built = app::runner::NativeRunner::from_setup(std::move(setup), state.runner.clock());
    if (!built) return std::unexpected(runner_setup_error_text(built.error()));
    state.replace_world(std::move(*built), world_seed);
    return {};
}

void reset_world(McpState& state, std::uint64_t world_seed) {
    // The clock is read from the current runner before replace_world receives the new one.
    state.replace_world(app::runner::NativeRunner::create(world_seed, state.runner.clock()), world_seed);
}

}  // namespace zorvane::mcp
