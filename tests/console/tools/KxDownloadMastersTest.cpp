// The masters download against a real server on loopback: the list, the downloads one after
// the other, the checks, the record file and the outcome for the main form.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxSQLMemTableSort.h"
#include "console/tools/KxZipUtils.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"
#include "tests/console/tools/KxToolsFixture.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/platform_qt/KxTestZip.h"

namespace {

struct DownloadMastersTest : testing::Test, TToolsFixture {
    DownloadMastersTest()
    {
        Form.URL[0] = Server.Url("/list.csv");
        Form.OnAppEvent = [this](const std::string&, const std::string& event) { Events.push_back(event); };
        Volume.Folder().Write("zips/XXNSE.zip", "");
        EXPECT_TRUE(MakeTestZip(Volume.Folder() / "zips/XXNSE.zip",
                                {{"VarnholtSoftware/Data/Masters/VyNSEScripsV3.dat", std::string(92, 'N')}}));
        Server.SetBody("/m/XXNSE.zip", Volume.Folder().Read("zips/XXNSE.zip"));
    }
    std::string ListLine(const std::string& name, const std::string& time = "10:00:00")
    {
        return name + ",2024-03-15," + time + ",100," + Server.Url("/m") + ",MASTERS\r\n";
    }
    // Runs the loop and the download timer until the pass ends or the form waits on nothing.
    void RunDownloads(int timeoutMs = 3000)
    {
        for (int i = 0; i < 200 && Form.TimerDownload().Enabled(); ++i) {
            RunLoopUntil([&] { return !Form.Busy; }, timeoutMs);
            static_cast<ManualTimer&>(Form.TimerDownload()).Fire();
        }
    }
    void WaitForList(int timeoutMs = 5000)
    {
        ASSERT_TRUE(RunLoopUntil([&] { return !Form.ListClient().Busy(); }, timeoutMs));
    }
    std::string Recorded(const std::string& name)
    {
        return TIniFile(Form.RecordFileName()).ReadString("LastDownloadInfo", name, "none");
    }
    // Every file on the volume but the test's own archives.
    std::set<std::string> FilesWritten() const
    {
        std::set<std::string> files;
        const std::filesystem::path root = Volume.Folder().Path();
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (!e.is_directory() && e.path().string().find("/zips/") == std::string::npos)
                files.insert(std::filesystem::relative(e.path(), root).string());
        return files;
    }

