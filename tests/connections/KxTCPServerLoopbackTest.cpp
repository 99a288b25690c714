// The TCP server and its message layer on real loopback sockets and loop timers: packets
// in and out byte for byte, 250 clients and the 251st refused, a client that does not
// read getting everything once it does, and one that never reads cut off at the cap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connections/KxMsgServer.h"
#include "connections/KxTCPServer.h"
#include "foundation/KxMsgPacket.h"
#include "platform/qt/QtSocketFactory.h"
#include "platform/qt/QtTimer.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/LoopbackHelpers.h"

namespace {

const std::string kMarker = "[-=**=-]";

std::string Packet(const std::string& name, const std::string& body, int32_t value)
{
    TMsgPacket w;
    TMemoryStream s;
    w.WritePacket('R', name, body.data(), static_cast<int32_t>(body.size()), s, value);
    return std::string(s.View());
}

class TCPServerLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        InstallQtTimerFactory();
        SetSocketFactory(&Factory);
        Server = std::make_unique<TFormTCPServer>();
        Server->LoadSettings("IPSrv", 0);
        Server->SeparatorMode = true;
        Server->OnDataIn = [this](TLogFileFields& slot, const uint8_t* data, int32_t n) {
            Messages.DataIn(slot, data, n);
        };
        Server->OnClientState = [this](int32_t, TLogFileFields& slot, int32_t) {
            Messages.ResetConnection(slot, true);
        };
        Messages.SetParserOptions(1, 0, 1);
        Messages.OnSend = [this](int32_t serial, const void* data, int32_t n, bool& sent) {
            Server->SendData(serial, data, n, sent);
        };
        Messages.OnRequest = [this](int32_t, int32_t serial, const std::string& name, char, int32_t, int32_t value,
                                    TMemoryStream& body) {
            Requests.push_back(name + "=" + std::string(body.View()));
            Messages.SendText(serial, "echo." + name, std::string(body.View()), value);
        };
        Server->ButtonServerClick();
        ASSERT_TRUE(Server->Listening());
        Port = Server->Listener().LocalPort();
    }
    void TearDown() override
    {
        Server.reset();
        SetSocketFactory(nullptr);
        SetTimerFactory(nullptr);
    }

    TTestVolume Volume;
    QtSocketFactory Factory;
    TFormMsgServer Messages;
    std::unique_ptr<TFormTCPServer> Server;
    int Port = 0;
    std::vector<std::string> Requests;
};

TEST_F(TCPServerLoopbackTest, RequestsAndRepliesCrossTheSocketByteForByte)
{
    PeerSocket client(Port);
    ASSERT_TRUE(PumpUntil([&] { return Server->LiveCount() == 1; }));
    const std::string request = Packet("client.info.", "desk 4", 77);
    // The request and its separator arrive in three pieces, the marker split.
    client.SendAll(request.substr(0, 10));
    PumpFor(20);
    client.SendAll(request.substr(10) + "[-=*");
    PumpFor(20);
    client.SendAll("*=-]");
    const std::string want = Packet("echo.client.info.", "desk 4", 77) + kMarker;
    EXPECT_EQ(client.Receive(want.size(), 3000), want);
    EXPECT_EQ(Requests, std::vector<std::string>{"client.info.=desk 4"});
    const TLogFileFields& s = Server->Slot(1);
    EXPECT_EQ(s.BytesIn, static_cast<int64_t>(request.size()));
    EXPECT_EQ(s.BytesOut, static_cast<int64_t>(want.size()));
}

TEST_F(TCPServerLoopbackTest, TwoHundredFiftyClientsGetTheBroadcastAndTheNextIsRefused)
{
    std::vector<std::unique_ptr<PeerSocket>> clients;
    for (int i = 0; i < 250; ++i)
        clients.push_back(std::make_unique<PeerSocket>(Port));
    ASSERT_TRUE(PumpUntil([&] { return Server->LiveCount() == 250; }));
    PeerSocket refused(Port);
    EXPECT_TRUE(refused.SeesClose(3000));
    EXPECT_EQ(Server->LiveCount(), 250);

    const std::string packet = Packet("bcast.ticks.r.20001", std::string(24 * 100, 'T'), 5000);
    TMemoryStream stream;
    stream.Assign(packet.data(), packet.size());
    for (int slot = 1; slot <= 250; ++slot)
        Server->SendStream(slot, stream);
    for (auto& c : clients)
        EXPECT_EQ(c->Receive(packet.size() + kMarker.size(), 3000), packet + kMarker);
}

// A client that stops reading: short sends leave the rest in its out buffer, the flush
// timer retries (sped up here), and once it reads it gets every byte once and in order.
TEST_F(TCPServerLoopbackTest, ASlowReaderGetsEveryByteOnceItReads)
{
    Server->TimerFlush().SetInterval(10);
    PeerSocket client(Port, 8192);
    ASSERT_TRUE(PumpUntil([&] { return Server->LiveCount() == 1; }));
    std::string expected;
    TMemoryStream stream;
    for (int i = 0; i < 40; ++i) {
        const std::string packet = Packet("bcast.ticks.r." + std::to_string(i), std::string(20000, char('a' + i % 26)), i);
        stream.Assign(packet.data(), packet.size());
        Server->SendStream(1, stream);
        expected += packet + kMarker;
    }
    const TLogFileFields& s = Server->Slot(1);
    EXPECT_GT(s.Waiting(), 0);
    EXPECT_GT(s.BlockCount, 0);
    const std::string got = client.Receive(expected.size(), 10000);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(s.Waiting(), 0);
}

// A client that never reads: what waits for it never passes the limit; the packet that
// would pass it closes the connection.
TEST_F(TCPServerLoopbackTest, AClientThatNeverReadsIsCutOffAtTheLimit)
{
    PeerSocket client(Port, 8192);
    ASSERT_TRUE(PumpUntil([&] { return Server->LiveCount() == 1; }));
    const std::string packet = Packet("bcast.ticks.r.1", std::string(120'000, 'T'), 1);
    TMemoryStream stream;
    stream.Assign(packet.data(), packet.size());
    for (int i = 0; i < 100 && Server->Slot(1).Connected; ++i) {
        Server->SendStream(1, stream);
        EXPECT_LE(Server->Slot(1).Waiting(), TFormTCPServer::kMaxPending);
    }
    EXPECT_TRUE(PumpUntil([&] { return Server->LiveCount() == 0; }));
    EXPECT_EQ(Server->Slot(1).Waiting(), 0);
}

} // namespace
