#include "connections/KxSocketConnection.h"


#include <algorithm>
#include <cmath>
#include <exception>

#include "connections/KxTCPServer.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kServerKeys[TFormSocketConnection::kServers] = {"one", "two",   "three", "four",
                                                                      "five", "six", "seven"};
// Where the server list points until the operator names their own data servers.
constexpr const char* kDefaultServer = "127.0.0.1";
constexpr const char* kFlowTimingsFile = "CheckDataFlowTimings.ini";

// Boolean text as the settings keep it: "-1" true, "0" false.
std::string BoolText(bool on) { return on ? "-1" : "0"; }
bool TextBool(const std::string& text, bool def)
{
    const std::string t = Trim(text);
    if (SameText(t, "true"))
        return true;
    if (SameText(t, "false"))
        return false;
    int32_t value = 0;
    return TryStrToInt(t, value) ? value != 0 : def;
}

TDateTime TimeOfDay(TDateTime t) { return t - std::floor(t); }

} // namespace

TFormSocketConnection::TFormSocketConnection()
    : TForm("FormSocketConnection", TOwner::MainForm), FlowLogIn("FrameFlowLogIn"), FlowLogOut("FrameFlowLogOut"),
      FClient(CreateTcpClient()), FUdp(CreateUdpSocket()), FMCast(CreateUdpSocket()), FUdpSend(CreateUdpSocket()),
      FTimerReconnect(CreateTimer()), FTimerFlush(CreateTimer()), FTimerStatus(CreateTimer()),
      FTimerFlow(CreateTimer()), FTimerRestore(CreateTimer())
{
    // The server list, written back whole so the file always holds the seven keys.
    try {
        TIniFile login(LoginFileName(".Login.ini"));
        for (int i = 0; i < kServers; ++i)
            ServerList[static_cast<size_t>(i)] = Trim(login.ReadString("Server", kServerKeys[i], kDefaultServer));
        for (int i = 0; i < kServers; ++i)
            login.WriteString("Server", kServerKeys[i], ServerList[static_cast<size_t>(i)]);
        if (FileExists(LoginFileName(".Login2.ini"))) {
            TIniFile second(LoginFileName(".Login2.ini"));
            for (int i = 5; i < kServers; ++i)
                ServerList[static_cast<size_t>(i)] =
                    Trim(second.ReadString("Server", kServerKeys[i], ServerList[static_cast<size_t>(i)]));
        }
    } catch (const std::exception& e) {
        Log("Servers", e.what());
    }
    Record.Reset(0, 'C');
    Record.OutBuffer = std::make_unique<TBuffer>(kChunk);
    Record.MaxChunk = kChunk;
    FlowLogIn.ShowSize = FlowLogOut.ShowSize = false;
    for (TFrameDumpFile* f : {&FlowLogIn, &FlowLogOut})
        f->OnLog = [this](const std::string& line) { Log("FlowLog", line); };

    FClient->OnConnected = [this](int status, const std::string& d) { ConnectionResult(status, d); };
    FClient->OnDisconnected = [this](int status, const std::string& d) { Disconnected(status, d); };
    FClient->OnDataIn = [this](const uint8_t* data, int32_t n, bool eol) { TCPDataIn(data, n, eol); };
    FClient->OnReadyToSend = [this] { ReadyToSend(); };
    FClient->OnError = [this](int code, const std::string& d) { Log("TCP", Format("Error : %d %s", code, d.c_str())); };
    FUdp->OnDataIn = [this](const uint8_t* data, int32_t n, const std::string& host, int port) {
        DatagramIn(false, data, n, host, port);
    };
    FUdp->OnError = [this](int, const std::string& d) { Log("UDPError", d); };
    FMCast->OnDataIn = [this](const uint8_t* data, int32_t n, const std::string& host, int port) {
        DatagramIn(true, data, n, host, port);
    };
    FUdpSend->OnError = [this](int, const std::string& d) { Log("UDPError", d); };

    FTimerReconnect->SetInterval(kReconnectInterval);
    FTimerReconnect->OnTimer = [this] { ReconnectTick(); };
    FTimerFlush->SetInterval(kFlushInterval);
    FTimerFlush->OnTimer = [this] {
        FTimerFlush->SetEnabled(false);
        Flush();
    };
    FTimerStatus->SetInterval(kStatusDelay);
    FTimerStatus->OnTimer = [this] { StatusDue(); };
    FTimerFlow->SetInterval(kFlowInterval);
    FTimerFlow->OnTimer = [this] { FlowTick(); };
    // Restores the saved switches once the owner has finished setting the connection up.
    FTimerRestore->SetInterval(1);
    FTimerRestore->OnTimer = [this] { RestoreSwitches(); };
}

