// The windows of the operator's tools, offscreen, over their logic.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "console/tools/KxLoadFile.h"
#include "console/tools/KxMemTable.h"
#include "console/tools/KxShowErrorLog.h"
#include "console/tools/KxrDBGridSettings.h"
#include "foundation/KxUtilsDate.h"
#include "store/KxConvertT2toT13.h"
#include "tests/console/tools/KxToolsFixtures.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/ui/KxUiTestApp.h"
#include "ui/tools/KxAutoUpdateWindow.h"
#include "ui/tools/KxConvertT2toT13Window.h"
#include "ui/tools/KxDownloadMastersWindow.h"
#include "ui/tools/KxDownloadSettingsWindow.h"
#include "ui/tools/KxErrorLogWindow.h"
#include "ui/tools/KxFileDialogBox.h"
#include "ui/tools/KxFrameLoadFileV2View.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"
#include "ui/tools/KxGridSettingsWindow.h"
#include "ui/tools/KxLoadFileWindow.h"
#include "ui/tools/KxMemTableModel.h"
#include "ui/tools/KxSQLConnectADOWindow.h"

namespace {

// Each test gets a fresh test volume and a fixed clock, so tools that read files or the current
// time see the same data on every run.
struct ToolWindows : testing::Test {
    // The folder the tests write into; the load-file tests write under Logs/ there and the forms
    // then find those files through the path C:\Logs.
    TTestVolume Volume;
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0)};
    // UiApp() runs first in the body so an application exists before any test builds a widget; the
    // fixed clock is then installed for the code under test to read.
    ToolWindows()
    {
        UiApp();
        SetCurrentClock(&Clock);
    }
    // The clock is a member that dies with the fixture, so it is unset here and no later code
    // keeps a pointer to it.
    ~ToolWindows() override { SetCurrentClock(nullptr); }
};

// Collects a menu's action captions in order and skips separators, so the comparisons below do not
// depend on where the separators fall.
QStringList Captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Reads every row of one column through the model's default role, top to bottom in the model's
// order, so after a sort it shows the sorted order.
QStringList Column(const QAbstractItemModel& m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column)).toString();
    return out;
}

} // namespace

