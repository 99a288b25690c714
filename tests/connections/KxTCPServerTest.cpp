// The TCP server's logic against a scripted listener, a fixed clock and a test volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "connections/KxTCPServer.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/FakeSockets.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

const std::string kMarker = "[-=**=-]";

class TCPServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock.Set(EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
        SetCurrentClock(&Clock);
        Server = std::make_unique<TFormTCPServer>();
        L = Sockets.Factory.Listeners.at(0);
        Server->OnServerState = [this](int32_t, int32_t port, int32_t state, TDateTime) {
            States.push_back({port, state});
        };
        Server->OnClientState = [this](int32_t, TLogFileFields& slot, int32_t) {
            ClientStates.push_back(slot.ConnectionID);
            // The slot is filled before the owner hears of it, and before the log row.
            EXPECT_EQ(slot.Connected, 1);
        };
        Server->OnDataIn = [this](TLogFileFields& slot, const uint8_t* data, int32_t n) {
            Received += std::to_string(slot.ConnectionID) + ":" +
                        std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n)) + ";";
        };
        Server->LoadSettings("IPSrv", 7010);
        Server->ServerIPText = "10.0.0.5";
    }
    void TearDown() override
    {
        Server.reset();
        SetCurrentClock(nullptr);
    }

    void Start(bool separator = true)
    {
        Server->SeparatorMode = separator;
        Server->ButtonServerClick();
        ASSERT_TRUE(L->Listening());
    }
    // The RT log file of the day, as the server names it.
    std::string RTLogText() const
    {
        const std::string name = Server->RTLog.EditFileName;
        return name.empty() ? "" : Volume.Folder().Read(name.substr(Volume.Folder().Path().size() + 1));
    }

    TTestVolume Volume;
    FixedClock Clock;
    ScopedFakeSockets Sockets;
    std::unique_ptr<TFormTCPServer> Server;
    FakeTcpListener* L = nullptr;
    std::vector<std::pair<int32_t, int32_t>> States;
    std::vector<int> ClientStates;
    std::string Received;
};

TEST_F(TCPServerTest, StartListensOnTheSavedPortAndStopFreesEverySlotAtOnce)
{
    Start();
    EXPECT_EQ(L->LocalPort(), 7010);
    EXPECT_TRUE(L->KeepAlive);
    EXPECT_EQ(L->MaxLine, 65536);
    EXPECT_EQ(L->InBuffer, 16348);
    EXPECT_EQ(Server->Caption, "IPSrv started on 7010");
    EXPECT_FALSE(Server->EditPortEnabled);
    EXPECT_TRUE(Server->TimerFlush().Enabled());
    EXPECT_EQ(ReadUserInt("IPSrvServerPort", 0), 7010);
    const std::vector<std::string>& memo = Server->Memo.Lines();
    EXPECT_TRUE(std::any_of(memo.begin(), memo.end(), [](const std::string& line) {
        return line.ends_with(" | MaxConnections: 250");
    })) << "the listener's answer says what it is";

    for (int i = 0; i < 3; ++i)
        L->PeerConnects("10.1.1." + std::to_string(i + 1));
    TMemoryStream packet;
    packet.Write("unsent", 6);
    L->At(2).Kernel.Room = 0;
    Server->SendStream(2, packet);
    ASSERT_GT(Server->Slot(2).Waiting(), 0);
    Server->FlushAll();
    EXPECT_EQ(Server->PanelCUsers, 3);

    Server->ButtonStopClick();
    EXPECT_FALSE(L->Listening());
    EXPECT_EQ(Server->LiveCount(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Server->Slot(i).Connected, 0);
        EXPECT_EQ(Server->Slot(i).Serial, 0);
        EXPECT_FALSE(L->Connected(i));
        EXPECT_EQ(Server->Slot(i).OutBuffer, nullptr) << "freed with what waited in it";
    }
    // The window and the log say it is stopped: a "Disconnected" row per client.
    EXPECT_EQ(Server->Caption, "IPSrv stopped on 7010");
    EXPECT_EQ(Server->PanelCUsers, 0);
    const std::string log = RTLogText();
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_NE(log.find(",Disconnected," + std::to_string(slot) + ", scast."), std::string::npos)
            << slot << "\n" << log;
    // A late event for a stopped slot changes nothing.
    L->PeerCloses(1);
    EXPECT_EQ(Server->LiveCount(), 0);
    EXPECT_EQ(States, (std::vector<std::pair<int32_t, int32_t>>{{7010, 1}, {7010, 0}}));
    EXPECT_TRUE(Server->ButtonServerEnabled);
    EXPECT_TRUE(Server->EditPortEnabled);
    EXPECT_FALSE(Server->TimerFlush().Enabled());

    Server->PortLocked = true;
    Server->ButtonServerClick();
    Server->ButtonStopClick();
    EXPECT_FALSE(Server->EditPortEnabled);
}

