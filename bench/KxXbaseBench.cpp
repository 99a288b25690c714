// The xBase engine on a table shaped like the tick store's day table (6-byte raw key,
// integer, 24-byte raw record; tag on the key, kept in its .cdx): appends (the index file
// written at the close included), seek-and-replace over 200,000 keys, opening 1,000,000
// records with their index file read and checked, or with the tag rebuilt, each beside the
// bare system calls that move the same bytes (pwrite of each record, pread of the whole
// table). On the trade table's shape at 1 M and 20 M records: the timed write of the index
// file with its longest step, and the open with that file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Timer.h"
#include "platform/xbase/XbIndexFile.h"
#include "platform/xbase/XbTable.h"

namespace {

constexpr uint32_t kKeys = 200'000;
constexpr uint32_t kOpenRecords = 1'000'000;
constexpr uint32_t kRecordLength = 1 + 6 + 4 + 24;

const std::vector<TXbFieldInfo> kDayFields = {{"Key", 'Z', 6}, {"SeqNo", 'I', 4}, {"Data", 'Z', 24}};
const std::vector<TXbTagInfo> kDayTags = {{"Main", "Key"}};

// A folder of its own below the system's temporary folder, removed at exit (before the
// name is destroyed: exit handlers run in the reverse order of their registration).
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxbench.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    [[maybe_unused]] static const int removal = std::atexit([] { std::filesystem::remove_all(Folder()); });
    return folder;
}

// The day table's key: scrip number most significant byte first, then a label.
std::string DayKey(uint32_t scrip)
{
    std::string key = "    T ";
    for (int i = 0; i < 4; ++i)
        key[static_cast<size_t>(i)] = static_cast<char>(scrip >> (24 - 8 * i));
    return key;
}

// Scrip numbers 1..n in a shuffled order, as ticks of a day arrive.
std::vector<uint32_t> Shuffled(uint32_t n, unsigned seed)
{
    std::vector<uint32_t> v(n);
    std::iota(v.begin(), v.end(), 1u);
    std::shuffle(v.begin(), v.end(), std::mt19937(seed));
    return v;
}

void AppendRecord(TXbTable& t, TXbField key, TXbField seq, TXbField data, uint32_t scrip, const std::string& tick)
{
    t.AppendStart();
    key.Assign(DayKey(scrip));
    seq.AssignUInt(scrip);
    data.Assign(tick);
    t.Append();
}

// A day table of the scrips given with its index file, closed again.
void MakeDayTable(const std::string& file, const std::vector<uint32_t>& scrips)
{
    std::filesystem::remove(file);
    TXbEngine engine;
    TXbTable t(engine);
    if (!t.Create(file, kDayFields))
        std::abort();
    const std::string tick(24, 'x');
    for (uint32_t s : scrips)
        AppendRecord(t, t.Field("Key"), t.Field("SeqNo"), t.Field("Data"), s, tick);
    if (!t.OpenIndex(kDayTags, XbIndexPathFor(file)))
        std::abort();
}

