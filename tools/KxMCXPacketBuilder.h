// Builds MCX and MCX-SX broadcast data the way the exchange sends it: messages behind a
// 5-character length and a 16-byte header, gathered into blocks that are compressed (a zlib
// or a raw deflate stream) behind a 5-character length of their own. Shared by the feed
// simulator, the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/KxSimSession.h"

// One market-by-price message (31038), prices in the feed's unit (MCX hundredths, MCX-SX
// ten-thousandths); the traded value in hundredths.
struct TSimMCXQuote {
    struct TLevel {
        int32_t Qty = 0;
        int32_t Price = 0;
    };
    int32_t Token = 0;
    char Instrument = ' '; // 'I': an index
    int32_t Volume = 0;
    int32_t LastPrice = 0;
    int32_t LastQty = 0;
    int32_t LastTradeTime = 0; // seconds since 1970-01-01 00:00; 0: none
    int32_t AvgPrice = 0;
    TLevel Buy[5];
    TLevel Sell[5];
    double TotalBuy = 0;
    double TotalSell = 0;
    int32_t Close = 0;
    int32_t Open = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t OpenInterest = 0;
    int32_t Companion = 0;
    double TradedValue = 0;
};

// The 227 data bytes of a market-by-price message.
TBytes MCXQuoteData(const TSimMCXQuote& quote);
// A message: its length (16 + data) as five digits, the header with the code, the data.
TBytes MCXMessage(int code, const TBytes& data);
// The same with any text in the length field (cut or padded with zero bytes to five).
TBytes MCXMessageWithLength(std::string_view lengthText, int code, const TBytes& data);
TBytes MCXQuoteMessage(const TSimMCXQuote& quote);
// The bytes as a zlib stream, or a raw deflate stream.
TBytes CompressDeflate(const TBytes& data, bool raw);
// A block: the compressed length as five digits, then the compressed messages.
TBytes MCXBlock(const TBytes& messages, bool raw = false);
// Seconds since 1970-01-01 00:00 of a date-time, as the feeds count trade times.
int32_t MCXTradeTime(TDateTime t);
