#include "foundation/KxMsgPacket.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxUtilsLZO.h"
#include "tests/foundation/KxPacketCutterCases.h"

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

} // namespace

TEST(MsgPacket, WriterLayout)
{
    const std::string body(24, 'x');
    const std::string p = CutterPacket("bcast.ticks.r.7", body, 'R', 5);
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

TEST(MsgPacket, CutterCases)
{
    for (const TCutterCase& c : CutterCases()) {
        for (TCutSplit split : {TCutSplit::Whole, TCutSplit::Bytes, TCutSplit::Chunks}) {
            SCOPED_TRACE(std::string(c.Title) + " split " + std::to_string(static_cast<int>(split)));
            Harness h;
            h.parser.Decompress = true;
            ForEachPiece(c.Stream, split, [&](const std::string& piece) { h.Feed(piece); });
            std::vector<TCutDelivered> got;
            for (const Delivered& d : h.packets)
                got.push_back({d.name, d.flag, d.size, d.value, d.body});
            ExpectCut(got, c.Server);
            if (c.Skipped >= 0) {
                EXPECT_EQ(h.parser.BytesSkipped, c.Skipped);
            }
            EXPECT_EQ(h.parser.TotalBytes, static_cast<int32_t>(c.Stream.size()));
            EXPECT_EQ(h.parser.Buffer().DataLength(), 0);
        }
    }
}

TEST(MsgPacket, NothingBeforeTheLastByte)
{
    const std::string p = CutterPacket("bcast.ticks.r.7", std::string(24, 'x'), 'R', 5);
    Harness slow;
    slow.parser.ConnectionId = 42;
    for (size_t i = 0; i < p.size(); ++i) {
        slow.Feed(p.substr(i, 1));
        EXPECT_EQ(slow.packets.size(), i + 1 == p.size() ? 1u : 0u) << "after byte " << i;
    }
    EXPECT_EQ(slow.packets.at(0).connectionId, 42);
    EXPECT_EQ(slow.parser.Appends, 53);
    EXPECT_EQ(slow.parser.PacketsAccepted, 1);
}

TEST(MsgPacket, DamagedBodiesAreMarkedOrDropped)
{
    const std::string text = CutterRandomBytes(100, 9) + std::string(1900, 'q');
    TMemoryStream packed;
    ASSERT_EQ(LzoPack1X(text.data(), text.size(), packed), 0);
    const std::string lzoBody(packed.View());

    Harness h;
    h.parser.Decompress = true;
    h.Feed(CutterPacket("bad", "definitely not lzo", 'L'));
    h.Feed(CutterPacket("marked", lzoBody, 'C'));
    ASSERT_EQ(h.packets.size(), 2u);
    EXPECT_EQ(h.packets[0].mark, 1);
    EXPECT_EQ(h.packets[1].mark, 1);
    EXPECT_EQ(h.parser.ErrorCount, 1);
    EXPECT_EQ(h.parser.DroppedCount, 0);

    // A body that would unpack beyond max(size x 50, 2048) bytes is a failure, not an overrun.
    const std::string huge(200'000, 'q');
    ASSERT_EQ(LzoPack1X(huge.data(), huge.size(), packed), 0);
    ASSERT_LT(packed.Size() * 50, huge.size());
    Harness b;
    b.parser.Decompress = true;
    b.Feed(CutterPacket("bomb", std::string(packed.View()), 'L'));
    ASSERT_EQ(b.packets.size(), 1u);
    EXPECT_EQ(b.packets[0].size, 0);
    EXPECT_EQ(b.packets[0].mark, 1);

    // Dropping instead: counted and reported with liblzo2's code, nothing delivered.
    Harness d;
    d.parser.Decompress = true;
    d.parser.Rules.DropUndecodable = true;
    std::vector<std::pair<TPacketDrop, int>> drops;
    d.parser.OnDropped = [&](TPacketDrop why, const TMsgPacketState&, int code) { drops.emplace_back(why, code); };
    std::string badTrailer = CutterPacket("t", "x");
    badTrailer[badTrailer.size() - 6] = '%';
    d.Feed(CutterPacket("bomb", std::string(packed.View()), 'L') + badTrailer);
    EXPECT_TRUE(d.packets.empty());
    EXPECT_EQ(d.parser.DroppedCount, 2);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].first, TPacketDrop::Unpack);
    EXPECT_LT(drops[0].second, 0);
    EXPECT_EQ(drops[1].first, TPacketDrop::Trailer);
    EXPECT_EQ(drops[1].second, '%' | '@' << 8);
}

TEST(MsgPacket, Recompression)
{
    Harness h;
    h.parser.Recompress = true;
    const int32_t number = 7;
    const std::string body(300, 'r');
    h.Feed(CutterPacket("text", body));
    h.Feed(CutterRawPacket('I', std::string(reinterpret_cast<const char*>(&number), 4), 300, 'R', body));
    h.Feed(CutterPacket("short", std::string(255, 'r')));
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
    h.Feed(CutterPacket("a", "b"));
    EXPECT_TRUE(h.packets.empty());
    EXPECT_GT(h.parser.Buffer().DataLength(), 0);
}

TEST(MsgPacket, CompressStream)
{
    struct Case { std::string input; bool compressed; const char* status; };
    const Case cases[] = {
        {std::string(255, 'a'), false, "No Compression"},
        {CutterRandomBytes(1000, 1), false, nullptr},
        {CutterRandomBytes(20, 2) + std::string(2000, 'a'), true, nullptr},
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
        stream += CutterPacket("n." + std::to_string(i), std::string(static_cast<size_t>(i * 37 % 3000), 'b'), 'R', i);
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