TEST_F(TCPServerTest, APortThatCannotBeOpenedLeavesTheServerStopped)
{
    L->ListenError = "Address already in use";
    Server->ButtonServerClick();
    EXPECT_FALSE(L->Listening());
    EXPECT_TRUE(Server->ButtonServerEnabled);
    EXPECT_TRUE(States.empty());
    EXPECT_NE(Server->Memo.Lines().back().find("Cannot listen on port 7010: Address already in use"),
              std::string::npos);
}

TEST_F(TCPServerTest, TwoHundredFiftyConnectionsAndTheNextIsRefused)
{
    L->SetMaxConnections(300); // the server's own rule refuses, not the listener's table
    Start();
    const TDateTime start = Clock.Now();
    for (int i = 1; i <= 250; ++i)
        ASSERT_EQ(L->PeerConnects("10.0.0." + std::to_string(i), 5000 + i), i);
    EXPECT_EQ(Server->LiveCount(), 250);
    EXPECT_EQ(Server->HighestSlot(), 250);
    EXPECT_EQ(Server->PanelMUsers, 250);
    EXPECT_EQ(L->PeerConnects("10.0.1.1"), 0);
    EXPECT_NE(Server->Memo.Lines().back().find("Connection refused"), std::string::npos);

    const TLogFileFields& s = Server->Slot(7);
    int h, n, sec, ms;
    DecodeTime(start, h, n, sec, ms);
    const int32_t firstSerial = ((h * 60 + n) * 60 + sec) * 1000 + ms + 1;
    EXPECT_EQ(Server->Slot(1).Serial, firstSerial);
    EXPECT_EQ(s.Serial, firstSerial + 6);
    EXPECT_EQ(s.Address, "scast." + std::to_string(firstSerial + 6));
    EXPECT_EQ(s.ConnectIP, "10.0.0.7");
    EXPECT_EQ(s.RemotePort, 5007);
    EXPECT_EQ(s.MaxChunk, 131072);
    EXPECT_EQ(s.Ready, 1);
    EXPECT_EQ(s.OutBuffer->Capacity(), 32768);
    EXPECT_EQ(L->EndOfLine(7), kMarker);
    EXPECT_EQ(ClientStates.size(), 250u);

    L->PeerCloses(100);
    EXPECT_EQ(Server->LiveCount(), 249);
    EXPECT_EQ(L->PeerConnects("10.0.2.2"), 100) << "the lowest free slot";
    Server->CheckBoxAccept = false;
    L->PeerCloses(5);
    EXPECT_EQ(L->PeerConnects("10.0.2.3"), 0);
}

