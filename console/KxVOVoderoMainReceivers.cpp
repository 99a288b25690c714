// The receivers from other servers of this kind: five TCP connections to their client
// ports, each feeding a client-side message handler. Each receiver subscribes to the other
// server's tick stream from the value of the last tick packet it got, stores the ticks in
// this server's tick store as if an exchange had sent them, and passes certain summaries on
// to this server's clients that subscribed to them. Receiver n is one entry of the
// receivers' arrays; the five differ only in n (and receiver 1 subscribes to one more name).
#include "console/KxVOVoderoMain.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "connections/KxMsgHandler.h"
#include "connections/KxMsgServer.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "store/KxKeyDataCBNew.h"

namespace {

// The receivers' windows: a light yellow (0x00BBGGRR).
constexpr uint32_t kReceiverColor = 0xFFFFC6;

// Summaries passed on unchanged to the clients subscribed to them, compared as prefixes.
const std::vector<std::string>& RelayedSummaries()
{
    static const std::vector<std::string> names = {
        "rcast.Curr.ScripL1Summary_ALL.",     "rcast.Pre.ScripL1Summary.",
        "rcast.Curr.ScripL1Summary.",         "rcast.Post.ScripL1Summary.",
        "rcast.selective.Pre.ScripL1Summary.", "rcast.selective.Curr.ScripL1Summary.",
        "rcast.selective.Post.ScripL1Summary.", "rcast.pre.scripl1.",
        "rcast.curr.scripl1.",                "rcast.post.scripl1.",
        "rcast.selective.pre.scripl1.",       "rcast.selective.curr.scripl1.",
        "rcast.selective.post.scripl1."};
    return names;
}

// The LAN mode's port of each exchange letter, in the order the receivers take them.
struct TLanPort {
    const char* Letters; // any of these in the text selects the rule
    char Letter;         // the letter the receiver is known by
    int32_t Port;
};
constexpr TLanPort kLanPorts[] = {{"N", 'N', 37005}, {"F", 'F', 47005}, {"B", 'B', 27005},
                                  {"M", 'M', 8030},  {"UC", 'U', 57005}};

constexpr TMainMenu kReceiveMenus[TFormVOVoderoMain::kReceivers] = {
    TMainMenu::Receive1, TMainMenu::Receive2, TMainMenu::Receive3, TMainMenu::Receive4, TMainMenu::Receive5};

} // namespace

// ---- Set-up ----

void TFormVOVoderoMain::SetUpReceiver(int n)
{
    TFormSocketConnection& c = Receiver(n);
    c.SetConnectionName(ReceiverPrefix + " JwBcast" + std::to_string(n));
    c.LoadDataFlowTimings();
    const TFormSocketConnection::TDataEvent data = [this, n](const std::string& kind, int32_t sourceId,
                                                             TDateTime time, const uint8_t* bytes, int32_t length) {
        ReceiverData(n, kind, sourceId, time, bytes, length);
    };
    c.OnTCPData = data;
    c.OnMCastData = data;
    c.OnUDPData = data;
    c.OnStatus = [this, n](const std::string& kind, const std::string& host, int32_t port, bool connected,
                           const std::string& text) { ReceiverConnected(n, kind, host, port, connected, text); };
    c.SetSeparatorMode(true);
    c.SetFormColor(kReceiverColor);
    c.SetTCPVisible(true);
    c.SetUDPReceiveVisible(false);
    c.SetUDPSendVisible(false);
    c.SetMCastVisible(false);
    c.ActivePage = "tcp";
    c.LockServerFields();
    Handler(n).OnMessage = [this](int32_t sourceId, const std::string& name, char flag, int32_t size, int32_t value,
                                  TMemoryStream& body) {
        HandleReceiverMessage(sourceId, name, flag, size, value, body);
    };
}

// ---- Data and status ----

