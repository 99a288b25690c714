// TFormVOVoderoMain ("RT Server"): the hub of the server. It creates what it owns (the
// client TCP server and its message layer, the replay reader, the client objects, the
// exchange connections and decoders), plants every callback between the components at its
// first activation, runs the broadcast loop with the clients' catch-up, answers client
// requests, applies the server mode and the operator's switches, shows status, warnings and
// counters, and closes (and restarts) once a day.
//
// The forms created by the program for the whole run are planted into AppForms by the
// program before the first activation; a form that does not exist is left out of the wiring.
//
// Its code is spread over one file per concern: KxVOVoderoMain.cpp (creation, start-up,
// closing), KxVOVoderoMainModes.cpp (modes, switches, status), KxVOVoderoMainBroadcast.cpp
// (broadcast loop and catch-up), KxVOVoderoMainRequests.cpp (client requests),
// KxVOVoderoMainFeeds.cpp (exchange feed wiring) and KxVOVoderoMainBrowser.cpp (the
// browser, made when asked for and freed once closed).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/KxServerConfig.h"
#include "console/tools/KxDownloadSettings.h"
#include "foundation/KxCustomMainForm.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxMemoryStream.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

class TFormTCPServer;
class TFormMsgServer;
class TRTClient;
class TScripwiseSummary;
struct TLastOHLCRecord;
struct TLogFileFields;
class TFormFileReader;
class TFormMsgHandler;
class TFormKeyDataCBNew;
enum class TTickOrigin;
class TFormKeyDataMem;
class TFormTick2Builder;
class TFormUDPServer;
class TFormUDPServerV2;
class TFormSocketConnection;
class TFeedParser;
class TFormParserBSE;
class TFormParserMCXExchFeed;
class TFormParserMCXSX;
class TFormParserNSECM;
class TFormParserNSEFO;
class TFormParserNSECurFut;
class TFormParserNCX;
class TTick2Producer;
class TFormNseCM2Tick2;
class TFormNseFO2Tick2;
class TFormNseCF2Tick2;
class TFormNCX2Tick2;
class TFormIML2Tick2;
class TFormMCXExchFeed2Tick2;
class TFormMCXSX2Tick2;
class TFormMCXFeed2Tick2;
class TFormSQLConnectADO;
class TFormAutoUpdate;
class TFormDownloadMasters;
class TFormSQLUpdate;
class TFormConvertT2toT13;
class TFormBrowserHost;

// The forms the program creates for the whole run, in their order of creation; the main
// form calls them through these single instances.
struct TAppForms {
    TFormNseCM2Tick2* NseCM2Tick2 = nullptr;
    TFormKeyDataCBNew* KeyData = nullptr;
    TFormKeyDataMem* KeyDataMem = nullptr;
    TFormTick2Builder* Tick2Builder = nullptr;
    TFormIML2Tick2* IML2Tick2 = nullptr;
    TFormParserBSE* ParserBSE = nullptr;
    TFormConvertT2toT13* ConvertT2toT13 = nullptr;
    TFormSQLConnectADO* SQLConnect = nullptr;
    TFormNseFO2Tick2* NseFO2Tick2 = nullptr;
    TFormNseCF2Tick2* NseCF2Tick2 = nullptr;
    TFormUDPServer* UDPServer = nullptr;
    TFormUDPServerV2* UDPServerV2 = nullptr;
    TFormParserMCXExchFeed* ParserMCX = nullptr;
    TFormMCXExchFeed2Tick2* MCXExchFeed2Tick2 = nullptr;
    TFormAutoUpdate* AutoUpdate = nullptr;
    TFormNCX2Tick2* NCX2Tick2 = nullptr;
    TFormParserMCXSX* ParserMCXSX = nullptr;
    TFormMCXSX2Tick2* MCXSX2Tick2 = nullptr;
    TFormDownloadMasters* DownloadMasters = nullptr;
    TFormDownlaodSettigns* DownloadSettings = nullptr;
    TFormSQLUpdate* SQLUpdate = nullptr;
    TFormMCXFeed2Tick2* MCXFeed2Tick2 = nullptr;
};

// A menu item's state; the window builds the menu and follows it.
struct TMenuItemState {
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    // Empty: the item's design caption.
    std::string Caption;
};

