// "Update Trades from T2 file" at the first of two servers, as the clients see it: A runs in
// this process on loopback sockets (its broadcast and the reload's slices driven by the test),
// B is the program, receiving from A. A live client of each gets every record of the day once,
// through A's reloads too; a record a reload really changes reaches both, once. Over day
// tables restored from an older copy, the reload brings every key's newer record back to A's
// day table, its catch-up and both clients.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connections/KxTCPServer.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/qt/QtSocketFactory.h"
#include "tests/console/KxRelayPrograms.h"
#include "tests/console/KxServerFixture.h"
#include "tests/platform_qt/QtTestLoop.h"
#include "tests/store/KxDayTables.h"

namespace {

// Every record a client received, in order.
struct TRecordingClient {
    TRelayClient Client;
    std::vector<TTick2> Records;
    TRecordingClient()
    {
        Client.OnTicks = [this](const TClientPacket& p) {
            for (const TTick2& t : ::Records(p.Body))
                Records.push_back(t);
        };
    }
    bool Has(const TTick2& t) const
    {
        for (const TTick2& r : Records)
            if (SameRecord(r, t))
                return true;
        return false;
    }
    // The records that arrived more than once.
    std::vector<TTick2> Repeats() const
    {
        std::map<std::string, int> seen;
        std::vector<TTick2> out;
        for (const TTick2& t : Records)
            if (++seen[std::string(reinterpret_cast<const char*>(&t), sizeof t)] == 2)
                out.push_back(t);
        return out;
    }
};

// The marker trades' scrip.
constexpr int32_t kMarkerScrip = 900;

TTickState WithoutMarkers(TTickState state)
{
    std::erase_if(state, [](const auto& entry) { return entry.first.first == kMarkerScrip; });
    return state;
}

class RelayReloadTest : public testing::Test, protected TServerParts {
protected:
    RelayReloadTest() : B(VolumeB.Path())
    {
        App();
        SetSocketFactory(&Sockets);
        PortA = FreeLoopbackPort(SOCK_STREAM);
        PortB = FreeLoopbackPort(SOCK_STREAM);
        // Both make the open, high and low trades, as they do by default.
        WriteUserInt("VOVoderoC1ServerPort", PortA);
        WriteUserInt("MakeRecords4NewHL", 1);
        SetUpRelay(B, PortB, PortA);
        B.SetInt("MakeRecords4NewHL", 1);
    }
    ~RelayReloadTest() override
    {
        CatchUps.clear();
        LiveA.reset();
        LiveB.reset();
        B.Stop();
        Close();
        SetSocketFactory(nullptr);
    }

