#pragma once
// The colonies of a shared site that wait while one colony is active as a World:
// ticking the whole site around that World, switching and adding colonies, the
// session record and the hash that continues the World's over it.
//   World w = session.tick_active(std::move(w));   std::uint64_t h = session.state_hash_with_active(w);
// The site lives once, inside the active World; every operation moves the World
// in and hands it back. The order of `parked` is part of the record and the hash.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/world/offline.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {

// A refused add_colony: the active World, untouched, and the reason.
struct AddColonyRefusal {
    World world;
    std::string message;
};

// The founding queen of an added colony, as an alate queen carries her.
struct ColonyFounder {
    float trait_value = 0.0f;
    std::uint32_t lineage = 0;  // 0 is read as 1
};

// A site holds at most this many colonies, the active one included.
inline constexpr std::size_t kMaxSiteColonies = 5;
static_assert(kMaxSiteColonies <= kMaxAmbientNests, "every colony's nest draws ambient food");

struct EcosystemSession {
    std::vector<Colony> parked;        // every colony but the active one; see the note on order above
    std::uint64_t rival_contacts = 0;  // the Ecosystem's, carried through every tick
    std::uint8_t version = 1;          // written as it is, read back unchecked

    // The parked ids and the active one, ascending.
    [[nodiscard]] std::vector<ColonyId> colony_ids(ColonyId active) const;

    // The columns the active colony's builders dig from the site's next tick on, as that tick
    // settles them: those nearer its nest than the nest of any other colony that still has ants.
    [[nodiscard]] ColumnRange own_ground_of(const World& active) const;

    // The whole site one tick on; `parked` comes back sorted.
    [[nodiscard]] World tick_active(World active);

    // The World of colony `id` with the old active colony parked last; for an
    // unknown id the old World comes back as the error and `parked` keeps its order.
    [[nodiscard]] std::expected<World, World> switch_active(World active, ColonyId id);

    // Founds a colony on the active World's site and parks it (sorted in).
    [[nodiscard]] std::expected<World, AddColonyRefusal> add_colony(World active, ColonyId id,
        std::uint64_t seed, std::uint16_t x, std::uint16_t y, bool established,
        std::optional<ColonyFounder> founder);

    // Takes colony `id` out of the Ecosystem as the World and parks the rest.
    // A missing id is a broken invariant: both callers have just put it there.
    [[nodiscard]] World extract_active(Ecosystem ecosystem, ColonyId id);

    // After a decode: every colony's own ground among the nests with an ant left, and
    // each parked colony's distance fields against the active World's site, built once
    // (the active World's follow when its ground moves). Nothing else is touched.
    void rebuild_derived_caches(World& active);

    // ---- Record and hash ------------------------------------------------------
    // version, parked count, the colony records, rival_contacts.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode() const;
    // Refuses malformed and hostile records with "ecosystem session decode
    // failed: {}". Given the active colony's id, a parked colony may not share it.
    [[nodiscard]] static std::expected<EcosystemSession, std::string> decode(
        std::span<const std::uint8_t> bytes, std::optional<ColonyId> active = std::nullopt);
    // The active World's state hash continued (FNV-1a) over the record's length
    // and bytes.
    [[nodiscard]] std::uint64_t state_hash_with_active(const World& active) const;

    // ---- Offline catch-up -------------------------------------------------------
    // Every colony lives through the absence hour by hour on the one site, and
    // the foragers' food of the whole absence is shared out after the last hour;
    // the report describes the active colony. Below an hour nothing changes.
    [[nodiscard]] std::pair<World, idle::OfflineReport> apply_offline(World active, double elapsed_ms);

    friend bool operator==(const EcosystemSession&, const EcosystemSession&) = default;
};

}  // namespace zorvane::sim