void BM_Append(benchmark::State& state)
{
    const std::string file = Folder() + "/append.dbf";
    const std::vector<uint32_t> scrips = Shuffled(kKeys, 1);
    const std::string tick(24, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(file);
        TXbEngine engine;
        TXbTable t(engine);
        if (!t.Create(file, kDayFields) || !t.OpenIndex(kDayTags, XbIndexPathFor(file)) || !t.SelectTag("Main"))
            state.SkipWithError("cannot create");
        TXbField key = t.Field("Key"), seq = t.Field("SeqNo"), data = t.Field("Data");
        state.ResumeTiming();
        for (uint32_t s : scrips)
            AppendRecord(t, key, seq, data, s, tick);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_SeekReplace(benchmark::State& state)
{
    const std::string file = Folder() + "/replace.dbf";
    MakeDayTable(file, Shuffled(kKeys, 2));
    TXbEngine engine;
    TXbTable t(engine);
    if (!t.Open(file) || !t.OpenIndex(kDayTags, XbIndexPathFor(file)) || !t.SelectTag("Main"))
        state.SkipWithError("cannot open");
    TXbField key = t.Field("Key"), seq = t.Field("SeqNo"), data = t.Field("Data");
    // A day's stream of ticks over the keys, changed each time.
    const std::vector<uint32_t> order = Shuffled(kKeys, 3);
    std::vector<std::string> keys(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i)
        keys[i] = DayKey(order[i]);
    char tick[24] = {};
    uint32_t next = 0;
    int32_t seqNo = 0;
    for (auto _ : state) {
        const std::string& k = keys[next];
        next = next + 1 == kKeys ? 0 : next + 1;
        if (!t.SeekN(k.data(), 6))
            state.SkipWithError("key not found");
        ++seqNo;
        std::memcpy(tick, &seqNo, sizeof seqNo);
        key.Assign(k);
        seq.AssignInt(seqNo);
        data.Assign(std::string_view(tick, sizeof tick));
    }
    state.SetItemsProcessed(state.iterations());
}

const std::string& OpenTable()
{
    static const std::string file = [] {
        const std::string f = Folder() + "/open.dbf";
        MakeDayTable(f, Shuffled(kOpenRecords, 4));
        return f;
    }();
    return file;
}

void BM_OpenWithIndexFile(benchmark::State& state)
{
    OpenTable();
    for (auto _ : state) {
        TXbEngine engine;
        TXbTable t(engine);
        if (!t.Open(OpenTable()) || !t.OpenIndex(kDayTags, XbIndexPathFor(OpenTable())) || !t.Repairs().empty())
            state.SkipWithError("the index file was not used");
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kOpenRecords);
}

// Read only and with no index file, so the tag is built from the records and not written.
void BM_OpenAndRebuild(benchmark::State& state)
{
    OpenTable();
    for (auto _ : state) {
        TXbEngine engine;
        engine.Settings.ReadOnly = true;
        TXbTable t(engine);
        if (!t.Open(OpenTable()) || !t.OpenIndex(kDayTags, Folder() + "/none.cdx"))
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kOpenRecords);
}

// The trade table's shape (18.9 M trades made a 158 MB index file): a key of
// STR(TokenNo,7) + STR(TOTALQTY) over a day's trades of 5,000 scrips, in the order they
// traded.
const std::vector<TXbFieldInfo> kTradeFields = {{"EXCH", 'C', 1},     {"TokenNo", 'I', 4},
                                               {"TIMENO", 'I', 4},   {"BUYSELL", 'C', 1},
                                               {"TOTALQTY", 'I', 4, 0, true}, {"LASTRATE", 'I', 4},
                                               {"MARK", 'C', 1},     {"OPENINT", 'I', 4}};
const std::vector<TXbTagInfo> kTradeTags = {{"MAINKEY", "STR(TokenNo,7) + STR(TOTALQTY)"}};
constexpr uint32_t kTradeScrips = 5000;

void AppendTrade(TXbTable& t, uint32_t i)
{
    t.AppendStart();
    t.Field("EXCH").AssignChar('N');
    t.Field("TokenNo").AssignInt(static_cast<int32_t>(i * 2654435761u % kTradeScrips + 1));
    t.Field("TOTALQTY").AssignUInt(i / kTradeScrips * 25 + 1);
    t.Field("LASTRATE").AssignInt(static_cast<int32_t>(i));
    t.Append();
}

// A trade table of n records (made once per size, without its index file).
std::string TradeTable(uint32_t n)
{
    const std::string file = Folder() + "/trades" + std::to_string(n) + ".dbf";
    if (std::filesystem::exists(file))
        return file;
    TXbEngine engine;
    TXbTable t(engine);
    if (!t.Create(file, kTradeFields))
        std::abort();
    for (uint32_t i = 0; i < n; i += TXbTable::kMaxAppendRecords) {
        t.BeginBatch();
        for (uint32_t j = i; j < std::min(n, i + TXbTable::kMaxAppendRecords); ++j)
            AppendTrade(t, j);
        if (!t.EndBatch())
            std::abort();
    }
    return file;
}

// The save of the index file as the loop runs it once a minute while the table changes:
// a trade appended, then the index timer's callbacks until the file is written. Each
// callback is one hold of the loop: the longest is reported beside the whole save. The
// file the save replaces is first put on the disk, as a minute after its own write: the
// rename frees it, and freeing pages still being written waits for them.
void BM_SaveIndex(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::string file = TradeTable(n);
    ManualTimer* timer = nullptr;
    SetManualTimerFactory(timer);
    TXbEngine engine;
    TXbTable t(engine);
    if (!t.Open(file) || !t.OpenIndex(kTradeTags, XbIndexPathFor(file)))
        state.SkipWithError("cannot open");
    uint32_t next = n;
    double longest = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AppendTrade(t, next++);
        const int old = open(XbIndexPathFor(file).c_str(), O_RDONLY | O_CLOEXEC);
        if (old < 0 || fdatasync(old) != 0)
            state.SkipWithError("cannot sync the index file");
        close(old);
        state.ResumeTiming();
        while (timer && timer->Enabled()) {
            const auto start = std::chrono::steady_clock::now();
            timer->Fire();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++steps;
        }
    }
    SetTimerFactory(nullptr);
    state.counters["longest_step_ms"] = longest;
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * n);
}

