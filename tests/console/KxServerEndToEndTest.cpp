// End to end: the server built as the program builds it, on loopback sockets in a test
// volume; the simulator's sessions played as datagrams into the feed's connection, and
// real client connections reading what it sends. The broadcast timer is driven by the test
// after each datagram, so what the store numbered in between is exactly what must go out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "connections/KxMsgServer.h"
#include "connections/KxRTClientClass.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "console/KxVOVoderoMain.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/masters/KxMasterFile.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/producers/KxTick2Producers.h"
#include "feeds/nse/KxParserNSECM.h"
#include "foundation/KxTick2.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/qt/QtSocketFactory.h"
#include "store/KxTradeTableCBv2.h"
#include "tests/console/KxServerParts.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/QtTestLoop.h"
#include "tools/KxMCXScenario.h"
#include "tools/KxNSEScenario.h"
#include "tools/KxSimMasters.h"
#include "tools/KxTickClient.h"

namespace {

std::vector<TTick2> RecordsOf(const std::vector<uint8_t>& body)
{
    std::vector<TTick2> out(body.size() / sizeof(TTick2));
    if (!out.empty())
        std::memcpy(out.data(), body.data(), out.size() * sizeof(TTick2));
    return out;
}

bool Same(const TTick2& a, const TTick2& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A client and everything it received.
struct TRecorder {
    TTickClient Client;
    std::vector<TClientPacket> Packets;
    std::vector<TTick2> Ticks;
    bool Reading = true;

    explicit TRecorder(int port, const std::string& from = {}, int receiveBuffer = 0)
    {
        Client.ReceiveBuffer = receiveBuffer;
        std::string error;
        EXPECT_TRUE(Client.Connect("127.0.0.1", port, 5000, error, from)) << error;
        Client.Reader.OnPacket = [this](const TClientPacket& p) {
            Packets.push_back(p);
            if (p.Name.find("ticks.") != std::string::npos && p.Name.rfind("ticks.reply.", 0) != 0)
                for (const TTick2& t : RecordsOf(p.Body))
                    Ticks.push_back(t);
        };
    }
    int32_t LastValue() const { return Packets.empty() ? 0 : Packets.back().Value; }
};

class ServerEndToEndTest : public testing::Test, protected TServerParts {
protected:
    ServerEndToEndTest()
    {
        App();
        SetSocketFactory(&FSockets);
        ClientPort = FreeLoopbackPort(SOCK_STREAM);
        FeedPort = FreeLoopbackPort(SOCK_DGRAM);
        WriteUserInt("VOVoderoC1ServerPort", ClientPort);
        WriteUserInt("MakeRecords4NewHL", 0);
    }
    ~ServerEndToEndTest() override
    {
        Recorders.clear();
        Close();
        if (FFeed >= 0)
            ::close(FFeed);
        SetSocketFactory(nullptr);
    }

    void Start(const TSimConfig& config)
    {
        Session = MakeSimSession(config);
        Scenario = dynamic_cast<const TNSEScenario*>(Session.get());
        constexpr std::pair<TSimFeed, TExchange> kExchanges[] = {
            {TSimFeed::Cash, TExchange::NSECash}, {TSimFeed::FO, TExchange::NSEFO}, {TSimFeed::CurFut, TExchange::NSECurFut},
            {TSimFeed::NCX, TExchange::NCDEX},    {TSimFeed::BSE, TExchange::BSE},  {TSimFeed::MCX, TExchange::MCX},
            {TSimFeed::MCXSX, TExchange::MCXSX}};
        for (const auto& [feed, exchange] : kExchanges)
            if (feed == config.Feed)
                Exchange = exchange;
        WriteUserInt(std::string(ExchangeInfo(Exchange).Connection) + "UdpRPort", FeedPort);
        const std::string masters = GetDataRootFolder() + "\\masters\\";
        CheckOrMakeFullPath(masters);
        ASSERT_TRUE(Session->WriteMasters(VolumePath(masters)));
        Open({.NseCM2Tick2 = &Producer,
              .IML2Tick2 = &BSEProducer,
              .ParserBSE = &BSEParser,
              .NseFO2Tick2 = &FOProducer,
              .NseCF2Tick2 = &CFProducer,
              .ParserMCX = &MCXParser,
              .MCXExchFeed2Tick2 = &MCXProducer,
              .NCX2Tick2 = &NCXProducer,
              .ParserMCXSX = &MCXSXParser,
              .MCXSX2Tick2 = &MCXSXProducer});
        ASSERT_TRUE(Main->TCPServer1().Listening());
        // What the saved "Connect ?" switch does once the loop runs.
        Main->Connection(Exchange)->CheckBoxUDPConnectClick(true);
        FFeed = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }

    TRecorder& AddClient(const std::string& from = {}, int receiveBuffer = 0)
    {
        Recorders.push_back(std::make_unique<TRecorder>(ClientPort, from, receiveBuffer));
        return *Recorders.back();
    }

    // Runs the loop and reads the clients until the condition holds; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (auto& r : Recorders)
                if (r->Reading)
                    r->Client.Poll(1);
            if (done())
                return true;
            if (clock.elapsed() > timeoutMs)
                return false;
        }
    }
    // The server's slot of a client.
    TLogFileFields& SlotOf(const TRecorder& r)
    {
        TFormTCPServer& tcp = Main->TCPServer1();
        for (int i = 1; i <= tcp.HighestSlot(); ++i)
            if (tcp.Slot(i).Connected && tcp.Slot(i).RemotePort == r.Client.LocalPort())
                return tcp.Slot(i);
        ADD_FAILURE() << "no slot";
        return tcp.Slot(1);
    }
    // Every byte the server wrote to the client has arrived.
    bool Delivered(TRecorder& r)
    {
        TLogFileFields& s = SlotOf(r);
        return s.Waiting() == 0 && r.Client.BytesReceived == s.BytesOut;
    }
    // One broadcast tick and the TCP server's flush pass, until every reading client has
    // all that was sent to it.
    bool Broadcast()
    {
        Main->TimerTimer();
        Main->TCPServer1().FlushAll();
        return PumpUntil([this] {
            for (auto& r : Recorders)
                if (r->Reading && !Delivered(*r))
                    return false;
            return true;
        });
    }

