/*
 * Maps a segment number to its three-letter code by a linear search of a fixed table.
 */
#include "console/KxSegmentCode.h"

#include <array>
#include <utility>

std::string SegmentCode(int32_t segment)
{
    static constexpr std::array<std::pair<int32_t, const char*>, 18> kCodes = {{
        {1, "BCF"},  {3, "BFO"},  {4, "BOP"},  {5, "BSE"},  {9, "MCX"},   {12, "NCF"},
        {13, "NCO"}, {14, "NCX"}, {15, "NFO"}, {16, "NOP"}, {17, "NSE"},  {65, "CMX"},
        {69, "DGC"}, {73, "FRX"}, {85, "LME"}, {102, "SGX"}, {109, "TYK"}, {111, "WSI"},
    }};
    // SegmentCode(17) stops at the eleventh pair and returns "NSE". A number in no pair, such as
    // 2, falls through to the empty string.
    for (const auto& [number, code] : kCodes)
        if (number == segment)
            return code;
    return {};
}
