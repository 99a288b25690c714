/*
 * Runs a TCP listener whose connection ids are used directly as indexes into an array of client
 * slots 1..kMaxSlots; each slot holds counters, addresses and an out buffer. The listener
 * callbacks set up in the constructor drive a slot's life: Connected fills it, DataIn passes bytes
 * to OnDataIn, ReadyToSend checks the address against the allowed and rejected lists, and
 * Disconnected or a stop frees it through FreeSlot. Outgoing packets go through Deliver, which
 * either sends straight to the socket or queues them in the slot's buffer through Append. The 500
 * ms flush timer then drains queued bytes with FlushClient. While the auto-disconnect is on, a 10
 * s timer drops silent clients and rejects an address after repeated drops; the rejected list
 * lives in a per-day file that ApplyRejected and SaveRejectedFile keep in step with the memo.
 */
#include "connections/KxTCPServer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "connections/KxTextLines.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kAllowedFileName = "AllowedClientIPs.txt";
constexpr const char* kRejectedFileName = "RejectedClientIPs.ini";
constexpr const char* kRTLogHeader = "ServerName, Port, Time, Event, ConnectionID, Address, ConnectIP, "
                                     "FlagConnected, StartTime, MsgIN, MsgOut, BytesIn, BytesOut, FlushCount, "
                                     "BlockCount";
constexpr const char* kSlotHeader = "ConnectionID, Address, ConnectIP, Connected, StartTime, MsgsIn, MsgsOut, "
                                    "BytesIn, BytesOut, FlushCount, BlockCount";
// The allowed list a new installation starts with: this machine only; the operator adds
// their own hosts to the file.
const std::vector<std::string> kDefaultAllowed = {"127.0.0.1"};

// Keeps only the fraction of the day count, which is the time of day: 45000.75 gives 0.75, which
// is 18:00:00.
TDateTime TimeOfDay(TDateTime t) { return t - std::floor(t); }

// The clock time as milliseconds, used as the starting serial: 01:02:03.004 gives
// ((1*60+2)*60+3)*1000+4 = 3723004.
int32_t MillisecondsSinceMidnight()
{
    int h, n, s, ms;
    DecodeTime(Now(), h, n, s, ms);
    return ((h * 60 + n) * 60 + s) * 1000 + ms;
}

} // namespace

