// What outside inputs of a plausible large size cost the server's loop: the server runs as the
// program it is with a connected client (tests/console/KxFeedClientRig.h), the NSE cash
// session paced into its feed, and the longest gap between the client's packets is measured
// (the broadcast sends every 0.2 s while records come). KX_SERVER_EXE names another build of
// the program to compare.
//
// BM_MastersListHold/<rows>: a daily list of that many new master archives served from
// loopback at the start (auto mode; 55,000 rows are about the 4 MiB a list may hold): gap_ms
// over 8 s, and sigterm_ms, the time from SIGTERM to the program's end.
// BM_SettingsFileHold/<settings>: a settings file with that many more settings (150,000: 4.6
// MB): start_ms, from the program's start until the client is connected, then gap_ms over 8 s.
// BM_ErrorLogReopenHold: the error log reopened at the start (the open-forms file names it)
// over a day's file of 100 MB: gap_ms over 8 s from the client's connection on.
// Each reports first_ms, the time from the span's start to the client's first packet.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "console/tools/KxShowErrorLog.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDate.h"
#include "tests/console/KxFeedClientRig.h"
#include "tests/platform_qt/KxTestHttpServer.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr auto kSpan = 8s;

double MsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// A session that lasts the span and more, paced at a packet every 20 ms.
const TNSEScenario& Session()
{
    static const TNSEScenario scenario([] {
        TSimConfig config;
        config.Rounds = 800;
        config.UnlistedTokens = 0;
        return config;
    }());
    return scenario;
}

// Starts the rig; false (the benchmark skipped) when it cannot.
bool Start(benchmark::State& state, TFeedClientRig& rig, int settleMs = 1500)
{
    std::string error;
    if (rig.Start(error, settleMs))
        return true;
    state.SkipWithError(("server: " + error).c_str());
    return false;
}

void Report(benchmark::State& state, const TFeedClientRig::TGaps& gaps)
{
    state.SetIterationTime(gaps.LongestMs / 1000.0);
    state.counters["gap_ms"] = gaps.LongestMs;
    state.counters["first_ms"] = gaps.FirstMs;
}

void BM_MastersListHold(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TFeedClientRig rig(Session());
        TTestHttpServer http;
        std::string list;
        for (int i = 0; i < rows; ++i)
            list += "XXNSE" + std::to_string(100000 + i) + ".zip,2024-03-15,10:00:00,100," + http.Url("/m") +
                    ",MASTERS\r\n";
        http.SetBody("/list.csv", list);
        rig.Volume().Write("VarnholtSoftware/Data/masters/DataFileDownloader.ini",
                           "[DailyDownloader]\r\nURL1=" + http.Url("/list.csv") + "\r\n");
        if (!Start(state, rig))
            return;
        // The list is served from here on.
        rig.Pump = [] { QCoreApplication::processEvents(); };
        Report(state, rig.Gaps(Session(), kSpan));
        const auto stop = TClock::now();
        rig.Server.Signal(SIGTERM);
        rig.Server.WaitForExit(std::chrono::minutes(10));
        state.counters["sigterm_ms"] = MsSince(stop);
    }
}
BENCHMARK(BM_MastersListHold)->Arg(5000)->Arg(20000)->Arg(55000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SettingsFileHold(benchmark::State& state)
{
    for (auto _ : state) {
        TFeedClientRig rig(Session());
        rig.ConnectTimeoutMs = 600'000;
        rig.Server.SetInt("AutoDownloadMastersOnStart", 0);
        // A later run than the first: nothing is copied from the registry.
        rig.Volume().Write("bin/Conversion.dat", "[ZiDEZozizu]\nConversion=1\n");
        {
            TIniFile settings(rig.Volume() / "bin/PersonalDetails_Reg.sdc");
            std::vector<std::pair<std::string, std::string>> ints, texts;
            const int more = static_cast<int>(state.range(0));
            for (int i = 0; i < more * 2 / 3; ++i)
                ints.emplace_back("C:-Form" + std::to_string(i) + "-Value", std::to_string(i));
            for (int i = 0; i < more / 3; ++i)
                texts.emplace_back("Connection" + std::to_string(i) + "-Server", "host-" + std::to_string(i) + ".example");
            settings.WriteStrings("MUSR", ints);
            settings.WriteStrings("MUSRS", texts);
            state.counters["file_bytes"] = static_cast<double>(settings.Text().size());
        }
        const auto start = TClock::now();
        if (!Start(state, rig, 0))
            return;
        state.counters["start_ms"] = MsSince(start);
        Report(state, rig.Gaps(Session(), kSpan));
    }
}
BENCHMARK(BM_SettingsFileHold)->Arg(0)->Arg(150'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ErrorLogReopenHold(benchmark::State& state)
{
    for (auto _ : state) {
        TFeedClientRig rig(Session());
        rig.Server.SetInt("AutoDownloadMastersOnStart", 0);
        rig.Volume().Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormErrorLog\n");
        std::string day;
        const TErrorLogRecord r = MakeErrorLogRecord(Now(), "1.0", "feed", "Error", "a message of the day's log");
        for (size_t bytes = 0; bytes < (100u << 20); bytes += sizeof r)
            day.append(reinterpret_cast<const char*>(&r), sizeof r);
        rig.Volume().Write("VarnholtSoftware/Personal/Logs/ZiDEZozizu.ErrorLog." + FormatDateTime("yymmdd", Now()) +
                               ".err",
                           day);
        if (!Start(state, rig, 0))
            return;
        Report(state, rig.Gaps(Session(), kSpan));
    }
}
BENCHMARK(BM_ErrorLogReopenHold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