void TFormVOVoderoMain::ReceiverData(int n, const std::string& kind, int32_t sourceId, TDateTime time,
                                     const uint8_t* data, int32_t length)
{
    if (!ProcessReceiverData)
        return;
    Handler(n).DataIn(kind, sourceId, time, data, length);
    AutoHideReceiver(n, length);
    int32_t& received = ReceivedBytes[static_cast<size_t>(n - 1)];
    received = static_cast<int32_t>(std::min<int64_t>(int64_t{received} + length, INT32_MAX));
}

void TFormVOVoderoMain::AutoHideReceiver(int n, int32_t length)
{
    // Once the data flows the two windows go by themselves; a window the operator opens
    // again stays until the next connect.
    const int32_t received = ReceivedBytes[static_cast<size_t>(n - 1)];
    if (received <= kAutoHideBytes && int64_t{received} + length >= kAutoHideBytes) {
        Receiver(n).Hide();
        Handler(n).Hide();
    }
}

void TFormVOVoderoMain::ReceiverConnected(int n, const std::string& kind, const std::string&, int32_t,
                                          bool connected, const std::string&)
{
    const size_t i = static_cast<size_t>(n - 1);
    ReceivedBytes[i] = 0;
    ReceiverStatus[i] = ReceiverStatusLine(n);
    TFormMsgHandler& handler = Handler(n);
    // Whatever the old link left unfinished goes before the new link's first byte.
    handler.EndOfStream();
    if (connected && kind == "TCP") {
        TFormSocketConnection* c = &Receiver(n);
        handler.OnSend = [c](int32_t connection, const void* data, int32_t length, bool& sent) {
            c->SendData(connection, data, length, sent);
        };
        std::vector<std::string> topics = {"bcast.ticks.", "ncast.ticks."};
        if (n == 1)
            topics.push_back("rcast.curr.scripl1.");
        for (const std::string& topic : topics) {
            bool sent = false;
            handler.SendText("protocol.subscribe.add.", topic, RequestSeqNo[i], sent);
        }
    }
    ShowReceiverStatus();
}

// ---- Messages ----

void TFormVOVoderoMain::HandleReceiverMessage(int32_t sourceId, const std::string& name, char, int32_t,
                                              int32_t value, TMemoryStream& body)
{
    if (RestartRequested || AutoClose || FShutdown)
        return;
    if (StartsWithAnyOf(name, {"bcast.ticks.", "scast.ticks.", "ncast.ticks."})) {
        // A receiver's stream only ever stores ticks: a name holding "correct." is no
        // correction here.
        if (sourceId > kReceiverSourceBase && sourceId <= kReceiverSourceBase + kReceivers)
            RequestSeqNo[static_cast<size_t>(sourceId - kReceiverSourceBase - 1)] = value;
        // Another server's stream: what its builder made from its day records is in it.
        StoreTick2Stream(name, body, TTickOrigin::Server);
        RunBurstBroadcast();
    } else if (StartsWithTopic(name, "rcast.")) {
        RelaySummary(name, body, value);
    }
}

bool TFormVOVoderoMain::IsRelayedSummary(const std::string& name) { return StartsWithAnyOf(name, RelayedSummaries()); }

void TFormVOVoderoMain::RelaySummary(const std::string& name, TMemoryStream& body, int32_t value)
{
    if (!IsRelayedSummary(name))
        return;
    TFormTCPServer& tcp = *FTCPServer;
    // Packed once, for the first client that wants it.
    std::optional<TFormMsgServer::TPackedReply> reply;
    for (int slot = 1; slot <= std::min(tcp.HighestSlot(), kMaxClients); ++slot) {
        TLogFileFields& s = tcp.Slot(slot);
        // A summary is the latest state: one a full buffer cannot take is not queued.
        if (!s.Connected || s.Waiting() >= kOutBufferLimit)
            continue;
        const std::vector<std::string>& subscriptions = FMsgServer->Connection(slot).Subscriptions;
        const bool wanted = std::any_of(subscriptions.begin(), subscriptions.end(),
                                        [&](const std::string& prefix) { return StartsWithTopic(name, prefix); });
        if (!wanted)
            continue;
        if (!reply)
            reply = FMsgServer->PackReply(kFlagRaw, body);
        FMsgServer->SendPacked(s.Serial, name, *reply, value);
    }
}

