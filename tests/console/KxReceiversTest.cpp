// The receivers from other servers against scripted sockets: subscriptions and where they
// resume, the ticks they store, the summaries they pass on, the windows that hide, the
// LAN mode's ports and the processing switch.
#include <gtest/gtest.h>

#include "connections/KxMsgHandler.h"
#include "connections/KxSocketConnection.h"
#include "foundation/KxUtilsLZO.h"
#include "tests/console/KxServerFixture.h"
#include "tests/foundation/KxTestDialogs.h"

namespace {

// Exercises the main form's receivers through a server fixture whose links are fake TCP clients
// and whose timers fire only when told. Tests write user settings, then Start or StartProcessing,
// then bring a link up with LinkUp before feeding it with Arrive. Arrive pushes wire bytes built
// by PacketBytes and fires the handler's process timer so they are cut and handled. Subscriptions
// decodes and then clears what a receiver wrote back, so each call sees only later sends. Results
// are read from the tick store's CurrentSeqNo, the RequestSeqNo resume points, what fixture
// clients Received, and menu and window state. Fire's reference dynamic_cast throws std::bad_cast
// if the timer is not a ManualTimer.
void Fire(Timer& t) { dynamic_cast<ManualTimer&>(t).Fire(); }

// Serializes one packet through TMsgPacket::WritePacket into a memory stream and returns its
// bytes; flag defaults to kFlagRaw, and tests pass kFlagLzo for a packed or deliberately damaged
// body, while value is what the receiver tests read as the resume point.
std::string PacketBytes(const std::string& name, const std::string& body, int32_t value, char flag = kFlagRaw)
{
    TMsgPacket writer;
    TMemoryStream s;
    writer.WritePacket(flag, name, body.data(), static_cast<int32_t>(body.size()), s, value);
    // The returned std::string owns its bytes, so it outlives the local stream s.
    return std::string(s.View());
}

std::string TickBody(const std::vector<TTick2>& ticks)
{
    // Reinterprets the ticks' memory as raw bytes, sizeof(TTick2) per tick, so two ticks make a
    // body of 2 * sizeof(TTick2) bytes and an empty vector an empty body.
    return std::string(reinterpret_cast<const char*>(ticks.data()), ticks.size() * sizeof(TTick2));
}

class ReceiversTest : public ServerFixture {
protected:
    void StartProcessing()
    {
        // The setting must be written before Start, since the processing-switch test starts
        // without it and finds processing disabled.
        WriteUserInt("C:-ProcessDataFromReceiver", 1);
        Start();
    }
    // The reference dynamic_cast throws if the receiver's client is not a FakeTcpClient.
    FakeTcpClient& Link(int n) { return dynamic_cast<FakeTcpClient&>(Main->Receiver(n).Client()); }
    // Receiver n connects; its status event follows 250 ms later.
    void LinkUp(int n, bool ready = true)
    {
        // Connect, accept, optionally report ready, then deliver the status event; with ready
        // false the link is accepted but not yet known to take bytes, which the readiness test
        // relies on.
        Main->Receiver(n).ButtonConnectClick();
        Link(n).Accept();
        if (ready)
            Link(n).ReportReady();
        // Firing the status timer delivers the event at once instead of after its delay, so
        // subscriptions can be checked right after LinkUp.
        Fire(Main->Receiver(n).TimerStatus());
    }
    // The other server sends bytes on receiver n's link; its handler cuts them on its timer.
    void Arrive(int n, const std::string& bytes)
    {
        Link(n).PeerSends(bytes);
        // Without this fire the bytes stay uncut in the handler and the store does not change.
        Fire(Main->Handler(n).TimerProcess());
    }
    // The subscriptions receiver n sent: topic and value of each.
    std::vector<std::pair<std::string, int32_t>> Subscriptions(int n)
    {
        std::vector<std::pair<std::string, int32_t>> out;
        TClientPacketReader reader;
        // Every decoded packet must be a subscribe; its body is the topic and its Value the
        // sequence number to resume from.
        reader.OnPacket = [&](const TClientPacket& p) {
            EXPECT_EQ(p.Name, "protocol.subscribe.add.");
            out.emplace_back(std::string(p.Body.begin(), p.Body.end()), p.Value);
        };
        // Each packet is followed by the separator on these links, as the reader expects.
        const std::string& wire = Link(n).Kernel.Wire;
        reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
        // Clearing the recorded wire makes the next call see only what was sent after this one, as
        // the reconnect checks need.
        Link(n).Kernel.Wire.clear();
        return out;
    }
};

using TSubs = std::vector<std::pair<std::string, int32_t>>;

} // namespace

