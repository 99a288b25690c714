// The UDP senders against scripted sockets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/FakeSockets.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

// gtest builds a fresh fixture for each test, so the volume, the fake sockets and the recorded
// dialogs are made anew and never carry over between tests.
class UDPSenderTest : public ::testing::Test {
protected:

    TTestVolume Volume;
    // Sockets.Factory.Udp holds the UDP sockets in the order they were created; here frame N's
    // socket sits at index N-1, and after the server opens its list, the sockets of the addresses
    // that opened sit in list order.
    ScopedFakeSockets Sockets;
    // Texts gathers each dialog's text, so a test can prove that a path showed no message or
    // exactly one.
    TScriptedDialogs Dialogs;
};

TEST_F(UDPSenderTest, MultipleSenderSendsThroughTickedFramesOnly)
{
    // Saved before the form is built, so the form's constructor reads them into frame 3.
    WriteUserString("UDPSend3", "10.3.3.3");
    WriteUserInt("UDPSendPort3", 7003);
    TFormUDPServer form;
    EXPECT_EQ(form.Caption, "UDP Multiple Sender");
    // Frame 1 has nothing saved, so it shows the defaults.
    EXPECT_EQ(form.Frame(1).AdvEditUDPSendIP, "192.168.1.255");
    EXPECT_EQ(form.Frame(1).AdvEditUDPSendPort, 10500);
    EXPECT_EQ(form.Frame(3).AdvEditUDPSendIP, "10.3.3.3");
    EXPECT_EQ(form.Frame(3).AdvEditUDPSendPort, 7003);
    EXPECT_FALSE(form.Frame(3).CheckBoxUDPSend) << "every start begins with sending off";

    // Starting at -1 proves that SendToAll writes the count even when nothing is sent.
    int32_t count = -1;
    form.SendToAll("pkt", 3, count);
    EXPECT_EQ(count, 0);

    form.Frame(3).CheckBoxUDPSendClick(true);
    form.Frame(5).AdvEditUDPSendIP = "10.5.5.5";
    form.Frame(5).CheckBoxUDPSendClick(true);
    EXPECT_EQ(ReadUserString("UDPSend5", ""), "10.5.5.5") << "ticking saves what was typed";
    // Frames 3 and 5 are ticked, so two datagrams go out.
    form.SendToAll("pkt", 3, count);
    EXPECT_EQ(count, 2);
    FakeUdpSocket* third = Sockets.Factory.Udp.at(2);
    EXPECT_EQ(third->RemoteHost, "10.3.3.3");
    EXPECT_EQ(third->RemotePort, 7003);
    EXPECT_EQ(third->Sent, std::vector<std::string>{"pkt"});
    // The panels show the counters as text: one packet of 3 bytes.
    EXPECT_EQ(form.Frame(3).Counters.PanelCount, "1");
    EXPECT_EQ(form.Frame(3).Counters.PanelBytes, "3");

    // Unticking frame 5 leaves frame 3 as the only sender.
    form.Frame(5).CheckBoxUDPSendClick(false);
    form.SendToAll("pkt", 3, count);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Dialogs.Texts.empty());
}

TEST_F(UDPSenderTest, DatagramsTheSystemRefusesAreFailuresNotSends)
{
    TFormUDPServer form;
    TFrameUDPSend& frame = form.Frame(2);
    frame.AdvEditUDPSendIP = "10.2.2.2";
    frame.CheckBoxUDPSendClick(true);
    // 70000 bytes is more than one IPv4 UDP datagram can carry, so the send is refused.
    const std::string big(70000, 'x');
    EXPECT_FALSE(frame.Send(big.data(), static_cast<int32_t>(big.size())));
    // The scripted socket of frame 2 now fails its sends with ENETUNREACH.
    Sockets.Factory.Udp.at(1)->FailWith = ENETUNREACH;
    EXPECT_FALSE(frame.Send("a", 1));
    // Neither refusal counts as a send; both count as failures, and the panel shows that as "2".
    EXPECT_EQ(frame.Counters.Count, 0);
    EXPECT_EQ(frame.Counters.Bytes, 0);
    EXPECT_EQ(frame.Counters.Failed, 2);
    EXPECT_EQ(frame.Counters.PanelFailed, "2");

    // 300 is outside an octet's 0–255 range, so ticking shows one dialog beginning "UDPSend " and
    // leaves the frame inactive.
    frame.AdvEditUDPSendIP = "300.0.0.1";
    frame.CheckBoxUDPSendClick(true);
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_EQ(Dialogs.Texts[0].rfind("UDPSend ", 0), 0u);
    EXPECT_FALSE(frame.Active());
}

