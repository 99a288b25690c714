// The connection windows over their forms, offscreen, with scripted sockets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include <fstream>

#include "KxUiTestApp.h"
#include "console/tools/KxFileDialog.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsDialog.h"
#include "platform/FakeSockets.h"
#include "tests/foundation/KxTestFolder.h"
#include "ui/KxConnectionControls.h"
#include "ui/KxFileReaderWindow.h"
#include "ui/KxFormControls.h"
#include "ui/KxMsgHandlerWindow.h"
#include "ui/KxMsgServerWindow.h"
#include "ui/KxSocketConnectionWindow.h"
#include "ui/KxTCPServerWindow.h"
#include "ui/KxUDPServerWindow.h"

namespace {

struct ConnectionWindowsTest : testing::Test {
    ConnectionWindowsTest() { UiApp(); }
    TTestVolume Volume;
    ScopedFakeSockets Sockets;
};

TEST_F(ConnectionWindowsTest, TCPServerWindowStartsAndFiltersTheRejectedMemo)
{
    TFormTCPServer form;
    form.LoadSettings("IPSrv", 7010);
    form.InitClientIPLists("\\VOVodero\\TCPServer1\\");
    TFormTCPServerWindow window(form);
    window.show();
    EXPECT_TRUE(window.ButtonServer()->isEnabled());
    EXPECT_FALSE(window.ButtonStop()->isEnabled());
    window.ButtonServer()->click();
    EXPECT_TRUE(form.Listening());
    EXPECT_FALSE(window.ButtonServer()->isEnabled());
    EXPECT_TRUE(window.ButtonStop()->isEnabled());
    EXPECT_EQ(window.windowTitle(), "IPSrv started on 7010");
    Sockets.Factory.Listeners[0]->PeerConnects("10.0.0.1");
    window.Refresh();
    EXPECT_EQ(window.PanelMUsers()->text(), "1");

    EXPECT_FALSE(window.ButtonApply()->isEnabled());
    window.MemoRejected()->setFocus();
    QTest::keyClicks(window.MemoRejected(), "10.a0.0.b9");
    EXPECT_EQ(window.MemoRejected()->toPlainText(), "10.0.0.9");
    EXPECT_TRUE(form.RejectedModified());
    EXPECT_TRUE(window.ButtonApply()->isEnabled());
    window.ButtonApply()->click();
    EXPECT_EQ(form.RejectedIPs(), std::vector<std::string>{"10.0.0.9"});
    window.ButtonStop()->click();
    EXPECT_FALSE(form.Listening());

    // "Load File" shows what it loaded, waiting for "Apply".
    std::ofstream(form.RejectedFileName()) << "10.6.6.6\r\n";
    SetDialogHandler([](const TDialogRequest&) { return TModalResult::mrYes; });
    window.ButtonLoadFile()->click();
    SetDialogHandler(nullptr);
    EXPECT_EQ(window.MemoRejected()->toPlainText(), "10.6.6.6");
    EXPECT_TRUE(window.ButtonApply()->isEnabled());
    window.Refresh();
    EXPECT_EQ(window.MemoRejected()->toPlainText(), "10.6.6.6");
}

TEST_F(ConnectionWindowsTest, SocketConnectionWindowDrivesTheLinkAndShowsItsPages)
{
    TFormSocketConnection form;
    form.SetConnectionName("NSE");
    form.SetUDPReceiveVisible(false);
    TFormSocketConnectionWindow window(form);
    window.show();
    EXPECT_EQ(window.Pages()->tabText(4), "Dataflow && Logs");
    EXPECT_FALSE(window.Pages()->isTabVisible(1));
    EXPECT_TRUE(window.Pages()->isTabVisible(2));
    window.ButtonConnect()->click();
    FakeTcpClient* client = Sockets.Factory.Clients[0];
    ASSERT_EQ(client->Attempts.size(), 1u);
    client->Accept();
    window.Refresh();
    EXPECT_FALSE(window.ButtonConnect()->isEnabled());
    EXPECT_TRUE(window.ButtonDisconnect()->isEnabled());
    window.ButtonDisconnect()->click();
    EXPECT_FALSE(client->Connected());

    window.ComboServer()->activated(5);
    EXPECT_EQ(form.ComboServerIndex, 5);
    EXPECT_TRUE(form.EditServerEnabled);
    auto* group = window.findChild<TStringEdit*>("EditMCastGroup");
    ASSERT_NE(group, nullptr);
    group->setFocus();
    group->selectAll();
    QTest::keyClicks(group, "239.1.1.1");
    EXPECT_EQ(form.EditMCastGroup, "239.1.1.1");
}

TEST_F(ConnectionWindowsTest, FileReaderWindowStartsPausesAndStops)
{
    Volume.Folder().Write("a.dump", std::string(5000, 'x'));
    TFormFileReader form("NSE");
    form.EditFileName = "C:\\Dumps\\old.txt";
    TFormFileReaderWindow window(form);
    window.show();
    EXPECT_EQ(window.windowTitle(), "File Reader - NSE");
    // The open button asks through the file dialog service and takes what was chosen.
    std::vector<TFileDialogRequest> asked;
    SetFileDialogHandler([&](const TFileDialogRequest& r) -> std::optional<std::string> {
        asked.push_back(r);
        return Volume.Folder() / "a.dump";
    });
    window.findChild<QToolButton*>("SpeedButtonOpen")->click();
    SetFileDialogHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Folder, "C:\\Dumps\\");
    EXPECT_EQ(asked[0].FileName, "old.txt");
    EXPECT_EQ(asked[0].DefaultExt, "txt");
    EXPECT_EQ(form.EditFileName, Volume.Folder() / "a.dump");
    window.ButtonStart()->click();
    EXPECT_FALSE(window.ButtonStart()->isEnabled());
    EXPECT_TRUE(form.Running());
    window.ButtonPause()->click();
    EXPECT_EQ(window.ButtonPause()->text(), "Resume");
    window.ButtonStop()->click();
    EXPECT_TRUE(window.ButtonStart()->isEnabled());
    EXPECT_FALSE(form.FileOpen());
}

