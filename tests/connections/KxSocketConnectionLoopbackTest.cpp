// The socket connection on real loopback sockets and loop timers: a link to the TCP server in
// separator mode, a peer that stops reading, and UDP receive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "platform/qt/QtSocketFactory.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/QtUdpSocket.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/LoopbackHelpers.h"

namespace {

// A listening socket of the test's own; the accepted peer reads only when told.
class PeerListener {
public:
    // Binds a loopback socket to port 0 so the system picks a free port, which getsockname then
    // reads back.
    PeerListener()
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A small receive buffer makes the client's sends pile up sooner once the peer stops
        // reading.
        const int small = 8192;
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FFd, 4);
        socklen_t n = sizeof a;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &n);
        FPort = ntohs(a.sin_port);
    }
    ~PeerListener()
    {
        ::close(FFd);
        if (FPeer >= 0)
            ::close(FPeer);
    }
    int Port() const { return FPort; }
    // True once a peer is accepted.
    bool Accept()
    {
        if (FPeer >= 0)
            return true;
        // A zero poll timeout keeps Accept from blocking; PumpUntil calls it again until a peer
        // connects.
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        FPeer = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
        return FPeer >= 0;
    }
    std::string ReadSome()
    {
        char buffer[65536];
        // This never blocks: it returns an empty string when nothing is ready or when recv reports
        // a close or an error.
        pollfd p{FPeer, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return {};
        const ssize_t n = ::recv(FPeer, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    int FFd = -1;
    int FPeer = -1;
    int FPort = 0;
};

class SocketConnectionLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Qt timer and socket factories must be installed before the connection form is
        // created. TearDown destroys the form before removing them.
        App();
        InstallQtTimerFactory();
        SetSocketFactory(&Factory);
        C = std::make_unique<TFormSocketConnection>();
        C->OnTCPData = [this](const std::string&, int32_t, TDateTime, const uint8_t* data, int32_t n) {
            Lines.push_back(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n)));
        };
        C->OnUDPData = [this](const std::string&, int32_t source, TDateTime, const uint8_t* data, int32_t n) {
            Datagrams.push_back(std::to_string(source) + ":" +
                                std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n)));
        };
        C->SetConnectionName("D1");
    }
    void TearDown() override
    {
        C.reset();
        SetSocketFactory(nullptr);
        SetTimerFactory(nullptr);
    }
    void ConnectTo(int port)
    {
        C->EditServer = "127.0.0.1";
        C->SetServerPort(port);
        C->ButtonConnectClick();
        // PumpUntil runs the event loop until the link is both connected and ready.
        ASSERT_TRUE(PumpUntil([&] { return C->Record.Connected && C->Record.Ready; }));
    }

    TTestVolume Volume;
    QtSocketFactory Factory;
    std::unique_ptr<TFormSocketConnection> C;
    std::vector<std::string> Lines;
    std::vector<std::string> Datagrams;
};

TEST_F(SocketConnectionLoopbackTest, SeparatorLinkToTheServerCarriesPacketsBothWays)
{
    TFormTCPServer server;
    server.LoadSettings("IPSrv", 0);
    server.SeparatorMode = true;
    std::string serverGot;
    server.OnDataIn = [&](TLogFileFields&, const uint8_t* data, int32_t n) {
        serverGot.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        // The '|' after each delivery shows where the server's separator mode split the stream.
        serverGot += '|';
    };
    server.ButtonServerClick();
    C->SetSeparatorMode(true);
    ConnectTo(server.Listener().LocalPort());
    ASSERT_TRUE(PumpUntil([&] { return server.LiveCount() == 1; }));

    bool sent = false;
    C->SendData(0, "subscribe", 9, sent);
    C->SendData(0, "select", 6, sent);
    EXPECT_TRUE(sent);
    // 17 is 9 + 1 + 6 + 1: both messages arrive as separate pieces, each followed by '|'.
    ASSERT_TRUE(PumpUntil([&] { return serverGot.size() >= 17; }));
    EXPECT_EQ(serverGot, "subscribe|select|");

    TMemoryStream a, b;
    a.Write("tick-one", 8);
    b.Write(std::string(40000, 'z').data(), 40000);
    server.SendStream(1, a);
    server.SendStream(1, b);
    ASSERT_TRUE(PumpUntil([&] { return Lines.size() == 3; }));
    EXPECT_EQ(Lines[0], "tick-one");
    // The 40000-byte message arrives in two lines: 32768 bytes, the client's longest line, then
    // the remaining 7232.
    EXPECT_EQ(Lines[1], std::string(32768, 'z')) << "the client's longest line";
    EXPECT_EQ(Lines[2], std::string(40000 - 32768, 'z'));
    // 8 + 40000 bytes: RecvBytes counts message bytes only, not separators.
    EXPECT_EQ(C->RecvBytes, 40008);
}

