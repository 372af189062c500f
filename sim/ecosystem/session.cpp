// The parked colonies of a shared site: the split of an Ecosystem into the active
// World and the session, ticking the site around the active World, switching and
// adding colonies, the navigation rebuilt after a load, and the session record
// with the hash that continues the World's over it.
#include "sim/ecosystem/session.hpp"

#include "sim/save/colony_record.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/world/navigation.hpp"
#include "sim/world/setup.hpp"
#include "core/encoding.hpp"
#include "core/fatal.hpp"
#include "core/run_hash.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace {

// The active colony takes one of the site's slots, so with kMaxSiteColonies at 5 the session parks
// at most 4; both refuse_new_colony and decode compare against this cap.
constexpr std::size_t kMaxParked = kMaxSiteColonies - 1;

// A stable sort, so colonies with equal ids would keep their relative order. add_colony calls it
// after appending, which puts a new colony among the others by id (adding 9 and then 4 gives [4,
// 9]).
void sort_by_id(std::vector<Colony>& colonies) {
    std::stable_sort(colonies.begin(), colonies.end(),
        [](const Colony& a, const Colony& b) { return a.colony_id < b.colony_id; });
}

bool has_colony(const std::vector<Colony>& colonies, ColonyId id) {
    return std::any_of(colonies.begin(), colonies.end(), [id](const Colony& c) { return c.colony_id == id; });
}

// "(x,y)" as the refusal texts print a nest site.
std::string site_text(std::uint16_t x, std::uint16_t y) {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// The first check add_colony fails, in check order; none when the site has room.
std::optional<std::string> refuse_new_colony(
    const EcosystemSession& session, const World& active, ColonyId id, std::uint16_t x, std::uint16_t y) {
    // The checks run in a fixed order and the first failure wins. A request made to a full site is
    // refused for the count even when its id or coordinates are also bad.
    if (session.parked.size() >= kMaxParked)
        return std::string("the shared site already has the maximum five colonies");
    // An id is taken whether it belongs to the active World or to any parked colony.
    if (active.colony_id == id || has_colony(session.parked, id)) {
        return "colony id " + std::to_string(id.value) + " already exists";
    }
    // The sizes are widened to 32 bits so that ux + kNestEdgeMargin and y + 1 below are computed
    // in 32 bits, not in the 16 of the coordinates.
    const std::uint32_t width = active.playable_width;
    const std::uint32_t height = active.playable_height;
    if (x >= width || y >= height) return "nest site " + site_text(x, y) + " is outside the live map";
    const std::uint32_t ux = x;
    // A nest fits only on kNestRow, at least kNestEdgeMargin columns from either side, with one
    // row below it still on the map, and outside the pond columns. On a Standard map the tests
    // show column 264 refused as the last pond column, 265 accepted and 12 refused for the margin.
    const bool fits = y == kNestRow && ux >= kNestEdgeMargin && ux + kNestEdgeMargin < width &&
                      std::uint32_t{y} + 1 < height &&
                      (ux < kPondFirstNestColumn || ux > kPondLastNestColumn);
    if (!fits) return "nest site " + site_text(x, y) + " cannot fit a complete starter nest";
    // Any existing nest that is not on kNestRow counts as too close, whatever its column, so one
    // such nest blocks every site. The column gap is taken as a signed difference and then made
    // absolute. With the active nest at column 40 and a spacing of 27, x = 66 gives 26 and is
    // refused, while 67 gives 27 and passes.
    const auto too_close = [&](TileXY nest) {
        const std::int32_t dx = static_cast<std::int32_t>(nest.x) - static_cast<std::int32_t>(x);
        return nest.y != kNestRow || (dx < 0 ? -dx : dx) < kMinNestSpacing;
    };
    bool crowded = too_close(active.nest_site);
    // The nests checked are the active nest and every parked nest. Once crowded is true, the ||
    // stops calling too_close.
    for (const Colony& c : session.parked) crowded = crowded || too_close(c.nest_site);
    if (crowded) {
        return "nest site " + site_text(x, y) + " is closer than " + std::to_string(kMinNestSpacing) +
               " tiles to an existing nest";
    }
    return std::nullopt;
}

std::string decode_failure(std::string_view inner) {
    return "ecosystem session decode failed: " + std::string(inner);
}

}  // namespace

// The argument, not the World's own id, stands in for the active colony. An id that also appears
// among the parked colonies would show up twice. For example, parked ids 9 and 1 with an active 5
// give [1, 5, 9].
std::vector<ColonyId> EcosystemSession::colony_ids(ColonyId active) const {
    std::vector<ColonyId> ids;
    ids.reserve(parked.size() + 1);
    for (const Colony& c : parked) ids.push_back(c.colony_id);
    ids.push_back(active);
    std::stable_sort(ids.begin(), ids.end());
    return ids;
}