TFormSocketConnection::~TFormSocketConnection()
{
    FDestroying = true;
    OnTCPData = OnUDPData = OnMCastData = nullptr;
    for (Timer* t : {FTimerFlush.get(), FTimerReconnect.get(), FTimerStatus.get(), FTimerFlow.get(),
                     FTimerRestore.get()})
        t->SetEnabled(false);
    CheckBoxAutoReconnect = false;
    FClient->Disconnect();
    FMCast->Close();
    FUdp->Close();
    FUdpSend->Close();
    if (!ConnectionName.empty()) {
        WriteSettings();
        SaveWindowState();
    }
}

std::string TFormSocketConnection::LoginFileName(const char* extension) const
{
    return ChangeFileExt(GetExeFileName(), extension);
}

// ---- Set-up by the owner ----

void TFormSocketConnection::SetConnectionName(const std::string& name)
{
    ConnectionName = name;
    // One form of this class per connection: the list of open windows names each apart.
    Name = "FormSocketConnection-" + name;
    Caption = name + " Connection";
    MemoLog.Owner = Caption;
    MemoDataIn.Owner = name + " Data In";
    MemoDataOut.Owner = name + " Data Out";
    EditPort = ReadUserInt(Key("TcpPort"), 7001);
    const int32_t serverNo = ReadUserInt(Key("TcpServerNo"), 0);
    const std::string savedServer = ReadUserString(Key("TcpServer"), kDefaultServer);
    CheckBoxAutoShift = TextBool(ReadUserString(Key("TcpAutoShift"), "-1"), true);
    CheckBoxCheckDataFlow = ReadUserInt(Key("-CheckDataFlow"), 0) != 0;
    // Restored as ticked, the check runs as when the operator ticked it.
    if (CheckBoxCheckDataFlow)
        FTimerFlow->SetEnabled(true);
    EditUDPReceivePort = ReadUserInt(Key("UdpRPort"), 5500);
    UDPReceiveBuffer = ReadUserInt(Key("-UdpReceiveBuffer"), kUDPReceiveBuffer);
    EditUDPLanIP = ReadUserString(Key("UdpLANIP"), "");
    EditUDPSourceIP = ReadUserString(Key("UdpSrcIP"), "");
    EditUDPSendIP = ReadUserString(Key("UDPSend"), "127.0.0.1");
    EditUDPSendPort = ReadUserInt(Key("UdpSPort"), 5501);
    EditMCastPort = ReadUserInt(Key("MCastPort"), 34586);
    EditMCastGroup = ReadUserString(Key("MCastGr"), "233.1.2.3");
    EditMCastLanIP = ReadUserString(Key("MCastLANIP"), "");
    EditMCastSourceIP = ReadUserString(Key("MCastSrcIP"), "");
    ActivePage = LowerCase(ReadUserString(Key("activesheet"), "tcp"));
    if (serverNo >= 0 && serverNo < kShiftServers) {
        ComboServerIndex = serverNo;
        EditServer = ServerList[static_cast<size_t>(serverNo)];
        EditServerEnabled = false;
        CheckBoxAutoShiftEnabled = true;
    } else {
        ComboServerIndex = std::clamp(serverNo, 0, kServers - 1);
        EditServer = savedServer;
        EditServerEnabled = true;
        CheckBoxAutoShiftEnabled = false;
    }
    CurrentServer = Trim(EditServer);
    CurrentPort = EditPort;
    PortList = {EditPort, EditPort};
    WindowStateKey = "vySocketConnection" + name;
    RestoreWindowState();
    FTimerRestore->SetEnabled(true);
}