// The grid view wraps the frame's data set in a model; sorting, the current record, filters and
// field visibility set on the table all show in the model.
TEST_F(ToolWindows, GridShowsTheTableSortsOnTitlesAndFollowsTheCurrentRecord)
{
    TMemTable table;
    FillPeople(table);
    TFrameViewDSetRosi frame;
    frame.SetDataSet(&table);
    TFrameViewDSetRosiView view(frame);
    view.resize(500, 300);
    view.show();
    const TMemTableModel& model = *view.Model();
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(Column(model, 0), (QStringList{"alice", "bob", "carol", "dave"}));
    // Column 1 is right-aligned in the grid, while column 0 holds the names.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    // The signal is emitted directly. The first click sorts on column 1 and the second gives
    // exactly the reverse order, so a repeated title click flips the direction.
    emit view.Grid()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Column(model, 0), (QStringList{"carol", "alice", "dave", "bob"}));
    emit view.Grid()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Column(model, 0), (QStringList{"bob", "alice", "dave", "carol"}));

    // The current row moves both ways: the grid's index sets the table's RecNo, and SetRecNo moves
    // the grid's current index.
    view.Grid()->setCurrentIndex(model.index(2, 0));
    EXPECT_EQ(table.RecNo(), 2);
    table.SetRecNo(3);
    EXPECT_EQ(view.Grid()->currentIndex().row(), 3);

    // Filtered values take the filter colour; a hidden field leaves the grid.
    table.SetFilter("Qty = 7");
    // The filter keeps two of the four people, and cells in the filtered view take the colour (0,
    // 0, 128).
    table.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    // Hiding field 2 drops the model from three columns to two.
    table.SetFieldVisible(2, false);
    EXPECT_EQ(model.columnCount(), 2);

    // The menu's first caption is rebuilt when the menu is about to show, so it counts the two
    // filtered records.
    emit view.PopupMenu()->aboutToShow();
    EXPECT_EQ(view.PopupMenu()->actions().first()->text(), "2 records");
    EXPECT_EQ(Captions(view.PopupMenu()),
              (QStringList{"2 records", "Column Selection", "Load Column Settings", "Save Column Settings",
                           "Grid Settings", "SaveAs", "Width according to data length", "Automatic Column Width",
                           "Same Column Width", "Restore default width", "View Record", "Search",
                           "Enter Filter Manually", "Filter by Selection", "Filter And Filter by Selection",
                           "Filter Or Filter by Selection", "Switch Filter On/Off", "Save Actual Filter",
                           "Load Filter"}));
    // The title menu's count also follows the filter: all two rows are counted, not four.
    QMenu* titles = view.TitleMenu(1);
    EXPECT_TRUE(Captions(titles).contains("Count of all = 2"));

    // The filter saved for the grid comes back with Ctrl+L in the grid.
    view.findChild<QAction*>("acfFilterSave")->trigger();
    // Turning the filter off brings back all four rows, so Ctrl+L visibly restores the saved
    // filter.
    table.SetFiltered(false);
    EXPECT_EQ(model.rowCount(), 4);
    // The key click reaches the grid's shortcut only once the view's window is active and the grid
    // has focus.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.Grid()->setFocus();
    QTest::keyClick(view.Grid(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(model.rowCount(), 2);

    // The export's title line shows while the export runs, and goes.
    frame.rDBGrid.TitleLines = 1;
    frame.rDBGrid.TitleLineText = "Exported";
    frame.rDBGrid.LookChanged();
    EXPECT_TRUE(view.TitleLine()->isVisible());
    frame.rDBGrid.TitleLines = 0;
    frame.rDBGrid.LookChanged();
    EXPECT_FALSE(view.TitleLine()->isVisible());
}

TEST_F(ToolWindows, GridSettingsWindowIsModalAppliesBoxesAndSavesWhenClosedWithEscape)
{
    TMemTable table;
    FillPeople(table);
    TFrameViewDSetRosi frame;
    frame.SetDataSet(&table);
    TFrameViewDSetRosiView view(frame);
    // The module's settings go into the test volume's folder, where the file is read back at the
    // end of the test.
    frame.PopupModule.SetFolder(Volume.Folder().Path() + "/");
    frame.PopupModule.actGridSettingsExecute();
    // The module's dialog gets its window as a child of the view, found by object name.
    auto* window = dynamic_cast<TFormGridSettingsWindow*>(view.findChild<QWidget*>("FormGridSettings"));
    ASSERT_NE(window, nullptr) << "the module's dialog got its window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->windowTitle(), "Grid Settings - Data");
    EXPECT_TRUE(window->OptionBox(TFormGridSettings::obShowTitles)->isChecked());
    // A box applies to the grid as soon as it is clicked, before the dialog closes.
    window->OptionBox(TFormGridSettings::obRowSelect)->click();
    EXPECT_TRUE(frame.rDBGrid.HasOption(dgRowSelect));
    EXPECT_EQ(window->ColorList()->count(), 15);
    // In Qt tab text, "&&" shows one literal ampersand.
    EXPECT_EQ(window->Pages()->tabText(1), "Colors && Font");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Escape closes the dialog, and closing writes the grid settings file.
    QTest::keyClick(window->ColorList(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(Volume.Folder().Read("Data.GridSetv4").empty());
}

TEST_F(ToolWindows, ErrorLogWindowShowsTheDaysEntriesWithItsButtons)
{
    // A separate log instance writes "started" to the day's file first; the window's log later
    // shows it, so its first show read the file rather than only its own entries.
    TFormErrorLog writer;
    writer.LogError("feed", "LOG", "started");
    TFormErrorLog log;
    TFormErrorLogWindow window(log);
    EXPECT_EQ(window.windowTitle(), "Error Log");
    EXPECT_EQ(window.minimumSize(), QSize(600, 200));
    // Logging an entry of type Error makes the window show itself.
    log.LogError("feed", "Error", "gap in the feed");
    EXPECT_TRUE(window.isVisible()) << "an error pops the log up";
    const TMemTableModel& model = *window.Grid()->Model();
    EXPECT_EQ(Column(model, 4), (QStringList{"started", "gap in the feed"})) << "the first show read the day's file";
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "ErrType");
    for (const char* name : {"btnClearLog", "btnClearNonErrorLogs", "btnOpenLog", "btnReset", "btnSaveAs", "btnClsApps"})
        EXPECT_NE(window.findChild<QPushButton*>(name), nullptr) << name;
    // Only the entry of type Error is left; the "started" entry has type LOG and is cleared.
    window.findChild<QPushButton*>("btnClearNonErrorLogs")->click();
    EXPECT_EQ(model.rowCount(), 1);
    // The window's box writes straight back into the form's CheckBoxPopup field.
    window.findChild<QCheckBox*>("CheckBoxPopup")->click();
    EXPECT_FALSE(log.CheckBoxPopup);
}

TEST_F(ToolWindows, LoadFileDialogPicksAFileByItsNumberAndShowsThePublishedSide)
{
    for (const char* name : {"one.err", "two.err"})
        Volume.Folder().Write(std::string("Logs/") + name, name);
    TFormErrorLog log;
    TFormLoadFile form(&log);
    TFormLoadFileWindow window(form);
    // The form lists *.err files in this folder; RefreshList fills the local grid before the
    // dialog is shown.
    form.SetFolder("C:\\Logs");
    form.SetExtension("err");
    form.SetTitle("Load Previous Logs");
    form.RefreshList();
    TFrameLoadFileV2View& frame = *window.Frame();
    TModalResult result = TModalResult::mrNone;
    // ShowModal returns at once and reports through the callback, so result stays mrNone until the
    // dialog closes.
    form.ShowModal([&](TModalResult r) { result = r; });
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window.windowTitle(), "Load Previous Logs");
    EXPECT_EQ(Column(*frame.LocalGrid()->Model(), 0), (QStringList{"one", "two"}));

    // The published side is there, empty, with its own buttons; a change of tab switches them.
    ASSERT_TRUE(frame.Pages()->tabBar()->isTabVisible(1));
    EXPECT_EQ(frame.Pages()->tabText(1), "Published Files");
    for (const char* name : {"btnPublish", "btnRefresh"})
        EXPECT_TRUE(frame.Button(name)->isVisible()) << name;
    EXPECT_FALSE(frame.Button("ButtonNewWatch")->isVisible());
    // On the published tab only Refresh stays enabled; the buttons that act on local files are
    // disabled.
    frame.Pages()->setCurrentIndex(1);
    for (const char* name : {"btnPublish", "btnApply", "btnDeleteFiles", "btnRename"})
        EXPECT_FALSE(frame.Button(name)->isEnabled()) << name;
    EXPECT_TRUE(frame.Button("btnRefresh")->isEnabled());
    // No list address is set: the download fails into the error log, the list stays empty
    // (nothing lists the published files) and "Refresh" can be pressed again.
    frame.Button("btnRefresh")->click();
    // The download runs asynchronously, so the test waits until the error log has the single
    // failure record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.DisplayTable.RecordCount() == 1; }));
    EXPECT_EQ(log.DisplayTable.DisplayText(0, "Section"), "Download publish File");
    EXPECT_EQ(form.FrameLoadFile.ServerTable.RecordCount(), 0);
    EXPECT_TRUE(frame.Button("btnRefresh")->isEnabled());
    frame.Pages()->setCurrentIndex(0);
    for (const char* name : {"btnPublish", "btnApply", "btnDeleteFiles", "btnRename"})
        EXPECT_TRUE(frame.Button(name)->isEnabled()) << name;
    // Pressing 2 picks the second listed file by its number, closes the dialog with mrOk and
    // returns the full path.
    QTest::keyClick(frame.LocalGrid()->Grid(), Qt::Key_2);
    EXPECT_EQ(result, TModalResult::mrOk);
    EXPECT_EQ(form.SelectedFile(), "C:\\Logs\\two.err");
    EXPECT_FALSE(window.isVisible());
}

// Typing k then Shift+x finds "kx..." as k then x does: Shift pressed alone is no key.
TEST_F(ToolWindows, FilePickerTypeAheadTakesCapitalsTypedWithShift)
{
    // Two names start with k, so "k" alone lands on the first of them, kappa, and only "kx"
    // reaches kxb.
    for (const char* name : {"alpha.err", "kappa.err", "kxb.err"})
        Volume.Folder().Write(std::string("Logs/") + name, name);
    TFrameLoadFileV2 frame("FormLoadFile");
    frame.Folder = "C:\\Logs";
    frame.Extension = "err";
    frame.ScanLocalFiles();
    TFrameLoadFileV2View view(frame);
    QTableView* grid = view.LocalGrid()->Grid();
    // The current row's file name as the table shows it, without the extension.
    const auto current = [&] { return frame.LocalTable.DisplayText(frame.LocalTable.CurrentRow(), "FileName"); };
    QTest::keyClick(grid, 'k');
    EXPECT_EQ(current(), "kappa");
    // The click sends Shift's own press first, as a keyboard does.
    QTest::keyClick(grid, 'X', Qt::ShiftModifier);
    EXPECT_EQ(frame.TypeAhead, "kX");
    EXPECT_EQ(current(), "kxb");
    // Control or Alt pressed alone adds nothing to the type-ahead.
    for (const Qt::Key modifier : {Qt::Key_Control, Qt::Key_Alt})
        QTest::keyClick(grid, modifier);
    EXPECT_EQ(frame.TypeAhead, "kX");
}

TEST_F(ToolWindows, ConverterWindowListsFilesAndPassesTheSelection)
{
    // Both .t2 and .T2 files are listed. The list puts 20240314.T2 first, so item 1 is
    // 20240315.t2.
    Volume.Folder().Write("VarnholtSoftware/Data/ServerData/240315/20240315.t2", std::string(48, '\0'));
    Volume.Folder().Write("VarnholtSoftware/Data/ServerData/240315/20240314.T2", "");
    TFormConvertT2toT13 form;
    TFormConvertT2toT13Window window(form);
    form.Show();
    EXPECT_EQ(window.windowTitle(), "Convert T2 File");
    QListWidget* input = window.InputList();
    ASSERT_EQ(input->count(), 2);
    input->item(1)->setSelected(true);
    EXPECT_EQ(form.SelectedT2, std::vector<std::string>{"20240315.t2"});
    // Starting a conversion disables the other conversion buttons until it ends.
    window.findChild<QPushButton*>("sbConvertT2T13")->click();
    EXPECT_FALSE(window.findChild<QPushButton*>("sbConvertT2OI")->isEnabled()) << "the buttons wait for the conversion";
}

TEST_F(ToolWindows, InternetSettingsWindow)
{
    TFormDownlaodSettigns form;
    TFormDownlaodSettignsWindow window(form);
    TModalResult result = TModalResult::mrNone;
    form.ShowModal([&](TModalResult r) { result = r; });
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isModal());

    // In Qt, setCurrentIndex does not emit activated, which fires only on user choice, so the
    // signal is emitted here to make the window react as it would to a pick.
    window.ConnectionType()->setCurrentIndex(1);
    emit window.ConnectionType()->activated(1);
    QLineEdit* port = window.Edit("edtPort");
    ASSERT_TRUE(port->isEnabled());
    port->clear();
    port->setFocus();
    // The port edit accepts only digits: "3a1b28" leaves "3128".
    QTest::keyClicks(port, "3a1b28");
    EXPECT_EQ(port->text(), "3128"); // letters have no effect
    QTest::keyClicks(window.Edit("edtServer"), "proxy.lan");
    // Save closes the dialog with mrOk and stores the edits in the form's settings, with the port
    // parsed as a number.
    window.ButtonSave()->click();
    EXPECT_EQ(result, TModalResult::mrOk);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(form.Settings().Port, 3128);
    EXPECT_EQ(form.Settings().Server, "proxy.lan");

    // "No Internet" disables the list and the edits.
    form.Show();
    window.NoInternet()->click();
    EXPECT_FALSE(window.ConnectionType()->isEnabled());
    EXPECT_FALSE(window.Edit("edtServer")->isEnabled());
}

