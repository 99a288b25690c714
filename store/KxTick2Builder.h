// TFormTick2Builder ("Tick2 Builder"): applies every stored Tick2 record to the day's trade
// table (TradesV3) and OHLC table (OHLCV6), makes synthetic open, high and low trades from
// day records, marks trades as buys or sells, keeps the records the broadcast sends first
// (PendingTicks) and appends every applied record to the day's T2 file.
//
// Its code is spread over one file per concern: KxTick2Builder.cpp (applying records),
// KxTick2BuilderDeletions.cpp (deletions and corrections, with the operator's "Delete"
// tools) and KxTick2BuilderExports.cpp (the T13, T15 and OHLC exports and the other
// commands of the "Trades File" and "Save" pages). The exports and the reload of the T2 file
// run in slices on the loop (TSlicedJob), so the server goes on meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KxFrameDumpFile.h"
#include "foundation/KxForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxMemoryStream.h"
#include "foundation/KxSlicedJob.h"
#include "foundation/KxTick2.h"
#include "platform/Clock.h"
#include "store/KxLastOHLCClass.h"
#include "store/KxOHLTableCBv5.h"
#include "store/KxReloadTarget.h"
#include "store/KxTradeTableCBv2.h"

#pragma pack(push, 1)
// A trade to delete by its key, in the bodies of correction packets.
struct TTradeDeleteKey {
    char Exch;
    int32_t ScripNo;
    int32_t TotalQty;
};
// A scrip's trades between two tick times, both included.
struct TScripDeleteRange {
    char Exch;
    int32_t ScripNo;
    int32_t FromTime;
    int32_t ToTime;
};
// An exchange's trades between two tick times, both included.
struct TExchDeleteRange {
    char Exch;
    int32_t FromTime;
    int32_t ToTime;
};
#pragma pack(pop)
static_assert(sizeof(TTradeDeleteKey) == 9 && sizeof(TScripDeleteRange) == 13 && sizeof(TExchDeleteRange) == 9);

// A Tick2 price in the tables' x 10,000 form: rounded, halves to even, bounded.
int64_t TableRate(float price);

// One line of "ExchangeStartTiming.ini": an exchange letter and its start time of day.
struct TExchStartTimings {
    std::string ExchName;
    TDateTime StartTime = 0;
};

class TFormTick2Builder : public TForm {
public:
    static constexpr const char* kCaption = "Tick2 Builder";
    static constexpr const char* kStartTimingFile = "ExchangeStartTiming.ini";

    // Opens (creating when missing) both tables in ServerData of today below the data root
    // and reads ExchangeStartTiming.ini beside the executable. Throws EDayTableOpenError,
    // after showing the line the table logged, when a table cannot be opened.
    TFormTick2Builder();
    ~TFormTick2Builder() override;
    // The first activation initializes (when the main form's start-up has not yet).
    void FormActivate() { Initialize(); }

    // Runs once (first activation or the main form's start-up): names the dump files and
    // plants the OHLC table's row rebuild.
    void Initialize();

    // A batch of ticks: the trade and OHLC tables' appends and the T2 and OHL files' records
    // gather until the batch ends, which writes each with one call.
    void BeginBatch();
    void EndBatch();

    // Applies one stored record; newTrade is false for a trade that arrived flagged 'N'. A
    // trade flagged 'O', 'H' or 'L' is one a Tick2 builder made: where the trade table does not
    // take it (a real trade holds its number) it only widens the row, and false says so.
    bool ApplyTick(TTick2 tick, bool newTrade);
    // Applies a day record ('D') before it is stored; may change its open, and with makeTrades
    // widens its high and low to the row's. makeTrades false: another server made the
    // synthetic trades, which come with the record only in its live broadcast, so no trade is
    // made here: the OHLC row takes the open and, with MakeHighLowRecords, the high and low as
    // those trades would have moved them (a scrip without a row starts a blank one).
    void ApplyDayRecord(TTick2& d, bool makeTrades);
    // A trade a Tick2 builder made (this one, the one of the server a batch came from, or a
    // client's that came flagged so):
    // applied, then queued for the broadcast and written to the OHL file when the trade table
    // took it; it carries no sequence number.
    void ApplyBuiltTrade(const TTick2& t);
    // Sets a trade's flag to 'B' or 'S' by the nearer of the stored bid and offer.
    void ClassifyTradeSide(TTick2& tick, char kind);
    // The open interest of a scrip without an OHLC row.
    int32_t SeedOpenInterest(char exch, int32_t scrip);
    // The start time of an exchange letter, 0 when none.
    TDateTime StartTimeOf(const std::string& exch) const;
    // The scrip's OHLC row rebuilt from its trades.
    void RowSummary(char exch, int32_t scrip, TOHLCRowRecord& row);

    // Deletions sent by clients and other servers; each marks trades and, except the
    // corrections, rebuilds the OHLC rows they touched.
    // Corrections: the whole 9-byte keys from the stream's position on.
    void DeleteTradeKeys(TMemoryStream& stream);
    void DeleteTrade(const TTick2& tick);
    int32_t DeleteScripTrades(const TScripDeleteRange& r);
    int32_t DeleteExchTrades(const TExchDeleteRange& r);

    // Reads ExchangeStartTiming.ini (creation does).
    void LoadStartTimings(const std::string& fileName);

