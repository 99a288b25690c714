// Client requests: subscriptions and their starting numbers, the address and version
// replies, scrip selections with snapshots, trade histories, logins, the allowed-address
// rule for requests that change data, and bodies too short for their request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

#include "foundation/KxDataPacket.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsSystem.h"
#include "tests/console/KxServerFixture.h"

namespace {

class RequestsTest : public ServerFixture {
protected:
    // Starts the server, then stores ten trades for scrips 1001 to 1010, one each at TickAt(0) to
    // TickAt(9) with prices 100 to 109 and quantities 10 to 19, and runs one Tick after storing
    // them.
    void StartWithTrades()
    {
        Start();
        std::vector<TTick2> trades;
        for (int i = 0; i < 10; ++i)
            trades.push_back(Trade(1001 + i, TickAt(i), 100.0f + static_cast<float>(i), 10 + i));
        Store(trades);
        Tick();
    }
    // A body of "vovodero.client.info.": the strings at 0, 92, 124, 412 and 428, the login
    // number at 818.
    static std::string ClientInfo(const std::string& id, int32_t loginNo)
    {
        // Zero-filled, so every byte that put and the login copy do not write reads as zero; the
        // login number's four bytes end at 822, inside the 826.
        std::string body(826, '\0');
        // Writes the text's length as one byte at `at`, then the text from at + 1: "ws-1" at 412
        // fills 412 with 4 and 413 to 416 with the letters.
        auto put = [&](size_t at, const std::string& s) {
            body[at] = static_cast<char>(s.size());
            body.replace(at + 1, s.size(), s);
        };
        put(0, "Desk One");
        put(92, "10.0.0.9");
        put(124, id);
        put(412, "ws-1");
        put(428, "trader");
        // Copied in host byte order, as the server reads it back from 818.
        std::memcpy(body.data() + 818, &loginNo, 4);
        return body;
    }
    // Packets of about `bytes` in all that wait for the slot, its socket taking nothing.
    void Backlog(int slot, size_t bytes)
    {
        // With no room, the socket takes nothing, so every packet sent below stays queued in the
        // slot's buffer.
        Listener->At(slot).Kernel.Room = 0;
        TMsgPacket writer;
        TMemoryStream packet;
        // Splits the total into bodies of at most 100,000 bytes: 250,000 goes as 100,000, 100,000
        // and 50,000.
        for (size_t done = 0; done < bytes; done += 100'000) {
            const std::string body(std::min<size_t>(100'000, bytes - done), 'b');
            writer.WritePacket(kFlagRaw, "backlog.", body.data(), static_cast<int32_t>(body.size()), packet, 0);
            Tcp().SendStream(slot, packet);
        }
    }
    // The socket takes everything again, and the slot's buffer goes out.
    void Drain(int slot)
    {
        // Restores full room first, so FlushClient can push out everything Backlog queued.
        Listener->At(slot).Kernel.Room = FakeSendRoom::kUnlimited;
        Tcp().FlushClient(slot);
    }
    bool MemoHas(const std::string& text) const
    {
        for (const std::string& line : Main->FrameMemo.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// One starting-number case: request and expectation are given as offsets from the store's first
// entry or the broadcast number, because those values are known only after the server starts.
struct StartCase {
    const char* What;
    int32_t Value;        // the request's value, or relative to the first entry / broadcast number
    // Neither flag set means Value is sent as it stands, as with 0, -2 and -100.
    bool FromFirst, FromBroadcast;
    int32_t Expected;     // relative to the first entry (FromFirst) or the broadcast number
    bool ExpectedFromFirst;
};

} // namespace

TEST_F(RequestsTest, TheStartOfASubscriptionIsKeptInsideTheStore)
{
    StartWithTrades();
    // Read once before the loop; each case subscribes on a fresh connection, so no case's start
    // affects the next.
    const int32_t first = Mem->FirstSeqNo(), broadcast = Main->BroadcastSeqNo;
    // Traced: "inside the store" sends first+1 and expects first+1; "beyond the broadcast" sends
    // broadcast+100 and expects broadcast; "negative" sends -2 and expects broadcast-3; zero and
    // -100 both expect first-1.
    const StartCase cases[] = {
        {"zero: from the first entry", 0, false, false, -1, true},
        {"inside the store", 1, true, false, 1, true},
        {"beyond the broadcast", 100, false, true, 0, false},
        {"negative: about the last records", -2, false, false, -3, false},
        {"far back", -100, false, false, -1, true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int slot = Connect();
        // Turns the case's relative Value into the number actually sent, by the base its flags
        // pick.
        const int32_t value = c.Value + (c.FromFirst ? first : c.FromBroadcast ? broadcast : 0);
        Subscribe(slot, value);
        // Each case must also leave exactly one subscription name, so the start is checked
        // together with the list.
        EXPECT_EQ(Conn(slot).LastSeqNo, c.Expected + (c.ExpectedFromFirst ? first : broadcast));
        EXPECT_EQ(Conn(slot).Subscriptions, std::vector<std::string>{"bcast.ticks."});
    }
}

TEST_F(RequestsTest, WithAnEmptyDayTableEveryClientStartsAtTheBroadcast)
{
    Start();
    const int slot = Connect();
    // Turned on before subscribing, so the change of start is written to MemoFlow, whose last line
    // the check below reads.
    Main->MsgServer1().CheckBoxShowIn = true;
    Subscribe(slot, 12345);
    EXPECT_EQ(Conn(slot).LastSeqNo, Main->BroadcastSeqNo);
    const auto& flow = Main->MsgServer1().MemoFlow.Lines();
    ASSERT_FALSE(flow.empty());
    EXPECT_NE(flow.back().find("Changed to " + std::to_string(Main->BroadcastSeqNo)), std::string::npos);
}

TEST_F(RequestsTest, SegmentSubscriptionsNameTheSegmentOrAreIgnoredWhole)
{
    Start();
    const int slot = Connect();
    // A recognisable start is set beforehand so the check can tell that the malformed requests
    // left it untouched.
    Conn(slot).LastSeqNo = 77;
    // Each of these three forms is ignored whole: no name is stored and the start does not move.
    for (const char* bad : {"rcast.curr.scripl1.500001|99", "rcast.curr.scripl1.500001", "rcast.curr.scripl1.5|x"})
        RequestText(slot, "protocol.subscribe.add.", bad, 0);
    EXPECT_TRUE(Conn(slot).Subscriptions.empty());
    EXPECT_EQ(Conn(slot).LastSeqNo, 77) << "an ignored request leaves the start alone";

    // The accepted segment form is stored rewritten, "500001|17" becoming "500001NSE.17", while
    // the pre form is kept as sent and an unknown prefix is not stored.
    RequestText(slot, "protocol.subscribe.add.", "rcast.curr.scripl1.500001|17", 0);
    RequestText(slot, "protocol.subscribe.add.", "rcast.pre.scripl1.7", 0);
    RequestText(slot, "protocol.subscribe.add.", "something.else.", 0);
    EXPECT_EQ(Conn(slot).Subscriptions,
              (std::vector<std::string>{"rcast.curr.scripl1.500001NSE.17", "rcast.pre.scripl1.7"}));
}

// A client cannot grow its subscription list without end: a name held already adds nothing,
// and past the limit names are refused with a line; the start is set all the same.
TEST_F(RequestsTest, TheSubscriptionListIsBounded)
{
    StartWithTrades();
    const int slot = Connect();
    // Subscribing twice to the same name must leave a single entry.
    Subscribe(slot, 0);
    Subscribe(slot, 0);
    EXPECT_EQ(Conn(slot).Subscriptions, std::vector<std::string>{"bcast.ticks."});
    // Adds kMaxSubscriptions new names on top of the one held, so the list fills at x(kMax-1) and
    // the last is refused; the memo text checked below assumes a limit of 64.
    for (size_t i = 1; i <= TFormVOVoderoMain::kMaxSubscriptions; ++i)
        RequestText(slot, "protocol.subscribe.add.", "bcast.ticks.x" + std::to_string(i), 0);
    EXPECT_EQ(Conn(slot).Subscriptions.size(), TFormVOVoderoMain::kMaxSubscriptions);
    EXPECT_EQ(Conn(slot).Subscriptions.back(),
              "bcast.ticks.x" + std::to_string(TFormVOVoderoMain::kMaxSubscriptions - 1));
    EXPECT_TRUE(MemoHas("more than 64 subscriptions; bcast.ticks.x64 ignored"));
    // A subscribe whose name is already held still moves the connection's start.
    Subscribe(slot, Main->BroadcastSeqNo - 1);
    EXPECT_EQ(Conn(slot).LastSeqNo, Main->BroadcastSeqNo - 1);
}

TEST_F(RequestsTest, AddressAndVersionAreAnswered)
{
    Start();
    // The peer address given here is what the ConnectionID reply returns, while the address
    // request only renames the slot.
    const int slot = Connect("127.0.0.1");
    RequestText(slot, "protocol.address.", "desk-7", 41);
    // Spaces around the number are accepted; "twelve" and the unknown protocol.other. get no
    // reply, so exactly two packets come back.
    RequestText(slot, "protocol.server.request.VersionNo", " 12 ", 42);
    RequestText(slot, "protocol.server.request.VersionNo", "twelve", 43);
    RequestText(slot, "protocol.other.", "x", 44);
    EXPECT_EQ(Tcp().Slot(slot).Address, "desk-7");
    const auto got = Received(slot);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Name, "protocol.address.ConnectionID");
    EXPECT_EQ(std::string(got[0].Body.begin(), got[0].Body.end()), "127.0.0.1");
    EXPECT_EQ(got[0].Value, 41);
    EXPECT_EQ(got[1].Name, "protocol.server.reply.VersionNo");
    // The reply body holds the number in four bytes, then a length byte at 4 and the version text
    // from 5; the test reads only the version's length of it.
    ASSERT_EQ(got[1].Body.size(), 25u);
    int32_t number;
    std::memcpy(&number, got[1].Body.data(), 4);
    EXPECT_EQ(number, 12);
    const std::string version = GetExeFileVersion(false);
    EXPECT_EQ(got[1].Body[4], version.size());
    EXPECT_EQ(std::string(got[1].Body.begin() + 5, got[1].Body.begin() + 5 + version.size()), version);
}

TEST_F(RequestsTest, ClientTextsReachTheLogsHarmlessAndLimitedInRate)
{
    Start();
    const int slot = Connect();
    const std::string forged = "desk\r\n10:00:00:000 | forged, \"x\"";
    RequestText(slot, "client.info.", forged, 1);
    RequestText(slot, "protocol.address.", forged, 2);
    // The forged text as stored: CR and LF each become a space, the comma a semicolon and the
    // double quotes single quotes, so it can neither start a log line nor split a CSV column.
    const std::string safe = "desk  10:00:00:000 | forged; 'x'";
    EXPECT_EQ(Tcp().Slot(slot).Address, safe);
    EXPECT_TRUE(MemoHas("| " + safe));
    // Every row of the connection log keeps its columns.
    std::ifstream csv(Tcp().RTLog.EditFileName);
    std::string row;
    int rows = 0;
    while (std::getline(csv, row)) {
        // Fourteen commas means every row keeps fifteen columns, even with the forged text in it.
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), 14) << row;
        ++rows;
    }
    EXPECT_GE(rows, 3) << "header, connected, client info";

    // A client sending its texts again and again fills no more than its share of the log.
    const size_t before = Main->FrameMemo.Lines().size();
    for (int i = 0; i < 20; ++i)
        RequestText(slot, "client.info.", "again", 3);
    // Twenty repeats are more than the minute's remaining allowance, so the count is the allowance
    // less the two lines used above, plus one notice.
    EXPECT_EQ(Main->FrameMemo.Lines().size() - before, TFormVOVoderoMain::kTextLinesPerMinute - 2 + 1u)
        << "the rest of the minute's (two went to the first texts), and one line saying so";
    // Moving the fake clock a full minute restores the allowance, so the next text is logged
    // again.
    Clock.Advance(60'000);
    RequestText(slot, "client.info.", "a minute later", 4);
    EXPECT_TRUE(MemoHas("| a minute later"));
}

TEST_F(RequestsTest, ASelectedScripGetsOneSnapshot)
{
    StartWithTrades();
    const int slot = Connect();
    const int32_t scrip = 1002;
    Request(slot, "vovodero.select.scrip.", &scrip, 4, 9);
    // The same scrip asked for twice yields one snapshot; the second request adds nothing.
    Request(slot, "vovodero.select.scrip.", &scrip, 4, 9);
    auto got = Received(slot);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "bcast.ticks.s.");
    EXPECT_EQ(got[0].Value, 9);
    ASSERT_EQ(Ticks(got).size(), 1u);
    EXPECT_EQ(+Ticks(got)[0].ScripNo, 1002);
    EXPECT_TRUE(Mem->BOScrips.Contains(1002));

    // 1002 is already selected and 4242 has no trades, so only 1001 sends a record, yet all three
    // end up counted as the client's scrips.
    const int32_t list[] = {1002, 1001, 4242};
    Request(slot, "vovodero.select.list.", list, sizeof list, 10);
    got = Received(slot);
    ASSERT_EQ(got.size(), 1u) << "only the new scrips' records";
    ASSERT_EQ(Ticks(got).size(), 1u);
    EXPECT_EQ(+Ticks(got)[0].ScripNo, 1001);
    EXPECT_EQ(Main->Client(slot).Scrips.Count(), 3);
    EXPECT_TRUE(Mem->BOScrips.Contains(4242));
}

TEST_F(RequestsTest, SnapshotsObeyTheSendLimit)
{
    StartWithTrades();
    const int slot = Connect();
    // Filling the buffer to kOutBufferLimit makes both selections below exceed the send limit.
    Backlog(slot, TFormVOVoderoMain::kOutBufferLimit);
    const int32_t scrip = 1002;
    const int32_t list[] = {1003, 1004};
    Request(slot, "vovodero.select.scrip.", &scrip, 4, 9);
    Request(slot, "vovodero.select.list.", list, sizeof list, 10);
    EXPECT_EQ(Main->Client(slot).Scrips.Count(), 0) << "refused whole: the client asks again";
    EXPECT_TRUE(MemoHas("vovodero.select.scrip. refused"));
    EXPECT_TRUE(MemoHas("vovodero.select.list. refused"));
    Drain(slot);
    // Discards the backlog packets, so the next Received sees only the snapshots.
    Received(slot);

    Request(slot, "vovodero.select.scrip.", &scrip, 4, 9);
    Request(slot, "vovodero.select.list.", list, sizeof list, 10);
    // One record for 1002 and one each for 1003 and 1004.
    EXPECT_EQ(Ticks(Received(slot)).size(), 3u);
}

TEST_F(RequestsTest, ATradeHistoryBeyondTheSendLimitIsCutAndGoesOnFromItsLastQuantity)
{
    Start();
    // A long day of one scrip, in records that pack poorly.
    constexpr uint32_t kTrades = 60'000;
    std::mt19937 rng(5);
    TTradeTable& table = Builder->TradeTable;
    uint32_t qty = 0;
    for (uint32_t i = 0; i < kTrades; ++i) {
        // Quantities grow by 1 to 1000 per trade, so each is unique and increasing and can serve
        // as the resume point, while random times and prices keep the records from packing well.
        qty += 1 + rng() % 1000;
        table.AppendTrade('N', 1001, TickAt(static_cast<int32_t>(rng() % 20000)), 'T', qty,
                          static_cast<int32_t>(rng() % 10'000'000), ' ', 0);
    }
    const int slot = Connect();
    // Leaves only 100,000 bytes below the limit, far less than the whole history, so the reply has
    // to be cut.
    Backlog(slot, TFormVOVoderoMain::kOutBufferLimit - 100'000);
    // Scrip at 0 and the starting quantity at 4; zero there asks from the first trade.
    uint8_t request[14] = {};
    const int32_t scrip = 1001;
    std::memcpy(request, &scrip, 4);
    Request(slot, "ticks.req.scrip.trades.", request, sizeof request, 5);
    // The cut reply must keep the queued bytes within kMaxPending and leave the connection open.
    EXPECT_LE(Tcp().Slot(slot).Waiting(), TFormTCPServer::kMaxPending);
    EXPECT_TRUE(Tcp().Slot(slot).Connected);
    EXPECT_TRUE(MemoHas("ticks.reply.scrip.trades.1001 cut after"));

    // The client asks again from the last quantity it got, until it has the whole day.
    std::vector<uint32_t> got;
    for (int round = 0; round < 10; ++round) {
        Drain(slot);
        size_t records = 0;
        for (const TClientPacket& p : Received(slot)) {
            if (p.Name != "ticks.reply.scrip.trades.1001")
                continue;
            // Records are 13 bytes with the quantity at offset 8; the loop condition skips the
            // trailing type byte.
            for (size_t at = 0; at + 13 <= p.Body.size(); at += 13, ++records) {
                uint32_t q;
                std::memcpy(&q, p.Body.data() + at + 8, 4);
                // Keeping only quantities above the last one kept means a reply that restarts at
                // that quantity adds no duplicate.
                if (got.empty() || q > got.back())
                    got.push_back(q);
            }
        }
        // Stops when a round brings nothing, so a server that stops replying ends the loop instead
        // of running all ten rounds.
        if (records == 0 || got.size() == kTrades)
            break;
        const int32_t from = static_cast<int32_t>(got.back());
        std::memcpy(request + 4, &from, 4);
        Backlog(slot, TFormVOVoderoMain::kOutBufferLimit - 100'000);
        Request(slot, "ticks.req.scrip.trades.", request, sizeof request, 5);
    }
    EXPECT_EQ(got.size(), kTrades);
    EXPECT_EQ(got.back(), qty);
}

TEST_F(RequestsTest, ATradeHistoryComesBackAsRecordsAndItsTypeByte)
{
    Start();
    std::vector<TTick2> trades;
    for (int i = 0; i < 20; ++i)
        trades.push_back(Trade(1001, TickAt(i), 100.0f + static_cast<float>(i) / 4, 100 * (i + 1)));
    Store(trades);
    const int slot = Connect();
    uint8_t request[14] = {};
    const int32_t scrip = 1001, fromQty = 1500;
    std::memcpy(request, &scrip, 4);
    std::memcpy(request + 4, &fromQty, 4);
    Request(slot, "ticks.req.scrip.trades.", request, sizeof request, 5);
    auto got = Received(slot);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "ticks.reply.scrip.trades.1001");
    EXPECT_EQ(got[0].Value, 5);
    // Quantities run 100, 200 up to 2000, so from 1,500 on there are six trades, 1500 to 2000,
    // plus one type byte.
    ASSERT_EQ(got[0].Body.size(), 6 * 13 + 1u) << "the trades from 1,500 on";
    EXPECT_EQ(got[0].Body.back(), 'M');
    for (int i = 0; i < 6; ++i) {
        uint32_t qty;
        float rate;
        std::memcpy(&rate, got[0].Body.data() + i * 13 + 4, 4);
        std::memcpy(&qty, got[0].Body.data() + i * 13 + 8, 4);
        EXPECT_EQ(qty, 1500u + 100u * static_cast<uint32_t>(i));
        // Trade i here is the day's trade 14+i, so the first rate is 100 + 14/4 = 103.5.
        EXPECT_FLOAT_EQ(rate, 100.0f + static_cast<float>(14 + i) / 4);
    }
    EXPECT_EQ(Main->LabelSTCount, "1");

    // Nothing for a scrip without trades, and nothing while the buffer is full.
    const int32_t none = 4242;
    std::memcpy(request, &none, 4);
    Request(slot, "ticks.req.scrip.trades.", request, sizeof request, 6);
    std::memcpy(request, &scrip, 4);
    // With the buffer held at its limit, the request below is refused: the queue stays at kFilled
    // and the count stays at 1.
    HoldAtLimit(slot);
    Request(slot, "ticks.req.scrip.tradesWithOI.", request, sizeof request, 7);
    EXPECT_EQ(Tcp().Slot(slot).Waiting(), kFilled);
    EXPECT_EQ(Main->LabelSTCount, "1");
}

TEST_F(RequestsTest, ASecondClientWithTheSameLoginDisplacesTheFirst)
{
    Start();
    const int first = Connect(), second = Connect(), again = Connect();
    Subscribe(first, 0);
    Subscribe(second, 0);
    const std::string one = ClientInfo("alpha", 7), two = ClientInfo("beta", 7);
    RequestText(first, "vovodero.client.info.", one, 0);
    EXPECT_TRUE(MemoHas("User Login : trader : alpha , 10.0.0.9"));
    EXPECT_EQ(Conn(first).LoginNo, 7);
    RequestText(second, "vovodero.client.info.", two, 0);

    const auto toFirst = Received(first), toSecond = Received(second);
    ASSERT_EQ(toFirst.size(), 1u);
    ASSERT_EQ(toSecond.size(), 1u);
    for (const auto* p : {&toFirst[0], &toSecond[0]}) {
        EXPECT_EQ(p->Name, "bcast.ticks.login.reply.");
        ASSERT_EQ(p->Body.size(), 370u);
    }
    // Each gets its own record first; the displaced one is marked 1, the newcomer 0.
    auto id = [](const std::vector<uint8_t>& b, size_t at) {
        // Reads a record's identifier: its length byte at 71 and the text from 72, relative to the
        // record's start.
        return std::string(b.begin() + at + 72, b.begin() + at + 72 + b[at + 71]);
    };
    EXPECT_EQ(id(toFirst[0].Body, 0), "alpha");
    EXPECT_EQ(id(toFirst[0].Body, 185), "beta");
    EXPECT_EQ(toFirst[0].Body[184], 1);
    EXPECT_EQ(id(toSecond[0].Body, 0), "beta");
    EXPECT_EQ(toSecond[0].Body[184], 0);
    // The displaced connection loses its login number and its subscriptions.
    EXPECT_EQ(Conn(first).LoginNo, 0);
    EXPECT_TRUE(Conn(first).Subscriptions.empty()) << "no more of the tick stream for the displaced one";
    EXPECT_EQ(Conn(second).LoginNo, 7);

    // The same client coming back on another connection is not a duplicate.
    RequestText(again, "vovodero.client.info.", ClientInfo("beta", 7), 0);
    EXPECT_TRUE(Received(again).empty());
    EXPECT_TRUE(Received(second).empty());
    EXPECT_EQ(Conn(again).LoginNo, 7);
}

TEST_F(RequestsTest, ALoginLeftOnAClosedConnectionDisplacesNobody)
{
    Start();
    const int gone = Connect();
    RequestText(gone, "vovodero.client.info.", ClientInfo("alpha", 9), 0);
    Listener->PeerCloses(gone);
    // Closing the connection frees the login, so FindLoginConnection finds no slot and returns 0.
    EXPECT_EQ(Main->FindLoginConnection(9), 0);
    const int fresh = Connect("127.0.0.2");
    RequestText(fresh, "vovodero.client.info.", ClientInfo("beta", 9), 0);
    EXPECT_TRUE(Received(fresh).empty());
    EXPECT_EQ(Conn(fresh).LoginNo, 9);
}

TEST_F(RequestsTest, OnlyAllowedAddressesChangeData)
{
    StartWithTrades();
    const int outsider = Connect("10.1.2.3");
    const int32_t before = Mem->CurrentSeqNo;
    const TTick2 tick = Trade(1001, TickAt(5), 150.0f, 500);
    // Two rounds of two data-changing requests from a connection whose address is not on the
    // allowed list.
    for (int i = 0; i < 2; ++i) {
        Request(outsider, "bcast.ticks.x.", &tick, sizeof tick, 0);
        Request(outsider, "bcast.del.ticks.", &tick, sizeof tick, 0);
    }
    EXPECT_EQ(Mem->CurrentSeqNo, before);
    EXPECT_TRUE(Received(outsider).empty()) << "not even the echo of a deletion";
    int lines = 0;
    for (const std::string& line : Main->FrameMemo.Lines())
        lines += line.find("10.1.2.3 is not on the allowed list") != std::string::npos;
    // Four refused requests yield a single memo line for the connection.
    EXPECT_EQ(lines, 1) << "one line per connection";

    const int insider = Connect("127.0.0.1");
    // From an allowed address one stored tick moves CurrentSeqNo by exactly one.
    Request(insider, "scast.ticks.x.", &tick, sizeof tick, 0);
    EXPECT_EQ(Mem->CurrentSeqNo, before + 1);
}

TEST_F(RequestsTest, ABurstFromAClientIsBroadcastAtOnce)
{
    Start();
    const int listener = Connect(), feeder = Connect();
    Subscribe(listener, 0);
    std::vector<TTick2> burst;
    for (int i = 0; i < 301; ++i)
        burst.push_back(Trade(5000 + i, TickAt(i), 10.0f, 1 + i));
    // A body this large is numbered and sent to subscribers during the request itself.
    Request(feeder, "bcast.ticks.feed.", burst.data(), burst.size() * sizeof(TTick2), 0);
    EXPECT_EQ(Ticks(Received(listener)).size(), 301u) << "without waiting for the timer";
    // A smaller body from the same burst is held until the timer runs, so nothing reaches the
    // listener yet.
    Request(feeder, "bcast.ticks.feed.", burst.data(), 24 * 10, 0);
    EXPECT_TRUE(Received(listener).empty()) << "a small batch waits for the timer";
}

TEST_F(RequestsTest, BodiesTooShortForTheirRequestAreDropped)
{
    StartWithTrades();
    const int slot = Connect();
    const std::string shortBody(3, '\1');
    // Three bytes is too short for each of these requests, and each is dropped without a reply.
    for (const char* name : {"vovodero.bcast.", "vovodero.select.scrip.", "ticks.req.scrip.trades.",
                             "vovodero.client.login.", "vovodero.client.info."})
        RequestText(slot, name, shortBody, 0);
    EXPECT_TRUE(Received(slot).empty());
    EXPECT_EQ(Main->Client(slot).Scrips.Count(), 0);
    // Only the client-info request writes a line, naming its length.
    EXPECT_TRUE(MemoHas("vovodero.client.info. with 3 bytes ignored"));
    // The connection goes on working.
    RequestText(slot, "protocol.address.", "still here", 1);
    EXPECT_EQ(Received(slot).size(), 1u);
}
