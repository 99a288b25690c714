#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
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
#include "ui/tools/KxConvertT2toT13Window.h"
#include "ui/tools/KxErrorLogWindow.h"
#include "ui/tools/KxFileDialogBox.h"
#include "ui/tools/KxFrameLoadFileV2View.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"
#include "ui/tools/KxGridSettingsWindow.h"
#include "ui/tools/KxLoadFileWindow.h"
#include "ui/tools/KxMemTableModel.h"

namespace {

struct ToolWindows : testing::Test {
    TTestVolume Volume;
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0)};
    ToolWindows()
    {
        UiApp();
        SetCurrentClock(&Clock);
    }
    ~ToolWindows() override { SetCurrentClock(nullptr); }
};

QStringList Captions(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

QStringList Column(const QAbstractItemModel& m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column)).toString();
    return out;
}

} // namespace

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
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    emit view.Grid()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Column(model, 0), (QStringList{"carol", "alice", "dave", "bob"}));
    emit view.Grid()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Column(model, 0), (QStringList{"bob", "alice", "dave", "carol"}));

    view.Grid()->setCurrentIndex(model.index(2, 0));
    EXPECT_EQ(table.RecNo(), 2);
    table.SetRecNo(3);
    EXPECT_EQ(view.Grid()->currentIndex().row(), 3);

    // Filtered values take the filter colour; a hidden field leaves the grid.
    table.SetFilter("Qty = 7");
    table.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    table.SetFieldVisible(2, false);
    EXPECT_EQ(model.columnCount(), 2);

    emit view.PopupMenu()->aboutToShow();
    EXPECT_EQ(view.PopupMenu()->actions().first()->text(), "2 records");
    EXPECT_EQ(Captions(view.PopupMenu()),
              (QStringList{"2 records", "Column Selection", "Load Column Settings", "Save Column Settings",
                           "Grid Settings", "SaveAs", "Width according to data length", "Automatic Column Width",
                           "Same Column Width", "Restore default width", "View Record", "Search",
                           "Enter Filter Manually", "Filter by Selection", "Filter And Filter by Selection",
                           "Filter Or Filter by Selection", "Switch Filter On/Off"}));
    QMenu* titles = view.TitleMenu(1);
    EXPECT_TRUE(Captions(titles).contains("Count of all = 2"));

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
    frame.PopupModule.SetFolder(Volume.Folder().Path() + "/");
    frame.PopupModule.actGridSettingsExecute();
    auto* window = dynamic_cast<TFormGridSettingsWindow*>(view.findChild<QWidget*>("FormGridSettings"));
    ASSERT_NE(window, nullptr) << "the module's dialog got its window";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->windowTitle(), "Grid Settings - Data");
    EXPECT_TRUE(window->OptionBox(TFormGridSettings::obShowTitles)->isChecked());
    window->OptionBox(TFormGridSettings::obRowSelect)->click();
    EXPECT_TRUE(frame.rDBGrid.HasOption(dgRowSelect));
    EXPECT_EQ(window->ColorList()->count(), 15);
    EXPECT_EQ(window->Pages()->tabText(1), "Colors && Font");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->ColorList(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(Volume.Folder().Read("Data.GridSetv4").empty());
}

TEST_F(ToolWindows, ErrorLogWindowShowsTheDaysEntriesWithItsButtons)
{
    TFormErrorLog writer;
    writer.LogError("feed", "LOG", "started");
    TFormErrorLog log;
    TFormErrorLogWindow window(log);
    EXPECT_EQ(window.windowTitle(), "Error Log");
    EXPECT_EQ(window.minimumSize(), QSize(600, 200));
    log.LogError("feed", "Error", "gap in the feed");
    EXPECT_TRUE(window.isVisible()) << "an error pops the log up";
    const TMemTableModel& model = *window.Grid()->Model();
    EXPECT_EQ(Column(model, 4), (QStringList{"started", "gap in the feed"})) << "the first show read the day's file";
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "ErrType");
    for (const char* name : {"btnClearLog", "btnClearNonErrorLogs", "btnOpenLog", "btnReset", "btnSaveAs", "btnClsApps"})
        EXPECT_NE(window.findChild<QPushButton*>(name), nullptr) << name;
    window.findChild<QPushButton*>("btnClearNonErrorLogs")->click();
    EXPECT_EQ(model.rowCount(), 1);
    window.findChild<QCheckBox*>("CheckBoxPopup")->click();
    EXPECT_FALSE(log.CheckBoxPopup);
}

TEST_F(ToolWindows, LoadFileDialogPicksAFileByItsNumberAndHidesThePublishedSide)
{
    for (const char* name : {"one.err", "two.err"})
        Volume.Folder().Write(std::string("Logs/") + name, name);
    TFormLoadFile form(nullptr);
    TFormLoadFileWindow window(form);
    form.SetFolder("C:\\Logs");
    form.SetExtension("err");
    form.SetTitle("Load Previous Logs");
    form.RefreshList();
    TFrameLoadFileV2View& frame = *window.Frame();
    TModalResult result = TModalResult::mrNone;
    form.ShowModal([&](TModalResult r) { result = r; });
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window.windowTitle(), "Load Previous Logs");
    EXPECT_FALSE(frame.Pages()->tabBar()->isTabVisible(1));
    EXPECT_FALSE(frame.Button("btnPublish")->isVisible());
    EXPECT_EQ(Column(*frame.LocalGrid()->Model(), 0), (QStringList{"one", "two"}));
    QTest::keyClick(frame.LocalGrid()->Grid(), Qt::Key_2);
    EXPECT_EQ(result, TModalResult::mrOk);
    EXPECT_EQ(form.SelectedFile(), "C:\\Logs\\two.err");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ToolWindows, ConverterWindowListsFilesAndPassesTheSelection)
{
    Volume.Folder().Write("Varnholt/vovodero/20240315.t2", std::string(48, '\0'));
    Volume.Folder().Write("Varnholt/vovodero/20240314.T2", "");
    TFormConvertT2toT13 form;
    TFormConvertT2toT13Window window(form);
    form.Show();
    EXPECT_EQ(window.windowTitle(), "Convert T2 File");
    QListWidget* input = window.InputList();
    ASSERT_EQ(input->count(), 2);
    input->item(1)->setSelected(true);
    EXPECT_EQ(form.SelectedT2, std::vector<std::string>{"20240315.t2"});
    window.findChild<QPushButton*>("sbConvertT2T13")->click();
    EXPECT_FALSE(window.findChild<QPushButton*>("sbConvertT2OI")->isEnabled()) << "the buttons wait for the conversion";
}

TEST(FileDialogFilters, DelphiStyleFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(QtNameFilters("Grid Settings Files|*.GridSetV4;*.GridSetV3;*.gdstg;*.g"),
              "Grid Settings Files (*.GridSetV4 *.GridSetV3 *.gdstg *.g)");
    EXPECT_EQ(QtNameFilters("Columns Setting Files (*.GridSetv4)|*.GridSetv4"), "Columns Setting Files (*.GridSetv4)");
    EXPECT_EQ(QtNameFilters("*.csv|*.csv"), "*.csv (*.csv)");
}