void TFormVOVoderoMain::ResetRequestSeqNos() { RequestSeqNo.fill(0); }

void TFormVOVoderoMain::ResetRequestSequenceNo1Click()
{
    if (MessageDlg("Do you want to request data from start ?", TMsgDlgType::mtConfirmation, mbYesNo) ==
        TModalResult::mrYes)
        ResetRequestSeqNos();
}

// ---- Ports and modes ----

void TFormVOVoderoMain::SetReceiverPorts(const std::string& letters)
{
    Receiver(1).SetServerPort(0);
    std::vector<const TLanPort*> ports;
    for (const TLanPort& rule : kLanPorts)
        if (letters.find_first_of(rule.Letters) != std::string::npos)
            ports.push_back(&rule);
    for (int k = 1; k <= kReceivers; ++k) {
        const size_t i = static_cast<size_t>(k - 1);
        TFormSocketConnection& c = Receiver(k);
        TMenuItemState& item = Menu(kReceiveMenus[i]);
        if (i < ports.size()) {
            const TLanPort& rule = *ports[i];
            if (rule.Letter != ReceiverLetter[i])
                c.StopConnection();
            c.SetServerPort(rule.Port);
            ReceiverEnabled[i] = true;
            item.Visible = item.Enabled = true;
            item.Caption = std::string("Live Data ") + rule.Letter;
            ReceiverLetter[i] = rule.Letter;
            c.ShowOrConnect();
        } else {
            ReceiverLetter[i] = 0;
            ReceiverEnabled[i] = false;
            c.StopConnection();
            item.Enabled = false;
            if (k > 1)
                item.Visible = false;
        }
    }
    Changed();
}

void TFormVOVoderoMain::ShowReceiver1(bool connect)
{
    if (!ReceiverEnabled[0])
        return;
    Receiver(1).Show();
    if (connect)
        Receiver(1).ShowOrConnect();
}

// ---- Status ----

std::string TFormVOVoderoMain::ReceiverStatusLine(int n)
{
    TFormSocketConnection& c = Receiver(n);
    return Format("Receiver %d : %s - %d : ", n, c.ConnectionName.c_str(), c.CurrentPort) +
           (c.Client().Connected() ? "CONNECTED" : "DISCONNECTED");
}

void TFormVOVoderoMain::ShowReceiverStatus()
{
    MemoReceiverStatus.assign(ReceiverStatus.begin(), ReceiverStatus.end());
    Changed();
}

void TFormVOVoderoMain::RefreshReceiverStatus()
{
    for (int n = 1; n <= kReceivers; ++n)
        ReceiverStatus[static_cast<size_t>(n - 1)] = ReceiverStatusLine(n);
    ShowReceiverStatus();
}

// ---- The processing switch ----

void TFormVOVoderoMain::ShowProcessSetting()
{
    LabelProcessSetting = ProcessReceiverData ? "Process Receiver Data : ENABLED" : "Process Receiver Data : DISABLED";
    LabelProcessSettingColor = ProcessReceiverData ? TPanelColor::Blue : TPanelColor::Red;
    ProcessSettingEnabled = false;
    Changed();
}

void TFormVOVoderoMain::EnableProcessSetting(bool on)
{
    ProcessSettingEnabled = on;
    if (on && Visible() && ProcessPanelVisible)
        FocusControl = "CheckBoxProcessReceiverData";
    Changed();
}

void TFormVOVoderoMain::ButtonSetClick()
{
    ProcessReceiverData = CheckBoxProcessReceiverData;
    SaveSwitch(ExeDrive + "-ProcessDataFromReceiver", ProcessReceiverData);
    ShowProcessSetting();
}
