// The memory store's entry list: one contiguous array of entries in ascending sequence
// order. A read finds its start by binary search; a replaced entry is found by binary
// search on its number and only marked removed, so appends and replacements cost O(log n)
// and never move the array. Removed slots are squeezed out once they reach half the live
// ones (amortised O(1) per replacement). Each scrip keeps the slot numbers of its live
// entries, so a scrip's snapshot visits only its own entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/KxTick2.h"

#pragma pack(push, 1)
struct TSeqTick2Entry {
    int32_t SeqNo;
    TTick2 Tick2;
    bool Keep; // a depth level 2..5 served although all depth is off
};
#pragma pack(pop)
static_assert(sizeof(TSeqTick2Entry) == 29);

class TSeqTickList {
public:
    // What a read needs of a record's kind, worked out once when it is appended.
    enum : uint8_t {
        kDepthOrBest = 1, // 'Q' or '1': left out of catch-ups when long out of date
        kUpperDepth = 2,  // 'Q' of level 2 or more: served only when kept or all depth is on
    };
    static uint8_t KindClass(const TTick2& t)
    {
        uint8_t c = t.Kind == 'Q' || t.Kind == '1' ? kDepthOrBest : 0;
        if (t.Kind == 'Q' && Tick2Get<uint8_t>(t, T2::QLevel) >= 2)
            c |= kUpperDepth;
        return c;
    }
    struct TSlot {
        TSeqTick2Entry Entry;
        bool Live;
        uint8_t Class;
        uint8_t Unused;
    };
    static_assert(sizeof(TSlot) == 32);

    explicit TSeqTickList(size_t initialRoom = 25000);

    // Live entries.
    size_t Count() const { return FLive; }
    // Allocated slots, grown by half at a time from the initial room.
    size_t Room() const { return FSlots.capacity(); }
    int32_t FirstSeqNo() const;
    int32_t LastSeqNo() const;

    // Appends at the end. Throws std::bad_alloc when the array cannot grow; the list is
    // then unchanged.
    void Append(const TSeqTick2Entry& entry);
    // Removes the live entry numbered seqNo (the newest such when numbers repeat) and
    // gives its Keep. False when there is none.
    bool Remove(int32_t seqNo, bool& keep);

    // The first slot whose number is at least seqNo (SlotCount() when none). Valid while the
    // list is in sequence order, which every operation but Append out of order keeps.
    size_t LowerBound(int32_t seqNo) const;
    size_t SlotCount() const { return FSlots.size(); }
    const TSlot& Slot(size_t i) const { return FSlots[i]; }
    const TSlot* Slots() const { return FSlots.data(); }

    // The slots of the scrip's live entries, in list order; valid until the list changes.
    std::span<const uint32_t> SlotsOfScrip(int32_t scrip) const
    {
        const std::vector<uint32_t>* mine = FOfScrip.Find(scrip);
        return mine ? std::span<const uint32_t>(*mine) : std::span<const uint32_t>();
    }
    // Calls f(entry) for every live entry of the scrip, in list order.
    template <typename F>
    void ForEachOfScrip(int32_t scrip, F&& f) { WalkScrip(*this, scrip, f); }
    template <typename F>
    void ForEachOfScrip(int32_t scrip, F&& f) const { WalkScrip(*this, scrip, f); }
    // Calls f(const TSeqTick2Entry&) for every live entry, in list order.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (const TSlot& s : FSlots)
            if (s.Live)
                f(s.Entry);
    }

    // Restores ascending sequence order (stable) after appends out of order.
    void SortBySeqNo();
    // A copy of the live entries ordered by scrip, then tick time; the list stays as it is.
    std::vector<TSeqTick2Entry> SortedByScrip() const;
    // No entries; the room stays.
    void Clear();

private:
    template <typename Self, typename F>
    static void WalkScrip(Self& self, int32_t scrip, F& f)
    {
        const std::vector<uint32_t>* mine = self.FOfScrip.Find(scrip);
        if (!mine)
            return;
        for (uint32_t i : *mine)
            f(self.FSlots[i].Entry);
    }

    void Reserve(size_t n);
    void Unlink(size_t i);
    // The first slot whose number is above seqNo (upper) or not below it (lower).
    size_t Bound(int32_t seqNo, bool upper) const;
    void RebuildSamples();
    // Squeezes removed slots out and renumbers the scrips' slots.
    void Compact();
    void RebuildScripSlots();

    std::vector<TSlot> FSlots;
    // The number of every kSampleEvery-th slot: a search runs over this small array, which
    // stays in the cache, and then within one run of slots, instead of over the whole list.
    static constexpr size_t kSampleEvery = 64;
    std::vector<int32_t> FSamples;
    // Per scrip, its live slots in ascending order: an open-addressing table of scrip numbers
    // over one list per scrip, so a lookup is a multiply and a probe or two.
    class TScripSlots {
    public:
        const std::vector<uint32_t>* Find(int32_t scrip) const;
        std::vector<uint32_t>& Get(int32_t scrip);
        // Every list emptied; the scrips and the lists' room stay.
        void EmptyAll();
        void Clear();

    private:
        size_t Probe(int32_t scrip) const;
        void Grow();

        std::vector<int32_t> FKeys;
        std::vector<uint32_t> FWhich; // list number + 1; 0: free
        std::vector<std::vector<uint32_t>> FLists;
        uint32_t FShift = 32;
    };
    TScripSlots FOfScrip;
    size_t FLive = 0;
};
