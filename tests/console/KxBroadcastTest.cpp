// The broadcast loop and the catch-up against the real tick store chain and scripted
// client connections.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/console/KxServerFixture.h"
#include "tests/foundation/KxTestErrorLog.h"

namespace {

using BroadcastTest = ServerFixture;

// n trades of distinct scrips, each a second after the last.
std::vector<TTick2> Trades(int n, int32_t firstScrip = 1000, int32_t firstSecond = 0)
{
    // Scrip, second, price and quantity all rise with i: Trades(3) gives scrips 1000–1002 at
    // seconds 0–2, with prices 100–102 and quantities 10–12.
    std::vector<TTick2> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Trade(firstScrip + i, TickAt(firstSecond + i), 100.0f + static_cast<float>(i), 10 + i));
    return out;
}

// n depth records of one level, of distinct scrips, each a second after the last.
std::vector<TTick2> DepthLevels(int n, uint8_t level)
{
    // The scrips start at 3000, the seconds at 0 and the price is fixed at 50.
    std::vector<TTick2> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Depth(3000 + i, TickAt(i), level, 50.0f));
    return out;
}

// The sizes are checked first so the loop stays in range; the first record that differs stops the
// test and is printed as text.
void ExpectSameTicks(const std::vector<TTick2>& got, const std::vector<TTick2>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(SameRecord(got[i], want[i])) << "record " << i << ": " << Tick2ToText(got[i]);
}

} // namespace

TEST_F(BroadcastTest, NewRecordsReachEverySubscribedClientOnceInSequence)
{
    Start();
    // The idle client is a selective client with no scrips, so it gets nothing.
    const int a = Connect(), b = Connect(), idle = Connect();
    Subscribe(a, 0);
    Subscribe(b, 0);
    StartSelective(idle, 0);
    const std::vector<TTick2> first = Trades(3), second = Trades(2, 2000, 100);

    Store(first);
    // A single tick carries all three stored records to each subscribed client in one packet.
    Tick();
    auto got = Received(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "bcast.ticks.r.20001");
    EXPECT_EQ(got[0].Flag, 'R');
    // The packet's value is the store's current sequence number, the point a client resumes from.
    EXPECT_EQ(got[0].Value, Mem->CurrentSeqNo);
    ExpectSameTicks(Ticks(got), first);
    // Only the two subscribed clients count as broadcast users.
    EXPECT_EQ(Main->PanelBUsers, 2);
    EXPECT_EQ(ReadUserInt("CSeqNo.", 0), Mem->CurrentSeqNo);
    // A connection without subscriptions is moved on without receiving anything.
    EXPECT_EQ(Conn(idle).LastSeqNo, Main->BroadcastSeqNo);
    EXPECT_TRUE(Received(idle).empty());

    // With nothing stored since the last tick, nothing is sent.
    Tick();
    EXPECT_TRUE(Received(a).empty()) << "nothing new, nothing sent";
    Store(second);
    Tick();
    got = Received(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "bcast.ticks.r.20002");
    ExpectSameTicks(Ticks(got), second);
    // Client b, read only now, holds both ticks' records in store order.
    ExpectSameTicks(Ticks(Received(b)), [&] {
        auto all = first;
        all.insert(all.end(), second.begin(), second.end());
        return all;
    }());
    EXPECT_TRUE(Main->TimerBroadcast().Enabled()) << "the timer runs again after each tick";
}

TEST_F(BroadcastTest, SelectiveClientsGetTheirScripsUnderTheNextCounter)
{
    Start();
    const int full = Connect(), selective = Connect();
    Subscribe(full, 0);
    StartSelective(selective, 0);
    EXPECT_TRUE(Conn(selective).Subscriptions.empty());
    const int32_t scrip = 1001;
    // Selects scrip 1001 for the selective client; with no records stored yet, there is no
    // snapshot.
    Request(selective, "vovodero.select.scrip.", &scrip, 4, 7);
    EXPECT_TRUE(Received(selective).empty()) << "no snapshot of a scrip without records";

    const auto trades = Trades(3);
    Store(trades);
    Tick();
    EXPECT_EQ(Received(full).at(0).Name, "bcast.ticks.r.20001");
    const auto got = Received(selective);
    ASSERT_EQ(got.size(), 1u);
    // The selective packet follows the full one and takes the next counter, 20002 after 20001.
    EXPECT_EQ(got[0].Name, "bcast.ticks.s.20002");
    EXPECT_EQ(got[0].Value, Main->BroadcastSeqNo);
    // Of scrips 1000–1002, only 1001's trade reaches it.
    ExpectSameTicks(Ticks(got), {trades[1]});
    EXPECT_EQ(Main->PanelSUsers, 1);
}