TEST_F(ToolWindows, MastersGridShowsAndSwitchesTheMark)
{
    TFormDownloadMasters form;
    // Each row gives the mark, file name, address, date time, previous date time and size; a mark
    // of 1 shows as "Yes" and 0 as "No".
    form.AppendRows({{1, "XXNSE.zip", "http://h/m", "2024-03-15 10:00:00", "-", 120},
                     {0, "XXBSE.zip", "http://h/m", "2024-03-15 10:00:00", "-", 80}});
    TFormDownloadMastersWindow window(form);
    window.show();
    QTableView* grid = window.Grid()->Grid();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Yes");
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), "No");
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Sel", "Master FileName", "Date Time", "Prev DateTime", "Size"}));
    EXPECT_EQ(window.Grid()->PopupMenu()->actions().value(0)->text(), "Mark All");
    EXPECT_EQ(window.Grid()->PopupMenu()->actions().value(1)->text(), "Unmark All");

    // A title click sorts on the name, and a click on a mark switches the row the grid shows.
    QHeaderView* header = grid->horizontalHeader();
    // Clicking title 1 sorts by file name, so XXBSE.zip (form row 1) becomes the grid's row 0.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "XXBSE.zip");
    // The click lands on grid row 0, but the mark changes on form row 1: the form keeps its rows
    // in the order they were added, and the grid maps its sorted rows back to them.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    EXPECT_EQ(form.Row(1).Sel, 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Yes");
    // A click elsewhere switches nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    EXPECT_EQ(form.Row(0).Sel, 1);
    // With no download running, Refresh is enabled and Stop is not.
    EXPECT_TRUE(window.ButtonRefresh()->isEnabled());
    EXPECT_FALSE(window.ButtonStop()->isEnabled());
}

