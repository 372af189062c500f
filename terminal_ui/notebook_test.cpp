/*
 * Exercises the notebook's bounded lists, colony scoping, and the durable blob format through the
 * public interface in `notebook.hpp`. Each test builds its own lists or bytes: `varint`, `concat`
 * and `text_bytes` assemble expected blobs by hand, so the encoder's output and the decoder's
 * input are checked against a layout written out byte by byte. Table-driven cases run under
 * `SCOPED_TRACE`, so a failure names its case. The death test runs last and checks that encoding a
 * list filled past its bounds by hand ends the process.
 */
#include "terminal_ui/notebook.hpp"

#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::terminal_ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "pin ant " and an id of x's, `total` bytes long in all.
std::string long_ant_pin(std::size_t total) { return "pin ant " + std::string(total - 8, 'x'); }

// The bytes `core::Writer` produces for a `u64`, the same form the blob uses for its schema, its
// list counts and its entry lengths; a small value such as 2 is the single byte 0x02.
Bytes varint(std::uint64_t v) {
    core::Writer w;
    w.write_u64(v);
    return w.bytes();
}

// Joins the parts in the order given, so a blob can be spelled out field by field.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One entry as the blob carries it: its length in bytes, then the raw bytes with no terminator.
Bytes text_bytes(std::string_view s) {
    Bytes out = varint(s.size());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// All 65 adds succeed: the 65th drops "pin tile 0,0", leaving 64 entries from 1 to 64.
TEST(NotebookAdd, AFullListDropsItsOldestEntry) {
    std::vector<std::string> pins;
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(Notebook::add_bounded_entry(pins, "pin tile " + std::to_string(i) + ",0"));
    }
    ASSERT_EQ(pins.size(), kNotebookMaxEntries);
    EXPECT_EQ(pins.front(), "pin tile 1,0");
    EXPECT_EQ(pins.back(), "pin tile 64,0");
}

