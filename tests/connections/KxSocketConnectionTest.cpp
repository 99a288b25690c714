// The socket connection's logic against scripted sockets, manual timers and a fixed clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/KxSocketConnection.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/FakeSockets.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

void Fire(Timer& t) { dynamic_cast<ManualTimer&>(t).Fire(); }

struct Delivery {
    std::string Kind;
    int32_t Source;
    std::string Data;
};

class SocketConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock.Set(EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
        SetCurrentClock(&Clock);
    }
    void TearDown() override
    {
        C.reset();
        SetCurrentClock(nullptr);
    }

    // A connection named NSE; its sockets are the factory's in creation order.
    void Make(const std::string& name = "NSE")
    {
        const size_t first = Sockets.Factory.Udp.size();
        C = std::make_unique<TFormSocketConnection>();
        Tcp = Sockets.Factory.Clients.back();
        Udp = Sockets.Factory.Udp.at(first);
        MCast = Sockets.Factory.Udp.at(first + 1);
        UdpSend = Sockets.Factory.Udp.at(first + 2);
        auto record = [this](const std::string& kind, int32_t source, TDateTime, const uint8_t* data, int32_t n) {
            Got.push_back({kind, source, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n))});
        };
        C->OnTCPData = C->OnUDPData = C->OnMCastData = record;
        C->OnStatus = [this](const std::string& kind, const std::string&, int32_t, bool active, const std::string& text) {
            Status.push_back(kind + (active ? "+" : "-") + text);
        };
        C->SetConnectionName(name);
    }
    void Connect()
    {
        C->ButtonConnectClick();
        Tcp->Accept();
        Tcp->ReportReady();
    }

    TTestVolume Volume;
    FixedClock Clock;
    ScopedFakeSockets Sockets;
    std::unique_ptr<TFormSocketConnection> C;
    FakeTcpClient* Tcp = nullptr;
    FakeUdpSocket *Udp = nullptr, *MCast = nullptr, *UdpSend = nullptr;
    std::vector<Delivery> Got;
    std::vector<std::string> Status;
};

TEST_F(SocketConnectionTest, ServerListIsWrittenWholeAndTheSecondFileReplacesSixAndSeven)
{
    Volume.Folder().Write("bin/ZiDEZozizu.Login.ini", "[Server]\none= 10.0.0.1 \nsix=10.0.0.6\n");
    Volume.Folder().Write("bin/ZiDEZozizu.Login2.ini", "[Server]\nseven=10.0.0.77\n");
    Make();
    EXPECT_EQ(C->ServerList[0], "10.0.0.1");
    EXPECT_EQ(C->ServerList[1], "127.0.0.1");
    EXPECT_EQ(C->ServerList[5], "10.0.0.6");
    EXPECT_EQ(C->ServerList[6], "10.0.0.77");
    const TIniFile login(Volume.Folder() / "bin/ZiDEZozizu.Login.ini");
    EXPECT_EQ(login.ReadSection("Server").size(), 7u);
    EXPECT_EQ(login.ReadString("Server", "one", ""), "10.0.0.1");
    EXPECT_EQ(C->Caption, "NSE Connection");
    EXPECT_EQ(C->EditServer, "10.0.0.1");
    EXPECT_FALSE(C->EditServerEnabled);
    EXPECT_EQ(C->CurrentPort, 7001);
    EXPECT_EQ(C->MemoLog.Lines().front(), "Connection Logs");
}

TEST(LogLines, TheHeadingIsShownNotEchoedAndTheNewestLinesStay)
{
    testing::internal::CaptureStderr();
    TFrameMemo::SetEcho(true);
    TLogLines lines(2, "Link", "Link Logs");
    EXPECT_EQ(lines.Lines(), (std::deque<std::string>{"Link Logs"}));
    lines.AddLine("a");
    lines.AddLine("b");
    TFrameMemo::SetEcho(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Link] a\n[Link] b\n");
    EXPECT_EQ(lines.Lines(), (std::deque<std::string>{"a", "b"}));
}

