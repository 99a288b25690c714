// Creation, start-up, closing and restarts of the main form.
#include "console/KxVOVoderoMain.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "connections/KxFileReader.h"
#include "connections/KxMsgHandler.h"
#include "connections/KxMsgServer.h"
#include "connections/KxRTClientClass.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "console/tools/KxAutoUpdator.h"
#include "console/tools/KxBrowserHost.h"
#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxSQLConnectADO.h"
#include "feeds/nse/KxParserNCX.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxLastOHLCClass.h"
#include "store/KxTick2Builder.h"

namespace {

// The chat URL is read from this file beside the executable; only its first line is used.
constexpr const char* kChatFile = "OnlineChatURL.ini";
constexpr const char* kDefaultChatURL = "http://localhost/chat";

// The segments whose last-OHLC files are loaded, in order.
constexpr const char* kLastOHLCCodes[] = {"BCF", "BCO", "BFO", "BOP", "MCF", "MCO", "MCX",
                                          "MFO", "MOP", "NCF", "NCO", "NCX", "NFO", "NOP"};

} // namespace

// ---- FormCreate ----

TFormVOVoderoMain::TFormVOVoderoMain()
    : TFormCustomMain("FormVOVoderoMain"), FTimer(CreateTimer()), FTimerCloseApp(CreateTimer()),
      FTimerClientPort(CreateTimer()), FTimerFreeBrowser(CreateTimer())
{
    Caption = kCaption;
    ExeDrive = GetExeDrive();
    // Window-state keys carry the drive, as the server settings do.
    WindowStateKey = ExeDrive + "-VOVoderoMain";
    RestoreWindowState();

    // StartDate is midnight of the start day; the daily close compares against it.
    StartDate = std::floor(Now());
    TopicPrefix = "bcast.ticks.";

    FScripSummary = std::make_unique<TScripwiseSummary>();
    FTCPServer = std::make_unique<TFormTCPServer>();
    FMsgServer = std::make_unique<TFormMsgServer>();
    FFileReader = std::make_unique<TFormFileReader>("");
    for (int n = 1; n <= kReceivers; ++n) {
        auto receiver = std::make_unique<TFormSocketConnection>();
        // Receiver n gets source number kReceiverSourceBase + n, so each receiver's data can be
        // told apart.
        receiver->TCPSourceNo = kReceiverSourceBase + n;
        FReceivers[static_cast<size_t>(n - 1)] = std::move(receiver);
    }
    for (int n = 1; n <= kHandlers; ++n) {
        auto handler = std::make_unique<TFormMsgHandler>();
        // The number suffix gives each handler a distinct name.
        handler->Name += std::to_string(n);
        FHandlers[static_cast<size_t>(n - 1)] = std::move(handler);
    }
    // Handler takes 1-based numbers, so the sixth and seventh handlers are renamed here.
    Handler(6).Caption = "VEDEdazIdarer Full Data";
    Handler(7).Caption = "VEDEdazIdarer Selective Data";

    FrameMemo.AddLine(GetExeFileName());
    FrameMemo.AddLine(GetExeFileVersion(false));

    for (int i = 1; i <= kMaxClients; ++i) {
        auto client = std::make_unique<TRTClient>();
        // Slot numbers run from 1, matching index i - 1.
        client->SlotNumber = i;
        FClients[static_cast<size_t>(i - 1)] = std::move(client);
    }
    PacketCounter = kFirstPacketCounter;
    LabelMaxCon = "250";

    const std::string chat = GetExePath() + kChatFile;
    std::string text, error;
    // Only the text before the first LF is kept, or all of it when there is no LF. An empty file
    // counts as missing.
    if (ReadWholeFile(chat, text, error) && !text.empty()) {
        ChatURL = Trim(text.substr(0, text.find('\n')));
    } else {
        // A missing, empty or unreadable file gets the default URL, and the file is written, with
        // its folder made first, so later runs read it.
        ChatURL = kDefaultChatURL;
        CheckOrMakeFullPath(chat);
        if (!WriteWholeFile(chat, ChatURL + "\r\n", error)) {
            FrameMemo.AddLine("Cannot write " + error);
            FileErrorToErrorLog(Name, "Cannot write", chat, ReasonOf(error, chat));
        }
    }

    // This menu starts disabled, and the version menu stays hidden until StavoVodero shows it.
    FMenus[static_cast<size_t>(TMainMenu::ReadExchFile)].Enabled = false;
    FMenus[static_cast<size_t>(TMainMenu::GetLatestVersion)].Visible = false;

    FTimer->SetInterval(kBroadcastInterval);
    FTimer->OnTimer = [this] { TimerTimer(); };
    FTimerCloseApp->OnTimer = [this] { TimerCloseAppTimer(); };
    FTimerClientPort->SetInterval(kClientPortRetryInterval);
    FTimerClientPort->OnTimer = [this] { CheckClientPort(); };
    // The browser-freeing timer gets the shortest interval, so FreeBrowser runs on the next tick
    // once enabled.
    FTimerFreeBrowser->SetInterval(1);
    FTimerFreeBrowser->OnTimer = [this] { FreeBrowser(); };
    // The browser's window stays on top: a question box of this server must not wait under it.
    SetQuestionWatch([this](bool up) {
        if (FBrowser)
            FBrowser->SetQuestionUp(up);
    });
    FitHeight();
}

