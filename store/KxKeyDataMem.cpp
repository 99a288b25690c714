#include "store/KxKeyDataMem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"
#include "store/KxKeyDataCBNew.h"

namespace {

// Catch-up reads leave out depth and best-price records this far below the broadcast point.
constexpr int64_t kOldDepthDistance = 2000;

// 12 bits of a scrip number for the selective read's bit set.
uint32_t ScripHash(int32_t scrip) { return (static_cast<uint32_t>(scrip) * 2654435761u) >> 20; }

// Scrip numbers of a stream of int32 values, whole values only.
template <typename F>
void ForEachScripOf(TMemoryStream& scrips, F&& f)
{
    const size_t n = scrips.Size() / sizeof(int32_t);
    for (size_t i = 0; i < n; ++i) {
        int32_t scrip;
        std::memcpy(&scrip, scrips.Memory() + i * sizeof scrip, sizeof scrip);
        f(scrip);
    }
}

} // namespace

TFormKeyDataMem::TFormKeyDataMem(TFormKeyDataCBNew* keyData)
    : TForm("FormKeyDataMem"), FKeyData(keyData), FList(25000)
{
    Caption = kCaption;
    FrameRefreshMemo.LineLimit = 15;
    FrameRefreshMemo.CheckBoxShow = false;
    BOScrips.OnLog = [this](const std::string& line) { FrameMemo.AddTimedLine(line); };
    LoadFromKeyTable();
    // A fresh day numbers from the moment its table was begun.
    if (FList.Count() == 0)
        CurrentSeqNo = DateTimeToEpochSeconds(Now());
    ShowScripNo = 0;
    AllDepth = false;
}

void TFormKeyDataMem::Changed()
{
    if (OnChange)
        OnChange();
}

void TFormKeyDataMem::AddTick(int32_t oldSeqNo, int32_t newSeqNo, const TTick2& record)
{
    // A first open interest of 0 carries nothing.
    if (record.Kind == 'I' && oldSeqNo <= 0 && Tick2Int(record, T2::IOI) == 0)
        return;

    TSeqTick2Entry entry;
    entry.SeqNo = newSeqNo;
    entry.Tick2 = record;
    entry.Keep = false;
    if (oldSeqNo > 0) {
        if (!(CheckBoxKeepAllTrades && (record.Kind == 'T' || record.Kind == 'I'))) {
            bool keep = false;
            if (FList.Remove(oldSeqNo, keep))
                entry.Keep = keep;
        }
    } else {
        entry.Keep = AllDepth || BOScrips.Contains(record.ScripNo);
    }

    try {
        FList.Append(entry);
    } catch (const std::bad_alloc&) {
        FrameMemo.AddTimedLine(Format("Cannot keep record %d: out of memory", newSeqNo));
        if (OnBeep)
            OnBeep();
    }
    if (newSeqNo >= CurrentSeqNo)
        CurrentSeqNo = newSeqNo;

    if (CheckBoxShow) {
        PanelRecords = std::to_string(FList.Count());
        PanelSeqNo = std::to_string(CurrentSeqNo);
        if (record.ScripNo == ShowScripNo)
            FrameMemo.AddLine(Tick2ToText(record));
        Changed();
    }
}

void TFormKeyDataMem::LoadFromKeyTable()
{
    FrameMemo.AddLine("Reading");
    int32_t rows = 0;
    if (FKeyData) {
        FKeyData->ForEachRow([this, &rows](int32_t seqNo, const TTick2& record) {
            AddTick(0, seqNo, record);
            ++rows;
        });
    }
    if (rows > 0)
        FrameMemo.AddLine(Format("%d Records read", rows));
    // The table is in key order, not in sequence order.
    FList.SortBySeqNo();
}

