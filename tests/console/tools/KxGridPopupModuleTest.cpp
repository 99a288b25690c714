/*
 * Exercises the grid popup menu module through a frame bound to a memory table of four people. It
 * covers sorting on title clicks, exports under proposed names, and saving and restoring column
 * layouts. It also covers filters by selection or typed text, a filter kept in the per-grid
 * settings file, search, the record view and column statistics. Each test gets a fresh fixture
 * whose pinned clock makes every time stamp in names and captions predictable. Scripted file and
 * message dialogs hand out queued answers and record each request or text shown. The clock is
 * installed in the constructor and removed in the destructor.
 */
#include "console/tools/KxGridPopupModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxFrameViewDSetRosi.h"
#include "console/tools/KxLoadFile.h"
#include "console/tools/KxShowErrorLog.h"
#include "console/tools/KxUserFolder.h"
#include "console/tools/KxVerticalDisplay.h"
#include "console/tools/KxrDBGridSettings.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "tests/console/tools/KxToolsFixtures.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"

namespace {

// Fixture shared by every test below; its members are built in declaration order, so the table and
// frame exist before the constructor body binds them.
struct Popup : testing::Test {
    TTestVolume Volume;
    // Pinned time; the stamp derived from it appears in each proposed export name and in the HTML
    // caption checked below.
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(9, 5, 7, 8)};
    TMemTable Table;
    TFrameViewDSetRosi Frame;
    // Bound to the frame's own module, so actions here act on the grid the frame shows; declared
    // after Frame so it refers to an already built member.
    TGridPopupMenu& Module = Frame.PopupModule;
    TScriptedFileDialogs Files;
    TScriptedDialogs Dialogs;

    Popup()
    {
        // Installed before the table is filled and bound, so nothing reads the real clock.
        SetCurrentClock(&Clock);
        FillPeople(Table);
        Frame.SetDataSet(&Table);
    }
    // Cleared because the global pointer refers to this fixture's member and would dangle once the
    // fixture is gone.
    ~Popup() override { SetCurrentClock(nullptr); }

    // Field names of the grid's columns in display order, so a hidden field is absent and a moved
    // field appears at its new place.
    std::vector<std::string> Visible() const
    {
        std::vector<std::string> out;
        for (const TGridColumn& c : Frame.rDBGrid.Columns())
            out.push_back(Table.Field(c.Field).FieldName);
        return out;
    }
};

} // namespace

TEST_F(Popup, FrameStartsInThePersonalFolderAndSortsOnTitleClicksButNotOnCheckBoxColumns)
{
    EXPECT_EQ(GetPersonalFolder(""), "C:\\VarnholtSoftware\\Personal\\");
    // The personal folder already ends in a separator and another is put before the sub-name,
    // which is why two backslashes stand before Logs.
    EXPECT_EQ(GetPersonalFolder("Logs"), "C:\\VarnholtSoftware\\Personal\\\\Logs");
    EXPECT_EQ(Module.Folder, GetPersonalFolder(""));
    // The caption counts the four rows the fixture filled.
    EXPECT_EQ(Module.RecordCountCaption(), "4 records");

    // Column 1 is Qty, so a single click on its title builds an index named from that field.
    Frame.TitleClick(1, false);
    EXPECT_EQ(Table.IndexName(), "Qty__IdxA");
    Frame.TitleClick(0, true);
    EXPECT_EQ(Table.IndexName(), "Qty__IdxA") << "a double-click on a border only sizes";

    // A table whose first field is Boolean: its check-box column ignores title clicks while the
    // string column beside it still sorts.
    TMemTable flags;
    flags.DefineFields({MakeField("On", TFieldType::Boolean), MakeField("Name", TFieldType::String, 5)});
    Frame.SetDataSet(&flags);
    Frame.TitleClick(0, false);
    EXPECT_EQ(flags.IndexName(), "");
    Frame.TitleClick(1, false);
    EXPECT_EQ(flags.IndexName(), "Name__IdxA");
}

