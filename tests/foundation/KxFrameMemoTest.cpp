/*
 * Tests for the memo that holds a frame's lines, its optional echo to stderr, and the refresh memo
 * built on it. The echo is switched on and off through static calls, so it covers every memo at
 * once. Each test that turns it on turns it off again, and the folding tests flush what is held
 * before they read stderr. ClockScope gives timed lines and fold windows a fixed moment that the
 * tests advance by hand.
 */
#include "foundation/KxFrameMemo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/KxFrameRefreshList.h"
#include "foundation/KxLogLine.h"
#include "foundation/KxLogLines.h"
#include "foundation/KxUtilsDate.h"

namespace {

// Installs a fixed clock for one test.
struct ClockScope {
    FixedClock clock;
    explicit ClockScope(TDateTime now) : clock(now) { SetCurrentClock(&clock); }
    ~ClockScope() { SetCurrentClock(nullptr); }
};

// Each change becomes one letter, A for an appended line and C for any other change, so an order
// of notices compares as a string.
std::string Changes(const std::vector<TMemoChange>& seen)
{
    std::string s;
    for (TMemoChange c : seen)
        s += c == TMemoChange::Appended ? 'A' : 'C';
    return s;
}

} // namespace

TEST(FrameMemo, EmptiesInOneStepPastThreeHundredLines)
{
    TFrameMemo memo("Owner");
    std::vector<TMemoChange> seen;
    memo.OnChange = [&](TMemoChange c) { seen.push_back(c); };
    for (int i = 1; i <= 301; ++i)
        memo.AddLine(std::to_string(i));
    EXPECT_EQ(memo.Lines().size(), 301u);
    seen.clear();
    // The 302nd line empties the memo and then adds itself, so the notices are a clear followed by
    // an append.
    memo.AddLine("302");
    ASSERT_EQ(memo.Lines().size(), 1u);
    EXPECT_EQ(memo.Lines()[0], "302");
    EXPECT_EQ(Changes(seen), "CA");

    memo.Clear1Click();
    EXPECT_TRUE(memo.Lines().empty());
    EXPECT_EQ(Changes(seen), "CAC");
}

TEST(FrameMemo, KeepGrowsWithoutLimit)
{
    TFrameMemo memo;
    // With Keep set, the line limit does not apply at all.
    memo.Keep = true;
    for (int i = 0; i < 1000; ++i)
        memo.AddLine("x");
    EXPECT_EQ(memo.Lines().size(), 1000u);
}

TEST(FrameMemo, TimedLineCarriesTheClocksTime)
{
    ClockScope at(EncodeDate(2026, 3, 2) + EncodeTime(9, 5, 7, 42));
    TFrameMemo memo;
    memo.AddTimedLine("started");
    // Timed lines take the form hh:nn:ss:zzz followed by " | " and the text.
    EXPECT_EQ(memo.Lines().back(), "09:05:07:042 | started");
}