// ---- FormDestroy ----

TFormVOVoderoMain::~TFormVOVoderoMain()
{
    // Callbacks into this form are cleared and timers stopped before any member is freed, so
    // nothing can call back into a half-destroyed form.
    SetSpellingsLog(nullptr);
    SetQuestionWatch(nullptr);
    FTimer->SetEnabled(false);
    FTimerCloseApp->SetEnabled(false);
    FTimerClientPort->SetEnabled(false);
    FTimerFreeBrowser->SetEnabled(false);
    // The question watch is cleared just above, so the browser can go without a callback still
    // reaching it.
    FBrowser.reset();
    // The reader's timer stops before its dump callback is cleared, so no record arrives during
    // teardown.
    FFileReader->ReaderTimer().SetEnabled(false);
    FFileReader->OnDumpRecord = nullptr;
    DetachFeeds();
    for (auto& h : FHandlers) {
        h->OnMessage = nullptr;
        h->OnSend = nullptr;
    }
    for (auto& r : FReceivers) {
        DetachConnection(r.get(), true);
        r->OnStatus = nullptr;
    }

    // Callbacks planted into the forms of the program go before this form does.
    if (AppForms.KeyData)
        AppForms.KeyData->OnTickDateWarning = nullptr;
    if (AppForms.Tick2Builder) {
        AppForms.Tick2Builder->TradeTable.OnLog = nullptr;
        AppForms.Tick2Builder->OnGetScripSummary = nullptr;
        AppForms.Tick2Builder->ReloadTarget = nullptr;
    }
    if (AppForms.AutoUpdate)
        AppForms.AutoUpdate->OnEvent = nullptr;
    if (AppForms.DownloadMasters)
        AppForms.DownloadMasters->OnAppEvent = nullptr;

    // The TCP server's callbacks are cleared before it or the message server is freed, since each
    // holds lambdas that reach the other through this form.
    FTCPServer->OnServerState = nullptr;
    FTCPServer->OnClientState = nullptr;
    FTCPServer->OnDataIn = nullptr;
    FTCPServer->OnLog = nullptr;
    FMsgServer->OnRequest = nullptr;
    FMsgServer->OnSend = nullptr;
    FTCPServer.reset();
    FMsgServer.reset();
    for (auto& c : FConnections)
        c.reset();
    FParserNSECM.reset();
    FParserNSEFO.reset();
    FParserNSECurFut.reset();
    FParserNCX.reset();
    for (auto& c : FSendConnections)
        c.reset();
    FFileReader.reset();
    for (auto& c : FClients)
        c.reset();
    for (auto& r : FReceivers)
        r.reset();
    for (auto& h : FHandlers)
        h.reset();
    FScripSummary.reset();
}

