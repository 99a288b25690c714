#include "store/KxKeyDataCBNew.h"

#include <cmath>
#include <compare>
#include <cstring>
#include <exception>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "store/KxDModuleCB.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"

namespace {

// Every this many records of another day the operator is warned.
constexpr int32_t kWarnEvery = 20;
constexpr const char* kShortDate = "dd/mm/yyyy";

// Whole days of a tick time (floor, so a time before the base stays before it).
int64_t TickDay(int64_t time) { return time >= 0 ? time / 86400 : -((-time + 86399) / 86400); }

int64_t Today() { return static_cast<int64_t>(std::floor(Now())) - static_cast<int64_t>(kTickTimeBase); }

// Prices of the change rules are compared to 1/1000; two NaNs count as equal.
bool SameMilli(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::nearbyint(static_cast<double>(a) * 1000.0) == std::nearbyint(static_cast<double>(b) * 1000.0);
}

bool SamePrice(float a, float b)
{
    return a == b || std::memcmp(&a, &b, sizeof a) == 0;
}

// The bytes a change is judged on: kind, the three values and the flag. Time, exchange letter
// and scrip alone never make a change.
bool SameContent(const TTick2& a, const TTick2& b)
{
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 10, reinterpret_cast<const uint8_t*>(&b) + 10, 14) == 0;
}

// Which of two records of one key the feed made later: trades by day, then trade number (a
// trade's time may have moved to its row's as it was applied), and a correction after the
// trade of its number; other kinds by time.
std::strong_ordering FeedOrder(const TTick2& a, const TTick2& b)
{
    if (a.Kind == 'T' && b.Kind == 'T') {
        if (const auto day = TickDay(a.Time) <=> TickDay(b.Time); day != 0)
            return day;
        if (const auto number = Tick2Get<uint32_t>(a, T2::TTotalQty) <=> Tick2Get<uint32_t>(b, T2::TTotalQty);
            number != 0)
            return number;
        return (a.Flag == 'C') <=> (b.Flag == 'C');
    }
    return static_cast<int32_t>(a.Time) <=> static_cast<int32_t>(b.Time);
}

// A record key as a number that orders as the day table's tag does.
uint64_t KeyOrder(const char key[6])
{
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i)
        v = v << 8 | static_cast<uint8_t>(key[i]);
    return v;
}

// One batch of ProcessTicks over the day table and the builder's tables and files.
class TTickBatch {
public:
    TTickBatch(TCBTable& table, TFormTick2Builder& builder, TFrameMemo& memo)
        : FTable(table), FBuilder(builder), FMemo(memo)
    {
        FTable.BeginBatch();
        FBuilder.BeginBatch();
    }
    ~TTickBatch()
    {
        FBuilder.EndBatch();
        try {
            FTable.EndBatch();
        } catch (const std::exception& e) {
            FMemo.AddTimedLine(e.what());
        }
    }
    TTickBatch(const TTickBatch&) = delete;
    TTickBatch& operator=(const TTickBatch&) = delete;

private:
    TCBTable& FTable;
    TFormTick2Builder& FBuilder;
    TFrameMemo& FMemo;
};

struct TSwitchSetting {
    bool TFormKeyDataCBNew::*Box;
    const char* Key;
    int32_t Default;
};