    TTestHttpServer Server;
    TFormDownloadMasters Form;
    std::vector<std::string> Events;
};

TEST_F(DownloadMastersTest, AutoModeFetchesChecksUnzipsAndRecords)
{
    Server.SetBody("/list.csv", "garbage line\r\n" + ListLine("XXNSE.zip") + ListLine("PPDnote.txt") +
                                    ListLine("XXBSE.zip"));
    Server.SetBody("/m/PPDnote.txt", "note");
    Server.Set("/m/XXBSE.zip", TTestResponse{.Body = "short", .DeclaredLength = 50});
    Form.SetAutoMode(true);
    Form.Show();
    WaitForList();
    ASSERT_EQ(Form.RowCount(), 3);
    EXPECT_TRUE(Form.ControlsBusy);
    RunDownloads();

    // The archive went into the masters folder and is gone from the save folder.
    EXPECT_EQ(Volume.Folder().Read("VarnholtSoftware/Data/Masters/VyNSEScripsV3.dat"), std::string(92, 'N'));
    EXPECT_EQ(FileSizeByName(Form.SaveFolder() + "/XXNSE.zip"), -1);
    EXPECT_EQ(Volume.Folder().Read("Harnel7/Import/PPDnote.txt"), "note");
    EXPECT_EQ(Recorded("XXNSE.zip"), "2024-03-15 10:00:00");
    // The short file stays selected and pending; it was tried once per pass.
    EXPECT_EQ(Form.Row(2).Sel, 1);
    EXPECT_EQ(Recorded("XXBSE.zip"), "-");
    EXPECT_EQ(std::count(Server.Paths.begin(), Server.Paths.end(), "/m/XXBSE.zip"),
              TFormDownloadMasters::kMaxPasses);
    EXPECT_EQ(FileSizeByName(Form.SaveFolder() + "/XXBSE.zip"), -1);
    EXPECT_EQ(Events, std::vector<std::string>{"Done"});
    EXPECT_FALSE(Form.Visible());
    EXPECT_FALSE(Form.ControlsBusy);

    // Refreshed: the files fetched are no longer pre-selected.
    Form.ButtonRefreshClick();
    WaitForList();
    ASSERT_EQ(Form.RowCount(), 3);
    EXPECT_EQ(Form.Row(0).Sel, 0);
    EXPECT_EQ(Form.Row(0).PrevDateTime, "2024-03-15 10:00:00");
    EXPECT_EQ(Form.Row(2).Sel, 1);
}

TEST_F(DownloadMastersTest, FailuresKeepTheRowSelected)
{
    Server.SetBody("/list.csv", ListLine("XXNSE.zip") + ListLine("XXMCX.zip") + ListLine("XXNFO.zip"));
    // Missing on the server; an archive that reaches outside.
    Server.SetBody("/m/XXNFO.zip", "");
    ASSERT_TRUE(MakeTestZip(Volume.Folder() / "zips/slip.zip", {{"../../escape.dat", "x"}}));
    Server.SetBody("/m/XXNFO.zip", Volume.Folder().Read("zips/slip.zip"));
    Form.ButtonRefreshClick();
    WaitForList();
    Form.ButtonDownloadClick();
    RunDownloads();
    EXPECT_EQ(Form.Row(0).Sel, 0);
    EXPECT_EQ(Form.Row(1).Sel, 1); // 404
    EXPECT_EQ(Form.Row(2).Sel, 1); // refused by the extraction
    EXPECT_EQ(Recorded("XXNFO.zip"), "-");
    EXPECT_EQ(FileSizeByName(Volume.Folder() / "../escape.dat"), -1);
    EXPECT_EQ(Events, std::vector<std::string>{"Done"});
}

TEST_F(DownloadMastersTest, HostileFilesWriteNothingAndRecordNothing)
{
    ASSERT_TRUE(MakeTestZip(Volume.Folder() / "zips/escape.zip",
                            {{"VarnholtSoftware/Data/Masters/VyNSEScripsV3.dat", "N"},
                             {"bin/ZiDEZozizu.upgrade.ini", "[INFO]\r\nUpgradeURL=http://elsewhere/\r\n"}}));
    ASSERT_TRUE(MakeTestZip(Volume.Folder() / "zips/bomb.zip",
                            {{.Name = "VarnholtSoftware/Data/Masters/VyNSEScripsV3.dat", .Zeros = kMaxZipEntryBytes + 1}}));
    const std::string huge(3 << 20, 'x'); // the list says 100 bytes
    struct TCase {
        const char* What;
        TTestResponse Response;
        int Tries;
    };
    const std::vector<TCase> cases = {
        {"escape", TTestResponse{.Body = Volume.Folder().Read("zips/escape.zip")}, 1},
        {"bomb", TTestResponse{.Body = Volume.Folder().Read("zips/bomb.zip")}, 1},
        {"oversize", TTestResponse{.Body = huge}, 1},
        {"oversize, no length", TTestResponse{.Body = huge, .DeclaredLength = -2}, 1},
        // A good archive, too slowly: each pass ends at the deadline (the archive's 100-odd
        // bytes would take seconds).
        {"drip", TTestResponse{.Body = Volume.Folder().Read("zips/XXNSE.zip"), .DripMs = 50},
         TFormDownloadMasters::kMaxPasses},
    };
    const int deadline = Form.FileClient().Deadline();
    Server.SetBody("/list.csv", ListLine("XXNSE.zip"));
    for (const TCase& c : cases) {
        // Only the drip meets a short deadline: a slow machine may not move the others' bodies
        // past their limits within it.
        Form.FileClient().SetDeadline(c.Response.DripMs > 0 ? 1000 : deadline);
        Server.Set("/m/XXNSE.zip", c.Response);
        Server.Paths.clear();
        Events.clear();
        Form.ButtonRefreshClick();
        WaitForList();
        ASSERT_EQ(Form.RowCount(), 1) << c.What;
        Form.ButtonDownloadClick();
        RunDownloads();
        // Passes, not requests: the HTTP layer may send a request again on a connection the
        // server closed under it.
        EXPECT_EQ(Form.Pass, c.Tries) << c.What;
        EXPECT_GE(std::count(Server.Paths.begin(), Server.Paths.end(), "/m/XXNSE.zip"), c.Tries) << c.What;
        EXPECT_EQ(Events, std::vector<std::string>{"Incomplete"}) << c.What;
        EXPECT_EQ(Form.Row(0).Sel, 1) << c.What;
        EXPECT_EQ(Recorded("XXNSE.zip"), "-") << c.What;
        // Only the list and the record file: no master, no update addresses, no leftover download.
        EXPECT_EQ(FilesWritten(), (std::set<std::string>{"VarnholtSoftware/Import/DownloadDailyList.txt",
                                                         "VarnholtSoftware/Import/RTDownloadedFileList.Dat"}))
            << c.What;
    }
}

// Unlike a refused archive, one that may come whole or be written on another try gets the
// further passes.
TEST_F(DownloadMastersTest, DamagedOrUnwritableArchivesAreTriedAgain)
{
    const std::string whole = Volume.Folder().Read("zips/XXNSE.zip");
    // A file where the masters folder goes: the archive's file cannot be written.
    const std::string blocker = "VarnholtSoftware/Data/Masters";
    struct TCase {
        const char* What;
        TTestResponse Response;
        bool Unwritable;
    };
    const std::vector<TCase> cases = {
        // Without a length a transfer cut short looks whole until the archive is opened.
        {"cut short", TTestResponse{.Body = whole.substr(0, whole.size() / 2), .DeclaredLength = -2}, false},
        {"cannot write", TTestResponse{.Body = whole}, true},
    };
    Server.SetBody("/list.csv", ListLine("XXNSE.zip"));
    for (const TCase& c : cases) {
        if (c.Unwritable) {
            std::filesystem::remove_all(Volume.Folder() / blocker);
            Volume.Folder().Write(blocker, "");
        }
        Server.Set("/m/XXNSE.zip", c.Response);
        Server.Paths.clear();
        Events.clear();
        Form.ButtonRefreshClick();
        WaitForList();
        Form.ButtonDownloadClick();
        RunDownloads();
        EXPECT_EQ(Form.Pass, TFormDownloadMasters::kMaxPasses) << c.What;
        EXPECT_GE(std::count(Server.Paths.begin(), Server.Paths.end(), "/m/XXNSE.zip"),
                  TFormDownloadMasters::kMaxPasses)
            << c.What;
        EXPECT_EQ(Events, std::vector<std::string>{"Incomplete"}) << c.What;
        EXPECT_EQ(Form.Row(0).Sel, 1) << c.What;
        EXPECT_EQ(Recorded("XXNSE.zip"), "-") << c.What;
        EXPECT_EQ(FileSizeByName(Form.SaveFolder() + "/XXNSE.zip"), -1) << c.What;
    }
}

// The daily list is a few hundred lines; a body past its limit is a failed list, whether
// it announces its length or not, and the log says it is too large (the server's "200 OK"
// is no error).
TEST_F(DownloadMastersTest, AListPastItsLimitIsAFailedList)
{
    const std::string list = ListLine("XXNSE.zip") + std::string(TFormDownloadMasters::kMaxListBytes, '\n');
    for (const int64_t declared : {int64_t{-1}, int64_t{-2}}) {
        SCOPED_TRACE(declared);
        Server.Set("/list.csv", TTestResponse{.Body = list, .DeclaredLength = declared});
        const size_t before = Form.FrameMemo.Lines().size();
        Form.ButtonRefreshClick();
        WaitForList();
        EXPECT_EQ(Form.RowCount(), 0);
        const std::vector<std::string>& lines = Form.FrameMemo.Lines();
        ASSERT_EQ(lines.size(), before + 2) << "the address, then the one line on the list";
        EXPECT_NE(lines.back().find("File List Download Error: the list is larger than 4194304 bytes ("),
                  std::string::npos)
            << lines.back();
        EXPECT_FALSE(Form.ControlsBusy);
    }
}

// An address the client refuses is said once and its row given up: the further passes the
// others need do not try it again.
TEST_F(DownloadMastersTest, ARowWithoutAnHttpAddressIsSaidOnceAndGivenUp)
{
    Server.SetBody("/list.csv", ListLine("XXNSE.zip") + "XXBSE.zip,2024-03-15,10:00:00,100,ftp://host/m,MASTERS\r\n" +
                                    ListLine("XXMCX.zip"));
    Server.Set("/m/XXMCX.zip", TTestResponse{.Body = "short", .DeclaredLength = 50});
    Form.ButtonRefreshClick();
    WaitForList();
    Form.ButtonDownloadClick();
    RunDownloads();
    EXPECT_EQ(Form.Pass, TFormDownloadMasters::kMaxPasses) << "the short file is tried in every pass";
    const std::vector<std::string>& lines = Form.FrameMemo.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.ends_with("Error Message: Not an http address: ftp://host/m/XXBSE.zip "
                                                   "Error Code: 0; not tried again");
                            }),
              1);
    EXPECT_EQ(Form.Row(0).Sel, 0);
    EXPECT_EQ(Form.Row(1).Sel, 1);
    EXPECT_EQ(Recorded("XXBSE.zip"), "-");
    EXPECT_EQ(Events, std::vector<std::string>{"Done"});

    // Given up until the list comes again: a press finds nothing left to fetch but the short one.
    Server.SetBody("/m/XXMCX.zip", Volume.Folder().Read("zips/XXNSE.zip"));
    Form.ButtonDownloadClick();
    RunDownloads();
    EXPECT_EQ(Form.Row(2).Sel, 0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("ftp://host") != std::string::npos; }),
              1);
}

