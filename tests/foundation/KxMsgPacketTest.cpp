#include "foundation/KxMsgPacket.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxUtilsLZO.h"

namespace {

struct Delivered {
    int32_t connectionId;
    std::string name;
    char flag;
    int32_t size;
    int32_t value;
    std::string body;
    uint8_t mark;
};

// A parser that records every packet it delivers.
struct Harness {
    TProcessorPacket parser;
    std::vector<Delivered> packets;

    Harness()
    {
        parser.Init();
        parser.OnPacket = [this](int32_t id, const std::string& name, char flag, int32_t size,
                                 int32_t value, TMemoryStream& payload) {
            packets.push_back({id, name, flag, size, value, std::string(payload.View()),
                               parser.State.Mark});
        };
    }
    void Feed(const std::string& bytes) { parser.Feed(bytes.data(), static_cast<int32_t>(bytes.size())); }
};

std::string Packet(const std::string& name, const std::string& body, char flag = 'R', int32_t value = 0)
{
    TMsgPacket writer;
    TMemoryStream s;
    EXPECT_TRUE(writer.WritePacket(flag, name, body.data(), static_cast<int32_t>(body.size()), s, value));
    return std::string(s.View());
}

// A packet framed by hand, for kinds and sizes the writer does not make.
std::string RawPacket(char kind, const std::string& nameBytes, int32_t size, char flag,
                      const std::string& body, int32_t value = 0)
{
    std::string p = {'#', kind, static_cast<char>(nameBytes.size())};
    p += nameBytes;
    p.append(reinterpret_cast<const char*>(&size), 4);
    p += flag;
    p += body;
    p += '$';
    p.append(reinterpret_cast<const char*>(&value), 4);
    p += '@';
    return p;
}

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

} // namespace

TEST(MsgPacket, WriterLayout)
{
    const std::string body(24, 'x');
    const std::string p = Packet("bcast.ticks.r.7", body, 'R', 5);
    ASSERT_EQ(p.size(), 53u);
    EXPECT_EQ(p[0], '#');
    EXPECT_EQ(p[1], 'Z');
    EXPECT_EQ(p[2], 15);
    EXPECT_EQ(static_cast<uint8_t>(p[3]), 255 - 'b');
    EXPECT_EQ(p[22], 'R');
    EXPECT_EQ(p[47], '$');
    EXPECT_EQ(p[52], '@');

    TMsgPacket writer;
    TMemoryStream s;
    std::vector<char> big(kMaxMsgBody + 1);
    EXPECT_FALSE(writer.WritePacket('R', "x", big.data(), kMaxMsgBody + 1, s, 0));
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_TRUE(writer.WritePacket('R', "x", big.data(), kMaxMsgBody, s, 0));
    EXPECT_FALSE(writer.WritePacket('R', std::string(256, 'n'), big.data(), 1, s, 0));
}

TEST(MsgPacket, WholeAndByteByByte)
{
    const std::string p = Packet("bcast.ticks.r.7", std::string(24, 'x'), 'R', 5);
    Harness whole;
    whole.parser.ConnectionId = 42;
    whole.Feed(p);
    ASSERT_EQ(whole.packets.size(), 1u);
    const Delivered& d = whole.packets[0];
    EXPECT_EQ(d.connectionId, 42);
    EXPECT_EQ(d.name, "bcast.ticks.r.7");
    EXPECT_EQ(d.flag, 'R');
    EXPECT_EQ(d.size, 24);
    EXPECT_EQ(d.value, 5);
    EXPECT_EQ(d.body, std::string(24, 'x'));
    EXPECT_EQ(whole.parser.PacketsAccepted, 1);

    Harness slow;
    for (size_t i = 0; i < p.size(); ++i) {
        slow.Feed(p.substr(i, 1));
        EXPECT_EQ(slow.packets.size(), i + 1 == p.size() ? 1u : 0u) << "after byte " << i;
    }
    EXPECT_EQ(slow.parser.TotalBytes, 53);
    EXPECT_EQ(slow.parser.Appends, 53);
}

