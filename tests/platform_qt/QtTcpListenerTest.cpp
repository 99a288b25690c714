// The TCP listener against real loopback connections.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/QtTcpListener.h"
#include "tests/platform_qt/LoopbackHelpers.h"

namespace {

const std::string kMarker = "[-=**=-]";

// A listening QtTcpListener that records its events.
class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        L.SetMaxConnections(250);
        L.SetKeepAlive(true);
        L.SetLocalPort(0);
        L.OnConnected = [this](int id, int status, const std::string&) {
            if (status == 0)
                Open.push_back(id);
        };
        L.OnDisconnected = [this](int id, int, const std::string&) { Closed.push_back(id); };
        L.OnDataIn = [this](int id, const uint8_t* data, int32_t n, bool eol) {
            Pieces[id].push_back({std::string(reinterpret_cast<const char*>(data), size_t(n)), eol});
        };
        L.OnReadyToSend = [this](int id) { ++Ready[id]; };
        std::string error;
        ASSERT_TRUE(L.SetListening(true, error)) << error;
        Port = L.LocalPort();
        ASSERT_GT(Port, 0);
    }

    // Connects a peer and waits until the listener numbered it.
    int Connect(PeerSocket& peer, int receiveBuffer = 0)
    {
        const size_t before = Open.size();
        EXPECT_TRUE(peer.Connect(Port, receiveBuffer));
        EXPECT_TRUE(PumpUntil([&] { return Open.size() > before; }));
        return Open.size() > before ? Open.back() : 0;
    }

    struct Piece {
        std::string Text;
        bool Eol;
        bool operator==(const Piece&) const = default;
    };

    QtTcpListener L;
    int Port = 0;
    std::vector<int> Open;
    std::vector<int> Closed;
    std::map<int, std::vector<Piece>> Pieces;
    std::map<int, int> Ready;
};

TEST_F(ListenerTest, NumbersUpToMaxConnectionsRefusesTheNextAndReusesTheLowestFreeNumber)
{
    std::vector<std::unique_ptr<PeerSocket>> peers;
    for (int i = 1; i <= 250; ++i) {
        peers.push_back(std::make_unique<PeerSocket>());
        ASSERT_EQ(Connect(*peers.back()), i);
    }
    EXPECT_TRUE(PumpUntil([&] { return Ready.size() == 250; })) << "ready-to-send after connect";
    EXPECT_EQ(L.RemoteHost(17), "127.0.0.1");
    EXPECT_EQ(L.RemotePort(17), peers[16]->LocalPort());

    PeerSocket refused(Port);
    EXPECT_TRUE(refused.SeesClose(3000));
    EXPECT_EQ(Open.size(), 250u);

    peers[4]->Close();
    ASSERT_TRUE(PumpUntil([&] { return Closed.size() == 1; }));
    EXPECT_EQ(Closed[0], 5);
    EXPECT_FALSE(L.Connected(5));
    PeerSocket again;
    EXPECT_EQ(Connect(again), 5);
}

TEST_F(ListenerTest, RefusedRequestNeverConnects)
{
    L.OnConnectionRequest = [](const std::string& host, int, bool& accept) {
        accept = host != "127.0.0.1";
    };
    PeerSocket peer(Port);
    EXPECT_TRUE(peer.SeesClose(3000));
    EXPECT_TRUE(Open.empty());
}

TEST_F(ListenerTest, DisconnectReportsAtOnceAndClosesThePeer)
{
    PeerSocket peer;
    const int id = Connect(peer);
    L.Disconnect(id);
    EXPECT_EQ(Closed, std::vector<int>{id});
    EXPECT_FALSE(L.Connected(id));
    EXPECT_TRUE(peer.SeesClose(3000));
    L.Disconnect(id); // a second time does nothing
    EXPECT_EQ(Closed.size(), 1u);
}

TEST_F(ListenerTest, EndOfLineCutsTheStreamAtTheMarkerAcrossReceives)
{
    PeerSocket peer;
    const int id = Connect(peer);
    L.SetEndOfLine(id, kMarker);
    EXPECT_EQ(L.EndOfLine(id), kMarker);
    // The marker itself arrives split over three sends.
    peer.SendAll("abc" + kMarker + "de");
    PumpFor(50);
    peer.SendAll("f[-=*");
    PumpFor(50);
    peer.SendAll("*=-]" + kMarker + "tail");
    ASSERT_TRUE(PumpUntil([&] { return Pieces[id].size() >= 3; }));
    PumpFor(50);
    const std::vector<Piece> want{{"abc", true}, {"def", true}, {"", true}};
    EXPECT_EQ(Pieces[id], want) << "\"tail\" waits for its marker";
}