// A long list goes into the grid a slice a tick, its marks into the record file together,
// and the download timer walks a bounded number of rows a tick.
TEST_F(DownloadMastersTest, ALongListIsTakenRecordedAndWalkedInBoundedTicks)
{
    const int rows = 2 * TFormDownloadMasters::kRowsPerTick + 500;
    ASSERT_GT(rows, TFormDownloadMasters::kListLinesPerSlice);
    std::string list;
    for (int i = 0; i < rows; ++i)
        list += ListLine("XXNSE" + std::to_string(100000 + i) + ".htm");
    Server.SetBody("/list.csv", list);
    Form.ButtonRefreshClick();
    WaitForList();
    EXPECT_EQ(Form.RowCount(), TFormDownloadMasters::kListLinesPerSlice) << "the first slice at once";
    EXPECT_TRUE(Form.ControlsBusy);
    while (static_cast<ManualTimer&>(Form.ListJob().SliceTimer()).Fire()) {
    }
    ASSERT_EQ(Form.RowCount(), rows);
    EXPECT_FALSE(Form.ControlsBusy);
    Form.UnmarkAll1Click();
    const TIniFile record(Form.RecordFileName());
    EXPECT_EQ(record.ReadSection("LastDownloadInfo").size(), static_cast<size_t>(rows));
    EXPECT_EQ(record.ReadString("LastDownloadInfo", "XXNSE" + std::to_string(100000 + rows - 1) + ".htm", ""),
              "2024-03-15 10:00:00");

    Form.GridSelClick(rows - 1);
    Server.SetBody("/m/XXNSE" + std::to_string(100000 + rows - 1) + ".htm", "page");
    Form.ButtonDownloadClick();
    auto& timer = static_cast<ManualTimer&>(Form.TimerDownload());
    timer.Fire();
    EXPECT_EQ(Form.NextRow, TFormDownloadMasters::kRowsPerTick + 1);
    EXPECT_FALSE(Form.Busy);
    timer.Fire();
    timer.Fire();
    EXPECT_TRUE(Form.Busy) << "the last row's transfer started on the third tick";
    RunDownloads();
    EXPECT_EQ(Events, std::vector<std::string>{"Done"});
}

