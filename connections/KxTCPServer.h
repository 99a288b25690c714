// TFormTCPServer: the TCP server client programs connect to. It numbers up to 250
// connections in slots, hands every received chunk to the message layer, keeps one out
// buffer per slot that the broadcast and the replies append to and writes it to the socket
// in chunks, checks client addresses against the allowed and rejected lists, drops clients
// that stay silent, and logs connection events to a CSV file and its memo.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connections/KxLogFileFields.h"
#include "foundation/KxForm.h"
#include "foundation/KxFrameDumpFile.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxMemoryStream.h"
#include "platform/Sockets.h"
#include "platform/Timer.h"

// The packet separator of links that use one: written after every packet, and the end of
// line at which the receiving side cuts.
inline constexpr const char* kPacketSeparator = "[-=**=-]";
inline constexpr int32_t kPacketSeparatorLength = 8;

// An address the auto-disconnect dropped, and how often.
struct TDisconnectedClientIPs {
    std::string IP;
    int32_t Drops = 0;
};

class TFormTCPServer : public TForm {
public:
    static constexpr int kMaxSlots = 250;
    static constexpr int32_t kChunkLimit = 0x20000;
    static constexpr int32_t kOutBufferCapacity = 32768;
    static constexpr int kMaxLineLength = 65536;
    static constexpr int kSocketBufferSize = 16348;
    static constexpr int kFlushInterval = 500;
    static constexpr int kCheckInterval = 10000;
    // A silent client is a candidate for the auto-disconnect after this long.
    static constexpr int kSilentSeconds = 10;
    // Drops of one address by the auto-disconnect before it is rejected.
    static constexpr int32_t kDropsToReject = 10;
    // Waiting bytes above which a blocked send is shown in the memo.
    static constexpr int32_t kShowBlockedAbove = 262144;
    // What may wait for one client, whatever is sent (broadcast, catch-up, replies): a
    // client whose buffer would grow past it does not read and is dropped. The broadcast
    // and the bulk replies stop at 524,288 bytes; this leaves room for one more reply.
    static constexpr int32_t kMaxPending = 0x80000 + 0x40000;

    using TServerStateEvent =
        std::function<void(int32_t serverNumber, int32_t port, int32_t state, TDateTime time)>;
    using TClientStateEvent = std::function<void(int32_t serverNumber, TLogFileFields& slot, int32_t state)>;
    using TDataInEvent = std::function<void(TLogFileFields& slot, const uint8_t* data, int32_t length)>;
    using TLogEvent = std::function<void(const std::string& text)>;

    TFormTCPServer();
    ~TFormTCPServer() override;

    // Operations of the owner.
    void LoadSettings(const std::string& name, int32_t defaultPort);
    // folderSuffix: the rejected list's folder below the day's ("\VOVodero\TCPServer1\").
    void InitClientIPLists(const std::string& folderSuffix);
    void LoadAllowedClientIPs();
    int AllowedIPCount() const { return static_cast<int>(FAllowed.size()); }
    std::string GetAllowedIP(int index) const;
    void ButtonServerClick();
    void ButtonStopClick();
    // Appends the whole stream to the slot's out buffer (and ends the packet).
    bool SendStream(int slot, TMemoryStream& stream);
    // The message layer's send target: appends to the slot of that serial; sent is left
    // as given when no connected slot has the serial.
    void SendData(int32_t serial, const void* data, int32_t length, bool& sent);
    // Writes the slot's out buffer now, in chunks, until the socket takes less.
    void FlushClient(int slot);
    // The first connected slot among 1..highest with that serial; 0 when none.
    int FindSlotBySerial(int32_t serial) const;
    void LogEvent(const std::string& event, int slot, const std::string& text, bool writeCsv);
    std::string GetRTLogBaseName() const;
    int32_t GetPort() const { return FPort; }

    TLogFileFields& Slot(int slot) { return FSlots[static_cast<size_t>(slot)]; }
    int HighestSlot() const { return FHighest; }
    int LiveCount() const { return FLiveCount; }
    bool Listening() const { return FListener->Listening(); }
    const std::vector<std::string>& AllowedIPs() const { return FAllowed; }
    const std::vector<std::string>& RejectedIPs() const { return FRejected; }
    const std::vector<TDisconnectedClientIPs>& DisconnectedClientIPs() const { return FDisconnected; }
    std::string ServerName() const { return FServerName; }

    // Why the last start could not listen (the port in use, say); empty once it listens.
    std::string ListenError;

    // Fields the owner sets.
    int32_t ServerNumber = 1;
    bool SeparatorMode = false;
    std::string ServerIPText = "IPNotSet";
    bool PortLocked = false;

