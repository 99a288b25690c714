/*
 * Exercises the error log form. LogError appends a fixed-size record to the day's file, named by
 * the clock's date, and a row to DisplayTable, whose text columns are narrower than the file's
 * fields. The entry's type decides whether the form pops up, whether it counts toward ErrorCount,
 * whether it reaches OnError, and whether it feeds the burst warning. Showing the form reads the
 * day's file into the grid, in timer slices when the file is large. The buttons clear the grid,
 * load or delete an earlier file, and close the application.
 */
#include "console/tools/KxShowErrorLog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/tools/KxLoadFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsSystem.h"
#include "foundation/KxUtilsString.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

// Paths the same once normal ("a//b" is "a/b").
std::string Normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// The fixed clock is installed for each test and removed on teardown so that no other test sees
// it. Every scripted dialog answers Yes and records its text.
struct ErrorLog : testing::Test {
    TTestVolume Volume;
    FixedClock Clock{EncodeDate(2009, 12, 11) + EncodeTime(10, 0, 0, 0)};
    TFormErrorLog Log;
    TScriptedDialogs Dialogs{TModalResult::mrYes};

    ErrorLog() { SetCurrentClock(&Clock); }
    ~ErrorLog() override { SetCurrentClock(nullptr); }

    std::string DayFile() const
    {
        // The six digits of the file name are the fixed clock's year, month and day, two digits
        // each.
        return Volume.Folder().Path() + "/VarnholtSoftware/Personal/Logs/ZiDEZozizu.ErrorLog.091211.err";
    }
    std::vector<TErrorLogRecord> FileRecords() const
    {
        // The folder reads relative paths, so the folder's own path and the separator after it are
        // cut off.
        return ParseErrorLog(Volume.Folder().Read(DayFile().substr(Volume.Folder().Path().size() + 1)));
    }
    std::vector<std::string> Column(int field) const
    {
        std::vector<std::string> out;
        for (int32_t pos = 0; pos < Log.DisplayTable.RecordCount(); ++pos)
            out.push_back(Log.DisplayTable.DisplayText(Log.DisplayTable.RowAt(pos), field));
        return out;
    }
};

} // namespace

TEST_F(ErrorLog, EntriesGoToTheDaysFileAndTheGridCutToTheirFields)
{
    // Kept hidden: the first show would define the table's columns from the day's file.
    Log.CheckBoxPopup = false;
    // A 40-character section is stored cut to 30 characters in the file and shown cut to 25 in the
    // grid.
    Log.LogError(std::string(40, 's'), "Warning", "disk low");
    const std::vector<TErrorLogRecord> records = FileRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Normal(Log.DayFileName()), DayFile());
    const double at = records[0].ErrorDateTime;
    EXPECT_DOUBLE_EQ(at, Clock.Now());
    EXPECT_EQ(GetShortString(records[0].Section), std::string(30, 's'));
    EXPECT_EQ(GetShortString(records[0].ErrType), "Warning");
    EXPECT_EQ(GetShortString(records[0].BuildNo), GetExeFileVersion(false));
    EXPECT_EQ(Column(2), std::vector<std::string>{std::string(25, 's')}) << "the grid's column is narrower";
    EXPECT_EQ(Column(0), std::vector<std::string>{"11/12/2009 10:00:00"});

    // A type of ten characters shows cut to eight while the design's columns stand.
    Log.LogError("x", "0123456789", "m");
    // The grid's type column shows eight characters, while the file keeps all ten.
    EXPECT_EQ(Column(3).back(), "01234567");
    EXPECT_EQ(GetShortString(FileRecords().back().ErrType), "0123456789");
}

TEST_F(ErrorLog, WarningsPopUpAndCountErrorsGoToTheirSlotLogLinesDoNeither)
{
    std::vector<std::string> errors;
    Log.OnError = [&](const std::string& s, const std::string&, const std::string& m) { errors.push_back(s + ":" + m); };
    // Type "log" in any case neither shows the form nor counts. "Warning" shows the form and
    // counts, and an error also counts and reaches OnError with its section and message.
    Log.LogError("feed", "log", "plain");
    Log.LogError("feed", "LOG", "plain");
    EXPECT_FALSE(Log.Visible());
    EXPECT_EQ(Log.ErrorCount, 0);
    Log.LogError("feed", "Warning", "w");
    EXPECT_TRUE(Log.Visible());
    EXPECT_EQ(Log.ErrorCount, 1);
    Log.LogError("feed", "error", "e");
    EXPECT_EQ(errors, std::vector<std::string>{"feed:e"});

    Log.Hide();
    Log.CheckBoxPopup = false;
    // With popping up turned off, a hidden form stays hidden, but one already shown stays shown.
    Log.LogError("feed", "Error", "e2");
    EXPECT_FALSE(Log.Visible()) << "a hidden form stays hidden";
    Log.Show();
    Log.LogError("feed", "Error", "e3");
    EXPECT_TRUE(Log.Visible());

    // LogErrorAndShow opens a box for an error but not for a "LOG" entry, and neither adds to
    // ErrorCount. All eight entries so far reach the file.
    Log.LogErrorAndShow("picker", "LOG", "quiet");
    EXPECT_TRUE(Dialogs.Texts.empty());
    Log.LogErrorAndShow("picker", "Error", "loud");
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"loud"});
    EXPECT_EQ(Log.ErrorCount, 4) << "shown entries are not counted";
    EXPECT_EQ(FileRecords().size(), 8u);

    // What a server sent, 3 MB of it: the box shows it cut, the file holds its field.
    const std::string sent(3'000'000, 'm');
    // The box gets the message as CutOutsideText cuts it, while the file's Message field keeps
    // only its first 100 characters.
    Log.LogErrorAndShow("picker", "Error", sent);
    EXPECT_EQ(Dialogs.Texts.back(), CutOutsideText(sent));
    EXPECT_EQ(GetShortString(FileRecords().back().Message), std::string(100, 'm'));
}