// Each case starts from its own copy of a full list of 64. A refusal must leave the copy equal to
// `full`. An accepted add drops "pin tile 0,0", so the front becomes "pin tile 1,0".
TEST(NotebookAdd, RefusesDuplicatesOversizedAndMalformedTextWithoutDroppingAnything) {
    std::vector<std::string> full;
    for (int i = 0; i < 64; ++i) full.push_back("pin tile " + std::to_string(i) + ",0");
    struct Case {
        const char* name;
        std::string text;
        bool added;
    };
    const Case cases[] = {
        {"512 bytes fit", long_ant_pin(512), true},
        {"513 bytes do not", long_ant_pin(513), false},
        {"an entry already there", "pin tile 5,0", false},
        {"not UTF-8: the blob could not carry it back", "pin ant \"\xFF\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pins = full;
        EXPECT_EQ(Notebook::add_bounded_entry(pins, c.text), c.added);
        if (c.added) {
            EXPECT_EQ(pins.back(), c.text);
            EXPECT_EQ(pins.front(), "pin tile 1,0");
        } else {
            EXPECT_EQ(pins, full);
        }
    }
}

// Each text is scoped in colony 2. Only ant, queen and brood targets of pin, unpin, watch and
// unwatch gain the "2/" prefix, though other parsed commands still come back in canonical form
// (tile spacing, "co2", "care_debt").
TEST(NotebookScoping, ColonyLocalTargetsTakeTheColonyId) {
    struct Case {
        std::string_view text;
        std::string_view scoped;  // in colony 2
    };
    const Case cases[] = {
        {"pin ant 5:1", "pin ant 2/5:1"},
        {"pin queen 0:1", "pin queen 2/0:1"},
        {"pin brood 7", "pin brood 2/7"},
        {"PIN  Ant 5:1", "pin ant 2/5:1"},   // written canonically
        {"pin ant 3/5:1", "pin ant 3/5:1"},  // already scoped, to whichever colony
        {"pin tile 3,4", "pin tile 3,4"},
        {"pin predator 7", "pin predator 7"},
        {"pin food 7", "pin food 7"},
        {"pin TILE 3, 4", "pin tile 3,4"},
        {"unpin ant 5:1", "unpin ant 2/5:1"},
        {"watch ant 5:1", "watch ant 2/5:1"},
        {"watch brood 4 care_debt", "watch brood 2/4 care-debt"},
        {"unwatch queen W-1f", "unwatch queen 2/W-1f"},
        {"watch predator 3 health", "watch predator 3 health"},
        {"watch co2", "watch carbon-dioxide"},
        {"pin cause 9", "pin cause 9"},
        {"PIN CAUSE 9", "PIN CAUSE 9"},  // not a target pin: left as it is
        {"query ants | pin", "query ants | pin"},
        {"inspect ant 5:1", "inspect ant 5:1"},
        {"not a command", "not a command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colony_scope_notebook_expression(c.text, 2), c.scoped);
    }
    // The largest `uint32_t` colony is written out in full decimal.
    EXPECT_EQ(colony_scope_notebook_expression("pin ant 5:1", 4294967295u), "pin ant 4294967295/5:1");
}

// An unpin or unwatch line is scoped like the entry it names, then turned into that entry's text
// by `unpin_key` or `unwatch_key`. A second removal of the same key finds nothing.
TEST(NotebookScoping, UnpinAndUnwatchFindTheScopedEntries) {
    Notebook nb;
    ASSERT_TRUE(Notebook::add_bounded_entry(nb.pins, colony_scope_notebook_expression("pin ant 5:1", 2)));
    ASSERT_TRUE(Notebook::add_bounded_entry(nb.pins, colony_scope_notebook_expression("pin tile 3,4", 2)));
    ASSERT_TRUE(
        Notebook::add_bounded_entry(nb.watches, colony_scope_notebook_expression("watch brood 4 stage", 2)));
    EXPECT_EQ(nb.pins, (std::vector<std::string>{"pin ant 2/5:1", "pin tile 3,4"}));

    const std::string unpin = colony_scope_notebook_expression("unpin ant 5:1", 2);
    EXPECT_EQ(unpin_key(unpin), "pin ant 2/5:1");
    EXPECT_TRUE(Notebook::remove_entry(nb.pins, unpin_key(unpin)));
    EXPECT_FALSE(Notebook::remove_entry(nb.pins, unpin_key(unpin)));
    EXPECT_TRUE(
        Notebook::remove_entry(nb.pins, unpin_key(colony_scope_notebook_expression("unpin tile 3,4", 2))));
    EXPECT_TRUE(nb.pins.empty());

    // The same entity in another colony is another entry.
    const std::string other = colony_scope_notebook_expression("unwatch brood 4 stage", 3);
    EXPECT_EQ(unwatch_key(other), "watch brood 3/4 stage");
    EXPECT_FALSE(Notebook::remove_entry(nb.watches, unwatch_key(other)));
    EXPECT_TRUE(Notebook::remove_entry(
        nb.watches, unwatch_key(colony_scope_notebook_expression("unwatch brood 4 stage", 2))));
    EXPECT_TRUE(nb.watches.empty());
}

// `touched` counts one for each rewritten entry plus one for each dropped entry. In the third
// case, "pin ant 5:1" is rewritten (1) and then dropped because its form is already there (1),
// giving 2. In the second case, the first entry is rewritten (1) and the existing twin is dropped
// (1).
TEST(NotebookScoping, ACollectionIsRewrittenInOrderAndMergesDuplicates) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::size_t touched;
    };
    const Case cases[] = {
        {"older entries take the active colony", {"pin ant 5:1", "pin tile 3,4", "pin brood 9"},
            {"pin ant 2/5:1", "pin tile 3,4", "pin brood 2/9"}, 2},
        {"an older entry merges into its scoped twin", {"pin ant 5:1", "pin ant 2/5:1", "pin tile 3,4"},
            {"pin ant 2/5:1", "pin tile 3,4"}, 2},
        {"a changed entry that is dropped counts twice", {"pin ant 2/5:1", "pin ant 5:1"}, {"pin ant 2/5:1"},
            2},
        {"entries of other colonies stay apart", {"pin ant 3/5:1", "pin ant 5:1"},
            {"pin ant 3/5:1", "pin ant 2/5:1"}, 1},
        {"nothing to do", {"pin ant 2/5:1", "query ants | pin"}, {"pin ant 2/5:1", "query ants | pin"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> list = c.before;
        EXPECT_EQ(Notebook::scope_colony_local_collection(list, 2), c.touched);
        EXPECT_EQ(list, c.after);
    }

    // Pins give 1 (one rewrite). Watches give 2 (one rewrite, then the original "watch ant 2/5:1"
    // dropped as a duplicate). That makes 3 in all.
    Notebook nb{{"pin ant 5:1"}, {"watch ant 5:1", "watch ant 2/5:1"}};
    EXPECT_EQ(nb.scope_to_colony(2), 3u);
    EXPECT_EQ(nb, (Notebook{{"pin ant 2/5:1"}, {"watch ant 2/5:1"}}));
}

// An unscoped pin of an older save that scoping would push past 512 bytes stays unscoped, so the notebook
// still saves and loads; and its unpin still finds it.
TEST(NotebookScoping, AnEntryThatScopingWouldPushPastTheBoundStaysUnscoped) {
    // `near_full` is 511 bytes, and "2/" would make it 513, so scoping leaves it alone. `fits` is
    // 510 bytes and becomes exactly 512, so `scope_to_colony` reports 1.
    const std::string near_full = long_ant_pin(511);  // "2/" would make 513
    const std::string fits = long_ant_pin(510);       // "2/" makes exactly 512
    const Notebook saved{{near_full, fits}, {}};
    auto loaded = Notebook::decode(saved.encode());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();

    EXPECT_EQ(loaded->scope_to_colony(2), 1u);
    ASSERT_EQ(loaded->pins.size(), 2u);
    EXPECT_EQ(loaded->pins[0], near_full);
    EXPECT_EQ(loaded->pins[1], "pin ant 2/" + fits.substr(8));
    EXPECT_EQ(loaded->pins[1].size(), kNotebookMaxEntryBytes);

    // The scoped notebook still encodes and decodes to itself, since no entry passed 512 bytes.
    const auto again = Notebook::decode(loaded->encode());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *loaded);

    // Prefixing "un" adds two bytes. For `near_full`, the pin entry the scoping would lead to is
    // 513 bytes, so the unpin stays unscoped and its key is `near_full` itself. For `fits`, it is
    // 512 bytes, so the unpin is scoped and finds the scoped pin.
    const std::string unpin_near_full = colony_scope_notebook_expression("un" + near_full, 2);
    const std::string unpin_fits = colony_scope_notebook_expression("un" + fits, 2);
    EXPECT_TRUE(Notebook::remove_entry(loaded->pins, unpin_key(unpin_near_full)));
    EXPECT_TRUE(Notebook::remove_entry(loaded->pins, unpin_key(unpin_fits)));
    EXPECT_TRUE(loaded->pins.empty());
}

// An empty notebook is the schema (2), a pin count of 0 and a watch count of 0.
TEST(NotebookBlob, EncodesSchemaTwoWithBothLists) {
    EXPECT_EQ(Notebook{}.encode(), (Bytes{0x02, 0x00, 0x00}));
    const Notebook nb{{"pin ant 2/5:1", "query ants | pin"}, {"watch temperature"}};
    // The bytes are schema 2, a pin count of 2 and its two entries, then a watch count of 1 and
    // its entry.
    EXPECT_EQ(nb.encode(), concat({{0x02, 0x02}, text_bytes("pin ant 2/5:1"), text_bytes("query ants | pin"),
                               {0x01}, text_bytes("watch temperature")}));
    const auto back = Notebook::decode(nb.encode());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, nb);
}

