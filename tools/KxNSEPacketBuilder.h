// Builds NSE-family broadcast packets the way the exchange sends them: big-endian messages
// behind a market-type byte, packets of one to four blocks, each plain or LZO1Z-compressed.
// Shared by the feed simulator, the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/nse/KxNSEFamily.h"
#include "platform/Clock.h"

using TBytes = std::vector<uint8_t>;

// One instrument's market picture as the exchange sends it (prices in paise).
struct TSimQuote {
    struct TLevel {
        int32_t Qty = 0;
        int32_t Price = 0;
        int16_t Orders = 0;
    };
    int32_t Token = 0; // 16 bits on the cash wire
    int32_t Volume = 0;
    int32_t LastPrice = 0;
    int32_t LastQty = 0;
    int32_t LastTradeTime = 0; // seconds since 1980-01-01
    int32_t AvgPrice = 0;
    TLevel Bids[5];
    TLevel Offers[5];
    double TotalBuy = 0;
    double TotalSell = 0;
    int32_t Close = 0;
    int32_t Open = 0;
    int32_t High = 0;
    int32_t Low = 0;
};

struct TSimIndex {
    std::string Name;
    int32_t Current = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t Open = 0;
    int32_t Close = 0;
    int32_t YearHigh = 0;
    int32_t YearLow = 0;
    uint32_t MarketCap = 0;
};

// Seconds since 1980-01-01 00:00 of a local date-time, as message headers carry them.
int32_t NSELogTime(TDateTime t);

// Market type, 7 bytes, the message header of the family member, then the body.
TBytes NSEMessage(const TNSEFamilyPolicy& policy, uint8_t marketType, int16_t transCode, int32_t logTime,
                  const TBytes& body);
// A message whose header announces the given length (header plus body), whatever it holds.
TBytes NSEMessageWithLength(const TNSEFamilyPolicy& policy, uint8_t marketType, int16_t transCode,
                            int32_t logTime, int16_t length, const TBytes& body);

// Bodies of the cash feed.
TBytes NSEMBPBody(const std::vector<TSimQuote>& quotes);
TBytes NSEIndexBody(const std::vector<TSimIndex>& indexes);
TBytes NSEIndustryIndexBody(const std::vector<std::pair<std::string, int32_t>>& values);
TBytes NSEStatusBody(int16_t marketKind, std::string_view text);
TBytes NSEJournalBody(std::string_view actionCode, std::string_view text);
TBytes NSEBhavCopyBody(const std::vector<TSimQuote>& quotes, std::string_view series,
                       const std::vector<std::string>& symbols);

// LZO1Z as the exchange packs its blocks.
TBytes CompressLZO1Z(const TBytes& data);

struct TNSEBlock {
    TBytes Message;
    bool Compressed = false;
};
// The packet: 2 bytes not read, the block count, then each block behind its length
// (0 for a plain block). A compressed block longer than 512 bytes is sent plain.
TBytes NSEPacket(const std::vector<TNSEBlock>& blocks);
