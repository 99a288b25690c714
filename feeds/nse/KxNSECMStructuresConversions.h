// Records the NSE cash decoder hands to its Tick2 producer, and their conversions from the
// big-endian wire records (read in place, no intermediate copy); the market-by-price
// conversions of the whole NSE family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feeds/KxShortQuoteRecord.h"
#include "platform/Clock.h"

#pragma pack(push, 1)
// The quote of one instrument (market by price), host order.
struct TQuoteRecord {
    char Kind;      // 'M'
    int32_t ScripNo; // 0: the producer maps the token
    char Exch;
    int32_t Token;
    TDateTime RecordTime;
    float Close;
    float Open;
    float High;
    float Low;
    float LastPrice;
    TDateTime LastTradeTime;
    int32_t LastQty;
    int32_t Volume;
    int64_t TradedValue; // Currency: units of 1/10,000
    int32_t TradedValueCompanion;
    float AvgPrice;
    int32_t TotalBuyQty;
    int32_t TotalSellQty;
    int32_t BidQty[5];
    float BidPrice[5];
    int16_t BidOrders[5];
    float OfferPrice[5];
    int32_t OfferQty[5];
    int16_t OfferOrders[5];
};

// One index value, host order.
struct TIndexRecord {
    char Exch; // 'N'
    int32_t ScripNo;
    TDateTime RecordTime;
    float Close;
    float Open;
    float High;
    float Low;
    float Current;
};

// The 72-byte index record of the wire, swapped into host order.
struct TIndexWireRecord {
    char Name[22];
    int32_t Current;
    int32_t High;
    int32_t Low;
    int32_t Open;
    int32_t Close;
    int32_t Reserved42;
    int32_t YearHigh;
    int32_t YearLow;
    int32_t Reserved54[2];
    uint32_t MarketCap;
    uint32_t Reserved66;
    uint8_t Reserved70[2];
};
#pragma pack(pop)

static_assert(sizeof(TQuoteRecord) == 178);
static_assert(offsetof(TQuoteRecord, RecordTime) == 10);
static_assert(offsetof(TQuoteRecord, LastTradeTime) == 38);
static_assert(offsetof(TQuoteRecord, TradedValue) == 54);
static_assert(offsetof(TQuoteRecord, TotalBuyQty) == 70);
static_assert(offsetof(TQuoteRecord, BidQty) == 78);
static_assert(offsetof(TQuoteRecord, BidOrders) == 118);
static_assert(offsetof(TQuoteRecord, OfferPrice) == 128);
static_assert(offsetof(TQuoteRecord, OfferOrders) == 168);
static_assert(sizeof(TIndexRecord) == 33);
static_assert(offsetof(TIndexRecord, Current) == 29);
static_assert(sizeof(TIndexWireRecord) == 72);
static_assert(offsetof(TIndexWireRecord, MarketCap) == 62);

// Where a market-by-price record of the NSE feeds keeps its fields: the cash record has a
// 16-bit token; the derivatives record a 32-bit one and every later field two bytes on.
struct TMBPLayout {
    int Size;
    bool WideToken;
    int Shift;
};
inline constexpr TMBPLayout kCashMBPLayout{212, false, 0};

inline constexpr int kIndexWireSize = 72;

// The wire record (big-endian, layout.Size bytes) as a quote record with the exchange
// letter and the record time given; prices in hundredths.
void MBPToQuoteRecord(const uint8_t* wire, const TMBPLayout& layout, char exch, TDateTime recordTime,
                      TQuoteRecord& out);
// The same wire record as a short quote: prices / divisor, the traded value average x
// volume x valueFactor, the numbers of orders into orders.
void MBPToShortQuoteRecord(const uint8_t* wire, const TMBPLayout& layout, char exch, double divisor,
                           int64_t valueFactor, TDateTime recordTime, TShortQuoteRecord& out, TQuoteOrders& orders);

// The 72 wire bytes swapped into host order.
void ReadIndexWireRecord(const uint8_t* wire, TIndexWireRecord& out);
// The index record of a swapped wire record; divisor 100 or 10,000.
void IndexWireToRecord(const TIndexWireRecord& wire, double divisor, int32_t scripNo, TDateTime time,
                       TIndexRecord& out);

// average x volume x factor in 64 bits, saturated at the int64 range (the traded value in
// ten-thousandths when factor is 10,000 over the price divisor).
int64_t TradedValueOf(int32_t average, int32_t volume, int64_t factor);
// Nearest integer, ties to even; out-of-range values saturate and NaN gives 0.
int32_t RoundToInt32(double v);

// A fixed character field up to its first zero byte.
std::string_view FixedText(const void* p, size_t width);