    // Sends one datagram of the session and waits until the decoder took it.
    bool Play(const TSimPacket& packet)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(FeedPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int32_t before = Main->Parser(Exchange)->Stats.PacketNo;
        ::sendto(FFeed, packet.Bytes.data(), packet.Bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return PumpUntil([&] { return Main->Parser(Exchange)->Stats.PacketNo > before; });
    }

    // The memory store's entries from the number on.
    std::vector<TTick2> StoreFrom(int32_t seqNo)
    {
        TMemoryStream s;
        Mem->ReadFromSeqNo(seqNo, s, 1 << 30, 0);
        return RecordsOf(std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()));
    }

    TTestVolume Volume;
    QtSocketFactory FSockets;
    int ClientPort = 0, FeedPort = 0;
    std::unique_ptr<TSimSession> Session;
    // The session of an NSE-family feed; nullptr for the others.
    const TNSEScenario* Scenario = nullptr;
    TExchange Exchange = TExchange::NSECash;
    TFormNseCM2Tick2 Producer;
    TFormNseFO2Tick2 FOProducer;
    TFormNseCF2Tick2 CFProducer;
    TFormNCX2Tick2 NCXProducer;
    TFormIML2Tick2 BSEProducer;
    TFormMCXExchFeed2Tick2 MCXProducer;
    TFormMCXSX2Tick2 MCXSXProducer;
    TFormParserBSE BSEParser;
    TFormParserMCXExchFeed MCXParser;
    TFormParserMCXSX MCXSXParser;
    std::vector<std::unique_ptr<TRecorder>> Recorders;

private:
    int FFeed = -1;
};

void ExpectSameTicks(const std::vector<TTick2>& got, const std::vector<TTick2>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(Same(got[i], want[i])) << "record " << i << ": " << Tick2ToText(got[i]) << " instead of "
                                           << Tick2ToText(want[i]);
}