// ---- FormActivate and the start-up proper ----

void TFormVOVoderoMain::FormActivate()
{
    // The start-up runs on the first activation only; later activations return at once.
    if (!FFirstActivation)
        return;
    FFirstActivation = false;
    HideDebugMenus();
    ShowAppInfo();
    UpdateCaption();
    try {
        // A false step stops the start-up quietly, without EndStartup and without the receiver
        // status refresh.
        if (!ReportSettingsFile())
            return;
        CheckSettingsConversion();
        if (!ReadServerConfig())
            return;
        // Any exception from the steps ends in FailStart, which closes the form.
        StavoVodero();
    } catch (const std::exception& e) {
        // Half a start-up would listen without a broadcast or a daily close.
        FailStart(e.what());
        return;
    }
    RefreshReceiverStatus();
    EndStartup();
}

void TFormVOVoderoMain::FailStart(const std::string& reason)
{
    FrameMemo.AddTimedLine("Error in Application Startup ! " + reason);
    ShowMessage("Error in Application Startup !\n" + reason);
    // The exit code and FShutdown together make FormCloseQuery close without asking.
    FExitCode = kExitStartFailed;
    FShutdown = true;
    Close();
}

void TFormVOVoderoMain::StavoVodero()
{
    WarningCount = 0;
    // From here on, spelling notices go to the server log; the destructor clears the hook.
    SetSpellingsLog([this](const std::string& line) { ServerLog(line); });
    // The day's log folder is named from two-digit year, month and day, and is made if missing.
    CheckOrMakeFullPath(GetAppRootFolder() + "\\logs\\" + FormatDateTime("yymmdd", Now()) + "\\");
    // FOpenFormsFile is set only here, so a start-up stopped before this point never saves the
    // open forms on closing.
    FOpenFormsFile = GetExePath() + kOpenFormsFile;

    GetOwnIPAddress(OwnIPAddress);
    FrameMemo.AddTimedLine("Zi.DEZozizu running at IPAddress : " + OwnIPAddress);
    LoadLastOHLC();

    if (AppForms.KeyData)
        AppForms.KeyData->OnTickDateWarning = [this](const std::string& message, const std::string& reason) {
            ShowWarning(message, reason);
        };

    TFormTCPServer& tcp = *FTCPServer;
    tcp.ServerNumber = 1;
    tcp.SeparatorMode = true;
    tcp.ServerIPText = OwnIPAddress;
    FMsgServer->ServerNumber = 1;
    // Client traffic flows from the TCP server into the message server, which parses it and hands
    // requests to HandleClientMessage. Replies go back through OnSend to SendData with the
    // client's serial.
    tcp.OnServerState = [this](int32_t server, int32_t port, int32_t state, TDateTime time) {
        TCPServerStatusChanged(server, port, state, time);
    };
    tcp.OnClientState = [this](int32_t server, TLogFileFields& slot, int32_t state) {
        ClientConnected(server, slot, state);
    };
    tcp.OnDataIn = [this](TLogFileFields& slot, const uint8_t* data, int32_t length) {
        FMsgServer->DataIn(slot, data, length);
    };
    FMsgServer->SetParserOptions(1, 0, 1);
    tcp.Caption = "Client Connections 1";
    FMsgServer->Caption = "Client Messages 1";
    FMsgServer->OnSend = [this](int32_t serial, const void* data, int32_t length, bool& sent) {
        FTCPServer->SendData(serial, data, length, sent);
    };
    FMsgServer->OnRequest = [this](int32_t server, int32_t serial, const std::string& name, char flag,
                                   int32_t bodySize, int32_t value, TMemoryStream& body) {
        HandleClientMessage(server, serial, name, flag, bodySize, value, body);
    };

    if (TFormAutoUpdate* update = AppForms.AutoUpdate) {
        update->Init(false);
        update->OnEvent = [this](const std::string& source, const std::string& event) {
            AutoUpdateEvent(source, event);
        };
    }

    if (TFormTick2Builder* builder = AppForms.Tick2Builder) {
        builder->Initialize();
        // The reload and the converter read the day's T2 file: taken now, a refusal is said
        // at the start (the frame says it in the log and the error log), not at the first
        // tick. Headless nobody would see the day's ticks go unwritten: the start ends.
        builder->FrameDumpT2.OpenFile(true);
        // Headless, an unopened T2 file throws, and FormActivate turns that into FailStart and an
        // exit.
        if (Headless && !builder->FrameDumpT2.Open())
            throw std::runtime_error(builder->FrameDumpT2.LastError);
        builder->TradeTable.OnLog = [this](const std::string& text) { DebugLog(text); };
        builder->OnGetScripSummary = [this](int32_t scrip) { return LookupScripSummary(scrip); };
        // "Update Trades from T2 file" hands the day's records to the tick store again; the
        // file holds the trades made from its day records too.
        builder->ReloadTarget = AppForms.KeyData;
    }

    if (AppForms.DownloadMasters)
        AppForms.DownloadMasters->OnAppEvent = [this](const std::string& source, const std::string& event) {
            HandleAppEvent(source, event);
        };

    // The sequence number is set before the file reader gets its record handler.
    LoadSeqNo();
    FFileReader->OnDumpRecord = [this](const std::string& name, int32_t id, TDateTime time, const uint8_t* data,
                                       int32_t length) { DispatchFileRecord(name, id, time, data, length); };

    // The SQL connection's defaults live in the settings; the built-in values stay the defaults.
    SQLDefaults.Prefix = "Quenta";
    // Each value comes from the user settings, with the built-in one as the default.
    SQLDefaults.Server = ReadUserString("SQLDefaultServer", "127.0.0.1");
    SQLDefaults.Database = ReadUserString("SQLDefaultDatabase", "Intraday");
    SQLDefaults.User = ReadUserString("SQLDefaultUser", "sa");
    SQLDefaults.Password = ReadUserString("SQLDefaultPassword", "5D7A2B90-C4E1-4B3F-8A6D");
    if (TFormSQLConnectADO* sql = AppForms.SQLConnect) {
        sql->SetDefaults(SQLDefaults.Prefix, SQLDefaults.Server, SQLDefaults.Database, SQLDefaults.User,
                         SQLDefaults.Password);
        // The defaults are set before the database is locked.
        sql->LockDatabase();
    }

    for (int n = 1; n <= kReceivers; ++n)
        SetUpReceiver(n);
    WireExchangeFeeds();
    ReadSwitches();

    ProcessSettingEnabled = false;
    Menu(TMainMenu::GetLatestVersion).Visible = true;

    FTimer->SetInterval(kBroadcastInterval);
    FTimer->SetEnabled(true);
    // The international setting picks the close-check interval, matching the two rules in
    // TimerCloseAppTimer.
    FTimerCloseApp->SetInterval(InternationalData ? kInternationalCloseCheckInterval : kCloseCheckInterval);
    FTimerCloseApp->SetEnabled(true);
    // Reached only when every step above succeeded, so a failed start leaves the settings
    // unmarked.
    MarkSettingsConverted();

    if (AppForms.DownloadSettings) {
        // Settings that could not be read are listed in the log; the proxy is applied unless no
        // internet connection is chosen.
        if (const std::string unread = AppForms.DownloadSettings->LoadSettings(ProxySettings); !unread.empty())
            FrameMemo.AddTimedLine("Internet settings: " + unread);
        if (ProxySettings.ConnectionType != kConnectionNoInternet)
            ApplyProxySettings(ProxySettings);
    }
    Changed();
}

