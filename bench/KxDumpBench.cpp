// Raw dump recording and replay: writing deliveries through a dump file frame in header
// mode, and cutting a recorded stream back into chunks, beside a bare write of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/KxFrameDumpFile.h"
#include "foundation/KxUtilsDump.h"

namespace {

constexpr int kDeliveries = 1000;

// Deliveries of the sizes an NSE feed brings: one to four 512-byte packets.
std::vector<std::string> Deliveries()
{
    std::vector<std::string> out;
    for (int i = 0; i < kDeliveries; ++i)
        out.emplace_back(static_cast<size_t>(512 * (1 + i % 4)), static_cast<char>(i));
    return out;
}

std::string Recorded()
{
    std::string stream;
    TDumpChunkHeader h;
    InitDumpChunkHeader(h);
    // Every chunk carries the same time.
    h.Time = 46000.5;
    for (const std::string& d : Deliveries()) {
        // The largest delivery, 2048, fits the 16-bit length.
        h.DataLength = static_cast<uint16_t>(d.size());
        // The header's raw bytes go before each delivery's payload, as a recording lays them out.
        stream.append(reinterpret_cast<const char*>(&h), sizeof h);
        stream += d;
    }
    return stream;
}

std::string ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kxbench.XXXXXX").string();
    // mkdtemp replaces the six X's in place; without a folder the benchmark cannot run.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    // The slash lets file names be appended directly.
    return pattern + "/";
}

void BM_DumpDecoderFeed(benchmark::State& state)
{
    const std::string stream = Recorded();
    const int32_t slice = static_cast<int32_t>(state.range(0));
    TDumpDecoder decoder(8192);
    int64_t chunks = 0;
    decoder.OnChunk = [&](const std::string&, int32_t, TDateTime, const uint8_t*, int32_t) { ++chunks; };
    for (auto _ : state) {
        // Feeding 4096- or 65536-byte slices makes chunks straddle calls; at 4096, a 2048-byte
        // delivery and its header can be split across two slices.
        for (size_t at = 0; at < stream.size(); at += static_cast<size_t>(slice)) {
            const size_t n = std::min(stream.size() - at, static_cast<size_t>(slice));
            decoder.Feed(stream.data() + at, static_cast<int32_t>(n));
        }
    }
    benchmark::DoNotOptimize(chunks);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.SetItemsProcessed(state.iterations() * kDeliveries);
}
BENCHMARK(BM_DumpDecoderFeed)->Arg(4096)->Arg(65536);

void BM_DumpFileWriteHeaderMode(benchmark::State& state)
{
    const std::vector<std::string> deliveries = Deliveries();
    const std::string folder = ScratchFolder();
    TFrameDumpFile frame("FrameDumpFileRaw");
    frame.Folder = folder;
    // With no date pattern the file is folder plus "raw.dat", the name removed below.
    frame.DatePattern = "";
    frame.Suffix = "raw.dat";
    frame.HeaderMode = true;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& d : deliveries) {
            frame.WriteData(d.data(), static_cast<int32_t>(d.size()));
            bytes += static_cast<int64_t>(d.size());
        }
        // Closing and removing the file stay untimed, so each iteration writes a new file.
        state.PauseTiming();
        frame.CloseFile();
        std::filesystem::remove(folder + "raw.dat");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * kDeliveries);
}
BENCHMARK(BM_DumpFileWriteHeaderMode);

// The floor: the same deliveries written with one plain write() each.
void BM_PlainWrite(benchmark::State& state)
{
    const std::vector<std::string> deliveries = Deliveries();
    const std::string folder = ScratchFolder();
    const std::string name = folder + "plain.dat";
    int64_t bytes = 0;
    for (auto _ : state) {
        // Each iteration truncates the file, matching the new file of the header-mode run.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (const std::string& d : deliveries) {
            benchmark::DoNotOptimize(::write(fd, d.data(), d.size()));
            bytes += static_cast<int64_t>(d.size());
        }
        ::close(fd);
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * kDeliveries);
}
BENCHMARK(BM_PlainWrite);

} // namespace
