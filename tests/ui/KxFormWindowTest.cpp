#include "ui/KxCustomFormWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "KxUiTestApp.h"
#include "tests/foundation/KxTestFolder.h"
#include "ui/KxCustomMainFormWindow.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFrameAppInfoView.h"

namespace {

struct ToolForm : TFormCustom {
    using TFormCustom::TFormCustom;
    bool allowClose = true;
    bool FormCloseQuery() override { return allowClose; }
};

struct WindowTest : testing::Test {
    TTestVolume volume;
    WindowTest() { UiApp(); }
};

} // namespace

TEST_F(WindowTest, ToolWindowFollowsItsFormAndEscapeCloses)
{
    ToolForm form("FormErrorLog");
    form.Caption = "Error Log";
    form.Bounds = {30, 40, 320, 200};
    TFormCustomWindow window(form);
    EXPECT_EQ(window.objectName(), "FormErrorLog");
    EXPECT_EQ(window.windowTitle(), "Error Log");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.isVisible());

    form.Show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(320, 200));

    window.resize(400, 300);
    EXPECT_EQ(form.Bounds.Width, 400);
    EXPECT_EQ(form.Bounds.Height, 300);

    // Esc works wherever the focus is in the active window.
    auto* edit = new QLineEdit(&window);
    edit->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, ClosingTheWindowAsksTheForm)
{
    ToolForm form("FormTool");
    TFormCustomWindow window(form);
    form.Show();
    form.allowClose = false;
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(form.Visible());
    form.allowClose = true;
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(form.Visible());
}

TEST_F(WindowTest, ActivationBringsTheWindowInsideItsMonitor)
{
    ToolForm form("FormTool");
    form.Bounds = {-500, 10, 200, 100};
    TFormCustomWindow window(form);
    form.Show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    const TWindowBounds monitor = MonitorBounds(&window);
    EXPECT_EQ(form.Bounds.Left, monitor.Left);
    EXPECT_EQ(window.x(), monitor.Left);
}

TEST_F(WindowTest, AToolWindowOpensBesideTheMainWindowOnceThatHasItsPlaceUnlessItHasAPlaceOfItsOwn)
{
    TFormCustomMain mainForm("FormVOVoderoMain");
    TFormCustomMainWindow main(mainForm);
    main.menuBar()->addMenu("File");
    main.move(0, 0);
    main.resize(400, 300);
    mainForm.Show();

    // Reopened at the start, before the main window is on the screen: it waits hidden while
    // the main window is placed (as a window manager moves it), then opens beside it. One
    // closed while it waits stays closed.
    ToolForm form("FormTool");
    TFormCustomWindow window(form, &main);
    window.resize(300, 200);
    ToolForm closed("FormClosed");
    TFormCustomWindow closedWindow(closed, &main);
    form.Show();
    closed.Show();
    closed.Hide();
    EXPECT_FALSE(window.isVisible());
    main.move(20, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    const QRect owner = main.frameGeometry();
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(owner.x() + owner.width(), owner.y()));
    EXPECT_FALSE(window.frameGeometry().intersects(owner));
    EXPECT_FALSE(closedWindow.isVisible());
    form.Hide();
    window.move(10, 500);
    form.Show();
    EXPECT_EQ(window.pos(), QPoint(10, 500)) << "placed once";

    ToolForm placed("FormPlaced");
    placed.Bounds = {30, 40, 300, 200};
    TFormCustomWindow placedWindow(placed, &main);
    placed.Show();
    EXPECT_EQ(placedWindow.pos(), QPoint(30, 40));
}

TEST_F(WindowTest, APlaceKeptOnALargerScreenOpensWholeOnThisOne)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const TWindowBounds kept[] = {
        {screen.right() + 300, screen.bottom() - 50, 320, 200}, // past the right and bottom edges
        {40, 30, screen.width() + 200, screen.height() + 100},  // larger than the screen
        // A garbled state file: no sum of a place and a size may run past an int.
        {2147483000, 2147483000, 2000000000, 2000000000},
        {-2147483647 - 1, 2147483647, 2147483647, 1},
    };
    for (const TWindowBounds& b : kept) {
        TFormCustomMain form("FormVOVoderoMain");
        TFormCustomMainWindow window(form);
        window.menuBar()->addMenu("File");
        form.Bounds = b;
        form.OnBoundsChanged();
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(screen.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y();
        EXPECT_TRUE(screen.contains(window.menuBar()->geometry().translated(window.geometry().topLeft())));
    }
}

