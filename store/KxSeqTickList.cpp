#include "store/KxSeqTickList.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {
// Removed slots are squeezed out once they reach half the live ones (and at least this
// many): reads pass over few of them, and each removal pays for about three slot moves.
constexpr size_t kMinCompaction = 1024;
} // namespace

TSeqTickList::TSeqTickList(size_t initialRoom)
{
    // At least one slot, so the room grows by half from there.
    FSlots.reserve(initialRoom ? initialRoom : 1);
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
    FSamples.reserve(room / kSampleEvery + 1);
}

void TSeqTickList::Append(const TSeqTick2Entry& entry)
{
    // Grows when the append brings the count to one below the room.
    Reserve(FSlots.size() + 2);
    const int32_t scrip = entry.Tick2.ScripNo; // the packed field cannot bind a reference
    std::vector<uint32_t>& mine = FOfScrip.Get(scrip);
    mine.push_back(static_cast<uint32_t>(FSlots.size()));
    if (FSlots.size() % kSampleEvery == 0)
        FSamples.push_back(entry.SeqNo);
    FSlots.push_back({entry, true, KindClass(entry.Tick2), 0});
    ++FLive;
}

size_t TSeqTickList::Bound(int32_t seqNo, bool upper) const
{
    // The run of slots between two samples that holds the bound.
    const auto below = [upper](int32_t a, int32_t b) { return upper ? a <= b : a < b; };
    const auto sample = std::partition_point(FSamples.begin(), FSamples.end(),
                                             [&](int32_t s) { return below(s, seqNo); });
    const size_t k = static_cast<size_t>(sample - FSamples.begin());
    if (k == 0)
        return 0;
    const auto from = FSlots.begin() + static_cast<std::ptrdiff_t>((k - 1) * kSampleEvery);
    const auto to = FSlots.begin() + static_cast<std::ptrdiff_t>(std::min(k * kSampleEvery, FSlots.size()));
    const auto it = std::partition_point(from, to, [&](const TSlot& s) { return below(s.Entry.SeqNo, seqNo); });
    return static_cast<size_t>(it - FSlots.begin());
}

size_t TSeqTickList::LowerBound(int32_t seqNo) const { return Bound(seqNo, false); }

void TSeqTickList::Unlink(size_t i)
{
    const int32_t scrip = FSlots[i].Entry.Tick2.ScripNo;
    std::vector<uint32_t>& mine = FOfScrip.Get(scrip);
    const auto it = std::lower_bound(mine.begin(), mine.end(), static_cast<uint32_t>(i));
    if (it != mine.end() && *it == i)
        mine.erase(it);
}

bool TSeqTickList::Remove(int32_t seqNo, bool& keep)
{
    // The newest live slot with that number: the last one of its equal run.
    const auto upper = FSlots.begin() + static_cast<std::ptrdiff_t>(Bound(seqNo, true));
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
        if (removed >= kMinCompaction && 2 * removed >= FLive)
            Compact();
        return true;
    }
    return false;
}

void TSeqTickList::RebuildSamples()
{
    FSamples.clear();
    for (size_t i = 0; i < FSlots.size(); i += kSampleEvery)
        FSamples.push_back(FSlots[i].Entry.SeqNo);
}

void TSeqTickList::RebuildScripSlots()
{
    FOfScrip.EmptyAll();
    for (size_t i = 0; i < FSlots.size(); ++i) {
        const int32_t scrip = FSlots[i].Entry.Tick2.ScripNo;
        FOfScrip.Get(scrip).push_back(static_cast<uint32_t>(i));
    }
}

void TSeqTickList::Compact()
{
    std::erase_if(FSlots, [](const TSlot& s) { return !s.Live; });
    RebuildScripSlots();
    RebuildSamples();
}

void TSeqTickList::SortBySeqNo()
{
    std::erase_if(FSlots, [](const TSlot& s) { return !s.Live; });
    std::stable_sort(FSlots.begin(), FSlots.end(),
                     [](const TSlot& a, const TSlot& b) { return a.Entry.SeqNo < b.Entry.SeqNo; });
    RebuildScripSlots();
    RebuildSamples();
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
    FSamples.clear();
    FOfScrip.Clear();
    FLive = 0;
}

size_t TSeqTickList::TScripSlots::Probe(int32_t scrip) const
{
    const size_t mask = FKeys.size() - 1;
    size_t i = (static_cast<uint32_t>(scrip) * 2654435761u) >> FShift;
    while (FWhich[i] != 0 && FKeys[i] != scrip)
        i = (i + 1) & mask;
    return i;
}

const std::vector<uint32_t>* TSeqTickList::TScripSlots::Find(int32_t scrip) const
{
    if (FKeys.empty())
        return nullptr;
    const size_t i = Probe(scrip);
    return FWhich[i] ? &FLists[FWhich[i] - 1] : nullptr;
}

std::vector<uint32_t>& TSeqTickList::TScripSlots::Get(int32_t scrip)
{
    // At most half full, so a probe ends soon.
    if (2 * (FLists.size() + 1) > FKeys.size())
        Grow();
    const size_t i = Probe(scrip);
    if (FWhich[i] == 0) {
        FLists.emplace_back();
        FKeys[i] = scrip;
        FWhich[i] = static_cast<uint32_t>(FLists.size());
    }
    return FLists[FWhich[i] - 1];
}

void TSeqTickList::TScripSlots::Grow()
{
    const size_t room = FKeys.empty() ? 1024 : FKeys.size() * 2;
    std::vector<int32_t> keys = std::move(FKeys);
    std::vector<uint32_t> which = std::move(FWhich);
    FKeys.assign(room, 0);
    FWhich.assign(room, 0);
    FShift = 32 - static_cast<uint32_t>(std::countr_zero(room));
    for (size_t k = 0; k < keys.size(); ++k) {
        if (which[k] == 0)
            continue;
        const size_t i = Probe(keys[k]);
        FKeys[i] = keys[k];
        FWhich[i] = which[k];
    }
}

void TSeqTickList::TScripSlots::EmptyAll()
{
    for (std::vector<uint32_t>& mine : FLists)
        mine.clear();
}

void TSeqTickList::TScripSlots::Clear()
{
    FKeys.clear();
    FWhich.clear();
    FLists.clear();
    FShift = 32;
}