TEST_F(SocketConnectionTest, ConnectingReportsTheResultAndSavesTheSettings)
{
    Make();
    C->SetSeparatorMode(true);
    C->SetServerPort(7101);
    C->ButtonConnectClick();
    EXPECT_EQ(Tcp->Attempts, std::vector<std::string>{"127.0.0.1:7101"});
    EXPECT_EQ(Tcp->Eol, "[-=**=-]");
    EXPECT_EQ(Tcp->MaxLine, 32768);
    EXPECT_TRUE(C->Connecting);
    EXPECT_FALSE(C->ButtonConnectEnabled);
    Tcp->Accept();
    EXPECT_TRUE(C->ButtonDisconnectEnabled);
    EXPECT_TRUE(C->CheckBoxAutoReconnect);
    EXPECT_TRUE(C->CheckBoxAutoReconnectEnabled);
    EXPECT_EQ(C->Record.Connected, 1);
    EXPECT_EQ(C->Record.Ready, 0) << "ready only once the socket says so";
    EXPECT_EQ(ReadUserInt("NSETcpPort", 0), 7101);
    EXPECT_EQ(ReadUserString("NSEActiveSheet", ""), "tcp");
    EXPECT_TRUE(Status.empty());
    Fire(C->TimerStatus());
    EXPECT_EQ(Status, std::vector<std::string>{"TCP+Connection OK"});
    EXPECT_EQ(C->Caption, "NSE TCP 127.0.0.1");

    Tcp->PeerSends("tick", true);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].Kind, "TCP");
    EXPECT_EQ(Got[0].Source, 1002);
    EXPECT_EQ(C->RecvPackets, 1);

    Tcp->PeerCloses();
    EXPECT_EQ(Status.back(), "TCP-Disconnected Connection closed by peer");
    EXPECT_TRUE(C->ButtonConnectEnabled);
    EXPECT_TRUE(C->TimerReconnect().Enabled());
    Fire(C->TimerReconnect());
    EXPECT_EQ(Tcp->Attempts.size(), 2u) << "auto reconnect";
}

