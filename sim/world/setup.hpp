#pragma once
// Scenario setups: the records a world is started from and their validation.
//   if (auto err = setup.validate(); !err) report(to_string(err.error()));
// Validation is pure and reports only the first problem, in a fixed check order.
#include "sim/grid/tiles.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/ids.hpp"
#include "sim/tables/species.hpp"
#include "core/encoding.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvane::sim {

enum class WorldMode : std::uint8_t { Real = 0, Sandbox = 1 };

constexpr std::uint32_t enum_variant_count(WorldMode) { return 2; }
constexpr std::uint32_t enum_variant_count(MapSize) { return 3; }

// A nest centre tile, (x, y).
using NestSite = std::pair<std::uint16_t, std::uint16_t>;

inline constexpr std::size_t kMaxRivals = 4;
inline constexpr std::uint16_t kNestRow = 40;
inline constexpr std::uint16_t kNestEdgeMargin = 13;
// Columns a nest centre may not take: its shaft (one column right) would cut the pond.
inline constexpr std::uint16_t kPondFirstNestColumn = 253;
inline constexpr std::uint16_t kPondLastNestColumn = 264;
inline constexpr std::uint16_t kMinNestSpacing = 27;
inline constexpr int kDefaultNestTries = 16;

struct ColonySetup {
    ColonyId id{};
    SpeciesId species = SpeciesId::LasiusNiger;
    std::uint64_t seed = 0;
    NestSite nest{0, 0};      // (0, 0): derive from the world seed (player colony only)
    bool established = true;  // false: claustral founding
    friend bool operator==(const ColonySetup&, const ColonySetup&) = default;
};

struct SetupError {
    struct UnavailableSpecies {
        SpeciesId species;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.unavailable_species";
        friend constexpr bool operator==(const UnavailableSpecies&, const UnavailableSpecies&) = default;
    };
    struct DuplicateColonyId {
        ColonyId id;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.duplicate_colony_id";
        friend constexpr bool operator==(const DuplicateColonyId&, const DuplicateColonyId&) = default;
    };
    struct DuplicateColonySeed {
        std::uint64_t seed;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.duplicate_colony_seed";
        friend constexpr bool operator==(const DuplicateColonySeed&, const DuplicateColonySeed&) = default;
    };
    struct TooManyRivals {
        std::uint64_t count;
        std::uint64_t maximum;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.too_many_rivals";
        friend constexpr bool operator==(const TooManyRivals&, const TooManyRivals&) = default;
    };
    struct NestSiteOutOfBounds {
        MapSize map_size;
        std::uint16_t x;
        std::uint16_t y;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.nest_site_out_of_bounds";
        friend constexpr bool operator==(const NestSiteOutOfBounds&, const NestSiteOutOfBounds&) = default;
    };
    struct DuplicateNestSite {
        std::uint16_t x;
        std::uint16_t y;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.duplicate_nest_site";
        friend constexpr bool operator==(const DuplicateNestSite&, const DuplicateNestSite&) = default;
    };
    struct UnsupportedNestSite {
        std::uint16_t x;
        std::uint16_t y;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.unsupported_nest_site";
        friend constexpr bool operator==(const UnsupportedNestSite&, const UnsupportedNestSite&) = default;
    };
    struct NestSitesTooClose {
        NestSite first;
        NestSite second;
        std::uint16_t minimum;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.nest_sites_too_close";
        friend constexpr bool operator==(const NestSitesTooClose&, const NestSitesTooClose&) = default;
    };

    // Alternatives in variant-index order; consumers match on that index.
    std::variant<UnavailableSpecies, DuplicateColonyId, DuplicateColonySeed, TooManyRivals,
        NestSiteOutOfBounds, DuplicateNestSite, UnsupportedNestSite, NestSitesTooClose>
        value;

    [[nodiscard]] std::size_t index() const { return value.index(); }
    [[nodiscard]] std::string_view catalogue_key() const;

    friend bool operator==(const SetupError&, const SetupError&) = default;
};

// The English message of the error.
[[nodiscard]] std::string to_string(const SetupError& error);

struct WorldSetup {
    std::uint64_t seed = 0;
    std::uint64_t start = 0;  // clock units on the simulated calendar
    ColonySetup colony{};
    std::vector<ColonySetup> rivals;
    BroodPacing brood_pacing = BroodPacing::Real;
    std::optional<Biome> biome;  // none: derived from the seed
    MapSize map_size = MapSize::Standard;
    WorldMode mode = WorldMode::Sandbox;

    // The first problem, in check order; nothing is built from a failing setup.
    [[nodiscard]] std::expected<void, SetupError> validate() const;

    friend bool operator==(const WorldSetup&, const WorldSetup&) = default;
};

// Nest centre of the player colony when its nest is (0, 0): a seed-derived
// column in the middle fifth-to-three-fifths of the map, clear of the pond, at the nest row.
[[nodiscard]] NestSite default_nest_site(std::uint64_t world_seed, MapSize map_size);

// Compact encoding: fields in declaration order.
template <core::RecordOf<ColonyId> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [value] = r;
    v(value);
}

template <core::RecordOf<ColonySetup> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [id, species, seed, nest, established] = r;
    v(id);
    v(species);
    v(seed);
    v(nest);
    v(established);
}

template <core::RecordOf<WorldSetup> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [seed, start, colony, rivals, brood_pacing, biome, map_size, mode] = r;
    v(seed);
    v(start);
    v(colony);
    v(rivals);
    v(brood_pacing);
    v(biome);
    v(map_size);
    v(mode);
}

}  // namespace zorvane::sim