TEST_F(Popup, SaveAsWritesTheChosenKindAndOpensIt)
{
    std::vector<std::string> opened;
    Module.OnOpenDocument = [&](const std::string& f) { opened.push_back(f); };
    const std::string folder = Volume.Folder().Path();
    // Five answers, taken in order by the five SaveAs calls; the last points into a folder that
    // does not exist, so that save must fail.
    Files.Answers = {folder + "/a.csv", folder + "/a.htm", folder + "/a.txt", folder + "/a.ds2",
                     folder + "/no/such/a.ds2"};
    const std::vector<std::string> kinds = {"csv", "htm", "txt", "ds2", "ds2"};
    for (const std::string& ext : kinds)
        Module.SaveAs(ext);

    ASSERT_EQ(Files.Requests.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        // The proposed name carries its kind's extension: the time's dot is no extension.
        EXPECT_EQ(Files.Requests[i].FileName, "Data.240315_090507008." + kinds[i]);
        EXPECT_EQ(Files.Requests[i].DefaultExt, kinds[i]);
        EXPECT_EQ(Files.Requests[i].Title, "Save As " + kinds[i]);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{folder + "/a.csv", folder + "/a.htm", folder + "/a.txt"}))
        << "the table file is not opened";
    // The HTML export carries a caption with the pinned clock's time in hours, minutes and a
    // two-digit year.
    EXPECT_NE(Volume.Folder().Read("a.htm").find("<CAPTION>Exported from Harnel @ 09:05 15/03/24</CAPTION>"),
              std::string::npos);
    TMemTable back;
    std::string error;
    // The table file written as ds2 must load back into a fresh table.
    EXPECT_TRUE(back.LoadFromFile(folder + "/a.ds2", error)) << error;
    // Only the failed save shows a message, and it names the full path asked for.
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Error - Cannot save table to file " + folder + "/no/such/a.ds2"});
    EXPECT_EQ(Frame.rDBGrid.TitleLines, 0) << "the export's title line is gone again";
}

TEST_F(Popup, ErrorLogSaveAsProposesACsvFileOfItsGridsName)
{
    TFormErrorLog log;
    // The error log form proposes its own grid's name, not the default grid's, in front of the
    // same time stamp.
    log.btnSaveAsClick();
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].FileName, "FormErrorLog.240315_090507008.csv");
}

TEST_F(Popup, ColumnSettingsAreRefusedUnderTheNameDataAndRestoreTheColumnsOtherwise)
{
    const std::string file = Volume.Folder().Path() + "/My.GridSetv4";
    Files.Answers = {file};
    // The module's default grid name refuses to keep column settings under it.
    Module.actSaveColumnSettingsExecute();
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Cannot save file with the name as Data"});

    Module.GridName = "Mine";
    // Qty is hidden, Note is widened to 321 and then moved to the front, so the saved layout is
    // Note, Name with Note 321 wide.
    Table.SetFieldVisible(1, false);
    Frame.rDBGrid.SetColumnWidth(2, 321);
    Table.MoveField(2, 0); // Note, Name (Qty hidden)
    Module.SaveColumnSettings(file);

    // Redefining the fields resets the layout, and the width is set to 50 afterwards, so only the
    // load can bring back 321.
    Table.DefineFields({MakeField("Name", TFieldType::String, 20), MakeField("Qty", TFieldType::Integer),
                        MakeField("Note", TFieldType::String, 40)});
    Frame.rDBGrid.SetColumnWidth(2, 50);
    Files.Answers = {file};
    Module.actLoadColumnSettingsExecute();
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Note", "Name"}));
    EXPECT_EQ(Frame.rDBGrid.ColumnWidth(Table.FindField("Note")), 321);
    // A column count far beyond the columns the file holds reads them and ends.
    {
        // Scoped so the writer is gone before the module reads the file again.
        TDataFile settings(file);
        settings.Sequential = false;
        // The largest int32 as the count: loading stops at the columns actually stored, with no
        // overflow or endless read.
        settings.WriteInteger("Mycol", "rColCnt", INT32_MAX);
    }
    Module.LoadColumnSettings(file);
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Note", "Name"}));

    // A file without a column count shows every field again.
    Module.LoadColumnSettings(Volume.Folder().Path() + "/Other.GridSetv4");
    // A file that exists but holds only an unrelated key, the second way to have no column count.
    TDataFile(Volume.Folder().Path() + "/Empty.GridSetv4").WriteString("x", "y", "z");
    Module.LoadColumnSettings(Volume.Folder().Path() + "/Empty.GridSetv4");
    EXPECT_EQ(Visible().size(), 3u);
}

TEST_F(Popup, FiltersBySelectionCombineAndFailuresAreShown)
{
    Table.SetRecNo(0); // alice, 7
    // Alice's field 1 gives a Qty = 7 filter, which keeps alice and dave: 2 of 4 rows.
    Module.acfFilterSelExecute(1);
    EXPECT_EQ(Table.Filter(), "[Qty] = 7");
    EXPECT_EQ(Table.RecordCount(), 2);
    Table.SetRecNo(1); // dave
    // Field 2 is Note; the literal keeps its text as typed with the single quote doubled, and AND
    // wraps both sides in parentheses.
    Module.acfFilterSelAndExecute(3 - 1);
    EXPECT_EQ(Table.Filter(), "([Qty] = 7) AND ([Note] = 'o''k & <b>')");
    EXPECT_EQ(Table.RecordCount(), 1);
    // OR with dave's name cannot widen the result, since dave is already the only row matching.
    Module.acfFilterSelOrExecute(0);
    EXPECT_EQ(Table.RecordCount(), 1);
    // The plain filter action toggles: first off, showing all four rows, then back on with the
    // same expression.
    Module.acfFilterExecute();
    EXPECT_FALSE(Table.Filtered());
    EXPECT_EQ(Table.RecordCount(), 4);
    Module.acfFilterExecute();
    EXPECT_EQ(Table.RecordCount(), 1);

    // Comparing the integer field with text fails to apply; the failure message is shown and the
    // earlier filter remains.
    Module.acfFilterManualExecute("Qty = 'many'");
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{TGridPopupMenu::kFilterFailed});
    EXPECT_EQ(Table.RecordCount(), 1) << "the filter before stays";
}

