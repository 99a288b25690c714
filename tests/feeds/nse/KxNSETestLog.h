// The lines of a decoder's log memo without their "hh:nn:ss " time.
#pragma once

#include <string>
#include <vector>

#include "feeds/nse/KxParserNSEBase.h"

inline std::vector<std::string> LogWithoutTimes(const TParserNSEBase& parser)
{
    std::vector<std::string> lines;
    for (const auto& l : parser.MemoLogs.Lines())
        lines.push_back(l.size() > 9 ? l.substr(9) : l);
    return lines;
}