TEST_F(ReceiversTest, EachReceiverIsSetUpAlike)
{
    Start();
    // Receivers are numbered from 1, so receiver 3 has source number 9003 and status line index 2.
    for (int n = 1; n <= TFormVOVoderoMain::kReceivers; ++n) {
        TFormSocketConnection& c = Main->Receiver(n);
        EXPECT_EQ(c.ConnectionName, "D JwBcast" + std::to_string(n));
        EXPECT_EQ(c.TCPSourceNo, 9000 + n);
        EXPECT_TRUE(c.SeparatorMode);
        EXPECT_EQ(c.Color, 0xFFFFC6u);
        EXPECT_TRUE(c.TCPVisible);
        EXPECT_FALSE(c.UDPReceiveVisible || c.UDPSendVisible || c.MCastVisible);
        EXPECT_FALSE(c.EditServerEnabled);
        // A fresh receiver reports port 7001 and DISCONNECTED in its status line.
        EXPECT_EQ(Main->MemoReceiverStatus[static_cast<size_t>(n - 1)],
                  "Receiver " + std::to_string(n) + " : D JwBcast" + std::to_string(n) + " - 7001 : DISCONNECTED");
    }
    EXPECT_EQ(Main->Handler(6).Caption, "VEDEdazIdarer Full Data");
    EXPECT_EQ(Main->Handler(7).Caption, "VEDEdazIdarer Selective Data");
    EXPECT_EQ(Main->Receiver(1).PortList, (std::vector<int32_t>{7003, 7005, 8030, 27005, 37005, 47005, 57005}));
    // The menu caption looked up keeps its trailing space.
    EXPECT_EQ(Main->FormOfMenu("Receive3 "), &Main->Receiver(3));
}