TEST_F(BroadcastTest, LargeBroadcastsArePacked)
{
    Start();
    const int a = Connect();
    Subscribe(a, 0);
    Store(Trades(50));
    Tick();
    const auto got = Received(a);
    ASSERT_EQ(got.size(), 1u);
    // Three trades went out flagged 'R'; fifty go out flagged 'L'.
    EXPECT_EQ(got[0].Flag, 'L');
    EXPECT_EQ(Ticks(got).size(), 50u);
}

// One mode: the five-levels and UDP-mode settings, how many records a tick reads, and how many
// copies reach the UDP server.
struct ModeCase {
    bool FiveLevels, UDPMode;
    size_t Read;
    int32_t SenderCopies;
};

class BroadcastModeTest : public ServerFixture, public testing::WithParamInterface<ModeCase> {};

TEST_P(BroadcastModeTest, ReadLimitsIntervalAndSenderCopiesFollowTheMode)
{
    const ModeCase c = GetParam();
    WriteUserInt("vynnfParser5BO", c.FiveLevels ? 1 : 0);
    WriteUserInt("C:-VOVoderoMain-UDPSendMode", c.UDPMode ? 1 : 0);
    Start();
    // UDP mode overrides five levels, and the store keeps all depth only when five levels hold;
    // the result is written back to the setting.
    EXPECT_EQ(Main->FiveBidOffers, c.FiveLevels && !c.UDPMode);
    EXPECT_EQ(Mem->AllDepth, Main->FiveBidOffers);
    EXPECT_EQ(ReadUserInt("vynnfParser5BO", -1), Main->FiveBidOffers ? 1 : 0);
    // The broadcast timer runs every 100 ms in UDP mode and every 200 ms otherwise.
    EXPECT_EQ(Main->TimerBroadcast().Interval(), c.UDPMode ? 100 : 200);
    const int a = Connect();
    Subscribe(a, 0);
    // 3500 trades are more than any mode reads in one tick, so the count received equals the read
    // limit.
    Store(Trades(3500));
    Tick();
    EXPECT_EQ(Ticks(Received(a)).size(), c.Read);
    EXPECT_EQ(UDPServerV2.Counters.Count, c.SenderCopies);
}

// The read limit is 1000 with neither setting, 3000 with five levels and 100 in UDP mode; only the
// five-levels case without UDP sends no copy.
INSTANTIATE_TEST_SUITE_P(Modes, BroadcastModeTest,
                         testing::Values(ModeCase{false, false, 1000, 1}, ModeCase{true, false, 3000, 0},
                                         ModeCase{true, true, 100, 1}));

TEST_F(BroadcastTest, AClientAtTheBufferLimitFallsBehindAndCatchesUpOnceItDrains)
{
    Start();
    const int a = Connect();
    Subscribe(a, 0);
    TLogFileFields& slot = Tcp().Slot(a);
    // Fills the client's send buffer to its limit, so the broadcast cannot add to it.
    HoldAtLimit(a);
    const int32_t held = Conn(a).LastSeqNo;

    const auto trades = Trades(10);
    Store(trades);
    Tick();
    // The client falls behind: its number stays put and it moves from the broadcast users to the
    // catch-up users.
    EXPECT_EQ(Conn(a).LastSeqNo, held) << "not moved on, so nothing is lost";
    EXPECT_EQ(Main->PanelBUsers, 0);
    EXPECT_EQ(Main->PanelCUsers, 1);
    EXPECT_EQ(slot.Ready, 0) << "the catch-up pass flushed instead of sending";
    EXPECT_EQ(slot.Waiting(), kFilled);

    // Unlimited room and a ready report let the next tick flush the buffer.
    Listener->At(a).Kernel.Room = FakeSendRoom::kUnlimited;
    Listener->ReportReady(a);
    Tick();
    EXPECT_EQ(slot.Waiting(), 0) << "flushed";
    EXPECT_EQ(Conn(a).LastSeqNo, held);
    // Only the tick after the flush catches up, sending every stored trade and bringing the client
    // level.
    Tick();
    EXPECT_EQ(Conn(a).LastSeqNo, Main->BroadcastSeqNo);
    auto got = Received(a);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Name, "bcast.ticks.c.1");
    ExpectSameTicks(Ticks(got), trades);
}

