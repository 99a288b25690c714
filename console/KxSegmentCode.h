// The three-letter codes of the exchange segments that subscriptions name by number.
#pragma once

#include <cstdint>
#include <string>

// "NSE" for 17, "BSE" for 5, ...; empty for a number that is no segment.
std::string SegmentCode(int32_t segment);
