// The windows of the operator's tools, offscreen, over their logic.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "KxUiTestApp.h"
#include "tests/foundation/KxTestFolder.h"
#include "ui/tools/KxAutoUpdateWindow.h"
#include "ui/tools/KxDownloadMastersWindow.h"
#include "ui/tools/KxDownloadSettingsWindow.h"
#include "ui/tools/KxFrameViewDSetRosiView.h"
#include "ui/tools/KxSQLConnectADOWindow.h"

namespace {

struct ToolWindowsTest : testing::Test {
    ToolWindowsTest() { UiApp(); }
    TTestVolume Volume;
};

TEST_F(ToolWindowsTest, InternetSettingsWindow)
{
    TFormDownlaodSettigns form;
    TFormDownlaodSettignsWindow window(form);
    TModalResult result = TModalResult::mrNone;
    form.ShowModal([&](TModalResult r) { result = r; });
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isModal());

    window.ConnectionType()->setCurrentIndex(1);
    emit window.ConnectionType()->activated(1);
    QLineEdit* port = window.Edit("edtPort");
    ASSERT_TRUE(port->isEnabled());
    port->clear();
    port->setFocus();
    QTest::keyClicks(port, "3a1b28");
    EXPECT_EQ(port->text(), "3128"); // letters have no effect
    QTest::keyClicks(window.Edit("edtServer"), "proxy.lan");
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

TEST_F(ToolWindowsTest, MastersGridShowsAndSwitchesTheMark)
{
    TFormDownloadMasters form;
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
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "XXBSE.zip");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    EXPECT_EQ(form.Row(1).Sel, 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Yes");
    // A click elsewhere switches nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    EXPECT_EQ(form.Row(0).Sel, 1);
    EXPECT_TRUE(window.ButtonRefresh()->isEnabled());
    EXPECT_FALSE(window.ButtonStop()->isEnabled());
}

TEST_F(ToolWindowsTest, SQLWindowHidesWhatALockedDatabaseDoesNotUse)
{
    TFormSQLConnectADO form;
    TFormSQLConnectADOWindow window(form);
    EXPECT_EQ(window.Pages()->count(), 4); // Connect, Logs, Execution, Results
    form.SetDefaults("Quenta", "127.0.0.1", "Intraday", "sa", "secret");
    form.LockDatabase();
    EXPECT_EQ(window.Pages()->count(), 2);
    EXPECT_EQ(window.windowTitle(), "Quenta Database Connection");
    EXPECT_EQ(window.findChild<QLineEdit*>("EditPassword")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window.findChild<QLineEdit*>("EditDatabase")->isEnabled());
    form.AddLog("SQLConnect", "Trying to Connect ");
    EXPECT_TRUE(window.Log()->toPlainText().contains("SQLConnect,Trying to Connect"));
}

TEST_F(ToolWindowsTest, UpdateWindowFollowsItsForm)
{
    TFormAutoUpdate form;
    TFormAutoUpdateWindow window(form);
    form.Init(false);
    EXPECT_FALSE(window.ButtonDownload()->isEnabled());
    EXPECT_EQ(window.ButtonDownload()->text(), "Download Latest Version");
    EXPECT_FALSE(window.findChild<QPushButton*>("SpeedButtonRenewURL")->isVisibleTo(&window));
}

} // namespace