TEST_F(BroadcastTest, ALateClientCatchesUpFromTheStoresFirstEntry)
{
    Start();
    const auto trades = Trades(5000);
    Store(trades);
    // Five ticks take the broadcast through all 5000 records.
    Tick(5);
    ASSERT_EQ(Main->BroadcastSeqNo, Mem->CurrentSeqNo);

    const int late = Connect();
    Subscribe(late, 0);
    // A subscription at 0 starts just before the store's first entry.
    EXPECT_EQ(Conn(late).LastSeqNo, Mem->FirstSeqNo() - 1);
    Tick();
    auto got = Received(late);
    ASSERT_EQ(got.size(), 3u) << "three catch-up packets a tick";
    EXPECT_EQ(got[0].Name, "bcast.ticks.c.3001");
    // The first packet ends at the 2000th entry: FirstSeqNo()+1999.
    EXPECT_EQ(got[0].Value, Mem->FirstSeqNo() + 1999);
    Tick();
    const auto rest = Received(late);
    got.insert(got.end(), rest.begin(), rest.end());
    // The catch-up ends with the packet named c.1, and together the packets hold all 5000 trades.
    EXPECT_EQ(got.back().Name, "bcast.ticks.c.1");
    ExpectSameTicks(Ticks(got), trades);
}

// A catch-up read that stops at its limit having passed over only entries it leaves out
// (depth older than 2,000 numbers) moves the client past them, not to the end.
TEST_F(BroadcastTest, CatchUpNeverSkipsRecordsBehindLeftOutEntries)
{
    Start();
    // 2100 depth records at seconds 0–2099 come first, then 2100 trades at seconds 2100–4199.
    const auto trades = Trades(2100, 6000, 2100);
    Store(DepthLevels(2100, 1));
    Store(trades);
    Tick(5);
    ASSERT_EQ(Main->BroadcastSeqNo, Mem->CurrentSeqNo);

    const int late = Connect();
    Subscribe(late, Mem->FirstSeqNo() - 1);
    // Three catch-up ticks pass the left-out depth and deliver every trade.
    Tick(3);
    ExpectSameTicks(Ticks(Received(late)), trades);
    EXPECT_EQ(Conn(late).LastSeqNo, Main->BroadcastSeqNo);
}

// A run of more than a read's worth of depth levels that the broadcast leaves out does not
// stop the broadcast: it moves past them and sends what follows.
TEST_F(BroadcastTest, TheBroadcastMovesPastARunOfLeftOutEntries)
{
    Start();
    const int a = Connect();
    Subscribe(a, 0);
    const auto trade = Trades(1, 9000, 2000);
    // 1500 level-2 depth records come ahead of a single trade at second 2000.
    Store(DepthLevels(1500, 2));
    Store(trade);
    Tick(3);
    ExpectSameTicks(Ticks(Received(a)), trade);
    EXPECT_EQ(Main->BroadcastSeqNo, Mem->CurrentSeqNo);
    EXPECT_EQ(Conn(a).LastSeqNo, Main->BroadcastSeqNo);
    // The client never fell behind, so no catch-up was needed.
    EXPECT_EQ(Main->PanelCUsers, 0) << "the client stayed up to date";
}

TEST_F(BroadcastTest, ASelectiveClientAtTheBufferLimitGetsEachRecordOnce)
{
    Start();
    const int s = Connect();
    StartSelective(s, 0);
    const int32_t scrip = 1001;
    Request(s, "vovodero.select.scrip.", &scrip, 4, 0);
    TLogFileFields& slot = Tcp().Slot(s);
    // The buffer is full before the trades arrive, so the broadcast can only be caught up later.
    HoldAtLimit(s);

    const auto trades = Trades(3);
    Store(trades);
    Tick(3);
    EXPECT_EQ(slot.Waiting(), kFilled) << "nothing was added to a full buffer";
    Listener->At(s).Kernel.Room = FakeSendRoom::kUnlimited;
    Listener->ReportReady(s);
    // Three ticks with room flush the buffer and catch up the held trade.
    Tick(3);
    Store({Trade(1001, TickAt(50), 120.0f, 99)});
    Tick();
    const auto got = Ticks(Received(s));
    // Exactly two records: trades[1] once, then the new trade for 1001 with quantity 99; nothing
    // is sent twice.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(SameRecord(got[0], trades[1]));
    EXPECT_EQ(Tick2Get<uint32_t>(got[1], T2::TTotalQty), 99u);
}

