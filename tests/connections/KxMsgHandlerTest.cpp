// The client-side message handler: its cutter over the shared table of streams, the process
// timer, subscribers and the packets it sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connections/KxMsgHandler.h"
#include "foundation/KxUtilsLZO.h"
#include "tests/foundation/KxPacketCutterCases.h"

namespace {

// One recorded OnMessage call, with the body's bytes copied into a string, since the stream
// belongs to the handler and is reused after the callback returns.
struct Got {
    int32_t Source;
    std::string Name;
    char Flag;
    int32_t Size;
    int32_t Value;
    std::string Body;
};

// A fresh handler whose OnMessage appends to Messages. Each test builds its own harness, so the
// cutter's counters start at zero.
struct HandlerHarness {
    TFormMsgHandler H;
    std::vector<Got> Messages;

    HandlerHarness()
    {
        H.OnMessage = [this](int32_t source, const std::string& name, char flag, int32_t size, int32_t value,
                             TMemoryStream& body) {
            Messages.push_back({source, name, flag, size, value, std::string(body.View())});
        };
    }
    // A chunk from the connection, then the process timer, as the loop runs them.
    void Chunk(const std::string& bytes, int32_t source = 9001)
    {
        // The source defaults to 9001, the value the shared cutter cases check for.
        H.DataIn("TCP", source, 0, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        // A dynamic_cast to a reference throws std::bad_cast unless the handler's process timer
        // really is a ManualTimer.
        dynamic_cast<ManualTimer&>(H.TimerProcess()).Fire();
    }
};

} // namespace

// Every shared cutter case is run three ways: the whole stream at once, one byte per chunk, and in
// chunks. The timer fires after each piece, so splits must not change what is delivered.
TEST(MsgHandler, CutterCases)
{
    for (const TCutterCase& c : CutterCases()) {
        for (TCutSplit split : {TCutSplit::Whole, TCutSplit::Bytes, TCutSplit::Chunks}) {
            SCOPED_TRACE(std::string(c.Title) + " split " + std::to_string(static_cast<int>(split)));
            HandlerHarness h;
            ForEachPiece(c.Stream, split, [&](const std::string& piece) { h.Chunk(piece); });
            std::vector<TCutDelivered> got;
            for (const Got& g : h.Messages) {
                EXPECT_EQ(g.Source, 9001);
                got.push_back({g.Name, g.Flag, g.Size, g.Value, g.Body});
            }
            // Compared against the case's expectations for this handler, in delivery order.
            ExpectCut(got, c.Handler);
            // A negative Skipped means the case fixes no count of skipped bytes.
            if (c.Skipped >= 0) {
                EXPECT_EQ(h.H.Cutter().BytesSkipped, c.Skipped);
            }
            // TotalBytes counts every byte fed, however the stream was split.
            EXPECT_EQ(h.H.Cutter().TotalBytes, static_cast<int32_t>(c.Stream.size()));
            // Once the last piece is cut the timer is off again, so no work is left queued.
            EXPECT_FALSE(h.H.TimerProcess().Enabled());
        }
    }
}

TEST(MsgHandler, CutsOnItsTimerOnly)
{
    HandlerHarness h;
    const std::string p = CutterPacket("bcast.ticks.r.1", std::string(48, 't'), 'R', 12);
    // DataIn alone only buffers the bytes and arms the 50 ms process timer; nothing is delivered
    // yet.
    h.H.DataIn("TCP", 9003, 0, reinterpret_cast<const uint8_t*>(p.data()), static_cast<int32_t>(p.size()));
    EXPECT_TRUE(h.Messages.empty()) << "never inside the data event";
    EXPECT_TRUE(h.H.TimerProcess().Enabled());
    EXPECT_EQ(h.H.TimerProcess().Interval(), 50);
    // Firing the timer cuts the buffered packet and disarms the timer.
    dynamic_cast<ManualTimer&>(h.H.TimerProcess()).Fire();
    ASSERT_EQ(h.Messages.size(), 1u);
    EXPECT_EQ(h.Messages[0].Source, 9003);
    EXPECT_FALSE(h.H.TimerProcess().Enabled());

    // The header of an unfinished packet is taken; the next chunk brings the rest.
    h.Chunk(p.substr(0, 30), 9003);
    // InPacket stays set between chunks, so the cutter keeps the header it already read and the
    // second chunk only has to supply the rest.
    EXPECT_TRUE(h.H.Cutter().InPacket);
    h.Chunk(p.substr(30), 9003);
    EXPECT_EQ(h.Messages.size(), 2u);
    EXPECT_FALSE(h.H.TimerProcess().Enabled());
}

TEST(MsgHandler, AnUnfinishedPacketDoesNotOutliveItsLink)
{
    HandlerHarness h;
    const std::string a = CutterPacket("bcast.ticks.r.1", std::string(100, 'a'), 'R', 1);
    const std::string b = CutterPacket("bcast.ticks.c.1", std::string(100, 'b'), 'R', 2);
    // A whole packet and half of the next, then the link drops before the timer ran.
    const std::string firstLink = a + b.substr(0, 60);
    h.H.DataIn("TCP", 9001, 0, reinterpret_cast<const uint8_t*>(firstLink.data()), static_cast<int32_t>(firstLink.size()));
    // EndOfStream still delivers the whole packet a, then drops the 60-byte tail of b, so that
    // tail cannot be glued onto the next link's bytes.
    h.H.EndOfStream();
    ASSERT_EQ(h.Messages.size(), 1u);
    EXPECT_EQ(h.Messages[0].Value, 1);
    // The new link starts with a whole packet, which arrives intact.
    h.Chunk(b);
    ASSERT_EQ(h.Messages.size(), 2u);
    EXPECT_EQ(h.Messages[1].Value, 2);
    // An intact body shows that none of the old link's tail was put in front of it.
    EXPECT_EQ(h.Messages[1].Body, std::string(100, 'b'));
}

TEST(MsgHandler, DamagedBodyIsDroppedAndShown)
{
    HandlerHarness h;
    h.H.CheckBoxShowIn = true;
    // Flag 'L' marks a packed body. This body cannot be unpacked, so it is counted as dropped and
    // never reaches OnMessage.
    h.Chunk(CutterPacket("bcast.ticks.r.5", "not lzo at all", 'L', 7345));
    EXPECT_TRUE(h.Messages.empty());
    EXPECT_EQ(h.H.Cutter().DroppedCount, 1);
    // The panel line begins with the name and the body size of 14 bytes.
    EXPECT_EQ(h.H.PanelMsgName.rfind("bcast.ticks.r.5 14 2048 ", 0), 0u) << h.H.PanelMsgName;
    EXPECT_NE(h.H.MemoFlow.Lines().back().find("Unpack failed"), std::string::npos);

    std::string bad = CutterPacket("x", "body");
    // Replacing the packet's last byte makes it fail the check; the flow line then quotes the
    // name, the body size and the byte that was found.
    bad.back() = '!';
    h.Chunk(bad);
    EXPECT_EQ(h.H.PanelMsgNo, "Bad");
    EXPECT_NE(h.H.MemoFlow.Lines().back().find("In Bad x 4 $ ! "), std::string::npos) << h.H.MemoFlow.Lines().back();
}

TEST(MsgHandler, Subscribers)
{
    HandlerHarness h;
    std::vector<std::string> got;
    // The prefix is trimmed and matched without regard to case, so "  RCast.Curr.ScripL1. "
    // matches "rcast.curr.scripl1.NSE.5".
    EXPECT_TRUE(h.H.AddSubscriber("  RCast.Curr.ScripL1. ", [&](int32_t, const std::string& name, char, int32_t,
                                                                  int32_t, TMemoryStream& body) {
        // Every subscriber gets the body at position 0, even after an earlier subscriber has read
        // it to the end.
        EXPECT_EQ(body.Position(), 0u);
        std::string text(body.Size(), '\0');
        body.Read(text.data(), text.size()); // reads it through; the next one gets it rewound
        got.push_back(name + "=" + text);
    }));
    EXPECT_TRUE(h.H.AddSubscriber("rcast.", [&](int32_t, const std::string& name, char, int32_t, int32_t,
                                                TMemoryStream& body) {
        EXPECT_EQ(body.Position(), 0u);
        got.push_back("all:" + name);
    }));
    h.Chunk(CutterPacket("rcast.curr.scripl1.NSE.5", "s1") + CutterPacket("rcast.pre.scripl1.NSE", "s2") +
            CutterPacket("bcast.ticks.r.2", "t"));
    // For each packet the subscribers run in the order they were added; bcast.ticks.r.2 matches
    // neither prefix.
    EXPECT_EQ(got, (std::vector<std::string>{"rcast.curr.scripl1.NSE.5=s1", "all:rcast.curr.scripl1.NSE.5",
                                             "all:rcast.pre.scripl1.NSE"}));
    EXPECT_EQ(h.Messages.size(), 3u) << "OnMessage gets every packet";

    // Two slots are already taken, so this fills the table up to kMaxSubscribers; the next add is
    // refused and logged.
    for (int i = 2; i < TFormMsgHandler::kMaxSubscribers; ++i)
        EXPECT_TRUE(h.H.AddSubscriber("x.", nullptr));
    EXPECT_FALSE(h.H.AddSubscriber("twenty.first.", nullptr));
    EXPECT_NE(h.H.MemoFlow.Lines().back().find("twenty.first. refused"), std::string::npos);
}

TEST(MsgHandler, SendsPacketsThroughItsSendTarget)
{
    TFormMsgHandler h;
    bool sent = true;
    // With no OnSend set, the send reports failure through sent.
    h.SendText("protocol.subscribe.add.", "bcast.ticks.", 7345, sent);
    EXPECT_FALSE(sent) << "no send target";

    std::string wire;
    h.OnSend = [&](int32_t connection, const void* data, int32_t length, bool& ok) {
        EXPECT_EQ(connection, 0);
        wire.assign(static_cast<const char*>(data), static_cast<size_t>(length));
        ok = true;
    };
    h.CheckBoxShowOut = true;
    // SendText writes a packet with flag 'R' and the given value; 12 in the flow line is the
    // length of "bcast.ticks.".
    h.SendText("protocol.subscribe.add.", "bcast.ticks.", 7345, sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(wire, CutterPacket("protocol.subscribe.add.", "bcast.ticks.", 'R', 7345));
    EXPECT_NE(h.MemoFlow.Lines().back().find("7345 protocol.subscribe.add. R 12"), std::string::npos);
}