// The main form's menu items that the logic switches.
enum class TMainMenu {
    NSECM, NSEFO, NSECF, BSE, MCX, MCXCF, NCDEX, // the exchange menus, in ExchangeTable order
    Receive, Process, Receive1, Receive2, Receive3, Receive4, Receive5, ResetRequestSeqNo, EditProcessingSetting,
    MCastUDP1, MCastUDP2, UDPMultiple, UDPServer,
    Messages, RealtimeCB, RealtimeMem, ReplayMode, ReadExchFile, GetLatestVersion,
    Count
};

enum class TPanelColor { ButtonFace, Red, Fuchsia, SkyBlue, Blue };

class TFormVOVoderoMain : public TFormCustomMain {
public:
    static constexpr const char* kCaption = "RT Server";
    static constexpr int kMaxClients = 250;
    static constexpr int32_t kFirstPacketCounter = 20000;
    // Broadcast loop limits.
    static constexpr int32_t kOutBufferLimit = 0x80000;
    static constexpr int kCatchUpPacketsPerTick = 3;
    static constexpr int32_t kPackFrom = 512;
    static constexpr int32_t kBurstLag = 300;
    static constexpr int32_t kBroadcastRead = 1000, kCatchUpRead = 2000, kFiveLevelsRead = 3000;
    static constexpr int32_t kUDPModeRead = 100, kSelectiveCatchUpRead = 500;
    static constexpr int kBroadcastInterval = 200, kUDPModeInterval = 100;
    static constexpr int kCloseCheckInterval = 900'000, kInternationalCloseCheckInterval = 1000;
    static constexpr const char* kSeqNoKey = "CSeqNo.";
    // The client port is tried this many times more, a second apart, when it cannot be
    // opened at start-up; a server without windows then gives up.
    static constexpr int kClientPortRetries = 3;
    static constexpr int kClientPortRetryInterval = 1000;
    // The process's status after a start that failed.
    static constexpr int kExitStartFailed = 1;
    // Names one connection may subscribe to; a client cannot grow its list without end.
    static constexpr size_t kMaxSubscriptions = 64;
    // Log lines of a connection's own texts (its information, address, logins) a minute.
    static constexpr int kTextLinesPerMinute = 10;
    // Receivers from other servers: connections and handlers 1..5 (source ids 9001..9005);
    // handlers 6 and 7 are created and connected to nothing.
    static constexpr int kReceivers = 5, kHandlers = 7;
    static constexpr int32_t kReceiverSourceBase = 9000;
    static constexpr int32_t kAutoHideBytes = 4096;
    // Receiver 1 of a server for international data.
    static constexpr int32_t kInternationalReceiverPort = 17005;

    // FormCreate: builds what the main form owns; touches no other form.
    TFormVOVoderoMain();
    // FormDestroy: every callback into this form is emptied before it goes.
    ~TFormVOVoderoMain() override;

    // ---- Start-up, closing, restarts ----
    void FormActivate();
    void StavoVodero();
    // After StavoVodero: the mode, the debug menus, the masters switch, the open tool
    // windows; an error shows "Error in Application Startup !".
    void EndStartup();
    void LoadSeqNo();
    void LoadLastOHLC();
    TLastOHLCRecord* LookupScripSummary(int32_t scrip);
    void GetOwnIPAddress(std::string& address);
    // Gives every HTTP client the proxy of the settings (nothing for "no internet", nor for
    // a port outside 1 to 65535, which is logged).
    void ApplyProxySettings(const TProxySettings& settings);
    void AutoUpdateEvent(const std::string& source, const std::string& event);
    void HandleAppEvent(const std::string& source, const std::string& event);
    void DetachFeedsAndSaveForms();
    bool FormCloseQuery() override;
    void FormClose() override;
    void TimerCloseAppTimer();
    void Restart1Click();
    void Exit1Click() { Close(); }
    // A stop asked from outside (a signal to a headless server): closes without questions
    // and without a restart.
    void Shutdown();
    // A start that cannot go on: logs and shows the reason, then closes without questions
    // or a restart, and the process ends with kExitStartFailed.
    void FailStart(const std::string& reason);
    // The program starts itself again once everything is freed.
    bool RestartWanted() const { return (RestartRequested || AutoClose) && !FShutdown; }
    // The process's exit status: 0, or kExitStartFailed after a failed start.
    int ExitCode() const { return FExitCode; }