// Each file fetched is recorded at the record timer with those fetched since, not with a save
// of the whole file of its own: a file fetched with no other after it is saved at the timer,
// and the rest at the end of the pass.
TEST_F(DownloadMastersTest, FilesFetchedAreRecordedTogetherAtTheRecordTimer)
{
    Server.SetBody("/list.csv", ListLine("XXNSE.zip") + ListLine("XXNSE1.htm") + ListLine("XXNSE2.htm"));
    Server.SetBody("/m/XXNSE1.htm", "a");
    Server.SetBody("/m/XXNSE2.htm", "b");
    Form.ButtonRefreshClick();
    WaitForList();
    Form.ButtonDownloadClick();
    auto& download = static_cast<ManualTimer&>(Form.TimerDownload());
    auto& records = static_cast<ManualTimer&>(Form.TimerRecords());
    download.Fire();
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Busy; }, 3000));
    EXPECT_EQ(Recorded("XXNSE.zip"), "-") << "not saved on its own";
    EXPECT_TRUE(records.Enabled());
    ASSERT_TRUE(records.Fire());
    EXPECT_EQ(Recorded("XXNSE.zip"), "2024-03-15 10:00:00");
    EXPECT_FALSE(records.Enabled());

    download.Fire();
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Busy; }, 3000));
    download.Fire();
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Busy; }, 3000));
    EXPECT_EQ(Recorded("XXNSE1.htm"), "-");
    EXPECT_EQ(Recorded("XXNSE2.htm"), "-");
    RunDownloads();
    EXPECT_EQ(Recorded("XXNSE1.htm"), "2024-03-15 10:00:00");
    EXPECT_EQ(Recorded("XXNSE2.htm"), "2024-03-15 10:00:00");
    EXPECT_FALSE(records.Enabled());
    EXPECT_EQ(Events, std::vector<std::string>{"Done"});
}

