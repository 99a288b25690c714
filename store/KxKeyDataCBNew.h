// TFormKeyDataCBNew, the tick store of the day ("Real-time Data ( CB )"): every batch of
// Tick2 records is filtered (exchange switches, trade-price rule, day check), compared with
// the record stored for its key, and each new or changed record is written into RTData.dbf
// under the next sequence number, handed to the memory store and applied by the Tick2
// builder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/KxForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxFrameRefreshList.h"
#include "foundation/KxMemoryStream.h"
#include "foundation/KxTick2.h"
#include "platform/xbase/CBTable.h"
#include "store/KxCBDatabase.h"
#include "store/KxReloadTarget.h"

class TDataModuleCodeBase;
class TFormKeyDataMem;
class TFormTick2Builder;

// Where a batch comes from. An exchange feed's or a client's records still have their
// synthetic trades (from day records) and their trades' sides to be made here. A stream a
// server of this kind built carries them, made once where the records entered the chain: its
// trades keep their sides, and its built trades are neither made again nor numbered. Another
// server's broadcast (Server) is new here: its built trades go out once with the next
// broadcast, as where they were made. A correction is no built trade: it is numbered on
// every server, as a trade. The day's own T2 file read back (DayFile, between
// BeginReload and EndReload) was stored and sent once already: its records are applied to
// the trade and OHLC tables again, and only what is newer than the day table's rows goes out.
enum class TTickOrigin { Outside, Server, DayFile };

class TFormKeyDataCBNew : public TForm, public TReloadTarget {
public:
    static constexpr const char* kCaption = "Real-time Data ( CB )";
    static constexpr const char* kTableName = "RTData.dbf";
    static constexpr const char* kTagName = "Main";
    // Index scrips of the two NSE indices and the sensex, passed with "Send NSE F O".
    static constexpr int32_t kIndexScrips[3] = {8699, 13456, 35466};

    // Opens (creating when missing) the day table in ServerData of today below the data root.
    // Throws EDayTableOpenError, after showing and logging the path and the reason, when
    // that fails.
    explicit TFormKeyDataCBNew(TDataModuleCodeBase& module);
    ~TFormKeyDataCBNew() override;
    // Closing the window saves the switches.
    void FormClose() override { SaveSettings(); }

    // Stores the packed 24-byte records of stream (from position 0; a trailing part of a
    // record is ignored); count is the number stored as new or changed. name is for the log.
    void ProcessTicks(const std::string& name, TMemoryStream& stream, int32_t& count, TTickOrigin origin);
    bool IsTodayTick(int32_t time);

    // "Update Trades from T2 file": every record read back is applied to the trade and OHLC
    // tables (best prices or open interest only while its key's row is not numbered since the
    // reload began), and once the whole file was read each key's last one is judged against the day
    // table's row, a slice of keys at a time. The row may be older than the file (tables restored from a copy, a file
    // from another server) or newer (a file lacking a record: its saving off, a failed write,
    // one "Update All" stored unchanged), so the newer of the two stands: trades by day, then
    // trade number, other kinds by time; at the same number or second the file's record only
    // when the row's own record was read before it. A row whose trade the trade table has
    // deleted since gives way; a trade deleted while the reload ran is not stored; a row
    // renumbered since the reload began holds a later record than the file and stays. What
    // changes is stored, and so sent, once.
    void BeginReload() override;
    void ReloadTicks(TMemoryStream& ticks) override;
    bool JudgeReloaded(int32_t keys, int32_t& changed) override;
    void EndReload() override;

    void LoadSettings();
    void SaveSettings();
    // Shows "Send Forex" and "Send ESignal"; off unchecks both.
    void ShowForexESignal(bool on);

    // The day table's rows in key order: f(SeqNo, Data). The memory store loads from it.
    void ForEachRow(const std::function<void(int32_t, const TTick2&)>& f);
    int32_t RecordCount();

    // The six key bytes of a record: the scrip most significant byte first, then the first
    // two characters of its kind label.
    static void MakeKey(const TTick2& r, char key[6]);

    bool ReplayMode = false;
    int32_t ShowScripNo = 1;
    int32_t IgnoredCount = 0;