    // Operator controls.
    int32_t EditPort = 0;
    bool EditPortEnabled = true;
    bool ButtonServerEnabled = true;
    bool ButtonStopEnabled = false;
    bool CheckBoxAccept = true;
    bool CheckBoxShowIn = false;
    bool CheckBoxShowOut = false;
    void ButtonListUsersClick();
    void ButtonCheckMaxClick();
    void ButtonClearClick() { Memo.Clear1Click(); }
    bool CheckBoxShowDropped = true;
    void CheckBoxShowDroppedClick(bool checked);
    // "Save?" of the RT log.
    void CheckBoxSaveRTLogClick(bool checked);

    // Auto-disconnect group: "Edit" opens it, "Set" applies the boxes and the time.
    bool CheckBoxAutoDisconnect = false;
    bool CheckBoxTimeBased = false;
    TDateTime TimePickerFrom = 0;
    bool AutoDisconnectEditing = false;
    void ButtonEditClick() { AutoDisconnectEditing = true; }
    void ButtonSetClick();
    bool TimeBasedAutoDisconnect() const { return FTimeBased; }
    TDateTime AutoDisconnectFromTime() const { return FFromTime; }

    // Page "Manage Connections": the memo of addresses to reject.
    std::vector<std::string> MemoRejected;
    // The operator edited the memo; enables "Apply".
    void MemoRejectedChange(std::vector<std::string> lines);
    bool RejectedModified() const { return FRejectedModified; }
    void ButtonApplyClick();
    void ButtonLoadFileClick();
    std::string RejectedFileName() const { return FRejectedFile; }
    std::string StatusRejectedCount;

    // Closing with unsaved rejected addresses asks first; false keeps the form open.
    bool FormCloseQuery() override;

    // Panels "CUsers" (connected slots of the last flush pass) and "MUsers" (highest slot).
    int32_t PanelCUsers = 0;
    int32_t PanelMUsers = 0;

    TFrameMemo Memo;
    TFrameDumpFile RTLog;

    TServerStateEvent OnServerState;
    TClientStateEvent OnClientState;
    TDataInEvent OnDataIn;
    TLogEvent OnLog;

    // Timers, for the window and tests: the 500 ms flush pass and the 10 s silence check.
    Timer& TimerFlush() { return *FTimerFlush; }
    Timer& TimerCheck() { return *FTimerCheck; }
    TcpListener& Listener() { return *FListener; }

    // Every 500 ms while listening.
    void FlushAll();
    // Every 10 s while the auto-disconnect is on.
    void CheckSilentClients();

private:
    void ConnectionRequest(const std::string& host, int port, bool& accept);
    void Connected(int id, int status);
    void DataIn(int id, const uint8_t* data, int32_t n, bool endOfLine);
    void Disconnected(int id);
    void ReadyToSend(int id);

    // A packet for the slot, with the separator in separator mode; sent straight from the
    // caller's bytes when nothing waits, else queued behind what does.
    void Deliver(int slot, const uint8_t* data, int32_t n);
    void Append(int slot, const void* data, int32_t n, bool flush);
    void EndPacket(int slot);
    // Hands size bytes, and moreSize bytes after them, to the socket; returns what it took.
    int32_t SendChunk(int slot, const uint8_t* data, int32_t size, const char* more, int32_t moreSize);
    bool Shows(const std::string& event) const;
    std::string SlotLine(int slot) const;
    void WriteRTLogRow(const std::string& event, int slot);
    void PointRTLog();

    bool Accepted(const std::string& address) const;
    bool IsAllowed(const std::string& address) const;
    void DropByAddress(const std::string& address, int slot);
    void DropSlot(int slot);
    void LoadRejectedFile(bool clearMemo);
    void ApplyRejected();
    void SaveRejectedFile();
    // An address list file that failed: "<verb> <error>" in the log, and the error log.
    void Refused(const std::string& verb, const std::string& fileName, const std::string& error);
    void RejectAddress(const std::string& address);
    // The slot's client is gone (a disconnect or a stop): its row, and the slot made free.
    void FreeSlot(int slot);

    std::unique_ptr<TcpListener> FListener;
    std::unique_ptr<Timer> FTimerFlush;
    std::unique_ptr<Timer> FTimerCheck;
    std::array<TLogFileFields, kMaxSlots + 1> FSlots; // slot 0 unused
    std::string FServerName = "IPSrv";
    int32_t FPort = -1;
    int FLiveCount = 0;
    int FHighest = 0;
    int32_t FSerial = 0;
    bool FDestroying = false;

    std::vector<std::string> FAllowed;
    std::vector<std::string> FRejected;
    std::string FAllowedFile;
    std::string FRejectedFile;
    bool FRejectedModified = false;
    std::vector<TDisconnectedClientIPs> FDisconnected;

    bool FAutoDisconnect = false;
    bool FTimeBased = false;
    TDateTime FFromTime = 0;
};

// Not empty, and digits and dots only, as the address lists keep their lines.
bool IsAddressText(const std::string& text);
