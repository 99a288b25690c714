// Records of the NSE F&O and currency feeds: the derivatives market-by-price layout and the
// spread record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "feeds/nse/KxNSECMStructuresConversions.h"

// The derivatives record: a 32-bit token, every later field two bytes on from the cash record.
inline constexpr TMBPLayout kFOMBPLayout{214, true, 2};

#pragma pack(push, 1)
struct TSpreadLevel {
    int16_t Orders;
    int32_t Qty;
    int32_t Price;
};

// A calendar-spread market picture (TransCode 7211), swapped into host order. Prices in the
// feed's unit; times in seconds since 1980-01-01.
struct TSpreadRecord {
    int32_t Token1;
    int32_t Token2;
    int16_t Field8;
    int16_t Field10;
    int32_t Field12;
    int32_t TradedVolume;
    double TradedValue;
    TSpreadLevel Buy[5];
    TSpreadLevel Sell[5];
    double TotalBuy;
    double TotalSell;
    int32_t Open;
    int32_t High;
    int32_t Low;
    int32_t LastPrice;
    int32_t LastUpdateTime;
};
#pragma pack(pop)

static_assert(sizeof(TSpreadRecord) == 164);
static_assert(offsetof(TSpreadRecord, Buy) == 28);
static_assert(offsetof(TSpreadRecord, Sell) == 78);
static_assert(offsetof(TSpreadRecord, Open) == 144);
static_assert(offsetof(TSpreadRecord, LastUpdateTime) == 160);

// The 164 wire bytes swapped into host order.
void ReadSpreadRecord(const uint8_t* wire, TSpreadRecord& out);
