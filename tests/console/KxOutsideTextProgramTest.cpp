// The running server against sites that send more text than any line should hold: its
// clients go on getting their ticks, and its log holds every line cut.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>

#include "foundation/KxLogLine.h"
#include "tests/console/KxFeedClientRig.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/platform_qt/QtTestLoop.h"

namespace {

using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// The update description (both addresses) and the masters list are answered 404 with a
// 3 MB reason phrase while a client is connected.
TEST(OutsideTextProgram, AHugeReasonPhraseHoldsNoClientAndNoLogLine)
{
    TSimConfig config;
    config.Rounds = 3000;
    config.UnlistedTokens = 0;
    const TNSEScenario scenario(config);
    TFeedClientRig rig(scenario);
    TTestHttpServer http;
    const std::string huge(3'000'000, 'r');
    http.Set("/list.csv", TTestResponse{.Status = 404, .Reason = huge});
    http.Set("/desc.txt", TTestResponse{.Status = 404, .Reason = huge});
    rig.Volume().Write("VarnholtSoftware/Data/masters/DataFileDownloader.ini",
                       "[DailyDownloader]\r\nURL1=" + http.Url("/list.csv") + "\r\n");
    rig.Volume().Write("bin/ZiDEZozizu.upgrade.ini",
                       "[INFO]\r\nUpgradeURL=" + http.Url("/desc.txt") + "\r\nUpgradeURL2=" + http.Url("/desc.txt") + "\r\n");
    rig.Server.SetInt("C:-VOVoderoMain-GetLatestVersionOnStart", 1);
    std::string error;
    ASSERT_TRUE(rig.Start(error)) << error << rig.Server.Log();
    rig.Pump = [] { QCoreApplication::processEvents(); };
    // Qt's client takes seconds over each status line, in its own thread: the span sees the
    // first answers of both arrive and be logged.
    const double gapMs = rig.Gaps(scenario, 25s).LongestMs;
    // A held loop sent nothing for many seconds; a loaded machine has stalled past a second
    // on its own.
    EXPECT_LT(gapMs, 3000);

    // The second address follows the first; its answer takes as long again. On a loaded
    // machine Qt's client may pass a transfer's deadline over the status line instead.
    const std::string tried = "No update description from " + http.Url("/desc.txt") + ": ";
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
