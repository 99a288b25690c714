// TFormSocketConnection: one receiving endpoint of the server: a TCP client with a list of
// seven servers and automatic reconnection, a UDP receiver, a multicast receiver and a UDP
// sender, each on its own page. Received bytes go unchanged, with a source number and the
// receive time, to the data callback of their transport. It watches the data flow (alarm,
// forced reconnection inside a time window) and can write CSV flow logs.
//
// The "Connect ?" switches of the pages and whether the TCP link was up are kept with the
// connection's settings and restored when it gets its name, so a restarted or headless
// server receives its feeds without an operator.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connections/KxLogFileFields.h"
#include "foundation/KxLogLines.h"
#include "foundation/KxForm.h"
#include "foundation/KxFrameDumpFile.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "platform/Timer.h"

// The five panels of a page's status bar.
struct TStatusPanels {
    std::string Count, Bytes, Length, Peer, Time;
};

enum class TAlarmColor { Black, Fuchsia, Red };

class TFormSocketConnection : public TForm {
public:
    static constexpr int kServers = 7;
    static constexpr int kShiftServers = 5;
    static constexpr int32_t kChunk = 32768;
    static constexpr int kMaxFailures = 300;
    static constexpr int kReconnectInterval = 6000;
    static constexpr int kFlushInterval = 1000;
    static constexpr int kStatusDelay = 250;
    static constexpr int kFlowInterval = 2000;
    static constexpr int kZeroSendsPerFlush = 3;
    static constexpr int32_t kLongDatagram = 1200;
    // What may wait for a TCP peer that does not read (a forwarded broadcast, say): a send
    // that would pass it is refused and logged, so a stalled peer costs bounded memory.
    static constexpr int32_t kMaxPending = 8 << 20;
    // The kernel receive buffer asked for the UDP and multicast feeds: a burst of datagrams
    // waits there while the loop is busy (the system's default of about 200 KB lost some).
    static constexpr int32_t kUDPReceiveBuffer = 8 << 20;

    using TDataEvent = std::function<void(const std::string& kind, int32_t sourceId, TDateTime time,
                                          const uint8_t* data, int32_t length)>;
    using TStatusEvent = std::function<void(const std::string& kind, const std::string& host, int32_t port,
                                            bool active, const std::string& text)>;

    TFormSocketConnection();
    ~TFormSocketConnection() override;

    // Operations of the owner.
    void SetConnectionName(const std::string& name);
    void SetFormColor(uint32_t color) { Color = color; }
    void SetTCPVisible(bool on) { TCPVisible = on; }
    void SetUDPReceiveVisible(bool on) { UDPReceiveVisible = on; }
    void SetUDPSendVisible(bool on) { UDPSendVisible = on; }
    void SetMCastVisible(bool on) { MCastVisible = on; }
    void SetSeparatorMode(bool on);
    void SetServerPort(int32_t port);
    void LockServerFields();
    void ShowOrConnect();
    void StopConnection();
    void LoadDataFlowTimings();
    // The send target of a message handler: TCP when connected; and multicast when its
    // receiver is open, else UDP when the sender is open. sent: the last path's result.
    void SendData(int32_t connection, const void* data, int32_t length, bool& sent);

    TDataEvent OnTCPData, OnUDPData, OnMCastData;
    TStatusEvent OnStatus;
    // The window's beep; headless nothing sounds.
    std::function<void()> OnBeep;

    std::string ConnectionName;
    uint32_t Color = 0;
    // Page switches; the TCP one also arms the data-flow disconnect.
    bool TCPVisible = true, UDPReceiveVisible = true, UDPSendVisible = true, MCastVisible = true;
    bool SeparatorMode = false;
    int32_t UDPSourceNo = 1001;
    int32_t TCPSourceNo = 1002;
    int32_t MCastSourceNo = 1003;
    std::array<std::string, kServers> ServerList;
    // The ports the combo offers ("Port1", "Port2", ...): two copies of the current port
    // after each change, or the owner's own list.
    std::vector<int32_t> PortList;
    std::string CurrentServer;
    int32_t CurrentPort = 0;
    TLogFileFields Record;
    bool Connecting = false;
    int32_t FailureCount = 0;
    // "tcp", "udp", "mcast" or "udpsend".
    std::string ActivePage = "tcp";

    // Counters: received packets and bytes since the last connect or open; datagrams and
    // bytes sent; TCP sends; the flow check's byte counters; alarms.
    int32_t RecvPackets = 0;
    int64_t RecvBytes = 0;
    int32_t UDPSends = 0;
    int64_t BytesSent = 0;
    int32_t TCPSends = 0;
    int64_t FlowInBytes = 0, FlowOutBytes = 0;
    int32_t AlarmCount = 0;
    TDateTime DataFlowStart = 0, DataFlowEnd = 0;
    bool InputSeen = false;

    // Page "TCP".
    std::string EditServer;
    bool EditServerEnabled = true;
    int ComboServerIndex = 0;
    int32_t EditPort = 7001;
    bool EditPortEnabled = true;
    bool ButtonConnectEnabled = true;
    bool ButtonDisconnectEnabled = false;
    bool CheckBoxAutoReconnect = true;
    bool CheckBoxAutoReconnectEnabled = false;
    bool CheckBoxAutoShift = true;
    bool CheckBoxAutoShiftEnabled = true;
    bool CheckBoxCheckDataFlow = false;
    bool CheckBoxUpdateStatusTCP = false;
    TStatusPanels StatusTCP;
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    void CheckBoxAutoReconnectClick(bool checked);
    void CheckBoxCheckDataFlowClick(bool checked);
    void ComboServerChange(int index);
    void ComboPortChange(int index);

