// The tick store chain as the main program builds it, on a test volume with a fixed clock:
// the engine module, the tick store of the day, the memory store and the Tick2 builder.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxMemoryStream.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "store/KxDModuleCB.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"
#include "tests/foundation/KxTestFolder.h"

// Friday 2024-03-15 12:00:00 local time.
inline TDateTime TestNow() { return EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0); }
// Tick time of today at hh:nn:ss.
inline int32_t At(int h, int n, int s)
{
    // Turns a clock time of the fixed test day into the epoch-second tick time the store compares;
    // subtracting 86400, as the batch test does, gives the same moment one day earlier.
    return DateTimeToEpochSeconds(EncodeDate(2024, 3, 15) + EncodeTime(h, n, s, 0));
}

// InitTick2 lays down the exchange and its own defaults first, and scrip, kind and time are then
// written over them, so callers only fill the value fields of the kind afterwards.
inline TTick2 MakeTick(char exch, int32_t scrip, char kind, int32_t time)
{
    TTick2 t;
    InitTick2(t, exch);
    t.ScripNo = scrip;
    t.Kind = kind;
    t.Time = time;
    return t;
}

// The last quantity is always 10 and only the total quantity comes from the caller; the flag
// defaults to 'T' and the exchange to 'N'.
inline TTick2 Trade(int32_t scrip, int32_t time, float price, uint32_t totalQty, char flag = 'T',
                    char exch = 'N')
{
    TTick2 t = MakeTick(exch, scrip, 'T', time);
    Tick2Set<float>(t, T2::TPrice, price);
    Tick2Set<int32_t>(t, T2::TLastQty, 10);
    Tick2Set<uint32_t>(t, T2::TTotalQty, totalQty);
    t.Flag = static_cast<uint8_t>(flag);
    return t;
}

inline TTick2 DayRange(int32_t scrip, int32_t time, float open, float high, float low, char exch = 'N')
{
    TTick2 t = MakeTick(exch, scrip, 'D', time);
    Tick2Set<float>(t, T2::DOpen, open);
    Tick2Set<float>(t, T2::DHigh, high);
    Tick2Set<float>(t, T2::DLow, low);
    return t;
}

// Always exchange 'N' and kind '1'; the two quantities are 16-bit fields, so callers stay at or
// below 65535.
inline TTick2 BestPrices(int32_t scrip, int32_t time, float bid, float offer, uint16_t bidQty = 100,
                         uint16_t offerQty = 100)
{
    TTick2 t = MakeTick('N', scrip, '1', time);
    Tick2Set<float>(t, T2::LBidPrice, bid);
    Tick2Set<float>(t, T2::LOfferPrice, offer);
    Tick2Set<uint16_t>(t, T2::LBidQty, bidQty);
    Tick2Set<uint16_t>(t, T2::LOfferQty, offerQty);
    return t;
}

inline void Append(TMemoryStream& s, const TTick2& t)
{
    // Seeking to the end before each write lays records back to back wherever the position was
    // left, so three ticks give exactly 3 * sizeof(TTick2) bytes.
    s.SetPosition(s.Size());
    s.Write(&t, sizeof t);
}

inline std::vector<TTick2> TicksOf(const std::string& bytes)
{
    // Only whole records are kept: a trailing partial record is dropped by the integer division,
    // and an empty input gives an empty vector without touching memcpy.
    std::vector<TTick2> out(bytes.size() / sizeof(TTick2));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(TTick2));
    return out;
}

class TStoreChain {
public:
    TStoreChain()
    {
        // The global clock is pointed at the member before Open, so everything Open builds already
        // reads the fixed time.
        FClock.Set(TestNow());
        SetCurrentClock(&FClock);
        Open();
    }
    ~TStoreChain()
    {
        // The reverse of the constructor: the stores go first, and only then is the global clock
        // cleared, since it points at a member of this object.
        Close();
        SetCurrentClock(nullptr);
    }

    // Builds the chain in the program's order; a second call after Close is a restart.
    void Open()
    {
        Module = std::make_unique<TDataModuleCodeBase>();
        // Each piece is built on the one before it: the key data store on the module, the memory
        // store on the key data store.
        KeyData = std::make_unique<TFormKeyDataCBNew>(*Module);
        Mem = std::make_unique<TFormKeyDataMem>(KeyData.get());
        Builder = std::make_unique<TFormTick2Builder>();
        Builder->Initialize();
        // The key data store gets plain pointers to the memory store and the builder; ownership
        // stays with the unique_ptrs here.
        KeyData->KeyDataMem = Mem.get();
        KeyData->Tick2Builder = Builder.get();
    }
    void Close()
    {
        // Torn down in the reverse order of Open, with the module last because the key data store
        // was built on it.
        Builder.reset();
        Mem.reset();
        KeyData.reset();
        Module.reset();
    }

    int32_t Process(const std::vector<TTick2>& ticks, TTickOrigin origin = TTickOrigin::Outside)
    {
        TMemoryStream s;
        for (const TTick2& t : ticks)
            Append(s, t);
        // Starts at -1, so a ProcessTicks that never sets the count shows up as -1 rather than as
        // a plausible number.
        int32_t count = -1;
        KeyData->ProcessTicks("scast.ticks.nse.10001", s, count, origin);
        return count;
    }

    // Every record of the memory store from the start.
    std::vector<TTick2> MemRecords()
    {
        TMemoryStream s;
        int32_t seq = 0;
        // Reads from sequence number 0 so every record the memory store holds is included; TicksOf
        // then cuts the bytes into records.
        Mem->ReadFromSeqNo(seq, s, 1'000'000, 0);
        return TicksOf(std::string(s.View()));
    }

    // The day's folder name is written out by hand and matches only the day of TestNow, so the two
    // must change together.
    std::string DayFolder() const { return FVolume.Folder() / "VarnholtSoftware/Data/ServerData/240315/"; }
    const TTestFolder& Folder() const { return FVolume.Folder(); }

    FixedClock FClock;
    std::unique_ptr<TDataModuleCodeBase> Module;
    std::unique_ptr<TFormKeyDataCBNew> KeyData;
    std::unique_ptr<TFormKeyDataMem> Mem;
    std::unique_ptr<TFormTick2Builder> Builder;

private:
    // Declared last, so it is destroyed first, but the destructor body's Close has already
    // released the stores by then.
    TTestVolume FVolume;
};
