// Ant and alate positions that no tile holds (NaN, minus infinity, below zero) refused by
// every decoder that reads them: the world's save buffer, the colony record and the
// session record that carries parked colonies.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/save/buffer.hpp"
#include "sim/save/colony_record.hpp"
#include "sim/testing/shared_scene.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

// Selects which one coordinate a case overwrites: the ant's current position, its position before
// its last step, or the alate's position.
enum class Spot : std::uint8_t { AntX, AntY, AntPreviousX, AntPreviousY, AlateX, AlateY };

// A tile well inside the grid, in eighths of a tile: (100, 40).
constexpr float kInsideX = 804.0f;
// Positions are in eighths of a tile, and the expected texts floor the position divided by eight.
// 804 gives tile 100, -0.5 and -8 give tile -1, and -0 gives tile 0, which is why the -0 cases
// expect "ok".
constexpr float kInsideY = 324.0f;
// Index of the ant the cases move; the expected texts name it "ant 1".
constexpr std::size_t kAnt = 1;

struct Case {
    const char* name;
    Spot spot;
    float value;
    // Holds the colony record's bare check text. The buffer and session decoders report the same
    // text behind their own prefix.
    std::string expected;  // the check's own text, or "ok"
};

const std::string kGrid = "outside the 554 x 312 grid";
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kMinusInf = -std::numeric_limits<float>::infinity();

const Case kCases[] = {
    {"ant x NaN", Spot::AntX, kNaN, "ant 1 stands on tile (NaN, 40), " + kGrid},
    {"ant y NaN", Spot::AntY, kNaN, "ant 1 stands on tile (100, NaN), " + kGrid},
    {"ant x minus infinity", Spot::AntX, kMinusInf, "ant 1 stands on tile (-inf, 40), " + kGrid},
    {"ant y -0.5", Spot::AntY, -0.5f, "ant 1 stands on tile (100, -1), " + kGrid},
    {"ant x -8", Spot::AntX, -8.0f, "ant 1 stands on tile (-1, 40), " + kGrid},
    {"ant y -8", Spot::AntY, -8.0f, "ant 1 stands on tile (100, -1), " + kGrid},
    {"ant x -0 is zero", Spot::AntX, -0.0f, "ok"},
    {"previous x NaN", Spot::AntPreviousX, kNaN,
        "ant 1 stood on tile (NaN, 40) before its last step, " + kGrid},
    {"previous y minus infinity", Spot::AntPreviousY, kMinusInf,
        "ant 1 stood on tile (100, -inf) before its last step, " + kGrid},
    {"previous x -0.5", Spot::AntPreviousX, -0.5f,
        "ant 1 stood on tile (-1, 40) before its last step, " + kGrid},
    {"previous y -8", Spot::AntPreviousY, -8.0f,
        "ant 1 stood on tile (100, -1) before its last step, " + kGrid},
    {"alate x NaN", Spot::AlateX, kNaN, "alate 0 is on tile (NaN, 40), " + kGrid},
    {"alate y minus infinity", Spot::AlateY, kMinusInf, "alate 0 is on tile (100, -inf), " + kGrid},
    {"alate x -0.5", Spot::AlateX, -0.5f, "alate 0 is on tile (-1, 40), " + kGrid},
    {"alate y -8", Spot::AlateY, -8.0f, "alate 0 is on tile (100, -1), " + kGrid},
    {"alate y -0 is zero", Spot::AlateY, -0.0f, "ok"},
};

// One ant and the colony's only alate stand on (100, 40); the case then moves one coordinate.
void place(Colony& c, const Case& k) {
    // Resetting the alates first makes the added alate index 0, which the expected texts name
    // "alate 0".
    c.alates = Alates{};
    c.alates.add_with_lineage(AlateSex::Queen, 1, kInsideX, kInsideY, 0.5f);
    // Both the current and previous positions start inside the grid, so only the single coordinate
    // the case names can fail the check.
    c.ants.position[kAnt] = Vec2f{kInsideX, kInsideY};
    c.ants.previous_position[kAnt] = Vec2f{kInsideX, kInsideY};
    switch (k.spot) {
        case Spot::AntX:
            c.ants.position[kAnt].x = k.value;
            break;
        case Spot::AntY:
            c.ants.position[kAnt].y = k.value;
            break;
        case Spot::AntPreviousX:
            c.ants.previous_position[kAnt].x = k.value;
            break;
        case Spot::AntPreviousY:
            c.ants.previous_position[kAnt].y = k.value;
            break;
        case Spot::AlateX:
            c.alates.position[0].x = k.value;
            break;
        case Spot::AlateY:
            c.alates.position[0].y = k.value;
            break;
    }
}

// Folds a result into one string so that success and each refusal compare against the same field.
std::string outcome_of(const std::expected<void, std::string>& r) { return r ? "ok" : r.error(); }

TEST(HostilePositions, AreRefusedByTheBufferTheColonyRecordAndTheSessionRecord) {
    // into_active_session splits the built ecosystem into the active colony's World and a session
    // whose parked list must hold one other colony.
    auto eco = Ecosystem::from_setup(ecosystem_test::shared_setup(0x5A4F52, 2));
    ASSERT_TRUE(eco.has_value());
    auto split = Ecosystem::into_active_session(std::move(*eco), ColonyId{1});
    ASSERT_TRUE(split.has_value());
    const World& world = split->first;
    const EcosystemSession& session = split->second;
    ASSERT_EQ(session.parked.size(), 1u);

    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        // The buffer and session decoders wrap the check's text in a prefix, while "ok" stays bare
        // for every decoder.
        const auto with_prefix = [&k](const std::string& prefix) {
            return k.expected == "ok" ? k.expected : prefix + k.expected;
        };

        // Every case starts from a fresh copy, so earlier cases cannot leak into later ones.
        World w = world;
        place(w, k);
        // Encoding must succeed even for a bad position; the refusal is expected only when the
        // bytes are read back.
        const auto buffer = save::try_encode(w);
        ASSERT_TRUE(buffer.has_value());
        const auto loaded = save::decode(*buffer);
        EXPECT_EQ(loaded ? "ok" : loaded.error(), with_prefix("save body decode failed: "));

        Colony c = session.parked[0];
        place(c, k);
        core::Writer record;
        colony_record::serialize(record, c);
        core::Reader r(record.bytes());
        // Deserializing must succeed on its own; this path finds bad positions in validate, which
        // reports the bare text.
        const auto read = colony_record::deserialize(r);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(outcome_of(colony_record::validate(*read)), k.expected);

        // Moves a parked colony rather than the active one, so the session's own encoding of
        // parked colonies is the path under test.
        EcosystemSession s = session;
        place(s.parked[0], k);
        const auto bytes = s.encode();
        ASSERT_TRUE(bytes.has_value());
        const auto decoded = EcosystemSession::decode(*bytes, ColonyId{1});
        EXPECT_EQ(decoded ? "ok" : decoded.error(),
            with_prefix("ecosystem session decode failed: parked colony 0: "));
    }
}

}  // namespace
}  // namespace zorvane::sim
