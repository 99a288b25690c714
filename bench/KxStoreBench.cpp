// The tick store chain under a realistic load: batches through ProcessTicks with the real
// day table, trade and OHLC tables and T2 file in a temporary folder, a day record on a
// scrip whose trades hold every number, the T2 file's reload, and the memory store's reads
// beside copying the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "store/KxDModuleCB.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/store/KxDayTables.h"
#include "tests/store/KxStoreChain.h"

namespace {

constexpr int32_t kScrips = 20'000;
constexpr int32_t kActive = 2'000;         // most activity is on a tenth of the scrips
constexpr size_t kBatch = 100;             // 2,400 bytes, a producer's send size
constexpr size_t kRecords = 1'000'000;
constexpr size_t kRecordsPerSecond = 2'000; // tick time moves on one second per this many

// A day of market data: per event a trade with its totals and day range (F&O scrips also
// with open interest), or a best-price change with further depth levels.
class TMarket {
public:
    explicit TMarket(int32_t start) : FStart(start), FTime(start), FPrice(kScrips, 100.0f), FTotal(kScrips, 0) {}

    std::vector<TTick2> Make(size_t n)
    {
        std::vector<TTick2> out;
        out.reserve(n + 8);
        while (out.size() < n) {
            FTime = FStart + static_cast<int32_t>(FMade / kRecordsPerSecond);
            const int32_t scrip = (FRng() % 5 != 0) ? static_cast<int32_t>(FRng() % kActive)
                                                    : static_cast<int32_t>(FRng() % kScrips);
            const size_t before = out.size();
            if (FRng() % 10 < 3)
                Trade(scrip, out);
            else
                Depth(scrip, out);
            FMade += out.size() - before;
        }
        out.resize(n);
        return out;
    }

private:
    TTick2 Base(int32_t scrip, char kind)
    {
        TTick2 t;
        InitTick2(t, scrip % 3 == 0 ? 'F' : 'N');
        t.Time = FTime;
        t.ScripNo = 100'000 + scrip;
        t.Kind = kind;
        return t;
    }
    float& Walk(int32_t scrip)
    {
        float& p = FPrice[static_cast<size_t>(scrip)];
        p += static_cast<float>(static_cast<int>(FRng() % 21) - 10) * 0.05f;
        if (p < 1.0f)
            p = 1.0f;
        return p;
    }
    void Trade(int32_t scrip, std::vector<TTick2>& out)
    {
        const float p = Walk(scrip);
        uint32_t& total = FTotal[static_cast<size_t>(scrip)];
        total += 1 + FRng() % 500;
        TTick2 t = Base(scrip, 'T');
        Tick2Set<float>(t, T2::TPrice, p);
        Tick2Set<uint32_t>(t, T2::TTotalQty, total);
        t.Flag = 'T';
        out.push_back(t);
        TTick2 x = Base(scrip, 'X');
        Tick2Set<int64_t>(x, T2::XTradedValue, static_cast<int64_t>(total) * 1'000'000);
        out.push_back(x);
        TTick2 d = Base(scrip, 'D');
        Tick2Set<float>(d, T2::DOpen, 100.0f);
        Tick2Set<float>(d, T2::DHigh, p > 100.0f ? p : 100.0f);
        Tick2Set<float>(d, T2::DLow, p < 100.0f ? p : 100.0f);
        out.push_back(d);
        if (t.Exch == 'F') {
            TTick2 i = Base(scrip, 'I');
            Tick2Set<int32_t>(i, T2::IOI, 10'000 + static_cast<int32_t>(FRng() % 1000));
            out.push_back(i);
        }
    }
    void Depth(int32_t scrip, std::vector<TTick2>& out)
    {
        const float p = Walk(scrip);
        const int levels = 1 + static_cast<int>(FRng() % 5);
        for (int level = 1; level <= levels; ++level) {
            TTick2 t = Base(scrip, static_cast<char>('0' + level));
            Tick2Set<float>(t, T2::LBidPrice, p - 0.05f * static_cast<float>(level));
            Tick2Set<float>(t, T2::LOfferPrice, p + 0.05f * static_cast<float>(level));
            Tick2Set<uint16_t>(t, T2::LBidQty, static_cast<uint16_t>(FRng() % 5000));
            Tick2Set<uint16_t>(t, T2::LOfferQty, static_cast<uint16_t>(FRng() % 5000));
            out.push_back(t);
        }
    }

    std::mt19937 FRng{20240315};
    int32_t FStart;
    int32_t FTime;
    size_t FMade = 0;
    std::vector<float> FPrice;
    std::vector<uint32_t> FTotal;
};

int32_t TodayAt(int h, int n)
{
    return DateTimeToEpochSeconds(std::floor(Now()) + EncodeTime(h, n, 0, 0));
}

// The tick store chain in the program's order on a test volume, torn down in reverse.
struct TChain {
    TTestVolume Volume;
    std::unique_ptr<TDataModuleCodeBase> Module = std::make_unique<TDataModuleCodeBase>();
    std::unique_ptr<TFormKeyDataCBNew> KeyData = std::make_unique<TFormKeyDataCBNew>(*Module);
    std::unique_ptr<TFormKeyDataMem> Mem = std::make_unique<TFormKeyDataMem>(KeyData.get());
    std::unique_ptr<TFormTick2Builder> Builder = std::make_unique<TFormTick2Builder>();

