// What one read and one write of the settings store cost, and a value rewritten in place,
// with a settings file of a few hundred keys, as a configured server has, and with one of
// 4.9 MB (the store keeps the file parsed; its first read, the parse, is not timed). And what a path below the volume
// costs to resolve, each part looked up whatever its letter case.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"

namespace {

// A volume in a fresh temporary folder with `keys` integer and string settings, the file
// written in one go.
class TSettingsVolume {
public:
    explicit TSettingsVolume(int keys)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxbench.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        FPath = pattern;
        SetVolumeFolder(FPath);
        SetExeFileName(FPath + "/ZiDEZozizu");
        if (keys == 0)
            return;
        std::string ints = "[MUSR]\n", texts = "[MUSRS]\n";
        for (int i = 0; i < keys; ++i) {
            ints += "C:-Form" + std::to_string(i) + "-Value=" + std::to_string(i) + "\n";
            texts += "Connection" + std::to_string(i) + "-Server=10.0.0." + std::to_string(i % 250) + "\n";
        }
        std::ofstream(FPath + "/PersonalDetails_Reg.sdc") << ints << texts;
        Bytes = static_cast<double>(ints.size() + texts.size());
    }
    ~TSettingsVolume()
    {
        SetVolumeFolder("");
        SetExeFileName("");
        std::filesystem::remove_all(FPath);
    }

    double Bytes = 0;

private:
    std::string FPath;
};

void BM_ReadUserInt(benchmark::State& state)
{
    TSettingsVolume volume(static_cast<int>(state.range(0)));
    const std::string key = "C:-Form" + std::to_string(state.range(0) / 2) + "-Value";
    if (ReadUserInt(key, -1) != state.range(0) / 2)
        state.SkipWithError("the setting was not read");
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadUserInt(key, -1));
    state.counters["file_bytes"] = volume.Bytes;
}
BENCHMARK(BM_ReadUserInt)->Arg(50)->Arg(300)->Arg(85'000);

void BM_WriteUserIntChanged(benchmark::State& state)
{
    TSettingsVolume volume(static_cast<int>(state.range(0)));
    int32_t v = 0;
    for (auto _ : state)
        WriteUserInt("C:-Form1-Value", ++v);
}
BENCHMARK(BM_WriteUserIntChanged)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_WriteUserIntUnchanged(benchmark::State& state)
{
    TSettingsVolume volume(static_cast<int>(state.range(0)));
    for (auto _ : state)
        WriteUserInt("C:-Form1-Value", 1);
}
BENCHMARK(BM_WriteUserIntUnchanged)->Arg(300);

// The broadcast's sequence number, rewritten where it stands after every broadcast.
void BM_WriteUserIntInPlace(benchmark::State& state)
{
    TSettingsVolume volume(static_cast<int>(state.range(0)));
    int32_t v = 100'000'000;
    WriteUserIntInPlace("CSeqNo.", v);
    for (auto _ : state)
        WriteUserIntInPlace("CSeqNo.", ++v);
    if (ReadUserInt("CSeqNo.", -1) != v)
        state.SkipWithError("the value was not written");
}
BENCHMARK(BM_WriteUserIntInPlace)->Arg(300)->Arg(85'000);

// A bhav-copy file of a year's folder (250 files beside it), the folders above it holding
// a few entries each; with range(0) the data folder also stands in a second spelling.
void BM_VolumePath(benchmark::State& state)
{
    TSettingsVolume volume(0);
    const std::string v = GetVolumeFolder();
    const std::string folder = v + "/VarnholtSoftware/Data/Raw/BhavCopy/NSE.FO/";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 250; ++i)
        std::ofstream(folder + "fo" + std::to_string(10000000 + i) + ".csv");
    for (const char* other : {"masters", "intra", "ServerData", "Import"})
        std::filesystem::create_directories(v + "/VarnholtSoftware/Data/" + other);
    if (state.range(0))
        std::filesystem::create_directories(v + "/VarnholtSoftware/data/Raw");
    // Folders changed within the last seconds are read at every call (see VolumePath): the
    // steady state is measured, as a bhav copy's lines meet it.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (auto _ : state)
        benchmark::DoNotOptimize(VolumePath("\\VarnholtSoftware\\Data\\Raw\\BhavCopy\\NSE.FO\\fo10000100.csv"));
}
BENCHMARK(BM_VolumePath)->Arg(0)->Arg(1);

} // namespace