void TFormSocketConnection::RestoreSwitches()
{
    FTimerRestore->SetEnabled(false);
    // What the owner or the operator opened meanwhile stays as it is.
    if (!CheckBoxUDPConnect && ReadUserInt(Key("-UdpConnect"), 0))
        CheckBoxUDPConnectClick(true);
    if (!CheckBoxMCastConnect && ReadUserInt(Key("-MCastConnect"), 0))
        CheckBoxMCastConnectClick(true);
    if (!CheckBoxUDPSend && ReadUserInt(Key("-UdpSendOn"), 0))
        CheckBoxUDPSendClick(true);
    if (!Connecting && !FClient->Connected() && ReadUserInt(Key("-TcpConnect"), 0))
        StartConnection();
}

void TFormSocketConnection::SaveSwitch(const char* key, bool on)
{
    if (!ConnectionName.empty())
        WriteUserInt(Key(key), on ? 1 : 0);
}

void TFormSocketConnection::WriteSettings()
{
    WriteUserString(Key("TcpServer"), EditServer);
    WriteUserInt(Key("TcpPort"), EditPort);
    WriteUserInt(Key("TcpServerNo"), ComboServerIndex);
    WriteUserString(Key("TcpAutoShift"), BoolText(CheckBoxAutoShift));
    WriteUserInt(Key("UdpRPort"), EditUDPReceivePort);
    WriteUserString(Key("UdpLANIP"), EditUDPLanIP);
    WriteUserString(Key("UdpSrcIP"), EditUDPSourceIP);
    WriteUserString(Key("UDPSend"), EditUDPSendIP);
    WriteUserInt(Key("UdpSPort"), EditUDPSendPort);
    WriteUserInt(Key("MCastPort"), EditMCastPort);
    WriteUserString(Key("MCastGr"), EditMCastGroup);
    WriteUserString(Key("MCastLANIP"), EditMCastLanIP);
    WriteUserString(Key("MCastSrcIP"), EditMCastSourceIP);
    WriteUserString(Key("ActiveSheet"), ActivePage);
}

void TFormSocketConnection::SetSeparatorMode(bool on)
{
    SeparatorMode = on;
    // An attempt already under way takes the change too.
    if (Connecting || FClient->Connected())
        FClient->SetEndOfLine(on ? kPacketSeparator : "");
}

void TFormSocketConnection::SetServerPort(int32_t port)
{
    EditPort = port;
    if (port != CurrentPort) {
        CurrentPort = port;
        PortList = {port, port};
    }
}

void TFormSocketConnection::LockServerFields()
{
    EditServerEnabled = false;
    EditPortEnabled = false;
}

void TFormSocketConnection::ShowOrConnect()
{
    if (ActivePage != "tcp" || FClient->Connected())
        Show();
    else
        ButtonConnectClick();
}

void TFormSocketConnection::StopConnection()
{
    CheckBoxAutoReconnect = false;
    SaveSwitch("-TcpConnect", false);
    if (ButtonDisconnectEnabled)
        DisconnectTCP();
}

void TFormSocketConnection::LoadDataFlowTimings()
{
    DataFlowStart = DataFlowEnd = 0;
    const std::string file = GetExePath() + kFlowTimingsFile;
    if (!FileExists(file))
        return;
    try {
        const TIniFile ini(file);
        TryStrToTime(ini.ReadString(ConnectionName, "CheckDataFlowStartTime", "9:00:00 AM"), DataFlowStart);
        TryStrToTime(ini.ReadString(ConnectionName, "CheckDataFlowEndTime", "5:00:00 PM"), DataFlowEnd);
    } catch (const std::exception& e) {
        Log("DataFlow", e.what());
    }
}

void TFormSocketConnection::ComboServerChange(int index)
{
    if (index < 0 || index >= kServers)
        return;
    ComboServerIndex = index;
    EditServer = ServerList[static_cast<size_t>(index)];
    const bool rotating = index < kShiftServers;
    CheckBoxAutoShiftEnabled = rotating;
    EditServerEnabled = !rotating;
}