void TFormVOVoderoMain::EndStartup()
{
    // Failures here are shown but, unlike those in FormActivate, leave the server running.
    try {
        TopicPrefix = "bcast.ticks.";
        ApplyServerMode();
        ApplyDebugMode();
        // Missing setting means 1, so masters download automatically unless it is set to 0.
        CheckBoxAutoDownloadMasters = ReadUserInt("AutoDownloadMastersOnStart", 1) != 0;
        if (TFormDownloadMasters* masters = AppForms.DownloadMasters) {
            masters->SetAutoMode(CheckBoxAutoDownloadMasters);
            if (CheckBoxAutoDownloadMasters)
                masters->Show();
        }
        // The unattended update runs only when its drive-keyed setting is non-zero; the default is
        // 0.
        if (AppForms.AutoUpdate && ReadUserInt(ExeDrive + "-VOVoderoMain-GetLatestVersionOnStart", 0) != 0)
            AppForms.AutoUpdate->UpdateUnattended();
        ShowReceiverStatus();
        // A false result with an empty reason is not reported.
        if (std::string why; !RestoreOpenForms(FOpenFormsFile, why) && !why.empty()) {
            // The operator's windows stay closed: said where the operator reads.
            FrameMemo.AddTimedLine(VolumePath(FOpenFormsFile) + ": " + why + "; no window reopened");
            FileErrorToErrorLog(Name, "", FOpenFormsFile, why);
        }
        // Replay comes last, after the open forms are back.
        StartReplayOnStart();
    } catch (const std::exception& e) {
        FrameMemo.AddTimedLine(std::string("Error in Application Startup ! ") + e.what());
        ShowMessage("Error in Application Startup !");
    }
    Changed();
}

