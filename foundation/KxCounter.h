// The counters the components show on their panels are 32-bit, as their records hold them.
// They run for days: past 2^31 they wrap instead of overflowing (which would be undefined).
#pragma once

#include <cstdint>

inline void AddWrapping(int32_t& counter, int64_t n)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}