// The filter is kept in the grid's settings file, beside the look the grid settings dialog
// saves there, and comes back applied.
TEST_F(Popup, TheFilterIsSavedBesideTheGridsSettingsAndLoadedBack)
{
    TFormGridSettings settings;
    settings.SetGridName(Module.GridName);
    settings.SetFolder(Module.Folder);
    // The module and the grid settings dialog must agree on one file per grid name.
    EXPECT_EQ(Module.GridSettingsFileName(), settings.SettingsFileName());
    const std::string file = VolumePath(Module.GridSettingsFileName());

    // Both actions only report with nothing to work on, and neither creates the file.
    Module.acfFilterSaveExecute();
    Module.acfFilterLoadExecute();
    EXPECT_EQ(Dialogs.Texts, (std::vector<std::string>{"There is no filter to save", "No filter is saved for this grid"}));
    EXPECT_FALSE(FileExists(file)) << "nothing saved, nothing made";

    Module.acfFilterManualExecute("Qty = 7 and Name <> 'o''k'");
    Module.acfFilterSaveExecute();
    ASSERT_TRUE(FileExists(file)) << "the per-user folder is made for it";
    std::string error;
    // The grid's look is written into the same file after the filter, so the later load proves the
    // two keys live side by side.
    ASSERT_TRUE(settings.SaveGrid(Frame.rDBGrid, Module.GridSettingsFileName(), error)) << error;
    Module.acfFilterExecute();
    // Filter switched off and cleared, so only the load can bring it back.
    Table.SetFilter("");
    EXPECT_EQ(Table.RecordCount(), 4);

    Module.acfFilterLoadExecute();
    EXPECT_EQ(Table.Filter(), "Qty = 7 and Name <> 'o''k'");
    EXPECT_TRUE(Table.Filtered());
    // Qty = 7 keeps alice and dave, and neither is named o'k, so 2 rows.
    EXPECT_EQ(Table.RecordCount(), 2);
    EXPECT_EQ(Dialogs.Texts.size(), 2u);

    // Another table without those fields: the filter cannot apply, and says so.
    TMemTable other;
    other.DefineFields({MakeField("Code", TFieldType::String, 5)});
    Frame.SetDataSet(&other);
    Module.acfFilterLoadExecute();
    EXPECT_EQ(Dialogs.Texts.back(), TGridPopupMenu::kFilterFailed);

    // A file that is no settings file is reported, not read.
    Volume.Folder().Write("VarnholtSoftware/Personal/Data.GridSetv4", std::string(100, 'x'));
    Module.acfFilterLoadExecute();
    EXPECT_EQ(Dialogs.Texts.back().rfind("Filter not loaded: Invalid file format.", 0), 0u) << Dialogs.Texts.back();
}

// Every grid of the system has a name of its own, so a settings file of its own: each grid's
// saved filter comes back to it after a restart, never another grid's.
TEST_F(Popup, EachGridKeepsItsOwnFilterAcrossARestart)
{
    const std::vector<std::string> filters = {"Qty = 7", "Name = 'bob'", "Qty IS NULL", "Note = 'first'"};
    // Qty = 7 matches alice and dave; each of the other filters matches one person.
    const std::vector<int32_t> counts = {2, 1, 1, 1};
    // The first pass sets and saves each grid's filter, the second builds every form anew and
    // loads them, which is what a restart amounts to.
    for (const bool restarted : {false, true}) {
        TMemTable tables[4];
        TFormErrorLog log;
        TFormLoadFile load{&log};
        TFormDownloadMasters masters;
        TFrameViewDSetRosi* grids[] = {&log.FrameViewDSetRosi, &load.FrameLoadFile.FrameViewLocalDSet,
                                       &load.FrameLoadFile.FrameViewServerDSet, &masters.FrameViewDSetRosi};
        std::set<std::string> names;
        for (size_t i = 0; i < std::size(grids); ++i) {
            TGridPopupMenu& module = grids[i]->PopupModule;
            // Grid names must not repeat, or two grids would share one settings file.
            EXPECT_TRUE(names.insert(module.GridName).second) << module.GridName;
            FillPeople(tables[i]);
            grids[i]->SetDataSet(&tables[i]);
            if (restarted) {
                module.acfFilterLoadExecute();
                EXPECT_EQ(tables[i].Filter(), filters[i]) << module.GridName;
                EXPECT_EQ(tables[i].RecordCount(), counts[i]) << module.GridName;
            } else {
                module.acfFilterManualExecute(filters[i]);
                module.acfFilterSaveExecute();
            }
        }
    }
    // Neither pass may show any message.
    EXPECT_TRUE(Dialogs.Texts.empty()) << Dialogs.Texts.front();
}

