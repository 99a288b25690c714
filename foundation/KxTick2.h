// The 24-byte tick record that every subsystem passes around, and its helpers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "records are little-endian on the wire and in files");

#pragma pack(push, 1)
struct TTick2 {
    char Exch;          // exchange letter
    int32_t Time;       // tick time (KxUtilsDate)
    char Mark;          // 'R'
    int32_t ScripNo;
    char Kind;          // what the values carry
    uint8_t Values[12]; // laid out by kind: offsets below
    uint8_t Flag;       // trade flag of 'T'/'Z', 'P' for 'P', else 0
};
#pragma pack(pop)

static_assert(sizeof(TTick2) == 24);
static_assert(offsetof(TTick2, Exch) == 0);
static_assert(offsetof(TTick2, Time) == 1);
static_assert(offsetof(TTick2, Mark) == 5);
static_assert(offsetof(TTick2, ScripNo) == 6);
static_assert(offsetof(TTick2, Kind) == 10);
static_assert(offsetof(TTick2, Values) == 11);
static_assert(offsetof(TTick2, Flag) == 23);

// Record offsets of the values, by kind. Read and write them with the accessors below.
namespace T2 {
// 'T' trade
inline constexpr int TPrice = 11, TLastQty = 15, TTotalQty = 19;
// 'X' trade totals: companion int32, traded value int64 scaled by 10,000
inline constexpr int XCompanion = 11, XTradedValue = 15;
// 'D' day range
inline constexpr int DOpen = 11, DHigh = 15, DLow = 19;
// 'C' previous close
inline constexpr int CPrevClose = 15;
// 'P' totals of the book
inline constexpr int PAvgPrice = 11, PBuyQty = 15, PSellQty = 19;
// 'I' open interest
inline constexpr int IOI = 11, IOIHigh = 15, IOILow = 19;
// 'Q' one depth level: side 'B'/'O', binary level 1..5, price, quantity, orders (uint16)
inline constexpr int QSide = 11, QLevel = 12, QPrice = 13, QQty = 17, QOrders = 21;
// '1'..'5' compact level
inline constexpr int LBidPrice = 11, LOfferPrice = 15, LBidQty = 19, LOfferQty = 21;
// 'Z' trade, alternate layout
inline constexpr int ZPrice = 11, ZTotalQty = 15, ZFurther = 19;
} // namespace T2

template <typename T>
inline T Tick2Get(const TTick2& r, int offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
    return v;
}

template <typename T>
inline void Tick2Set(TTick2& r, int offset, T v)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &v, sizeof v);
}

inline float Tick2Single(const TTick2& r, int offset) { return Tick2Get<float>(r, offset); }
inline int32_t Tick2Int(const TTick2& r, int offset) { return Tick2Get<int32_t>(r, offset); }

// All 24 bytes zero, then the exchange letter and the 'R' mark.
void InitTick2(TTick2& r, char exchange);

// The total quantity given to a trade that has none of its own (an index value), which keys
// it in the trade table: three a second from its day's 00:00:00, 6 in the first second. So
// numbers rise with time and differ between seconds, and those the Tick2 builder gives the
// trades it makes from day records stay free: 1 to 5, and the two below each number. At most
// 259,203.
int32_t SyntheticTradeNumber(int32_t tickTime);

// One display line for the stores' logs.
std::string Tick2ToText(const TTick2& r);

// Two characters that, after the scrip number, key the latest record per scrip and kind.
std::string Tick2KindLabel(const TTick2& r);

// The fixed-width repacks: the trade repack is the record of the T13 trade files, the price
// repack that of the OI files.
#pragma pack(push, 1)
struct TTick2TradePack {
    int32_t TokenNo;   // scrip number
    int32_t TimeNo;    // tick time
    float LastRate;    // the 4 bytes at T2::TPrice
    uint32_t TotalQty; // the 4 bytes at T2::TTotalQty
    char BuySell;      // the trade flag
};
struct TTick2PricePack {
    int32_t TokenNo;
    int32_t TimeNo;
    uint8_t Value[4]; // the 4 bytes at T2::TPrice (a price, or an open interest)
};
#pragma pack(pop)
static_assert(sizeof(TTick2TradePack) == 17 && sizeof(TTick2PricePack) == 12);

TTick2TradePack PackTick2Trade(const TTick2& r);
TTick2PricePack PackTick2Price(const TTick2& r);