TEST_F(ConnectionWindowsTest, UDPWindowsTickTheirSendersAndEditTheList)
{
    TFormUDPServer multiple;
    TFormUDPServerWindow one(multiple);
    one.show();
    one.Frame(2)->CheckBoxUDPSend()->click();
    EXPECT_TRUE(multiple.Frame(2).Active());
    int32_t count = 0;
    multiple.SendToAll("x", 1, count);
    one.Refresh();
    EXPECT_EQ(one.Frame(2)->findChild<QLabel*>("PanelCount")->text(), "1");

    TFormUDPServerV2 list;
    TFormUDPServerV2Window two(list);
    two.show();
    two.MemoIPs()->setPlainText("10.0.0.1\n10.0.0.2");
    EXPECT_EQ(list.MemoIPs, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    two.CheckBoxUDPSend()->click();
    EXPECT_EQ(list.OpenPorts(), 2);
    EXPECT_TRUE(two.MemoIPs()->isReadOnly());
    EXPECT_EQ(two.MemoIPs()->toolTip(), "2");
}

TEST_F(ConnectionWindowsTest, MsgServerWindowShowsTheFlowLines)
{
    TFormMsgServer form;
    form.CheckBoxShowOut = true;
    TFormMsgServerWindow window(form);
    window.show();
    form.SendText(5, "bcast.reply.", "x", 1);
    auto* memo = window.findChild<QPlainTextEdit*>("MemoFlow");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().endsWith(" 5 1 bcast.reply. R 1")) << memo->toPlainText().toStdString();

    // Lines that came while the window was hidden show when it is shown again.
    window.hide();
    form.SendText(6, "bcast.reply.", "y", 2);
    window.show();
    EXPECT_TRUE(memo->toPlainText().endsWith(" 6 2 bcast.reply. R 1")) << memo->toPlainText().toStdString();
}

} // namespace

TEST_F(ConnectionWindowsTest, MessageHandlerWindowShowsWhatItCut)
{
    TFormMsgHandler form;
    TFormMsgHandlerWindow window(form);
    form.Show();
    EXPECT_EQ(window.windowTitle(), "Message Handler");
    window.findChild<QCheckBox*>("CheckBoxShow")->click();
    EXPECT_TRUE(form.CheckBoxShow);
    const std::string garbage = "xy";
    form.DataIn("TCP", 9001, 0, reinterpret_cast<const uint8_t*>(garbage.data()), 2);
    TMsgPacket writer;
    TMemoryStream packet;
    writer.WritePacket('R', "bcast.ticks.r.1", "abcd", 4, packet, 77);
    form.DataIn("TCP", 9001, 0, packet.Memory(), static_cast<int32_t>(packet.Size()));
    dynamic_cast<ManualTimer&>(form.TimerProcess()).Fire();
    window.Refresh();
    EXPECT_EQ(window.Panel("RejectBytes")->text(), "2");
    EXPECT_EQ(window.Panel("MsgName")->text(), "bcast.ticks.r.1");
    EXPECT_EQ(window.Panel("SeqNo")->text(), "77");
    EXPECT_EQ(window.Panel("Count")->text(), "2");
    window.findChild<QPushButton*>("ButtonReset")->click();
    EXPECT_EQ(window.Panel("RejectBytes")->text(), "0");
    EXPECT_FALSE(window.findChild<QCheckBox*>("CheckBoxProcess")->isEnabled());
}
