// Batches of any bytes through the tick store chain (tick store of the day, memory store,
// Tick2 builder on real tables): every call returns, the count is at most the records
// given, the memory store stays in sequence order below its counter, and reads, snapshots
// and depth-scrip lists taken from the same bytes stay whole records.
//
// Input: byte 0 sets the switches (replay mode, the change rules, keep-all-trades, all
// depth, new high/low records, international data, update all); byte 1 and 2 pick the read
// limits; byte 1's second bit makes the batch the day's T2 file read back as one whole
// reload, else its lowest bit says whether the batch came from another server; the rest is
// the batch, and also, read as int32 values, the scrips of a snapshot and of the depth-scrip
// list.
#include <filesystem>

#include "fuzz/KxFuzzCheck.h"
#include "tests/store/KxStoreChain.h"

namespace {

// The day's tables and the memory store only grow; a fresh day now and then keeps a long
// run's memory bounded.
constexpr int kRunsPerDay = 10'000;

struct TFuzzWorld {
    static TFuzzWorld& World()
    {
        static TFuzzWorld world;
        return world;
    }
    TStoreChain& Chain()
    {
        if (++FRuns % kRunsPerDay == 0) {
            FChain.Close();
            std::filesystem::remove_all(FChain.DayFolder());
            FChain.Open();
        }
        return FChain;
    }

private:
    TStoreChain FChain;
    int FRuns = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TStoreChain& c = TFuzzWorld::World().Chain();
    if (size < 3)
        return 0;
    const uint8_t bits = data[0];
    c.KeyData->ReplayMode = bits & 1;
    c.KeyData->CheckBoxIgnoreSameLTP = bits & 2;
    c.KeyData->CheckBoxIgnoreBOQtyChange = bits & 4;
    c.KeyData->CheckBoxUpdateAll = bits & 8;
    c.Mem->CheckBoxKeepAllTrades = bits & 16;
    c.Mem->AllDepth = bits & 32;
    c.Builder->MakeHighLowRecords = bits & 64;
    c.Builder->InternationalData = bits & 128;
    c.Builder->OHLCTable.InternationalData = bits & 128;

    TMemoryStream batch;
    batch.Write(data + 3, size - 3);
    const size_t records = batch.Size() / sizeof(TTick2);
    const int32_t before = c.Mem->CurrentSeqNo;
    int32_t count = -1;
    if (data[1] & 2) {
        // A reload numbers only what it stores, at most a record a key, and queues nothing.
        const auto reload = [&] {
            c.KeyData->BeginReload();
            c.KeyData->ReloadTicks(batch);
            int32_t changed = 0;
            while (!c.KeyData->JudgeReloaded(1 + data[2] % 8, changed)) {
            }
            c.KeyData->EndReload();
            return changed;
        };
        count = reload();
        Check(c.Mem->CurrentSeqNo == before + count);
        // What a reload stored is the newer of each key's row and its record: the same file
        // again finds nothing newer.
        Check(reload() == 0);
        Check(c.Builder->PendingTicks.Size() == 0);
    } else {
        c.KeyData->ProcessTicks("fuzz", batch, count, (data[1] & 1) ? TTickOrigin::Server : TTickOrigin::Outside);
    }
    Check(count >= 0 && static_cast<size_t>(count) <= records);
    Check(c.Mem->CurrentSeqNo >= before);
    Check(c.Builder->PendingTicks.Size() % sizeof(TTick2) == 0);
    c.Builder->PendingTicks.Clear();

    const TSeqTickList& list = c.Mem->List();
    int32_t prev = INT32_MIN;
    list.ForEach([&prev](const TSeqTick2Entry& e) {
        Check(e.SeqNo >= prev);
        prev = e.SeqNo;
    });
    Check(c.Mem->LastSeqNo() <= c.Mem->CurrentSeqNo);

    TMemoryStream out;
    int32_t seq = c.Mem->LastSeqNo() - data[1];
    c.Mem->ReadFromSeqNo(seq, out, data[2], (bits & 1) ? c.Mem->CurrentSeqNo : 0);
    Check(out.Size() % sizeof(TTick2) == 0 && out.Position() == 0);
    out.Clear();
    c.Mem->AppendScripsTicks(batch, out);
    Check(out.Size() % sizeof(TTick2) == 0);
    c.Mem->AddBOScrips(batch);
    return 0;
}
