// TFormKeyDataMem, the memory sequence store ("Real-time Data ( mem)"): every Tick2 record
// that the tick store of the day numbered, newest record per key, in sequence order. It
// owns the global sequence counter and serves the broadcast, the catch-ups, the selective
// catch-up and the snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/KxForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxFrameRefreshList.h"
#include "foundation/KxMemoryStream.h"
#include "store/KxScripList.h"
#include "store/KxSeqTickList.h"

class TFormKeyDataCBNew;

class TFormKeyDataMem : public TForm {
public:
    static constexpr const char* kCaption = "Real-time Data ( mem)";
    // Display lines of "Show" with ShowScripNo 0.
    static constexpr int kShowAllLimit = 101;

    // Loads the day table of keyData (none: starts empty) and seeds the counter.
    explicit TFormKeyDataMem(TFormKeyDataCBNew* keyData);

    // Takes a record that the tick store numbered newSeqNo; oldSeqNo is the number its key
    // had before (0 for a new key).
    void AddTick(int32_t oldSeqNo, int32_t newSeqNo, const TTick2& record);
    // Appends the day table's rows and restores sequence order.
    void LoadFromKeyTable();

    // Appends to stream the records from seqNo on (see the .cpp for the stops and the
    // records left out); seqNo becomes the last entry consumed. Stream ends at position 0.
    void ReadFromSeqNo(int32_t& seqNo, TMemoryStream& stream, int32_t max, int32_t upto);
    // The same for the scrips of a set only, into an emptied stream.
    void ReadFromSeqNoForScrips(const TScripCollection& scrips, int32_t& seqNo,
                                TMemoryStream& stream, int32_t max, int32_t upto);
    int32_t FirstSeqNo() const { return FList.FirstSeqNo(); }
    int32_t LastSeqNo() const { return FList.LastSeqNo(); }

    void AddBOScrip(int32_t scrip);
    // int32 scrip numbers from position 0; a trailing part of a number is ignored.
    void AddBOScrips(TMemoryStream& scrips);
    // Every record of the scrip, all kinds and levels, appended at the stream's end.
    void AppendScripTicks(int32_t scrip, TMemoryStream& stream);
    void AppendScripsTicks(TMemoryStream& scrips, TMemoryStream& out);

    const TSeqTickList& List() const { return FList; }

    // The highest sequence number handed out; the tick store raises it before each store.
    int32_t CurrentSeqNo = 0;
    // "Send 5 Bid/Offers ?" of the main form: every depth level is served.
    bool AllDepth = false;
    // Scrips whose depth levels 2 and up are served although AllDepth is off.
    TScripCollection BOScrips;
    int32_t ShowScripNo = 0;

    // Controls.
    bool CheckBoxShow = false;
    bool CheckBoxKeepAllTrades = false;
    bool CheckBoxKeepAllTradesVisible = true;
    bool CheckBoxKeepAllTradesEnabled = true;
    std::string PanelRecords;
    std::string PanelSeqNo;
    std::string PanelBOCount;
    std::string EditCompNo = "1";
    TFrameMemo FrameMemo{"Real-time Data ( mem)"};
    TFrameRefreshMemo FrameRefreshMemo;

    // Button "Show": ShowScripNo from EditCompNo, and that scrip's entries to the memo (every
    // entry, at most kShowAllLimit lines, for 0), in list order or, after "Sort Datalist by
    // Scrip", by scrip and tick time.
    void ButtonShowClick();
    void EditCompNoExit();
    // "Sort Datalist by SeqNo": the list in sequence order, and "Show" back to list order.
    void ButtonSortSeqNoClick();
    // "Sort Datalist by Scrip": "Show" lists by scrip, then tick time, from a sorted copy. The
    // list itself stays in sequence order, so reads by number keep finding their start.
    void ButtonSortScripClick();
    // "Read": the list is reloaded from the day table in place of what it held.
    void ButtonReadClick();
    // "Skip": walks the list without changing it.
    void ButtonSkipClick();

    // The window's slots: panels changed; a beep.
    std::function<void()> OnChange;
    std::function<void()> OnBeep;

private:
    template <bool CatchUp, typename Keep>
    void ReadEntries(int32_t& seqNo, TMemoryStream& stream, int32_t max, int32_t upto, Keep keep);
    // Adds the scrip to BOScrips and keeps its stored depth levels 2 and up; false when it
    // was there already or is refused.
    bool AddBOScripEntries(int32_t scrip);
    void ShowCount();
    void Changed();

    TFormKeyDataCBNew* FKeyData;
    TSeqTickList FList;
    // "Sort Datalist by Scrip" chose scrip order for "Show"; the list keeps sequence order.
    bool FShowByScrip = false;
};
