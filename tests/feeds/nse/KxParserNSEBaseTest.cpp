// The NSE-family framing: packets, blocks, decompression, the packet loop and its leftover
// rules, the common start of dispatch and the log, for each member of the family.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "feeds/nse/KxParserNSEBase.h"
#include "foundation/KxUtilsDate.h"
#include "tests/feeds/nse/KxNSETestLog.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxNSEPacketBuilder.h"

namespace {

struct TDispatched {
    int16_t TransCode;
    int32_t LogTime;
    TBytes Body;
};

// A family member that records what reaches its dispatch.
class TRecordingParser : public TParserNSEBase {
public:
    explicit TRecordingParser(const TNSEFamilyPolicy& policy) : TParserNSEBase(policy, policy.Name, policy.Name) {}

    void Feed(const TBytes& bytes, const std::string& kind = "TCP")
    {
        ProcessData(kind, 1, 45000.0, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::vector<std::string> Log() const { return LogWithoutTimes(*this); }

    std::vector<TDispatched> Messages;
    int16_t Throw = 0;

protected:
    void DispatchMessage(const TNSEMessageHeader& h, const uint8_t* body, int32_t bodyLength, TDateTime) override
    {
        Messages.push_back({h.TransCode, h.LogTime, TBytes(body, body + bodyLength)});
        if (h.TransCode == Throw)
            throw std::runtime_error("boom");
    }
};

class ParserNSEBase : public ::testing::Test {
protected:
    TTestVolume Volume;
};

TBytes Body(size_t n, uint8_t seed)
{
    TBytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i % 5);
    return b;
}

// Bytes that do not compress much.
TBytes NoiseBody(size_t n)
{
    TBytes b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

TBytes Msg(const TNSEFamilyPolicy& policy, int16_t code, size_t bodySize, uint8_t marketType = 0)
{
    if (marketType == 0)
        marketType = policy.CompressedMarketType > 0 ? static_cast<uint8_t>(policy.CompressedMarketType) : 1;
    return NSEMessage(policy, marketType, code, 1000 + code, Body(bodySize, static_cast<uint8_t>(code)));
}

TBytes Packet(const TNSEFamilyPolicy& policy, const std::vector<TNSEBlock>& blocks)
{
    return NSEPacket(policy, blocks);
}

TBytes Concat(std::initializer_list<TBytes> parts)
{
    TBytes all;
    for (const TBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST_F(ParserNSEBase, EveryMemberDecodesPlainAndCompressedBlocksInOrder)
{
    for (const TNSEFamilyPolicy* policy : {&kNSECMPolicy, &kNSEFOPolicy, &kNSECurFutPolicy, &kNCXPolicy}) {
        SCOPED_TRACE(policy->Name);
        TRecordingParser parser(*policy);
        const TBytes packet = Packet(*policy, {{Msg(*policy, 7208, 100), true},
                                               {Msg(*policy, 7207, 30), false},
                                               {Msg(*policy, 6501, 0), true},
                                               {Msg(*policy, 7202, 60), false}});
        parser.Feed(packet);
        ASSERT_EQ(parser.Messages.size(), 4u) << ::testing::PrintToString(parser.Log());
        EXPECT_EQ(parser.Messages[0].TransCode, 7208);
        EXPECT_EQ(parser.Messages[0].Body, Body(100, static_cast<uint8_t>(7208)));
        EXPECT_EQ(parser.Messages[1].Body, Body(30, static_cast<uint8_t>(7207)));
        EXPECT_TRUE(parser.Messages[2].Body.empty());
        EXPECT_EQ(parser.Messages[3].LogTime, 1000 + 7202);
        EXPECT_EQ(parser.LatestLogTime, 1000 + 7208);
        EXPECT_EQ(parser.Stats.PacketNo, 1);
        EXPECT_EQ(parser.Stats.BytesRecd, static_cast<int32_t>(packet.size()));
        EXPECT_EQ(parser.Stats.MsgNo, 4);
        EXPECT_EQ(parser.Stats.RejectBytes, 0);
        EXPECT_EQ(parser.Stats.MsgName, 7202);
        EXPECT_TRUE(parser.Log().empty());
    }
}

TEST_F(ParserNSEBase, BadPacketHeadersRejectTheDelivery)
{
    struct TCase {
        uint16_t Blocks;
        uint16_t Length;
        const char* Line;
    };
    for (const TCase& c : {TCase{0, 0, "CheckHeader Records 0 Length 0"}, TCase{5, 0, "CheckHeader Records 5 Length 0"},
                           TCase{1, 513, "CheckHeader Records 1 Length 513"}}) {
        TRecordingParser parser(kNSECMPolicy);
        TBytes packet = NSEPacket({{Msg(kNSECMPolicy, 7208, 100), false}});
        packet[2] = static_cast<uint8_t>(c.Blocks >> 8);
        packet[3] = static_cast<uint8_t>(c.Blocks);
        packet[4] = static_cast<uint8_t>(c.Length >> 8);
        packet[5] = static_cast<uint8_t>(c.Length);
        parser.Feed(packet);
        EXPECT_TRUE(parser.Messages.empty());
        EXPECT_EQ(parser.Log(), std::vector<std::string>{c.Line});
        EXPECT_EQ(parser.Stats.RejectBytes, static_cast<int32_t>(packet.size()));
    }

    // NCDEX wants 1 in the first byte, and counts one byte more.
    TRecordingParser ncx(kNCXPolicy);
    const TBytes packet = NSEPacket({{Msg(kNCXPolicy, 7208, 10), false}});
    ncx.Feed(packet);
    EXPECT_TRUE(ncx.Messages.empty());
    EXPECT_EQ(ncx.Stats.RejectBytes, static_cast<int32_t>(packet.size()) + 1);
}

TEST_F(ParserNSEBase, BlockErrorsStopThePacketWhereTheyHappen)
{
    TRecordingParser parser(kNSECMPolicy);
    parser.CheckBoxClearPkt = false;
    const TBytes good = Msg(kNSECMPolicy, 7208, 20);

    // Second block length 600: the first block is dispatched.
    TBytes packet = NSEPacket({{good, false}, {good, false}});
    const size_t second = 6 + good.size();
    packet[second] = 600 >> 8;
    packet[second + 1] = 600 & 0xFF;
    parser.Feed(packet);
    EXPECT_EQ(parser.Messages.size(), 1u);
    EXPECT_EQ(parser.Log().at(0), "Record2 Bad complen 600");

    // A plain header announcing less than its own size.
    parser.MemoLogs.Clear1Click();
    parser.Feed(NSEPacket({{NSEMessageWithLength(kNSECMPolicy, 4, 7208, 1, 39, Body(20, 1)), false}}));
    EXPECT_EQ(parser.Log().at(0), "Record1 wrong MessageHeader.Length 39");

    // A plain block announcing more than arrived is not read at all.
    parser.MemoLogs.Clear1Click();
    parser.Messages.clear();
    parser.Feed(NSEPacket({{NSEMessageWithLength(kNSECMPolicy, 4, 7208, 1, 400, Body(20, 1)), false}}));
    EXPECT_TRUE(parser.Messages.empty());
    EXPECT_EQ(parser.Log().at(0), "Record1 error complen 408 DataSize 74");

    // A compressed block longer than what is queued.
    parser.MemoLogs.Clear1Click();
    TBytes cut = NSEPacket({{NSEMessage(kNSECMPolicy, 4, 7208, 1, NoiseBody(300)), true}});
    ASSERT_NE(cut[4] << 8 | cut[5], 0);
    const int compressed = cut[4] << 8 | cut[5];
    cut.resize(cut.size() - 10);
    parser.Feed(cut);
    EXPECT_TRUE(parser.Messages.empty());
    EXPECT_EQ(parser.Log().at(0), "Record1 error complen " + std::to_string(compressed) + " DataSize " +
                                      std::to_string(cut.size()));

    // Damaged compressed data is consumed and reported.
    parser.MemoLogs.Clear1Click();
    TBytes damaged = NSEPacket({{NSEMessage(kNSECMPolicy, 4, 7208, 1, NoiseBody(300)), true}});
    for (size_t i = 6; i < damaged.size(); ++i)
        damaged[i] = 0xFF;
    parser.Feed(damaged);
    EXPECT_TRUE(parser.Messages.empty());
    EXPECT_EQ(parser.Log().at(0).rfind("Record1 Error : -", 0), 0u) << parser.Log().at(0);
}

TEST_F(ParserNSEBase, EveryMemberReadsABlockOnlyWhenItsBytesAreQueued)
{
    for (const TNSEFamilyPolicy* policy : {&kNSECMPolicy, &kNSEFOPolicy, &kNSECurFutPolicy, &kNCXPolicy}) {
        SCOPED_TRACE(policy->Name);
        const TBytes good = Msg(*policy, 7208, 20);
        const TBytes packet = Packet(*policy, {{good, false}, {good, false}});
        const int header = 8 + policy->MessageHeaderSize;
        struct TCase {
            size_t Keep;      // bytes of the packet delivered
            size_t Messages;  // dispatched
            std::string Line; // the block's report
        };
        const TCase cases[] = {
            // The first block's message is cut short: nothing of it is read.
            {6 + good.size() - 5, 0, "Record1 error complen " + std::to_string(good.size()) + " DataSize " +
                                        std::to_string(good.size() + 1)},
            // The second block's length prefix is missing.
            {6 + good.size() + 1, 1, "Record2 error complen 0 DataSize 1"},
            // The second block holds less than a message header.
            {6 + good.size() + 2 + static_cast<size_t>(header) - 1, 1,
             "Record2 error complen " + std::to_string(header) + " DataSize " + std::to_string(header + 1)},
        };
        for (const TCase& c : cases) {
            TRecordingParser parser(*policy);
            parser.CheckBoxClearPkt = false;
            parser.Feed(TBytes(packet.begin(), packet.begin() + static_cast<ptrdiff_t>(c.Keep)));
            EXPECT_EQ(parser.Messages.size(), c.Messages) << c.Keep;
            ASSERT_FALSE(parser.Log().empty()) << c.Keep;
            EXPECT_EQ(parser.Log()[0].rfind(c.Line, 0), 0u) << parser.Log()[0]; // F&O, currency: " Last n"
            EXPECT_EQ(parser.Queued(), 0);
        }
    }
}

TEST_F(ParserNSEBase, DecompressedBlocksAreCheckedBeforeDispatch)
{
    TRecordingParser parser(kNSECMPolicy);
    const TBytes wrongType = NSEMessage(kNSECMPolicy, 2, 7208, 1, Body(40, 1));
    TBytes shortBlock(20, 4); // decompresses to less than a message header
    const TBytes exact = NSEMessage(kNSECMPolicy, 4, 7207, 1, {});
    const TBytes plainOtherType = NSEMessage(kNSECMPolicy, 9, 7202, 1, Body(5, 1));

    parser.Feed(NSEPacket({{wrongType, true}, {shortBlock, true}, {exact, true}, {plainOtherType, false}}));
    ASSERT_EQ(parser.Messages.size(), 2u);
    EXPECT_EQ(parser.Messages[0].TransCode, 7207);
    EXPECT_TRUE(parser.Messages[0].Body.empty()); // exactly 48 bytes: an empty body
    EXPECT_EQ(parser.Messages[1].TransCode, 7202); // plain blocks pass whatever their type
    EXPECT_EQ(parser.Log(), (std::vector<std::string>{"compData wrong markettype 2", "compData short block 20"}));

    // NCDEX: plain blocks must carry market type 1, compressed ones are not checked.
    TRecordingParser ncx(kNCXPolicy);
    ncx.Feed(Packet(kNCXPolicy, {{Msg(kNCXPolicy, 7130, 12, 7), false},
                                 {Msg(kNCXPolicy, 7208, 12, 7), true},
                                 {Msg(kNCXPolicy, 7201, 12, 1), false}}));
    ASSERT_EQ(ncx.Messages.size(), 2u);
    EXPECT_EQ(ncx.Messages[0].TransCode, 7208);
    EXPECT_EQ(ncx.Messages[0].Body.size(), 12u); // 38-byte header
    ASSERT_EQ(ncx.Log().size(), 1u);
    EXPECT_EQ(ncx.Log()[0], "Record1 wrong markettype 7");
}

TEST_F(ParserNSEBase, ShortDeliveriesAndLeftovers)
{
    const TBytes packet = NSEPacket({{Msg(kNSECMPolicy, 7208, 100), false}});

    // Seven bytes or fewer wait for the next delivery (cash); the currency feed empties them.
    TRecordingParser cash(kNSECMPolicy);
    cash.Feed(TBytes(packet.begin(), packet.begin() + 7));
    cash.Feed(TBytes(packet.begin() + 7, packet.end()));
    EXPECT_EQ(cash.Messages.size(), 1u);
    TRecordingParser currency(kNSECurFutPolicy);
    currency.Feed(TBytes(packet.begin(), packet.begin() + 7));
    currency.Feed(TBytes(packet.begin() + 7, packet.end()));
    EXPECT_TRUE(currency.Messages.empty());
    EXPECT_EQ(currency.Stats.RejectBytes, static_cast<int32_t>(packet.size()));

    // A datagram is a whole delivery: a stray one of a few bytes costs nothing of the next,
    // for every member of the family.
    for (const TNSEFamilyPolicy* policy : {&kNSECMPolicy, &kNSEFOPolicy, &kNSECurFutPolicy, &kNCXPolicy}) {
        for (const char* kind : {"UDP", "MCast"}) {
            TRecordingParser p(*policy);
            const TBytes good = Packet(*policy, {{Msg(*policy, 7208, 100), false}});
            p.Feed({1, 2, 3, 4, 5}, kind);
            p.Feed(good, kind);
            EXPECT_EQ(p.Messages.size(), 1u) << policy->Name << " " << kind;
            EXPECT_EQ(p.Queued(), 0) << policy->Name << " " << kind;
            EXPECT_EQ(p.Stats.RejectBytes, 5) << policy->Name << " " << kind;
        }
    }

    // 8 to 47 bytes are dropped; reported only with "Clear Remaining Packet ?" unchecked.
    TRecordingParser quiet(kNSECMPolicy);
    quiet.Feed(TBytes(packet.begin(), packet.begin() + 30));
    EXPECT_TRUE(quiet.Log().empty());
    EXPECT_EQ(quiet.Stats.RejectBytes, 0);
    quiet.CheckBoxClearPkt = false;
    quiet.Feed(TBytes(packet.begin(), packet.begin() + 30));
    EXPECT_EQ(quiet.Log(), std::vector<std::string>{"Removed 30"});
    EXPECT_EQ(quiet.Stats.RejectBytes, 30);
}

TEST_F(ParserNSEBase, OnePacketPerRoundAndTheRestByTheLeftoverRule)
{
    const TBytes one = NSEPacket({{Msg(kNSECMPolicy, 7201, 100), false}});
    const TBytes two = NSEPacket({{Msg(kNSECMPolicy, 7202, 100), false}});
    const TBytes three = NSEPacket({{Msg(kNSECMPolicy, 7203, 100), false}});
    const TBytes delivery = Concat({one, two, three});

    // Checked: one round; the 308 bytes left are dropped silently.
    TRecordingParser checked(kNSECMPolicy);
    checked.Feed(delivery);
    ASSERT_EQ(checked.Messages.size(), 1u);
    EXPECT_TRUE(checked.Log().empty());
    EXPECT_EQ(checked.Stats.PCount, 1);

    // Unchecked: two rounds, the third packet reported and counted.
    TRecordingParser unchecked(kNSECMPolicy);
    unchecked.CheckBoxClearPkt = false;
    unchecked.Feed(delivery);
    ASSERT_EQ(unchecked.Messages.size(), 2u);
    EXPECT_EQ(unchecked.Messages[1].TransCode, 7202);
    EXPECT_EQ(unchecked.Log(), std::vector<std::string>{"Removed " + std::to_string(three.size())});
    EXPECT_EQ(unchecked.Stats.RejectBytes, static_cast<int32_t>(three.size()));

    // More than 512 bytes left: (count mod 512) front bytes go and the rest is parsed again,
    // so a remainder of exactly 512 bytes behind a first packet is parsed in the next pass.
    TRecordingParser realign(kNSECMPolicy);
    const TBytes big = NSEPacket({{Msg(kNSECMPolicy, 7207, 512 - 6 - 48), false}});
    ASSERT_EQ(big.size(), 512u);
    realign.Feed(Concat({one, big, big}));
    ASSERT_EQ(realign.Messages.size(), 2u);
    EXPECT_EQ(realign.Messages[1].TransCode, 7207);
}

TEST_F(ParserNSEBase, CommonStartOfDispatch)
{
    TRecordingParser parser(kNSECMPolicy);
    parser.Throw = 7202;
    std::vector<std::string> posts;
    parser.OnPostText = [&](char exch, const std::string& topic, int32_t number, const std::string& text) {
        posts.push_back(std::string(1, exch) + "|" + topic + "|" + std::to_string(number) + "|" + text);
    };
    parser.Feed(NSEPacket({{NSEMessage(kNSECMPolicy, 4, 7208, -5, {}), false},
                           {NSEMessage(kNSECMPolicy, 4, 7202, 10, {}), false},
                           {NSEMessage(kNSECMPolicy, 4, 7208, 3, {}), false}}));
    EXPECT_EQ(parser.Messages.size(), 3u); // a bad LogTime and a throwing handler stop nothing
    EXPECT_EQ(parser.LatestLogTime, 10);   // never lowered
    // A log time more than a day after the receive time is a damaged header: it stamps nothing.
    const int32_t received = NSELogTime(45000.0);
    for (const auto& [logTime, latest] : {std::pair{received + 2 * 86400, 10}, std::pair{received + 86400, received + 86400},
                                          std::pair{received + 3600, received + 86400}}) {
        parser.Feed(NSEPacket({{NSEMessage(kNSECMPolicy, 4, 7201, logTime, {}), false}}));
        EXPECT_EQ(parser.LatestLogTime, latest) << logTime;
    }
    parser.MemoLogs.Clear1Click();
    posts.clear();
    parser.Feed(NSEPacket({{NSEMessage(kNSECMPolicy, 4, 7208, -5, {}), false}, {NSEMessage(kNSECMPolicy, 4, 7202, 10, {}), false}}));
    EXPECT_EQ(parser.Log(), (std::vector<std::string>{"Parse 7208 Bad LogTime", "7202 Exception boom"}));
    EXPECT_EQ(posts, (std::vector<std::string>{"N|post.nse.Parse|7|7208 Bad LogTime", "N|post.nse.7202|8|Exception boom"}));

    // The F&O and currency lines carry the last TransCode, set after dispatch.
    TRecordingParser fo(kNSEFOPolicy);
    fo.Throw = 7202;
    fo.Feed(NSEPacket({{NSEMessage(kNSEFOPolicy, 2, 7130, 1, {}), false}, {NSEMessage(kNSEFOPolicy, 2, 7202, 1, {}), false}}));
    EXPECT_EQ(fo.Log(), std::vector<std::string>{"7202 Exception boom Last 7130"});
}

TEST_F(ParserNSEBase, LogMemoIsCutAtTwentyLines)
{
    TRecordingParser parser(kNSECMPolicy);
    parser.CheckBoxClearPkt = false;
    for (int i = 0; i < 21; ++i)
        parser.Feed(TBytes(10 + i, 0));
    EXPECT_EQ(parser.MemoLogs.Lines().size(), 21u);
    parser.Feed(TBytes(40, 0));
    EXPECT_EQ(parser.Log(), std::vector<std::string>{"Removed 40"});

    // Panels follow the counters only while "Show" is checked.
    EXPECT_EQ(parser.Panels.PacketNo, 0);
    parser.CheckBoxShow = true;
    parser.Feed(TBytes(3, 0));
    EXPECT_EQ(parser.Panels.PacketNo, 23);
    EXPECT_EQ(parser.Panels.DataSize, 3);
}
