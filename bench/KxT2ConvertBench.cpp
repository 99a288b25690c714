// The tick file converter on a day's T2 file of 5,000,000 records (trades, open interest,
// best prices and depth levels of several exchanges), beside a bare read of the same file.
// Figures are records per second; the file lies in the page cache after the first pass. The
// CSV outputs hold about as many bytes as the input, so a bare write of that many bytes is
// measured too: new file pages cost the kernel more than a read of cached ones.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/KxT2Convert.h"

namespace {

constexpr int64_t kRecords = 5'000'000;

struct TBenchFiles {
    std::string Folder;
    std::string Input;
    std::string Output;

    TBenchFiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxbench.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Folder = pattern;
        Input = Folder + "/20261211.t2";
        Output = Folder + "/out/";
        std::filesystem::create_directories(Output);
        static constexpr char kKinds[] = {'T', 'T', '1', 'Q', 'Q', 'I', 'P', 'T'};
        static constexpr char kExch[] = {'N', 'F', 'B', 'M', 'U', 'X'};
        std::vector<TTick2> records(static_cast<size_t>(kRecords));
        for (int64_t i = 0; i < kRecords; ++i) {
            TTick2& r = records[static_cast<size_t>(i)];
            InitTick2(r, kExch[i % 6]);
            r.ScripNo = static_cast<int32_t>(1000 + i % 3000);
            r.Time = 885'000'000 + static_cast<int32_t>(i / 200);
            r.Kind = kKinds[i % 8];
            // Prices in paise steps across a wide range, so few repeat.
            const float price = static_cast<float>(10'000 + (i * 7919) % 2'000'000) / 20.0f;
            if (r.Kind == 'Q') {
                r.Values[0] = i % 2 ? 'B' : 'O';
                r.Values[1] = 1;
                Tick2Set(r, T2::QPrice, price);
                Tick2Set<int32_t>(r, T2::QQty, static_cast<int32_t>(i % 100'000));
            } else {
                Tick2Set(r, 11, price);
                Tick2Set(r, 15, price + 0.05f);
                Tick2Set<int32_t>(r, 19, static_cast<int32_t>(i));
            }
        }
        FILE* f = std::fopen(Input.c_str(), "wb");
        if (!f || std::fwrite(records.data(), sizeof(TTick2), records.size(), f) != records.size())
            std::abort();
        std::fclose(f);
    }
    ~TBenchFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
};

TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

void BM_BareRead(benchmark::State& state)
{
    const std::string& input = Files().Input;
    std::vector<TTick2> chunk(8192);
    int64_t sum = 0;
    for (auto _ : state) {
        const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n;
        while ((n = ::read(fd, chunk.data(), chunk.size() * sizeof(TTick2))) > 0)
            sum += chunk[0].ScripNo;
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

// The CSV conversion's output volume written in the converter's blocks, then removed.
void BM_BareWriteOfCsvVolume(benchmark::State& state)
{
    const TBenchFiles& files = Files();
    int64_t bytes = 0;
    {
        TT2Converter c(TT2Target::CSV, files.Input, files.Output);
        c.Run();
        for (const std::string& f : c.Outputs()) {
            bytes += static_cast<int64_t>(std::filesystem::file_size(f));
            std::filesystem::remove(f);
        }
    }
    const std::vector<char> block(256 * 1024, 'x');
    const std::string name = files.Output + "bare.csv";
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size()))
            if (::write(fd, block.data(), static_cast<size_t>(std::min<int64_t>(left, block.size()))) < 0)
                state.SkipWithError("write");
        ::close(fd);
        state.PauseTiming();
        std::filesystem::remove(name);
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BareWriteOfCsvVolume)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state)
{
    const auto target = static_cast<TT2Target>(state.range(0));
    const TBenchFiles& files = Files();
    for (auto _ : state) {
        TT2Converter c(target, files.Input, files.Output);
        if (c.Run() != TT2Converter::TState::Done)
            state.SkipWithError(c.Error().c_str());
        state.PauseTiming();
        // CSV outputs are appended to: each pass starts from none.
        for (const std::string& f : c.Outputs())
            std::filesystem::remove(f);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Convert)
    ->Arg(static_cast<int>(TT2Target::T13))
    ->Arg(static_cast<int>(TT2Target::OI))
    ->Arg(static_cast<int>(TT2Target::CSV))
    ->ArgName("target")
    ->Unit(benchmark::kMillisecond);

} // namespace