// Records of one tick second are never split by a read, so a body can outgrow what a
// receiver takes; it goes out in several packets of whole records, in order.
TEST_F(BroadcastTest, OversizeBodiesGoOutInSeveralPackets)
{
    Start();
    const int live = Connect();
    Subscribe(live, 0);
    std::vector<TTick2> burst;
    for (int i = 0; i < 6000; ++i)
        burst.push_back(Trade(10000 + i, TickAt(0), 50.0f + static_cast<float>(i % 97), 1000 + i));
    const int32_t before = Main->BroadcastSeqNo;
    Store(burst);
    Tick();
    auto got = Received(live);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Name, "bcast.ticks.r.20001");
    EXPECT_EQ(got[1].Name, "bcast.ticks.r.20002");
    // The first part carries the number held before the burst, so a client resuming there gets the
    // whole burst again.
    EXPECT_EQ(got[0].Value, before) << "a client resuming from the first part loses nothing";
    EXPECT_EQ(got[1].Value, Mem->CurrentSeqNo);
    ExpectSameTicks(Ticks(got), burst);

    const int late = Connect();
    // Subscribed from before the burst, this client catches up the same two parts; the last is
    // named c.1.
    Subscribe(late, before);
    Tick();
    got = Received(late);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Name, "bcast.ticks.c.1");
    ExpectSameTicks(Ticks(got), burst);
}

TEST_F(BroadcastTest, TheBuildersRecordsLeaveOnTheNextTickInReadSizedParts)
{
    Start();
    const int a = Connect();
    Subscribe(a, 0);
    Store(Trades(1));
    Tick();
    Received(a);
    const int32_t seqNo = Main->BroadcastSeqNo;

    // A burst of another server's open, high and low trades, with nothing new stored after them.
    const std::vector<TTick2> made = Trades(2500, 5000);
    // The records are written straight into the builder's pending buffer, bypassing the store, so
    // they carry no sequence number.
    Builder->PendingTicks.Write(made.data(), made.size() * sizeof(TTick2));
    std::vector<TTick2> got;
    // 2500 records leave over three ticks, each part at most kBroadcastRead, and afterwards the
    // buffer is empty.
    for (int tick = 0; tick < 3; ++tick) {
        Tick();
        const std::vector<TTick2> part = Ticks(Received(a));
        EXPECT_LE(part.size(), static_cast<size_t>(TFormVOVoderoMain::kBroadcastRead));
        got.insert(got.end(), part.begin(), part.end());
    }
    ExpectSameTicks(got, made);
    EXPECT_EQ(Builder->PendingTicks.Size(), 0u);
    EXPECT_EQ(Main->BroadcastSeqNo, seqNo) << "records without a number move no number";

    // A record stored after them goes out on the next tick.
    const std::vector<TTick2> next = Trades(1, 9000, 50);
    Store(next);
    Tick();
    ExpectSameTicks(Ticks(Received(a)), next);
}

// A link put in the settings file's place refuses the broadcast number's write: said once in
// the log and the error log with the file and why, while the broadcasts go on.
TEST_F(BroadcastTest, ABroadcastNumberThatCannotBeWrittenIsSaidInTheLogAndTheErrorLog)
{
    Start();
    const int a = Connect();
    Subscribe(a, 0);
    const std::string file = SettingsFileName(), copy = file + ".copy";
    // The settings file becomes a symbolic link to its copy, so writing the broadcast number is
    // refused.
    std::filesystem::copy_file(file, copy);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(copy, file);
    // Captured after Start, so it holds only entries from the broadcast ticks.
    const TCapturedErrorLog errorLog;
    Store(Trades(2));
    Tick();
    Store(Trades(2, 2000, 100));
    // Two ticks each try the write, yet the log has one line and the error log one entry, and all
    // four trades still arrive.
    Tick();
    EXPECT_EQ(Ticks(Received(a)).size(), 4u);
    const std::string why = file + ": a symbolic link, not a regular file";
    const std::vector<std::string>& lines = Main->FrameMemo.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(why); }), 1);
    EXPECT_EQ(errorLog.Entries, std::vector<std::string>{Main->Name + "|Error|Cannot write PersonalDetails_Reg.sdc: a "
                                                                      "symbolic link, not a regular file; in " +
                                                         GetExePath()});
}