// The read walks the slots without a branch per entry: removed slots and records left out
// are copied like the others and then covered by the next one, because which of them
// come next follows no pattern a branch predictor could learn. The first Max entries are
// taken without looking at their times; only past Max does a change of second end it.
template <bool CatchUp, typename Keep>
void TFormKeyDataMem::ReadEntries(int32_t& seqNo, TMemoryStream& stream, int32_t max, int32_t upto,
                                  Keep keep)
{
    using TSlot = TSeqTickList::TSlot;
    constexpr size_t kRecord = sizeof(TTick2);
    constexpr size_t kBlock = 512;
    int32_t eligible = 0, written = 0;
    const char* status = "EOF";

    const size_t base = stream.Size();
    size_t room = base + kBlock * kRecord;
    stream.Reserve(room);
    uint8_t* out = stream.Memory() + base;
    uint8_t* limit = stream.Memory() + room - kRecord;
    auto ensureRoom = [&] {
        if (out > limit) {
            const size_t used = static_cast<size_t>(out - stream.Memory());
            room = used + kBlock * kRecord;
            // The stream's size covers what was written, so growing it keeps those records.
            stream.SetSize(used);
            stream.Reserve(room);
            out = stream.Memory() + used;
            limit = stream.Memory() + room - kRecord;
        }
    };

    const TSlot* slot = FList.Slots() + FList.LowerBound(seqNo);
    const TSlot* const end = FList.Slots() + FList.SlotCount();
    const TSlot* lastLive = nullptr;
    bool stopped = false;
    // Up to Max entries: no stop but Upto.
    if (max > 0) {
        for (; slot != end; ++slot) {
            ensureRoom();
            const int32_t entrySeqNo = slot->Entry.SeqNo;
            if (CatchUp && entrySeqNo > upto) {
                status = "Upto";
                stopped = true;
                break;
            }
            const bool live = slot->Live;
            const bool take = live & keep(*slot);
            std::memcpy(out, &slot->Entry.Tick2, kRecord);
            out += take ? kRecord : 0;
            written += take;
            lastLive = live ? slot : lastLive;
            eligible += live;
            if (eligible == max) {
                ++slot;
                break;
            }
        }
    }
    // Past Max: the rest of the last second.
    int32_t prevTime = lastLive ? int32_t{lastLive->Entry.Tick2.Time} : 0;
    for (; !stopped && slot != end; ++slot) {
        const int32_t entrySeqNo = slot->Entry.SeqNo;
        if (CatchUp && entrySeqNo > upto) {
            status = "Upto";
            break;
        }
        if (!slot->Live)
            continue;
        ++eligible;
        const int32_t time = slot->Entry.Tick2.Time;
        if (time != prevTime && eligible > max) {
            status = "Max";
            break;
        }
        ensureRoom();
        if (keep(*slot)) {
            std::memcpy(out, &slot->Entry.Tick2, kRecord);
            out += kRecord;
            ++written;
        }
        lastLive = slot;
        prevTime = time;
    }
    stream.SetSize(static_cast<size_t>(out - stream.Memory()));
    if (lastLive)
        seqNo = lastLive->Entry.SeqNo;
    stream.SetPosition(0);
    if (FrameRefreshMemo.CheckBoxShow)
        FrameRefreshMemo.AddText(Format("%d %d %s", eligible, written, status));
}

void TFormKeyDataMem::ReadFromSeqNo(int32_t& seqNo, TMemoryStream& stream, int32_t max, int32_t upto)
{
    // Levels 2 and up of scrips nobody asked for are held, not served.
    const uint8_t heldBack = AllDepth ? 0 : TSeqTickList::kUpperDepth;
    auto served = [heldBack](const TSeqTickList::TSlot& s) {
        return !((s.Class & heldBack) != 0 && !s.Entry.Keep);
    };
    if (upto <= 0) {
        ReadEntries<false>(seqNo, stream, max, upto, served);
        return;
    }
    // A catch-up passes over depth and best prices that are long out of date.
    ReadEntries<true>(seqNo, stream, max, upto, [served, upto](const TSeqTickList::TSlot& s) {
        const bool old = (s.Class & TSeqTickList::kDepthOrBest) != 0 &&
                         static_cast<int64_t>(upto) - s.Entry.SeqNo > kOldDepthDistance;
        return served(s) & !old;
    });
}