constexpr TSwitchSetting kSettings[] = {
    {&TFormKeyDataCBNew::CheckBoxSendNSE, "RTSendN", 1},
    {&TFormKeyDataCBNew::CheckBoxSendBSE, "RTSendB", 1},
    {&TFormKeyDataCBNew::CheckBoxSendINX, "RTSendI", 1},
    {&TFormKeyDataCBNew::CheckBoxSendNFO, "RTSendF", 1},
    {&TFormKeyDataCBNew::CheckBoxSendNCF, "RTSendU", 1},
    {&TFormKeyDataCBNew::CheckBoxSendMCX, "RTSendM", 1},
    {&TFormKeyDataCBNew::CheckBoxSendMCF, "RTSendC", 1},
    {&TFormKeyDataCBNew::CheckBoxSendNCX, "RTSendX", 1},
    {&TFormKeyDataCBNew::CheckBoxSendForex, "RTSendZ", 1},
    {&TFormKeyDataCBNew::CheckBoxSendESignal, "RTSendE", 1},
    {&TFormKeyDataCBNew::CheckBoxIgnoreBOQtyChange, "IgnoreBOQtyChg", 1},
    {&TFormKeyDataCBNew::CheckBoxIgnoreSameLTP, "IgnoreSameLTP", 0},
};

} // namespace

TFormKeyDataCBNew::TFormKeyDataCBNew(TDataModuleCodeBase& module)
    : TForm("FormKeyDataCBNew")
{
    Caption = kCaption;
    FrameRefreshMemo.CheckBoxShow = false;
    ReplayMode = false;
    OpenDayTable(module);
    ShowScripNo = 1;
    IgnoredCount = 0;
    LoadSettings();
}

TFormKeyDataCBNew::~TFormKeyDataCBNew()
{
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        FrameMemo.AddTimedLine(e.what());
    }
    FTable.Close();
}

void TFormKeyDataCBNew::Changed()
{
    if (OnChange)
        OnChange();
}

void TFormKeyDataCBNew::OpenDayTable(TDataModuleCodeBase& module)
{
    const std::string folder = GetServerDataDayFolder();
    CheckOrMakeFullPath(folder);
    const std::string fileName = VolumePath(folder + kTableName);
    FTable.CBDataBase = &module.CBDataBase;
    FTable.FileNameOverride = fileName;
    FTable.FileAlias = kTableName;
    FTable.Exclusive = true;
    FTable.FieldDefs = {{"Key", 'Z', 6}, {"SeqNo", 'I', 4}, {"Data", 'Z', 24}};
    FTable.TagDefs = {{kTagName, "Key"}};
    FTable.OnWarning = [this](const std::string& line) { FrameMemo.AddTimedLine(line); };
    try {
        if (FileSizeByName(fileName) < 0)
            FTable.CreateTable();
        FTable.Open();
        FTable.SelectTag(kTagName);
        FKey = FTable.FieldByName("Key");
        FSeqNo = FTable.FieldByName("SeqNo");
        FData = FTable.FieldByName("Data");
    } catch (const std::exception& e) {
        // Without its table the store keeps nothing: start-up must not go on.
        const std::string text = "Cannot open the day table " + fileName + ": " + e.what();
        FrameMemo.AddTimedLine(text);
        ShowMessage(text);
        throw EDayTableOpenError(text);
    }
    if (!FTable.Repairs().empty())
        FrameMemo.AddTimedLine("Repaired " + fileName + ": " + FTable.Repairs());
    const int32_t n = RecordCount();
    FrameMemo.AddLine(Format("Opening TL with %d records ", n));
    PanelRecords = std::to_string(n);
}