void TFormVOVoderoMain::LoadSeqNo()
{
    TFormKeyDataMem* mem = AppForms.KeyDataMem;
    if (AppForms.KeyData)
        AppForms.KeyData->LoadSettings();
    // The stored number is the starting point. With no tick records, or no tick store, the
    // in-memory store's number is taken outright; otherwise the lower of the two wins. With 500
    // stored, 480 in memory and records present, 480 is used; with 520 in memory, 500 stays.
    BroadcastSeqNo = ReadUserInt(kSeqNoKey, 0);
    if (mem) {
        if (!AppForms.KeyData || AppForms.KeyData->RecordCount() == 0)
            BroadcastSeqNo = mem->CurrentSeqNo;
        else if (mem->CurrentSeqNo < BroadcastSeqNo)
            BroadcastSeqNo = mem->CurrentSeqNo;
    }
    PanelSeqNo = BroadcastSeqNo;
}

void TFormVOVoderoMain::LoadLastOHLC()
{
    // Each code names its own file, such as VyLastOHLCBCF.Dat for "BCF". The loader's message is
    // not used, and a failed file does not stop the rest.
    for (const char* code : kLastOHLCCodes) {
        std::string message;
        try {
            FScripSummary->LoadFromFile(
                VolumePath(ExeDrive + GetDataRootFolder() + "\\Masters\\VyLastOHLC" + code + ".Dat"), message);
        } catch (const std::exception&) {
            // An unreadable file is skipped like a missing one.
        }
    }
}

TLastOHLCRecord* TFormVOVoderoMain::LookupScripSummary(int32_t scrip) { return FScripSummary->GetRecord(scrip); }

void TFormVOVoderoMain::GetOwnIPAddress(std::string& address)
{
    try {
        const int32_t code = GetLocalIPAddress(address);
        // Codes 1 and 2 are explained in the log. Any non-zero code, explained or not, leaves
        // "IPUnresolved".
        if (code == 1)
            FrameMemo.AddTimedLine("ERROR: Winsock is not responding");
        else if (code == 2)
            FrameMemo.AddTimedLine("ERROR: Host name not found");
        if (code != 0)
            address = "IPUnresolved";
    } catch (const std::exception& e) {
        address = "IPUnresolved";
        FrameMemo.AddTimedLine("Exception: Unable to find the IPAddress!!");
        FrameMemo.AddTimedLine(std::string("Exception Message: ") + e.what());
    }
}

void TFormVOVoderoMain::ApplyProxySettings(const TProxySettings& settings)
{
    THttpProxy proxy;
    std::string reason;
    // A proxy that builds is applied to HTTP and to an open browser. A failure is logged unless no
    // internet connection is chosen.
    if (ProxyOf(settings, proxy, reason)) {
        ApplyHttpProxy(proxy);
        if (FBrowser)
            FBrowser->SetProxy(proxy);
    }
    else if (settings.ConnectionType != kConnectionNoInternet)
        FrameMemo.AddTimedLine("Proxy settings not applied: " + reason);
}

