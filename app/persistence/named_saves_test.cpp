/*
 * Checks named save slots: name trimming and replacement in place, refusal of bad names with the
 * slot-name text, the 32-slot cap that still allows rewrites, and release of cached copies in name
 * order within a budget.
 */
#include "app/persistence/named_saves.hpp"

#include "app/persistence/save_slots.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::app::persistence {
namespace {

// Two bytes of `b`, so a test can tell which store a slot holds.
[[nodiscard]] std::vector<std::uint8_t> bytes(std::uint8_t b) { return {b, b}; }

TEST(NamedSaves, NamesAreTrimmedAndANameIsReplacedInPlace) {
    runner::NativeRunner r = runner::runner_test::default_runner();
    ASSERT_TRUE(store_named_save(r, "  spring  ", bytes(1)).has_value());
    ASSERT_TRUE(store_named_save(r, "spring", bytes(2)).has_value());
    EXPECT_EQ(r.named_saves().size(), 1u);
    EXPECT_EQ(r.named_saves().at("spring"), bytes(2));
}

TEST(NamedSaves, RefusesBadNamesWithTheSlotNameText) {
    runner::NativeRunner r = runner::runner_test::default_runner();
    // Separators, "..", empty or blank names, 65 characters and control characters are all refused
    // without creating a slot. The 64-character name below is accepted.
    const std::vector<std::string> refused = {"a/b", "..", "", "   ", std::string(65, 'n'), "x\x7f"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        const auto stored = store_named_save(r, name, bytes(1));
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), kSaveNameError);
    }
    EXPECT_TRUE(r.named_saves().empty());
    EXPECT_TRUE(store_named_save(r, std::string(64, 'n'), bytes(1)).has_value());
}

TEST(NamedSaves, ThirtyTwoNamesAtMostYetEachMayBeRewritten) {
    runner::NativeRunner r = runner::runner_test::default_runner();
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(store_named_save(r, "slot " + std::to_string(i), bytes(1)));
    const auto before = r.named_saves();
    const auto refused = store_named_save(r, "slot 32", bytes(2));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "named save capacity (32) reached");
    // A refused store leaves every slot exactly as it was.
    EXPECT_EQ(r.named_saves(), before);
    // The padded name trims to an existing slot, so it is rewritten even at the cap.
    ASSERT_TRUE(store_named_save(r, " slot 7 ", bytes(3)).has_value());
    EXPECT_EQ(r.named_saves().size(), 32u);
    EXPECT_EQ(r.named_saves().at("slot 7"), bytes(3));
}

TEST(NamedSaves, CopiesOfSavesOnDiskGiveWayToTheOneKeptWithinTheirBudget) {
    runner::NativeRunner r = runner::runner_test::default_runner();
    const std::vector<std::uint8_t> ten(10, 7);
    // Four saves of 10 bytes each make a total of 40.
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(store_named_save(r, name, ten));
    release_cached_saves(r, "c", 40);
    EXPECT_EQ(r.named_saves().size(), 4u);  // within the budget: nothing leaves
    // With a budget of 25, dropping "a" leaves 30 and dropping "b" leaves 20, which fits, so "c"
    // and "d" stay.
    release_cached_saves(r, "c", 25);
    // Name order, passing over the one kept.
    EXPECT_EQ(r.named_saves().size(), 2u);
    EXPECT_TRUE(r.named_saves().contains("c"));
    EXPECT_TRUE(r.named_saves().contains("d"));
    // With a budget of 0, "d" goes and "c" stays although its 10 bytes still exceed the budget.
    release_cached_saves(r, "c", 0);
    EXPECT_EQ(r.named_saves().size(), 1u);
    EXPECT_TRUE(r.named_saves().contains("c"));
}

}  // namespace
}  // namespace zorvane::app::persistence
