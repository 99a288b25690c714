// Byte-order helpers for the big-endian fields of exchange feeds.
#pragma once

#include <bit>
#include <cstdint>

inline uint16_t SwapWord(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t SwapLongWord(uint32_t v) { return __builtin_bswap32(v); }
inline int16_t SwapSmallInt(int16_t v) { return static_cast<int16_t>(SwapWord(static_cast<uint16_t>(v))); }
inline int32_t SwapLongInt(int32_t v) { return static_cast<int32_t>(SwapLongWord(static_cast<uint32_t>(v))); }
inline double SwapDouble(double v)
{
    return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(v)));
}