void TFormSocketConnection::ComboPortChange(int index)
{
    if (index < 0 || index >= static_cast<int>(PortList.size()))
        return;
    EditPort = PortList[static_cast<size_t>(index)];
    EditPortEnabled = index >= 3;
}

// ---- TCP ----

void TFormSocketConnection::ButtonConnectClick() { StartConnection(); }

void TFormSocketConnection::StartConnection()
{
    CurrentServer = Trim(EditServer);
    EditServer = CurrentServer;
    SetServerPort(EditPort);
    ButtonConnectEnabled = false;
    ButtonDisconnectEnabled = false;
    FConnectHHNN = FormatDateTime("hhnn", Now());
    RecvPackets = 0;
    RecvBytes = 0;
    FLastInRow = FLastOutRow = 0;
    TCPSends = 0;
    BytesSent = 0;
    StatusTCP = {"0", "0", "", "", ""};
    Record.SetConnectIP(CurrentServer);
    Record.RemotePort = CurrentPort;
    Record.Connected = 0;
    PointFlowLog(FlowLogIn, "In");
    PointFlowLog(FlowLogOut, "Out");
    if (Connecting)
        return;
    Connecting = true;
    FClient->Disconnect();
    FClient->SetEndOfLine(SeparatorMode ? kPacketSeparator : "");
    FClient->SetMaxLineLength(kChunk);
    FClient->SetBufferSizes(kChunk, kChunk);
    Log("TCP", Format("Connecting %s ,%d", CurrentServer.c_str(), CurrentPort));
    std::string error;
    if (!FClient->Connect(CurrentServer, CurrentPort, error)) {
        const std::string text = "Exception: " + error;
        Log("TCP", text);
        ButtonConnectEnabled = true;
        Connecting = false;
        if (OnStatus)
            OnStatus("TCP", CurrentServer, CurrentPort, FClient->Connected(), text);
    }
}

void TFormSocketConnection::ConnectionResult(int status, const std::string& description)
{
    Record.OutBuffer->Clear();
    Record.Reset(0, 'C');
    const std::string text = "Connection " + description;
    if (status != 0) {
        ButtonConnectEnabled = true;
        ButtonDisconnectEnabled = false;
        Record.Connected = 0;
        if (++FailureCount > kMaxFailures) {
            CheckBoxAutoReconnect = false;
            CheckBoxAutoReconnectEnabled = false;
        }
        // A failed attempt is retried like a dropped link; the failure count ends it.
        FTimerReconnect->SetEnabled(true);
    } else {
        ButtonConnectEnabled = false;
        ButtonDisconnectEnabled = true;
        Record.Connected = 1;
        CheckBoxAutoReconnectEnabled = true;
        CheckBoxAutoReconnect = true;
        WriteSettings();
        SaveSwitch("-TcpConnect", true);
        FailureCount = 0;
        if (ComboServerIndex >= kShiftServers) {
            try {
                TIniFile(LoginFileName(".Login2.ini"))
                    .WriteString("Server", kServerKeys[ComboServerIndex], EditServer);
            } catch (const std::exception& e) {
                Log("TCP", e.what());
            }
            ServerList[static_cast<size_t>(ComboServerIndex)] = EditServer;
        }
    }
    Connecting = false;
    Log("TCP", text);
    ActivePage = "tcp";
    FTimerStatus->SetEnabled(true);
}

void TFormSocketConnection::StatusDue()
{
    FTimerStatus->SetEnabled(false);
    const bool connected = FClient->Connected();
    if (OnStatus)
        OnStatus("TCP", CurrentServer, CurrentPort, connected, connected ? "Connection OK" : "Disconnected");
    if (connected)
        Caption = ConnectionName + " TCP " + CurrentServer;
}

