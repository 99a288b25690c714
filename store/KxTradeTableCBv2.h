// TTradeTable: every trade of the day in the table TradesV3, one record per scrip and
// cumulative total quantity, keyed by STR(TokenNo,7) + STR(TOTALQTY). The Tick2 builder
// appends and corrects trades, client trade-history requests read them back, the OHLC
// table rebuilds rows from them and deletions mark bad ones.
//
// TOTALQTY is the day's cumulative quantity, unsigned like the tick's: keys, comparisons
// and seeks read it as an unsigned 32-bit number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/KxMemoryStream.h"
#include "store/KxCBDatabase.h"
#include "store/KxOHLTableCBv5.h"

#pragma pack(push, 1)
struct TTradeHistoryRecord {
    int32_t TimeNo;
    float Rate; // LASTRATE / 10,000
    uint32_t TotalQty;
    char BuySell;
};
struct TTradeHistoryOIRecord {
    TTradeHistoryRecord Trade;
    int32_t OpenInt;
};
#pragma pack(pop)

static_assert(sizeof(TTradeHistoryRecord) == 13);
static_assert(sizeof(TTradeHistoryOIRecord) == 17);

class TTradeTable : public TTableBase {
public:
    TTradeTable();

    int32_t Open();
    void AppendTrade(char exch, int32_t scrip, int32_t time, char flag, uint32_t totalQty, int32_t rate,
                     char mark, int32_t openInt);
    // Inserts or corrects a trade by its total quantity: flag 'O' takes the open rule (the
    // scrip's first trade, or a correction of the open trade of its quantity), every other
    // flag the trade rule (a correction 'C' goes beside the trade of its key, any other trade
    // takes the key from the trade there, never from a correction, the later record). A
    // trade the Tick2 builder made comes here only where TakesBuiltTrade.
    // True when the trade is new among those a row counts: it took a number the scrip had
    // no record of, or a built trade's that came below another.
    bool PutTrade(char exch, int32_t scrip, int32_t time, char flag, uint32_t totalQty, int32_t rate,
                  char mark, int32_t openInt);
    bool GetTradeOI(char exch, int32_t scrip, uint32_t totalQty, int32_t& openInt);
    void SetTradeOI(char exch, int32_t scrip, uint32_t totalQty, int32_t openInt);
    // Writes the scrip's unmarked trades from fromQty on, dated before tomorrow, into the
    // stream (13-byte records, 17 with open interest) and rewinds it; returns the count.
    int32_t ReadTradeHistory(char exch, int32_t scrip, uint32_t fromQty, TMemoryStream& stream, bool withOI);
    // The scrip's trade with the largest total quantity, marked or not; out untouched when none.
    void GetLastTrade(int32_t scrip, TTradeHistoryRecord& out);
    bool DeleteTradeByKey(char exch, int32_t scrip, uint32_t totalQty);
    bool DeleteScripRange(int32_t scrip, int32_t fromTime, int32_t toTime, int32_t& count);
    bool DeleteExchRange(char exch, int32_t fromTime, int32_t toTime, int32_t& count);
    // The trade of that record number, marked or not; marked, when given, says which.
    bool ReadTradeByRecNo(int32_t recNo, char& exch, int32_t& scrip, int32_t& time, char& flag,
                          int64_t& rate, uint32_t& totalQty, int32_t& openInt, bool* marked = nullptr);
    // Fills a row (passed with zero fields) from the scrip's unmarked trades of that exchange,
    // as the trades made it when they came: open, high and low from all of them; the count
    // from every trade held (a corrected one once) but the open, high and low trades a builder
    // made from day records (flagged so, and below a number already there when they came);
    // last, total, time, average and open interest from those of them that did not come late,
    // in their order, so the close is the newest real trade.
    void BuildRowFromTrades(char exch, int32_t scrip, TOHLCRowRecord& row);
    // Whether the trade of that key was deleted: it has records and each is marked.
    bool TradeDeleted(int32_t scrip, uint32_t totalQty);
    // Whether a trade the Tick2 builder made (flag 'O', 'H' or 'L') may take that total
    // quantity: a high or low one where no record of the scrip is (marked ones hold their key
    // too), an open one as the scrip's first trade or over its open trade; never over a trade,
    // nor at 0.
    bool TakesBuiltTrade(int32_t scrip, uint32_t totalQty, char flag);
    // The total quantity a high or low trade the Tick2 builder makes takes: the first that no
    // record of the scrip holds from `from` down to 1, then up from `from` to below `under`;
    // 0 when none of the first kBuiltTradeTries numbers looked at is free (a dense row, its
    // trades of one share or one lot, holds every number below its quantity).
    uint32_t FreeBuiltTradeQty(int32_t scrip, uint32_t from, uint32_t under);
    static constexpr uint32_t kBuiltTradeTries = 256;

    // One text line per trade-history reply; planted by the main form, empty means no log.
    std::function<void(const std::string&)> OnLog;

    // The seek keys: the scrip as STR(n,7), the total quantity as STR(n,10) after it; the
    // first 7 characters select a scrip's trades, all 17 one trade.
    static constexpr uint32_t kScripKeyLength = 7;
    static constexpr uint32_t kTradeKeyLength = 17;
    static void MakeKey(int32_t scrip, uint32_t totalQty, char (&key)[kTradeKeyLength]);

private:
    // Whether the current record's key begins as the scrip's (and quantity's) does.
    bool SameKey(int32_t scrip, uint32_t totalQty, uint32_t length) const;
    // Stands on the scrip's first record among those whose key begins with its key's first
    // length characters; false when it has none.
    bool SeekOwn(int32_t scrip, uint32_t totalQty, uint32_t length);
    // From the current record on, among those of the same first length key characters,
    // stands on the scrip's first record for which is() holds; false when none does.
    template <typename P>
    bool SkipToOwn(int32_t scrip, uint32_t totalQty, uint32_t length, P is);
    // The scrip's first trade; its first trade of that total quantity.
    bool SeekScrip(int32_t scrip);
    bool SeekTrade(int32_t scrip, uint32_t totalQty);
    // From a record of the trade's key on, stands on its correction ('C'); false when it has none.
    bool SeekCorrection(int32_t scrip, uint32_t totalQty);
    // Whether a record of the scrip on that exchange, older than record recNo, holds a higher number.
    bool CameBelowATrade(char exch, int32_t scrip, uint32_t totalQty, uint32_t recNo);
    // Stands on each trade of the scrip in key order and calls f, until f returns false;
    // false when no record has the scrip's 7-character key.
    template <typename F>
    bool ForEachTradeOf(int32_t scrip, F f);
    void Overwrite(int32_t time, char flag, int32_t rate, char mark, int32_t openInt);
    TTradeHistoryRecord CurrentHistory() const;

    TXbField FExch, FTokenNo, FTimeNo, FBuySell, FTotalQty, FLastRate, FMark, FOpenInt;
};