// ---- Restarts ----

void TFormVOVoderoMain::AutoUpdateEvent(const std::string& source, const std::string& event)
{
    if (SameText(source, "autoupdate") && SameText(event, "restart")) {
        // RestartRequested makes FormCloseQuery skip the close confirmation.
        RestartRequested = true;
        Close();
    }
}

void TFormVOVoderoMain::HandleAppEvent(const std::string& source, const std::string& event)
{
    if (!SameText(source, "downloadmasters") || !SameText(event, "done"))
        return;
    // Only a finished masters download asks. Refusing leaves the server running on the old
    // masters.
    if (MessageDlg("The software requires restart for the newly downloaded master data to be effective.\n"
                   "Do you want to restart now?",
                   TMsgDlgType::mtConfirmation, mbYesNo) == TModalResult::mrYes) {
        RestartRequested = true;
        Close();
    }
}

void TFormVOVoderoMain::Restart1Click()
{
    if (MessageDlg("Are you sure you want to restart Zi.DEZozizu?", TMsgDlgType::mtConfirmation, mbYesNo) ==
        TModalResult::mrYes) {
        RestartRequested = true;
        Close();
    }
}

void TFormVOVoderoMain::TimerCloseAppTimer()
{
    const TDateTime now = Now();
    const TDateTime today = std::floor(now);
    // The day after the start, the international close fires at once; the other waits until 04:00.
    // On the day after the start, 03:30 does not fire, since now is below today + 4/24, and 04:01
    // does.
    const bool fire = InternationalData ? today > StartDate : today > StartDate && now > today + 4.0 / 24.0;
    if (!fire)
        return;
    // Stopped first so the close fires once; AutoClose makes FormCloseQuery agree without asking.
    FTimerCloseApp->SetEnabled(false);
    AutoClose = true;
    FrameMemo.AddTimedLine("Daily close");
    Close();
}

void TFormVOVoderoMain::Shutdown()
{
    FShutdown = true;
    Close();
}

// ---- Closing ----

bool TFormVOVoderoMain::FormCloseQuery()
{
    // Daily closes and shutdowns close without any question.
    if (AutoClose || FShutdown)
        return true;
    // With unsaved rejected addresses only Yes closes. No or Cancel keep the form open and drop a
    // pending restart, so the next close asks again.
    if (FTCPServer->RejectedModified()) {
        if (MessageDlg("RejectIPs have been changed in one or more TCP Servers. Do you want to exit without "
                       "saving the changes?",
                       TMsgDlgType::mtConfirmation, mbYesNoCancel) != TModalResult::mrYes) {
            RestartRequested = false;
            return false;
        }
        return true;
    }
    // A requested restart skips the confirmation; only an explicit No keeps the form open.
    if (!RestartRequested &&
        MessageDlg("Are you sure you want to close the application?", TMsgDlgType::mtConfirmation, mbYesNo) ==
            TModalResult::mrNo)
        return false;
    return true;
}

void TFormVOVoderoMain::FormClose()
{
    // Feeds are detached and forms saved before the timers stop.
    DetachFeedsAndSaveForms();
    FTimer->SetEnabled(false);
    FTimerCloseApp->SetEnabled(false);
    FTimerClientPort->SetEnabled(false);
    if (OnClosed)
        OnClosed();
}

void TFormVOVoderoMain::DetachFeedsAndSaveForms()
{
    // Only these three connections are detached on closing; the destructor detaches the receivers
    // and the other feeds.
    for (TExchange e : {TExchange::BSE, TExchange::NSECash, TExchange::NSEFO})
        DetachConnection(Connection(e), false);
    StopProducers();
    // The path is empty when the start-up stopped before StavoVodero set it, so the forms file is
    // then left untouched.
    if (!FOpenFormsFile.empty())
        SaveOpenForms(FOpenFormsFile);
}
