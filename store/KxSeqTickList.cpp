#include "store/KxSeqTickList.h"

#include <algorithm>
#include <cmath>

namespace {
// Removed slots are squeezed out once there are more of them than live ones (and at least
// this many), so the array holds at most about twice the live entries.
constexpr size_t kMinCompaction = 1024;
} // namespace

TSeqTickList::TSeqTickList(size_t initialRoom) : FInitialRoom(initialRoom ? initialRoom : 1)
{
    FSlots.reserve(FInitialRoom);
}

int32_t TSeqTickList::FirstSeqNo() const
{
    for (const TSlot& s : FSlots)
        if (s.Live)
            return s.Entry.SeqNo;
    return 0;
}

int32_t TSeqTickList::LastSeqNo() const
{
    for (size_t i = FSlots.size(); i-- > 0;)
        if (FSlots[i].Live)
            return FSlots[i].Entry.SeqNo;
    return 0;
}

void TSeqTickList::Reserve(size_t n)
{
    size_t room = FSlots.capacity();
    if (n < room)
        return;
    while (room <= n)
        room = static_cast<size_t>(std::llround(static_cast<double>(room) * 1.5));
    FSlots.reserve(room);
}

void TSeqTickList::Append(const TSeqTick2Entry& entry)
{
    // Grows when the append brings the count to one below the room.
    Reserve(FSlots.size() + 2);
    const int32_t scrip = entry.Tick2.ScripNo; // the packed field cannot bind a reference
    TChain& chain = FChains.try_emplace(scrip).first->second;
    const auto index = static_cast<int32_t>(FSlots.size());
    FSlots.push_back({entry, true, chain.Tail, -1});
    if (chain.Tail >= 0)
        FSlots[static_cast<size_t>(chain.Tail)].NextOfScrip = index;
    else
        chain.Head = index;
    chain.Tail = index;
    ++FLive;
}

size_t TSeqTickList::LowerBound(int32_t seqNo) const
{
    const auto it = std::lower_bound(FSlots.begin(), FSlots.end(), seqNo,
                                     [](const TSlot& s, int32_t n) { return s.Entry.SeqNo < n; });
    return static_cast<size_t>(it - FSlots.begin());
}

void TSeqTickList::Unlink(size_t i)
{
    TSlot& s = FSlots[i];
    const int32_t scrip = s.Entry.Tick2.ScripNo;
    TChain& chain = FChains[scrip];
    if (s.PrevOfScrip >= 0)
        FSlots[static_cast<size_t>(s.PrevOfScrip)].NextOfScrip = s.NextOfScrip;
    else
        chain.Head = s.NextOfScrip;
    if (s.NextOfScrip >= 0)
        FSlots[static_cast<size_t>(s.NextOfScrip)].PrevOfScrip = s.PrevOfScrip;
    else
        chain.Tail = s.PrevOfScrip;
    s.PrevOfScrip = s.NextOfScrip = -1;
}

bool TSeqTickList::Remove(int32_t seqNo, bool& keep)
{
    // The newest live slot with that number: the last one of its equal run.
    const auto upper = std::upper_bound(FSlots.begin(), FSlots.end(), seqNo,
                                        [](int32_t n, const TSlot& s) { return n < s.Entry.SeqNo; });
    for (auto it = upper; it != FSlots.begin();) {
        --it;
        if (it->Entry.SeqNo != seqNo)
            break;
        if (!it->Live)
            continue;
        keep = it->Entry.Keep;
        Unlink(static_cast<size_t>(it - FSlots.begin()));
        it->Live = false;
        --FLive;
        const size_t removed = FSlots.size() - FLive;
        if (removed >= kMinCompaction && removed > FLive)
            Compact();
        return true;
    }
    return false;
}

void TSeqTickList::RebuildChains()
{
    for (auto& [scrip, chain] : FChains)
        chain = TChain{};
    for (size_t i = 0; i < FSlots.size(); ++i) {
        TSlot& s = FSlots[i];
        const int32_t scrip = s.Entry.Tick2.ScripNo;
        TChain& chain = FChains[scrip];
        s.PrevOfScrip = chain.Tail;
        s.NextOfScrip = -1;
        if (chain.Tail >= 0)
            FSlots[static_cast<size_t>(chain.Tail)].NextOfScrip = static_cast<int32_t>(i);
        else
            chain.Head = static_cast<int32_t>(i);
        chain.Tail = static_cast<int32_t>(i);
    }
}

void TSeqTickList::Compact()
{
    std::erase_if(FSlots, [](const TSlot& s) { return !s.Live; });
    RebuildChains();
}

void TSeqTickList::SortBySeqNo()
{
    std::erase_if(FSlots, [](const TSlot& s) { return !s.Live; });
    std::stable_sort(FSlots.begin(), FSlots.end(),
                     [](const TSlot& a, const TSlot& b) { return a.Entry.SeqNo < b.Entry.SeqNo; });
    RebuildChains();
}

std::vector<TSeqTick2Entry> TSeqTickList::SortedByScrip() const
{
    std::vector<TSeqTick2Entry> copy;
    copy.reserve(FLive);
    ForEach([&copy](const TSeqTick2Entry& e) { copy.push_back(e); });
    std::stable_sort(copy.begin(), copy.end(), [](const TSeqTick2Entry& a, const TSeqTick2Entry& b) {
        const int32_t sa = a.Tick2.ScripNo, sb = b.Tick2.ScripNo;
        return sa != sb ? sa < sb : a.Tick2.Time < b.Tick2.Time;
    });
    return copy;
}

void TSeqTickList::Clear()
{
    FSlots.clear();
    FChains.clear();
    FLive = 0;
}