TEST_F(WindowTest, AWindowWaitsForItsOwnersFirstExposeOnlySoLong)
{
    TFormCustomMain mainForm("FormVOVoderoMain");
    TFormCustomMainWindow main(mainForm);
    // Shown but never mapped, so never exposed: as an owner whose expose does not come.
    main.setAttribute(Qt::WA_DontShowOnScreen);
    main.move(0, 0);
    main.resize(300, 200);
    mainForm.Show();
    ASSERT_NE(main.windowHandle(), nullptr);

    ToolForm form("FormTool");
    TFormCustomWindow window(form, &main);
    window.resize(200, 150);
    form.Show();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10 * TFormBinding::kOwnerWaitMs));
    EXPECT_FALSE(window.frameGeometry().intersects(main.frameGeometry())) << "placed beside by what is known";
}

TEST_F(WindowTest, AWindowOpensBesideItsOwnersFinalFrame)
{
    TFormCustomMain mainForm("FormVOVoderoMain");
    TFormCustomMainWindow main(mainForm);
    auto* label = new QLabel(main.ClientArea());
    (new QVBoxLayout(main.ClientArea()))->addWidget(label);
    main.move(0, 0);
    main.resize(300, 200);
    mainForm.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // A label filled a moment before the window opens widens the owner once laid out.
    label->setText(QString(60, 'W'));
    ToolForm form("FormTool");
    TFormCustomWindow window(form, &main);
    window.resize(150, 100);
    form.Show();
    QTest::qWait(50);
    ASSERT_GT(main.width(), 300);
    EXPECT_FALSE(window.frameGeometry().intersects(main.frameGeometry()));
}

TEST_F(WindowTest, AWindowThatGrowsPastTheScreenIsPlacedAgainOrMovedIn)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TFormCustomMain mainForm("FormVOVoderoMain");
    TFormCustomMainWindow main(mainForm);
    main.move(screen.topLeft());
    main.resize(screen.width() / 2, screen.height() / 3);
    mainForm.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // Opened beside the main window and still there: placed again, where it fits.
    ToolForm beside("FormBeside");
    TFormCustomWindow besideWindow(beside, &main);
    besideWindow.resize(screen.width() / 3, 100);
    beside.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&besideWindow));
    ASSERT_EQ(besideWindow.frameGeometry().left(), main.frameGeometry().right() + 1);
    besideWindow.setMinimumWidth(screen.width() * 2 / 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(besideWindow.frameGeometry()); }));
    EXPECT_FALSE(besideWindow.frameGeometry().intersects(main.frameGeometry()));

    // A window with a place of its own is moved back in.
    ToolForm placed("FormPlaced");
    placed.Bounds = {screen.right() - 320, 100, 300, 200};
    TFormCustomWindow placedWindow(placed, &main);
    placed.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placedWindow));
    placedWindow.setMinimumWidth(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(placedWindow.frameGeometry()); }));
    EXPECT_EQ(placedWindow.frameGeometry().right(), screen.right());
}

TEST_F(WindowTest, ADialogBelongsToItsPopupParentsWindow)
{
    ToolForm update("FormSQLUpdate");
    ToolForm dialog("FormSQLConnectADO");
    dialog.PopupParent = &update;
    TFormCustomWindow updateWindow(update);
    // Made before its popup parent's window is shown, as at start-up; it goes with that window.
    auto* dialogWindow = new TFormCustomWindow(dialog);
    update.Show();
    dialog.Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogWindow->isVisible(); }));
    EXPECT_EQ(dialogWindow->parentWidget(), &updateWindow);
    EXPECT_EQ(dialogWindow->windowType(), Qt::Dialog);
    ASSERT_NE(dialogWindow->windowHandle(), nullptr);
    EXPECT_EQ(dialogWindow->windowHandle()->transientParent(), updateWindow.windowHandle());
}

TEST_F(WindowTest, SavedStateIsRestoredIntoTheWindow)
{
    {
        ToolForm form("FormTool");
        TFormCustomWindow window(form);
        form.Show();
        window.move(50, 60);
        window.resize(333, 222);
    }
    ToolForm form("FormTool");
    TFormCustomWindow window(form);
    ASSERT_TRUE(form.RestoreWindowState());
    EXPECT_EQ(window.size(), QSize(333, 222));
    EXPECT_EQ(window.pos(), QPoint(50, 60));
}

TEST_F(WindowTest, MainWindowCarriesTheInformationStrip)
{
    TFormCustomMain form("FormVOVoderoMain");
    form.Caption = "RT Server";
    TFormCustomMainWindow window(form);
    form.Show();
    EXPECT_EQ(window.windowTitle(), "RT Server");
    EXPECT_NE(window.FrameAppInfo1(), nullptr);
    EXPECT_EQ(window.FrameAppInfo1()->parentWidget(), window.centralWidget());
    form.FrameAppInfo1.SetValues("/opt/zi/", "2.4", "1.0", 46368.5);
    EXPECT_EQ(window.FrameAppInfo1()->LabelDeployerVersionNo()->text(), "2.4");
    window.close();
    EXPECT_FALSE(form.Visible());
}