// The record file's failure is one line that keeps its words and says which file and why.
TEST_F(DownloadMastersTest, ARecordFileThatCannotBeWrittenIsSaidOnOneLine)
{
    Server.SetBody("/list.csv", ListLine("XXNSE.zip"));
    Form.ButtonRefreshClick();
    WaitForList();
    std::filesystem::create_directories(Form.RecordFileName());
    const TCapturedErrorLog errorLog;
    Form.GridSelClick(0);
    const std::string& line = Form.FrameMemo.Lines().back();
    EXPECT_NE(line.find(" | You don't have rights to write to the given Location: Cannot free " + Form.RecordFileName()),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(errorLog.Entries,
              std::vector<std::string>{Form.Name + "|Error|Cannot write " + ExtractFileName(Form.RecordFileName()) +
                                       ": a directory, not a regular file; in " + ExtractFilePath(Form.RecordFileName())});
}

// What a list server sends reaches the log memo and its echo cut: a long reason phrase of a
// refused list and of a missing file; a list line whose name (3 MB) or folder address is too
// long is skipped, never fetched under a cut name.
TEST_F(DownloadMastersTest, WhatTheServerSendsIsLoggedCut)
{
    const std::string huge(3'000'000, 'r');
    // Far past every bound of a text, within the HTTP client's bound of a head line (a status
    // line of megabytes is refused there, before any text of it is kept).
    const std::string reason(60'000, 'r');
    constexpr int kTimeoutMs = 60'000;
    TFrameMemo::SetEcho(true);
    testing::internal::CaptureStderr();
    Server.Set("/list.csv", TTestResponse{.Status = 404, .Reason = reason});
    Form.ButtonRefreshClick();
    WaitForList(kTimeoutMs);
    const std::string refusal = Form.FrameMemo.Lines().back();

    Server.SetBody("/list.csv", "XX" + huge + "NSE.zip,2024-03-15,10:00:00,100," + Server.Url("/m") + ",MASTERS\r\n" +
                                    "XXBSE.zip,2024-03-15,10:00:00,100," + Server.Url("/" + std::string(500, 'f')) +
                                    ",MASTERS\r\n" +
                                    ListLine("XXMCX.zip"));
    Server.Set("/m/XXMCX.zip", TTestResponse{.Status = 404, .Reason = reason});
    Form.ButtonRefreshClick();
    WaitForList();
    ASSERT_EQ(Form.RowCount(), 1);
    EXPECT_EQ(Form.Row(0).FileName, "XXMCX.zip");
    Form.ButtonDownloadClick();
    RunDownloads(kTimeoutMs);
    const std::string echo = testing::internal::GetCapturedStderr();
    TFrameMemo::SetEcho(false);

    EXPECT_TRUE(refusal.find("ErrorCode: 404, Error :rrr") != std::string::npos) << refusal.substr(0, 100);
    size_t skipped = 0, missing = 0;
    for (const std::string& line : Form.FrameMemo.Lines()) {
        EXPECT_LT(line.size(), kMaxLineText + 50) << line.substr(0, 100);
        if (line.find("Skipped list line with a name or folder address longer than 300 characters: ") !=
            std::string::npos) {
            ++skipped;
            EXPECT_LT(line.size(), kMaxOutsideText + 150) << line.substr(0, 100);
        }
        missing += line.find("Error Code: 404 Message: rrr") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(skipped, 2u);
    EXPECT_GE(missing, 1u);
    std::istringstream lines(echo);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), kMaxLineText + 100) << line.substr(0, 100);
}

TEST_F(DownloadMastersTest, OperatorMarksAndStops)
{
    Server.SetBody("/list.csv", ListLine("XXNSE.zip") + ListLine("XXBSE.zip"));
    Server.Set("/m/XXBSE.zip", TTestResponse{.Stall = true});
    Form.ButtonRefreshClick();
    WaitForList();
    // Unmarking records the list's date-time, so the next refresh does not offer it.
    Form.GridSelClick(0);
    EXPECT_EQ(Form.Row(0).Sel, 0);
    EXPECT_EQ(Recorded("XXNSE.zip"), "2024-03-15 10:00:00");
    // The grid is told once, not once a row: each telling resets the window's whole grid,
    // which over a long list held the loop most of a second.
    int told = 0;
    const int observer = Form.Table.Subscribe([&told](TTableChange) { ++told; });
    Form.MarkAll1Click();
    Form.Table.Unsubscribe(observer);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Recorded("XXNSE.zip"), "-");
    Form.GridSelClick(0);

    Form.ButtonDownloadClick();
    static_cast<ManualTimer&>(Form.TimerDownload()).Fire();
    EXPECT_TRUE(Form.Busy);
    Form.GridSelClick(1); // no clicks while a transfer runs
    EXPECT_EQ(Form.Row(1).Sel, 1);
    Form.ButtonStopClick();
    EXPECT_FALSE(Form.Busy);
    EXPECT_FALSE(Form.TimerDownload().Enabled());
    EXPECT_EQ(Events, std::vector<std::string>{"CancelledDownload"});
    EXPECT_EQ(FileSizeByName(Form.SaveFolder() + "/XXBSE.zip"), -1);
}

