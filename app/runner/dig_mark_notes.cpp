/*
 * Builds the texts a dig marking's result, refusal and per-tile records carry, from a MarkTally
 * whose tiles are grouped by verdict. mark_result_text starts from the queued text and appends the
 * left-out tiles (surface band, another colony's ground). When any walls wait, it then adds how
 * many may be dug now and why the rest wait, in kWaitReasons order. mark_refusal_text names only
 * why the tiles were left out. mark_factor gives one verdict's record text, drawing the wait
 * wording from the same table. mark_result_tells_more tells a bare queued result from one carrying
 * those extras.
 */
#include "app/runner/dig_mark_notes.hpp"

#include "app/runner/runner_text.hpp"

#include <string>

namespace zorvane::app::runner {
namespace {

using sim::world::MarkVerdict;

// Only an n of exactly 1 takes the singular word; zero takes the plural, so counted(0, "tile",
// "tiles") gives "0 tiles".
[[nodiscard]] std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return concat(n, " ", n == 1 ? one : many);
}

// For colony 2 with ground columns 10 to 40 this gives "colony 2 digs only its own ground, columns
// 10-40".
[[nodiscard]] std::string ground_text(const MarkTally& t) {
    return concat(
        "colony ", t.colony, " digs only its own ground, columns ", t.ground.west, "-", t.ground.east);
}

// Shared by the result and refusal texts so that both describe the band in the same words.
constexpr std::string_view kSurfaceBandRows = "rows 0-23, which builders never dig";

// Why a marked wall waits: after a count of one wall and of several ("3 whose dig would …"),
// and of the wall a record names.
struct WaitReason {
    MarkVerdict verdict;
    // The singular and plural wordings differ only for NoOpenSide ("it" against "them").
    std::string_view counted_one;
    std::string_view counted_many;
    // Used by mark_factor for a record about a single wall.
    std::string_view of_wall;
};
// The array's order is the order the reasons appear in a result text, and mark_factor finds a
// waiting verdict's wording only through this array.
constexpr std::array<WaitReason, 3> kWaitReasons{{
    {MarkVerdict::LastFoothold, "whose dig would leave an open tile without a foothold",
        "whose dig would leave an open tile without a foothold",
        "its dig would leave an open tile without a foothold"},
    {MarkVerdict::CutsOffSurface, "whose dig would cut ground off from the surface",
        "whose dig would cut ground off from the surface", "its dig would cut ground off from the surface"},
    {MarkVerdict::NoOpenSide, "with no open tile beside it yet", "with no open tile beside them yet",
        "no open tile lies beside it yet"},
}};

}  // namespace

// tiles is indexed by verdict number, so each index is cast back to judge it; NotAWall and DigNow
// tiles count as marked, and only left-out tiles do not.
std::size_t MarkTally::marked() const {
    std::size_t n = 0;
    for (std::size_t v = 0; v < tiles.size(); ++v) {
        if (!left_out(static_cast<MarkVerdict>(v))) n += tiles[v].size();
    }
    return n;
}

std::string mark_result_text(const MarkTally& t) {
    std::string out(kMarkQueued);
    const std::size_t band = t.of(MarkVerdict::SurfaceBand).size();
    const std::size_t other = t.of(MarkVerdict::OtherGround).size();
    if (band + other != 0) {
        out += "; left out: ";
        // With 2 band tiles and 1 other-ground tile, this and the next lines give "; left out: 2
        // tiles in rows 0-23, which builders never dig, and 1 tile in another colony's ground
        // (…)".
        if (band != 0) out += concat(counted(band, "tile", "tiles"), " in ", kSurfaceBandRows);
        if (band != 0 && other != 0) out += ", and ";
        if (other != 0) {
            out +=
                concat(counted(other, "tile", "tiles"), " in another colony's ground (", ground_text(t), ")");
        }
    }
    // Only the three wait verdicts count here, so a marking whose walls may all be dug now adds
    // nothing about walls.
    std::size_t waiting = 0;
    for (const WaitReason& r : kWaitReasons) waiting += t.of(r.verdict).size();
    if (waiting != 0) {
        const std::size_t now = t.of(MarkVerdict::DigNow).size();
        // With 2 DigNow, 1 LastFoothold and 2 NoOpenSide this reads "; of its 5 walls, 2 may be
        // dug now and 3 wait: 1 whose dig would leave…, 2 with no open tile beside them yet".
        out += concat("; of its ", counted(now + waiting, "wall", "walls"), ", ", now, " may be dug now and ",
            waiting, waiting == 1 ? " waits: " : " wait: ");
        // Suppresses the separator before the first reason listed.
        bool first = true;
        for (const WaitReason& r : kWaitReasons) {
            const std::size_t n = t.of(r.verdict).size();
            if (n == 0) continue;
            out += concat(first ? "" : ", ", counted(n, r.counted_one, r.counted_many));
            first = false;
        }
    }
    return out;
}

std::string mark_refusal_text(const MarkTally& t) {
    const bool band = !t.of(MarkVerdict::SurfaceBand).empty();
    const bool other = !t.of(MarkVerdict::OtherGround).empty();
    // Names the band, the other colony's ground, or both joined with ", and in ".
    std::string out = "dig marking rejected: the rectangle lies in ";
    if (band) out += kSurfaceBandRows;
    if (band && other) out += ", and in ";
    if (other) out += concat("another colony's ground; ", ground_text(t));
    return out;
}

std::optional<std::string> mark_factor(const MarkTally& t, MarkVerdict verdict) {
    // Left-out verdicts have their own text and NotAWall and DigNow have none; the three wait
    // verdicts fall through to the table lookup.
    switch (verdict) {
        case MarkVerdict::SurfaceBand:
            return "dig mark left out: builders never dig rows 0-23";
        case MarkVerdict::OtherGround:
            return concat("dig mark left out: the tile lies in another colony's ground; ", ground_text(t));
        case MarkVerdict::NotAWall:
        case MarkVerdict::DigNow:
            return std::nullopt;
        case MarkVerdict::NoOpenSide:
        case MarkVerdict::LastFoothold:
        case MarkVerdict::CutsOffSurface:
            break;
    }
    for (const WaitReason& r : kWaitReasons) {
        if (r.verdict == verdict) return concat("dig mark waits: ", r.of_wall);
    }
    return std::nullopt;
}

// The message must be strictly longer than kMarkQueued and begin with it, so the bare queued text
// gives false.
bool mark_result_tells_more(std::string_view message) {
    return message.size() > kMarkQueued.size() && message.starts_with(kMarkQueued);
}

}  // namespace zorvane::app::runner