void TFormKeyDataMem::ReadFromSeqNoForScrips(const TScripCollection& scrips, int32_t& seqNo,
                                             TMemoryStream& stream, int32_t max, int32_t upto)
{
    stream.Clear();
    // A bit per hash of the wanted scrips answers most entries; the set itself the rest. On
    // the stack, so the compiler knows the records written never touch it.
    std::array<uint64_t, 64> bits{};
    for (int32_t scrip : scrips.Items()) {
        const uint32_t h = ScripHash(scrip);
        bits[h >> 6] |= uint64_t{1} << (h & 63);
    }
    auto wanted = [&bits, &scrips](const TSeqTickList::TSlot& s) {
        const int32_t scrip = s.Entry.Tick2.ScripNo;
        const uint32_t h = ScripHash(scrip);
        return (bits[h >> 6] >> (h & 63) & 1) != 0 && scrips.Contains(scrip);
    };
    if (upto <= 0)
        ReadEntries<false>(seqNo, stream, max, upto, wanted);
    else
        ReadEntries<true>(seqNo, stream, max, upto, wanted);
}

void TFormKeyDataMem::ShowCount()
{
    PanelBOCount = std::to_string(BOScrips.Count());
    Changed();
}

bool TFormKeyDataMem::AddBOScripEntries(int32_t scrip)
{
    if (!BOScrips.AddUnique(scrip))
        return false;
    FList.ForEachOfScrip(scrip, [](TSeqTick2Entry& e) {
        if (TSeqTickList::KindClass(e.Tick2) & TSeqTickList::kUpperDepth)
            e.Keep = true;
    });
    return true;
}

void TFormKeyDataMem::AddBOScrip(int32_t scrip)
{
    if (AddBOScripEntries(scrip))
        ShowCount();
}

void TFormKeyDataMem::AddBOScrips(TMemoryStream& scrips)
{
    ForEachScripOf(scrips, [this](int32_t scrip) { AddBOScripEntries(scrip); });
    ShowCount();
}

void TFormKeyDataMem::AppendScripTicks(int32_t scrip, TMemoryStream& stream)
{
    const std::span<const uint32_t> slots = FList.SlotsOfScrip(scrip);
    const size_t at = stream.Size();
    stream.SetSize(at + slots.size() * sizeof(TTick2));
    uint8_t* out = stream.Memory() + at;
    for (uint32_t i : slots) {
        std::memcpy(out, &FList.Slot(i).Entry.Tick2, sizeof(TTick2));
        out += sizeof(TTick2);
    }
    stream.SetPosition(stream.Size());
}

void TFormKeyDataMem::AppendScripsTicks(TMemoryStream& scrips, TMemoryStream& out)
{
    ForEachScripOf(scrips, [this, &out](int32_t scrip) { AppendScripTicks(scrip, out); });
}

void TFormKeyDataMem::EditCompNoExit()
{
    ShowScripNo = StrToIntDef(EditCompNo, 0);
}

void TFormKeyDataMem::ButtonShowClick()
{
    EditCompNoExit();
    int lines = 0;
    auto show = [this, &lines](const TSeqTick2Entry& e) {
        if (ShowScripNo == 0) {
            if (lines >= kShowAllLimit)
                return;
        } else if (e.Tick2.ScripNo != ShowScripNo) {
            return;
        }
        FrameMemo.AddLine(Tick2ToText(e.Tick2));
        ++lines;
    };
    if (FShowByScrip) {
        const auto byScrip = FList.SortedByScrip();
        std::for_each(byScrip.begin(), byScrip.end(), show);
    } else {
        FList.ForEach(show);
    }
}

void TFormKeyDataMem::ButtonSortSeqNoClick()
{
    FShowByScrip = false;
    FList.SortBySeqNo();
}

void TFormKeyDataMem::ButtonSortScripClick()
{
    FrameMemo.AddLine("Sorting ");
    FShowByScrip = true;
    FrameMemo.AddLine("Over ");
}

void TFormKeyDataMem::ButtonReadClick()
{
    FList.Clear();
    LoadFromKeyTable();
    PanelRecords = std::to_string(FList.Count());
    PanelSeqNo = std::to_string(CurrentSeqNo);
    Changed();
}

void TFormKeyDataMem::ButtonSkipClick()
{
    FrameMemo.AddLine(Format("Skipping %zu Records", FList.Count()));
    FrameMemo.AddLine("Over");
}
