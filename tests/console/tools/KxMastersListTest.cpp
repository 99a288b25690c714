// The daily list's rules: what is listed, what is pre-selected, what is skipped.
#include <gtest/gtest.h>

#include <map>

#include "console/tools/KxMastersList.h"

namespace {

// Fill sets the title and a recorded-date lookup, clears Log and runs FillMastersList over the
// text. Recorded is keyed by upper-case names, since "XXNSE.ZIP" below decides the selection of
// the listed "XXNSE.zip". Log gets one line per skipped input line.
struct MastersListTest : testing::Test {
    std::vector<TMasterRow> Fill(const std::string& text)
    {
        Rules.AppTitle = "ZiDEZozizu";
        // A name never recorded returns "-", which shows as PrevDateTime and leaves the row
        // pre-selected.
        Rules.RecordedDateTime = [this](const std::string& name) {
            const auto it = Recorded.find(name);
            return it == Recorded.end() ? std::string("-") : it->second;
        };
        std::vector<TMasterRow> rows;
        Log.clear();
        FillMastersList(text, Rules, rows, Log);
        return rows;
    }
    std::map<std::string, std::string> Recorded;
    TMastersListRules Rules;
    std::vector<std::string> Log;
};

TEST_F(MastersListTest, ListingAndSegments)
{
    // Five of these eight lines are listed, in their order. The XXNSE line of segment News, the
    // XXQQQ line with its segment in lower case, and other.txt are not.
    const auto rows = Fill("XXNSE.zip,2024-03-15,10:00:00,120,http://h/m,MASTERS\r\n"
                           "XXNSE.zip,2024-03-15,10:00:00,120,http://h/m,News\r\n"
                           "XXQQQ.zip,2024-03-15,10:00:00,120,http://h/m,masters\r\n"
                           "PPDlist.txt,2024-03-15,10:00:00,5,http://h/m,MASTERS\r\n"
                           "feed.ads,2024-03-15,10:00:00,5,http://h/m,MASTERS\r\n"
                           "other.txt,2024-03-15,10:00:00,5,http://h/m,MASTERS\r\n"
                           "ZiDEZozizu.dat.zip,2024-03-15,10:00:00,9,http://h/m,MASTERS\r\n"
                           "XXBSE.dat.zip,2024-03-15,10:00:00,9,http://h/m,MASTERS\r\n");
    std::vector<std::string> names;
    for (const TMasterRow& r : rows)
        names.push_back(r.FileName);
    EXPECT_EQ(names, (std::vector<std::string>{"XXNSE.zip", "PPDlist.txt", "feed.ads", "ZiDEZozizu.dat.zip",
                                               "XXBSE.dat.zip"}));
    EXPECT_EQ(rows[0].Sel, 1);
    EXPECT_EQ(rows[0].Size, 120);
    // The listed date and time are joined with one space.
    EXPECT_EQ(rows[0].DateTime, "2024-03-15 10:00:00");
    EXPECT_EQ(rows[0].PrevDateTime, "-");
    EXPECT_EQ(rows[0].Path, "http://h/m");
    EXPECT_EQ(rows[3].Sel, 1); // the program's own data archive
    EXPECT_EQ(rows[4].Sel, 0); // any other data archive is listed unselected

    // With the allowed list in use, only the zip and htm files it names.
    Rules.UseAllowedList = true;
    // Allowed names match without regard to case, so "xxnse.ZIP" admits "XXNSE.zip" and XXBSE.zip
    // is dropped; a time without seconds is read as well.
    Rules.Allowed = {"xxnse.ZIP"};
    EXPECT_EQ(Fill("XXNSE.zip,2024-03-15,10:00,1,u,MASTERS\nXXBSE.zip,2024-03-15,10:00,1,u,MASTERS\n").size(), 1u);
}

TEST_F(MastersListTest, PreSelectionByTheRecordedDate)
{
    struct TCase {
        const char* Recorded;
        int32_t Sel;
    };
    // Against a listed 10:00:00, a record 30 minutes earlier leaves the row unselected. A record
    // 90 minutes or a day earlier selects it, and so do "-" and a text that reads as no date.
    for (const TCase& c : {TCase{"2024-03-15 09:30:00", 0}, TCase{"2024-03-15 08:30:00", 1},
                           TCase{"2024-03-14 10:00:00", 1}, TCase{"-", 1}, TCase{"damaged", 1}}) {
        Recorded["XXNSE.ZIP"] = c.Recorded;
        const auto rows = Fill("XXNSE.zip,2024-03-15,10:00:00,1,u,MASTERS\n");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Sel, c.Sel) << c.Recorded;
    }
    // Text files are offered only while never fetched.
    Recorded["PPDLIST.TXT"] = "2020-01-01 00:00:00";
    EXPECT_EQ(Fill("PPDlist.txt,2024-03-15,10:00:00,5,u,MASTERS\n")[0].Sel, 0);

    bool ok = false;
    // IsNewer reads AM and PM: 01:00 PM is 13:00, which is after 11:00:00, and ok reports that
    // both were read. 12:30 AM is only 30 minutes past midnight and is not counted newer, as in
    // the 09:30 case above.
    EXPECT_TRUE(IsNewer("2024-03-15 01:00 PM", "2024-03-15 11:00:00", ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(IsNewer("2024-03-15 12:30 AM", "2024-03-15 00:00:00", ok));
}

TEST_F(MastersListTest, BadLinesAreSkippedAndTheRestStillCounts)
{
    const auto rows = Fill("XXNSE.zip,2024-03-15\n"
                           "XXNSE.zip,yesterday,noon,1,u,MASTERS\n"
                           "../XXNSE.zip,2024-03-15,10:00,1,u,MASTERS\n"
                           "XXMCX.zip,2024-03-15,10:00,1,u,MASTERS\n");
    // A line with too few fields, one whose date and time do not read, and one whose name holds a
    // path are each skipped with one log line; the last line is still listed.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FileName, "XXMCX.zip");
    EXPECT_EQ(Log.size(), 3u);
    for (const char* name : {"a/b", "..", "", "x\\y", "c:z"})
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    EXPECT_TRUE(IsPlainFileName("XXNSE.dat.zip"));

    // A folder address with a control character would reach the grid as it came.
    const auto controls = Fill("XXNSE.zip,2024-03-15,10:00,1,http://h/\x1b[2J\r,MASTERS\n");
    EXPECT_TRUE(controls.empty());
    ASSERT_EQ(Log.size(), 1u);
    // The line is skipped, and the log line written for it carries no escape character.
    EXPECT_EQ(Log[0].find('\x1b'), std::string::npos) << Log[0];
}

} // namespace