TEST_F(TCPServerTest, SeparatorModeSendsEachPacketAtOnceWithItsMarker)
{
    Start(true);
    const int id = L->PeerConnects("10.0.0.9");
    TMemoryStream packet;
    packet.Write("PACKET", 6);
    EXPECT_TRUE(Server->SendStream(id, packet));
    EXPECT_EQ(packet.Position(), 0u);
    EXPECT_EQ(L->At(id).Kernel.Wire, "PACKET" + kMarker);
    const TLogFileFields& s = Server->Slot(id);
    EXPECT_EQ(s.MsgsOut, 2) << "the marker counts as a second append";
    EXPECT_EQ(s.BytesOut, 14);
    EXPECT_EQ(s.Waiting(), 0);

    bool sent = false;
    Server->SendData(s.Serial + 1000, "x", 1, sent);
    EXPECT_FALSE(sent);
    Server->SendData(s.Serial, "reply", 5, sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(L->At(id).Kernel.Wire, "PACKET" + kMarker + "reply" + kMarker);
}

TEST_F(TCPServerTest, WithoutSeparatorTheFlushTimerIsTheWriter)
{
    Start(false);
    const int id = L->PeerConnects("10.0.0.9");
    EXPECT_EQ(L->EndOfLine(id), "");
    TMemoryStream packet;
    packet.Write("AB", 2);
    Server->SendStream(id, packet);
    EXPECT_EQ(L->At(id).Kernel.Wire, "");
    EXPECT_EQ(Server->Slot(id).MsgsOut, 1);
    dynamic_cast<ManualTimer&>(Server->TimerFlush()).Fire();
    EXPECT_EQ(L->At(id).Kernel.Wire, "AB");
    EXPECT_EQ(Server->PanelCUsers, 1);
}

// A packet for a slot with nothing waiting goes to the kernel with its separator at once;
// whatever the kernel leaves, at any byte of the packet or the separator, waits in order,
// with the counts of the queued path.
TEST_F(TCPServerTest, APacketSentAtOnceQueuesWhatTheKernelLeaves)
{
    const std::string body = "0123456789";
    struct TCase {
        int64_t Room;
        int32_t Blocks;
    };
    Start(true);
    for (const TCase c : {TCase{FakeSendRoom::kUnlimited, 0}, TCase{0, 1}, TCase{4, 2}, TCase{13, 2}}) {
        SCOPED_TRACE(c.Room);
        const int id = L->PeerConnects("10.0.0.9");
        const TLogFileFields& s = Server->Slot(id);
        L->At(id).Kernel.Room = c.Room;
        TMemoryStream packet;
        packet.Write(body.data(), body.size());
        Server->SendStream(id, packet);
        const size_t taken = L->At(id).Kernel.Wire.size();
        EXPECT_EQ(taken, static_cast<size_t>(std::min<int64_t>(c.Room, 18)));
        EXPECT_EQ(s.Waiting(), 18 - static_cast<int32_t>(taken));
        EXPECT_EQ(s.MsgsOut, 2);
        EXPECT_EQ(s.BytesOut, 18);
        EXPECT_EQ(s.FlushCount, 1);
        EXPECT_EQ(s.Ready, taken == 18 ? 1 : 0);
        EXPECT_EQ(s.BlockCount, c.Blocks);
        L->At(id).Kernel.Room = FakeSendRoom::kUnlimited;
        Server->SendStream(id, packet);
        Server->FlushClient(id);
        EXPECT_EQ(L->At(id).Kernel.Wire, body + kMarker + body + kMarker);
        L->PeerCloses(id);
    }
}

// A socket that takes part of a chunk leaves the rest at the front of the buffer; the next
// flush sends it; every byte reaches the wire once, in order.
TEST_F(TCPServerTest, ShortSendsKeepTheRestAndCountTheirBlocks)
{
    Start(true);
    const int id = L->PeerConnects("10.0.0.9");
    TLogFileFields& s = Server->Slot(id);
    std::string body(300'000, 0);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i % 251);
    TMemoryStream packet;
    packet.Write(body.data(), body.size());

    L->At(id).Kernel.Room = 1000;
    Server->SendStream(id, packet);
    EXPECT_EQ(L->At(id).Kernel.Wire.size(), 1000u);
    EXPECT_EQ(s.Ready, 0);
    EXPECT_EQ(s.BlockCount, 2) << "a short send without an error counts twice";
    EXPECT_EQ(s.Waiting(), 300'008 - 1000);

    L->At(id).Kernel.Room = 0; // would block: one block
    Server->FlushClient(id);
    EXPECT_EQ(s.BlockCount, 3);

    L->At(id).Kernel.Room = FakeSendRoom::kUnlimited;
    L->ReportReady(id);
    EXPECT_EQ(s.Ready, 1);
    EXPECT_EQ(s.Waiting(), 300'008 - 1000) << "ready-to-send only marks the slot";
    const int callsBefore = L->At(id).Kernel.Calls;
    dynamic_cast<ManualTimer&>(Server->TimerFlush()).Fire();
    EXPECT_EQ(s.Waiting(), 0);
    EXPECT_EQ(L->At(id).Kernel.Calls - callsBefore, 3) << "chunks of at most 131,072 bytes";
    EXPECT_TRUE(L->At(id).Kernel.Wire == body + kMarker);
}

TEST_F(TCPServerTest, DisconnectDiscardsUnsentBytesAndTheSlotStartsAfresh)
{
    Start(true);
    const int id = L->PeerConnects("10.0.0.9");
    const int32_t firstSerial = Server->Slot(id).Serial;
    L->PeerSends(id, "hello", true);
    EXPECT_EQ(Received, "1:hello;");
    EXPECT_EQ(Server->Slot(id).BytesIn, 5);
    EXPECT_EQ(Server->Slot(id).MsgsIn, 1);
    EXPECT_EQ(Server->Slot(id).DataSeen, 1);

    L->At(id).Kernel.Room = 0;
    TMemoryStream packet;
    packet.Write("lost", 4);
    Server->SendStream(id, packet);
    L->PeerCloses(id);
    EXPECT_EQ(Server->LiveCount(), 0);
    const TLogFileFields& s = Server->Slot(id);
    EXPECT_EQ(s.Connected, 0);
    EXPECT_EQ(s.MsgsIn, 0);
    EXPECT_EQ(s.Waiting(), 0);
    EXPECT_EQ(s.ConnectIP, "10.0.0.9") << "kept for the address rules";

    ASSERT_EQ(L->PeerConnects("10.0.0.10"), id);
    EXPECT_EQ(s.Serial, firstSerial + 1);
    EXPECT_EQ(s.Waiting(), 0);
    EXPECT_EQ(L->At(id).Kernel.Wire, "");
    EXPECT_EQ(Server->FindSlotBySerial(firstSerial), 0);
    EXPECT_EQ(Server->FindSlotBySerial(firstSerial + 1), id);
}

// One limit holds whatever is sent to a client: a client that does not read is dropped
// once its buffer would pass it, and its slot gives the memory back.
TEST_F(TCPServerTest, AClientThatNeverReadsIsDroppedAtTheLimit)
{
    Start(true);
    const int id = L->PeerConnects("10.0.0.9");
    L->At(id).Kernel.Room = 0;
    TMemoryStream packet;
    const std::string backlog(TFormTCPServer::kMaxPending - 1 - kMarker.size(), 'r');
    packet.Write(backlog.data(), backlog.size());
    Server->SendStream(id, packet);
    EXPECT_EQ(Server->Slot(id).Waiting(), TFormTCPServer::kMaxPending - 1) << "up to the limit it is kept";
    L->PeerSends(id, "first");
    EXPECT_EQ(Received, "1:first;");

    // A reply that does not fit drops the client instead of growing its buffer.
    bool sent = false;
    Server->SendData(Server->Slot(id).Serial, "xy", 2, sent);
    EXPECT_FALSE(L->Connected(id));
    EXPECT_EQ(Server->LiveCount(), 0);
    EXPECT_EQ(Server->Slot(id).OutBuffer, nullptr) << "the backlog's memory goes with the connection";
    const auto& memo = Server->Memo.Lines();
    const std::string why = "1 >" + std::to_string(TFormTCPServer::kMaxPending + 1) + " bytes unread: dropped";
    EXPECT_TRUE(std::any_of(memo.begin(), memo.end(),
                            [&](const std::string& line) { return line.find(why) != std::string::npos; }));
    EXPECT_NE(RTLogText().find(",Connection Dropped,1, scast."), std::string::npos) << RTLogText();

    // Nothing is kept for a slot without a connection; the next client starts afresh.
    Server->SendStream(id, packet);
    EXPECT_EQ(Server->Slot(id).OutBuffer, nullptr);
    ASSERT_EQ(L->PeerConnects("10.0.0.9"), id);
    EXPECT_EQ(Server->Slot(id).OutBuffer->Capacity(), TFormTCPServer::kOutBufferCapacity);
}

TEST_F(TCPServerTest, RTLogHasAHeaderAndARowPerConnectionEvent)
{
    Start(true);
    const int id = L->PeerConnects("10.0.0.9");
    L->PeerCloses(id);
    const std::string log = RTLogText();
    EXPECT_NE(Server->RTLog.EditFileName.find("/VarnholtSoftware/Logs/261214/RTLogs_10.0.0.5_7010_261214.1000.csv"),
              std::string::npos)
        << Server->RTLog.EditFileName;
    const std::string firstSerial = std::to_string(Server->Slot(id).Serial); // reset: 0
    EXPECT_EQ(log.rfind("ServerName, Port, Time, Event, ConnectionID,", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nIPSrv,7010,10:00:00,Connected,1, scast."), std::string::npos) << log;
    EXPECT_NE(log.find(",        10.0.0.9, 1, 10:00:00, 0, 0, 0, 0, 0, 0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nIPSrv,7010,10:00:00,Disconnected,1, scast."), std::string::npos) << log;

    // Starting again on the same port keeps the file; another port opens a new one.
    const std::string firstFile = Server->RTLog.EditFileName;
    Server->ButtonStopClick();
    Clock.Advance(60'000);
    Server->ButtonServerClick();
    EXPECT_EQ(Server->RTLog.EditFileName, firstFile);
    Server->ButtonStopClick();
    Server->EditPort = 7011;
    Server->ButtonServerClick();
    EXPECT_NE(Server->RTLog.EditFileName, firstFile);
    EXPECT_EQ(RTLogText().rfind("ServerName, Port,", 0), 0u);

    Server->CheckBoxSaveRTLogClick(false);
    EXPECT_EQ(ReadUserInt("IPSrv-SaveRTLogs", 1), 0);
}

// A refused RT log is said once, in the server's log and the error log, whatever the
// connections write after; the address lists' refused writes say why.
TEST_F(TCPServerTest, RefusedFilesAreSaidWithWhatStandsThere)
{
    const TCapturedErrorLog errorLog;
    const std::string folder = Volume.Folder() / "VarnholtSoftware/Logs/261214/";
    const std::string rtLog = "RTLogs_10.0.0.5_7010_261214.1000.csv";
    std::filesystem::create_directories(folder + rtLog);
    std::filesystem::create_directories(Volume.Folder() / "bin/AllowedClientIPs.txt");
    Start(true);
    L->PeerCloses(L->PeerConnects("10.0.0.9"));
    Server->InitClientIPLists("\\VOVodero\\TCPServer1\\");
    const std::vector<std::string>& lines = Server->Memo.Lines();
    const auto said = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); });
    };
    EXPECT_EQ(said("Cannot open " + folder + rtLog + ": a directory, not a regular file"), 1);
    EXPECT_EQ(errorLog.Entries,
              (std::vector<std::string>{
                  "FrameRTLog|Error|Cannot open " + rtLog + ": a directory, not a regular file; in " + folder,
                  "FormTCPServer|Error|Cannot write AllowedClientIPs.txt: a directory, not a regular file; in " +
                      (Volume.Folder() / "bin/")}));
    EXPECT_GT(Server->RTLog.WriteErrors, 2) << "the header and both rows";
    EXPECT_EQ(said("Cannot write " + (Volume.Folder() / "bin/AllowedClientIPs.txt") +
                   ": a directory, not a regular file"),
              1);
}

class TCPServerListsTest : public TCPServerTest {
protected:
    std::string RejectedFile() const
    {
        return Volume.Folder() / "VarnholtSoftware/Logs/RejectedClientIPs/261214/VOVodero/TCPServer1/RejectedClientIPs.ini";
    }
    std::vector<std::string> Log;
};

TEST_F(TCPServerListsTest, AllowedListDefaultsToLoopbackAndReadsOnlyAddresses)
{
    Server->OnLog = [this](const std::string& line) { Log.push_back(line); };
    Server->InitClientIPLists("\\VOVodero\\TCPServer1\\");
    EXPECT_EQ(Server->AllowedIPs(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(Volume.Folder().Read("bin/AllowedClientIPs.txt"), "127.0.0.1\r\n");
    EXPECT_EQ(Log, (std::vector<std::string>{"Loading Allowed Client IPs for IPSrv...", "Total Allowed IPs: 1", ""}));
    EXPECT_TRUE(std::filesystem::exists(RejectedFile()));

    Volume.Folder().Write("bin/AllowedClientIPs.txt", " 10.0.0.1 \r\n\r\nhost.example\n10.0.0.2\n10.0.0.x\n");
    Server->LoadAllowedClientIPs();
    EXPECT_EQ(Server->AllowedIPs(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(Server->GetAllowedIP(1), "10.0.0.2");
    EXPECT_EQ(Server->GetAllowedIP(2), "");
}

TEST_F(TCPServerListsTest, RejectedAddressesAreDroppedAtTheirFirstReadyToSendUnlessAllowed)
{
    Volume.Folder().Write("bin/AllowedClientIPs.txt", "127.0.0.1\n10.9.9.9\n");
    Volume.Folder().Write(RejectedFile().substr(Volume.Folder().Path().size() + 1),
                          "10.6.6.6\n\n 10.6.6.6\nnot-an-ip\n10.9.9.9\r\n10.7.7.7\n");
    Server->InitClientIPLists("\\VOVodero\\TCPServer1\\");
    EXPECT_EQ(Server->RejectedIPs(), (std::vector<std::string>{"10.6.6.6", "10.9.9.9", "10.7.7.7"}));
    EXPECT_EQ(Server->StatusRejectedCount, "Total Rejected IPs: 3");
    EXPECT_FALSE(Server->RejectedModified());

    Start(true);
    const int rejected = L->PeerConnects("10.6.6.6");
    const int both = L->PeerConnects("10.9.9.9");
    L->ReportReady(rejected);
    L->ReportReady(both);
    EXPECT_FALSE(L->Connected(rejected));
    EXPECT_TRUE(L->Connected(both));
    EXPECT_EQ(Server->LiveCount(), 1);
    EXPECT_NE(RTLogText().find(",Connection Dropped,1, scast."), std::string::npos) << RTLogText();

    // The operator rejects another address: its connection goes, the file follows.
    const int other = L->PeerConnects("10.5.5.5");
    Server->MemoRejectedChange({"10.5.5.5", "10.6.6.6"});
    EXPECT_TRUE(Server->RejectedModified());
    Server->ButtonApplyClick();
    EXPECT_FALSE(L->Connected(other));
    EXPECT_EQ(Volume.Folder().Read(RejectedFile().substr(Volume.Folder().Path().size() + 1)),
              "10.5.5.5\r\n10.6.6.6\r\n");
}

TEST_F(TCPServerListsTest, ClosingWithUnsavedRejectedAddressesAsks)
{
    Server->InitClientIPLists("\\VOVodero\\TCPServer1\\");
    Server->MemoRejectedChange({"10.5.5.5"});
    TScriptedDialogs dialogs(TModalResult::mrCancel);
    EXPECT_FALSE(Server->Close());
    dialogs.Answer = TModalResult::mrYes;
    EXPECT_TRUE(Server->Close());
    EXPECT_EQ(dialogs.Texts.size(), 2u);
    EXPECT_EQ(dialogs.Texts[0], "IPs to be rejected have been modified. Do you want to save?");
    EXPECT_EQ(Server->RejectedIPs(), std::vector<std::string>{"10.5.5.5"});
    EXPECT_FALSE(Server->TimerCheck().Enabled());
}

TEST_F(TCPServerListsTest, SilentClientsAreDroppedAndTheTenthDropRejectsTheAddress)
{
    Server->InitClientIPLists("\\VOVodero\\TCPServer1\\");
    Server->CheckBoxAutoDisconnect = true;
    Server->ButtonSetClick();
    EXPECT_TRUE(Server->TimerCheck().Enabled());
    EXPECT_EQ(ReadUserInt("IPSrvAutoDisconnectClients", 0), 1);
    Start(true);
    auto& check = dynamic_cast<ManualTimer&>(Server->TimerCheck());

    const int local = L->PeerConnects("127.0.0.1");
    const int talker = L->PeerConnects("10.1.1.1");
    const int silent = L->PeerConnects("10.2.2.2");
    Clock.Advance(9'000);
    check.Fire();
    EXPECT_TRUE(L->Connected(silent)) << "not yet 10 seconds";
    L->PeerSends(talker, "x");
    Clock.Advance(2'000);
    check.Fire();
    EXPECT_TRUE(L->Connected(silent)) << "another client talks";
    L->PeerCloses(talker);
    check.Fire();
    EXPECT_FALSE(L->Connected(silent));
    EXPECT_TRUE(L->Connected(local)) << "allowed addresses stay";
    ASSERT_EQ(Server->DisconnectedClientIPs().size(), 1u);
    EXPECT_EQ(Server->DisconnectedClientIPs()[0].Drops, 1);

    for (int drop = 2; drop <= 10; ++drop) {
        L->PeerConnects("10.2.2.2");
        Clock.Advance(10'000);
        check.Fire();
    }
    EXPECT_TRUE(Server->DisconnectedClientIPs().empty());
    EXPECT_EQ(Server->RejectedIPs(), std::vector<std::string>{"10.2.2.2"});
    EXPECT_EQ(Volume.Folder().Read(RejectedFile().substr(Volume.Folder().Path().size() + 1)), "10.2.2.2\r\n");
}

TEST_F(TCPServerListsTest, TimeBasedAutoDisconnectWaitsForItsHour)
{
    Server->CheckBoxAutoDisconnect = true;
    Server->CheckBoxTimeBased = true;
    Server->TimePickerFrom = EncodeTime(11, 0, 0, 0);
    Server->ButtonSetClick();
    EXPECT_EQ(ReadUserString("IPSrvAutoDisconnectFromTime", ""), "11:00:00");
    Start(true);
    const int silent = L->PeerConnects("10.2.2.2");
    Clock.Advance(30'000);
    dynamic_cast<ManualTimer&>(Server->TimerCheck()).Fire();
    EXPECT_TRUE(L->Connected(silent));
    Clock.Advance(3600'000);
    dynamic_cast<ManualTimer&>(Server->TimerCheck()).Fire();
    EXPECT_FALSE(L->Connected(silent));

    TFormTCPServer reloaded;
    reloaded.LoadSettings("IPSrv", 1);
    EXPECT_TRUE(reloaded.TimeBasedAutoDisconnect());
    EXPECT_NEAR(reloaded.AutoDisconnectFromTime(), EncodeTime(11, 0, 0, 0), 1e-9);
}

TEST_F(TCPServerTest, ListUsersAndCheckMaxReportTheSlots)
{
    Start(true);
    L->PeerConnects("10.0.0.1");
    L->PeerConnects("10.0.0.2");
    L->PeerCloses(2);
    Server->ButtonListUsersClick();
    ASSERT_EQ(Server->Memo.Lines().size(), 3u);
    EXPECT_EQ(Server->Memo.Lines()[0].rfind("ConnectionID, Address, ConnectIP,", 0), 0u);
    EXPECT_EQ(Server->Memo.Lines()[2], "2, ,        10.0.0.2, 0, 00:00:00, 0, 0, 0, 0, 0, 0");
    Server->ButtonCheckMaxClick();
    EXPECT_EQ(Server->HighestSlot(), 1);
    EXPECT_NE(Server->Memo.Lines().back().find("old 2 new 1"), std::string::npos);
}

} // namespace