    // ---- Server modes, switches, status ----
    void ReadSwitches();
    void ApplyServerMode();
    void StartLANServer();
    void StartLeaselineServer();
    void EnableUDPSendMode();
    void HideDebugMenus();
    void ApplyDebugMode();
    void SetInternationalData(bool flag);
    void SetMakeRecords4NewHL(bool flag);
    void ShowWarning(const std::string& message, const std::string& reason);
    void TCPServerStatusChanged(int32_t serverNumber, int32_t port, int32_t state, TDateTime time);
    void ShowSenderStatus(TDateTime time);
    void ServerLog(const std::string& text);
    void DebugLog(const std::string& text);
    void UpdateCaption();
    void ShowAppInfo();
    void FitHeight();

    // Controls; each check box saves its setting.
    void CheckBoxFiveBidOffersClick(bool checked);
    void CheckBoxSinglePortClick(bool checked);
    void CheckBoxAllowMultipleLoginClick(bool checked);
    void CheckBoxMakeRecords4NewHLClick(bool checked);
    void CheckBoxAutoDownloadMastersClick(bool checked);
    void CheckBoxInternationalDataClick(bool checked);
    void CheckBoxBeepOnAlertClick(bool checked);
    void CheckBoxShowLogsClick(bool checked);
    void ReplayMode1Click();
    void ReadExchDataFromFile1Click();
    void ReloadAllowedClientIPs1Click();
    void LiveChat1Click();
    // Shows the internet settings modally; on OK they are kept, saved and applied.
    void InternetSettings1Click();
    void GetLatestVersion1Click();
    // The show-window items: the form behind the item; nullptr when it does not exist.
    // "Receive1 from VOVodero", "Receive2 " .. "Receive5 " are receivers 1 to 5.
    TForm* FormOfMenu(const std::string& item, const std::string& menu = {});
    TMenuItemState& Menu(TMainMenu item) { return FMenus[static_cast<size_t>(item)]; }

    // ---- Broadcast loop ----
    void TimerTimer();
    void BroadcastNewTicks();
    // Appends the framed broadcast to every up-to-date connection.
    void SendToUpToDateClients(int32_t newSeqNo);
    void SendSelectiveTicks(TMemoryStream& records, int32_t newSeqNo);
    void CatchUpClients();
    void CatchUpClient(int slot);
    void CatchUpSelectiveClient(int slot);

    // ---- Client requests ----
    void HandleClientMessage(int32_t serverNumber, int32_t serial, const std::string& name, char flag,
                             int32_t bodySize, int32_t value, TMemoryStream& body);
    void HandleProtocolMessage(int slot, const std::string& name, int32_t value, TMemoryStream& body);
    void ClientConnected(int32_t serverNumber, TLogFileFields& slot, int32_t state);
    void HandleDuplicateLogin(int slot, int32_t loginNo);
    int FindLoginConnection(int32_t loginNo);

    // ---- Receivers from other servers (n = 1..5) ----
    void SetUpReceiver(int n);
    void ReceiverData(int n, const std::string& kind, int32_t sourceId, TDateTime time, const uint8_t* data,
                      int32_t length);
    void ReceiverConnected(int n, const std::string& kind, const std::string& host, int32_t port, bool connected,
                           const std::string& text);
    void AutoHideReceiver(int n, int32_t length);
    void HandleReceiverMessage(int32_t sourceId, const std::string& name, char flag, int32_t size, int32_t value,
                               TMemoryStream& body);
    void RelaySummary(const std::string& name, TMemoryStream& body, int32_t value);
    static bool IsRelayedSummary(const std::string& name);
    void ResetRequestSeqNos();
    void SetReceiverPorts(const std::string& letters);
    void ShowReceiver1(bool connect);
    std::string ReceiverStatusLine(int n);
    void ShowReceiverStatus();
    void RefreshReceiverStatus();
    // The processing switch: "Set", the menu item "Edit Processing Setting" and the label.
    void ButtonSetClick();
    void ProcessDataFromReceivers1Click() { EnableProcessSetting(true); }
    void EnableProcessSetting(bool on);
    void ShowProcessSetting();
    // Menu "Reset Request Sequence No": asks, then every receiver subscribes from 0.
    void ResetRequestSequenceNo1Click();
    TFormSocketConnection& Receiver(int n) { return *FReceivers[static_cast<size_t>(n - 1)]; }
    TFormMsgHandler& Handler(int n) { return *FHandlers[static_cast<size_t>(n - 1)]; }