    // Planted by the main form: the warning panel's (message, reason).
    std::function<void(const std::string&, const std::string&)> OnTickDateWarning;
    // Planted by the main form: the trimmed series of a scrip in the segment master of the
    // NSE F&O ('F') or NSE currency ('U') producer, empty when the scrip is not there.
    std::function<std::string(char, int32_t)> OnGetScripSeries;
    // The stores it feeds; the main program plants them after creating them.
    TFormKeyDataMem* KeyDataMem = nullptr;
    TFormTick2Builder* Tick2Builder = nullptr;

    // Check boxes (settings in brackets).
    bool CheckBoxSendNSE = true;     // "RTSendN"
    bool CheckBoxSendBSE = true;     // "RTSendB"
    bool CheckBoxSendINX = true;     // "RTSendI"
    bool CheckBoxSendNFO = true;     // "RTSendF"
    bool CheckBoxSendNCF = true;     // "RTSendU"
    bool CheckBoxSendMCX = true;     // "RTSendM"
    bool CheckBoxSendMCF = true;     // "RTSendC"
    bool CheckBoxSendNCX = true;     // "RTSendX"
    bool CheckBoxSendForex = true;   // "RTSendZ"
    bool CheckBoxSendESignal = true; // "RTSendE"
    bool CheckBoxIgnoreBOQtyChange = true; // "IgnoreBOQtyChg"
    bool CheckBoxIgnoreSameLTP = false;    // "IgnoreSameLTP"
    bool CheckBoxSendForexVisible = false;
    bool CheckBoxSendESignalVisible = false;
    bool CheckBoxForceTime = false;
    bool CheckBoxUpdateAll = false; // hidden
    bool CheckBoxShow = false;
    bool CheckBoxShowPktProcessInfo = false;
    std::string EditScripNo = "1";
    std::string PanelRecords;

    TFrameMemo FrameMemo{"Real-time Data ( CB )"};
    TFrameRefreshMemo FrameRefreshMemo;

    // "Reindex": rebuilds the table's index.
    void SpeedButtonReindexClick();
    // Leaving the scrip edit: ShowScripNo := its number, 0 when it is not one.
    void EditScripNoExit();

    // The window's slots: panels or switches changed; a beep.
    std::function<void()> OnChange;
    std::function<void()> OnBeep;

private:
    bool Passes(const TTick2& r) const;
    bool SendSwitch(char exch) const;
    bool IsSpreadContract(const TTick2& r) const;
    // IsTodayTick against a day taken once per batch.
    bool DayCheck(int32_t time, int64_t today);
    // Stores one record; true when it was new or changed.
    bool StoreTick(TTick2& r, int64_t today, TTickOrigin origin);
    bool IsChanged(const TTick2& stored, const TTick2& r, TTickOrigin origin);

    // What the running reload read of one key: its last record and, once two records of one
    // trade number or second came in a row, the key's row as it was then, and whether the
    // row's record was read since (then the file's last record came after it).
    struct TReloadedKey {
        TTick2 Last{};
        TTick2 Row{};
        bool RowSought = false;
        bool HasRow = false;
        bool RowRead = false;
    };
    void NoteReloaded(const char key[6], const TTick2& r);
    // The reload's last record of a key stored when it is newer than the row; true when it was.
    bool StoreReloaded(const TReloadedKey& k);
    bool ReloadedIsNewer(const TTick2& row, const TReloadedKey& k);
    // The key's row was numbered since the running reload began: it is later than the file.
    bool NumberedSinceReload(const char key[6]);
    // A trade whose key the trade table holds only marked deleted.
    bool TradeDeleted(const TTick2& r);
    // The found row, or a new one, takes the record under the next sequence number; the
    // memory store moves or adds it.
    void RenumberRow(const char key[6], const TTick2& r);
    void AppendRow(const char key[6], const TTick2& r);
    void OpenDayTable(TDataModuleCodeBase& module);
    void WriteRow(const char key[6], int32_t seqNo, const TTick2& r);
    // PanelRecords from the table's row count.
    void ShowRecordCount();
    void Changed();

    TCBTable FTable;
    TXbField FKey, FSeqNo, FData;
    // The running reload: what it read of each key not judged yet, by its key bytes (scrip
    // first, as the tag orders the rows), and the sequence number when it began.
    std::map<uint64_t, TReloadedKey> FReloaded;
    int32_t FReloadFrom = 0;
};
