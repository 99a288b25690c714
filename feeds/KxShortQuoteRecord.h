// TShortQuoteRecord: the quote record of one instrument that the NSE currency, NCDEX, BSE,
// MCX and MCX-SX decoders hand to their Tick2 producers (159 bytes, packed, host order).
// Unlike TQuoteRecord it has no last trade time and no numbers of orders; the decoders
// that have them hand the orders on in an array of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Clock.h"

#pragma pack(push, 1)
struct TShortQuoteRecord {
    char Kind;       // 'M'
    int32_t ScripNo; // 0: the producer maps the token
    char Exch;
    int32_t Token;
    TDateTime RecordTime;
    float Close;
    float Open;
    float High;
    float Low;
    float LastPrice;
    int32_t LastQty;
    int32_t Volume;
    int64_t TradedValue; // Currency: units of 1/10,000
    int32_t TradedValueCompanion;
    float AvgPrice;
    int32_t TotalBuyQty;
    int32_t TotalSellQty;
    int32_t Extra1;
    int32_t Extra2;
    char Flag;
    int32_t BidQty[5];
    float BidPrice[5];
    float OfferPrice[5];
    int32_t OfferQty[5];
};
#pragma pack(pop)

static_assert(sizeof(TShortQuoteRecord) == 159);
static_assert(offsetof(TShortQuoteRecord, RecordTime) == 10);
static_assert(offsetof(TShortQuoteRecord, LastQty) == 38);
static_assert(offsetof(TShortQuoteRecord, TradedValue) == 46);
static_assert(offsetof(TShortQuoteRecord, AvgPrice) == 58);
static_assert(offsetof(TShortQuoteRecord, Flag) == 78);
static_assert(offsetof(TShortQuoteRecord, BidQty) == 79);
static_assert(offsetof(TShortQuoteRecord, OfferPrice) == 119);
static_assert(offsetof(TShortQuoteRecord, OfferQty) == 139);

// The numbers of orders that come with a short quote: bid levels 1 to 5, then offer levels 1 to 5.
using TQuoteOrders = std::array<int32_t, 10>;