TEST_F(DownloadMastersTest, MarksActOnWhatTheGridShows)
{
    Server.SetBody("/list.csv", ListLine("XXNSE.zip") + ListLine("XXBSE.zip") + ListLine("XXMCX.zip"));
    Form.ButtonRefreshClick();
    WaitForList();
    const int32_t sel = Form.Table.FindField("Sel");
    EXPECT_EQ(Form.Table.DisplayText(0, sel), "Yes");
    // Sorted on the name, descending: NSE, MCX, BSE; the second shown is the third listed.
    ASSERT_TRUE(SortDataSetOnField(Form.Table, "Master FileName", true));
    Form.GridSelClick(1);
    EXPECT_EQ(Form.Row(2).Sel, 0);
    EXPECT_EQ(Form.Table.DisplayText(2, sel), "No");
    EXPECT_EQ(Recorded("XXMCX.zip"), "2024-03-15 10:00:00");
    // Filtered: "Unmark All" leaves the rows the grid does not show.
    Form.Table.SetFilter("[Master FileName] = 'XXBSE.zip'");
    Form.Table.SetFiltered(true);
    Form.UnmarkAll1Click();
    EXPECT_EQ(Form.Row(0).Sel, 1);
    EXPECT_EQ(Form.Row(1).Sel, 0);
    EXPECT_EQ(Recorded("XXNSE.zip"), "none");
}

