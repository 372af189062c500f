/*
 * Spot-checks that names sit at their encoded index, that the last variants and a count are where
 * expected, and that name lookup is exact and case-sensitive.
 */
#include "protocol/view_enums.hpp"

#include <gtest/gtest.h>

namespace zorvane::protocol {
namespace {

TEST(ViewEnums, NamesFollowTheEncodedIndex) {
    EXPECT_EQ(name(WeatherView::ColdSnap), "ColdSnap");
    EXPECT_EQ(name(OverlayField::None), "None");
    EXPECT_EQ(static_cast<int>(OverlayField::None), 14);
    EXPECT_EQ(name(AntActivity::Allogrooming), "Allogrooming");
    EXPECT_EQ(enum_variant_count(AntActivity{}), 18u);
    EXPECT_EQ(enum_from_name<WeatherView>(kWeatherViewNames, "Rain"), WeatherView::Rain);
    EXPECT_EQ(enum_from_name<WeatherView>(kWeatherViewNames, "rain"), std::nullopt);
}

}  // namespace
}  // namespace zorvane::protocol
