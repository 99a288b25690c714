// The TCP client against a real loopback listener.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qt/QtTcpClient.h"
#include "platform/qt/QtTcpListener.h"
#include "tests/platform_qt/LoopbackHelpers.h"

namespace {

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        Server.SetLocalPort(0);
        Server.OnConnected = [this](int id, int, const std::string&) { ServerId = id; };
        Server.OnDataIn = [this](int, const uint8_t* data, int32_t n, bool) {
            ServerGot.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        };
        std::string error;
        ASSERT_TRUE(Server.SetListening(true, error)) << error;
        C.OnConnected = [this](int status, const std::string&) { Results.push_back(status); };
        C.OnDisconnected = [this](int status, const std::string&) { Drops.push_back(status); };
        C.OnDataIn = [this](const uint8_t* data, int32_t n, bool eol) {
            Lines.push_back({std::string(reinterpret_cast<const char*>(data), size_t(n)), eol});
        };
        C.OnReadyToSend = [this] { ++Ready; };
    }

    QtTcpListener Server;
    int ServerId = 0;
    std::string ServerGot;
    QtTcpClient C;
    std::vector<int> Results;
    std::vector<int> Drops;
    std::vector<std::pair<std::string, bool>> Lines;
    int Ready = 0;
};

TEST_F(ClientTest, ConnectsAsynchronouslyAndCarriesBytesBothWays)
{
    std::string error;
    ASSERT_TRUE(C.Connect("127.0.0.1", Server.LocalPort(), error)) << error;
    EXPECT_TRUE(Results.empty()) << "the result comes from the loop";
    ASSERT_TRUE(PumpUntil([&] { return !Results.empty() && ServerId != 0; }));
    EXPECT_EQ(Results, std::vector<int>{0});
    EXPECT_TRUE(C.Connected());
    EXPECT_TRUE(PumpUntil([&] { return Ready == 1; }));

    C.SetEndOfLine("[-=**=-]");
    C.SetMaxLineLength(32768);
    const std::string out = "hello[-=**=-]";
    EXPECT_EQ(C.Send(out.data(), static_cast<int32_t>(out.size())).Sent, 13);
    ASSERT_TRUE(PumpUntil([&] { return ServerGot.size() == out.size(); }));
    EXPECT_EQ(ServerGot, out);

    const std::string in = std::string(32768 + 5, 'q') + "[-=**=-]";
    Server.Send(ServerId, in.data(), static_cast<int32_t>(in.size()));
    ASSERT_TRUE(PumpUntil([&] { return Lines.size() == 2; }));
    EXPECT_EQ(Lines[0], std::make_pair(std::string(32768, 'q'), false));
    EXPECT_EQ(Lines[1], std::make_pair(std::string(5, 'q'), true));
}

TEST_F(ClientTest, PeerCloseAndOwnDisconnectAreReported)
{
    std::string error;
    ASSERT_TRUE(C.Connect("127.0.0.1", Server.LocalPort(), error));
    ASSERT_TRUE(PumpUntil([&] { return ServerId != 0 && C.Connected(); }));
    Server.Disconnect(ServerId);
    ASSERT_TRUE(PumpUntil([&] { return !Drops.empty(); }));
    EXPECT_EQ(Drops, std::vector<int>{0});
    EXPECT_FALSE(C.Connected());

    ServerId = 0;
    ASSERT_TRUE(C.Connect("127.0.0.1", Server.LocalPort(), error));
    ASSERT_TRUE(PumpUntil([&] { return ServerId != 0 && C.Connected(); }));
    C.Disconnect();
    EXPECT_EQ(Drops.size(), 2u) << "reported before Disconnect returns";
    C.Disconnect();
    EXPECT_EQ(Drops.size(), 2u) << "nothing to report when not connected";
}

TEST_F(ClientTest, FailedAttemptsReportTheirReason)
{
    std::string error;
    EXPECT_FALSE(C.Connect("", 7001, error));
    EXPECT_FALSE(C.Connect("127.0.0.1", 70000, error));
    EXPECT_FALSE(error.empty());

    const int closedPort = Server.LocalPort();
    ASSERT_TRUE(Server.SetListening(false, error));
    ASSERT_TRUE(C.Connect("127.0.0.1", closedPort, error));
    ASSERT_TRUE(PumpUntil([&] { return !Results.empty(); }));
    EXPECT_EQ(Results[0], ECONNREFUSED);
    EXPECT_FALSE(C.Connected());
    EXPECT_TRUE(Drops.empty());
}

TEST_F(ClientTest, HostNamesAreLookedUpWithoutBlocking)
{
    std::string error;
    ASSERT_TRUE(C.Connect("localhost", Server.LocalPort(), error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return !Results.empty(); }));
    EXPECT_EQ(Results[0], 0);
}

} // namespace
