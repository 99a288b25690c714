// Builds BSE broadcast messages the way the exchange sends them: a little-endian 12-byte
// header (0, size, type; the message is size + 8 bytes long), the type's fixed part and its
// records. Shared by the feed simulator, the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/KxSimSession.h"

// One market picture (prices in hundredths), in any of the three layouts.
struct TSimBSEPicture {
    struct TLevel {
        int32_t BidPrice = 0;
        int32_t BidQty = 0;
        int32_t OfferPrice = 0;
        int32_t OfferQty = 0;
    };
    int32_t Code = 0;
    int32_t Open = 0;
    int32_t Close = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t Companion = 0;
    int32_t Volume = 0;
    int32_t TradedValue = 0; // hundredths of the unit
    char Unit = ' ';         // 'L' lakh, 'C' crore, other: rupees
    int32_t LastQty = 0;
    int32_t LastPrice = 0;
    int32_t TotalBuy = 0;
    int32_t TotalSell = 0;
    char Flag = ' ';
    int32_t Extra1 = 0;
    int32_t Extra2 = 0;
    int32_t AvgPrice = 0;
    TLevel Levels[5];
};

struct TSimBSETouchline {
    int32_t Code = 0;
    int32_t BidPrice = 0;
    int32_t BidQty = 0;
    int32_t OfferPrice = 0;
    int32_t OfferQty = 0;
    int32_t LastPrice = 0;
    uint32_t Volume = 0;
};

struct TSimBSEIndex {
    int32_t Code = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t Open = 0;
    int32_t Close = 0;
    int32_t Current = 0;
};

struct TSimBSEVar {
    int32_t Code = 0;
    int32_t Value1 = 0; // hundredths
    int32_t Value2 = 0;
};

// The header with any values.
TBytes BSEHeader(int32_t first, int32_t size, int32_t type);
// A message of the type: the header, then the bytes after it (the size covers them).
TBytes BSEMessage(int32_t type, const TBytes& afterHeader);

// Messages with records. count < 0: the count field says how many records follow; spare
// bytes of 0 follow the records inside the message.
TBytes BSEPictureMessage(int32_t type, const std::vector<TSimBSEPicture>& pictures, int count = -1, int spare = 0);
TBytes BSETouchlineMessage(const std::vector<TSimBSETouchline>& records, int count = -1, int spare = 0);
TBytes BSEIndexMessage(int32_t type, const std::vector<TSimBSEIndex>& records, int count = -1);
TBytes BSEVarMessage(const std::vector<TSimBSEVar>& records);
// Messages without records.
TBytes BSESensexMessage(int32_t type, int32_t value);
TBytes BSETimeMessage(int hour, int minute);
TBytes BSENewsMessage(std::string_view text);
TBytes BSESessionMessage(int32_t type, int number);

// The messages one after the other, as one delivery.
TBytes Joined(const std::vector<TBytes>& parts);