TEST_F(UDPSenderTest, ServerOpensOnePortPerListedAddress)
{
    TFormUDPServerV2 form;
    EXPECT_EQ(form.Caption, "UDP Server");
    // An empty line, a padded address and one that cannot parse: only the first and third open
    // below.
    form.MemoIPs = {"10.0.0.1", "", "  10.0.0.2  ", "bad address"};
    form.SetSendPort(9100);
    int32_t count = -1;
    // Before sending is ticked, the datagram is still counted, but no port takes it.
    form.SendToAll("abcd", 4, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(form.Counters.Count, 1) << "counted while not sending too";
    EXPECT_EQ(form.Counters.Bytes, 4);

    form.CheckBoxUDPSendClick(true);
    // Two ports: the empty line is skipped, the padding is trimmed and "bad address" is refused.
    EXPECT_EQ(form.OpenPorts(), 2);
    EXPECT_EQ(form.MemoIPsHint, "2");
    // While sending, the port field is disabled and the list is read-only.
    EXPECT_FALSE(form.AdvEditUdpSendPortEnabled);
    EXPECT_TRUE(form.MemoIPsReadOnly);
    // The list is saved exactly as typed, with each line ended by CRLF, empty and padded lines
    // included.
    EXPECT_EQ(Volume.Folder().Read("bin/UDPServer.txt"), "10.0.0.1\r\n\r\n  10.0.0.2  \r\nbad address\r\n");
    form.SendToAll("abcd", 4, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(form.Counters.Count, 1) << "opening starts the counts afresh";
    FakeUdpSocket* second = Sockets.Factory.Udp.at(1); // the third, refused, is gone
    EXPECT_EQ(second->RemoteHost, "10.0.0.2");
    EXPECT_EQ(second->RemotePort, 9100);
    EXPECT_EQ(second->Sent, std::vector<std::string>{"abcd"});

    form.CheckBoxUDPSendClick(false);
    EXPECT_EQ(form.OpenPorts(), 0);
    EXPECT_TRUE(form.AdvEditUdpSendPortEnabled);

    // Activation reloads the saved list over unsaved edits; the port survives a restart.
    form.MemoIPs = {"10.9.9.9"};
    form.FormActivate();
    EXPECT_EQ(form.MemoIPs.size(), 4u);
    TFormUDPServerV2 next;
    EXPECT_EQ(next.AdvEditUdpSendPort, 9100);
}

// A list file that cannot be written or read (a folder at its name) is said in the error log,
// each time; one not made yet is no refusal.
TEST_F(UDPSenderTest, ServerSaysARefusedListFile)
{
    // Made before the form, so it captures every entry the form logs.
    const TCapturedErrorLog errorLog;
    TFormUDPServerV2 form;
    // A list file that was never made is read without an error.
    form.FormActivate();
    EXPECT_TRUE(errorLog.Entries.empty());
    std::filesystem::create_directories(Volume.Folder() / "bin/UDPServer.txt");
    form.MemoIPs = {"10.0.0.1"};
    // Ticking saves the list and fails on the directory; the activation then fails to read it.
    form.CheckBoxUDPSendClick(true);
    form.FormActivate();
    const std::string file = Volume.Folder() / "bin/UDPServer.txt";
    const std::string why = "UDPServer.txt: a directory, not a regular file; in " + (Volume.Folder() / "bin/");
    EXPECT_EQ(errorLog.Entries, (std::vector<std::string>{"FormUDPServerV2|Error|Cannot write " + why,
                                                          "FormUDPServerV2|Error|Cannot read all of " + why}));
    // A failed read leaves the unsaved list in place.
    EXPECT_EQ(form.MemoIPs, std::vector<std::string>{"10.0.0.1"});
}

} // namespace