    // Page "UDP Receive".
    int32_t EditUDPReceivePort = 5500;
    // Setting "-UdpReceiveBuffer" (bytes), also for the multicast receiver.
    int32_t UDPReceiveBuffer = kUDPReceiveBuffer;
    std::string EditUDPLanIP, EditUDPSourceIP;
    bool CheckBoxUDPConnect = false;
    bool CheckBoxUpdateStatusUDP = false;
    TStatusPanels StatusUDP;
    void CheckBoxUDPConnectClick(bool checked);

    // Page "Multicast".
    std::string EditMCastGroup = "233.1.2.3";
    int32_t EditMCastPort = 34586;
    std::string EditMCastLanIP, EditMCastSourceIP;
    bool CheckBoxLoopback = true;
    bool CheckBoxMCastConnect = false;
    bool CheckBoxUpdateStatusMCast = false;
    TStatusPanels StatusMCast;
    void CheckBoxMCastConnectClick(bool checked);
    void CheckBoxLoopbackClick(bool checked);

    // Page "UDP Send".
    std::string EditUDPSendIP = "127.0.0.1";
    int32_t EditUDPSendPort = 5501;
    bool CheckBoxUDPSend = false;
    bool CheckBoxShowStatusSend = false;
    TStatusPanels StatusSend;
    void CheckBoxUDPSendClick(bool checked);

    // Page "Dataflow && Logs".
    bool CheckBoxShow = false;
    bool CheckBoxTime = true;
    bool CheckBoxInflow = false;
    bool CheckBoxOutflow = false;
    bool CheckBoxWriteLogs = false;
    void CheckBoxInflowClick(bool checked);
    void CheckBoxOutflowClick(bool checked);
    void CheckBoxWriteLogsClick(bool checked);
    TLogLines MemoLog{4, "Connection", "Connection Logs"};
    TLogLines MemoDataIn{9, "Data In"};
    TLogLines MemoDataOut{9, "Data Out"};
    TAlarmColor MemoLogColor = TAlarmColor::Black;
    TFrameDumpFile FlowLogIn;
    TFrameDumpFile FlowLogOut;

    // Closing writes the settings.
    void FormClose() override { WriteSettings(); }
    void WriteSettings();

    // The timers, for the window and tests.
    Timer& TimerReconnect() { return *FTimerReconnect; }
    Timer& TimerFlush() { return *FTimerFlush; }
    Timer& TimerStatus() { return *FTimerStatus; }
    Timer& TimerFlow() { return *FTimerFlow; }
    Timer& TimerRestore() { return *FTimerRestore; }
    TcpClient& Client() { return *FClient; }

    void ReconnectTick();
    void FlowTick();

private:
    void StartConnection();
    // Cuts the link as "Disconnect" does, without changing the saved switch.
    void DisconnectTCP();
    void ConnectionResult(int status, const std::string& description);
    void Disconnected(int status, const std::string& description);
    void TCPDataIn(const uint8_t* data, int32_t n, bool endOfLine);
    void ReadyToSend();
    void SendTCP(const void* data, int32_t length, bool& sent);
    void Flush();
    int32_t HandChunk(const uint8_t* data, int32_t length);
    void SendUDP(const void* data, int32_t length, bool& sent);
    void SendMCast(const void* data, int32_t length, bool& sent);
    void DatagramIn(bool multicast, const uint8_t* data, int32_t n, const std::string& host, int port);
    // Opens a receiver with the feed's receive buffer and logs what the system granted; a
    // failure is logged and reported through OnStatus as not active.
    bool OpenReceiver(UdpSocket& socket, const char* kind, const std::string& localAddress, int32_t port,
                      bool share, const std::string& host);
    void StatusDue();
    void RestoreSwitches();

    void Log(const std::string& source, const std::string& text);
    // A "Data In" or "Data Out" line while "Show" is ticked; the flow counters always grow.
    void DataLine(bool in, int32_t length, const std::string& kind);
    void FlowRow(bool in, int32_t length);
    void PointFlowLog(TFrameDumpFile& log, const char* direction);
    void ApplyFlowTimer();
    void ResetCounters(TStatusPanels& status);
    void ShowStatus(TStatusPanels& status, int32_t count, int64_t bytes, int32_t length, const std::string& peer);
    void SaveSwitch(const char* key, bool on);
    std::string Key(const char* name) const { return ConnectionName + name; }
    std::string LoginFileName(const char* extension) const;

    std::unique_ptr<TcpClient> FClient;
    std::unique_ptr<UdpSocket> FUdp;
    std::unique_ptr<UdpSocket> FMCast;
    std::unique_ptr<UdpSocket> FUdpSend;
    std::unique_ptr<Timer> FTimerReconnect;
    std::unique_ptr<Timer> FTimerFlush;
    std::unique_ptr<Timer> FTimerStatus;
    std::unique_ptr<Timer> FTimerFlow;
    std::unique_ptr<Timer> FTimerRestore;
    bool FDestroying = false;
    std::string FConnectHHNN;
    TDateTime FLastInRow = 0, FLastOutRow = 0;
    int64_t FLastFlowIn = 0, FLastFlowOut = 0;
};