TEST(MsgPacket, NameKinds)
{
    const int32_t number = 20001;
    Harness h;
    h.Feed(RawPacket('S', "plain.name", 0, 'R', ""));
    h.Feed(RawPacket('I', std::string(reinterpret_cast<const char*>(&number), 4), 0, 'R', ""));
    h.Feed(RawPacket('N', "abc", 0, 'R', ""));
    h.Feed(RawPacket('T', "", 0, 0, ""));
    ASSERT_EQ(h.packets.size(), 4u);
    EXPECT_EQ(h.packets[0].name, "plain.name");
    EXPECT_EQ(h.packets[1].name, "20001");
    EXPECT_EQ(h.packets[2].name, "NoId");
    EXPECT_EQ(h.packets[3].name, "NoId");
    EXPECT_EQ(h.packets[3].flag, 'R'); // flag byte 0 reads as raw
    EXPECT_EQ(h.parser.ErrorCount, 0);
}

TEST(MsgPacket, GarbageIsSkippedAndCounted)
{
    const std::string good = Packet("a.b", "body", 'R', 9);
    Harness h;
    h.Feed("xyz" + good + "#D" + good);
    ASSERT_EQ(h.packets.size(), 2u);
    EXPECT_EQ(h.parser.ErrorCount, 5); // 3 bytes, then '#' and 'D'
    EXPECT_EQ(h.parser.BytesSkipped, 5);

    // An 'I' name must be four bytes: anything else is a framing error, never a read past
    // what is queued.
    Harness i;
    i.Feed(RawPacket('I', "12", 0, 'R', "") + good);
    ASSERT_EQ(i.packets.size(), 1u);
    EXPECT_EQ(i.packets[0].name, "a.b");
    EXPECT_GE(i.parser.ErrorCount, 1);
}