// The active nest is always the reference point, even when the active colony has no ants. Among
// the competing nests it counts only when it has ants, the same rule the parked colonies follow.
ColumnRange EcosystemSession::own_ground_of(const World& active) const {
    std::vector<TileXY> nests;
    if (active.ants.size() != 0) nests.push_back(active.nest_site);
    for (const Colony& c : parked) {
        if (c.ants.size() != 0) nests.push_back(c.nest_site);
    }
    return world::own_ground_among(active.nest_site, nests);
}

// On an unknown id the whole Ecosystem is handed back untouched as the error, so the caller keeps
// the site and every colony.
std::expected<std::pair<World, EcosystemSession>, Ecosystem> Ecosystem::into_active_session(
    Ecosystem ecosystem, ColonyId id) {
    const auto it = std::find_if(ecosystem.colonies.begin(), ecosystem.colonies.end(),
        [id](const Colony& c) { return c.colony_id == id; });
    if (it == ecosystem.colonies.end()) return std::unexpected(std::move(ecosystem));
    // The colony is moved out before erase, because erase invalidates it. The colonies after it
    // shift down, so the parked ones keep the Ecosystem's order.
    Colony active = std::move(*it);
    ecosystem.colonies.erase(it);
    EcosystemSession session;
    session.parked = std::move(ecosystem.colonies);
    session.rival_contacts = ecosystem.rival_contacts;
    // A fresh split always starts the record at version 1.
    session.version = 1;
    return std::pair<World, EcosystemSession>{
        World::from_parts(std::move(ecosystem.site), std::move(active)), std::move(session)};
}

// Unlike into_active_session, this replaces parked and rival_contacts on an existing session and
// leaves version as it was.
World EcosystemSession::extract_active(Ecosystem ecosystem, ColonyId id) {
    const auto it = std::find_if(ecosystem.colonies.begin(), ecosystem.colonies.end(),
        [id](const Colony& c) { return c.colony_id == id; });
    // core::fatal ends the process; the death test below expects exit code 101 with this text.
    if (it == ecosystem.colonies.end()) core::fatal("active colony is retained by the ecosystem");
    Colony active = std::move(*it);
    ecosystem.colonies.erase(it);
    parked = std::move(ecosystem.colonies);
    rival_contacts = ecosystem.rival_contacts;
    return World::from_parts(std::move(ecosystem.site), std::move(active));
}

World EcosystemSession::tick_active(World active) {
    // The id is read first, because into_parts consumes the World.
    const ColonyId id = active.colony_id;
    auto [site, colony] = World::into_parts(std::move(active));
    // The site is rebuilt as a whole Ecosystem, with the parked colonies in their stored order and
    // the active colony appended last. clear then leaves parked explicitly empty until
    // extract_active reassigns it. The tests show the colonies coming back from try_tick ordered
    // by id, so parked returns sorted.
    Ecosystem eco{std::move(site), std::move(parked), rival_contacts};
    parked.clear();
    eco.colonies.push_back(std::move(colony));
    eco = Ecosystem::try_tick(std::move(eco));
    return extract_active(std::move(eco), id);
}

// The old active colony is appended last, and extract_active removes only the requested colony, so
// the old one ends up last in parked. Switching from 1 with parked [2, 3] to 3 gives [2, 1];
// switching back gives [2, 3]. If the requested id is the current one, it is appended and removed
// again, so parked is unchanged.
std::expected<World, World> EcosystemSession::switch_active(World active, ColonyId id) {
    const ColonyId old_id = active.colony_id;
    auto [site, colony] = World::into_parts(std::move(active));
    Ecosystem eco{std::move(site), std::move(parked), rival_contacts};
    parked.clear();
    eco.colonies.push_back(std::move(colony));
    // eco.colonies includes the old active colony, so asking for the current id succeeds rather
    // than failing.
    if (has_colony(eco.colonies, id)) return extract_active(std::move(eco), id);
    // For an unknown id, the old colony was the last one appended, so extracting it restores
    // parked exactly, order included.
    return std::unexpected(extract_active(std::move(eco), old_id));
}