// What stands at the grid's settings file name and is no file is named as what it is, and a
// pipe there is never opened; an empty filter typed in is no filter, in the plain colours.
TEST_F(Popup, TheFiltersFileMustBeAFileAndAnEmptyFilterIsNone)
{
    const std::string file = VolumePath(Module.GridSettingsFileName());
    // The folder must exist so the pipe and later the directory can be made at the file's name.
    std::filesystem::create_directories(ExtractFilePath(file));
    {
        const TTestPipe pipe(file);
        ASSERT_TRUE(pipe.Made());
        Module.acfFilterLoadExecute();
        EXPECT_EQ(Dialogs.Texts.back(), "Filter not loaded: " + file + ": a named pipe, not a regular file");
        // Loading must check the file type first, so it neither opens the pipe nor blocks on it.
        EXPECT_FALSE(pipe.Opened());
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    Module.acfFilterLoadExecute();
    EXPECT_EQ(Dialogs.Texts.back(), "Filter not loaded: " + file + ": a directory, not a regular file");
    // The filter still applies to the table even though saving it must fail.
    Module.acfFilterManualExecute("Qty = 7");
    Module.acfFilterSaveExecute();
    EXPECT_EQ(Dialogs.Texts.back().rfind("Filter not saved: ", 0), 0u) << Dialogs.Texts.back();
    EXPECT_NE(Dialogs.Texts.back().find("a directory, not a regular file"), std::string::npos) << Dialogs.Texts.back();

    // The colours must differ, or the two checks below could not tell filtered from plain.
    ASSERT_NE(Frame.rDBGrid.FilterColor, Frame.rDBGrid.Font.Color);
    TColor font = clNone, background = clNone;
    // With the Qty = 7 filter active, cells use the grid's filter colour.
    Frame.CellColors(0, 0, false, font, background);
    EXPECT_EQ(font, Frame.rDBGrid.FilterColor);
    // Blanks count as no filter: the table is unfiltered and cells go back to the font colour.
    Module.acfFilterManualExecute("  ");
    EXPECT_FALSE(Table.Filtered());
    EXPECT_EQ(Table.RecordCount(), 4);
    Frame.CellColors(0, 0, false, font, background);
    EXPECT_EQ(font, Frame.rDBGrid.Font.Color);
}

TEST_F(Popup, SearchFindsTheNextRecordAndTheRecordViewShowsIt)
{
    Table.SetRecNo(0);
    // The search starts after the current row; with both flags off the uppercase O matches bob's
    // lowercase o.
    EXPECT_TRUE(Module.Search("O", -1, false, false));
    EXPECT_EQ(Table.RecNo(), 1) << "bob";
    EXPECT_TRUE(Module.Search("O", -1, false, false));
    EXPECT_EQ(Table.RecNo(), 2) << "carol";
    // Searching column 2 past the last row wraps round to alice's note.
    EXPECT_TRUE(Module.Search("first", 2, true, true));
    EXPECT_EQ(Table.RecNo(), 0) << "wrapped round";
    // With the last two flags set the uppercase text no longer matches, so case is respected
    // there.
    EXPECT_FALSE(Module.Search("FIRST", 2, true, true));

    // Note is hidden, so the record view first shows only the visible fields; Show all brings back
    // all three.
    Table.SetFieldVisible(2, false);
    Module.actViewRecordExecute();
    TFormVerticalDisplay& view = Module.VerticalDisplay();
    EXPECT_TRUE(view.Visible());
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(view.Rows(), (Rows{{"Name", "alice"}, {"Qty", "7"}}));
    view.CheckBoxShowAllClick(true);
    EXPECT_EQ(view.Rows().size(), 3u);

    // Qty holds 7, 7 and 9 with one empty: the sum is 23, the average is 23 / 3 = 7.666…, and
    // three values plus one empty give four rows in all.
    const std::vector<std::string> stats = Module.ColumnStatistics(1);
    EXPECT_EQ(stats, (std::vector<std::string>{"Sum = 23", "Min = 7", "Max = 9", "Avg = 7.66666666666667",
                                               "Count of values = 3", "Count of empty = 1", "Count of all = 4"}));
}