TEST(NotebookBlob, DecodesEachLayoutAndRefusesWithTheReadersText) {
    const std::string at_end = "Hit the end of buffer, expected more data";
    const std::string bounds = "notebook exceeds its bounded limits";
    const std::string pin512 = long_ant_pin(512);
    // Schema 2 and a pin count of 65 (0x41), one more than a list may hold.
    Bytes sixty_five_pins = {0x02, 0x41};
    for (int i = 0; i < 65; ++i) {
        const Bytes t = text_bytes("pin tile " + std::to_string(i) + ",0");
        sixty_five_pins.insert(sixty_five_pins.end(), t.begin(), t.end());
    }
    // The empty watch list closes the blob, so the only fault left is the pin count.
    sixty_five_pins.push_back(0x00);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;  // empty: decodes to `notebook`
        Notebook notebook;
    };
    // Cases the code bears out: schema 1 bytes followed by two lists decode both lists. A blob
    // that ends after the pins decodes with no watches. 0x82 0x00 is read as schema 2. 0xFF 0xFF
    // 0x03 is 65535, and one more bit, as in 0xFF 0xFF 0x04, fails in the reader. A count or
    // length of 2^40 fails at the end of the buffer rather than in allocation.
    const Case cases[] = {
        {"empty notebook", {0x02, 0x00, 0x00}, "", {}},
        {"schema 1 with both lists", concat({{0x01, 0x00, 0x01}, text_bytes("watch oxygen")}), "",
            {{}, {"watch oxygen"}}},
        {"one-list layout: pins only", concat({{0x02, 0x01}, text_bytes("pin tile 3,4")}), "",
            {{"pin tile 3,4"}, {}}},
        {"bytes after the last field are ignored", {0x02, 0x00, 0x00, 0xFF, 0xFF}, "", {}},
        {"a non-minimal schema varint", {0x82, 0x00, 0x00, 0x00}, "", {}},
        {"512-byte entry", concat({{0x02, 0x01}, text_bytes(pin512), {0x00}}), "", {{pin512}, {}}},
        {"duplicates are kept as found", concat({{0x02, 0x02}, text_bytes("a"), text_bytes("a"), {0x00}}), "",
            {{"a", "a"}, {}}},
        {"schema 3", {0x03, 0x00, 0x00}, "unsupported notebook schema 3", {}},
        {"schema 0", {0x00, 0x00, 0x00}, "unsupported notebook schema 0", {}},
        {"schema 65535", {0xFF, 0xFF, 0x03, 0x00, 0x00}, "unsupported notebook schema 65535", {}},
        {"no bytes", {}, at_end, {}},
        {"schema varint past sixteen bits", {0xFF, 0xFF, 0x04, 0x00, 0x00},
            "Found a varint that didn't terminate. Is the usize too big for this platform?", {}},
        {"no lists", {0x02}, at_end, {}},
        {"65 pins", sixty_five_pins, bounds, {}},
        {"513-byte entry", concat({{0x02, 0x01}, text_bytes(long_ant_pin(513)), {0x00}}), bounds, {}},
        {"bad UTF-8 in a pin", concat({{0x02, 0x01}, text_bytes("pin \xC0\xAF"), {0x00}}),
            "Tried to parse invalid utf-8", {}},
        {"a pin count of 2^40", concat({{0x02}, varint(std::uint64_t{1} << 40), {0x00, 0x00}}), at_end, {}},
        {"an entry length of 2^40", concat({{0x02, 0x01}, varint(std::uint64_t{1} << 40), {0x00}}), at_end,
            {}},
        // The watches fail to read, so the pins alone are read again: the older layout.
        {"a watch count of 2^40", concat({{0x02, 0x00}, varint(std::uint64_t{1} << 40)}), "", {}},
        {"bad UTF-8 in a watch",
            concat({{0x02, 0x01}, text_bytes("pin tile 1,1"), {0x01}, text_bytes("\xFF")}), "",
            {{"pin tile 1,1"}, {}}},
    };
    // An empty expected error means the bytes must decode to `c.notebook`. Otherwise the exact
    // error text is compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = Notebook::decode(c.bytes);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error();
            EXPECT_EQ(*decoded, c.notebook);
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
}