void TFormKeyDataCBNew::WriteRow(const char key[6], int32_t seqNo, const TTick2& r)
{
    FTable.Replace(FKey, std::string_view(key, 6));
    FTable.Replace(FSeqNo, seqNo);
    FTable.Replace(FData, std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
}

void TFormKeyDataCBNew::LoadSettings()
{
    for (const TSwitchSetting& s : kSettings)
        this->*s.Box = ReadUserInt(s.Key, s.Default) == 1;
    Changed();
}

void TFormKeyDataCBNew::SaveSettings()
{
    // A settings file refused at the start is never written, and its refusal was said then:
    // the start that ends on it ends on that line, not on a failed write after it.
    if (CheckSettingsFile().State == TSettingsFileCheck::TState::Refused)
        return;
    for (const TSwitchSetting& s : kSettings)
        WriteUserInt(s.Key, this->*s.Box ? 1 : 0);
}

void TFormKeyDataCBNew::ShowForexESignal(bool on)
{
    if (on) {
        CheckBoxSendForexVisible = true;
        CheckBoxSendESignalVisible = true;
    } else {
        CheckBoxSendForex = false;
        CheckBoxSendESignal = false;
    }
    Changed();
}

void TFormKeyDataCBNew::EditScripNoExit()
{
    ShowScripNo = StrToIntDef(EditScripNo, 0);
}

void TFormKeyDataCBNew::MakeKey(const TTick2& r, char key[6])
{
    const auto scrip = static_cast<uint32_t>(r.ScripNo);
    key[0] = static_cast<char>(scrip >> 24);
    key[1] = static_cast<char>(scrip >> 16);
    key[2] = static_cast<char>(scrip >> 8);
    key[3] = static_cast<char>(scrip);
    const std::string label = Tick2KindLabel(r);
    key[4] = label[0];
    key[5] = label[1];
}

bool TFormKeyDataCBNew::SendSwitch(char exch) const
{
    switch (exch) {
    case 'N': return CheckBoxSendNSE;
    case 'B': return CheckBoxSendBSE;
    case 'I': return CheckBoxSendINX;
    case 'F': return CheckBoxSendNFO;
    case 'U': return CheckBoxSendNCF;
    case 'M': return CheckBoxSendMCX;
    case 'C': return CheckBoxSendMCF;
    case 'X': return CheckBoxSendNCX;
    case 'Z': return CheckBoxSendForex;
    case 'E': return CheckBoxSendESignal;
    default: return false;
    }
}

bool TFormKeyDataCBNew::IsSpreadContract(const TTick2& r) const
{
    if ((r.Exch != 'F' && r.Exch != 'U') || !OnGetScripSeries)
        return false;
    const std::string series = OnGetScripSeries(r.Exch, r.ScripNo);
    return series == "FUTCN" || series == "FUTCF" || series == "FUTNF";
}

bool TFormKeyDataCBNew::Passes(const TTick2& r) const
{
    // A calendar spread trades at a price difference, which may be 0 or below.
    if (r.Kind == 'T' && !(Tick2Single(r, T2::TPrice) > 0.0f) && !IsSpreadContract(r))
        return false;
    if (SendSwitch(r.Exch))
        return true;
    if (CheckBoxSendNFO)
        for (int32_t s : kIndexScrips)
            if (r.ScripNo == s)
                return true;
    return false;
}

bool TFormKeyDataCBNew::IsTodayTick(int32_t time)
{
    return DayCheck(time, Today());
}

bool TFormKeyDataCBNew::DayCheck(int32_t time, int64_t today)
{
    if (ReplayMode)
        return true;
    if (TickDay(time) == today)
        return true;
    ++IgnoredCount;
    if (IgnoredCount % kWarnEvery == 0 && OnTickDateWarning) {
        const TDateTime now = Now();
        OnTickDateWarning(
            "Warning!!! " + FormatDateTime("hh:nn:ss", now) +
                " | Ticks Ignored. TotalCnt: " + std::to_string(IgnoredCount),
            "TickDate: " + FormatDateTime(kShortDate, EpochSecondsToDateTime(time)) +
                " && System Date: " + FormatDateTime(kShortDate, now));
    }
    return false;
}

bool TFormKeyDataCBNew::IsChanged(const TTick2& old, const TTick2& r, TTickOrigin origin)
{
    if (SameContent(old, r))
        return false;
    // A server of this kind numbered it as a change against its own latest record, which
    // this store may never have had (a catch-up brings only the latest of each key): thinned
    // again here against an older one, the newest state would be lost.
    if (origin == TTickOrigin::Server)
        return true;

    const bool newer = static_cast<int64_t>(r.Time) >= static_cast<int64_t>(old.Time) + 5;
    bool changed = true;
    switch (r.Kind) {
    case '1':
        if (CheckBoxIgnoreBOQtyChange)
            changed = newer || !SameMilli(Tick2Single(r, T2::LBidPrice), Tick2Single(old, T2::LBidPrice)) ||
                      !SameMilli(Tick2Single(r, T2::LOfferPrice), Tick2Single(old, T2::LOfferPrice));
        break;
    case 'X':
        changed = newer;
        break;
    case 'T':
        // A correction of the stored trade is a change at any price; the trade it corrected,
        // come again or late, is older and none.
        if (Tick2Int(r, T2::TTotalQty) == Tick2Int(old, T2::TTotalQty)) {
            const bool samePrice = SamePrice(Tick2Single(r, T2::TPrice), Tick2Single(old, T2::TPrice));
            changed = r.Flag == 'C' ? old.Flag != 'C' || !samePrice : old.Flag != 'C' && !samePrice;
        } else if (r.ScripNo == ShowScripNo)
            changed = true;
        else
            changed = newer || !(CheckBoxIgnoreSameLTP && r.Time / 5 == old.Time / 5 &&
                                 SameMilli(Tick2Single(r, T2::TPrice), Tick2Single(old, T2::TPrice)));
        break;
    default:
        break;
    }
    if (changed && CheckBoxShow && r.ScripNo == ShowScripNo) {
        FrameMemo.AddLine(" Old " + Tick2ToText(old));
        FrameMemo.AddLine(" New " + Tick2ToText(r));
    }
    return changed;
}

bool TFormKeyDataCBNew::StoreTick(TTick2& r, int64_t today, TTickOrigin origin)
{
    if (CheckBoxForceTime)
        r.Time = DateTimeToEpochSeconds(Now());
    // Outside replay the day check dropped it already.
    if (TickDay(r.Time) > today)
        return false;

    bool newTrade = true;
    if (r.Kind == 'T') {
        Tick2Set<int32_t>(r, T2::TLastQty, 0);
        // A trade without a number gets one from its time: each second's its own, all day.
        if (Tick2Int(r, T2::TTotalQty) == 0)
            Tick2Set<int32_t>(r, T2::TTotalQty, SyntheticTradeNumber(r.Time));
        switch (r.Flag) {
        case 'O': case 'H': case 'L':
            if (origin == TTickOrigin::DayFile) {
                // Went out when it was made; the file holds it because it was applied.
                Tick2Builder->ApplyTick(r, true);
                return false;
            }
            // A built trade goes out unnumbered, with the broadcast's first records, where it
            // was made or came in (a client may send one); numbered too, it would go out twice.
            Tick2Builder->ApplyBuiltTrade(r);
            return false;
        case 'C':
            // A correction is numbered as any trade, on every server of a chain alike: the
            // row holds it, a catch-up brings it, and it goes out once.
            break;
        case 'N':
            r.Flag = 'T';
            newTrade = false;
            [[fallthrough]];
        default:
            // A server of this kind gave its trades their sides from the whole stream; what
            // reaches another server is thinned to the latest record of each broadcast.
            if (origin == TTickOrigin::Outside)
                Tick2Builder->ClassifyTradeSide(r, r.Kind);
            break;
        }
    } else if (r.Kind == 'C') {
        Tick2Set<int32_t>(r, 11, 0);
    }

    char key[6];
    MakeKey(r, key);
    if (origin == TTickOrigin::DayFile) {
        // Each record was judged when it was stored, against the records before it; the
        // reload's last of the key is judged against the row once the whole file was read.
        // A row numbered since the reload began holds a later record of its key than the file
        // (the live feed goes on): the file's best prices and open interest would take the
        // OHLC row back to older ones. Trades go in by their numbers, depth by its time.
        if ((r.Kind != '1' && r.Kind != 'I') || !NumberedSinceReload(key))
            Tick2Builder->ApplyTick(r, newTrade);
        NoteReloaded(key, r);
        return false;
    }
    bool changed;
    if (FTable.Seek(std::string_view(key, sizeof key))) {
        TTick2 stored{};
        FTable.ReadBinary(FData, &stored, sizeof stored);
        changed = IsChanged(stored, r, origin);
        if (!changed && !CheckBoxUpdateAll)
            return false;
        RenumberRow(key, r);
    } else {
        changed = true;
        AppendRow(key, r);
        if (CheckBoxShow && r.ScripNo == ShowScripNo)
            FrameMemo.AddLine(" New " + Tick2ToText(r));
    }
    if (changed)
        Tick2Builder->ApplyTick(r, newTrade);
    return changed;
}

void TFormKeyDataCBNew::RenumberRow(const char key[6], const TTick2& r)
{
    const int32_t oldSeqNo = FTable.ReadInteger(FSeqNo);
    ++KeyDataMem->CurrentSeqNo;
    WriteRow(key, KeyDataMem->CurrentSeqNo, r);
    KeyDataMem->AddTick(oldSeqNo, KeyDataMem->CurrentSeqNo, r);
}

void TFormKeyDataCBNew::AppendRow(const char key[6], const TTick2& r)
{
    FTable.AppendStart();
    ++KeyDataMem->CurrentSeqNo;
    WriteRow(key, KeyDataMem->CurrentSeqNo, r);
    FTable.AppendEnd();
    KeyDataMem->AddTick(0, KeyDataMem->CurrentSeqNo, r);
}

void TFormKeyDataCBNew::BeginReload()
{
    FReloaded.clear();
    FReloadFrom = KeyDataMem->CurrentSeqNo;
}

void TFormKeyDataCBNew::ReloadTicks(TMemoryStream& ticks)
{
    int32_t count = 0;
    ProcessTicks("", ticks, count, TTickOrigin::DayFile);
}

void TFormKeyDataCBNew::NoteReloaded(const char key[6], const TTick2& r)
{
    const auto [at, first] = FReloaded.try_emplace(KeyOrder(key));
    TReloadedKey& k = at->second;
    const auto isRow = [&k](const TTick2& t) { return k.HasRow && std::memcmp(&k.Row, &t, sizeof t) == 0; };
    // Only the order in the file tells which of two records of one trade number or second
    // came later: the key's row is looked up the first time it reads two such in a row.
    if (!first && !k.RowSought && FeedOrder(r, k.Last) == 0) {
        k.RowSought = true;
        k.HasRow = FTable.Seek(std::string_view(key, 6));
        if (k.HasRow)
            FTable.ReadBinary(FData, &k.Row, sizeof k.Row);
        k.RowRead = isRow(k.Last);
    }
    k.RowRead = k.RowRead || isRow(r);
    k.Last = r;
}

bool TFormKeyDataCBNew::JudgeReloaded(int32_t keys, int32_t& changed)
{
    int32_t count = 0;
    {
        const TTickBatch batch(FTable, *Tick2Builder, FrameMemo);
        for (auto k = FReloaded.begin(); k != FReloaded.end() && keys > 0; k = FReloaded.erase(k), --keys) {
            try {
                count += StoreReloaded(k->second) ? 1 : 0;
            } catch (const std::exception& e) {
                FrameMemo.AddTimedLine(e.what());
            }
        }
    }
    changed += count;
    FrameRefreshMemo.AddText(std::to_string(count) + " new");
    ShowRecordCount();
    return FReloaded.empty();
}

void TFormKeyDataCBNew::EndReload()
{
    FReloaded.clear();
}

bool TFormKeyDataCBNew::StoreReloaded(const TReloadedKey& k)
{
    const TTick2& r = k.Last;
    char key[6];
    MakeKey(r, key);
    const bool found = FTable.Seek(std::string_view(key, sizeof key));
    if (found) {
        if (FTable.ReadInteger(FSeqNo) > FReloadFrom)
            return false;
        TTick2 row{};
        FTable.ReadBinary(FData, &row, sizeof row);
        if (SameContent(row, r) || !ReloadedIsNewer(row, k))
            return false;
    }
    // Its slice was read before a deletion took it.
    if (TradeDeleted(r))
        return false;
    if (found)
        RenumberRow(key, r);
    else
        AppendRow(key, r);
    return true;
}

bool TFormKeyDataCBNew::NumberedSinceReload(const char key[6])
{
    return FTable.Seek(std::string_view(key, 6)) && FTable.ReadInteger(FSeqNo) > FReloadFrom;
}

bool TFormKeyDataCBNew::ReloadedIsNewer(const TTick2& row, const TReloadedKey& k)
{
    // The row's trade is no longer the scrip's: the file's last live one takes its place.
    if (TradeDeleted(row))
        return true;
    const std::strong_ordering order = FeedOrder(k.Last, row);
    return order > 0 || (order == 0 && k.RowRead);
}

bool TFormKeyDataCBNew::TradeDeleted(const TTick2& r)
{
    return r.Kind == 'T' && Tick2Builder->TradeTable.TradeDeleted(r.ScripNo, Tick2Get<uint32_t>(r, T2::TTotalQty));
}

void TFormKeyDataCBNew::ProcessTicks(const std::string& name, TMemoryStream& stream, int32_t& count,
                                     TTickOrigin origin)
{
    const size_t n = stream.Size() / sizeof(TTick2);
    FrameRefreshMemo.AddNumber(static_cast<int32_t>(n));
    stream.SetPosition(0);
    count = 0;
    const int64_t started = CurrentClock().SteadyMs();
    const int64_t today = Today();

    // The batch's appends to the day's tables and files are written when it ends, before
    // this returns and so before any of its records can be broadcast.
    const TTickBatch batch(FTable, *Tick2Builder, FrameMemo);

    for (size_t i = 0; i < n; ++i) {
        TTick2 r;
        std::memcpy(&r, stream.Memory() + i * sizeof r, sizeof r);
        try {
            if (!Passes(r) || !DayCheck(r.Time, today))
                continue;
            if (r.Kind == 'D')
                Tick2Builder->ApplyDayRecord(r, origin == TTickOrigin::Outside);
            if (StoreTick(r, today, origin))
                ++count;
        } catch (const std::exception& e) {
            FrameMemo.AddTimedLine(e.what());
            if (OnBeep)
                OnBeep();
        }
    }

    if (CheckBoxShowPktProcessInfo)
        FrameMemo.AddLine(FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + " | " + name + " | " +
                          std::to_string(n) + " | " +
                          std::to_string(CurrentClock().SteadyMs() - started));
    FrameRefreshMemo.AddText(std::to_string(count) + " new");
    ShowRecordCount();
}

void TFormKeyDataCBNew::ShowRecordCount()
{
    std::string records = std::to_string(RecordCount());
    if (records != PanelRecords) {
        PanelRecords = std::move(records);
        Changed();
    }
}

int32_t TFormKeyDataCBNew::RecordCount()
{
    return FTable.RecordCount();
}

void TFormKeyDataCBNew::ForEachRow(const std::function<void(int32_t, const TTick2&)>& f)
{
    FTable.SelectTag(kTagName);
    for (FTable.First(); !FTable.Eof(); FTable.Next()) {
        TTick2 r{};
        FTable.ReadBinary(FData, &r, sizeof r);
        f(FTable.ReadInteger(FSeqNo), r);
    }
}

void TFormKeyDataCBNew::SpeedButtonReindexClick()
{
    try {
        FTable.Reindex();
    } catch (const std::exception& e) {
        // A rebuild that fails, or an index file that cannot be written, is reported here.
        FrameMemo.AddTimedLine(e.what());
    }
    PanelRecords = std::to_string(RecordCount());
    Changed();
}