TEST_F(DownloadMastersTest, AListNoServerAnswersSaysWhy)
{
    Form.URL[0] = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM)) + "/list.csv";
    Form.ButtonRefreshClick();
    WaitForList();
    const std::vector<std::string>& lines = Form.FrameMemo.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(" | File List Download Error Code: 0 Message: no response"))
        << lines[lines.size() - 2];
    EXPECT_TRUE(lines.back().ends_with(", Error: Connection refused")) << lines.back();
    EXPECT_EQ(Form.RowCount(), 0);
}

// The allowed list is read at creation, its names trimmed; one that stands there but cannot
// be read (a pipe, never waited on) allows nothing and says so.
TEST_F(DownloadMastersTest, TheAllowedListAndAnUnreadableOne)
{
    const std::string list = GetExePath() + TFormDownloadMasters::kAllowedListFile;
    Volume.Folder().Write("bin/AllowedMasterFiles4Downloading.txt", " XXNSE.zip \r\n\r\nXXBSE.zip");
    EXPECT_EQ(TFormDownloadMasters().AllowedNames, (std::vector<std::string>{"XXNSE.zip", "XXBSE.zip"}));

    std::filesystem::remove(list);
    TTestPipe pipe(list);
    ASSERT_TRUE(pipe.Made());
    const TCapturedErrorLog errorLog;
    TFormDownloadMasters masters;
    EXPECT_TRUE(masters.UseAllowedList);
    EXPECT_TRUE(masters.AllowedNames.empty());
    ASSERT_FALSE(masters.FrameMemo.Lines().empty());
    EXPECT_TRUE(masters.FrameMemo.Lines().back().ends_with(
        " | " + list + ": a named pipe, not a regular file: no master file is allowed"))
        << masters.FrameMemo.Lines().back();
    EXPECT_EQ(errorLog.Entries, std::vector<std::string>{masters.Name + "|Error|" + std::string(TFormDownloadMasters::kAllowedListFile) +
                                                         ": a named pipe, not a regular file; in " + GetExePath()});
    EXPECT_FALSE(pipe.Opened());
}

TEST_F(DownloadMastersTest, AutoModeWithNothingToFetchClosesOnItsFirstRunOnly)
{
    Server.Set("/list.csv", TTestResponse{.Status = 404, .Reason = "Not Found"});
    Form.SetAutoMode(true);
    Form.Show();
    WaitForList();
    EXPECT_EQ(Form.RowCount(), 0);
    ASSERT_TRUE(Form.TimerClose().Enabled());
    static_cast<ManualTimer&>(Form.TimerClose()).Fire();
    EXPECT_EQ(Events, std::vector<std::string>{"NoDownload"});
    EXPECT_FALSE(Form.Visible());

    Form.Show();
    WaitForList();
    EXPECT_FALSE(Form.TimerClose().Enabled());
}

// Links planted where the download and the extraction write are never written through: the
// download's target refuses the transfer with a line that names it (the next pass, the link
// gone, brings the file), and what the links point at stays as it was.
TEST_F(DownloadMastersTest, NothingPlantedIsWrittenThrough)
{
    TTestFolder outside;
    outside.Write("victim", "outside");
    Server.SetBody("/list.csv", ListLine("XXNSE.zip"));
    Form.ButtonRefreshClick();
    WaitForList();
    const std::string target = Form.SaveFolder() + "/XXNSE.zip";
    const std::string masters = Volume.Folder() / "VarnholtSoftware/Data/Masters/";
    std::filesystem::create_directories(masters);
    std::filesystem::create_symlink(outside / "victim", target);
    std::filesystem::create_symlink(outside / "victim", masters + "VyNSEScripsV3.dat.kxpart");
    Form.ButtonDownloadClick();
    RunDownloads();
    const std::vector<std::string>& lines = Form.FrameMemo.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                               return line.find(target + ": a symbolic link, not a regular file") != std::string::npos;
                           }),
              lines.end());
    EXPECT_EQ(Events, std::vector<std::string>{"Done"});
    EXPECT_EQ(Volume.Folder().Read("VarnholtSoftware/Data/Masters/VyNSEScripsV3.dat"), std::string(92, 'N'));
    EXPECT_TRUE(std::filesystem::is_symlink(masters + "VyNSEScripsV3.dat.kxpart"));
    EXPECT_EQ(outside.Read("victim"), "outside");
}

} // namespace