TEST_F(SocketConnectionLoopbackTest, APeerThatStopsReadingGetsEverythingOnceItReads)
{
    PeerListener peer;
    C->SetSeparatorMode(true);
    C->EditServer = "127.0.0.1";
    C->SetServerPort(peer.Port());
    C->ButtonConnectClick();
    ASSERT_TRUE(PumpUntil([&] { return peer.Accept(); }));
    ASSERT_TRUE(PumpUntil([&] { return C->Record.Connected && C->Record.Ready; }));

    std::string expected;
    // Sends 30 packets of 30000 bytes to a peer that is not reading; on the wire each packet is
    // followed by the separator "[-=**=-]".
    for (int i = 0; i < 30; ++i) {
        std::string packet(30000, static_cast<char>('a' + i % 26));
        bool sent = false;
        C->SendData(0, packet.data(), static_cast<int32_t>(packet.size()), sent);
        ASSERT_TRUE(sent);
        expected += packet + "[-=**=-]";
    }
    // The peer has read nothing, so the connection still holds bytes waiting and is not ready.
    EXPECT_GT(C->Record.Waiting(), 0) << "the kernel took part";
    EXPECT_EQ(C->Record.Ready, 0);
    std::string got;
    ASSERT_TRUE(PumpUntil([&] {
        got += peer.ReadSome();
        return got.size() >= expected.size();
    }, 10000));
    EXPECT_TRUE(got == expected);
    // BytesSent counts the separators too: 30 × (30000 + 8) = 900240.
    EXPECT_EQ(C->BytesSent, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(C->Record.Waiting(), 0);
}

TEST_F(SocketConnectionLoopbackTest, UdpReceiveTakesOnlyTheValidSource)
{
    // Receive port 0 lets the system pick one, and the caption ends with the port that was chosen.
    C->EditUDPReceivePort = 0;
    C->EditUDPLanIP = "127.0.0.1";
    C->CheckBoxUDPConnectClick(true);
    // The port the system chose, from the caption.
    const std::string caption = C->Caption;
    const int port = std::stoi(caption.substr(caption.rfind(' ') + 1));
    ASSERT_GT(port, 0) << caption;
    QtUdpSocket sender;
    std::string error;
    ASSERT_TRUE(sender.Open("127.0.0.1", 0, false, error));
    ASSERT_TRUE(sender.SetRemote("127.0.0.1", port, error));
    sender.Send("first", 5);
    ASSERT_TRUE(PumpUntil([&] { return Datagrams.size() == 1; }));
    EXPECT_EQ(Datagrams[0], "1001:first");

    // Once the source IP no longer matches the sender, the second datagram still counts in
    // FlowInBytes (5 + 6 = 11) but is not delivered.
    C->EditUDPSourceIP = "10.9.9.9";
    sender.Send("second", 6);
    PumpUntil([&] { return C->FlowInBytes == 11; });
    EXPECT_EQ(Datagrams.size(), 1u);
    EXPECT_EQ(C->FlowInBytes, 11);
}

} // namespace