bool IsAddressText(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

TFormTCPServer::TFormTCPServer()
    : TForm("FormTCPServer", TOwner::MainForm), Memo("TCP Server"), RTLog("FrameRTLog"),
      FListener(CreateTcpListener()), FTimerFlush(CreateTimer()), FTimerCheck(CreateTimer())
{
    Caption = "TCP Server";
    // Slots are numbered 1..kMaxSlots to match the listener's connection ids; index 0 is never
    // reset or used.
    for (int i = 1; i <= kMaxSlots; ++i)
        FSlots[static_cast<size_t>(i)].Reset(static_cast<uint16_t>(i), 'S');
    // Connected increments the serial before use, so the first client gets this value plus one.
    FSerial = MillisecondsSinceMidnight();
    RTLog.CheckBoxSave = false;
    RTLog.OnLog = [this](const std::string& line) { Memo.AddTimedLine(line); };

    FListener->SetKeepAlive(true);
    FListener->SetMaxLineLength(kMaxLineLength);
    FListener->SetMaxConnections(kMaxSlots);
    FListener->SetBufferSizes(kSocketBufferSize, kSocketBufferSize);
    // ConnectionRequest decides only on the Accept box and the live count; the address is checked
    // later, in ReadyToSend.
    FListener->OnConnectionRequest = [this](const std::string& host, int port, bool& accept) {
        ConnectionRequest(host, port, accept);
    };
    FListener->OnConnected = [this](int id, int status, const std::string&) { Connected(id, status); };
    FListener->OnDataIn = [this](int id, const uint8_t* data, int32_t n, bool eol) { DataIn(id, data, n, eol); };
    FListener->OnDisconnected = [this](int id, int, const std::string&) { Disconnected(id); };
    FListener->OnReadyToSend = [this](int id) { ReadyToSend(id); };
    FListener->OnError = [this](int id, int, const std::string& description) {
        Memo.AddTimedLine(Format("ipwIPDaemon >%s%d", description.c_str(), id));
    };

    // The flush timer is switched on by ButtonServerClick and off by ButtonStopClick; the check
    // timer follows the auto-disconnect setting.
    FTimerFlush->SetInterval(kFlushInterval);
    FTimerFlush->OnTimer = [this] { FlushAll(); };
    FTimerCheck->SetInterval(kCheckInterval);
    FTimerCheck->OnTimer = [this] { CheckSilentClients(); };
}

TFormTCPServer::~TFormTCPServer()
{
    // Set first so that the stop below does not report a state change to the owner.
    FDestroying = true;
    FTimerCheck->SetEnabled(false);
    ButtonStopClick();
    FDisconnected.clear();
    SaveWindowState();
}

// ---- Settings and lists ----

void TFormTCPServer::LoadSettings(const std::string& name, int32_t defaultPort)
{
    FServerName = name;
    Caption = name;
    Memo.Owner = name;
    // Each key is prefixed with the server name, so several servers keep separate settings, e.g.
    // "TCP1ServerPort".
    EditPort = ReadUserInt(name + "ServerPort", defaultPort);
    CheckBoxShowDropped = ReadUserInt(name + "ShowDroppedConnectionsLogs", 1) != 0;
    FAutoDisconnect = ReadUserInt(name + "AutoDisconnectClients", 0) != 0;
    // The stored time-based flag counts only while the auto-disconnect is on.
    FTimeBased = FAutoDisconnect && ReadUserInt(name + "FlagTimeBasedAutoDisconnect", 0) != 0;
    const TDateTime now = Now();
    const std::string fromText = ReadUserString(name + "AutoDisconnectFromTime", FormatDateTime("hh:nn:ss", now));
    // Given the current time of day, the same as the default text, before TryStrToTime reads the
    // stored value.
    FFromTime = TimeOfDay(now);
    TryStrToTime(fromText, FFromTime);
    RTLog.CheckBoxSave = ReadUserInt(name + "-SaveRTLogs", 1) != 0;
    CheckBoxAutoDisconnect = FAutoDisconnect;
    CheckBoxTimeBased = FTimeBased;
    // The picker shows today's date with the stored time.
    TimePickerFrom = std::floor(now) + FFromTime;
    FTimerCheck->SetEnabled(FAutoDisconnect);
}

void TFormTCPServer::CheckBoxShowDroppedClick(bool checked)
{
    CheckBoxShowDropped = checked;
    WriteUserInt(FServerName + "ShowDroppedConnectionsLogs", checked ? 1 : 0);
}

void TFormTCPServer::CheckBoxSaveRTLogClick(bool checked)
{
    RTLog.CheckBoxSave = checked;
    WriteUserInt(FServerName + "-SaveRTLogs", checked ? 1 : 0);
}

void TFormTCPServer::ButtonSetClick()
{
    FAutoDisconnect = CheckBoxAutoDisconnect;
    FTimeBased = FAutoDisconnect && CheckBoxTimeBased;
    // Only the time of day is kept; the picker's date is dropped.
    FFromTime = TimeOfDay(TimePickerFrom);
    WriteUserInt(FServerName + "AutoDisconnectClients", FAutoDisconnect ? 1 : 0);
    WriteUserInt(FServerName + "FlagTimeBasedAutoDisconnect", FTimeBased ? 1 : 0);
    WriteUserString(FServerName + "AutoDisconnectFromTime", FormatDateTime("hh:nn:ss", FFromTime));
    FTimerCheck->SetEnabled(FAutoDisconnect);
    AutoDisconnectEditing = false;
}

std::string TFormTCPServer::GetAllowedIP(int index) const
{
    return index >= 0 && index < AllowedIPCount() ? FAllowed[static_cast<size_t>(index)] : std::string();
}

void TFormTCPServer::LoadAllowedClientIPs()
{
    // InitClientIPLists normally sets the path; this fallback lets the list load on its own.
    if (FAllowedFile.empty())
        FAllowedFile = GetExePath() + kAllowedFileName;
    FAllowed.clear();
    std::string error;
    // A missing file is created holding the default list, which is also the list used.
    if (!FileExists(FAllowedFile)) {
        FAllowed = kDefaultAllowed;
        if (!WriteTextLines(FAllowedFile, FAllowed, error))
            Refused("Cannot write", FAllowedFile, error);
        return;
    }
    std::vector<std::string> lines;
    // A read error is logged, but the loop still takes whatever lines holds.
    if (!ReadTextLines(FAllowedFile, lines, error))
        Refused("Cannot read all of", FAllowedFile, error);
    for (const std::string& line : lines) {
        const std::string ip = Trim(line);
        // Lines that are empty or hold anything but digits and dots after trimming are skipped.
        if (IsAddressText(ip))
            FAllowed.push_back(ip);
    }
}

void TFormTCPServer::InitClientIPLists(const std::string& folderSuffix)
{
    FAllowedFile = GetExePath() + kAllowedFileName;
    // These lines go only to the owner's OnLog, not the memo; without a handler nothing is logged.
    auto log = [this](const std::string& line) {
        if (OnLog)
            OnLog(line);
    };
    log("Loading Allowed Client IPs for " + FServerName + "...");
    LoadAllowedClientIPs();
    log(Format("Total Allowed IPs: %d", AllowedIPCount()));
    log("");

    // The rejected list lives in a folder per day, Logs\RejectedClientIPs\<yymmdd><suffix>\, so
    // each day's run finds or creates its own file.
    const std::string folder = VolumePath(GetAppRootFolder() + "\\Logs\\RejectedClientIPs\\" +
                                          FormatDateTime("yymmdd", Now()) + folderSuffix + "\\");
    CheckOrMakeFullPath(folder);
    FRejectedFile = folder + kRejectedFileName;
    // An empty file is created so that LoadRejectedFile, which returns on a missing file, has
    // something to read.
    if (std::string error; !FileExists(FRejectedFile) && !WriteTextLines(FRejectedFile, {}, error))
        Refused("Cannot write", FRejectedFile, error);
    // At start, the file's addresses become FRejected and any clients already connected from them
    // are dropped.
    LoadRejectedFile(true);
    ApplyRejected();
}

void TFormTCPServer::LoadRejectedFile(bool clearMemo)
{
    if (!FileExists(FRejectedFile))
        return;
    // Taken before clearing, so replacing a non-empty memo with an empty file still counts as a
    // change.
    const bool hadLines = !MemoRejected.empty();
    if (clearMemo)
        MemoRejected.clear();
    std::vector<std::string> lines;
    if (std::string error; !ReadTextLines(FRejectedFile, lines, error))
        Refused("Cannot read all of", FRejectedFile, error);
    for (const std::string& line : lines) {
        const std::string ip = Trim(line);
        if (IsAddressText(ip))
            MemoRejected.push_back(ip);
    }
    // The flag marks the memo as differing from FRejected until Apply; an empty memo loaded from
    // an empty file leaves it false.
    FRejectedModified = !MemoRejected.empty() || hadLines;
}

void TFormTCPServer::ApplyRejected()
{
    std::vector<std::string> kept;
    for (const std::string& line : MemoRejected) {
        const std::string ip = Trim(line);
        if (!ip.empty() && std::find(kept.begin(), kept.end(), ip) == kept.end())
            kept.push_back(ip);
    }
    MemoRejected = kept;
    if (!MemoRejected.empty())
        Memo.AddLine("Rejected ClientIPs:");
    // FRejected is replaced entirely, so addresses removed from the memo are accepted again.
    FRejected = kept;
    for (const std::string& ip : FRejected)
        Memo.AddLine(ip);
    StatusRejectedCount = Format("Total Rejected IPs: %d", static_cast<int>(FRejected.size()));
    FRejectedModified = false;
    // Clients already connected from a rejected address are dropped now; -1 makes DropByAddress
    // search for the slot, and each address without a client logs a "not found" line.
    for (const std::string& ip : FRejected)
        DropByAddress(ip, -1);
}

void TFormTCPServer::SaveRejectedFile()
{
    // Writes FRejected, not the memo, so edits that were not applied are not saved; the flag is
    // cleared even when the write fails.
    if (std::string error; !WriteTextLines(FRejectedFile, FRejected, error))
        Refused("Cannot write", FRejectedFile, error);
    FRejectedModified = false;
}

void TFormTCPServer::Refused(const std::string& verb, const std::string& fileName, const std::string& error)
{
    Memo.AddTimedLine(verb + " " + error);
    FileErrorToErrorLog(Name, verb, fileName, ReasonOf(error, fileName));
}

void TFormTCPServer::MemoRejectedChange(std::vector<std::string> lines)
{
    // Edits reach FRejected only through Apply.
    MemoRejected = std::move(lines);
    FRejectedModified = true;
}

void TFormTCPServer::ButtonApplyClick()
{
    // Applies first, so the file gets the cleaned list.
    ApplyRejected();
    SaveRejectedFile();
}

void TFormTCPServer::ButtonLoadFileClick()
{
    // With an empty FRejected the file loads without asking; answering No appends the file's lines
    // to the memo. Loading does not apply them; the modified flag leaves that to Apply.
    bool clear = true;
    if (!FRejected.empty())
        clear = MessageDlg("Do you want to overwrite existing IPs?", TMsgDlgType::mtConfirmation, mbYesNo) ==
                TModalResult::mrYes;
    LoadRejectedFile(clear);
}

void TFormTCPServer::RejectAddress(const std::string& address)
{
    // An address with other characters is not added, but the list is still applied and saved.
    if (IsAddressText(address))
        MemoRejected.push_back(address);
    ApplyRejected();
    SaveRejectedFile();
}

bool TFormTCPServer::FormCloseQuery()
{
    // Yes applies and saves, No discards the memo edits, and Cancel keeps the form open with the
    // flag still set.
    if (FRejectedModified) {
        const TModalResult answer = MessageDlg("IPs to be rejected have been modified. Do you want to save?",
                                               TMsgDlgType::mtConfirmation, mbYesNoCancel);
        if (answer == TModalResult::mrCancel)
            return false;
        if (answer == TModalResult::mrYes)
            ButtonApplyClick();
        FRejectedModified = false;
    }
    // The silence check stops once the form is allowed to close; the flush timer is left to
    // ButtonStopClick.
    FTimerCheck->SetEnabled(false);
    return true;
}

bool TFormTCPServer::IsAllowed(const std::string& address) const
{
    return std::find(FAllowed.begin(), FAllowed.end(), address) != FAllowed.end();
}

bool TFormTCPServer::Accepted(const std::string& address) const
{
    // An allowed address passes even when it is also rejected. The rejected lookup trims the
    // address; the allowed lookup compares it as given.
    return IsAllowed(address) || std::find(FRejected.begin(), FRejected.end(), Trim(address)) == FRejected.end();
}

// ---- Listening ----

std::string TFormTCPServer::GetRTLogBaseName() const
{
    // For example ...\Logs\<yymmdd>\RTLogs_<ServerIPText>_<port>_, below which the RT log names
    // its files.
    return GetAppRootFolder() + "\\Logs\\" + FormatDateTime("yymmdd", Now()) + "\\RTLogs_" + ServerIPText + "_" +
           std::to_string(FPort) + "_";
}

void TFormTCPServer::PointRTLog()
{
    RTLog.Folder = GetRTLogBaseName();
    RTLog.Suffix = ".csv";
    RTLog.DatePattern = "yymmdd.hhnn";
    // Closes the file of the old port, so the next write starts a file named for the new port.
    RTLog.CloseFile();
    // Opens the file under its new name, only while "Save?" is ticked.
    RTLog.WriteLine(kRTLogHeader);
}

void TFormTCPServer::ButtonServerClick()
{
    // Clicks while listening or while the button is disabled are ignored.
    if (FListener->Listening() || !ButtonServerEnabled)
        return;
    ButtonServerEnabled = false;
    ButtonStopEnabled = true;
    const int32_t port = EditPort;
    // The RT log is repointed only when the port changes, so a restart on the same port keeps the
    // same file.
    if (port != FPort) {
        FPort = port;
        PointRTLog();
    }
    FLiveCount = 0;
    std::string error;
    // Any earlier listening is switched off before the port is set; its error is ignored.
    FListener->SetListening(false, error);
    FListener->SetLocalPort(port);
    Memo.AddTimedLine(Format("MaxConnections: %d", FListener->MaxConnections()));
    // On failure the error is kept in ListenError, the buttons return to the stopped state and the
    // port is not saved.
    if (!FListener->SetListening(true, error)) {
        ListenError = error;
        Memo.AddTimedLine(Format("Cannot listen on port %d: %s", port, error.c_str()));
        ButtonServerEnabled = true;
        ButtonStopEnabled = false;
        return;
    }
    ListenError.clear();
    // The port is stored only after listening succeeds.
    WriteUserInt(FServerName + "ServerPort", port);
    if (OnServerState)
        OnServerState(ServerNumber, port, 1, Now());
    EditPortEnabled = false;
    Caption = FServerName + " started on " + std::to_string(port);
    FTimerFlush->SetEnabled(true);
}

void TFormTCPServer::FreeSlot(int slot)
{
    TLogFileFields& s = Slot(slot);
    s.Connected = 0;
    s.Ready = 0;
    // Connected is cleared before the row is written, so the row shows 0 in its Connected column.
    s.Duration = Now() - s.StartTime;
    // The connection log has a row for every client that goes, at a stop as at a disconnect.
    LogEvent("D", slot, "Disconnected", true);
    // Unsent bytes go, and with them the memory a backlog took.
    s.OutBuffer.reset();
    s.Reset(static_cast<uint16_t>(slot), 'S');
}

void TFormTCPServer::ButtonStopClick()
{
    // Set to 0 at once; Disconnected never lowers it below 0.
    FLiveCount = 0;
    std::string error;
    FListener->SetListening(false, error);
    // Every slot is free before any socket closes, so the disconnect events that follow
    // find nothing half-closed and the live count stays at 0.
    std::vector<int> open;
    // Only slots up to FHighest are scanned; the stop does not lower FHighest.
    for (int i = 1; i <= std::min(FHighest, kMaxSlots); ++i) {
        if (Slot(i).Connected) {
            open.push_back(i);
            FreeSlot(i);
        }
    }
    for (int i : open) {
        try {
            // Errors from one socket are swallowed, so the remaining slots still close.
            if (FListener->Connected(i))
                FListener->Disconnect(i);
        } catch (const std::exception&) {
            // A slot that fails to close is free all the same.
        }
    }
    if (OnServerState && !FDestroying)
        OnServerState(ServerNumber, FPort, 0, Now());
    ButtonServerEnabled = true;
    ButtonStopEnabled = false;
    // The port can be edited again unless the owner locked it.
    EditPortEnabled = !PortLocked;
    FTimerFlush->SetEnabled(false);
    PanelCUsers = 0;
    // FPort stays -1 until the first start, so a stop before any start keeps the caption.
    if (FPort >= 0)
        Caption = FServerName + " stopped on " + std::to_string(FPort);
}

// ---- Listener events ----

void TFormTCPServer::ConnectionRequest(const std::string&, int, bool& accept)
{
    // Refuses only when the Accept box is cleared or kMaxSlots clients are live.
    accept = CheckBoxAccept && FLiveCount < kMaxSlots;
    if (!accept)
        Memo.AddTimedLine("Connection refused");
}

void TFormTCPServer::Connected(int id, int status)
{
    // A failed connect, or an id outside 1..kMaxSlots, gets no slot.
    if (status != 0 || id < 1 || id > kMaxSlots)
        return;
    // In separator mode the listener cuts incoming data at the separator.
    if (SeparatorMode)
        FListener->SetEndOfLine(id, kPacketSeparator);
    ++FLiveCount;
    // Each connection gets a new serial: FSerial 3723004 gives serial 3723005 and address
    // "scast.3723005". SendData finds the slot by this serial.
    ++FSerial;
    TLogFileFields& s = Slot(id);
    s.Serial = FSerial;
    s.SetAddress("scast." + std::to_string(FSerial));
    s.SetConnectIP(FListener->RemoteHost(id));
    s.RemotePort = FListener->RemotePort(id);
    s.MaxChunk = kChunkLimit;
    s.Connected = 1;
    s.Ready = 1;
    s.StartTime = Now();
    s.DataSeen = 0;
    // An existing buffer is emptied; otherwise a new one is created with kOutBufferCapacity.
    if (!s.OutBuffer)
        s.OutBuffer = std::make_unique<TBuffer>(kOutBufferCapacity);
    else
        s.OutBuffer->Clear();
    s.OutBuffer->OnError = [this](const std::string& source, const std::string& message) {
        Memo.AddTimedLine(source + " >" + message);
    };
    // FHighest only grows here and is lowered only by ButtonCheckMaxClick; the loops over
    // 1..FHighest rely on it covering every connected slot.
    if (id > FHighest) {
        FHighest = id;
        PanelMUsers = FHighest;
    }
    if (OnClientState)
        OnClientState(ServerNumber, s, 1);
    LogEvent("C", id, "Connected", true);
}

void TFormTCPServer::DataIn(int id, const uint8_t* data, int32_t n, bool endOfLine)
{
    // Data for a slot that is not marked connected, such as one already freed by a stop, is
    // ignored.
    if (id < 1 || id > kMaxSlots || !Slot(id).Connected)
        return;
    TLogFileFields& s = Slot(id);
    // BytesIn counts every chunk, but MsgsIn and DataSeen count only chunks passed to OnDataIn;
    // DataSeen spares the slot from the silence check.
    s.BytesIn += n;
    if (CheckBoxShowIn)
        LogEvent("I", id, Format("Datain %d EOL %d", n, endOfLine ? 1 : 0), false);
    if (OnDataIn) {
        ++s.MsgsIn;
        s.DataSeen = 1;
        OnDataIn(s, data, n);
    }
}

void TFormTCPServer::Disconnected(int id)
{
    // A slot already freed (by a stop) has nothing more to close.
    if (id < 1 || id > kMaxSlots || !Slot(id).Connected)
        return;
    FLiveCount = std::max(0, FLiveCount - 1);
    FreeSlot(id);
}

void TFormTCPServer::ReadyToSend(int id)
{
    if (id < 1 || id > kMaxSlots || !Slot(id).Connected)
        return;
    TLogFileFields& s = Slot(id);
    // A client whose address is rejected is dropped instead of being marked ready, on any ready
    // event.
    if (Accepted(s.ConnectIP)) {
        s.Ready = 1;
        if (CheckBoxShowOut)
            LogEvent("O", id, "Ready", false);
    } else {
        DropByAddress(s.ConnectIP, id);
    }
}

// ---- Sending ----

bool TFormTCPServer::SendStream(int slot, TMemoryStream& stream)
{
    if (slot < 1 || slot > kMaxSlots)
        return false;
    // The position is reset before and after, so the caller can reuse the stream; Deliver reads
    // its memory directly.
    stream.SetPosition(0);
    Deliver(slot, stream.Memory(), static_cast<int32_t>(stream.Size()));
    stream.SetPosition(0);
    return true;
}

void TFormTCPServer::SendData(int32_t serial, const void* data, int32_t length, bool& sent)
{
    // The event is logged with slot 0 when the serial is unknown, and sent then stays as the
    // caller set it.
    const int slot = FindSlotBySerial(serial);
    if (CheckBoxShowOut)
        LogEvent("O", slot, Format("Dataout %d ", length), false);
    if (slot == 0)
        return;
    Deliver(slot, static_cast<const uint8_t*>(data), length);
    sent = true;
}

void TFormTCPServer::Deliver(int slot, const uint8_t* data, int32_t n)
{
    TLogFileFields& s = Slot(slot);
    const int32_t total = n + kPacketSeparatorLength;
    // The direct path needs separator mode, a connected slot, nothing queued, and packet plus
    // separator within one chunk (MaxChunk, or kChunkLimit = 131072 when unset). Otherwise the
    // packet is appended and EndPacket queues the separator and flushes; queuing behind waiting
    // bytes keeps packets in order.
    if (!SeparatorMode || !s.Connected || s.Waiting() > 0 || n < 0 || total > (s.MaxChunk > 0 ? s.MaxChunk : kChunkLimit)) {
        Append(slot, data, n, false);
        if (SeparatorMode)
            EndPacket(slot);
        return;
    }
    // Nothing waits: the packet and its separator go to the kernel from the caller's bytes,
    // and only what it does not take is queued. Counters and lines are those of the two
    // appends and the flush.
    s.MsgsOut += 2;
    s.BytesOut += total;
    if (CheckBoxShowOut)
        LogEvent("O", slot, "EOL", false);
    ++s.FlushCount;
    // The packet and then the separator go to the socket in one call.
    const int32_t sent = SendChunk(slot, data, n, kPacketSeparator, kPacketSeparatorLength);
    s.Ready = 1;
    if (sent >= total)
        return;
    s.Ready = 0;
    ++s.BlockCount;
    if (!s.OutBuffer)
        s.OutBuffer = std::make_unique<TBuffer>(kOutBufferCapacity);
    // With n = 100 (total 108), sent 40 queues 60 packet bytes and all 8 separator bytes; sent 103
    // queues no packet bytes and, with markerSent 3, the last 5 separator bytes.
    if (sent < n)
        s.OutBuffer->Write(data + sent, n - sent);
    const int32_t markerSent = std::max(0, sent - n);
    s.OutBuffer->Write(kPacketSeparator + markerSent, kPacketSeparatorLength - markerSent);
    if (CheckBoxShowOut)
        LogEvent("O", slot, Format("To send %d sent %d Buffer %d", total, sent, s.Waiting()), false);
}

void TFormTCPServer::Append(int slot, const void* data, int32_t n, bool flush)
{
    TLogFileFields& s = Slot(slot);
    if (!s.Connected)
        return;
    // kMaxPending is 786432. The sum is taken in 64 bits so a large n cannot wrap. Past the limit
    // nothing is queued or counted, and the client is dropped.
    if (static_cast<int64_t>(s.Waiting()) + n > kMaxPending) {
        Memo.AddTimedLine(Format("%d >%d bytes unread: dropped", slot, s.Waiting() + n));
        DropSlot(slot);
        return;
    }
    if (!s.OutBuffer)
        s.OutBuffer = std::make_unique<TBuffer>(kOutBufferCapacity);
    s.OutBuffer->Write(data, n);
    ++s.MsgsOut;
    s.BytesOut += n;
    if (flush)
        FlushClient(slot);
}

void TFormTCPServer::EndPacket(int slot)
{
    // Outside separator mode a packet has no end marker, and ending it only flushes.
    if (SeparatorMode) {
        if (CheckBoxShowOut)
            LogEvent("O", slot, "EOL", false);
        Append(slot, kPacketSeparator, kPacketSeparatorLength, true);
    } else {
        FlushClient(slot);
    }
}

void TFormTCPServer::FlushClient(int slot)
{
    if (slot < 1 || slot > kMaxSlots)
        return;
    TLogFileFields& s = Slot(slot);
    // FlushCount counts calls, even when there is no buffer or nothing is sent.
    ++s.FlushCount;
    if (!s.OutBuffer)
        return;
    TBuffer& out = *s.OutBuffer;
    bool anySent = false;
    // Stops when the buffer is empty, the slot disconnects, or the socket takes less than a chunk;
    // the rest waits for the next FlushAll pass.
    while (s.Connected && out.DataLength() > 0) {
        int32_t waiting = 0;
        const uint8_t* front = out.PeekPointer(waiting);
        // The chunk is the contiguous length at the buffer's front, capped at the slot's chunk
        // limit.
        const int32_t chunk = std::min(s.MaxChunk > 0 ? s.MaxChunk : kChunkLimit, waiting);
        const int32_t sent = SendChunk(slot, front, chunk, nullptr, 0);
        s.Ready = 1;
        out.Remove(sent);
        anySent = anySent || sent > 0;
        if (sent < chunk) {
            s.Ready = 0;
            ++s.BlockCount;
            if (CheckBoxShowOut)
                LogEvent("O", slot, Format("To send %d sent %d Buffer %d", chunk, sent, out.DataLength()), false);
            break;
        }
    }
    // Packing after every flush of a backlog moved the whole backlog each time.
    if (anySent)
        out.Reclaim();
}

int32_t TFormTCPServer::SendChunk(int slot, const uint8_t* data, int32_t size, const char* more, int32_t moreSize)
{
    // Nothing is sent on a closed connection; the 0 returned makes callers treat the send as
    // blocked.
    if (!FListener->Connected(slot))
        return 0;
    TLogFileFields& s = Slot(slot);
    const int32_t length = size + moreSize;
    const TSendResult r = moreSize > 0 ? FListener->Send(slot, data, size, more, moreSize) : FListener->Send(slot, data, size);
    // On a send error Ready is cleared. Other errors are always shown, but a would-block only when
    // more than kShowBlockedAbove bytes wait. r.Sent is still returned, so the bytes taken are
    // removed.
    if (r.Error != 0) {
        s.Ready = 0;
        if (!r.WouldBlock())
            Memo.AddTimedLine(Format("%d >%s", slot, SocketErrorText(r.Error).c_str()));
        else if (s.Waiting() > kShowBlockedAbove)
            Memo.AddTimedLine(Format("%d >Blocked %d OutBuf %d ", slot, s.BlockCount, s.Waiting()));
        return r.Sent;
    }
    // A short send without an error counts one block here.
    if (r.Sent == length) {
        if (CheckBoxShowOut)
            LogEvent("O", slot, Format("Sent %d", r.Sent), false);
    } else {
        if (CheckBoxShowOut)
            LogEvent("O", slot, Format("sent %d  required to send %d ", r.Sent, length), false);
        ++s.BlockCount;
    }
    return r.Sent;
}

void TFormTCPServer::FlushAll()
{
    // Counts every connected slot for the CUsers panel, including slots with nothing to send.
    int32_t connected = 0;
    for (int i = 1; i <= std::min(FHighest, kMaxSlots); ++i) {
        TLogFileFields& s = Slot(i);
        if (!s.Connected)
            continue;
        ++connected;
        if (s.Waiting() == 0)
            continue;
        // An exception in one slot is logged and the pass goes on with the rest.
        try {
            FlushClient(i);
        } catch (const std::exception& e) {
            Memo.AddTimedLine(Format("%dO >%s", i, e.what()));
        }
    }
    PanelCUsers = connected;
}

int TFormTCPServer::FindSlotBySerial(int32_t serial) const
{
    for (int i = 1; i <= std::min(FHighest, kMaxSlots); ++i) {
        const TLogFileFields& s = FSlots[static_cast<size_t>(i)];
        if (s.Connected && s.Serial == serial)
            return i;
    }
    return 0;
}

// ---- Logging ----

bool TFormTCPServer::Shows(const std::string& event) const
{
    return (event == "I" && CheckBoxShowIn) || (event == "O" && CheckBoxShowOut);
}

void TFormTCPServer::LogEvent(const std::string& event, int slot, const std::string& text, bool writeCsv)
{
    if (Shows(event))
        Memo.AddTimedLine(Format("%3d ", slot) + event + " >" + text);
    if (writeCsv)
        WriteRTLogRow(text, slot);
}

std::string TFormTCPServer::SlotLine(int slot) const
{
    if (slot < 1 || slot > kMaxSlots)
        return {};
    const TLogFileFields& s = FSlots[static_cast<size_t>(slot)];
    // Columns follow kSlotHeader; ConnectIP is right-aligned in 15 characters.
    std::string line = Format("%d, %s, %15s, %d, ", s.ConnectionID, s.Address.c_str(), s.ConnectIP.c_str(),
                              s.Connected);
    line += FormatDateTime("hh:nn:ss, ", s.StartTime);
    AppendFormat(line, "%d, %d, %lld, %lld, ", s.MsgsIn, s.MsgsOut, static_cast<long long>(s.BytesIn),
                 static_cast<long long>(s.BytesOut));
    AppendFormat(line, "%d, %d", s.FlushCount, s.BlockCount);
    return line;
}

void TFormTCPServer::WriteRTLogRow(const std::string& event, int slot)
{
    if (!RTLog.CheckBoxSave)
        return;
    // The row follows kRTLogHeader: server name, port and time, then the event text and the slot's
    // fields.
    RTLog.WriteLine(Format("%s,%d,%s,", FServerName.c_str(), FPort, FormatDateTime("hh:nn:ss", Now()).c_str()) +
                    Format("%s,%s", event.c_str(), SlotLine(slot).c_str()));
}

void TFormTCPServer::ButtonListUsersClick()
{
    Memo.Clear1Click();
    Memo.AddLine(kSlotHeader);
    for (int i = 1; i <= std::min(FHighest, kMaxSlots); ++i)
        Memo.AddLine(SlotLine(i));
}

void TFormTCPServer::ButtonCheckMaxClick()
{
    const int before = FHighest;
    // FHighest 12 with only slots 3 and 7 connected gives 7; with no connected slot it gives 0.
    int highest = 0;
    for (int i = 1; i <= std::min(FHighest, kMaxSlots); ++i)
        if (Slot(i).Connected)
            highest = i;
    FHighest = highest;
    Memo.AddTimedLine(Format("old %d new %d", before, highest));
    PanelMUsers = FHighest;
}

// ---- Dropping ----

void TFormTCPServer::DropByAddress(const std::string& address, int slot)
{
    // With -1, the scan starts at the first slot whose ConnectIP matches; a given slot starts the
    // scan there. Every later connected slot with that address is then dropped.
    int start = slot;
    if (slot == -1) {
        start = 0;
        for (int i = 1; i <= kMaxSlots && start == 0; ++i)
            if (Slot(i).ConnectIP == address)
                start = i;
        if (start == 0) {
            Memo.AddTimedLine("ConnectionID not found for ClientIP: " + address);
            return;
        }
    } else if (slot < 1 || slot > kMaxSlots) {
        Memo.AddTimedLine(Format("Cannot disconnect!! Incorrect ConnectionID: %d for ClientIP: %s", slot,
                                 address.c_str()));
        return;
    }
    try {
        // An exception ends the loop, so later slots with the address stay connected.
        for (int i = start; i <= kMaxSlots; ++i)
            if (Slot(i).ConnectIP == address && Slot(i).Connected)
                DropSlot(i);
    } catch (const std::exception&) {
        Memo.AddTimedLine("ERROR: Failed to drop connection for ClientIP: " + address);
    }
}

void TFormTCPServer::DropSlot(int slot)
{
    TLogFileFields& s = Slot(slot);
    // Ready is cleared at once; the slot stays Connected until Disconnected frees it.
    s.Ready = 0;
    if (CheckBoxShowDropped)
        Memo.AddTimedLine(Format("Connection dropped for ClientIP: %s and ConnectionID: %d", s.ConnectIP.c_str(),
                                 slot));
    LogEvent("C", slot, "Connection Dropped", true);
    // The disconnect event follows and frees the slot.
    FListener->Disconnect(slot);
}

void TFormTCPServer::CheckSilentClients()
{
    const TDateTime now = Now();
    // In time-based mode no check runs before FFromTime on any day.
    if (FTimeBased && TimeOfDay(now) < FFromTime)
        return;
    for (int i = 1; i <= std::min(FHighest, kMaxSlots); ++i) {
        TLogFileFields& s = Slot(i);
        // Allowed addresses, free slots, clients that sent data and clients connected for less
        // than kSilentSeconds are skipped. Elapsed days times 86,400,000 give milliseconds, so
        // 0.0002 days is 17280 ms, which is past 10000.
        if (IsAllowed(s.ConnectIP) || !s.Connected || s.DataSeen ||
            std::llround((now - s.StartTime) * 86'400'000.0) < kSilentSeconds * 1000LL)
            continue;
        // A silent client is dropped only while no other connected slot has sent data.
        bool othersTalk = false;
        for (int j = 1; j <= kMaxSlots && !othersTalk; ++j)
            othersTalk = j != i && Slot(j).Connected && Slot(j).DataSeen;
        if (othersTalk)
            continue;
        // Copied first so that the record keeps the address even if the drop frees the slot.
        const std::string address = s.ConnectIP;
        DropSlot(i);
        auto record = std::find_if(FDisconnected.begin(), FDisconnected.end(),
                                   [&](const TDisconnectedClientIPs& r) { return r.IP == address; });
        if (record == FDisconnected.end()) {
            // The first drop records 1 and each later drop adds one. At kDropsToReject the record
            // is removed and the address is rejected and saved, which also drops its other
            // clients.
            FDisconnected.push_back({address, 1});
            continue;
        }
        if (++record->Drops >= kDropsToReject) {
            FDisconnected.erase(record);
            RejectAddress(address);
        }
    }
}
