// The fuzz targets' reading of their input: bytes, 16-bit words and length-prefixed runs,
// each 0 or empty once the input is used up; and the checks of a decoder's counters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/KxUtilsDump.h"
#include "fuzz/KxFuzzCheck.h"

struct TFuzzInput {
    const uint8_t* P;
    size_t N;
    bool Empty() const { return N == 0; }
    uint8_t Byte()
    {
        if (N == 0)
            return 0;
        --N;
        return *P++;
    }
    uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
    // A run of at most 65,535 bytes behind its 16-bit length.
    std::vector<uint8_t> Bytes()
    {
        const size_t n = std::min<size_t>(Word(), N);
        std::vector<uint8_t> b(P, P + n);
        P += n;
        N -= n;
        return b;
    }
};

// Counters wrap past 2^31 over a long run; their growth is read modulo 2^32.
inline uint32_t Grew(int32_t now, int32_t before)
{
    return static_cast<uint32_t>(now) - static_cast<uint32_t>(before);
}

// A decoder's counters after deliveries of fed bytes: every delivery and every byte counted
// and, where its rules say so, no byte rejected more than once.
inline void CheckFeedCounters(const TFeedStats& before, const TFeedStats& now, int64_t fed, int64_t deliveries,
                              bool rejectedOnce)
{
    Check(Grew(now.BytesRecd, before.BytesRecd) == static_cast<uint32_t>(fed));
    Check(Grew(now.PacketNo, before.PacketNo) == static_cast<uint32_t>(deliveries));
    if (rejectedOnce)
        Check(Grew(now.RejectBytes, before.RejectBytes) <= static_cast<uint32_t>(fed));
}