TEST_F(ReceiversTest, SubscriptionsResumeFromTheLastTickPacket)
{
    StartProcessing();
    LinkUp(1);
    // On a first connect receiver 1 subscribes to three topics and receiver 3 to two, all from 0.
    EXPECT_EQ(Subscriptions(1), (TSubs{{"bcast.ticks.", 0}, {"ncast.ticks.", 0}, {"rcast.curr.scripl1.", 0}}));
    LinkUp(3);
    EXPECT_EQ(Subscriptions(3), (TSubs{{"bcast.ticks.", 0}, {"ncast.ticks.", 0}}));
    EXPECT_EQ(Main->MemoReceiverStatus[2], "Receiver 3 : D JwBcast3 - 7001 : CONNECTED");

    // Ticks are stored as this server's own; the packet's value is where receiver 3 resumes.
    const int32_t before = Mem->CurrentSeqNo;
    // Two trades raise CurrentSeqNo by 2, and the packet value 7345 becomes receiver 3's resume
    // point at index 2.
    Arrive(3, PacketBytes("bcast.ticks.r.20005", TickBody({Trade(5, TickAt(1), 10.5f, 100), Trade(6, TickAt(1), 20, 5)}),
                          7345));
    EXPECT_EQ(Main->RequestSeqNo[2], 7345);
    EXPECT_EQ(Mem->CurrentSeqNo, before + 2);

    // Packed bodies arrive unpacked; a body that does not unpack is lost, and so it moves
    // neither the resume point nor the store.
    std::string packed;
    {
        std::vector<TTick2> many;
        for (int i = 0; i < 40; ++i)
            many.push_back(Trade(7, TickAt(2 + i), 30, static_cast<uint32_t>(10 + i)));
        const std::string raw = TickBody(many);
        TMemoryStream out;
        // LzoPack1X returns 0 on success here; the 40 packed ticks plus the 2 before give before +
        // 42 once unpacked.
        ASSERT_EQ(LzoPack1X(raw.data(), raw.size(), out), 0);
        packed.assign(out.View());
    }
    Arrive(3, PacketBytes("bcast.ticks.c.3", packed, 7400, kFlagLzo));
    EXPECT_EQ(Main->RequestSeqNo[2], 7400);
    EXPECT_EQ(Mem->CurrentSeqNo, before + 42);
    // The damaged body's value 7500 is not taken as the resume point, and the store count stays at
    // before + 42.
    Arrive(3, PacketBytes("bcast.ticks.r.20006", "damaged, not lzo", 7500, kFlagLzo));
    EXPECT_EQ(Main->RequestSeqNo[2], 7400);
    EXPECT_EQ(Mem->CurrentSeqNo, before + 42);

    // A reconnect resumes after the last packet; half a packet of the old link is dropped.
    Link(3).PeerSends(PacketBytes("bcast.ticks.r.20007", TickBody({Trade(8, TickAt(60), 1, 1)}), 7600).substr(0, 30));
    Link(3).PeerCloses();
    LinkUp(3);
    // The resume point is 7400, from the last whole packet, not 7500 from the damaged one nor 7600
    // from the cut one.
    EXPECT_EQ(Subscriptions(3), (TSubs{{"bcast.ticks.", 7400}, {"ncast.ticks.", 7400}}));
    Arrive(3, PacketBytes("bcast.ticks.c.1", TickBody({Trade(9, TickAt(61), 2, 2)}), 7401));
    EXPECT_EQ(Main->RequestSeqNo[2], 7401);
    EXPECT_EQ(Mem->CurrentSeqNo, before + 43);

    // Another server's "correct." stream is ticks too: nothing is deleted.
    Arrive(1, PacketBytes("scast.ticks.correct.1", TickBody({Trade(5, TickAt(3), 11, 200)}), 12));
    EXPECT_EQ(Mem->CurrentSeqNo, before + 44);
    EXPECT_EQ(Main->RequestSeqNo[0], 12);

    // Asked from the start: every receiver subscribes from 0 again.
    TScriptedDialogs dialogs(TModalResult::mrYes);
    Main->ResetRequestSequenceNo1Click();
    EXPECT_EQ(dialogs.Texts.back(), "Do you want to request data from start ?");
    EXPECT_EQ(Main->RequestSeqNo, (std::array<int32_t, 5>{}));
}

TEST_F(ReceiversTest, ASubscriptionWaitsForTheLinkToBeReady)
{
    StartProcessing();
    LinkUp(2, false);
    // Nothing is written while the link has accepted but not reported ready.
    EXPECT_TRUE(Link(2).Kernel.Wire.empty()) << "the link has not said it takes bytes";
    Link(2).ReportReady();
    EXPECT_EQ(Subscriptions(2), (TSubs{{"bcast.ticks.", 0}, {"ncast.ticks.", 0}}));

    // What a short send leaves goes on the next ready-to-send.
    Link(2).PeerCloses();
    // A room of 20 bytes lets only part of the subscriptions out on connect; the rest must follow
    // on the next ReportReady once room is unlimited.
    Link(2).Kernel.Room = 20;
    LinkUp(2);
    Link(2).Kernel.Room = FakeSendRoom::kUnlimited;
    Link(2).ReportReady();
    // Both parts are parsed together from the recorded wire and must give the same two topics as a
    // full send.
    EXPECT_EQ(Subscriptions(2), (TSubs{{"bcast.ticks.", 0}, {"ncast.ticks.", 0}}));
}

