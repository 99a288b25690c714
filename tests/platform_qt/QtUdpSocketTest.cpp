// UDP and multicast sockets over loopback.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qt/QtUdpSocket.h"
#include "tests/platform_qt/LoopbackHelpers.h"

namespace {

struct Datagram {
    std::string Bytes;
    std::string Host;
    int Port;
};

void Record(QtUdpSocket& s, std::vector<Datagram>& into)
{
    s.OnDataIn = [&into](const uint8_t* data, int32_t n, const std::string& host, int port) {
        into.push_back({std::string(reinterpret_cast<const char*>(data), size_t(n)), host, port});
    };
}

TEST(UdpSocket, SendsDatagramsWithTheirSourceAndRefusesOversizeOnes)
{
    App();
    QtUdpSocket receiver, sender;
    std::vector<Datagram> got;
    Record(receiver, got);
    std::string error;
    ASSERT_TRUE(receiver.Open("127.0.0.1", 0, true, error)) << error;
    ASSERT_TRUE(sender.Open("", 0, false, error)) << error;
    ASSERT_TRUE(sender.SetRemote("127.0.0.1", receiver.LocalPort(), error)) << error;

    EXPECT_EQ(sender.Send("one", 3).Sent, 3);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(sender.Send("two!", 4).Sent, 4);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].Bytes, "one");
    EXPECT_EQ(got[1].Bytes, "two!");
    EXPECT_EQ(got[0].Host, "127.0.0.1");
    EXPECT_EQ(got[0].Port, sender.LocalPort());

    const std::string huge(70000, 'x');
    const TSendResult r = sender.Send(huge.data(), static_cast<int32_t>(huge.size()));
    EXPECT_EQ(r.Sent, 0);
    EXPECT_EQ(r.Error, EMSGSIZE);
}

TEST(UdpSocket, BadAddressesAndClosedSocketsAreRefused)
{
    App();
    QtUdpSocket s;
    std::string error;
    EXPECT_FALSE(s.Open("not an address", 0, false, error));
    EXPECT_EQ(s.Send("x", 1).Error, EBADF);
    ASSERT_TRUE(s.Open("", 0, false, error));
    EXPECT_FALSE(s.SetRemote("300.1.1.1", 5, error));
    EXPECT_FALSE(s.SetRemote("", 5, error));
    EXPECT_EQ(s.Send("x", 1).Error, EDESTADDRREQ);
    s.Close();
    EXPECT_FALSE(s.Active());
}

TEST(UdpSocket, SharedPortsBindTwiceAndBroadcastIsAllowed)
{
    App();
    QtUdpSocket a, b, c;
    std::string error;
    ASSERT_TRUE(a.Open("", 0, true, error));
    EXPECT_TRUE(b.Open("", a.LocalPort(), true, error)) << error;
    EXPECT_FALSE(c.Open("", a.LocalPort(), false, error));
    ASSERT_TRUE(c.Open("", 0, false, error));
    ASSERT_TRUE(c.SetRemote("255.255.255.255", a.LocalPort(), error));
    const TSendResult r = c.Send("b", 1);
    EXPECT_NE(r.Error, EACCES) << "broadcast permission is set";
}

TEST(UdpSocket, AnUnsharedPortIsTheSocketsAlone)
{
    App();
    QtUdpSocket feed, intruder, other;
    std::string error;
    ASSERT_TRUE(feed.Open("127.0.0.1", 0, false, error)) << error;
    // Neither a sharing socket nor one on any address takes part of its datagrams.
    EXPECT_FALSE(intruder.Open("127.0.0.1", feed.LocalPort(), true, error));
    EXPECT_FALSE(other.Open("", feed.LocalPort(), true, error));
}

TEST(UdpSocket, ReceiveBufferAsAskedAndAsGranted)
{
    App();
    QtUdpSocket plain, asked;
    std::string error;
    EXPECT_EQ(plain.ReceiveBufferSize(), 0);
    ASSERT_TRUE(plain.Open("127.0.0.1", 0, false, error)) << error;
    EXPECT_GT(plain.ReceiveBufferSize(), 0);
    // Below the system's cap the size is granted as asked; above it, up to the cap.
    asked.SetReceiveBufferSize(65536);
    ASSERT_TRUE(asked.Open("127.0.0.1", 0, false, error)) << error;
    EXPECT_EQ(asked.ReceiveBufferSize(), 65536);
    asked.SetReceiveBufferSize(64 << 20);
    ASSERT_TRUE(asked.Open("127.0.0.1", 0, false, error)) << error;
    EXPECT_GE(asked.ReceiveBufferSize(), plain.ReceiveBufferSize());
    EXPECT_LE(asked.ReceiveBufferSize(), 64 << 20);
}

// The loopback switch acts on the interface that carries the group out (the loopback
// device itself always brings datagrams back), so the group is joined on the default one.
TEST(UdpSocket, MulticastGroupsFollowTheLoopbackSwitch)
{
    App();
    for (const bool loopback : {true, false}) {
        QtUdpSocket member;
        std::vector<Datagram> got;
        Record(member, got);
        std::string error;
        ASSERT_TRUE(member.Open("", 0, true, error));
        if (!member.JoinMulticast("239.255.42.99", "", loopback, error))
            GTEST_SKIP() << "no multicast on loopback here: " << error;
        ASSERT_TRUE(member.SetRemote("239.255.42.99", member.LocalPort(), error));
        const TSendResult r = member.Send("group", 5);
        if (r.Error != 0)
            GTEST_SKIP() << "no multicast route here: " << SocketErrorText(r.Error);
        if (loopback) {
            ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }, 2000));
            EXPECT_EQ(got[0].Bytes, "group");
        } else {
            PumpFor(200);
            EXPECT_TRUE(got.empty());
        }
    }
}

} // namespace