    // ---- Exchange feeds ----
    void WireExchangeFeeds();
    void WireNSEConnections();
    void SinglePortData(const std::string& kind, int32_t sourceId, TDateTime time, const uint8_t* data,
                        int32_t length);
    void ApplyFiveBidOffers();
    // A batch into the tick store; a failure is logged, and the caller's road goes on.
    void StoreTick2Stream(const std::string& name, TMemoryStream& stream, TTickOrigin origin);
    void DispatchFileRecord(const std::string& name, int32_t id, TDateTime time, const uint8_t* data,
                            int32_t length);
    // The connection, decoder and Tick2 producer of an exchange; nullptr before the wiring
    // or for a feed not built.
    TFormSocketConnection* Connection(TExchange exchange) const;
    TFeedParser* Parser(TExchange exchange) const;
    TTick2Producer* Producer(TExchange exchange) const;

    // ---- What the main form owns ----
    TFormTCPServer& TCPServer1() { return *FTCPServer; }
    // The "Internal Browser" while it is open; nullptr otherwise.
    TFormBrowserHost* Browser() const { return FBrowser.get(); }
    // The browser, made when there is none (with the internet settings' proxy; its window
    // runs in a process of its own once shown); once it closes the next tick of
    // TimerFreeBrowser frees it.
    TFormBrowserHost& OpenBrowser();
    Timer& TimerFreeBrowser() { return *FTimerFreeBrowser; }
    TFormMsgServer& MsgServer1() { return *FMsgServer; }
    TFormFileReader& FileReader() { return *FFileReader; }
    TRTClient& Client(int slot) { return *FClients[static_cast<size_t>(slot - 1)]; }
    TFormSocketConnection* SendConnection(int n) const { return FSendConnections[static_cast<size_t>(n - 1)].get(); }
    Timer& TimerBroadcast() { return *FTimer; }
    Timer& TimerCloseApp() { return *FTimerCloseApp; }
    Timer& TimerClientPort() { return *FTimerClientPort; }

    TAppForms AppForms;

    // ---- Fields ----
    std::string ExeDrive;
    TDateTime StartDate = 0;
    std::string TopicPrefix = "bcast.ticks.";
    int32_t PacketCounter = kFirstPacketCounter;
    int32_t BroadcastSeqNo = 0;
    bool RestartRequested = false;
    bool AutoClose = false;
    bool ProcessReceiverData = false;
    bool UDPSendMode = false;
    // The switches of the check boxes "For International Data?", "Send 5 Bid/Offers ?"
    // and "Cash + FO on Single Port ?".
    bool InternationalData = false;
    bool FiveBidOffers = false;
    bool SinglePort = false;
    int32_t TradeRequestCount = 0;
    double TradeReplyBytes = 0;
    std::string ReceiverPrefix = "D";
    // Per receiver: the value of the last tick packet it brought (its resume point), the
    // bytes since its last connect, its status line, and in the LAN mode its exchange
    // letter and whether it is in use.
    std::array<int32_t, kReceivers> RequestSeqNo{};
    std::array<int32_t, kReceivers> ReceivedBytes{};
    std::array<std::string, kReceivers> ReceiverStatus;
    std::array<char, kReceivers> ReceiverLetter{};
    std::array<bool, kReceivers> ReceiverEnabled{};
    std::string ExchangeLetters;
    std::string ChatURL;
    std::string OwnIPAddress;
    TServerConfig Config;
    TProxySettings ProxySettings;
    // Without windows (set by the program): a client port that stays closed ends the start.
    bool Headless = false;
    // The SQL connection form's defaults (server, database, user, password), from the
    // settings with the built-in values as defaults; never logged or shown.
    struct TSQLDefaults {
        std::string Prefix, Server, Database, User, Password;
    } SQLDefaults;

    // Check boxes.
    bool CheckBoxSinglePortVisible = false;
    bool CheckBoxAllowMultipleLogin = false;
    bool CheckBoxMakeRecords4NewHL = false;
    bool CheckBoxAutoDownloadMasters = true;
    bool CheckBoxInternationalDataVisible = false;
    bool CheckBoxBeepOnAlert = true;
    bool CheckBoxShowLogs = false;
    // The panel "PanelEditProcessSetting": "Process Data from Receive Connections", "Set"
    // (both enabled together) and the label.
    bool CheckBoxProcessReceiverData = false;
    bool ProcessSettingEnabled = false;
    bool ProcessPanelVisible = true;
    std::string LabelProcessSetting;
    TPanelColor LabelProcessSettingColor = TPanelColor::ButtonFace;
    // The control the logic wants the focus on ("CheckBoxProcessReceiverData"); the window
    // takes it and empties it.
    std::string FocusControl;