TEST_F(ErrorLog, ABurstIsWarnedOnceAndNeverEndsTheServerWhateverTheGridShows)
{
    std::vector<std::string> warnings;
    Log.OnTooManyErrors = [&](const std::string& m) { warnings.push_back(m); };
    bool terminated = false;
    Log.OnTerminate = [&] { terminated = true; };
    // The grid sorted newest first: the row 50 before the last is not the 51st entry back.
    Log.CheckBoxPopup = false;
    Log.DisplayTable.AddIndex("t", "ErrorDateTime", true);
    Log.DisplayTable.SetIndexName("t");
    // Fifty errors a second apart span 49 seconds. The 51st comes at 50 seconds, making 51 within
    // a minute, and warns once without calling OnTerminate.
    for (int i = 0; i < 50; ++i) {
        Log.LogError("feed", "Error", "e");
        Clock.Advance(1000);
    }
    EXPECT_TRUE(warnings.empty());
    Log.LogError("feed", "Error", "the 51st within a minute");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(terminated);
    Log.LogError("feed", "Error", "more");
    EXPECT_EQ(warnings.size(), 1u) << "once per burst";
    // The warning is itself written as a "LOG" record right after the 51st error, at index 51.
    EXPECT_EQ(GetShortString(FileRecords()[51].ErrType), "LOG") << "the burst is written to the log";

    // Spread out over more than a minute: no burst, and a later one is warned again.
    for (int i = 0; i < 51; ++i) {
        Clock.Advance(2000);
        Log.LogError("feed", "Error", "slow");
    }
    EXPECT_EQ(warnings.size(), 1u);
    for (int i = 0; i < 51; ++i)
        Log.LogError("feed", "Error", "fast");
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_FALSE(terminated);
}

TEST_F(ErrorLog, FilesAreReadInWholeRecordsWithLengthsClamped)
{
    // The date number is 40000, and a length byte of 255 claims more than the section field holds.
    TErrorLogRecord wild = MakeErrorLogRecord(40000, "1.0", "sec", "Error", "msg");
    wild.Section[0] = 255; // longer than its field
    const std::string one(reinterpret_cast<const char*>(&wild), sizeof wild);
    struct Case {
        size_t Size;
        size_t Records;
    };
    // These sizes show a record of 167 bytes. 334 holds two records, 250 and 251 hold one whole
    // record plus a partial tail that is dropped, and 166 holds none. Each loaded section is
    // clamped to its 25-character grid field, and the bytes after "sec" are zero.
    for (const Case c : {Case{334, 2}, Case{250, 1}, Case{251, 1}, Case{166, 0}}) {
        std::string bytes = one + one;
        bytes.resize(c.Size, '\x7f');
        Volume.Folder().Write(DayFile().substr(Volume.Folder().Path().size() + 1), bytes);
        TFormErrorLog log;
        log.Show();
        ASSERT_EQ(static_cast<size_t>(log.DisplayTable.RecordCount()), c.Records) << c.Size;
        for (int32_t row = 0; row < log.DisplayTable.RecordCount(); ++row)
            EXPECT_EQ(log.DisplayTable.DisplayText(row, "Section"), "sec" + std::string(22, '\0'));
    }
}