TEST(FrameMemo, EchoWritesOwnerAndLineToStderrOnlyWhenOnAndNoBlankLines)
{
    TFrameMemo memo("TCP Server 1");
    testing::internal::CaptureStderr();
    // The echo is off until SetEcho turns it on, so this line stays off stderr.
    memo.AddLine("quiet");
    TFrameMemo::SetEcho(true);
    memo.AddLine("Client 3 connected");
    // A window's separators: nothing after the time is nothing to say.
    memo.AddLine("");
    memo.AddLine("  ");
    memo.AddTimedLine("");
    TFrameMemo::SetEcho(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[TCP Server 1] Client 3 connected\n");
    // The memo holds all five lines, including the three blank ones the echo skipped.
    EXPECT_EQ(memo.Lines().size(), 5u) << "the window keeps them";
}

TEST(FrameMemo, TheEchoFoldsALineRepeatedWithinAMinute)
{
    ClockScope at(EncodeDate(2026, 3, 2) + EncodeTime(9, 0, 0, 0));
    TFrameMemo producer("NSECM 2 Tick2"), other("NSE Parser");
    testing::internal::CaptureStderr();
    TFrameMemo::SetEcho(true);
    for (int i = 0; i < 5; ++i) {
        producer.AddTimedLine("token 1020 is missing");
        // Five copies one second apart, all within the fold window: only the first is echoed.
        at.clock.Advance(1000);
    }
    // The fold is kept per memo, so the same text from another memo is echoed in full.
    other.AddTimedLine("token 1020 is missing");
    producer.AddTimedLine("token 1021 is missing");
    // Without true, FlushEcho gives no count while the window is still open.
    TFrameMemo::FlushEcho();
    const std::string withinTheMinute = testing::internal::GetCapturedStderr();
    EXPECT_EQ(withinTheMinute, "[NSECM 2 Tick2] 09:00:00:000 | token 1020 is missing\n"
                               "[NSE Parser] 09:00:05:000 | token 1020 is missing\n"
                               "[NSECM 2 Tick2] 09:00:05:000 | token 1021 is missing\n");

    // Once the minute is over the count follows, and the line is written again.
    testing::internal::CaptureStderr();
    at.clock.Advance(TFrameMemo::kEchoFoldMs);
    // The window is over, so this flush writes the count of the four folded copies, without time
    // or detail.
    TFrameMemo::FlushEcho();
    producer.AddTimedLine("token 1020 is missing");
    producer.AddTimedLine("token 1020 is missing");
    // FlushEcho(true) writes the pending count of one even though its window is still open.
    TFrameMemo::FlushEcho(true);
    TFrameMemo::SetEcho(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[NSECM 2 Tick2] token 1020 is missing (4 more times within a minute)\n"
              "[NSECM 2 Tick2] 09:01:05:000 | token 1020 is missing\n"
              "[NSECM 2 Tick2] token 1020 is missing (1 more times within a minute)\n");
    // The memo holds 5 + 1 + 2 = 8 lines.
    EXPECT_EQ(producer.Lines().size(), 8u) << "the memo keeps every line";
}

TEST(FrameMemo, TheEchoFoldsLinesThatDifferOnlyInTheirDetail)
{
    ClockScope at(EncodeDate(2026, 3, 2) + EncodeTime(9, 0, 0, 0));
    TFrameMemo producer("NSEFO 2 Tick2");
    testing::internal::CaptureStderr();
    TFrameMemo::SetEcho(true);
    for (int oi = 100; oi < 130; oi += 10)
        producer.AddTimedLine("token 1020 is missing", " OI " + std::to_string(oi));
    producer.AddTimedLine("token 1021 is missing", " OI 100");
    at.clock.Advance(TFrameMemo::kEchoFoldMs);
    TFrameMemo::FlushEcho(true);
    TFrameMemo::SetEcho(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[NSEFO 2 Tick2] 09:00:00:000 | token 1020 is missing OI 100\n"
              "[NSEFO 2 Tick2] 09:00:00:000 | token 1021 is missing OI 100\n"
              "[NSEFO 2 Tick2] token 1020 is missing (2 more times within a minute)\n");
    EXPECT_EQ(producer.Lines().back(), "09:00:00:000 | token 1021 is missing OI 100") << "the memo keeps the detail";
}

// A 1 MB line, as a server's reason phrase might bring it, is held and echoed cut by every
// memo: a window lays out an unbroken line in time growing with its square.
TEST(FrameMemo, EveryMemoHoldsAndEchoesALongLineCut)
{
    const std::string huge = std::string(1'000'000, 'x');
    // The cut text is the first kMaxLineText characters, followed by a count of the ones dropped.
    const std::string cut = std::string(kMaxLineText, 'x') + "... (" + std::to_string(1'000'000 - kMaxLineText) +
                            " more characters)";
    TFrameMemo memo("Memo");
    TLogLines logLines(5, "Lines");
    struct TCase {
        const char* What;
        std::function<std::string()> Add; // adds the huge line, gives the line held
    } cases[] = {
        {"AddLine", [&] { memo.AddLine(huge); return memo.Lines().back(); }},
        {"AddTimedLine", [&] { memo.AddTimedLine(huge.substr(15)); return memo.Lines().back(); }},
        {"TLogLines", [&] { logLines.AddLine(huge); return logLines.Lines().back(); }},
    };
    TFrameMemo::SetEcho(true);
    for (const TCase& c : cases) {
        testing::internal::CaptureStderr();
        const std::string held = c.Add();
        const std::string echo = testing::internal::GetCapturedStderr();
        EXPECT_EQ(held.size(), cut.size()) << c.What;
        EXPECT_TRUE(held.ends_with(cut.substr(kMaxLineText - 10))) << c.What;
        // The extra 20 characters leave room for the owner's bracketed name and the newline.
        EXPECT_LT(echo.size(), cut.size() + 20) << c.What;
        EXPECT_TRUE(echo.ends_with(cut.substr(kMaxLineText - 10) + "\n")) << c.What;
    }
    TFrameMemo::SetEcho(false);
}

// Any line written to stderr, memo or not, is cut there.
TEST(LogLine, ALineLongerThanTheBoundIsCutWhereItIsWritten)
{
    testing::internal::CaptureStderr();
    WriteLogLine(std::string(3'000'000, 'y'));
    WriteLogLine("short");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(kMaxLogLine, 'y') + "... (" + std::to_string(3'000'000 - kMaxLogLine) + " more characters)\nshort\n");
}