TEST_F(ReceiversTest, SummariesReachOnlyTheirSubscribers)
{
    StartProcessing();
    // Three clients: one subscribes to the pre summaries, one to ticks, one to a curr topic
    // written with the '|' form.
    const int pre = Connect(), ticks = Connect(), upper = Connect();
    RequestText(pre, "protocol.subscribe.add.", "rcast.pre.scripl1.", 0);
    Subscribe(ticks, 0);
    RequestText(upper, "protocol.subscribe.add.", "rcast.curr.scripl1.x|17", 0); // "rcast.curr.scripl1.xNSE.17"
    // Taking what each client has got so far leaves only relayed packets for the checks below.
    Received(pre), Received(ticks), Received(upper);
    LinkUp(1);

    // Three packets arrive in one read; the upper-case pre summary still reaches the lower-case
    // pre subscriber, the curr one reaches its subscriber, and the third reaches nobody.
    Arrive(1, PacketBytes("RCAST.PRE.SCRIPL1.NSE.22", "summary", 31) +
                  PacketBytes("rcast.curr.scripl1.xNSE.17", "curr", 32) + PacketBytes("rcast.other.thing.", "no", 33));
    const auto got = Received(pre);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "RCAST.PRE.SCRIPL1.NSE.22");
    EXPECT_EQ(std::string(got[0].Body.begin(), got[0].Body.end()), "summary");
    EXPECT_EQ(got[0].Value, 31);
    // The tick subscriber gets none of the summaries.
    EXPECT_TRUE(Received(ticks).empty());
    const auto curr = Received(upper);
    ASSERT_EQ(curr.size(), 1u);
    EXPECT_EQ(curr[0].Name, "rcast.curr.scripl1.xNSE.17");
    EXPECT_FALSE(TFormVOVoderoMain::IsRelayedSummary("rcast.other.thing."));
    EXPECT_TRUE(TFormVOVoderoMain::IsRelayedSummary("rcast.selective.Post.ScripL1Summary.9"));
}

TEST_F(ReceiversTest, ProcessingSwitchAndClosingDropData)
{
    Start();
    // Without the setting the label shows DISABLED in red and the settings controls are off.
    EXPECT_EQ(Main->LabelProcessSetting, "Process Receiver Data : DISABLED");
    EXPECT_EQ(Main->LabelProcessSettingColor, TPanelColor::Red);
    EXPECT_FALSE(Main->ProcessSettingEnabled);
    LinkUp(1);
    const int32_t before = Mem->CurrentSeqNo;
    Arrive(1, PacketBytes("bcast.ticks.r.1", TickBody({Trade(5, TickAt(1), 1, 1)}), 5));
    // With processing off the bytes never reach the handler's cutter, whose TotalBytes stays 0.
    EXPECT_EQ(Mem->CurrentSeqNo, before) << "dropped before the handler";
    EXPECT_EQ(Main->Handler(1).Cutter().TotalBytes, 0);

    // The menu click only enables the controls; the checkbox plus ButtonSetClick saves the setting
    // as 1, relabels, and disables the controls again.
    Main->ProcessDataFromReceivers1Click();
    EXPECT_TRUE(Main->ProcessSettingEnabled);
    Main->CheckBoxProcessReceiverData = true;
    Main->ButtonSetClick();
    EXPECT_EQ(ReadUserInt("C:-ProcessDataFromReceiver", 0), 1);
    EXPECT_EQ(Main->LabelProcessSetting, "Process Receiver Data : ENABLED");
    EXPECT_FALSE(Main->ProcessSettingEnabled);
    Arrive(1, PacketBytes("bcast.ticks.r.2", TickBody({Trade(5, TickAt(2), 2, 2)}), 6));
    EXPECT_EQ(Mem->CurrentSeqNo, before + 1);

    // While a restart is requested an arriving trade is ignored, so the count stays at before + 1.
    Main->RestartRequested = true;
    Arrive(1, PacketBytes("bcast.ticks.r.3", TickBody({Trade(5, TickAt(3), 3, 3)}), 7));
    EXPECT_EQ(Mem->CurrentSeqNo, before + 1) << "closing: ignored";
    Main->RestartRequested = false;
}