void TFormSocketConnection::Disconnected(int status, const std::string& description)
{
    if (FDestroying)
        return;
    const std::string text = status != 0 ? Format("Disconnection %d %s", status, description.c_str())
                                         : "Disconnected " + description;
    Connecting = false;
    ButtonConnectEnabled = true;
    ButtonDisconnectEnabled = false;
    Record.Connected = 0;
    Log("TCP", text);
    if (OnStatus)
        OnStatus("TCP", CurrentServer, CurrentPort, FClient->Connected(), text);
    FTimerReconnect->SetEnabled(true);
}

void TFormSocketConnection::ReconnectTick()
{
    if (!CheckBoxAutoReconnect || FClient->Connected())
        return;
    // An attempt still under way is given up before the next server is tried, so the
    // status and the saved settings name the host actually connected.
    if (Connecting) {
        FClient->Disconnect();
        Connecting = false;
    }
    if (CheckBoxAutoShift && ComboServerIndex < kShiftServers)
        ComboServerChange((ComboServerIndex + 1) % kShiftServers);
    StartConnection();
}

void TFormSocketConnection::CheckBoxAutoReconnectClick(bool checked)
{
    CheckBoxAutoReconnect = checked;
    ReconnectTick();
}

void TFormSocketConnection::ButtonDisconnectClick()
{
    SaveSwitch("-TcpConnect", false);
    DisconnectTCP();
}

void TFormSocketConnection::DisconnectTCP()
{
    ButtonConnectEnabled = false;
    ButtonDisconnectEnabled = false;
    CheckBoxAutoReconnect = false;
    if (FClient->Connected()) {
        Log("TCP", "Disconnecting...");
        FClient->Disconnect();
    } else {
        // An attempt under way is given up; Connect is offered again.
        FClient->Disconnect();
        Log("TCP", "Disconnected");
        ButtonConnectEnabled = true;
    }
    Connecting = false;
}

void TFormSocketConnection::TCPDataIn(const uint8_t* data, int32_t n, bool endOfLine)
{
    if (OnTCPData)
        OnTCPData("TCP", TCPSourceNo, Now(), data, n);
    DataLine(true, n, endOfLine ? "TCP.E" : "TCP");
    ++RecvPackets;
    RecvBytes += n;
    FlowRow(true, n);
    if (CheckBoxUpdateStatusTCP)
        ShowStatus(StatusTCP, RecvPackets, RecvBytes, n, CurrentServer);
    ActivePage = "tcp";
}

void TFormSocketConnection::ReadyToSend()
{
    Record.Ready = 1;
    // What a short send left, or what was queued while blocked, goes now.
    Flush();
}

void TFormSocketConnection::SendTCP(const void* data, int32_t length, bool& sent)
{
    const int32_t framed = length + (SeparatorMode ? kPacketSeparatorLength : 0);
    if (!Record.Connected || static_cast<int64_t>(Record.Waiting()) + framed > kMaxPending) {
        if (Record.Connected)
            Log("TCP", Format("%d bytes wait unread: %d bytes not sent", Record.Waiting(), length));
        sent = false;
        return;
    }
    Record.OutBuffer->Write(data, length);
    if (SeparatorMode)
        Record.OutBuffer->Write(kPacketSeparator, kPacketSeparatorLength);
    sent = true;
    Flush();
    ++TCPSends;
    FlowRow(false, length);
}

void TFormSocketConnection::Flush()
{
    TBuffer& out = *Record.OutBuffer;
    int zeroSends = 0;
    bool anySent = false;
    while (Record.Connected && out.DataLength() > 0 && Record.Ready && zeroSends < kZeroSendsPerFlush) {
        int32_t waiting = 0;
        const uint8_t* front = out.PeekPointer(waiting);
        const int32_t chunk = std::min(kChunk, waiting);
        const int32_t sent = HandChunk(front, chunk);
        if (sent > 0) {
            out.Remove(sent);
            anySent = true;
        } else {
            Log("Try2flush", Format("Tosend %d Buffer %d", chunk, waiting));
            ++zeroSends;
            FTimerFlush->SetEnabled(true);
        }
    }
    if (anySent)
        out.Reclaim();
}