// A day's file of more records than a slice is read a slice a loop tick; entries written
// meanwhile join the grid once, after the file's records; "Clear Screen" ends a fill.
TEST_F(ErrorLog, ALargeFileFillsTheGridInSlices)
{
    const uint32_t records = TFormErrorLog::kFillSlice * 2 + 5;
    std::string bytes;
    for (uint32_t i = 0; i < records; ++i) {
        const TErrorLogRecord r = MakeErrorLogRecord(40000, "1.0", "feed", "Error", std::to_string(i));
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    Volume.Folder().Write(DayFile().substr(Volume.Folder().Path().size() + 1), bytes);
    Log.CheckBoxPopup = false;
    Log.Show();
    // The first Show loads one slice at once, and each timer tick loads up to one more: two ticks
    // for the remaining slice and five records.
    EXPECT_EQ(static_cast<uint32_t>(Log.DisplayTable.RecordCount()), TFormErrorLog::kFillSlice);
    ASSERT_TRUE(Log.Filling());
    // An entry logged during the fill is written to the file at once, but joins the grid only
    // after all of the file's records.
    Log.LogError("late", "Error", "during the fill");
    EXPECT_EQ(static_cast<uint32_t>(Log.DisplayTable.RecordCount()), TFormErrorLog::kFillSlice);
    int ticks = 0;
    // The slice timer is fired by hand until Fire returns false, counting the ticks.
    while (static_cast<ManualTimer&>(Log.FillJob().SliceTimer()).Fire())
        ++ticks;
    EXPECT_EQ(ticks, 2);
    const std::vector<std::string> messages = Column(4);
    ASSERT_EQ(messages.size(), records + 1);
    EXPECT_EQ(messages[records - 1], std::to_string(records - 1));
    EXPECT_EQ(messages.back(), "during the fill");
    EXPECT_EQ(FileRecords().size(), records + 1);

    TFormErrorLog cleared;
    cleared.CheckBoxPopup = false;
    cleared.Show();
    ASSERT_TRUE(cleared.Filling());
    cleared.LogError("late", "Error", "before the clear");
    // Clearing stops the fill and drops every row, the late entry included, and later entries are
    // shown again.
    cleared.btnClearLogClick();
    EXPECT_FALSE(cleared.Filling());
    EXPECT_EQ(cleared.DisplayTable.RecordCount(), 0);
    cleared.LogError("late", "Error", "after the clear");
    EXPECT_EQ(cleared.DisplayTable.RecordCount(), 1);
}

TEST_F(ErrorLog, FirstShowReadsTheDaysFileAndPreviousLogsReplaceTheGrid)
{
    Log.LogError("a", "Error", "one");
    Log.LogError("b", "LOG", "two");
    TFormErrorLog later;
    later.Show();
    EXPECT_EQ(later.DisplayTable.RecordCount(), 2);
    EXPECT_EQ(later.DisplayTable.Field(0).DataType, TFieldType::DateTime);
    // After ErrType is moved to column 0, clearing non-error logs still finds the type by name and
    // removes the "LOG" row.
    later.DisplayTable.MoveField(3, 0); // ErrType first, as loaded column settings may put it
    later.btnClearNonErrorLogsClick();
    EXPECT_EQ(later.DisplayTable.RecordCount(), 1);
    EXPECT_EQ(later.DisplayTable.DisplayText(later.DisplayTable.RowAt(0), "Message"), "one");
    later.btnClearLogClick();
    EXPECT_EQ(later.DisplayTable.RecordCount(), 0);
    EXPECT_EQ(FileRecords().size(), 2u) << "the file is untouched";

    // An earlier day's file through the load-file dialog.
    Clock.Advance(86'400'000);
    Log.LogError("c", "Error", "next day");
    TFormLoadFile dialog(&later);
    later.LoadFile = &dialog;
    later.btnOpenLogClick();
    ASSERT_TRUE(dialog.IsModal());
    dialog.FrameLoadFile.LocalKeyPress('1');
    EXPECT_EQ(dialog.Caption, "Load Previous Logs");
    EXPECT_EQ(Normal(later.LastLoadedFile), DayFile());
    EXPECT_EQ(later.DisplayTable.RecordCount(), 2);

    // "Delete" takes the loaded file.
    later.btnResetClick();
    EXPECT_FALSE(std::filesystem::exists(DayFile()));
    EXPECT_EQ(Dialogs.Texts.back(), later.LastLoadedFile + " is deleted.");
    EXPECT_EQ(later.DisplayTable.RecordCount(), 0);
}

TEST_F(ErrorLog, CloseApplicationAsksOrHandsTheRequestOn)
{
    bool terminated = false;
    Log.OnTerminate = [&] { terminated = true; };
    // Without OnCloseRequest the form asks and, when answered Yes, calls OnTerminate. With
    // OnCloseRequest set, the request is handed on as "errorlog" and "terminate", and the form
    // does not terminate itself.
    Log.btnClsAppsClick();
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Do you want to Close the Application ?"});
    EXPECT_TRUE(terminated);

    terminated = false;
    std::string request;
    Log.OnCloseRequest = [&](const std::string& a, const std::string& b) { request = a + "/" + b; };
    Log.btnClsAppsClick();
    EXPECT_EQ(request, "errorlog/terminate");
    EXPECT_FALSE(terminated);
}