TEST_F(ToolWindows, SQLWindowHidesWhatALockedDatabaseDoesNotUse)
{
    TFormSQLConnectADO form;
    TFormSQLConnectADOWindow window(form);
    EXPECT_EQ(window.Pages()->count(), 4); // Connect, Logs, Execution, Results
    form.SetDefaults("Quenta", "127.0.0.1", "Intraday", "sa", "secret");
    // Locking the database hides two of the four pages and disables the database edit; the title
    // uses the first default.
    form.LockDatabase();
    EXPECT_EQ(window.Pages()->count(), 2);
    EXPECT_EQ(window.windowTitle(), "Quenta Database Connection");
    EXPECT_EQ(window.findChild<QLineEdit*>("EditPassword")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window.findChild<QLineEdit*>("EditDatabase")->isEnabled());
    // A log line joins the section and the text with a comma.
    form.AddLog("SQLConnect", "Trying to Connect ");
    EXPECT_TRUE(window.Log()->toPlainText().contains("SQLConnect,Trying to Connect"));
}

TEST_F(ToolWindows, UpdateWindowFollowsItsForm)
{
    TFormAutoUpdate form;
    TFormAutoUpdateWindow window(form);
    // After Init(false) the download button stays disabled. isVisibleTo checks the renew button
    // against the window, which is never shown.
    form.Init(false);
    EXPECT_FALSE(window.ButtonDownload()->isEnabled());
    EXPECT_EQ(window.ButtonDownload()->text(), "Download Latest Version");
    EXPECT_FALSE(window.findChild<QPushButton*>("SpeedButtonRenewURL")->isVisibleTo(&window));
}

// A filter written as "caption|patterns" with ';' between patterns becomes "caption (patterns)"
// with spaces; a caption that already ends in its pattern list is kept as it is; a bare "*.csv"
// caption gets "(*.csv)" added.
TEST(FileDialogFilters, DelphiStyleFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(QtNameFilters("Grid Settings Files|*.GridSetV4;*.GridSetV3;*.gdstg;*.g"),
              "Grid Settings Files (*.GridSetV4 *.GridSetV3 *.gdstg *.g)");
    EXPECT_EQ(QtNameFilters("Columns Setting Files (*.GridSetv4)|*.GridSetv4"), "Columns Setting Files (*.GridSetv4)");
    EXPECT_EQ(QtNameFilters("*.csv|*.csv"), "*.csv (*.csv)");
}