int32_t TFormSocketConnection::HandChunk(const uint8_t* data, int32_t length)
{
    const TSendResult r = FClient->Send(data, length);
    if (r.WouldBlock())
        Record.Ready = 0;
    else if (r.Error != 0)
        Log("TCPError", SocketErrorText(r.Error));
    // Each byte is counted once, when the socket took it.
    BytesSent += r.Sent;
    DataLine(false, r.Sent, "TCP");
    return r.Sent;
}

// ---- UDP and multicast ----

void TFormSocketConnection::ResetCounters(TStatusPanels& status)
{
    RecvPackets = 0;
    RecvBytes = 0;
    status = {"0", "0", "", "", ""};
}

void TFormSocketConnection::ShowStatus(TStatusPanels& status, int32_t count, int64_t bytes, int32_t length,
                                       const std::string& peer)
{
    status.Count = Format("%d", count);
    status.Bytes = Format("%lld", static_cast<long long>(bytes));
    status.Length = Format("%d", length);
    status.Peer = peer;
    status.Time = FormatDateTime("hh:nn:ss", Now());
}

void TFormSocketConnection::CheckBoxUDPConnectClick(bool checked)
{
    CheckBoxUDPConnect = checked;
    SaveSwitch("-UdpConnect", checked);
    if (!checked) {
        FUdp->Close();
        return;
    }
    ResetCounters(StatusUDP);
    FUdp->Close();
    // A unicast feed port is bound exclusively: a second copy of the server cannot share it.
    if (!OpenReceiver(*FUdp, "UDPRecv", Trim(EditUDPLanIP), EditUDPReceivePort, false, ""))
        return;
    Log("UDPRecv", Format("Receive Port %d", EditUDPReceivePort));
    Caption = ConnectionName + " UDP Receive " + std::to_string(FUdp->LocalPort());
    if (OnStatus)
        OnStatus("UDPRecv", "", 0, FUdp->Active(), "");
}

void TFormSocketConnection::CheckBoxMCastConnectClick(bool checked)
{
    CheckBoxMCastConnect = checked;
    SaveSwitch("-MCastConnect", checked);
    if (!checked) {
        FMCast->Close();
        return;
    }
    ResetCounters(StatusMCast);
    FMCast->Close();
    std::string error;
    const std::string group = Trim(EditMCastGroup);
    // Receivers of a group share its port.
    if (!OpenReceiver(*FMCast, "MCast", "", EditMCastPort, true, group))
        return;
    if (!FMCast->JoinMulticast(group, Trim(EditMCastLanIP), CheckBoxLoopback, error) ||
        !FMCast->SetRemote(group, EditMCastPort, error)) {
        FMCast->Close();
        Log("MCastConnect", error);
        if (OnStatus)
            OnStatus("MCast", group, EditMCastPort, false, error);
        return;
    }
    Log("MCastConnect", Format("Port %d", FMCast->LocalPort()));
    Caption = ConnectionName + " MCast " + group;
    if (OnStatus)
        OnStatus("MCast", group, EditMCastPort, FMCast->Active(), "");
}

bool TFormSocketConnection::OpenReceiver(UdpSocket& socket, const char* kind, const std::string& localAddress,
                                         int32_t port, bool share, const std::string& host)
{
    const char* source = &socket == FMCast.get() ? "MCastConnect" : "UDPConnect";
    std::string error;
    socket.SetReceiveBufferSize(UDPReceiveBuffer);
    if (!socket.Open(localAddress, port, share, error)) {
        const std::string text = Format("Port %d: %s", port, error.c_str());
        Log(source, text);
        if (OnStatus)
            OnStatus(kind, host, port, false, text);
        return false;
    }
    const int32_t granted = socket.ReceiveBufferSize();
    Log(kind, Format("Receive buffer %d bytes", granted) +
                  (granted < UDPReceiveBuffer
                       ? Format(" of %d asked (the system's limit, net.core.rmem_max)", UDPReceiveBuffer)
                       : std::string()));
    return true;
}

void TFormSocketConnection::CheckBoxLoopbackClick(bool checked)
{
    CheckBoxLoopback = checked;
    if (CheckBoxMCastConnect)
        CheckBoxMCastConnectClick(true);
}

