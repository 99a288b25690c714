// The main window over the main form: its check boxes drive the logic, its panels,
// warning and menus follow it, and its menu items show the tool windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "KxUiTestApp.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "console/KxVOVoderoMain.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/FakeSockets.h"
#include "store/KxConvertT2toT13.h"
#include "tests/foundation/KxTestFolder.h"
#include "ui/KxFormWindows.h"
#include "ui/KxVOVoderoMainWindow.h"

namespace {

struct MainWindowTest : testing::Test {
    MainWindowTest() { UiApp(); }
    TTestVolume Volume;
    ScopedFakeSockets Sockets;
};

} // namespace

TEST_F(MainWindowTest, ControlsDriveTheLogicAndTheWindowFollowsIt)
{
    TFormVOVoderoMain main;
    TFormVOVoderoMainWindow window(main);
    main.Show();
    // Tool windows wait for the main window's place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "RT Server");

    window.CheckBox("CheckBoxFiveBidOffers")->click();
    EXPECT_TRUE(main.FiveBidOffers);
    EXPECT_EQ(ReadUserInt("vynnfParser5BO", 0), 1);
    EXPECT_FALSE(window.Action(TMainMenu::UDPServer)->isEnabled());
    EXPECT_TRUE(window.CheckBox("CheckBoxSinglePort")->isHidden());

    main.PanelSeqNo = 4711;
    main.ShowWarning("Tick of another day", "Date Time is not proper");
    EXPECT_EQ(window.Label("PanelSeqNo")->text(), "4711");
    EXPECT_EQ(window.Label("LabelAlertMsg")->text(), "Tick of another day");
    EXPECT_FALSE(window.Label("LabelAlertMsg")->isHidden());

    main.Menu(TMainMenu::NCDEX).Visible = false;
    main.ReplayMode1Click();
    EXPECT_FALSE(window.Action(TMainMenu::NCDEX)->isVisible());
    EXPECT_TRUE(window.Action(TMainMenu::ReplayMode)->isChecked());
    EXPECT_TRUE(window.Action(TMainMenu::ReadExchFile)->isEnabled());

    // "TCP Server 1" shows the client server's window.
    QWidget* tcp = CreateFormWindow(main.TCPServer1(), &window);
    ASSERT_NE(tcp, nullptr);
    EXPECT_TRUE(tcp->isHidden());
    window.ActionByText("Server/TCP Server 1")->trigger();
    EXPECT_TRUE(main.TCPServer1().Visible());
    EXPECT_FALSE(tcp->isHidden());

    // "Convert T2 File" shows the converter the program made.
    TFormConvertT2toT13 converter;
    main.AppForms.ConvertT2toT13 = &converter;
    window.ActionByText("File/Convert T2 File")->trigger();
    EXPECT_TRUE(converter.Visible());
    // The send connections' items, whose captions hold a slash, show their windows too (they
    // are enabled while five levels are off).
    window.CheckBox("CheckBoxFiveBidOffers")->click();
    main.OnOwnedForm = [&window](TForm& f) { CreateFormWindow(f, &window); };
    main.WireExchangeFeeds();
    for (int n : {1, 2}) {
        ASSERT_NE(main.SendConnection(n), nullptr);
        window.ActionByText(QString("Server/MCast/UDP %1").arg(n))->trigger();
        EXPECT_TRUE(main.SendConnection(n)->Visible()) << n;
    }
    window.ActionByText("NSE-CM/Exchange Data")->trigger();
    EXPECT_TRUE(main.Connection(TExchange::NSECash)->Visible());
}

TEST_F(MainWindowTest, ReceiverMenusAndTheProcessingSwitch)
{
    TFormVOVoderoMain main;
    TFormVOVoderoMainWindow window(main);
    main.Show();
    main.ShowProcessSetting();
    EXPECT_EQ(window.Label("LabelProcessSetting")->text(), "Process Receiver Data : DISABLED");
    QCheckBox* box = window.CheckBox("CheckBoxProcessReceiverData");
    EXPECT_FALSE(box->isEnabled());
    window.ActionByText("Receive/Edit Processing Setting")->trigger();
    EXPECT_TRUE(box->isEnabled());
    box->click();
    window.findChild<QPushButton*>("ButtonSet")->click();
    EXPECT_TRUE(main.ProcessReceiverData);
    EXPECT_EQ(window.Label("LabelProcessSetting")->text(), "Process Receiver Data : ENABLED");
    EXPECT_FALSE(box->isEnabled());

    // The LAN mode's captions, and back to the design caption.
    main.SetReceiverPorts("N");
    EXPECT_EQ(window.Action(TMainMenu::Receive1)->text(), "Live Data N");
    main.Menu(TMainMenu::Receive1).Caption.clear();
    window.Refresh();
    EXPECT_EQ(window.Action(TMainMenu::Receive1)->text(), "Receive1 from VOVodero");
    // A receiver item shows its connection's window; receiver 2 has no exchange here.
    EXPECT_FALSE(window.Action(TMainMenu::Receive2)->isEnabled());
    window.ActionByText("Receive/Receive1 from VOVodero")->trigger();
    EXPECT_TRUE(main.Receiver(1).Visible());
}