// A blob of a million empty entries costs no more memory than the 64 a list can keep.
TEST(NotebookBlob, AHugeValidCountIsRefusedAfterReadingIt) {
    // The pin count is a million, followed by a million zero-length entries (each a single 0x00
    // length) and one more 0x00 for the watch count. Every byte is present, so the refusal is the
    // bounds error, not the end of the buffer.
    const std::uint64_t count = 1'000'000;
    Bytes bytes = concat({{0x02}, varint(count)});
    bytes.resize(bytes.size() + count + 1, 0x00);
    const auto decoded = Notebook::decode(bytes);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "notebook exceeds its bounded limits");
}

// Both a watch list of 65 entries and a single 513-byte pin must end the process with code 101 and
// the same message, whichever list breaks the bound.
TEST(NotebookDeathTest, EncodingAListFilledPastItsBoundsIsFatal) {
    const std::string message = "notebook list outside its bounds at encode";
    Notebook too_many;
    too_many.watches.assign(65, "watch oxygen");
    EXPECT_EXIT((void)too_many.encode(), ::testing::ExitedWithCode(101), message);
    const Notebook too_long{{long_ant_pin(513)}, {}};
    EXPECT_EXIT((void)too_long.encode(), ::testing::ExitedWithCode(101), message);
}

}  // namespace
}  // namespace zorvane::terminal_ui
