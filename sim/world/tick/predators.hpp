#pragma once
// Pieces of the predators' turn that a colony's own site and a shared site both
// use, so the two cannot drift apart: where one arrives, the row it walks on,
// how long it stays, and the payload of its events.
//   if (auto t = world::predator_arrival_tile(site, x, width)) site.predators.add_kind(t->x, t->y, kind);
// They only read the site; drawing, adding and removing stay with the caller.
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/predators.hpp"
#include "sim/world/event_log.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorvane::sim::world {

// The surface tile of column x or, failing that, of the nearest column of the
// playable width that has one, left before right at each distance; none when no
// column has one.
[[nodiscard]] std::optional<TileXY> predator_arrival_tile(
    const SharedEcology& site, std::int64_t x, std::int64_t width);

// A predator's row follows the surface of its column, or stays where the
// column has none.
void follow_surface(const SharedEcology& site, TileXY& tile);

// Ticks predator p may stay: a wolf spider stays longer on rich ground and in the dark.
[[nodiscard]] std::uint32_t predator_stay_limit(const SharedEcology& site, std::size_t p);

// The payload of an event about predator p.
[[nodiscard]] idle::EventPayload predator_payload(
    const Predators& predators, std::size_t p, idle::EventCause cause);

}  // namespace zorvane::sim::world
