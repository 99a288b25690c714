// The masters download and the self-update in the running server: a long daily list is taken
// in without holding the loop, and a site sending more text than any line should hold is
// logged cut, so connected clients go on getting their ticks and SIGTERM is answered.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>

#include "foundation/KxIniFile.h"
#include "foundation/KxLogLine.h"
#include "tests/console/KxFeedClientRig.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/platform_qt/QtTestLoop.h"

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

// A session of that many rounds over tokens all in the masters.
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

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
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

// The update description (both addresses) and the masters list are answered 404 with a
// 3 MB reason phrase while a client is connected.
TEST(OutsideTextProgram, AHugeReasonPhraseHoldsNoClientAndNoLogLine)
{
    const TNSEScenario scenario(Rounds(3000));
    TFeedClientRig rig(scenario);
    TTestHttpServer http;
    const std::string huge(3'000'000, 'r');
    http.Set("/list.csv", TTestResponse{.Status = 404, .Reason = huge});
    http.Set("/desc.txt", TTestResponse{.Status = 404, .Reason = huge});
    http.Set("/desc2.txt", TTestResponse{.Status = 404, .Reason = huge});
    rig.Volume().Write("bin/ZiDEZozizu.upgrade.ini",
                       "[INFO]\r\nUpgradeURL=" + http.Url("/desc.txt") + "\r\nUpgradeURL2=" + http.Url("/desc2.txt") + "\r\n");
    rig.Server.SetInt("C:-VOVoderoMain-GetLatestVersionOnStart", 1);
    Start(rig, http.Url("/list.csv"));
    if (HasFatalFailure())
        return;
    // The span sees the answers of both arrive and be refused or logged.
    const double gapMs = rig.Gaps(scenario, 8s).LongestMs;
    // A held loop sent nothing for many seconds; a loaded machine has stalled past a second
    // on its own.
    EXPECT_LT(gapMs, 3000);

    // The second address follows the first (another name, so that the log folds no line).
    const std::string tried = "No update description from " + http.Url("/desc");
    // The masters list's outcome, a 404 or an error, says "ErrorCode: ".
    RunLoopUntil([&] { return Count(rig.Server.Log(), tried) == 2 && Count(rig.Server.Log(), "ErrorCode: ") > 0; },
                 120'000);
    const std::string log = rig.Server.Log();
    EXPECT_EQ(Count(log, tried), 2u) << log.substr(0, 4000);
    EXPECT_GT(Count(log, "ErrorCode: "), 0u);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), kMaxLogLine + 40) << line.substr(0, 200);

    rig.Server.Signal(SIGTERM);
    EXPECT_EQ(rig.Server.WaitForExit(5s), 0) << log.substr(0, 4000);
}