std::expected<World, AddColonyRefusal> EcosystemSession::add_colony(World active, ColonyId id,
    std::uint64_t seed, std::uint16_t x, std::uint16_t y, bool established,
    std::optional<ColonyFounder> founder) {
    // A refusal comes before anything is moved: the World goes back whole and the session is not
    // touched.
    if (auto refusal = refuse_new_colony(*this, active, id, x, y)) {
        return std::unexpected(AddColonyRefusal{std::move(active), std::move(*refusal)});
    }
    // The sizes are read before into_parts consumes the World; new_from_site needs them.
    const std::uint16_t width = active.playable_width;
    const std::uint16_t height = active.playable_height;
    auto [site, colony] = World::into_parts(std::move(active));
    // The nest is carved into the shared grid first, so the new colony is built on a site that
    // already holds its chamber. The row is kNestRow, which the checks have already forced y to
    // equal.
    worldgen::carve_nest_at(site.grid, x, kNestRow, seed);

    // The new colony takes the active colony's trait_flags; the tests show 0b1000 carried over.
    World added = World::new_from_site(std::move(site), x, y, seed, colony.trait_flags, id, width, height);
    if (founder) {
        // The founder's trait is clamped to [0, 1] and lineage 0 becomes 1. A founder of {1.7, 0}
        // yields trait 1.0 and lineage 1; {-0.2, 9} yields 0.0 and 9.
        const float trait = std::clamp(founder->trait_value, 0.0f, 1.0f);
        const std::uint32_t lineage = founder->lineage == 0 ? 1 : founder->lineage;
        added.queen.trait_value = trait;
        added.queen.lineage = lineage;
        added.queen.mate_trait = std::clamp(added.queen.mate_trait, 0.0f, 1.0f);
        // The queen's row in the ant columns is found through her handle and given the same
        // values. If no row matches, only the queen record changes.
        if (const auto q = added.ants.get(added.queen_id.index, added.queen_id.serial)) {
            added.ants.boldness[*q] = trait;
            added.ants.lineage[*q] = lineage;
        }
    }
    // Brood pacing follows the active colony, not whatever new_from_site chose.
    added.brood.pacing = colony.brood.pacing;
    // An established colony gets a founding clutch and starter workers; the tests show six ants
    // against one for a claustral queen. pack_xy runs after both spawns, so it covers the new
    // ants.
    if (established) {
        added.seed_founding_clutch();
        added.seed_starter_workers();
        added.pack_xy();
    }
    // The site, now carrying the new nest, goes back to the active colony, and only the new colony
    // is parked.
    auto [after_site, new_colony] = World::into_parts(std::move(added));
    parked.push_back(std::move(new_colony));
    sort_by_id(parked);
    return World::from_parts(std::move(after_site), std::move(colony));
}

void EcosystemSession::rebuild_derived_caches(World& active) {
    // The active World enters the list as a Colony pointer, so the settle treats it like any other
    // colony on the grid.
    std::vector<Colony*> all{&active};
    for (Colony& c : parked) all.push_back(&c);
    // A decoded colony's ground is the whole width; one the settle moves gets its fields there.
    std::vector<ColumnRange> before;
    before.reserve(parked.size());
    // Each parked colony's ground is recorded before the settle, so that the loop below can tell
    // which ones the settle moved.
    for (const Colony& c : parked) before.push_back(c.own_ground);
    settle_own_ground(active.site.grid, all);
    for (std::size_t i = 0; i < parked.size(); ++i) {
        // Only colonies whose ground stayed put are rebuilt here; the moved ones already got their
        // fields from the settle. This way every parked colony's fields are built exactly once.
        if (parked[i].own_ground == before[i]) world::rebuild_colony_fields(parked[i], active.site.grid);
    }
}

// ---- Record and hash ----------------------------------------------------------------

namespace {

// The record, in the one order encode() and the hash share.
void write_record(core::Writer& w, const EcosystemSession& s) {
    // encode, record_length and the hash all go through this one function, so the record's byte
    // order is the same for all three. An empty session writes three bytes: version 1, a count of
    // 0 and contacts of 0.
    w.write_u8(s.version);
    w.write_count(s.parked.size());
    for (const Colony& c : s.parked) colony_record::serialize(w, c);
    w.write_u64(s.rival_contacts);
}

// Counts what it is handed.
struct ByteCount final : core::ByteSink {
    std::size_t bytes = 0;
    // Only sizes are added up; no bytes are kept.
    void take(std::span<const std::uint8_t> b) override { bytes += b.size(); }
};

// What one pass of the writer hands over, held until the digest may have it: the digest takes
// the record's length first, and the length is known only once the pass has ended. Short runs
// are copied; the colonies' long columns, which stay put meanwhile, are held as views.
class RecordPieces final : public core::ByteSink {
public:
    // Consecutive copied runs merge into one piece, and a new copied piece starts only after a
    // view. Pieces store an offset into copied_, not a pointer, because copied_ reallocates as it
    // grows.
    void take(std::span<const std::uint8_t> b) override {
        if (pieces_.empty() || pieces_.back().view != nullptr)
            pieces_.push_back({nullptr, copied_.size(), 0});
        pieces_.back().size += b.size();
        copied_.insert(copied_.end(), b.begin(), b.end());
    }
    void take_in_place(std::span<const std::uint8_t> b) override {
        // Only the pointer and size are kept. The bytes must stay alive and unchanged until
        // digest_into runs, which holds while the session is read const during the hash.
        pieces_.push_back({b.data(), 0, b.size()});
    }

