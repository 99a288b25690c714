#include "foundation/KxUtilsFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(UtilsFormat, FloatToStrIsTheGeneralFormOfFifteenDigits)
{
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},
        {0.1 + 0.2, "0.3"},
        {-1234.5678, "-1234.5678"},
        {12345678.9, "12345678.9"},
        {0.0001, "0.0001"},
        {1e-5, "1E-5"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e20, "1E20"},
        {-2.5e-300, "-2.5E-300"},
        {0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStr(value), text) << value;
}