    // Reads the clients and runs A's loop, with a broadcast tick each turn, until done().
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20'000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            Main->TimerTimer();
            Main->TCPServer1().FlushAll();
            for (TRecordingClient* c : {LiveA.get(), LiveB.get()})
                c->Client.Client.Poll(1);
            for (const auto& c : CatchUps)
                c->Client.Client.Poll(1);
            if (done())
                return true;
        }
        return false;
    }
    // B started, and a live client of each server subscribed from the start of the day.
    void ConnectClients()
    {
        ASSERT_TRUE(Main->TCPServer1().Listening());
        ASSERT_TRUE(B.Start());
        std::string error;
        LiveA = std::make_unique<TRecordingClient>();
        ASSERT_TRUE(LiveA->Client.Connect(PortA, error)) << error;
        LiveA->Client.Client.Subscribe("bcast.ticks.", 0);
        LiveB = std::make_unique<TRecordingClient>();
        ASSERT_TRUE(LiveB->Client.Connect(PortB, error)) << error << B.Log();
        LiveB->Client.Client.Subscribe("bcast.ticks.", 0);
        // The builder's trades go only to the connections subscribed when they are made.
        ASSERT_TRUE(PumpUntil([&] {
            int subscribed = 0;
            for (int slot = 1; slot <= Main->TCPServer1().HighestSlot(); ++slot)
                subscribed += !Main->MsgServer1().Connection(slot).Subscriptions.empty();
            return subscribed == 2;
        })) << "A's client and B subscribe at A";
    }
    // A client of A and one of B subscribed from the start of the day once the marker is
    // numbered: what each ends with is what each server's catch-up holds.
    std::vector<TTickState> CaughtUp()
    {
        const TTick2 marker = Sync();
        CatchUps.clear();
        for (const int port : {PortA, PortB}) {
            std::string error;
            CatchUps.push_back(std::make_unique<TRecordingClient>());
            EXPECT_TRUE(CatchUps.back()->Client.Connect(port, error)) << error;
            CatchUps.back()->Client.Client.Subscribe("bcast.ticks.", 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return CatchUps[0]->Has(marker) && CatchUps[1]->Has(marker); }));
        return {WithoutMarkers(CatchUps[0]->Client.State), WithoutMarkers(CatchUps[1]->Client.State)};
    }
    // How many times a client got the record.
    static size_t Count(const TRecordingClient& c, const TTick2& t)
    {
        return static_cast<size_t>(std::count_if(c.Records.begin(), c.Records.end(),
                                                 [&t](const TTick2& r) { return SameRecord(r, t); }));
    }
    // A batch from A's feed, stored.
    void Store(const std::vector<TTick2>& ticks)
    {
        TMemoryStream s;
        for (const TTick2& t : ticks)
            s.Write(&t, sizeof t);
        Main->StoreTick2Stream("scast.ticks.nse.10001", s, TTickOrigin::Outside);
    }
    // A batch from A's feed, then until both clients have its last record.
    void Feed(const std::vector<TTick2>& ticks)
    {
        Store(ticks);
        ASSERT_TRUE(PumpUntil([&] { return LiveA->Has(ticks.back()) && LiveB->Has(ticks.back()); }))
            << Tick2ToText(ticks.back()) << "\n"
            << B.Log().substr(0, 4000);
    }
    void Reload()
    {
        Builder->ButtonUpdateTradesFromT2Click();
        for (int i = 0; i < 1000 && Builder->Job().Running(); ++i)
            dynamic_cast<ManualTimer&>(Builder->Job().SliceTimer()).Fire();
        ASSERT_FALSE(Builder->Job().Running());
    }
    // A marker trade, until both clients have it: they have everything numbered before it.
    TTick2 Sync()
    {
        const TTick2 marker = Trade(kMarkerScrip, Now(), 1, ++FMarkers);
        Feed({marker});
        return marker;
    }
    // What each client got since the counts were taken, after a marker trade that went out
    // behind it.
    void ExpectSince(size_t fromA, size_t fromB, const std::vector<TTick2>& want)
    {
        TTick2 marker;
        ASSERT_NO_FATAL_FAILURE(marker = Sync());
        for (auto [client, from] : {std::pair{LiveA.get(), fromA}, std::pair{LiveB.get(), fromB}}) {
            SCOPED_TRACE(client == LiveA.get() ? "A's client" : "B's client");
            std::vector<TTick2> got(client->Records.begin() + static_cast<std::ptrdiff_t>(from), client->Records.end());
            std::vector<TTick2> expected = want;
            expected.push_back(marker);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(SameRecord(got[i], expected[i])) << Tick2ToText(got[i]);
        }
    }
    // The latest record of each key in A's day table, and in its catch-up (the memory store
    // read from the start).
    TTickState DayTableState()
    {
        TTickState state;
        KeyData->ForEachRow([&](int32_t, const TTick2& t) {
            const int32_t scrip = t.ScripNo; // a copy: the record is packed
            state[{scrip, Tick2KindLabel(t)}] = t;
        });
        return WithoutMarkers(state);
    }
    TTickState CatchUpState()
    {
        TMemoryStream s;
        int32_t from = 0;
        Mem->ReadFromSeqNo(from, s, 1 << 20, 0);
        TTickState state;
        AddToState(state, std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()));
        return WithoutMarkers(state);
    }
    static TTick2 Trade(int32_t scrip, TDateTime at, float price, uint32_t totalQty)
    {
        return ::Trade(scrip, DateTimeToEpochSeconds(at), price, totalQty);
    }

    TTestVolume VolumeA;
    TTestFolder VolumeB;
    QtSocketFactory Sockets;
    TServerProcess B;
    int PortA = 0, PortB = 0;
    std::unique_ptr<TRecordingClient> LiveA, LiveB;
    std::vector<std::unique_ptr<TRecordingClient>> CatchUps;

private:
    uint32_t FMarkers = 0;
};

} // namespace