    // The pieces are replayed in the order the writer handed them over, so the digest sees the
    // same byte sequence that encode() would produce; a test compares the two over a crowded
    // record.
    void digest_into(core::RunFnv1a64& h) const {
        for (const Piece& p : pieces_) {
            h.write(p.view != nullptr ? std::span<const std::uint8_t>(p.view, p.size)
                                      : std::span<const std::uint8_t>(copied_).subspan(p.offset, p.size));
        }
    }

private:
    struct Piece {
        const std::uint8_t* view = nullptr;  // none for bytes in copied_
        std::size_t offset = 0;              // into copied_
        std::size_t size = 0;
    };
    std::vector<std::uint8_t> copied_;
    std::vector<Piece> pieces_;
};

// The record's length, streamed: its layers are counted, not copied.
std::size_t record_length(const EcosystemSession& s) {
    // The record is streamed into a sink that only counts, so its length is known without building
    // the buffer.
    ByteCount count;
    core::Writer w(count);
    write_record(w, s);
    return w.size();
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> EcosystemSession::encode() const {
    // The compact writer cannot fail, so neither can this; the error is kept
    // for the record's readers, which must handle one.
    core::Writer w;
    // The length pass runs first, so the single write that follows lands in a buffer of exactly
    // the right size.
    w.reserve(record_length(*this));
    write_record(w, *this);
    return std::move(w).take();
}

std::expected<EcosystemSession, std::string> EcosystemSession::decode(
    std::span<const std::uint8_t> bytes, std::optional<ColonyId> active) {
    // Every reader error is wrapped with the shared prefix, keeping the encoding's own text after
    // it.
    const auto failed = [](const core::DecodeError& e) { return std::unexpected(decode_failure(e.text())); };
    core::Reader r(bytes);
    EcosystemSession session;
    // Any version byte is accepted as it comes; a record starting with 7 decodes.
    const auto version = r.read_u8();
    if (!version) return failed(version.error());
    session.version = *version;

    const auto count = r.read_count();
    if (!count) return failed(count.error());
    // The cap is checked before anything is reserved, so a count such as 2^40 is refused with "at
    // most 4" instead of triggering an allocation.
    if (*count > kMaxParked) {
        return std::unexpected(decode_failure(
            std::to_string(*count) + " parked colonies, at most " + std::to_string(kMaxParked)));
    }
    core::reserve_for_count(session.parked, *count, r);
    for (std::uint64_t k = 0; k < *count; ++k) {
        core::Decoded<Colony> colony = colony_record::deserialize(r);
        if (!colony) return failed(colony.error());
        // A colony that parses is still validated, and the error names its position k in the
        // record.
        if (auto valid = colony_record::validate(*colony); !valid) {
            return std::unexpected(
                decode_failure("parked colony " + std::to_string(k) + ": " + valid.error()));
        }
        const ColonyId id = colony->colony_id;
        // The clash with the active id can only be checked when the caller supplies that id.
        if (active && *active == id) {
            return std::unexpected(
                decode_failure("parked colony id " + std::to_string(id.value) + " is the active colony's"));
        }
        // A linear scan over at most four colonies already accepted.
        if (has_colony(session.parked, id)) {
            return std::unexpected(
                decode_failure("colony id " + std::to_string(id.value) + " is parked twice"));
        }
        session.parked.push_back(std::move(*colony));
    }

    const auto contacts = r.read_u64();
    if (!contacts) return failed(contacts.error());
    // Bytes after the contacts are never read; trailing data is ignored and dropped when the
    // session is encoded again.
    session.rival_contacts = *contacts;
    // This runs only on a record that has decoded in full, so a refused record never reaches it.
    for (Colony& c : session.parked) c.ants.restore_optional_lifetime_counters();
    return session;
}

std::uint64_t EcosystemSession::state_hash_with_active(const World& active) const {
    // The digest of the record's length and bytes, from one pass of the writer and without
    // copying the record whole: its layers go from the colonies straight into the digest.
    RecordPieces pieces;
    core::Writer w(pieces);
    write_record(w, *this);
    // flush hands the writer's last buffered bytes to pieces, so both w.size() and the pieces
    // cover the whole record. The length must be known before any record byte goes into the
    // digest.
    w.flush();
    // The digest starts from the World's state hash, then takes the length as a little-endian u64,
    // then the bytes. For an empty session that is 3 as eight bytes, followed by 1, 0, 0.
    core::RunFnv1a64 h{active.state_hash()};
    h.write_u64_le(w.size());
    pieces.digest_into(h);
    return h.value;
}

}  // namespace zorvane::sim