    // ---- Exports and maintenance ----
    // "T13" or "T15": the day's trades, not marked deleted, into one file per exchange.
    void ExportTrades(const std::string& type);
    // Each OHLC row's open interest into the trade at the row's total quantity.
    void UpdateTradeOIFromOHLC();
    // The OHLC rows appended to the day's "OHLC_yymmdd.csv".
    void ExportOHLC();
    // The day's T2 file handed again to the tick store (ReloadTarget), not appended again;
    // the trades deleted since are left out, and their scrips' rows rebuilt at the end.
    void UpdateTradesFromT2File();
    // Lists the rows whose open differs from the rate of the scrip's last trade.
    void CreateOpenFromTradesFile();
    // The running export or reload; idle otherwise.
    TSlicedJob& Job() { return FJob; }
    // Where a file of the day lies: ServerData\yymmdd below the data root, as a real path.
    std::string DayFile(const std::string& fileName) const;

    // ---- The operator's controls ----
    // Page "Trades File".
    void ButtonUpdateTradesFromT2Click() { UpdateTradesFromT2File(); }
    void ButtonCreateOpenClick() { CreateOpenFromTradesFile(); }
    void ButtonDeleteFromTradesFileClick();
    void ButtonExportT13Click() { ExportTrades("T13"); }
    void ButtonExportT15Click();
    bool CheckBoxUpdateOIFromOHLC = false;
    // Group "Delete From Trades file": "Exch" or "Scrip Nos: ", the range of one day.
    void RadioExchClick() { SelectDeleteBy(true); }
    void RadioScripNosClick() { SelectDeleteBy(false); }
    bool RadioExch = false;
    bool RadioScripNos = true;
    std::string EditExch;
    bool EditExchEnabled = false;
    // One scrip number a line.
    std::string MemoScripNos;
    bool MemoScripNosEnabled = true;
    TDateTime FromDate = 0, FromTime = 0, ToDate = 0, ToTime = 0;
    void ButtonDeleteClick();
    // The control the last check or choice wants the focus on ("EditExch", "MemoScripNos",
    // "FromDate", "FromTime"); the window takes it and empties it.
    std::string FocusControl;
    // Page "Save".
    void ButtonExportOHLCClick() { ExportOHLC(); }
    void ButtonStopClick() { FJob.Stop(); }
    bool ButtonExportOHLCEnabled = true;
    bool ButtonStopEnabled = false;
    // The progress bar of the running job.
    int32_t ProgressMax = 0;
    int32_t ProgressPosition = 0;
    // The OHLC file.
    TFrameDumpFile FrameDumpCSV;

    // Planted by the main form: the tick store, where reloaded ticks go.
    TReloadTarget* ReloadTarget = nullptr;

    // Records the broadcast sends first; it takes and empties them.
    TMemoryStream PendingTicks;
    // "Make Records for New High / New Low ?" of the main form.
    bool MakeHighLowRecords = false;
    // International data: every trade moves open, high and low.
    bool InternationalData = false;
    // Scale of the day-record comparisons, set per day record.
    double Precision = 100;
    std::vector<TExchStartTimings> StartTimings;
    bool HasStartTimings = false;

    // Planted by the main form: the scrip's last-OHLC record (nullptr: none).
    std::function<TLastOHLCRecord*(int32_t)> OnGetScripSummary;
    // Planted by the main form: the quantity factor of a scrip of NSE F&O ('F') or MCX ('M')
    // from that producer's segment master (1 when not there).
    std::function<int32_t(char, int32_t)> OnGetQtyFactor;

    TTradeTable TradeTable;
    TOHLCTable OHLCTable;
    TFrameDumpFile FrameDumpT2;
    TFrameDumpFile FrameDumpOHL;
    TFrameMemo FrameMemo{"Tick2 Builder"};

private:
    int32_t QtyFactor(char exch, int32_t scrip);
    void UpdateFromTradeRule(char exch, int32_t scrip, int32_t time, uint32_t totalQty, int64_t rate,
                             char flag, int32_t openInt, bool setOpenQty, bool& newHigh, bool& newLow);
    int32_t StartTimeRule(char exch, int32_t time) const;
    // The total quantity of a high (factors 1) or low (factors 2) trade made from a day record
    // for a row of rowQty: that many factors below it, or the next number down (else up to
    // rowQty) that no trade holds, so it lies under the day's quantity apart from every other
    // trade; 0 when none is free (the trade is left out). For a row without trades,
    // factors + 1 factors, above the open trade.
    uint32_t BuiltTradeQty(int32_t scrip, uint32_t rowQty, int32_t factor, int factors);
    // Starts a sliced job with its progress and the buttons of the "Save" page; false when
    // one runs already (said in the memo).
    bool StartJob(const char* what, int32_t expected, TSlicedJob::TSlice slice, TSlicedJob::TDone done);
    // A job runs: what was asked is refused, naming the reload when that runs.
    bool JobRefused(const char* what);
    void EndJob();
    // The radio choice: enables its control, disables the other and focuses it.
    void SelectDeleteBy(bool exch);
    // The scrip numbers of the memo; false with the message when one is not a number.
    bool ScripNoLines(std::vector<int32_t>& scrips, std::string& error) const;

    std::string FFolder;
    bool FInitialized = false;
    // The T2 file is being read back: what it reapplies is not appended to it, nor to the
    // OHL file, again.
    bool FReloading = false;
    TSlicedJob FJob;
    // What the job does, as its refusals of another name it.
    std::string FJobWhat;
    static constexpr const char* kReloadJob = "Update Trades from T2 file";
};
