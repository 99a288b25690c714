// TOHLCTable: one row per scrip in the day's OHLCV6 table (open, high, low, last and average
// rates, volume, trades, open interest, best bid and offer), updated from every trade,
// best-price and depth tick, and rebuilt from the trade table after deletions.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "store/KxCBDatabase.h"

#pragma pack(push, 1)
// One row in memory. Rates are int64 values x 10,000; TotalQty is the day's cumulative
// quantity, unsigned like the tick's.
struct TOHLCRowRecord {
    char Exch;
    int32_t Scrip;
    int32_t Time;
    int64_t PCloseRate;
    int64_t OpenRate;
    int64_t HighRate;
    int64_t LowRate;
    int64_t LastRate;
    int64_t OCloseRate;
    int64_t AvgRate;
    uint32_t TotalQty;
    int32_t Trades;
    int32_t OpenInt;
    int32_t QtyFactor;
    int64_t BidRate;
    int64_t OfferRate;
    int32_t OpenQty;
    int32_t HighQty;
    int32_t LowQty;
};
#pragma pack(pop)

static_assert(sizeof(TOHLCRowRecord) == 109);

// The exchange letter blank, everything else 0.
void ClearOHLCRow(TOHLCRowRecord& row);

class TOHLCTable : public TTableBase {
public:
    TOHLCTable();

    int32_t Open();
    bool SeekScrip(int32_t scrip);
    void ReadRow(TOHLCRowRecord& row);
    void WriteRow(const TOHLCRowRecord& row);
    void GetRow(char exch, int32_t scrip, bool& found, TOHLCRowRecord& row);
    void GetBidOffer(int32_t scrip, bool& found, int64_t& bid, int64_t& offer);
    bool ReadRowByRecNo(int32_t recNo, TOHLCRowRecord& row);

    // By two-letter code ("PC", "OP", "HI", "LO", "LR", "OC", "AR", "TQ", "TC", "OI", "B1",
    // "O1", "OQ", "HQ", "LQ"), every value in the x10,000 form. An unknown code does nothing.
    void SetField(std::string_view code, int64_t value);
    void GetField(std::string_view code, int64_t& value);

    void UpdateFromTrade(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                         char flag, int32_t openInt, bool setOpenQty);
    void UpdateFromTradeIntl(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                             int32_t openInt, bool setOpenQty, bool& newHigh, bool& newLow);
    void ApplyBestBidOffer(char exch, int32_t scrip, int32_t time, int64_t bid, int64_t offer, int32_t openInt);
    void SetFieldIfNewer(char exch, int32_t scrip, int32_t time, std::string_view code, int64_t value,
                         int32_t openInt);
    // Moves the scrip's existing row as high and low trades at these rates would and leaves
    // the rest of it; a rate of 0 or below moves nothing.
    void WidenRange(int32_t scrip, int64_t high, int64_t low);
    // One more trade in the scrip's existing row's count: a late one the trade table took.
    void CountTrade(int32_t scrip);
    void UpsertRow(const TOHLCRowRecord& row);
    // Rebuilds the scrip's row from its trades of that exchange (blank: the row's own).
    bool RebuildRow(char exch, int32_t scrip);
    bool RebuildExchRows(char exch);

    // Set together with the Tick2 builder's flag: every trade moves open, high and low.
    bool InternationalData = false;
    // Rebuilds a row from the trade table; planted by the Tick2 builder.
    std::function<void(char exch, int32_t scrip, TOHLCRowRecord& row)> OnGetRowSummary;

private:
    struct TCode;
    enum class TMoves : uint8_t { All, High, Low, None };
    static const TCode* FindCode(std::string_view code);
    void ApplyTrade(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                    TMoves moves, int32_t openInt, bool setOpenQty, bool* newHigh, bool* newLow);
    bool StartNewRow(char exch, int32_t scrip, int32_t time, int32_t openInt);
    // The current record's high raised, or its low lowered, to the rate when it lies beyond;
    // true when it passed one above 0 (a new high or low, not the first).
    bool RaiseHigh(int64_t rate);
    bool LowerLow(int64_t rate);
    void RebuildCurrent(char exch, int32_t scrip);

    TXbField FScripNo, FExch, FTimeno, FPCloseRate, FOpenRate, FHighRate, FLowRate, FLastRate,
        FOCloseRate, FAvgRate, FQtyFactor, FTotalQty, FTrades, FOpenInt, FBidRate, FOfferRate,
        FOpenQty, FHighQty, FLowQty;
};