// The MCX index's values, from before 09:55:00 (the session's first seconds) on, reached the
// client as trades: total quantity three a second from the day's 00:00:00. The client has, in
// order, what each broadcast found latest; the first datagram's batch went out by itself, so
// a value from before 09:55:00 is among them.
void ExpectIndexTrades(const TMCXScenario& session, const std::vector<TTick2>& got)
{
    using TTrade = std::tuple<int32_t, uint32_t, float>;
    const int32_t token = session.Config().FirstToken;
    std::vector<TTrade> want, seen;
    for (const TMCXScenarioBlock& block : session.Blocks())
        for (const TSimMCXQuote& q : block.Quotes) {
            if (q.Token != token)
                continue;
            ASSERT_EQ(q.Instrument, 'I');
            const int32_t time = DateTimeToEpochSeconds(25569.0 + q.LastTradeTime / 86400.0);
            const auto volume = static_cast<uint32_t>(3 * (time % 86400 + 2));
            want.emplace_back(time, volume, static_cast<float>(q.LastPrice / 100.0));
        }
    for (const TTick2& t : got)
        if (t.ScripNo == session.ScripOf(token) && t.Kind == 'T')
            seen.emplace_back(+t.Time, Tick2Get<uint32_t>(t, T2::TTotalQty), Tick2Single(t, T2::TPrice));
    ASSERT_GE(want.size(), 4u);
    ASSERT_LT(std::get<0>(want.front()) % 86400, 35'700) << "the session starts before 09:55:00";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), want.front()) << "the index's value before 09:55:00 reached the client";
    auto next = want.begin();
    for (const TTrade& t : seen) {
        next = std::find(next, want.end(), t);
        ASSERT_NE(next, want.end()) << "an index trade out of order or not the index's: " << std::get<1>(t);
    }
}

} // namespace

TEST_F(ServerEndToEndTest, ASessionReachesLiveLateAndSelectiveClients)
{
    TSimConfig config;
    config.Tokens = 8;
    config.Rounds = 12;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    const int32_t token0 = config.FirstToken, token1 = config.FirstToken + 1;
    const int32_t scrip0 = Scenario->ScripOf(token0), scrip1 = Scenario->ScripOf(token1);

    TRecorder& live = AddClient();
    live.Client.Subscribe("bcast.ticks.", 0);
    TRecorder& selective = AddClient();
    selective.Client.SendText("protocol.subscribe.add.", "selective", 0);
    selective.Client.SelectScrips({scrip0, scrip1}, 0);
    ASSERT_TRUE(PumpUntil([&] { return Main->Client(2).Scrips.Count() == 2; }));

    // Each datagram's records, as the store numbered them, are what the broadcast owes.
    std::vector<TTick2> numbered;
    for (const TSimPacket& packet : Scenario->Packets()) {
        const int32_t before = Mem->CurrentSeqNo;
        ASSERT_TRUE(Play(packet));
        const auto fresh = StoreFrom(before + 1);
        numbered.insert(numbered.end(), fresh.begin(), fresh.end());
        ASSERT_TRUE(Broadcast());
    }
    // The producer hands on a batch below its size once it is 300 ms old, at the next
    // packet: the session's closing message again, after that wait.
    PumpUntil([] { return false; }, 350);
    const int32_t before = Mem->CurrentSeqNo;
    ASSERT_TRUE(Play(Scenario->Packets().back()));
    const auto rest = StoreFrom(before + 1);
    numbered.insert(numbered.end(), rest.begin(), rest.end());
    ASSERT_TRUE(Broadcast());
    ASSERT_GT(numbered.size(), 100u);
    ExpectSameTicks(live.Ticks, numbered);
    EXPECT_EQ(live.LastValue(), Mem->CurrentSeqNo);
    for (size_t i = 1; i < live.Packets.size(); ++i)
        EXPECT_GT(live.Packets[i].Value, live.Packets[i - 1].Value) << "in sequence";

    std::vector<TTick2> mine;
    std::copy_if(numbered.begin(), numbered.end(), std::back_inserter(mine),
                 [&](const TTick2& t) { return t.ScripNo == scrip0 || t.ScripNo == scrip1; });
    ExpectSameTicks(selective.Ticks, mine);

    // A client that subscribes late, from the start of the day, gets the store whole.
    TRecorder& late = AddClient();
    late.Client.Subscribe("bcast.ticks.", 0);
    ASSERT_TRUE(PumpUntil([&] { return Main->MsgServer1().Connection(3).LastSeqNo != 0; }));
    for (int i = 0; i < 5 && late.LastValue() != Main->BroadcastSeqNo; ++i)
        Broadcast();
    ExpectSameTicks(late.Ticks, StoreFrom(Mem->FirstSeqNo()));

    // The snapshot and the trade history of a scrip match the trades played.
    std::vector<TSimQuote> played;
    for (const TNSEScenarioMessage& m : Scenario->Messages())
        for (const TSimQuote& q : m.Quotes)
            if (q.Token == token0)
                played.push_back(q);
    ASSERT_EQ(played.size(), static_cast<size_t>(config.Rounds));
    TRecorder& asker = AddClient();
    asker.Client.SendText("protocol.subscribe.add.", "selective", 0);
    asker.Client.SelectScrips({scrip0}, 0);
    asker.Client.RequestTrades(scrip0, 0, false, 0);
    ASSERT_TRUE(PumpUntil([&] { return asker.Packets.size() >= 2; }));
    const auto snapshot = RecordsOf(asker.Packets[0].Body);
    const auto last = std::find_if(snapshot.begin(), snapshot.end(), [](const TTick2& t) { return t.Kind == 'T'; });
    ASSERT_NE(last, snapshot.end());
    EXPECT_FLOAT_EQ(Tick2Get<float>(*last, T2::TPrice), static_cast<float>(played.back().LastPrice / 100.0));
    EXPECT_EQ(Tick2Get<uint32_t>(*last, T2::TTotalQty), static_cast<uint32_t>(played.back().Volume));

    const TClientPacket& history = asker.Packets[1];
    EXPECT_EQ(history.Name, "ticks.reply.scrip.trades." + std::to_string(scrip0));
    ASSERT_EQ(history.Body.size(), played.size() * sizeof(TTradeHistoryRecord) + 1);
    for (size_t i = 0; i < played.size(); ++i) {
        TTradeHistoryRecord r;
        std::memcpy(&r, history.Body.data() + i * sizeof r, sizeof r);
        EXPECT_EQ(+r.TotalQty, static_cast<uint32_t>(played[i].Volume));
        EXPECT_NEAR(+r.Rate, played[i].LastPrice / 100.0, 1e-4);
        EXPECT_EQ(+r.TimeNo, DateTimeToEpochSeconds(ExchangeSecondsToDateTime(played[i].LastTradeTime)));
    }
}