TEST(MsgPacket, OversizeBodyIsRejectedAfterTheName)
{
    const std::string good = Packet("after", "ok", 'R', 1);
    Harness h;
    h.Feed(RawPacket('S', "big", 200'000, 'R', "") + good);
    ASSERT_EQ(h.packets.size(), 1u);
    EXPECT_EQ(h.packets[0].name, "after");
    EXPECT_GE(h.parser.ErrorCount, 1);

    Harness neg;
    neg.Feed(RawPacket('S', "neg", -1, 'R', "") + good);
    ASSERT_EQ(neg.packets.size(), 1u);
    EXPECT_EQ(neg.packets[0].name, "after");
}

TEST(MsgPacket, WrongTrailerDropsSilently)
{
    std::string bad = Packet("x", "body");
    bad.back() = '!';
    Harness h;
    h.Feed(bad + Packet("y", "body"));
    ASSERT_EQ(h.packets.size(), 1u);
    EXPECT_EQ(h.packets[0].name, "y");
    EXPECT_EQ(h.parser.ErrorCount, 0);
}

TEST(MsgPacket, Decompression)
{
    const std::string text = RandomBytes(100, 9) + std::string(1900, 'q');
    TMemoryStream packed;
    ASSERT_EQ(LzoPack1X(text.data(), text.size(), packed), 0);
    const std::string lzoBody(packed.View());

    Harness h;
    h.parser.Decompress = true;
    h.Feed(Packet("z", lzoBody, 'L'));
    h.Feed(Packet("bad", "definitely not lzo", 'L'));
    h.Feed(Packet("marked", lzoBody, 'C'));
    ASSERT_EQ(h.packets.size(), 3u);
    EXPECT_EQ(h.packets[0].flag, 'R');
    EXPECT_TRUE(h.packets[0].body == text);
    EXPECT_EQ(h.packets[0].size, 2000);
    EXPECT_EQ(h.packets[1].flag, 'R');
    EXPECT_EQ(h.packets[1].size, 0);
    EXPECT_EQ(h.packets[1].body, "");
    EXPECT_EQ(h.packets[1].mark, 1);
    EXPECT_EQ(h.packets[2].flag, 'R');
    EXPECT_EQ(h.packets[2].body, lzoBody);
    EXPECT_EQ(h.packets[2].mark, 1);
    EXPECT_EQ(h.parser.ErrorCount, 1);

    // A body that would unpack beyond max(size x 50, 2048) bytes is a failure, not an overrun.
    const std::string huge(200'000, 'q');
    ASSERT_EQ(LzoPack1X(huge.data(), huge.size(), packed), 0);
    ASSERT_LT(packed.Size() * 50, huge.size());
    Harness b;
    b.parser.Decompress = true;
    b.Feed(Packet("bomb", std::string(packed.View()), 'L'));
    ASSERT_EQ(b.packets.size(), 1u);
    EXPECT_EQ(b.packets[0].size, 0);
    EXPECT_EQ(b.packets[0].mark, 1);
    EXPECT_EQ(b.parser.ErrorCount, 1);
}

TEST(MsgPacket, Recompression)
{
    Harness h;
    h.parser.Recompress = true;
    const int32_t number = 7;
    const std::string body(300, 'r');
    h.Feed(Packet("text", body));
    h.Feed(RawPacket('I', std::string(reinterpret_cast<const char*>(&number), 4), 300, 'R', body));
    h.Feed(Packet("short", std::string(255, 'r')));
    ASSERT_EQ(h.packets.size(), 3u);
    EXPECT_EQ(h.packets[0].flag, 'L');
    EXPECT_LT(h.packets[0].size, 300);
    TMemoryStream unpacked;
    ASSERT_TRUE(LzoUnpack1X(h.packets[0].body.data(), h.packets[0].body.size(), 2048, unpacked));
    EXPECT_EQ(unpacked.View(), body);
    EXPECT_EQ(h.packets[1].flag, 'R');
    EXPECT_EQ(h.packets[2].flag, 'R');
}

TEST(MsgPacket, StopSwitchOnlyQueues)
{
    Harness h;
    h.parser.Stop = true;
    h.Feed(Packet("a", "b"));
    EXPECT_TRUE(h.packets.empty());
    EXPECT_GT(h.parser.Buffer().DataLength(), 0);
}

TEST(MsgPacket, CompressStream)
{
    struct Case { std::string input; bool compressed; const char* status; };
    const Case cases[] = {
        {std::string(255, 'a'), false, "No Compression"},
        {RandomBytes(1000, 1), false, nullptr},
        {RandomBytes(20, 2) + std::string(2000, 'a'), true, nullptr},
    };
    for (const Case& c : cases) {
        TMemoryStream src, dst;
        src.Assign(c.input.data(), c.input.size());
        src.SetPosition(7);
        bool compressed = true;
        std::string status;
        LZOCompressStream(src, dst, compressed, status);
        EXPECT_EQ(compressed, c.compressed);
        EXPECT_EQ(src.Position(), 0u);
        EXPECT_EQ(dst.Position(), 0u);
        if (c.status) {
            EXPECT_EQ(status, c.status);
        }
        if (compressed) {
            EXPECT_LT(dst.Size(), c.input.size());
            EXPECT_EQ(status.substr(0, 8), "2020 -> ");
        } else {
            EXPECT_EQ(dst.View(), c.input);
        }
    }
}

TEST(MsgPacket, ManyPacketsInRandomChunks)
{
    std::string stream;
    for (int i = 0; i < 200; ++i)
        stream += Packet("n." + std::to_string(i), std::string(static_cast<size_t>(i * 37 % 3000), 'b'), 'R', i);
    std::mt19937 rng(3);
    Harness h;
    for (size_t pos = 0; pos < stream.size();) {
        const size_t n = std::min<size_t>(stream.size() - pos, 1 + rng() % 4096);
        h.Feed(stream.substr(pos, n));
        pos += n;
    }
    ASSERT_EQ(h.packets.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(h.packets[static_cast<size_t>(i)].value, i);
        EXPECT_EQ(h.packets[static_cast<size_t>(i)].size, i * 37 % 3000);
    }
    EXPECT_EQ(h.parser.ErrorCount, 0);
}