TEST(FrameMemo, SaveWritesOneLinePerLineAndReportsFailure)
{
    TFrameMemo memo;
    memo.AddLine("a,b");
    memo.AddLine("c");
    const auto file = std::filesystem::path(testing::TempDir()) / "memo-save.Csv";
    std::string error;
    ASSERT_TRUE(memo.SaveToFile(file.string(), error)) << error;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Each line is written with CR LF, and commas are kept as they are.
    EXPECT_EQ(text.str(), "a,b\r\nc\r\n");
    std::filesystem::remove(file);
    const std::string missing = (file / "no-such-folder" / "x.Csv").string();
    EXPECT_FALSE(memo.SaveToFile(missing, error));
    // A failed save returns false and leaves the path followed by the system's error text.
    EXPECT_EQ(error, missing + ": No such file or directory");
}

TEST(FrameRefreshMemo, NumberLineWithTimeAndTheLimitOfTheFirstCall)
{
    ClockScope at(EncodeDate(2026, 3, 2) + EncodeTime(12, 0, 5, 250));
    TFrameRefreshMemo memo;
    // A new refresh memo starts with one design line.
    ASSERT_EQ(memo.Lines(), std::vector<std::string>{"Data Size"});
    memo.AddNumber(7);
    // With time on, a number line begins with seconds and milliseconds, followed by the padded
    // number.
    EXPECT_EQ(memo.Lines().back(), "05:250     7");
    EXPECT_EQ(memo.LineLimit, 8);

    memo.CheckBoxTime = false;
    memo.AddText("text"); // the limit stays 8
    EXPECT_EQ(memo.Lines().back(), "text");
    // The limit is fixed by the first call, so switching time off afterwards does not change it.
    EXPECT_EQ(memo.LineLimit, 8);

    // The design text counts as a line: the ninth line empties the memo.
    for (int i = 0; i < 5; ++i)
        memo.AddNumber(i);
    EXPECT_EQ(memo.Lines().size(), 8u);
    memo.AddNumber(99);
    // The design line, 7, "text" and five numbers make eight lines, so the ninth add empties the
    // memo and leaves nothing.
    EXPECT_TRUE(memo.Lines().empty());
}

TEST(FrameRefreshMemo, ShowOffAddsNothingButFixesTheLimit)
{
    TFrameRefreshMemo memo;
    memo.CheckBoxShow = false;
    memo.AddText("hidden");
    EXPECT_EQ(memo.Lines().size(), 1u);
    // With show off nothing is added, yet the first call still fixes the limit, here at 6.
    EXPECT_EQ(memo.LineLimit, 6);
}
