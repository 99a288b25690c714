/*
 * Tests the server-side message handler. Bytes fed to a connection slot are cut into packets,
 * unpacked and passed to OnRequest with the slot's serial, and replies leave through OnSend.
 * Before each test the fixture connects slot 3 under serial 7001 and records every request and
 * send. Packet builds wire bytes with TMsgPacket. Cut reads sent bytes back through a client-side
 * parser that unpacks bodies, and Header reads the header fields straight from the bytes. The
 * tests also cover connection resets, the body limit, the flow log switches and a stream of
 * garbage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "connections/KxMsgServer.h"
#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsLZO.h"

namespace {

// Wire bytes of one packet as TMsgPacket writes it, with a default value of 0 and flag 'R'.
std::string Packet(const std::string& name, const std::string& body, int32_t value = 0, char flag = 'R')
{
    TMsgPacket w;
    TMemoryStream s;
    w.WritePacket(flag, name, body.data(), static_cast<int32_t>(body.size()), s, value);
    return std::string(s.View());
}

struct Request {
    int32_t Serial;
    std::string Name;
    char Flag;
    std::string Body;
    int32_t Value;
    // The defaulted == compares every field, so comparing vectors checks both the content and the
    // order of requests.
    bool operator==(const Request&) const = default;
};

struct Sent {
    int32_t Serial;
    std::string Bytes;
};

// A message server with a connected slot 3 (serial 7001), recording requests and sends.
class MsgServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        M.SetParserOptions(1, 0, 1);
        // Checks that every request comes from server 1 and that its reported size matches the
        // body it carries.
        M.OnRequest = [this](int32_t server, int32_t serial, const std::string& name, char flag, int32_t size,
                             int32_t value, TMemoryStream& body) {
            EXPECT_EQ(server, 1);
            EXPECT_EQ(static_cast<size_t>(size), body.Size());
            Requests.push_back({serial, name, flag, std::string(body.View()), value});
        };
        M.OnSend = [this](int32_t serial, const void* data, int32_t n, bool& sent) {
            Out.push_back({serial, std::string(static_cast<const char*>(data), static_cast<size_t>(n))});
            sent = true;
        };
        Slot.Reset(3, 'S');
        Slot.Serial = 7001;
        // Passing true binds the slot's serial to its connection state, so DataIn delivers
        // requests under serial 7001.
        M.ResetConnection(Slot, true);
    }
    void Feed(const std::string& bytes)
    {
        M.DataIn(Slot, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
    // The packets of a sent byte string, cut by a client-side parser that unpacks bodies.
    static std::vector<Request> Cut(const std::string& bytes)
    {
        std::vector<Request> got;
        TProcessorPacket p;
        p.Init();
        // With Decompress set, 'L' bodies come back in raw form, which lets the tests compare them
        // with the original text.
        p.Decompress = true;
        p.OnPacket = [&](int32_t, const std::string& name, char flag, int32_t, int32_t value, TMemoryStream& body) {
            got.push_back({0, name, flag, std::string(body.View()), value});
        };
        p.Feed(bytes.data(), static_cast<int32_t>(bytes.size()));
        return got;
    }
    // Name, flag and body size of one packet as it is on the wire.
    static void Header(const std::string& bytes, std::string& name, char& flag, int32_t& size)
    {
        // Byte 2 holds the name length. The name follows, each byte stored as 255 minus the
        // character, then a 4-byte size in host order, then the flag. For a one-byte name the size
        // sits in bytes 4 to 7 and the flag in byte 8.
        const auto length = static_cast<uint8_t>(bytes[2]);
        name.clear();
        for (size_t i = 0; i < length; ++i)
            name += static_cast<char>(255 - static_cast<uint8_t>(bytes[3 + i]));
        std::memcpy(&size, bytes.data() + 3 + length, 4);
        flag = bytes[7 + length];
    }

    TFormMsgServer M;
    TLogFileFields Slot;
    std::vector<Request> Requests;
    std::vector<Sent> Out;
};

TEST_F(MsgServerTest, CutsPacketsAcrossChunksAndSeveralPerChunk)
{
    const std::string a = Packet("protocol.subscribe.add.", "bcast.ticks.", -100);
    const std::string b = Packet("client.info.", "desk 4", 9);
    const std::string stream = a + b + a;
    // Split anywhere: one byte at a time, inside the second header, and all at once.
    for (size_t cut : {size_t(1), a.size() + 3, stream.size()}) {
        Requests.clear();
        for (size_t at = 0; at < stream.size(); at += cut)
            Feed(stream.substr(at, cut));
        const std::vector<Request> want{{7001, "protocol.subscribe.add.", 'R', "bcast.ticks.", -100},
                                        {7001, "client.info.", 'R', "desk 4", 9},
                                        {7001, "protocol.subscribe.add.", 'R', "bcast.ticks.", -100}};
        EXPECT_EQ(Requests, want) << "cut " << cut;
    }
}

TEST_F(MsgServerTest, PackedRequestsArriveUnpacked)
{
    const std::string body(2000, 'x');
    TMemoryStream raw, packed;
    raw.Assign(body.data(), body.size());
    bool compressed = false;
    std::string status;
    LZOCompressStream(raw, packed, compressed, status);
    ASSERT_TRUE(compressed);
    Feed(Packet("bcast.ticks.x.", std::string(packed.View()), 1, 'L'));
    ASSERT_EQ(Requests.size(), 1u);
    // A packed request reaches OnRequest unpacked and with flag 'R', so handlers never see 'L'
    // bodies.
    EXPECT_EQ(Requests[0].Flag, 'R');
    EXPECT_EQ(Requests[0].Body, body);
}

TEST_F(MsgServerTest, ResetConnectionDropsLeftoversAndTakesTheNewSerial)
{
    const std::string a = Packet("client.info.", "first");
    // Leaves packet "first" three bytes short, so the parser is mid-packet when the reset comes.
    Feed(a.substr(0, a.size() - 3));
    TFormMsgServer::TConnectionState& c = M.Connection(3);
    c.Subscriptions.push_back("bcast.ticks.");
    c.LastSeqNo = 500;
    c.LoginNo = 12;
    c.LoginRecord.Write("x", 1);

    Slot.Serial = 7002;
    M.ResetConnection(Slot, true);
    EXPECT_TRUE(c.Subscriptions.empty());
    EXPECT_EQ(c.LastSeqNo, 0);
    EXPECT_EQ(c.LoginNo, 0);
    EXPECT_EQ(c.LoginRecord.Size(), 0u);
    // The three leftover bytes would have completed "first" if the buffer had been kept. Only
    // "second" arrives, under the new serial, because the reset dropped the partial packet.
    Feed(a.substr(a.size() - 3) + Packet("client.info.", "second"));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Body, "second");
    EXPECT_EQ(Requests[0].Serial, 7002);

    // Passing false unbinds the serial: requests still arrive, but with serial -1.
    M.ResetConnection(Slot, false);
    Feed(Packet("client.info.", "late"));
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Serial, -1);
}

// Raw bodies above 512 bytes are packed when that makes them smaller and a receiver can
// unpack them; the peer gets the same body back either way, and the flow line names the
// raw size.
TEST_F(MsgServerTest, SendReplyPacksOnlyLargeRawBodiesThatShrink)
{
    // A fixed seed gives the same random bytes on every run; these bytes do not shrink when
    // packed.
    std::mt19937 rng(5);
    std::string noise(1000, 0);
    for (char& ch : noise)
        ch = static_cast<char>(rng());
    struct Case {
        std::string Body;
        char Flag;
        char WantFlag;
    } cases[] = {
        {std::string(512, 'a'), 'R', 'R'},
        {std::string(513, 'a'), 'R', 'L'},
        {noise, 'R', 'R'},
        // Packs to less than a fiftieth, more than a receiver unpacks.
        {std::string(100'000, 'a'), 'R', 'R'},
        {std::string(2000, 'a'), 'C', 'C'},
    };
    M.CheckBoxShowOut = true;
    for (const Case& c : cases) {
        Out.clear();
        TMemoryStream body;
        body.Assign(c.Body.data(), c.Body.size());
        // The position is left at the end to show that SendReply does not depend on it; afterwards
        // the stream is rewound to 0.
        body.SetPosition(body.Size());
        M.SendReply(7001, c.Flag, "ticks.reply.scrip.trades.22", body, 77);
        EXPECT_EQ(body.Position(), 0u);
        ASSERT_EQ(Out.size(), 1u);
        EXPECT_EQ(Out[0].Serial, 7001);
        std::string name;
        char flag;
        int32_t size;
        Header(Out[0].Bytes, name, flag, size);
        EXPECT_EQ(flag, c.WantFlag) << c.Body.size();
        if (flag == 'L') {
            EXPECT_LT(static_cast<size_t>(size), c.Body.size());
            const auto back = Cut(Out[0].Bytes);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].Body, c.Body);
        } else {
            // Bodies sent raw carry their own size in the header.
            EXPECT_EQ(static_cast<size_t>(size), c.Body.size());
        }
        const std::string& line = M.MemoFlow.Lines().back();
        // The flow line gives the flag as sent but the raw body size, even when the body went out
        // packed.
        EXPECT_NE(line.find(std::string("ticks.reply.scrip.trades.22 ") + c.WantFlag + " " +
                            std::to_string(c.Body.size())),
                  std::string::npos)
            << line;
    }
}

TEST_F(MsgServerTest, SendFrameAndSendTextGoOutUnchanged)
{
    M.SendText(7001, "protocol.server.reply.", "", 3);
    // SendFrame sends flag and bytes exactly as given: "abc" marked 'L' is not checked or
    // repacked.
    M.SendFrame(7001, 'L', "bcast.ticks.c.1", "abc", 3, 44);
    ASSERT_EQ(Out.size(), 2u);
    EXPECT_EQ(Out[0].Bytes, Packet("protocol.server.reply.", "", 3));
    EXPECT_EQ(Out[1].Bytes, Packet("bcast.ticks.c.1", "abc", 44, 'L'));
}

TEST_F(MsgServerTest, BodiesAboveTheParsersLimitAreRefusedWithALogLine)
{
    TMemoryStream body;
    // One byte over kMaxMsgBody, so both SendReply and SendFrame refuse it, nothing is sent, and
    // each writes one log line.
    const std::string big(kMaxMsgBody + 1, 0);
    body.Assign(big.data(), big.size());
    M.SendReply(7001, 'L', "bcast.ticks.r.1", body, 1);
    M.SendFrame(7001, 'R', "bcast.ticks.r.2", big.data(), static_cast<int32_t>(big.size()), 1);
    EXPECT_TRUE(Out.empty());
    ASSERT_EQ(M.MemoFlow.Lines().size(), 2u);
    EXPECT_EQ(M.MemoFlow.Lines()[0].rfind("Refused bcast.ticks.r.1 to 7001", 0), 0u) << M.MemoFlow.Lines()[0];
}

TEST_F(MsgServerTest, FlowLinesFollowTheirSwitchesTemplateAndLimit)
{
    Feed(Packet("bcast.ticks.q.", "x", 5));
    M.SendText(7001, "bcast.reply.", "y", 6);
    // With the show switches off, neither direction writes a flow line.
    EXPECT_TRUE(M.MemoFlow.Lines().empty());

    M.CheckBoxShowIn = true;
    M.CheckBoxShowOut = true;
    M.CheckBoxApply = true;
    // The template is trimmed and matched without regard to case. With Apply on, only the incoming
    // bcast.ticks.q. matches, and bcast.reply. is left out.
    M.EditMsgTemplate = " BCAST.ticks ";
    Feed(Packet("bcast.ticks.q.", "x", 5));
    M.SendText(7001, "bcast.reply.", "y", 6);
    ASSERT_EQ(M.MemoFlow.Lines().size(), 1u);
    const std::string& line = M.MemoFlow.Lines()[0];
    EXPECT_EQ(line.substr(0, 2), "I ");
    // An incoming line starts with "I " and ends with the serial, value, name, flag and body size.
    EXPECT_TRUE(line.ends_with("  7001 5 bcast.ticks.q. R 1")) << line;

    M.CheckBoxApply = false;
    // With Apply off every send is shown, but only the newest 15 lines are kept, with the latest
    // last.
    for (int i = 0; i < 20; ++i)
        M.SendText(7001, "n." + std::to_string(i), "", 0);
    EXPECT_EQ(M.MemoFlow.Lines().size(), 15u);
    EXPECT_NE(M.MemoFlow.Lines().back().find(" n.19 "), std::string::npos);
    M.ButtonClearClick();
    EXPECT_TRUE(M.MemoFlow.Lines().empty());
}

// Garbage, half packets and headers claiming the largest body: the queue stays bounded,
// the skipped bytes are shown, and a good packet after it all still arrives.
TEST_F(MsgServerTest, EndlessGarbageLeavesTheQueueBounded)
{
    std::mt19937 rng(11);
    std::string chunk(65536, 0);
    for (int round = 0; round < 200; ++round) {
        // Random bytes with '#' scattered through them; the ternary draws from rng once or twice
        // per byte.
        for (char& ch : chunk)
            ch = static_cast<char>(rng() % 7 == 0 ? '#' : rng());
        // In rounds 0, 50, 100 and 150, the first 60000 bytes of a packet that claims the largest
        // body are placed in the chunk, so the parser is left waiting for body bytes.
        if (round % 50 == 0) {
            const std::string half = Packet("x.", std::string(kMaxMsgBody, 'h'));
            chunk.replace(100, 60000, half.substr(0, 60000));
        }
        Feed(chunk);
        // The buffer's capacity stays at or below 1 << 19 (524288) bytes while garbage keeps
        // arriving.
        EXPECT_LE(M.Connection(3).Parser.Buffer().Capacity(), 1 << 19);
    }
    EXPECT_NE(M.LabelBytesRemoved.find("Bytes Removed: "), std::string::npos);
    const size_t before = Requests.size();
    // Whatever packet the garbage left half-read is finished by at most its largest body.
    Feed(std::string(kMaxMsgBody + 14 + 255, 0) + Packet("good.", "ok"));
    ASSERT_GT(Requests.size(), before);
    EXPECT_EQ(Requests.back().Name, "good.");
}

} // namespace