TEST_F(ListenerTest, LinesLongerThanTheLimitComeInPiecesOfTheLimit)
{
    L.SetMaxLineLength(65536);
    PeerSocket peer;
    const int id = Connect(peer);
    L.SetEndOfLine(id, kMarker);
    std::string longLine(65536 + 1000, 'x');
    for (size_t i = 0; i < longLine.size(); ++i)
        longLine[i] = static_cast<char>('a' + i % 26);
    peer.SendAll(longLine + kMarker + std::string(65536, 'y') + kMarker);
    ASSERT_TRUE(PumpUntil([&] { return Pieces[id].size() >= 3; }));
    const auto& got = Pieces[id];
    EXPECT_EQ(got[0], (Piece{longLine.substr(0, 65536), false}));
    EXPECT_EQ(got[1], (Piece{longLine.substr(65536), true}));
    EXPECT_EQ(got[2], (Piece{std::string(65536, 'y'), true}));
}

TEST_F(ListenerTest, WithoutEndOfLineBytesPassAsTheyCome)
{
    PeerSocket peer;
    const int id = Connect(peer);
    const std::string bytes = "ab" + kMarker + "cd";
    peer.SendAll(bytes);
    std::string joined;
    ASSERT_TRUE(PumpUntil([&] {
        joined.clear();
        for (const auto& p : Pieces[id]) {
            EXPECT_FALSE(p.Eol);
            joined += p.Text;
        }
        return joined.size() >= bytes.size();
    }));
    EXPECT_EQ(joined, bytes);
}

// A peer that does not read makes the kernel take less than offered, then nothing; once
// the peer reads, ready-to-send comes and the rest goes. The peer gets every byte once.
TEST_F(ListenerTest, ShortSendsWouldBlockAndReadyToSendAreReal)
{
    L.SetBufferSizes(16348, 16348);
    PeerSocket peer;
    const int id = Connect(peer, 16384);
    ASSERT_TRUE(PumpUntil([&] { return Ready[id] == 1; }));

    std::string bytes(512 << 10, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    size_t sent = 0;
    TSendResult last;
    auto sendUntilBlocked = [&] {
        do {
            last = L.Send(id, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
            sent += static_cast<size_t>(last.Sent);
        } while (last.Sent > 0 && sent < bytes.size());
    };
    const TSendResult first = L.Send(id, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_GT(first.Sent, 0);
    EXPECT_LT(first.Sent, static_cast<int32_t>(bytes.size())) << "a short send";
    EXPECT_EQ(first.Error, 0);
    sent = static_cast<size_t>(first.Sent);
    sendUntilBlocked();
    EXPECT_TRUE(last.WouldBlock()) << last.Error;
    EXPECT_EQ(last.Sent, 0);

    std::string received;
    int readyReports = 0;
    int seenReady = Ready[id];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        received += peer.Receive(bytes.size() - received.size(), 20);
        if (Ready[id] > seenReady && sent < bytes.size()) {
            seenReady = Ready[id];
            ++readyReports;
            sendUntilBlocked();
        }
    }
    EXPECT_GT(readyReports, 0);
    EXPECT_EQ(sent, bytes.size());
    EXPECT_TRUE(received == bytes) << "every byte once, in order";
}

// Out of descriptors, a waiting connection cannot be taken: the listener reports it, looks
// again now and then instead of spinning, and takes the connection once it can.
TEST_F(ListenerTest, RunningOutOfDescriptorsRetriesWithoutSpinning)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    int errors = 0;
    L.OnError = [&](int, int code, const std::string&) { errors += code == EMFILE; };
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every number up to the highest open descriptor is taken, then the limit leaves room
    // for the peer's socket only.
    std::vector<int> fillers;
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fd > highest) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        fillers.push_back(fd);
    }
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highest + 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    PeerSocket peer;
    const bool connected = peer.Connect(Port);
    PumpFor(300);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (int fd : fillers)
        ::close(fd);
    ASSERT_TRUE(connected);
    EXPECT_GE(errors, 1);
    EXPECT_LE(errors, 10) << "retried now and then, not in a loop";
    EXPECT_TRUE(PumpUntil([&] { return Open.size() == 1; }));
}

TEST_F(ListenerTest, SendToAClosedNumberFails)
{
    const char b = 'x';
    EXPECT_EQ(L.Send(3, &b, 1).Error, ENOTCONN);
}

TEST_F(ListenerTest, StoppingListeningKeepsConnectionsAndAPortInUseIsReported)
{
    PeerSocket peer;
    const int id = Connect(peer);
    std::string error;
    ASSERT_TRUE(L.SetListening(false, error));
    EXPECT_FALSE(L.Listening());
    EXPECT_TRUE(L.Connected(id));

    QtTcpListener first, second;
    first.SetLocalPort(0);
    ASSERT_TRUE(first.SetListening(true, error));
    second.SetLocalPort(first.LocalPort());
    EXPECT_FALSE(second.SetListening(true, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