    // Panels, labels, memos.
    int32_t PanelSeqNo = 0;
    int32_t PanelBUsers = 0;
    int32_t PanelSUsers = 0;
    int32_t PanelCUsers = 0;
    std::string LabelSTCount = "0";
    std::string LabelSTDataMB = "0";
    std::string LabelMaxCon = "250";
    std::string LabelAlertMsg = "No warning.";
    std::string LabelAlertReason = "Date Time is proper";
    bool AlertVisible = false;
    TPanelColor PanelReportIssueColor = TPanelColor::ButtonFace;
    TPanelColor Panel1Color = TPanelColor::ButtonFace;
    int32_t WarningCount = 0;
    bool TCPServerStarted = false;
    std::vector<std::string> MemoSenderStatus;
    std::vector<std::string> MemoReceiverStatus;
    int32_t Height = 0;
    static constexpr int32_t kAppInfoHeight = 96, kSettingsPanelHeight = 160, kLogMemoHeight = 150;
    TFrameMemo FrameMemo{"RT Server"};

    // ---- The window's slots ----
    // A form the main form created (a connection, a decoder), for its window.
    std::function<void(TForm&)> OnOwnedForm;
    // The main form closed: the program leaves its loop.
    std::function<void()> OnClosed;
    std::function<void()> OnBeep;
    // Panels, labels, check boxes or menus changed.
    std::function<void()> OnChange;
    // Opens an address with the system's shell.
    std::function<void(const std::string&)> OnOpenURL;

protected:
    // The forms made when asked for (the browser), for the open-forms file.
    TForm* CreateNamedForm(std::string_view name, TOwner owner) override;

private:
    // Broadcast helpers.
    enum class TRecordsSend { Frame, Reply };
    int32_t BroadcastReadLimit() const;
    int32_t CatchUpReadLimit() const;
    TMemoryStream& FramedPart(size_t index);
    // Where a catch-up of the slot reads from.
    int32_t CatchUpStart(int slot) const;
    // After a catch-up read from `from` that stopped after `after`: true when it wrote
    // nothing, with the connection moved on as far as is safe.
    bool CatchUpNothingWritten(int slot, int32_t from, int32_t after);
    // Sends 24-byte records to the slot's connection in as many packets as receivers need:
    // all parts but the last carry partValue, the last lastValue; name(value) names each.
    // Frame sends them raw, Reply lets the message layer pack them.
    void SendRecords(int slot, TMemoryStream& records, TRecordsSend how, int32_t partValue, int32_t lastValue,
                     const std::function<std::string(int32_t value)>& name);
    void SaveSeqNo();
    // Requests.
    void HandleSubscription(int slot, const std::string& name, char flag, int32_t bodySize, int32_t value,
                            TMemoryStream& body);
    void HandleTicksIn(int slot, const std::string& name, TMemoryStream& body);
    // Whether the slot's buffer is below the broadcast's limit, so a bulk reply may go; a
    // request refused is logged.
    bool HasRoomForReply(int slot, const std::string& name);
    void HandleSelectScrip(int slot, int32_t value, TMemoryStream& body);
    void HandleSelectList(int slot, int32_t value, TMemoryStream& body);
    // Sends the client's pending records as its snapshot and empties them.
    void SendSnapshot(int slot, TRecordsSend how, int32_t value);
    void HandleTradeHistory(int slot, const std::string& name, int32_t value, TMemoryStream& body);
    void HandleClientLogin(int slot, TMemoryStream& body);
    // Whether a line of the connection's own text may go into the log now: at most
    // kTextLinesPerMinute a minute, so a client cannot flood the log.
    bool TextLineAllowed(int slot);
    void HandleClientInfo(int slot, TMemoryStream& body);
    void HandleDeletion(int slot, const std::string& name, int32_t value, TMemoryStream& body);
    // A request that changes data from an address not on the allowed list: false, logged
    // once per connection.
    bool MayChangeData(int slot, const std::string& name);
    void RunBurstBroadcast();
    // Modes.
    // Names and starts TCP server 1; fixPort sets the port edit to the port and locks it
    // unless portEditEnabled.
    void StartTCPServer(const std::string& settingsName, int32_t port, bool fixPort, bool portEditEnabled,
                        bool showWindow);
    void SaveSwitch(const std::string& key, bool on);
    // After the start of TCP server 1: a port that did not open is a warning and is tried
    // again by the retry timer.
    void CheckClientPort();
    // What the settings store found in its file, in the log; a file it set aside is a
    // warning with windows and ends a headless start, a file it refused ends any start.
    // False when the start ends.
    bool ReportSettingsFile();
    // Reads the configuration; a server mode setting that names no mode ends a headless
    // start and is a warning with windows, which start in the Main mode. False when the
    // start ends.
    bool ReadServerConfig();
    void Changed();
    void StartReplayOnStart();
    // Frees the browser when it is closed.
    void FreeBrowser();
    // Feeds.
    void CreateConnection(std::unique_ptr<TFormSocketConnection>& slot, const std::string& name, uint32_t color,
                          bool sender);
    template <typename P>
    P& CreateParser(std::unique_ptr<P>& slot);
    // Starts the exchange's producer (its failure reported, never passed on) and plants its
    // output; nullptr when the program made none.
    TTick2Producer* StartProducer(TExchange exchange);
    void FeedStartReport(const char* connection, const std::string& what, const std::string& reason);
    // The BSE decoder's error, news and VaR files in the data root's "\ServerData\"; a
    // failure is logged and the start goes on.
    void CreateBSEDumpFiles(TFormParserBSE& parser);
    void WireSegmentMasters();
    // Every callback the feed wiring planted into forms that outlive this one.
    void DetachFeeds();
    // Each producer sends what waits.
    void StopProducers();
    void DetachConnection(TFormSocketConnection* c, bool tcpToo);