void TFormSocketConnection::CheckBoxUDPSendClick(bool checked)
{
    CheckBoxUDPSend = checked;
    SaveSwitch("-UdpSendOn", checked);
    if (!checked) {
        FUdpSend->Close();
        return;
    }
    UDPSends = 0;
    BytesSent = 0;
    StatusSend = {"0", "0", "", "", ""};
    FUdpSend->Close();
    const std::string host = Trim(EditUDPSendIP);
    const std::string text = Format("SendTo %s on %d ", host.c_str(), EditUDPSendPort);
    std::string error;
    if (!FUdpSend->SetRemote(host, EditUDPSendPort, error) || !FUdpSend->Open("", 0, false, error)) {
        Log("UDPSend", error);
        return;
    }
    Log("UDPSend", Format("Receive Port %d", FUdpSend->LocalPort()) + text);
    Caption = ConnectionName + " UDP Send " + std::to_string(FUdpSend->LocalPort());
    if (OnStatus)
        OnStatus("UDPSend", host, EditUDPSendPort, FUdpSend->Active(), text);
}

void TFormSocketConnection::DatagramIn(bool multicast, const uint8_t* data, int32_t n, const std::string& host,
                                       int)
{
    const std::string valid = Trim(multicast ? EditMCastSourceIP : EditUDPSourceIP);
    if (!valid.empty() && valid != Trim(host)) {
        // Shown whatever "Show" says; it still counts as input for the flow check.
        MemoDataIn.AddLine(host + Format(" %d", n));
        FlowInBytes += n;
        return;
    }
    const TDataEvent& event = multicast ? OnMCastData : OnUDPData;
    if (event)
        event(multicast ? "MCast" : "UDP", multicast ? MCastSourceNo : UDPSourceNo, Now(), data, n);
    ++RecvPackets;
    RecvBytes += n;
    if (multicast ? CheckBoxUpdateStatusMCast : CheckBoxUpdateStatusUDP)
        ShowStatus(multicast ? StatusMCast : StatusUDP, RecvPackets, RecvBytes, n, host);
    DataLine(true, n, multicast ? "MCast" : "UDP");
    ActivePage = multicast ? "mcast" : "udp";
}

void TFormSocketConnection::SendUDP(const void* data, int32_t length, bool& sent)
{
    const TSendResult r = FUdpSend->Send(data, length);
    // A datagram the system refuses (too large, unreachable) is not counted as sent.
    sent = r.Error == 0 && r.Sent == length;
    if (!sent)
        return;
    ++UDPSends;
    BytesSent += length;
    if (CheckBoxShowStatusSend)
        ShowStatus(StatusSend, UDPSends, BytesSent, length, Trim(EditUDPSendIP));
    DataLine(false, length, length > kLongDatagram ? "UDP??" : "UDP");
}

void TFormSocketConnection::SendMCast(const void* data, int32_t length, bool& sent)
{
    const TSendResult r = FMCast->Send(data, length);
    sent = r.Error == 0 && r.Sent == length;
    if (sent)
        DataLine(false, length, "MCast");
    else
        Log("UDPError", SocketErrorText(r.Error));
}

void TFormSocketConnection::SendData(int32_t, const void* data, int32_t length, bool& sent)
{
    // A send that finds no open path went nowhere.
    sent = false;
    if (FClient->Connected())
        SendTCP(data, length, sent);
    if (FMCast->Active())
        SendMCast(data, length, sent);
    else if (FUdpSend->Active())
        SendUDP(data, length, sent);
}

// ---- Logs and the flow check ----

void TFormSocketConnection::Log(const std::string& source, const std::string& text)
{
    MemoLog.AddLine(FormatDateTime("hh:nn:ss:zzz ", Now()) + source + "," + text);
}

void TFormSocketConnection::DataLine(bool in, int32_t length, const std::string& kind)
{
    (in ? FlowInBytes : FlowOutBytes) += length;
    if (!CheckBoxShow)
        return;
    TLogLines& memo = in ? MemoDataIn : MemoDataOut;
    if (CheckBoxTime)
        memo.AddLine(FormatDateTime("nn:ss:zzz", Now()) + "  " + Format("%4d ", length) + kind);
    else
        memo.AddLine(Format("%4d ", length) + kind);
}

