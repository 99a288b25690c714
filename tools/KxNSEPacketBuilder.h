// Builds NSE-family broadcast packets the way the exchange sends them: big-endian messages
// behind a market-type byte, packets of one to four blocks, each plain or LZO1Z-compressed.
// Shared by the feed simulator, the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/nse/KxNSECMStructuresConversions.h"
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

// Open interest of one token (7130).
struct TSimOI {
    int32_t Token = 0;
    int32_t OpenInterest = 0;
};

// One market-watch record of the derivatives feeds (7201): three levels and the open interest.
struct TSimMarketWatch {
    struct TLevel {
        int32_t BuyQty = 0;
        int32_t BuyPrice = 0;
        int32_t SellQty = 0;
        int32_t SellPrice = 0;
        int32_t LastPrice = 0;
        int32_t LastTradeTime = 0;
    };
    int32_t Token = 0;
    TLevel Levels[3];
    int32_t OpenInterest = 0;
};

// One ticker record of the derivatives feeds (7202).
struct TSimTicker {
    int32_t Token = 0;
    int32_t FillPrice = 0;
    int32_t FillVolume = 0;
    int32_t OpenInterest = 0;
    int32_t DayHighOI = 0;
    int32_t DayLowOI = 0;
};

// A calendar spread's market picture (7211), prices in the feed's unit.
struct TSimSpread {
    int32_t Token1 = 0;
    int32_t Token2 = 0;
    int32_t TradedVolume = 0;
    TSimQuote::TLevel Buy;
    TSimQuote::TLevel Sell;
    int32_t Open = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t LastPrice = 0;
    int32_t LastUpdateTime = 0; // seconds since 1980-01-01
};

// One bhav-copy record of the derivatives feeds (1833).
struct TSimFOBhavCopy {
    std::string Instrument;
    std::string Symbol;
    int32_t Expiry = 0; // seconds since 1980-01-01
    int32_t StrikePrice = 0;
    std::string OptionType;
    int32_t Open = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t Close = 0;
    int32_t TradedQty = 0;
    double TradedValue = 0;
    int32_t PrevClose = 0;
    int32_t OpenInterest = 0;
    int32_t PrevOpenInterest = 0;
};

// Market-by-price records in the layout of the cash and NCDEX feeds (16-bit tokens) or of
// the derivatives feeds (kFOMBPLayout).
TBytes NSEMBPBody(const std::vector<TSimQuote>& quotes, const TMBPLayout& layout = kCashMBPLayout);
// Open-interest records: 32-bit tokens (F&O, currency) or 16-bit ones (NCDEX).
TBytes NSEOIBody(const std::vector<TSimOI>& records, bool shortTokens = false);
TBytes NSEMarketWatchBody(const std::vector<TSimMarketWatch>& records);
TBytes NSETickerBody(const std::vector<TSimTicker>& records);
TBytes NSESpreadBody(const TSimSpread& spread);
TBytes NSEFOBhavCopyBody(const std::vector<TSimFOBhavCopy>& records);
// Market status and journal messages in the member's layout.
TBytes NSEStatusBody(const TNSEFamilyPolicy& policy, int16_t marketKind, std::string_view text);
TBytes NSEJournalBody(const TNSEFamilyPolicy& policy, std::string_view actionCode, std::string_view text);

// Bodies of the cash feed.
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
// The same in the member's framing: NCDEX packets carry 1 in their first byte.
TBytes NSEPacket(const TNSEFamilyPolicy& policy, const std::vector<TNSEBlock>& blocks);
// The market type a member's blocks carry (compressed ones are checked, NCDEX's plain ones).
uint8_t NSEMarketType(const TNSEFamilyPolicy& policy);