    TChain()
    {
        Builder->Initialize();
        KeyData->KeyDataMem = Mem.get();
        KeyData->Tick2Builder = Builder.get();
    }
    // One batch from the feed; the records stored.
    int32_t Process(const TTick2* records, size_t n)
    {
        FBatch.Assign(records, n * sizeof(TTick2));
        int32_t count = 0;
        KeyData->ProcessTicks("scast.ticks.nse.10001", FBatch, count, TTickOrigin::Outside);
        Builder->PendingTicks.Clear();
        return count;
    }

private:
    TMemoryStream FBatch;
};

void BM_ProcessTicks(benchmark::State& state)
{
    TChain chain;
    TMarket market(TodayAt(9, 15));
    const std::vector<TTick2> records = market.Make(kRecords);
    size_t next = 0;
    int64_t stored = 0;
    for (auto _ : state) {
        stored += chain.Process(records.data() + next, kBatch);
        next = (next + kBatch) % kRecords;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    state.counters["stored/s"] = benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
    state.counters["stored %"] = 100.0 * static_cast<double>(stored) /
                                 static_cast<double>(state.iterations() * kBatch);
}
BENCHMARK(BM_ProcessTicks)->Iterations(kRecords / kBatch)->Unit(benchmark::kMicrosecond);

// A busy scrip whose trades are of one share: 50,000 trades numbered 1 to 50,000, so no
// number below the row's quantity is free for a day record's high and low trades. Each step
// is the next trade and a day record a second later than the last with a new high and a
// new low, so both built trades look for a number every time, find none and stay out of the
// trade table (their rates widen the row).
void BM_DayRecordOnADenseRow(benchmark::State& state)
{
    constexpr uint32_t kTrades = 50'000;
    TChain chain;
    chain.Builder->MakeHighLowRecords = true;
    const int32_t start = TodayAt(9, 15);
    const auto trade = [&](uint32_t q, int32_t time) {
        TTick2 t;
        InitTick2(t, 'N');
        t.ScripNo = 4'711;
        t.Kind = 'T';
        t.Time = time;
        Tick2Set<float>(t, T2::TPrice, 100.0f + static_cast<float>(q % 20) * 0.05f);
        Tick2Set<uint32_t>(t, T2::TTotalQty, q);
        t.Flag = 'T';
        return t;
    };
    std::vector<TTick2> trades;
    for (uint32_t q = 1; q <= kTrades; ++q)
        trades.push_back(trade(q, start + static_cast<int32_t>(q / 100)));
    for (size_t i = 0; i < trades.size(); i += kBatch)
        chain.Process(trades.data() + i, std::min(kBatch, trades.size() - i));
    TTick2 step[2] = {trade(kTrades, trades.back().Time), trades.back()};
    step[1].Kind = 'D';
    Tick2Set<float>(step[1], T2::DOpen, 100.0f);
    uint32_t q = kTrades;
    float high = 101.0f, low = 99.0f;
    for (auto _ : state) {
        step[0] = trade(++q, step[0].Time + 1);
        step[1].Time = step[0].Time;
        high += 0.05f;
        low -= 0.05f;
        Tick2Set<float>(step[1], T2::DHigh, high);
        Tick2Set<float>(step[1], T2::DLow, low);
        chain.Process(step, 2);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// A second a step: the steps stay within the day.
BENCHMARK(BM_DayRecordOnADenseRow)->Iterations(300)->Unit(benchmark::kMicrosecond);

// "Update Trades from T2 file" over a day of a million records, in the job's slices of 5,000
// records; its last step ends the reload, which judges each key's last record against the
// key's row. Arg 0: the day table holds the whole day, and nothing is sent. Arg 1: the tables
// were restored from a copy taken at half the day, so the end numbers each key the file holds
// newer ("sent"; a store that never takes the file's record over a row sends only the keys
// new since the copy, less work). The longest step is what the loop waits for.
void BM_ReloadT2File(benchmark::State& state)
{
    const bool restored = state.range(0) != 0;
    TStoreChain chain;
    TMarket market(TodayAt(9, 15));
    const std::vector<TTick2> records = market.Make(kRecords);
    const auto store = [&](size_t from, size_t to) {
        TMemoryStream batch;
        for (size_t at = from; at < to; at += kBatch) {
            batch.Assign(records.data() + at, std::min(kBatch, to - at) * sizeof(TTick2));
            int32_t count = 0;
            chain.KeyData->ProcessTicks("scast.ticks.nse.10001", batch, count, TTickOrigin::Outside);
            chain.Builder->PendingTicks.Clear();
        }
    };
    const std::filesystem::path copy = chain.Folder() / "copy";
    store(0, kRecords / 2);
    chain.Close();
    CopyDayTables(chain.DayFolder(), copy);
    chain.Open();
    store(kRecords / 2, kRecords);

    using TClock = std::chrono::steady_clock;
    double longest = 0, last = 0;
    int64_t sent = 0;
    for (auto _ : state) {
        if (restored) {
            state.PauseTiming();
            chain.Close();
            CopyDayTables(copy, chain.DayFolder());
            chain.Open();
            state.ResumeTiming();
        }
        TFormTick2Builder& builder = *chain.Builder;
        builder.ReloadTarget = chain.KeyData.get();
        const int32_t from = chain.Mem->CurrentSeqNo;
        builder.ButtonUpdateTradesFromT2Click();
        auto& timer = dynamic_cast<ManualTimer&>(builder.Job().SliceTimer());
        while (builder.Job().Running()) {
            const auto started = TClock::now();
            timer.Fire();
            last = std::chrono::duration<double, std::milli>(TClock::now() - started).count();
            longest = std::max(longest, last);
        }
        sent += chain.Mem->CurrentSeqNo - from;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRecords));
    state.counters["longest step ms"] = longest;
    state.counters["end step ms"] = last;
    state.counters["sent"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReloadT2File)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// A memory store as a trading day leaves it: the newest record per key of 20,000 scrips
// after many replacements.
class TFilledMem {
public:
    TFilledMem()
    {
        Mem.AllDepth = true;
        TMarket market(TodayAt(9, 15));
        const auto records = market.Make(3'000'000);
        Mem.CurrentSeqNo = 1'000'000;
        std::unordered_map<uint64_t, int32_t> last;
        for (const TTick2& t : records) {
            char key[6];
            TFormKeyDataCBNew::MakeKey(t, key);
            uint64_t k = 0;
            std::memcpy(&k, key, sizeof key);
            int32_t& old = last[k];
            const int32_t seq = ++Mem.CurrentSeqNo;
            Mem.AddTick(old, seq, t);
            old = seq;
        }
    }
    TFormKeyDataMem Mem{nullptr};
};

TFilledMem& Filled()
{
    static TFilledMem filled;
    return filled;
}

void BM_MemReadFromSeqNo(benchmark::State& state)
{
    TFormKeyDataMem& mem = Filled().Mem;
    std::mt19937 rng(1);
    const int32_t first = mem.FirstSeqNo(), last = mem.LastSeqNo();
    TMemoryStream s;
    int64_t records = 0;
    for (auto _ : state) {
        s.Clear();
        int32_t seq = first + static_cast<int32_t>(rng() % static_cast<uint32_t>(last - first - 5000));
        mem.ReadFromSeqNo(seq, s, 1000, 0);
        records += static_cast<int64_t>(s.Size() / sizeof(TTick2));
    }
    state.SetItemsProcessed(records);
    state.counters["entries"] = static_cast<double>(mem.List().Count());
    state.counters["slots"] = static_cast<double>(mem.List().SlotCount());
}
BENCHMARK(BM_MemReadFromSeqNo);

// The same bytes copied: 1,000 records from the entries into a reused stream.
void BM_CopyEntries(benchmark::State& state)
{
    const TSeqTickList& list = Filled().Mem.List();
    std::mt19937 rng(1);
    TMemoryStream s;
    s.Reserve(1000 * sizeof(TTick2));
    for (auto _ : state) {
        s.Clear();
        const size_t start = rng() % (list.SlotCount() - 1000);
        uint8_t* out = s.Memory();
        for (size_t i = start; i < start + 1000; ++i, out += sizeof(TTick2))
            std::memcpy(out, &list.Slot(i).Entry.Tick2, sizeof(TTick2));
        s.SetSize(1000 * sizeof(TTick2));
        benchmark::DoNotOptimize(s.Memory());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_CopyEntries);

// 24,000 contiguous bytes with one memcpy.
void BM_CopyFlat(benchmark::State& state)
{
    std::vector<TTick2> from(1000), to(1000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), 1000 * sizeof(TTick2));
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_CopyFlat);

void BM_MemSnapshot(benchmark::State& state)
{
    TFormKeyDataMem& mem = Filled().Mem;
    std::mt19937 rng(2);
    TMemoryStream s;
    int64_t records = 0;
    for (auto _ : state) {
        s.Clear();
        mem.AppendScripTicks(100'000 + static_cast<int32_t>(rng() % kScrips), s);
        records += static_cast<int64_t>(s.Size() / sizeof(TTick2));
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_MemSnapshot);

// The same bytes: a scrip's records copied one by one from where its entries lie.
void BM_CopyScripEntries(benchmark::State& state)
{
    const TSeqTickList& list = Filled().Mem.List();
    std::vector<std::vector<uint32_t>> slots(kScrips);
    for (size_t i = 0; i < list.SlotCount(); ++i)
        if (list.Slot(i).Live)
            slots[static_cast<size_t>(list.Slot(i).Entry.Tick2.ScripNo - 100'000)].push_back(static_cast<uint32_t>(i));
    std::mt19937 rng(2);
    TMemoryStream s;
    s.Reserve(4096);
    int64_t records = 0;
    for (auto _ : state) {
        const auto& mine = slots[rng() % kScrips];
        uint8_t* out = s.Memory();
        for (uint32_t i : mine) {
            std::memcpy(out, &list.Slot(i).Entry.Tick2, sizeof(TTick2));
            out += sizeof(TTick2);
        }
        benchmark::DoNotOptimize(s.Memory());
        records += static_cast<int64_t>(mine.size());
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_CopyScripEntries);

void BM_MemSelective50(benchmark::State& state)
{
    TFormKeyDataMem& mem = Filled().Mem;
    const TSeqTickList& list = mem.List();
    std::mt19937 rng(3);
    TScripCollection scrips;
    for (int i = 0; i < 50; ++i)
        scrips.Add(100'000 + static_cast<int32_t>(rng() % kActive));
    // Starting points, and how many entries each read passes over (Max and the rest of the
    // second it ends in), counted once outside the timing.
    const int32_t first = mem.FirstSeqNo(), last = mem.LastSeqNo();
    std::vector<std::pair<int32_t, int64_t>> starts;
    TMemoryStream s;
    for (int i = 0; i < 256; ++i) {
        const int32_t from = first + static_cast<int32_t>(rng() % static_cast<uint32_t>(last - first - 5000));
        int32_t seq = from;
        mem.ReadFromSeqNoForScrips(scrips, seq, s, 500, 0);
        int64_t passed = 0;
        for (size_t k = list.LowerBound(from); k < list.SlotCount() && list.Slot(k).Entry.SeqNo <= seq; ++k)
            passed += list.Slot(k).Live;
        starts.emplace_back(from, passed);
    }
    int64_t read = 0, written = 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto& [from, passed] = starts[next];
        next = (next + 1) % starts.size();
        int32_t seq = from;
        mem.ReadFromSeqNoForScrips(scrips, seq, s, 500, 0);
        read += passed;
        written += static_cast<int64_t>(s.Size() / sizeof(TTick2));
    }
    state.SetItemsProcessed(read);
    state.counters["written"] = static_cast<double>(written) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MemSelective50);

} // namespace