// The relay's own reload of its T2 file: what the other server sent (its trades and day
// records, numbered there, and its builder's open, high and low trades, which are not) was
// stored and sent once; three reloads send the client nothing, and the trade a correction
// brings back as the scrip's last goes out once.
TEST_F(ReceiversTest, AReloadSendsTheClientsOnlyWhatChanged)
{
    // The setting is written before start so the builder's open, high and low trades are made.
    WriteUserInt("MakeRecords4NewHL", 1);
    StartProcessing();
    const int client = Connect();
    Subscribe(client, 0);
    LinkUp(1);
    // Builder trades at TickAt(0) for scrip 5, with total quantities 1, 2, 3 and flags 'O', 'H',
    // 'L'.
    auto built = [](uint32_t totalQty, float price, char flag) {
        TTick2 t = Trade(5, TickAt(0), price, totalQty);
        t.Flag = static_cast<uint8_t>(flag);
        return t;
    };
    TTick2 day;
    InitTick2(day, 'N');
    day.ScripNo = 5;
    day.Kind = 'D';
    day.Time = TickAt(0);
    Tick2Set<float>(day, T2::DOpen, 100);
    Tick2Set<float>(day, T2::DHigh, 103);
    Tick2Set<float>(day, T2::DLow, 99);
    // Six ticks in the first packet and one in each of the next two make the 8 the client must
    // get; each Tick lets the server pass them on.
    Arrive(1, PacketBytes("bcast.ticks.r.20001",
                          TickBody({built(1, 100, 'O'), built(2, 103, 'H'), built(3, 99, 'L'), day,
                                    Trade(5, TickAt(1), 101, 10), Trade(6, TickAt(1), 50, 5)}),
                          4));
    Tick();
    Arrive(1, PacketBytes("bcast.ticks.r.20002", TickBody({Trade(5, TickAt(2), 102, 20)}), 5));
    Tick();
    Arrive(1, PacketBytes("bcast.ticks.r.20003", TickBody({Trade(5, TickAt(3), 101.5f, 30)}), 6));
    Tick();
    ASSERT_EQ(Ticks(Received(client)).size(), 8u);

    auto reload = [&] {
        Builder->ButtonUpdateTradesFromT2Click();
        // Fires the job's slice timer until it stops, at most 100 times, and fails if it is still
        // running.
        for (int i = 0; i < 100 && Builder->Job().Running(); ++i)
            Fire(Builder->Job().SliceTimer());
        ASSERT_FALSE(Builder->Job().Running());
        Tick();
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(reload());
        // Any tick a client gets after a reload is reported as a failure naming it.
        for (const TTick2& t : Ticks(Received(client)))
            ADD_FAILURE() << "sent again: " << Tick2ToText(t);
    }

    // Deleting the trade with total quantity 30 makes the earlier one, quantity 20, the scrip's
    // last, and the next reload sends exactly that tick once.
    Builder->DeleteTrade(Trade(5, 0, 0, 30));
    ASSERT_NO_FATAL_FAILURE(reload());
    const std::vector<TTick2> back = Ticks(Received(client));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(Tick2Get<uint32_t>(back[0], T2::TTotalQty), 20u);
    ASSERT_NO_FATAL_FAILURE(reload());
    // A further reload sends nothing.
    EXPECT_TRUE(Received(client).empty());
}

TEST_F(ReceiversTest, WindowsHideOnceTheDataFlows)
{
    StartProcessing();
    Main->Receiver(2).Show();
    Main->Handler(2).Show();
    LinkUp(2);
    // 5000 bytes on the link hide both the receiver and its handler window.
    Link(2).PeerSends(std::string(5000, 'x'));
    EXPECT_FALSE(Main->Receiver(2).Visible());
    EXPECT_FALSE(Main->Handler(2).Visible());
    Main->Receiver(2).Show();
    Link(2).PeerSends(std::string(4000, 'x'));
    // After the operator reopens the receiver, 4000 more bytes leave it shown.
    EXPECT_TRUE(Main->Receiver(2).Visible()) << "reopened by the operator: left alone until the next connect";
}