TEST_F(RelayReloadTest, ReloadsAtTheFirstServerReachNeitherClientTwice)
{
    Open();
    ASSERT_NO_FATAL_FAILURE(ConnectClients());

    // Four rounds of three scrips: each round's day record widens the range, so A makes
    // the open trade once and a high and a low trade each round.
    for (uint32_t round = 1; round <= 4; ++round) {
        std::vector<TTick2> batch;
        for (int32_t scrip = 101; scrip <= 103; ++scrip) {
            batch.push_back(DayRange(scrip, DateTimeToEpochSeconds(Now()), 100, 100.0f + static_cast<float>(round),
                                     100.0f - static_cast<float>(round)));
            batch.push_back(Trade(scrip, Now(), 100.0f + 0.25f * static_cast<float>(round), 10 * round));
        }
        ASSERT_NO_FATAL_FAILURE(Feed(batch));
    }
    size_t built = 0;
    for (const TTick2& t : LiveB->Records)
        built += t.Kind == 'T' && (t.Flag == 'O' || t.Flag == 'H' || t.Flag == 'L');
    EXPECT_GE(built, 3u * 9) << "an open trade and four high and low trades a scrip";

    // Three reloads at A: the day table holds all they read.
    size_t fromA = LiveA->Records.size(), fromB = LiveB->Records.size();
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_NO_FATAL_FAILURE(ExpectSince(fromA, fromB, {}));
    for (TRecordingClient* c : {LiveA.get(), LiveB.get()})
        for (const TTick2& t : c->Repeats())
            ADD_FAILURE() << (c == LiveA.get() ? "A" : "B") << "'s client got twice: " << Tick2ToText(t);

    // A correction at A takes scrip 101's last trade: a reload makes the trade before it the
    // scrip's last again, and both clients get it once; the next reload sends nothing.
    Builder->DeleteTrade(Trade(101, Now(), 0, 40));
    fromA = LiveA->Records.size();
    fromB = LiveB->Records.size();
    int32_t from = Mem->CurrentSeqNo + 1;
    ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_NO_FATAL_FAILURE(Reload());
    TMemoryStream numbered;
    Mem->ReadFromSeqNo(from, numbered, 1 << 20, 0);
    const std::vector<TTick2> back = ::Records(std::vector<uint8_t>(numbered.Memory(), numbered.Memory() + numbered.Size()));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(+back[0].ScripNo, 101);
    EXPECT_EQ(Tick2Get<uint32_t>(back[0], T2::TTotalQty), 30u);
    ASSERT_NO_FATAL_FAILURE(ExpectSince(fromA, fromB, back));
}

// A's day tables restored from a copy taken mid-day (as after a refused table), the T2 file
// holding the whole day: a reload takes each key the file holds newer to its newer record (a
// later trade, a quote of the copy's second stored after the copy's, a wider day range, a
// scrip new since, a client's correction of the last trade), and A's day table, its catch-up and both clients end with the day's
// newest record of every key, each sent once. A second reload sends nothing.
TEST_F(RelayReloadTest, AReloadOverTablesRestoredFromAnOlderCopyBringsBackTheNewestRecords)
{
    Open();
    const std::filesystem::path day = VolumePath(GetServerDataDayFolder());
    const std::filesystem::path copy = VolumeA.Folder() / "copy";
    const int32_t t = DateTimeToEpochSeconds(Now());
    Store({::Trade(201, t, 100.5f, 10), ::Trade(201, t, 101, 20), Depth(201, t, 1, 100.75f), Depth(202, t, 1, 99),
           DayRange(202, t, 100, 101, 99), ::Trade(204, t + 3, 71, 5), ::Trade(204, t, 70, 10)});
    Close();
    CopyDayTables(day, copy);
    Open();
    TTick2 correction = ::Trade(204, t + 5, 69.5f, 10);
    correction.Flag = 'C';
    Store({::Trade(201, t + 5, 102.5f, 30), Depth(202, t, 1, 99.25f), DayRange(202, t + 5, 100, 103, 98),
           ::Trade(203, t + 5, 50, 5), Depth(203, t + 5, 1, 49.5f), correction});
    const TTickState whole = DayTableState();
    ASSERT_EQ(whole.size(), 7u);
    ASSERT_EQ(+whole.at({204, "T "}).Flag, 'C');
    Close();
    CopyDayTables(copy, day);
    Open();
    const TTickState restored = DayTableState();
    ASSERT_EQ(restored.size(), 5u);

    ASSERT_NO_FATAL_FAILURE(ConnectClients());
    ASSERT_NO_FATAL_FAILURE(Sync());
    for (TRecordingClient* c : {LiveA.get(), LiveB.get()})
        ASSERT_TRUE(SameState(WithoutMarkers(c->Client.State), restored)) << "caught up from the copy";

    const size_t fromA = LiveA->Records.size(), fromB = LiveB->Records.size();
    ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_NO_FATAL_FAILURE(Reload());
    // Each key the file holds newer, in the order the reload's end walks them (the table's).
    std::vector<TTick2> newer;
    for (const auto& [key, record] : whole) {
        const auto row = restored.find(key);
        if (row == restored.end() || !SameRecord(row->second, record))
            newer.push_back(record);
    }
    ASSERT_EQ(newer.size(), 6u);
    ASSERT_NO_FATAL_FAILURE(ExpectSince(fromA, fromB, newer));
    EXPECT_TRUE(SameState(DayTableState(), whole)) << StateDifference(DayTableState(), whole);
    EXPECT_TRUE(SameState(CatchUpState(), whole)) << StateDifference(CatchUpState(), whole);
    for (TRecordingClient* c : {LiveA.get(), LiveB.get()}) {
        SCOPED_TRACE(c == LiveA.get() ? "A's client" : "B's client");
        EXPECT_TRUE(SameState(WithoutMarkers(c->Client.State), whole))
            << StateDifference(WithoutMarkers(c->Client.State), whole);
        for (const TTick2& r : c->Repeats())
            ADD_FAILURE() << "got twice: " << Tick2ToText(r);
    }
}

