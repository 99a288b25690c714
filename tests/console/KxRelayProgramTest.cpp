// Two servers as programs on loopback, both making synthetic open, high and low trades: B
// receives from A on receiver 1 while A's feed plays. B's clients end with A's final state,
// with nothing missing and nothing twice, also when B's link is cut mid-stream and when A is
// restarted; B's live client gets A's built trades and each scrip's last trade, nothing
// twice; B's OHLC rows end as A's when B starts late and when a cut hides A's new high; and
// B passes summaries from the server it receives from on only to the clients subscribed to
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "store/KxOHLTableCBv5.h"
#include "tests/console/KxRelayPrograms.h"
#include "tests/console/KxServerFixture.h"

namespace {

// A trade as a client tells it apart: scrip, total quantity, price and flag.
using TTradeKey = std::tuple<int32_t, uint32_t, float, char>;

std::map<TTradeKey, int> TradeCounts(const TRelayClient& c)
{
    std::map<TTradeKey, int> counts;
    for (const TTick2& t : c.TradeRecords)
        ++counts[{+t.ScripNo, Tick2Get<uint32_t>(t, T2::TTotalQty), Tick2Single(t, T2::TPrice), static_cast<char>(t.Flag)}];
    return counts;
}

// A server's OHLC rows as its clients and exports see them: open, high, low, last and total
// by scrip. Read once it has stopped, since it holds the table alone while it runs.
using TOHLCView = std::map<int32_t, std::tuple<int64_t, int64_t, int64_t, int64_t, uint32_t>>;

TOHLCView OHLCRows(const TTestFolder& volume)
{
    TOHLCTable table;
    table.SetPath(volume / ("VarnholtSoftware/Data/ServerData/" + FormatDateTime("yymmdd", Now()) + "/"));
    table.AccessMode = kXbAccessExclusive;
    TOHLCView rows;
    if (table.Open() != 0) {
        ADD_FAILURE() << table.OpenError;
        return rows;
    }
    TOHLCRowRecord r;
    for (int32_t recNo = 1; table.ReadRowByRecNo(recNo, r); ++recNo) // copies: the record is packed
        rows[+r.Scrip] = {+r.OpenRate, +r.HighRate, +r.LowRate, +r.LastRate, +r.TotalQty};
    return rows;
}

TSimConfig Session()
{
    TSimConfig config;
    config.Tokens = 30;
    config.Rounds = 20;
    return config;
}

class RelayProgramTest : public ::testing::Test {
protected:
    // B reaches A through a proxy, which the test may cut.
    RelayProgramTest() : P(Session(), true) {}

