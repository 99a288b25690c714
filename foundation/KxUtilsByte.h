// Byte-order helpers for the fields of exchange feeds: big-endian (NSE family) and
// little-endian (BSE, MCX).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline uint16_t SwapWord(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t SwapLongWord(uint32_t v) { return __builtin_bswap32(v); }
inline int16_t SwapSmallInt(int16_t v) { return static_cast<int16_t>(SwapWord(static_cast<uint16_t>(v))); }
inline int32_t SwapLongInt(int32_t v) { return static_cast<int32_t>(SwapLongWord(static_cast<uint32_t>(v))); }
inline double SwapDouble(double v)
{
    return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(v)));
}

// Big-endian fields read straight out of a wire buffer, at any alignment.
inline uint16_t LoadBEWord(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return SwapWord(v);
}
inline int16_t LoadBESmallInt(const uint8_t* p) { return static_cast<int16_t>(LoadBEWord(p)); }
inline uint32_t LoadBELongWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return SwapLongWord(v);
}
inline int32_t LoadBELongInt(const uint8_t* p) { return static_cast<int32_t>(LoadBELongWord(p)); }
inline double LoadBEDouble(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return std::bit_cast<double>(__builtin_bswap64(v));
}

// A little-endian field (the host's order) read straight out of a wire buffer, at any
// alignment; T is an integer or a double.
template <typename T>
inline T LoadLE(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The writers' side, for packet builders.
inline void StoreBEWord(uint8_t* p, uint16_t v)
{
    v = SwapWord(v);
    std::memcpy(p, &v, sizeof v);
}
inline void StoreBELongWord(uint8_t* p, uint32_t v)
{
    v = SwapLongWord(v);
    std::memcpy(p, &v, sizeof v);
}
inline void StoreBEDouble(uint8_t* p, double d)
{
    const uint64_t v = __builtin_bswap64(std::bit_cast<uint64_t>(d));
    std::memcpy(p, &v, sizeof v);
}
template <typename T>
inline void StoreLE(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}