// The trade table opened with its index file, as every start after the day's first does.
void BM_OpenTradesWithIndexFile(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::string file = TradeTable(n);
    {
        TXbEngine engine;
        TXbTable t(engine);
        if (!t.Open(file) || !t.OpenIndex(kTradeTags, XbIndexPathFor(file)))
            state.SkipWithError("cannot open");
    }
    for (auto _ : state) {
        TXbEngine engine;
        TXbTable t(engine);
        if (!t.Open(file) || !t.OpenIndex(kTradeTags, XbIndexPathFor(file)) || !t.Repairs().empty())
            state.SkipWithError("the index file was not used");
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The bare calls: one pwrite per appended record.
void BM_BarePwriteAppend(benchmark::State& state)
{
    const std::string file = Folder() + "/bare-append";
    const char record[kRecordLength + 1] = {};
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        state.ResumeTiming();
        for (uint32_t i = 0; i < kKeys; ++i)
            benchmark::DoNotOptimize(pwrite(fd, record, sizeof record, static_cast<off_t>(i) * kRecordLength));
        state.PauseTiming();
        close(fd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// The bare calls: one pwrite per replaced record, at the records of a day's stream.
void BM_BarePwriteReplace(benchmark::State& state)
{
    const std::string file = Folder() + "/bare-replace";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::vector<char> all(static_cast<size_t>(kKeys) * kRecordLength, ' ');
    if (pwrite(fd, all.data(), all.size(), 0) != static_cast<ssize_t>(all.size()))
        state.SkipWithError("cannot write");
    const std::vector<uint32_t> order = Shuffled(kKeys, 3);
    const char record[kRecordLength] = {};
    uint32_t next = 0;
    for (auto _ : state) {
        const off_t at = static_cast<off_t>(order[next] - 1) * kRecordLength;
        next = next + 1 == kKeys ? 0 : next + 1;
        benchmark::DoNotOptimize(pwrite(fd, record, sizeof record, at));
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

// The bare calls: reading the whole table of the open benchmarks.
void BM_BarePreadWholeFile(benchmark::State& state)
{
    std::vector<char> buffer(std::filesystem::file_size(OpenTable()));
    for (auto _ : state) {
        const int fd = open(OpenTable().c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kOpenRecords);
}

} // namespace

BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePwriteAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekReplace);
BENCHMARK(BM_BarePwriteReplace);
BENCHMARK(BM_OpenWithIndexFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePreadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIndex)->Arg(1'000'000)->Arg(20'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenTradesWithIndexFile)->Arg(1'000'000)->Arg(20'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
