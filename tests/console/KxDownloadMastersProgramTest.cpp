// The masters download in the running server: a long daily list is taken in without
// holding the loop, so connected clients go on getting their ticks and SIGTERM is answered.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "foundation/KxIniFile.h"
#include "tests/console/KxFeedClientRig.h"
#include "tests/platform_qt/KxTestHttpServer.h"

namespace {

using namespace std::chrono_literals;

// A daily list of that many new master archives, each in the folder at that address.
std::string DailyList(int rows, const std::string& folder)
{
    std::string list;
    for (int i = 0; i < rows; ++i)
        list += "XXNSE" + std::to_string(100000 + i) + ".zip,2024-03-15,10:00:00,100," + folder + ",MASTERS\r\n";
    return list;
}

TSimConfig Rounds(int rounds)
{
    TSimConfig config;
    config.Rounds = rounds;
    config.UnlistedTokens = 0;
    return config;
}

// Starts the server with its masters list at that address; the test's loop serves it from
// then on, while the client is measured.
void Start(TFeedClientRig& rig, const std::string& listUrl)
{
    rig.Volume().Write("VarnholtSoftware/Data/masters/DataFileDownloader.ini",
                       "[DailyDownloader]\r\nURL1=" + listUrl + "\r\n");
    std::string error;
    ASSERT_TRUE(rig.Start(error)) << error << rig.Server.Log();
    rig.Pump = [] { QCoreApplication::processEvents(); };
}

} // namespace

// 20,000 rows, all new and so all selected: each is marked pending in the record file, the
// client's ticks keep coming meanwhile, and SIGTERM ends the server at once.
TEST(DownloadMastersProgram, ALongListHoldsNoClient)
{
    constexpr int kRows = 20'000;
    const TNSEScenario scenario(Rounds(800));
    TFeedClientRig rig(scenario);
    TTestHttpServer http;
    http.SetBody("/list.csv", DailyList(kRows, http.Url("/m")));
    Start(rig, http.Url("/list.csv"));
    if (HasFatalFailure())
        return;
    // Held by the list, the client got nothing for the whole 8 s; taken in slices the gap is
    // a broadcast tick or two (0.2 to 0.5 s, under the sanitizers too), but a loaded machine
    // under the sanitizers has stalled past a second on its own.
    const double gapMs = rig.Gaps(scenario, 8s).LongestMs;
    EXPECT_LT(gapMs, 3000) << rig.Server.Log().substr(0, 4000);
    ASSERT_FALSE(http.Paths.empty());
    EXPECT_EQ(http.Paths.front(), "/list.csv");
    EXPECT_GT(http.Paths.size(), 1u) << "the downloads began";

    const TIniFile record(rig.Volume() / "VarnholtSoftware/Import/RTDownloadedFileList.Dat");
    EXPECT_EQ(record.ReadSection("LastDownloadInfo").size(), static_cast<size_t>(kRows));
    EXPECT_EQ(record.ReadString("LastDownloadInfo", "XXNSE" + std::to_string(100000 + kRows - 1) + ".zip", ""), "-");

    rig.Server.Signal(SIGTERM);
    EXPECT_EQ(rig.Server.WaitForExit(5s), 0) << rig.Server.Log().substr(0, 4000);
}

// A list server that sends header lines without end: the download refuses it as the head
// passes its bound and says so, the peer is left (nothing reads on, its connection closed),
// the client's ticks keep coming and SIGTERM ends the server at once.
TEST(DownloadMastersProgram, AListHeadWithoutEndIsRefusedAndLeft)
{
    const TNSEScenario scenario(Rounds(400));
    TFeedClientRig rig(scenario);
    TTestHttpServer http;
    std::string lines;
    while (lines.size() < 16 * 1024)
        lines += "X-Filler: 0123456789abcdef\r\n";
    http.Set("/list.csv", TTestResponse{.Endless = lines});
    Start(rig, http.Url("/list.csv"));
    if (HasFatalFailure())
        return;
    EXPECT_LT(rig.Gaps(scenario, 4s).LongestMs, 3000) << rig.Server.Log().substr(0, 4000);
    EXPECT_NE(rig.Server.Log().find("The response's head runs past 65536 bytes or 100 lines"), std::string::npos)
        << rig.Server.Log().substr(0, 4000);
    ASSERT_EQ(http.Paths.size(), 1u);
    EXPECT_TRUE(RunLoopUntil([&] { return http.OpenConnections() == 0; }, 5000));
    const int64_t sent = http.EndlessSent();
    RunLoopUntil([] { return false; }, 1000);
    EXPECT_EQ(http.EndlessSent(), sent) << "nothing reads on";

    rig.Server.Signal(SIGTERM);
    EXPECT_EQ(rig.Server.WaitForExit(5s), 0) << rig.Server.Log().substr(0, 4000);
}