// A client's correction of a trade at A: each live client (A's, and B's through A) gets it
// once, and both servers' catch-ups hold it as the scrip's last trade. Deleted by its number,
// the trade goes with its correction: A's trade history and OHLC row move back to the trade
// before, a reload makes that trade the row's again, and each client gets it once.
TEST_F(RelayReloadTest, ACorrectionReachesEveryClientOnceAndADeletionTakesItWithItsTrade)
{
    Open();
    ASSERT_NO_FATAL_FAILURE(ConnectClients());
    const int32_t t = DateTimeToEpochSeconds(Now());
    const TTick2 before = ::Trade(301, t, 69, 5), trade = ::Trade(301, t + 1, 70, 10);
    TTick2 correction = ::Trade(301, t + 2, 69.5f, 10);
    correction.Flag = 'C';
    ASSERT_NO_FATAL_FAILURE(Feed({before}));
    ASSERT_NO_FATAL_FAILURE(Feed({trade}));
    ASSERT_NO_FATAL_FAILURE(Feed({correction}));
    ASSERT_NO_FATAL_FAILURE(Sync());
    for (TRecordingClient* c : {LiveA.get(), LiveB.get()}) {
        SCOPED_TRACE(c == LiveA.get() ? "A's client" : "B's client");
        for (const TTick2& r : {before, trade, correction})
            EXPECT_EQ(Count(*c, r), 1u) << Tick2ToText(r);
    }
    EXPECT_TRUE(SameRecord(DayTableState().at({301, "T "}), correction));
    std::vector<TTickState> caught;
    ASSERT_NO_FATAL_FAILURE(caught = CaughtUp());
    for (const TTickState& state : caught) {
        SCOPED_TRACE(&state == &caught[0] ? "A's catch-up" : "B's catch-up");
        ASSERT_EQ(state.count({301, "T "}), 1u);
        EXPECT_TRUE(SameRecord(state.at({301, "T "}), correction)) << Tick2ToText(state.at({301, "T "}));
    }

    Builder->DeleteTrade(trade);
    TMemoryStream history;
    ASSERT_EQ(Builder->TradeTable.ReadTradeHistory('N', 301, 0, history, false), 1);
    TTradeHistoryRecord left;
    std::memcpy(&left, history.Memory(), sizeof left);
    EXPECT_EQ(+left.TotalQty, 5u);
    bool found = false;
    TOHLCRowRecord row;
    Builder->OHLCTable.GetRow('N', 301, found, row);
    EXPECT_EQ(+row.LastRate, 690'000);
    EXPECT_EQ(+row.TotalQty, 5u);
    EXPECT_EQ(+row.Trades, 1);

    const size_t fromA = LiveA->Records.size(), fromB = LiveB->Records.size();
    ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_NO_FATAL_FAILURE(ExpectSince(fromA, fromB, {before}));
    EXPECT_TRUE(SameRecord(DayTableState().at({301, "T "}), before));
}

// A correction is the later record of its number: at A, its trade coming again, or only after
// it, is numbered for no client, and both servers' catch-ups hold the correction.
TEST_F(RelayReloadTest, ATradeAfterItsCorrectionReachesNoClient)
{
    Open();
    ASSERT_NO_FATAL_FAILURE(ConnectClients());
    const int32_t t = DateTimeToEpochSeconds(Now());
    const TTick2 trade = ::Trade(310, t, 70, 10), alone = ::Trade(311, t, 70, 10);
    TTick2 correction = ::Trade(310, t + 1, 69.5f, 10), first = ::Trade(311, t + 1, 69.5f, 10);
    correction.Flag = first.Flag = 'C';
    ASSERT_NO_FATAL_FAILURE(Feed({trade}));
    ASSERT_NO_FATAL_FAILURE(Feed({correction, first}));
    const size_t fromA = LiveA->Records.size(), fromB = LiveB->Records.size();
    Store({trade, alone});
    ASSERT_NO_FATAL_FAILURE(ExpectSince(fromA, fromB, {}));
    std::vector<TTickState> caught;
    ASSERT_NO_FATAL_FAILURE(caught = CaughtUp());
    for (const TTickState& state : caught) {
        SCOPED_TRACE(&state == &caught[0] ? "A's catch-up" : "B's catch-up");
        EXPECT_TRUE(SameRecord(state.at({310, "T "}), correction)) << Tick2ToText(state.at({310, "T "}));
        EXPECT_TRUE(SameRecord(state.at({311, "T "}), first)) << Tick2ToText(state.at({311, "T "}));
    }
}