    // Both servers up, a live client on each, and B subscribed at A.
    void StartBoth()
    {
        std::string error;
        ASSERT_TRUE(P.StartAndWait(P.A, P.PortA, error)) << error << P.A.Log();
        ASSERT_TRUE(P.StartAndWait(P.B, P.PortB, error)) << error << P.B.Log();
        LiveA = P.AddClient(P.PortA, error);
        ASSERT_TRUE(LiveA) << error;
        LiveB = P.AddClient(P.PortB, error);
        ASSERT_TRUE(LiveB) << error;
        ASSERT_TRUE(P.PumpUntil([&] { return P.Proxy->BytesUp() > 0; }, 10'000)) << "B subscribes";
        P.Pump(100);
    }
    // A's and B's stores as clients that subscribe from the start see them, once both have
    // settled: B's equal to A's.
    void ExpectSameFinalState()
    {
        std::string error;
        TRelayClient* fromA = P.AddClient(P.PortA, error);
        ASSERT_TRUE(fromA) << error;
        P.PumpUntil([&] { return !fromA->State.empty(); }, 5000);
        TRelayClient* fromB = nullptr;
        // B may still be catching up on what A sent last: ask again until it has all.
        const bool same = P.PumpUntil(
            [&] {
                if (!fromB || fromB->State.size() >= fromA->State.size()) {
                    if (fromB && SameState(fromA->State, fromB->State))
                        return true;
                    fromB = P.AddClient(P.PortB, error);
                    P.Pump(300);
                }
                return false;
            },
            20'000);
        ASSERT_TRUE(fromB);
        EXPECT_TRUE(same) << "A " << fromA->State.size() << " keys, B " << fromB->State.size() << ": "
                          << StateDifference(fromA->State, fromB->State) << "\n"
                          << P.B.Log().substr(0, 4000);
        EXPECT_GT(fromA->State.size(), 30u);
        EXPECT_TRUE(SameState(LiveB->State, fromA->State))
            << "B's live client: " << StateDifference(LiveB->State, fromA->State);
    }
    // Each trade is in B's trade table, as B's clients read a scrip's trade history.
    void ExpectTradesAtB(const std::vector<std::pair<int32_t, uint32_t>>& trades)
    {
        std::set<int32_t> scrips;
        for (const auto& t : trades)
            scrips.insert(t.first);
        ASSERT_FALSE(scrips.empty());
        std::string error;
        TRelayClient* history = P.AddClient(P.PortB, error);
        ASSERT_TRUE(history) << error;
        auto missing = [&] {
            size_t n = 0;
            for (const auto& t : trades)
                n += history->History.count(t) == 0;
            return n;
        };
        // B may still be storing what A sent last: ask again until all are there.
        const bool all = P.PumpUntil(
            [&] {
                if (missing() == 0)
                    return true;
                history->History.clear();
                history->HistoryReplies = 0;
                for (int32_t scrip : scrips)
                    history->Client.RequestTrades(scrip, 0, false, 0);
                P.PumpUntil([&] { return history->HistoryReplies >= static_cast<int>(scrips.size()); }, 1000);
                return missing() == 0;
            },
            10'000);
        EXPECT_TRUE(all) << missing() << " of " << trades.size() << " trades missing at B";
    }
    // Nothing reached B's live client twice and nothing older came after newer: its values
    // rose, but for a broadcast of the builder's trades alone, which may keep the number; and
    // each scrip's trades from the exchange went on from the last (a larger total quantity,
    // or at the same quantity, as an index moves, another price). The built trades lie below
    // the day's quantity by design.
    void ExpectNoDuplicate()
    {
        for (size_t i = 1; i < LiveB->Values.size(); ++i) {
            if (LiveB->BuiltOnly[i])
                EXPECT_GE(LiveB->Values[i], LiveB->Values[i - 1]) << i;
            else
                EXPECT_GT(LiveB->Values[i], LiveB->Values[i - 1]) << i;
        }
        for (const auto& [trade, count] : TradeCounts(*LiveB))
            EXPECT_EQ(count, 1) << std::get<0>(trade) << " " << std::get<1>(trade) << " " << std::get<3>(trade);
        std::map<int32_t, TTick2> last;
        for (const TTick2& t : LiveB->TradeRecords) {
            if (BuiltTrade(static_cast<char>(t.Flag)))
                continue;
            const int32_t scrip = t.ScripNo; // a copy: the record is packed
            const auto previous = last.find(scrip);
            if (previous != last.end()) {
                const uint32_t before = Tick2Get<uint32_t>(previous->second, T2::TTotalQty);
                const uint32_t now = Tick2Get<uint32_t>(t, T2::TTotalQty);
                EXPECT_TRUE(now > before ||
                            (now == before && Tick2Single(t, T2::TPrice) != Tick2Single(previous->second, T2::TPrice)))
                    << Tick2ToText(previous->second) << " then " << Tick2ToText(t);
            }
            last[scrip] = t;
        }
    }

    TRelayPrograms P;
    TRelayClient* LiveA = nullptr;
    TRelayClient* LiveB = nullptr;
};

} // namespace

TEST_F(RelayProgramTest, BEndsWithAsStateAfterItsLinkIsCutMidStream)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    const size_t n = P.Scenario.Packets().size();
    P.Play(0, n / 3, 5);
    // While B is cut off, A goes on; B reconnects by itself and resumes where it stopped.
    P.Proxy->Cut();
    P.Play(n / 3, 2 * n / 3, 5);
    // Its reconnection tick comes every 6 s; a loaded machine may miss the first.
    ASSERT_TRUE(P.PumpUntil([&] { return P.Proxy->Joined() == 2; }, 20'000)) << "B reconnects";
    P.Play(2 * n / 3, n, 5);
    ASSERT_NO_FATAL_FAILURE(ExpectSameFinalState());
    ExpectNoDuplicate();
}

TEST_F(RelayProgramTest, BEndsWithAsStateAcrossARestartOfA)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    const size_t n = P.Scenario.Packets().size();
    P.Play(0, n / 2, 5);
    // Nothing was lost on the way: every trade A broadcast is in B's trade table (B's own
    // broadcast, like A's, sends only the latest trade of a scrip it numbered meanwhile).
    ASSERT_NO_FATAL_FAILURE(ExpectTradesAtB(LiveA->Trades));

    EXPECT_EQ(P.A.Stop(), 0);
    std::string error;
    ASSERT_TRUE(P.StartAndWait(P.A, P.PortA, error)) << error;
    P.Play(n / 2, n, 5);
    ASSERT_NO_FATAL_FAILURE(ExpectSameFinalState());
    ExpectNoDuplicate();
}

TEST_F(RelayProgramTest, BsLiveClientGetsAsTradesEachOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    // A scrip trades once a round; a round is played over more than two broadcasts, so a
    // broadcast seldom holds two trades of one scrip and each client gets nearly all of them.
    const size_t n = P.Scenario.Packets().size();
    const size_t perRound = n / static_cast<size_t>(Session().Rounds) + 1;
    P.Play(0, n / 3, static_cast<int>(500 / perRound) + 1);

    // What B's live client must hold: every trade A built (B sends them on as they come) and
    // each scrip's last trade from the exchange. A loaded machine may let two of a scrip's
    // trades reach B between two of its broadcasts, which send the latest alone, as A's do.
    const auto lastOf = [](const TRelayClient& c) {
        std::map<int32_t, TTradeKey> last;
        for (const auto& [trade, count] : TradeCounts(c))
            if (!BuiltTrade(std::get<3>(trade)))
                last[std::get<0>(trade)] = std::max(last[std::get<0>(trade)], trade);
        return last;
    };
    const auto reachedB = [&] {
        const auto atB = TradeCounts(*LiveB);
        for (const auto& [trade, count] : TradeCounts(*LiveA))
            if (BuiltTrade(std::get<3>(trade)) && atB.count(trade) == 0)
                return false;
        return lastOf(*LiveB) == lastOf(*LiveA);
    };
    EXPECT_TRUE(P.PumpUntil(reachedB, 20'000)) << "A's built trades and each scrip's last trade at B";

    const auto atA = TradeCounts(*LiveA);
    size_t built = 0, thinned = 0;
    for (const auto& [trade, count] : atA) {
        EXPECT_EQ(count, 1) << "at A: " << std::get<0>(trade) << " " << std::get<1>(trade);
        built += BuiltTrade(std::get<3>(trade));
    }
    const auto atB = TradeCounts(*LiveB);
    for (const auto& [trade, count] : atB)
        EXPECT_EQ(atA.count(trade), 1u) << "at B, never at A: " << std::get<0>(trade) << " " << std::get<1>(trade);
    for (const auto& [trade, count] : atA)
        thinned += atB.count(trade) == 0;
    EXPECT_LE(thinned, atA.size() / 4) << "B's live client misses most of A's trades";
    EXPECT_GE(built, 3u * 29) << "the open, high and low trades of each listed scrip";
    ExpectNoDuplicate();
}

TEST_F(RelayProgramTest, BsOHLCRowsAreAsAfterALateStartAndACut)
{
    std::string error;
    ASSERT_TRUE(P.StartAndWait(P.A, P.PortA, error)) << error << P.A.Log();
    LiveA = P.AddClient(P.PortA, error);
    ASSERT_TRUE(LiveA) << error;
    const size_t n = P.Scenario.Packets().size();
    P.Play(0, n / 3, 5);

    // A scrip of the first token or the next trades at a new high and has a new low: A makes
    // their trades, which go to the clients connected then, and numbers the trade and the day
    // record. Its high, in hundredths.
    const int32_t move = 100 * P.Scenario.Feed().PriceUnit;
    auto newHigh = [&](int32_t token) {
        TSimQuote quote;
        int32_t logTime = 0;
        for (size_t p = 0; p < n / 3; ++p)
            for (const size_t m : P.Scenario.Packets()[p].Messages)
                for (const TSimQuote& q : P.Scenario.Messages()[m].Quotes)
                    if (q.Token == token) {
                        quote = q;
                        logTime = P.Scenario.Messages()[m].LogTime;
                    }
        EXPECT_NE(logTime, 0);
        quote.High += move;
        quote.Low -= move;
        quote.LastPrice = quote.High;
        quote.Volume += 1;
        P.Send(NSEQuotePacket({quote}, EncodeDate(1980, 1, 1) + logTime / 86400.0));
        const int32_t scrip = P.Scenario.ScripOf(token);
        const float high = static_cast<float>(quote.High / (100.0 * P.Scenario.Feed().PriceUnit));
        auto made = [&] {
            return std::any_of(LiveA->TradeRecords.begin(), LiveA->TradeRecords.end(), [&](const TTick2& t) {
                return t.ScripNo == scrip && t.Flag == 'H' && Tick2Single(t, T2::TPrice) == high;
            });
        };
        // Only A's client is read meanwhile: B, when cut off, is let in afterwards.
        for (int i = 0; i < 1000 && !made(); ++i)
            LiveA->Client.Poll(10);
        EXPECT_TRUE(made()) << "A's new high of " << scrip;
        return std::make_pair(scrip, high);
    };

    // B starts late: its catch-up brings each scrip's latest trade and day record, in the order
    // A numbered them, never the open, high and low trades A made.
    const auto beforeB = newHigh(Session().FirstToken);
    ASSERT_TRUE(P.StartAndWait(P.B, P.PortB, error)) << error << P.B.Log();
    LiveB = P.AddClient(P.PortB, error);
    ASSERT_TRUE(LiveB) << error;
    ASSERT_NO_FATAL_FAILURE(ExpectSameFinalState());

    // B is cut off while another scrip makes its new high. B reconnects and catches up before
    // the feed goes on, so the day record that brings it is this one: the later ones, back in
    // the old range, carry A's row's high as well.
    P.Proxy->Cut();
    const auto whileCut = newHigh(Session().FirstToken + 1);
    ASSERT_TRUE(P.PumpUntil(
        [&] {
            const auto d = LiveB->State.find({whileCut.first, "D "});
            return d != LiveB->State.end() && Tick2Single(d->second, T2::DHigh) == whileCut.second;
        },
        20'000))
        << "B reconnects and gets the day record";
    P.Play(n / 3, n, 5);
    // A has stored the session's last trades (its producer may hold the last batch a while)
    // before the stores are compared, so that B has them too when both stop.
    std::set<std::pair<int32_t, uint32_t>> last;
    for (const TNSEScenarioMessage& m : P.Scenario.Messages())
        for (const TSimQuote& q : m.Quotes)
            if (P.Scenario.ScripOf(q.Token) != 0 && q.Volume / 1000 == Session().Rounds)
                last.emplace(P.Scenario.ScripOf(q.Token), static_cast<uint32_t>(q.Volume));
    ASSERT_TRUE(P.PumpUntil(
        [&] {
            return std::all_of(last.begin(), last.end(), [&](const auto& t) {
                return std::find(LiveA->Trades.begin(), LiveA->Trades.end(), t) != LiveA->Trades.end();
            });
        },
        10'000))
        << "A's last trades";
    ASSERT_NO_FATAL_FAILURE(ExpectSameFinalState());

    EXPECT_EQ(P.A.Stop(), 0);
    EXPECT_EQ(P.B.Stop(), 0);
    const TOHLCView atA = OHLCRows(P.VolumeA), atB = OHLCRows(P.VolumeB);
    ASSERT_GE(atA.size(), 29u);
    for (const auto& [scrip, high] : {beforeB, whileCut})
        EXPECT_EQ(std::get<1>(atA.at(scrip)), std::llround(high * 10'000.0)) << scrip;
    // The index rows too, from 08:58 on by the clock: an index record carries the time it
    // arrives, and none goes on before then. Their low is their first value: the feed sends no
    // low, so only the day record as A stores it holds that low once the value has risen.
    size_t ranged = 0;
    for (const auto& [scrip, row] : atA) {
        ranged += std::get<1>(row) > 0 && std::get<2>(row) > 0;
        const auto b = atB.find(scrip);
        if (b == atB.end()) {
            ADD_FAILURE() << "no row at B for " << scrip;
            continue;
        }
        EXPECT_EQ(b->second, row) << scrip << ": open, high, low, last " << std::get<0>(b->second) << " "
                                  << std::get<1>(b->second) << " " << std::get<2>(b->second) << " "
                                  << std::get<3>(b->second) << " at B, " << std::get<0>(row) << " "
                                  << std::get<1>(row) << " " << std::get<2>(row) << " " << std::get<3>(row)
                                  << " at A";
    }
    EXPECT_EQ(atB.size(), atA.size());
    EXPECT_GE(ranged, 29u) << "a high and a low for each listed scrip";
}

// B alone, receiving from a server the test plays: what B asks for, and where the
// summaries go.
TEST(RelaySummaryProgramTest, SummariesReachOnlyTheirSubscribers)
{
    TTestFolder volume;
    TServerProcess b(volume.Path());
    const int upstreamPort = FreeLoopbackPort(SOCK_STREAM), port = FreeLoopbackPort(SOCK_STREAM);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(upstreamPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    SetUpRelay(b, port, upstreamPort);
    ASSERT_TRUE(b.Start());

    // B connects and subscribes.
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30'000), 1) << b.Log();
    const int upstream = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(upstream, 0);
    TClientPacketReader reader;
    std::vector<std::pair<std::string, int32_t>> asked;
    reader.OnPacket = [&](const TClientPacket& packet) {
        EXPECT_EQ(packet.Name, "protocol.subscribe.add.");
        asked.emplace_back(std::string(packet.Body.begin(), packet.Body.end()), packet.Value);
    };
    while (asked.size() < 3) {
        pollfd in{upstream, POLLIN, 0};
        ASSERT_EQ(::poll(&in, 1, 10'000), 1);
        uint8_t buffer[4096];
        const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
        ASSERT_GT(got, 0);
        reader.Feed(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int32_t>>{
                         {"bcast.ticks.", 0}, {"ncast.ticks.", 0}, {"rcast.curr.scripl1.", 0}}));

    TRelayClient summaries, ticks;
    std::string error;
    ASSERT_TRUE(summaries.Connect(port, error)) << error;
    ASSERT_TRUE(ticks.Connect(port, error)) << error;
    summaries.Client.Subscribe("rcast.pre.scripl1.", 0);
    ticks.Client.Subscribe("bcast.ticks.", 0);
    ticks.Client.SendText("protocol.server.request.VersionNo", "1", 0);
    for (int i = 0; i < 200 && !ticks.VersionReplied; ++i)
        ticks.Client.Poll(10);
    ASSERT_TRUE(ticks.VersionReplied) << "both subscriptions taken";

    // The upstream server sends a summary of each kind and a tick packet.
    const TTick2 trade = Trade(500001, DateTimeToEpochSeconds(Now()), 101.5f, 10);
    std::string wire;
    TMsgPacket writer;
    TMemoryStream packet;
    auto add = [&](const std::string& name, const void* body, size_t size, int32_t value) {
        writer.WritePacket(kFlagRaw, name, body, static_cast<int32_t>(size), packet, value);
        wire.append(packet.View());
        wire += "[-=**=-]";
    };
    add("rcast.pre.scripl1.NSE.500001", "pre-open", 8, 41);
    add("rcast.post.scripl1.NSE.500001", "post", 4, 42);
    add("rcast.not.relayed.", "x", 1, 43);
    add("bcast.ticks.r.20001", &trade, sizeof trade, 44);
    ASSERT_EQ(::send(upstream, wire.data(), wire.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wire.size()));

    for (int i = 0; i < 300 && (summaries.Others.empty() || ticks.State.empty()); ++i) {
        summaries.Client.Poll(5);
        ticks.Client.Poll(5);
    }
    ASSERT_EQ(summaries.Others.size(), 1u);
    EXPECT_EQ(summaries.Others[0].Name, "rcast.pre.scripl1.NSE.500001");
    EXPECT_EQ(std::string(summaries.Others[0].Body.begin(), summaries.Others[0].Body.end()), "pre-open");
    EXPECT_EQ(summaries.Others[0].Value, 41);
    EXPECT_TRUE(ticks.Others.empty()) << "no summary for a tick subscriber";
    ASSERT_EQ(ticks.State.size(), 1u);
    EXPECT_EQ(std::memcmp(&ticks.State.begin()->second, &trade, sizeof trade), 0) << "stored and broadcast by B";
    ::close(upstream);
    ::close(listener);
}