void TFormSocketConnection::ApplyFlowTimer()
{
    FTimerFlow->SetEnabled(CheckBoxInflow || CheckBoxOutflow);
    MemoLogColor = TAlarmColor::Black;
}

void TFormSocketConnection::CheckBoxInflowClick(bool checked)
{
    CheckBoxInflow = checked;
    ApplyFlowTimer();
}

void TFormSocketConnection::CheckBoxOutflowClick(bool checked)
{
    CheckBoxOutflow = checked;
    ApplyFlowTimer();
}

void TFormSocketConnection::CheckBoxWriteLogsClick(bool checked)
{
    CheckBoxWriteLogs = checked;
    ApplyFlowTimer();
}

void TFormSocketConnection::CheckBoxCheckDataFlowClick(bool checked)
{
    CheckBoxCheckDataFlow = checked;
    WriteUserInt(Key("-CheckDataFlow"), checked ? 1 : 0);
    FTimerFlow->SetEnabled(checked);
}

void TFormSocketConnection::FlowTick()
{
    bool alarm = false;
    if (FlowInBytes == FLastFlowIn) {
        if (CheckBoxInflow) {
            if (OnBeep)
                OnBeep();
            alarm = true;
        }
        const TDateTime now = TimeOfDay(Now());
        if (TCPVisible && CheckBoxCheckDataFlow && DataFlowStart >= 0 && DataFlowEnd > 0 &&
            now >= DataFlowStart && now <= DataFlowEnd && (ButtonDisconnectEnabled || !InputSeen)) {
            const bool reconnect = CheckBoxAutoReconnect;
            DisconnectTCP();
            CheckBoxAutoReconnectEnabled = true;
            CheckBoxAutoReconnect = reconnect;
        }
    } else {
        InputSeen = true;
    }
    if (FlowOutBytes == FLastFlowOut && CheckBoxOutflow) {
        if (OnBeep)
            OnBeep();
        alarm = true;
    }
    FLastFlowIn = FlowInBytes;
    FLastFlowOut = FlowOutBytes;
    if (alarm) {
        ++AlarmCount;
        MemoLogColor = AlarmCount % 2 ? TAlarmColor::Fuchsia : TAlarmColor::Red;
    } else {
        MemoLogColor = TAlarmColor::Black;
    }
}

void TFormSocketConnection::PointFlowLog(TFrameDumpFile& log, const char* direction)
{
    log.CloseFile();
    log.Folder = GetAppRootFolder() + "\\Logs\\" + FormatDateTime("yymmdd", Now()) + "\\" + ConnectionName + direction;
    log.DatePattern = "yymmdd";
    log.Suffix = "." + FConnectHHNN + ".CSV";
    log.EditFileName.clear();
}

void TFormSocketConnection::FlowRow(bool in, int32_t length)
{
    TDateTime& last = in ? FLastInRow : FLastOutRow;
    const TDateTime now = Now();
    if (last != 0) {
        const int64_t seconds = static_cast<int64_t>(std::floor((now - last) * 86400.0 + 1e-6));
        const bool moved = in ? FlowInBytes != FLastFlowIn : FlowOutBytes != FLastFlowOut;
        if (seconds != 5 || !moved)
            return;
    }
    last = now;
    if (!CheckBoxWriteLogs)
        return;
    TFrameDumpFile& log = in ? FlowLogIn : FlowLogOut;
    if (!log.Open())
        log.OpenFile(true);
    if (log.Open() && log.FileSize() == 0)
        log.WriteLine(std::string("PacketCount,LogTime,Total") + (in ? "In" : "Out") + ",DataBufferSize");
    log.WriteLine(Format("%d,%s,%lld,%d", in ? RecvPackets : TCPSends, FormatDateTime("h:nn:ss ampm", now).c_str(),
                         static_cast<long long>(in ? RecvBytes : BytesSent), length));
}