    std::unique_ptr<TScripwiseSummary> FScripSummary;
    std::unique_ptr<TFormTCPServer> FTCPServer;
    std::unique_ptr<TFormMsgServer> FMsgServer;
    std::unique_ptr<TFormFileReader> FFileReader;
    std::array<std::unique_ptr<TRTClient>, kMaxClients> FClients;
    std::array<std::unique_ptr<TFormSocketConnection>, 2> FSendConnections;
    std::array<std::unique_ptr<TFormSocketConnection>, kExchangeCount> FConnections;
    std::array<std::unique_ptr<TFormSocketConnection>, kReceivers> FReceivers;
    std::array<std::unique_ptr<TFormMsgHandler>, kHandlers> FHandlers;
    std::unique_ptr<TFormParserNSECM> FParserNSECM;
    std::unique_ptr<TFormParserNSEFO> FParserNSEFO;
    std::unique_ptr<TFormParserNSECurFut> FParserNSECurFut;
    std::unique_ptr<TFormParserNCX> FParserNCX;
    std::unique_ptr<Timer> FTimer;
    std::unique_ptr<Timer> FTimerCloseApp;
    std::unique_ptr<Timer> FTimerClientPort;
    std::unique_ptr<TFormBrowserHost> FBrowser;
    std::unique_ptr<Timer> FTimerFreeBrowser;
    int FClientPortTries = 0;
    int FExitCode = 0;
    std::array<TMenuItemState, static_cast<size_t>(TMainMenu::Count)> FMenus;
    std::string FOpenFormsFile;
    bool FFirstActivation = true;
    bool FShutdown = false;

    // Broadcast scratch, reused every tick so a steady stream allocates nothing.
    TMemoryStream FRecords;
    TMemoryStream FPart;
    TMemoryStream FPacked;
    std::vector<std::unique_ptr<TMemoryStream>> FFramed; // the framed packets of one broadcast
    size_t FFramedCount = 0;
    std::string FBroadcastName;
    bool FSeqNoWriteFailed = false;
    // Connections already told that their data-changing requests are not taken.
    std::array<int32_t, kMaxClients> FRefusedSerial{};
    // The log lines of each connection's texts within its current minute.
    struct TTextLines {
        int64_t SinceMs = 0;
        int Lines = 0;
        bool Told = false;
    };
    std::array<TTextLines, kMaxClients> FTextLines{};
};