TEST_F(ReceiversTest, LanModeTakesOneReceiverPerExchange)
{
    WriteUserString("C:-VOVoderoMain-ServerMode", "LAN");
    WriteUserString("C:-VOVoderoMain-Exchanges", "NSE-CM,BSE,NSE-CF");
    Start();
    // Three exchanges give the letters "BNU"; receivers 1 to 3 take ports and captions in the
    // order N, B, U.
    EXPECT_EQ(Main->ExchangeLetters, "BNU");
    const struct {
        int32_t Port;
        const char* Caption;
        bool Visible, Enabled;
    } want[] = {{37005, "Live Data N", true, true}, {27005, "Live Data B", true, true}, {57005, "Live Data U", true, true},
                {7001, "", false, false},         {7001, "", false, false}};
    const TMainMenu items[] = {TMainMenu::Receive1, TMainMenu::Receive2, TMainMenu::Receive3, TMainMenu::Receive4,
                               TMainMenu::Receive5};
    for (int n = 1; n <= 5; ++n) {
        const auto& w = want[n - 1];
        const TMenuItemState& item = Main->Menu(items[n - 1]);
        EXPECT_EQ(Main->Receiver(n).CurrentPort, w.Port) << n;
        EXPECT_EQ(item.Caption, w.Caption) << n;
        EXPECT_EQ(item.Visible, w.Visible) << n;
        EXPECT_EQ(item.Enabled, w.Enabled) << n;
        EXPECT_EQ(Main->ReceiverEnabled[static_cast<size_t>(n - 1)], w.Visible) << n;
    }
    // In LAN mode receiver 1 tries its port as soon as the server starts.
    EXPECT_EQ(Link(1).Attempts.back(), "127.0.0.1:37005") << "connected at once";

    // Letter C alone: receiver 1 on the currency port, known as U; receiver 1's item stays
    // visible but disabled when it has no exchange.
    Main->SetReceiverPorts("C");
    // Letter C alone puts receiver 1 on 57005 with caption "Live Data U" and hides receiver 2's
    // item.
    EXPECT_EQ(Main->Receiver(1).CurrentPort, 57005);
    EXPECT_EQ(Main->Menu(TMainMenu::Receive1).Caption, "Live Data U");
    EXPECT_FALSE(Main->Menu(TMainMenu::Receive2).Visible);
    Main->SetReceiverPorts("");
    EXPECT_TRUE(Main->Menu(TMainMenu::Receive1).Visible);
    EXPECT_FALSE(Main->Menu(TMainMenu::Receive1).Enabled);
}

TEST_F(ReceiversTest, InternationalDataConnectsReceiverOneOnItsPort)
{
    WriteUserInt("C:-VOVoderoMain-InternationalData", 1);
    Start();
    // International data leaves receiver 1 a single port, 17005, and connects it at start.
    EXPECT_EQ(Main->Receiver(1).CurrentPort, 17005);
    EXPECT_EQ(Main->Receiver(1).PortList, (std::vector<int32_t>{17005}));
    EXPECT_TRUE(Main->Receiver(1).Visible());
    EXPECT_EQ(Link(1).Attempts.back(), "127.0.0.1:17005");
}

TEST_F(ReceiversTest, LeasedLineReceivesOnReceiverOneWhenAllowed)
{
    WriteUserString("C:-VOVoderoMain-ServerMode", "LeasedLine");
    Start();
    // In leased-line mode receiver 1 takes port 7003 with its port edit disabled and the Receive
    // menu hidden.
    EXPECT_EQ(Main->Receiver(1).CurrentPort, 7003);
    EXPECT_FALSE(Main->Receiver(1).EditPortEnabled);
    EXPECT_FALSE(Main->Menu(TMainMenu::Receive).Visible);
    Close();
    // The setting is read only at start, hence the Close before it and the second Start.
    WriteUserInt("C:-VOVoderoMain-ReceiveAllowed", 1);
    Start();
    EXPECT_TRUE(Main->Receiver(1).EditPortEnabled);
    EXPECT_TRUE(Main->Menu(TMainMenu::Receive).Visible);
    // Even when receiving is allowed, the reset-sequence item stays hidden.
    EXPECT_FALSE(Main->Menu(TMainMenu::ResetRequestSeqNo).Visible);
}
