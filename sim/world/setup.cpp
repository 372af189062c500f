/*
 * Checks a scenario setup and turns its errors into text or catalogue keys. default_nest_site
 * picks a column with a SplitMix64 stream seeded from the world seed, and validate uses that
 * column in place of a player nest of (0, 0). validate runs its checks in a fixed order and stops
 * at the first failure: the rival count, then per colony in turn the id, seed, bounds, duplicate
 * site and starter-nest fit, and last the spacing of every pair. to_string and catalogue_key both
 * dispatch over the SetupError variant: one builds English text, the other returns the
 * alternative's static key.
 */
#include "sim/world/setup.hpp"

#include "core/random.hpp"

#include <array>
#include <type_traits>

namespace zorvane::sim {

namespace {

// "nest_sit" as eight big-endian ASCII bytes.
constexpr std::uint64_t kNestSiteSalt = 0x6E6573745F736974ull;

// Gives "x,y" with no parentheses; callers add them where the message needs them.
std::string site_text(std::uint16_t x, std::uint16_t y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// Both ends are inclusive.
bool in_pond_columns(std::uint32_t x) { return x >= kPondFirstNestColumn && x <= kPondLastNestColumn; }

// Room for a starter nest: the nest row, clear of both map edges and of the pond.
bool fits_starter_nest(NestSite nest, std::uint32_t width) {
    // The row must equal kNestRow exactly. For a width of 100, x must lie from 13 to 86 and
    // outside the pond columns.
    const std::uint32_t x = nest.first;
    return nest.second == kNestRow && x >= kNestEdgeMargin && x + kNestEdgeMargin < width &&
           !in_pond_columns(x);
}

// At most the player colony and four rivals are ever checked.
template <class T>
struct SmallSet {
    // insert writes with no bound check, so a set takes at most five inserts; validate keeps to
    // this by refusing extra rivals before it fills any set.
    std::array<T, kMaxRivals + 1> items{};
    std::size_t size = 0;
    [[nodiscard]] bool contains(const T& t) const {
        for (std::size_t i = 0; i < size; ++i) {
            if (items[i] == t) return true;
        }
        return false;
    }
    void insert(const T& t) { items[size++] = t; }
};

}  // namespace

// std::visit needs an overload for every alternative, so a new SetupError alternative will not
// compile until Message handles it.
std::string to_string(const SetupError& error) {
    struct Message {
        std::string operator()(const SetupError::UnavailableSpecies& e) const {
            return "species " + std::string(to_string(e.species)) + " is not selectable";
        }
        std::string operator()(const SetupError::DuplicateColonyId& e) const {
            return "duplicate colony id " + std::to_string(e.id.value);
        }
        std::string operator()(const SetupError::DuplicateColonySeed& e) const {
            return "duplicate colony seed " + std::to_string(e.seed);
        }
        std::string operator()(const SetupError::TooManyRivals& e) const {
            return std::to_string(e.count) + " rivals exceeds the maximum of " + std::to_string(e.maximum) +
                   "; remove a rival before adding another";
        }
        std::string operator()(const SetupError::NestSiteOutOfBounds& e) const {
            const MapDims d = map_dims(e.map_size);
            return "nest site (" + site_text(e.x, e.y) + ") is outside the " +
                   std::string(map_size_name(e.map_size)) + " map (" + std::to_string(d.width) + "x" +
                   std::to_string(d.height) + ")";
        }
        std::string operator()(const SetupError::DuplicateNestSite& e) const {
            return "duplicate colony nest site " + site_text(e.x, e.y);
        }
        std::string operator()(const SetupError::UnsupportedNestSite& e) const {
            return "nest site (" + site_text(e.x, e.y) +
                   ") cannot fit an accessible starter nest; choose a clear site at depth " +
                   std::to_string(kNestRow) + " away from the pond and map edge";
        }
        std::string operator()(const SetupError::NestSitesTooClose& e) const {
            return "nest sites (" + site_text(e.first.first, e.first.second) + ") and (" +
                   site_text(e.second.first, e.second.second) + ") are too close; keep at least " +
                   std::to_string(e.minimum) + " horizontal tiles between colony centres";
        }
    };
    return std::visit(Message{}, error.value);
}

// Reads the static kCatalogueKey of whichever alternative is held, after stripping const and
// reference from the deduced type.
std::string_view SetupError::catalogue_key() const {
    return std::visit([](const auto& e) { return std::remove_cvref_t<decltype(e)>::kCatalogueKey; }, value);
}

NestSite default_nest_site(std::uint64_t world_seed, MapSize map_size) {
    const std::uint32_t width = map_dims(map_size).width;
    // The "| 1" makes span odd and never zero, so the modulo below is defined. Example: width 100
    // gives span 41 and base 30, so x falls in 30 to 70.
    const std::uint32_t span = ((2 * width) / 5) | 1u;
    const std::uint32_t base = width / 2 - width / 5;
    // Salting the seed gives a stream of its own that is still the same for the same world seed.
    core::SplitMix64 mix{world_seed ^ kNestSiteSalt};
    for (int i = 0; i < kDefaultNestTries; ++i) {
        const std::uint64_t draw = mix.next();
        const auto x = static_cast<std::uint32_t>(base + draw % span);
        if (x + kNestEdgeMargin < width && !in_pond_columns(x)) {
            return {static_cast<std::uint16_t>(x), kNestRow};
        }
    }
    // When every draw lands on the pond or the right margin, the centre column is used; validate
    // still runs fits_starter_nest on it.
    return {static_cast<std::uint16_t>(width / 2), kNestRow};
}

std::expected<void, SetupError> WorldSetup::validate() const {
    // Checked first because the arrays below hold only kMaxRivals + 1 colonies.
    if (rivals.size() > kMaxRivals) {
        return std::unexpected(SetupError{SetupError::TooManyRivals{rivals.size(), kMaxRivals}});
    }
    const MapDims dims = map_dims(map_size);

    std::array<const ColonySetup*, kMaxRivals + 1> colonies{};
    std::array<NestSite, kMaxRivals + 1> nests{};
    std::size_t count = 0;
    colonies[count] = &colony;
    // Only the player colony's (0, 0) is replaced. A rival left at (0, 0) passes the bounds test
    // but fails fits_starter_nest with UnsupportedNestSite.
    nests[count++] = colony.nest == NestSite{0, 0} ? default_nest_site(seed, map_size) : colony.nest;
    for (const ColonySetup& rival : rivals) {
        colonies[count] = &rival;
        nests[count++] = rival.nest;
    }

    SmallSet<ColonyId> ids;
    SmallSet<std::uint64_t> seeds;
    SmallSet<NestSite> sites;
    // The player colony is checked first, so when it and a rival both fail, the player's error is
    // reported.
    for (std::size_t i = 0; i < count; ++i) {
        const ColonySetup& c = *colonies[i];
        const NestSite nest = nests[i];
        if (ids.contains(c.id)) return std::unexpected(SetupError{SetupError::DuplicateColonyId{c.id}});
        ids.insert(c.id);
        if (seeds.contains(c.seed))
            return std::unexpected(SetupError{SetupError::DuplicateColonySeed{c.seed}});
        seeds.insert(c.seed);
        if (nest.first >= dims.width || nest.second >= dims.height) {
            return std::unexpected(
                SetupError{SetupError::NestSiteOutOfBounds{map_size, nest.first, nest.second}});
        }
        if (sites.contains(nest)) {
            return std::unexpected(SetupError{SetupError::DuplicateNestSite{nest.first, nest.second}});
        }
        sites.insert(nest);
        if (!fits_starter_nest(nest, dims.width)) {
            return std::unexpected(SetupError{SetupError::UnsupportedNestSite{nest.first, nest.second}});
        }
    }

    // Only horizontal distance is compared. With nests at columns 100 and 126, dx = -26 is
    // refused; at 127 the pair passes.
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            const int dx = static_cast<int>(nests[a].first) - static_cast<int>(nests[b].first);
            if (dx < kMinNestSpacing && -dx < kMinNestSpacing) {
                return std::unexpected(
                    SetupError{SetupError::NestSitesTooClose{nests[a], nests[b], kMinNestSpacing}});
            }
        }
    }
    return {};
}

}  // namespace zorvane::sim