TEST_F(SocketConnectionTest, SendsQueueWithTheSeparatorAndGoOutWhenTheSocketIsReady)
{
    Make();
    bool sent = true;
    C->SendData(0, "x", 1, sent);
    EXPECT_FALSE(sent) << "not connected: nothing queued";
    C->SetSeparatorMode(true);
    Connect();
    const std::string body(100, 'b');
    C->SendData(0, body.data(), 100, sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(Tcp->Kernel.Wire, body + "[-=**=-]");
    EXPECT_EQ(C->BytesSent, 108);
    EXPECT_EQ(C->TCPSends, 1);

    // The socket takes part, then nothing: the rest waits for ready-to-send, not the next send.
    std::string big(100'000, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253);
    Tcp->Kernel.Room = 50'000;
    C->SendData(0, big.data(), static_cast<int32_t>(big.size()), sent);
    EXPECT_EQ(C->Record.Ready, 0);
    EXPECT_EQ(C->Record.Waiting(), 100'008 - 50'000);
    Tcp->Kernel.Room = FakeSendRoom::kUnlimited;
    Tcp->ReportReady();
    EXPECT_EQ(C->Record.Waiting(), 0);
    EXPECT_TRUE(Tcp->Kernel.Wire == body + "[-=**=-]" + big + "[-=**=-]");
    EXPECT_EQ(C->BytesSent, static_cast<int64_t>(Tcp->Kernel.Wire.size())) << "each byte counted once";

    // A peer that stops reading holds at most kMaxPending; later sends are refused.
    Tcp->Kernel.Room = 0;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        C->SendData(0, big.data(), static_cast<int32_t>(big.size()), sent);
        refused += sent ? 0 : 1;
    }
    EXPECT_LE(C->Record.Waiting(), TFormSocketConnection::kMaxPending);
    EXPECT_GT(C->Record.Waiting(), TFormSocketConnection::kMaxPending - 100'008);
    EXPECT_EQ(refused, 100 - C->Record.Waiting() / 100'008);
    Tcp->Kernel.Room = FakeSendRoom::kUnlimited;
    Tcp->ReportReady();
    EXPECT_EQ(C->Record.Waiting(), 0);
}

TEST_F(SocketConnectionTest, ThreeZeroSendsEndAFlushAndTheTimerRetries)
{
    Make();
    Connect();
    Tcp->Kernel.FailWith = ENOBUFS;
    bool sent = false;
    C->SendData(0, "abc", 3, sent);
    EXPECT_EQ(C->Record.Waiting(), 3);
    EXPECT_TRUE(C->TimerFlush().Enabled());
    const auto& log = C->MemoLog.Lines(); // the newest four
    EXPECT_NE(log[3].find("Try2flush,Tosend 3 Buffer 3"), std::string::npos) << log[3];
    EXPECT_NE(log[2].find("TCPError,"), std::string::npos) << log[2];
    EXPECT_NE(log[1].find("Try2flush,Tosend 3 Buffer 3"), std::string::npos) << log[1];
    Tcp->Kernel.FailWith = 0;
    Fire(C->TimerFlush());
    EXPECT_FALSE(C->TimerFlush().Enabled());
    EXPECT_EQ(Tcp->Kernel.Wire, "abc");
}

TEST_F(SocketConnectionTest, MulticastSendsBesideTcpAndUdpSendsWhenNoMulticast)
{
    Make();
    Connect();
    C->CheckBoxUDPSendClick(true);
    EXPECT_EQ(UdpSend->RemoteHost, "127.0.0.1");
    EXPECT_EQ(UdpSend->RemotePort, 5501);
    bool sent = false;
    C->SendData(0, "pkt", 3, sent);
    EXPECT_EQ(Tcp->Kernel.Wire, "pkt");
    EXPECT_EQ(UdpSend->Sent, std::vector<std::string>{"pkt"});
    EXPECT_EQ(C->UDPSends, 1);

    C->CheckBoxMCastConnectClick(true);
    EXPECT_EQ(MCast->Group, "233.1.2.3");
    EXPECT_TRUE(MCast->Loopback);
    EXPECT_EQ(MCast->Port, 34586);
    C->SendData(0, "two", 3, sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(Tcp->Kernel.Wire, "pkttwo");
    EXPECT_EQ(MCast->Sent, std::vector<std::string>{"two"});
    EXPECT_EQ(UdpSend->Sent.size(), 1u) << "multicast takes the place of UDP";

    C->CheckBoxMCastConnectClick(false);
    const std::string big(70000, 'x');
    C->SendData(0, big.data(), static_cast<int32_t>(big.size()), sent);
    EXPECT_FALSE(sent) << "the datagram was refused";
    EXPECT_EQ(C->UDPSends, 1);
}

TEST_F(SocketConnectionTest, DatagramsFromAnotherSourceAreDroppedButCountAsInput)
{
    Make();
    C->EditUDPSourceIP = " 10.0.0.5 ";
    C->EditUDPReceivePort = 6000;
    C->CheckBoxUDPConnectClick(true);
    EXPECT_EQ(Udp->Port, 6000);
    EXPECT_EQ(C->Caption, "NSE UDP Receive 6000");
    Udp->Arrive("feed", "10.0.0.5", 1234);
    Udp->Arrive("spoof", "10.0.0.6", 1234);
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].Kind, "UDP");
    EXPECT_EQ(Got[0].Source, 1001);
    EXPECT_EQ(C->FlowInBytes, 9);
    EXPECT_EQ(C->MemoDataIn.Lines().back(), "10.0.0.6 5");
    EXPECT_EQ(C->ActivePage, "udp");
}

TEST_F(SocketConnectionTest, FeedReceiversBindTheirPortAskForALargeBufferAndReportFailures)
{
    Make();
    C->CheckBoxUDPConnectClick(true);
    C->CheckBoxMCastConnectClick(true);
    // A unicast port is the receiver's alone; a multicast group's port is shared.
    EXPECT_FALSE(Udp->Shared);
    EXPECT_TRUE(MCast->Shared);
    EXPECT_EQ(Udp->AskedReceiveBuffer, 8 << 20);
    EXPECT_EQ(MCast->AskedReceiveBuffer, 8 << 20);
    auto logged = [this](const std::string& text) {
        for (const std::string& line : C->MemoLog.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("UDPRecv,Receive buffer 425984 bytes of 8388608 asked (the system's limit"));

    WriteUserInt("NSE-UdpReceiveBuffer", 65536);
    Make();
    C->CheckBoxUDPConnectClick(true);
    EXPECT_EQ(Udp->AskedReceiveBuffer, 65536);
    EXPECT_TRUE(logged("UDPRecv,Receive buffer 65536 bytes"));

    // A port another program holds: logged and reported as not receiving.
    Udp->Close();
    Udp->OpenError = "Address already in use";
    MCast->OpenError = "Address already in use";
    Status.clear();
    C->CheckBoxUDPConnectClick(true);
    C->CheckBoxMCastConnectClick(true);
    EXPECT_FALSE(Udp->Active());
    EXPECT_TRUE(logged("UDPConnect,Port 5500: Address already in use"));
    EXPECT_EQ(Status, (std::vector<std::string>{"UDPRecv-Port 5500: Address already in use",
                                                "MCast-Port 34586: Address already in use"}));
}

TEST_F(SocketConnectionTest, AReconnectionTickGivesUpAPendingAttemptBeforeTheNextServer)
{
    Volume.Folder().Write("bin/ZiDEZozizu.Login.ini", "[Server]\none=10.0.0.1\ntwo=10.0.0.2\n");
    Make();
    C->ButtonConnectClick();
    Tcp->Refuse();
    Fire(C->TimerReconnect()); // to server two; that attempt hangs
    Fire(C->TimerReconnect()); // gives it up for server three
    Tcp->Accept();
    EXPECT_EQ(Tcp->Attempts, (std::vector<std::string>{"10.0.0.1:7001", "10.0.0.2:7001", "127.0.0.1:7001"}));
    Fire(C->TimerStatus());
    EXPECT_EQ(C->Caption, "NSE TCP 127.0.0.1");
    EXPECT_EQ(ReadUserInt("NSETcpServerNo", -1), 2);
    EXPECT_EQ(ReadUserString("NSETcpServer", ""), "127.0.0.1");
}

TEST_F(SocketConnectionTest, AutoShiftRotatesOverTheFirstFiveOnly)
{
    Make();
    C->ComboServerChange(4);
    C->ButtonConnectClick();
    Tcp->Refuse();
    Fire(C->TimerReconnect());
    EXPECT_EQ(C->ComboServerIndex, 0);
    Tcp->Refuse();
    C->ComboServerChange(5);
    EXPECT_TRUE(C->EditServerEnabled);
    EXPECT_FALSE(C->CheckBoxAutoShiftEnabled);
    Fire(C->TimerReconnect());
    EXPECT_EQ(C->ComboServerIndex, 5);
}

TEST_F(SocketConnectionTest, ATypedSixthServerIsRememberedAfterItConnected)
{
    Make();
    C->ComboServerChange(5);
    C->EditServer = " 10.6.6.6 ";
    Connect();
    EXPECT_EQ(Tcp->Attempts.back(), "10.6.6.6:7001");
    EXPECT_EQ(TIniFile(Volume.Folder() / "bin/ZiDEZozizu.Login2.ini").ReadString("Server", "six", ""), "10.6.6.6");
    C.reset();
    Make();
    EXPECT_EQ(C->ServerList[5], "10.6.6.6");
    EXPECT_EQ(C->ComboServerIndex, 5);
    EXPECT_EQ(C->EditServer, "10.6.6.6");
}

TEST_F(SocketConnectionTest, AfterThreeHundredAndOneFailuresReconnectionStops)
{
    Make();
    C->ButtonConnectClick();
    for (int i = 0; i < 301; ++i) {
        Tcp->Refuse();
        ASSERT_TRUE(C->TimerReconnect().Enabled()) << "a failed attempt is retried";
        Fire(C->TimerReconnect());
    }
    EXPECT_FALSE(C->CheckBoxAutoReconnect);
    EXPECT_FALSE(C->CheckBoxAutoReconnectEnabled);
    EXPECT_EQ(C->FailureCount, 301);
    const size_t attempts = Tcp->Attempts.size();
    Fire(C->TimerReconnect());
    EXPECT_EQ(Tcp->Attempts.size(), attempts);
}

TEST_F(SocketConnectionTest, NoInputInsideTheWindowCutsTheLinkAndTheTimerReconnects)
{
    Volume.Folder().Write("bin/CheckDataFlowTimings.ini",
                          "[NSE]\nCheckDataFlowStartTime=9:00:00 AM\nCheckDataFlowEndTime=5:00:00 PM\n");
    Make();
    C->LoadDataFlowTimings();
    EXPECT_NEAR(C->DataFlowEnd, EncodeTime(17, 0, 0, 0), 1e-9);
    C->CheckBoxCheckDataFlowClick(true);
    EXPECT_TRUE(C->TimerFlow().Enabled());
    Connect();
    Tcp->PeerSends("data");
    Fire(C->TimerFlow());
    EXPECT_TRUE(Tcp->Connected()) << "input arrived";
    Fire(C->TimerFlow());
    EXPECT_FALSE(Tcp->Connected());
    EXPECT_TRUE(C->CheckBoxAutoReconnect);
    EXPECT_TRUE(C->CheckBoxAutoReconnectEnabled);
    const size_t attempts = Tcp->Attempts.size();
    Fire(C->TimerReconnect());
    EXPECT_EQ(Tcp->Attempts.size(), attempts + 1);

    // Outside the window nothing is cut.
    Tcp->Accept();
    Clock.Set(EncodeDate(2026, 12, 14) + EncodeTime(18, 0, 0, 0));
    Fire(C->TimerFlow());
    EXPECT_TRUE(Tcp->Connected());

    // The switch restored at the next start runs the check as well.
    Make();
    EXPECT_TRUE(C->CheckBoxCheckDataFlow);
    EXPECT_TRUE(C->TimerFlow().Enabled());
}

TEST_F(SocketConnectionTest, FlowAlarmsColourTheLogAndBeep)
{
    Make();
    int beeps = 0;
    C->OnBeep = [&] { ++beeps; };
    C->CheckBoxInflowClick(true);
    C->CheckBoxOutflowClick(true);
    Fire(C->TimerFlow());
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(C->MemoLogColor, TAlarmColor::Fuchsia);
    Fire(C->TimerFlow());
    EXPECT_EQ(C->MemoLogColor, TAlarmColor::Red);
    C->CheckBoxOutflowClick(false);
    Connect();
    Tcp->PeerSends("x");
    Fire(C->TimerFlow());
    EXPECT_EQ(C->MemoLogColor, TAlarmColor::Black);
    EXPECT_EQ(C->AlarmCount, 2);
}

TEST_F(SocketConnectionTest, FlowLogsGetARowAtTheFirstPacketAndThenEveryFiveSeconds)
{
    Make();
    C->CheckBoxWriteLogsClick(true);
    Connect();
    Tcp->PeerSends("12345");
    Clock.Advance(1000);
    Tcp->PeerSends("678");
    Fire(C->TimerFlow());
    Clock.Advance(4000);
    Tcp->PeerSends("90");
    const std::string text =
        Volume.Folder().Read("VarnholtSoftware/Logs/261214/NSEIn261214.1000.CSV");
    EXPECT_EQ(text, "PacketCount,LogTime,TotalIn,DataBufferSize\r\n1,10:00:00 AM,5,5\r\n3,10:00:05 AM,10,2\r\n");
}

// The switches a running connection had come back when it is created again.
TEST_F(SocketConnectionTest, SavedSwitchesComeBackAfterARestart)
{
    Make();
    C->CheckBoxUDPConnectClick(true);
    C->CheckBoxMCastConnectClick(true);
    C->CheckBoxUDPSendClick(true);
    Connect();
    C.reset();

    Make();
    EXPECT_FALSE(Udp->Active());
    Fire(C->TimerRestore());
    EXPECT_TRUE(Udp->Active());
    EXPECT_TRUE(MCast->Active());
    EXPECT_TRUE(UdpSend->Active());
    EXPECT_EQ(Tcp->Attempts.size(), 1u);
    EXPECT_TRUE(C->CheckBoxUDPConnect);

    // The operator's clicks change them for the next run.
    Tcp->Accept();
    C->ButtonDisconnectClick();
    C->CheckBoxUDPConnectClick(false);
    EXPECT_FALSE(Udp->Active());
    C.reset();
    Make();
    Fire(C->TimerRestore());
    EXPECT_FALSE(Udp->Active());
    EXPECT_TRUE(MCast->Active());
    EXPECT_TRUE(Tcp->Attempts.empty());
}

TEST_F(SocketConnectionTest, DisconnectButtonStopsReconnectingAndAStartFailureIsReported)
{
    Make();
    Connect();
    C->ButtonDisconnectClick();
    EXPECT_FALSE(Tcp->Connected());
    EXPECT_FALSE(C->CheckBoxAutoReconnect);
    EXPECT_NE(C->MemoLog.Lines()[C->MemoLog.Lines().size() - 2].find("TCP,Disconnecting..."), std::string::npos);
    const size_t attempts = Tcp->Attempts.size();
    Fire(C->TimerReconnect());
    EXPECT_EQ(Tcp->Attempts.size(), attempts);

    Tcp->ConnectError = "Invalid port";
    C->ButtonConnectClick();
    EXPECT_TRUE(C->ButtonConnectEnabled);
    EXPECT_FALSE(C->Connecting);
    EXPECT_EQ(Status.back(), "TCP-Exception: Invalid port");
}

} // namespace