// A client that stops reading is held at the send-buffer limit while the broadcast goes on,
// and catches up completely once it reads again.
TEST_F(ServerEndToEndTest, ASlowClientIsHeldAtTheLimitAndCatchesUp)
{
    TSimConfig config;
    config.Tokens = 2;
    config.Rounds = 0;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    TRecorder& feeder = AddClient();
    TRecorder& slow = AddClient({}, 4096);
    slow.Client.Subscribe("bcast.ticks.", 0);
    ASSERT_TRUE(PumpUntil([&] { return Main->MsgServer1().Connection(2).LastSeqNo != 0; }));
    slow.Reading = false;

    // Ticks from another program: 40 batches of 2,000 records that hardly pack.
    uint32_t noise = 7;
    int32_t worst = 0;
    // Times of today within the last hour (the store keeps only today's ticks).
    const int32_t now = DateTimeToEpochSeconds(Now());
    const int32_t from = std::max(now - 3600, DateTimeToEpochSeconds(std::floor(Now())));
    for (int batch = 0; batch < 40; ++batch) {
        std::vector<TTick2> ticks(2000);
        for (int i = 0; i < 2000; ++i) {
            TTick2& t = ticks[static_cast<size_t>(i)];
            InitTick2(t, 'N');
            t.ScripNo = 100000 + batch * 2000 + i;
            t.Kind = 'T';
            t.Time = from + (now - from) * batch / 40;
            noise = noise * 1103515245 + 12345;
            Tick2Set<float>(t, T2::TPrice, 1.0f + static_cast<float>(noise >> 8) / 1000.0f);
            Tick2Set<uint32_t>(t, T2::TTotalQty, noise);
            t.Flag = 'T';
        }
        feeder.Client.Send("bcast.ticks.feed.", ticks.data(), ticks.size() * sizeof(TTick2), 0);
        const int32_t target = Mem->CurrentSeqNo + 2000;
        ASSERT_TRUE(PumpUntil([&] { return Mem->CurrentSeqNo >= target; }));
        for (int i = 0; i < 3; ++i) {
            Main->TimerTimer();
            Main->TCPServer1().FlushAll();
            PumpUntil([] { return false; }, 5);
            worst = std::max(worst, Main->TCPServer1().Slot(2).Waiting());
        }
    }
    EXPECT_LT(Main->MsgServer1().Connection(2).LastSeqNo, Main->BroadcastSeqNo) << "held back";
    EXPECT_GE(worst, TFormVOVoderoMain::kOutBufferLimit) << "the buffer reached the limit";
    // Past the limit by at most what one broadcast or one catch-up packet adds.
    EXPECT_LT(worst, TFormVOVoderoMain::kOutBufferLimit + 3 * 131'072);

    slow.Reading = true;
    ASSERT_TRUE(PumpUntil(
        [&] {
            Main->TimerTimer();
            Main->TCPServer1().FlushAll();
            return Main->MsgServer1().Connection(2).LastSeqNo == Main->BroadcastSeqNo && Delivered(slow);
        },
        30000));
    // Everything the store holds reached it, in order, as a part of what it received.
    const auto stored = StoreFrom(Mem->FirstSeqNo());
    size_t at = 0;
    for (const TTick2& t : slow.Ticks)
        if (at < stored.size() && Same(t, stored[at]))
            ++at;
    EXPECT_EQ(at, stored.size());
}

class FeedEndToEndTest : public ServerEndToEndTest, public testing::WithParamInterface<TSimFeed> {};

// The F&O, currency, NCDEX, BSE, MCX and MCX-SX sessions each reach a client whole, the last
// batch sent by its producer's timer with no later datagram.
TEST_P(FeedEndToEndTest, ASessionReachesAClient)
{
    TSimConfig config;
    config.Feed = GetParam();
    config.Tokens = 6;
    config.Rounds = 9;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    TTick2Producer& producer = *Main->Producer(Exchange);
    EXPECT_TRUE(producer.StartProblems.empty());
    TRecorder& live = AddClient();
    live.Client.Subscribe("bcast.ticks.", 0);
    ASSERT_TRUE(PumpUntil([&] { return Main->MsgServer1().Connection(1).LastSeqNo != 0; }));

    // Each datagram's records, as the store numbered them, are what the broadcast owes.
    std::vector<TTick2> numbered;
    const auto numberedSince = [&](int32_t before) {
        const auto fresh = StoreFrom(before + 1);
        numbered.insert(numbered.end(), fresh.begin(), fresh.end());
    };
    // What waits in the producer turns due after its age; then the accumulator's timer (a manual
    // one here, driven like the broadcast timer) sends it.
    const auto sendWaiting = [&] {
        ASSERT_GT(producer.Accumulator.Stream.Size(), 0u) << "a batch waits";
        PumpUntil([] { return false; }, TTick2Producer::kBatchAgeMs + 20);
        const int32_t before = Mem->CurrentSeqNo;
        ASSERT_TRUE(static_cast<ManualTimer&>(producer.Accumulator.FlushTimer()).Fire());
        EXPECT_EQ(producer.Accumulator.Stream.Size(), 0u);
        numberedSince(before);
        ASSERT_GT(Mem->CurrentSeqNo, before) << "the batch was stored";
        ASSERT_TRUE(Broadcast());
    };
    const std::vector<TSimPacket>& packets = Session->Packets();
    for (size_t i = 0; i < packets.size(); ++i) {
        const int32_t before = Mem->CurrentSeqNo;
        ASSERT_TRUE(Play(packets[i]));
        numberedSince(before);
        ASSERT_TRUE(Broadcast());
        // The first datagram's records go out before later ones can replace them.
        if (i == 0 && producer.Accumulator.Stream.Size() > 0) {
            ASSERT_NO_FATAL_FAILURE(sendWaiting());
        }
    }
    ASSERT_NO_FATAL_FAILURE(sendWaiting());
    EXPECT_EQ(Main->Parser(Exchange)->Stats.RejectBytes, 0);
    // The store keeps what changed: a trade at the same price within five seconds does not.
    ASSERT_GT(numbered.size(), 30u);
    ExpectSameTicks(live.Ticks, numbered);

    // Each feed's letters (BSE's index records under the NSE letter, its sensex under 'R'),
    // open interest where the feed has it, and an NSE derivatives feed's calendar spread.
    std::set<char> letters, kinds;
    std::set<int32_t> scrips;
    for (const TTick2& t : numbered) {
        letters.insert(t.Exch);
        kinds.insert(t.Kind);
        scrips.insert(+t.ScripNo);
    }
    const bool bse = config.Feed == TSimFeed::BSE;
    const std::set<char> expected = bse ? std::set<char>{'B', 'N', 'R'} : std::set<char>{producer.Policy.Letter};
    EXPECT_EQ(letters, expected);
    EXPECT_EQ(kinds.count('I'), Session->Feed().OpenInterest ? 1u : 0u) << "open interest";
    if (const auto* mcx = dynamic_cast<const TMCXScenario*>(Session.get()); mcx && config.Feed == TSimFeed::MCX)
        ExpectIndexTrades(*mcx, live.Ticks);
    if (!Scenario)
        return;
    EXPECT_EQ(scrips.count(Scenario->SpreadScripOf(config.FirstToken, config.FirstToken + 1)),
              Scenario->Feed().CNFFile ? 1u : 0u)
        << "the calendar spread";

    // The first token's last trade is the one played last.
    const TSimQuote* last = nullptr;
    for (const TNSEScenarioMessage& m : Scenario->Messages())
        for (const TSimQuote& q : m.Quotes)
            if (q.Token == config.FirstToken)
                last = &q;
    ASSERT_NE(last, nullptr);
    const int32_t scrip0 = Scenario->ScripOf(config.FirstToken);
    const auto trade = std::find_if(numbered.rbegin(), numbered.rend(),
                                    [&](const TTick2& t) { return t.ScripNo == scrip0 && t.Kind == 'T'; });
    ASSERT_NE(trade, numbered.rend());
    EXPECT_FLOAT_EQ(Tick2Get<float>(*trade, T2::TPrice),
                    static_cast<float>(last->LastPrice / (100.0 * Scenario->Feed().PriceUnit)));
    EXPECT_EQ(Tick2Get<uint32_t>(*trade, T2::TTotalQty), static_cast<uint32_t>(last->Volume));
}

INSTANTIATE_TEST_SUITE_P(Feeds, FeedEndToEndTest,
                         testing::Values(TSimFeed::FO, TSimFeed::CurFut, TSimFeed::NCX, TSimFeed::BSE, TSimFeed::MCX,
                                         TSimFeed::MCXSX),
                         [](const auto& info) { return std::string(SimFeedInfo(info.param).Name); });

TEST_F(ServerEndToEndTest, ADataChangeFromAnAddressNotAllowedChangesNothing)
{
    TSimConfig config;
    config.Tokens = 2;
    config.Rounds = 0;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    TRecorder& outsider = AddClient("127.0.0.2");
    TRecorder& insider = AddClient();
    TTick2 tick;
    InitTick2(tick, 'N');
    tick.ScripNo = 4711;
    tick.Kind = 'T';
    tick.Time = DateTimeToEpochSeconds(Now());
    Tick2Set<float>(tick, T2::TPrice, 12.5f);
    Tick2Set<uint32_t>(tick, T2::TTotalQty, 100);
    const int32_t before = Mem->CurrentSeqNo;
    outsider.Client.Send("bcast.ticks.x.", &tick, sizeof tick, 0);
    outsider.Client.Send("bcast.del.ticks.", &tick, sizeof tick, 0);
    outsider.Client.SendText("protocol.address.", "outsider", 1);
    ASSERT_TRUE(PumpUntil([&] { return !outsider.Packets.empty(); }));
    EXPECT_EQ(Mem->CurrentSeqNo, before);
    EXPECT_EQ(outsider.Packets.size(), 1u) << "the address is answered, the deletion not echoed";

    insider.Client.Send("bcast.ticks.x.", &tick, sizeof tick, 0);
    ASSERT_TRUE(PumpUntil([&] { return Mem->CurrentSeqNo == before + 1; }));
}
