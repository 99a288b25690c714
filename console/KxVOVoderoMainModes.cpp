// Server modes, the operator's switches and the status display of the main form.
#include "console/KxVOVoderoMain.h"

#include <initializer_list>

#include "connections/KxFileReader.h"
#include "connections/KxMsgServer.h"
#include "connections/KxSocketConnection.h"
#include "connections/KxTCPServer.h"
#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"
#include "console/tools/KxAutoUpdator.h"
#include "console/tools/KxDownloadMasters.h"
#include "feeds/nse/KxParserNSECM.h"
#include "feeds/nse/KxParserNSECurFut.h"
#include "feeds/nse/KxParserNSEFOMay07.h"
#include "feeds/producers/KxTick2Producer.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"
#include "store/KxConvertT2toT13.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"

namespace {

constexpr TMainMenu kExchangeMenus[kExchangeCount] = {TMainMenu::BSE,   TMainMenu::NSECM, TMainMenu::NSEFO,
                                                      TMainMenu::NSECF, TMainMenu::MCX,   TMainMenu::MCXCF,
                                                      TMainMenu::NCDEX};
// Where InitClientIPLists looks for the client IP lists.
constexpr const char* kClientListsFolder = "\\VOVodero\\TCPServer1\\";
// The menu items only debug mode shows.
constexpr TMainMenu kDebugMenus[] = {TMainMenu::RealtimeMem, TMainMenu::ReplayMode, TMainMenu::ReadExchFile,
                                     TMainMenu::Messages};

} // namespace

// Tells the host that the form's state changed, so it can redraw.
void TFormVOVoderoMain::Changed()
{
    if (OnChange)
        OnChange();
}

// A failed write is only logged. The switch still holds in memory, but a restart reads the old
// value.
void TFormVOVoderoMain::SaveSwitch(const std::string& key, bool on)
{
    try {
        WriteUserInt(key, on ? 1 : 0);
    } catch (const std::exception& e) {
        FrameMemo.AddTimedLine(e.what());
    }
}

// ---- Reading the switches at start-up ----

void TFormVOVoderoMain::ReadSwitches()
{
    // The keys carry the executable's drive, so installs on different drives keep their own
    // switches.
    const std::string prefix = ExeDrive + "-VOVoderoMain-";
    const bool five = ReadUserInt("vynnfParser5BO", 0) != 0;
    // A stored value that differs goes through the click path, which also saves it again and sets
    // the UDP menus. Otherwise only the decoding chain is updated. Either way, every parser and
    // producer ends up with the switch.
    if (five != FiveBidOffers)
        CheckBoxFiveBidOffersClick(five);
    else
        ApplyFiveBidOffers();
    // SinglePort has to be read before WireNSEConnections, because the NSE wiring depends on it.
    SinglePort = ReadUserInt("ParserSinglePort", 0) != 0;
    SetMakeRecords4NewHL(ReadUserInt("MakeRecords4NewHL", 1) != 0);
    // The builder starts with this off; SetInternationalData then sets the stored value in both
    // the builder and its OHLC table.
    if (AppForms.Tick2Builder)
        AppForms.Tick2Builder->InternationalData = false;
    WireNSEConnections();
    SetInternationalData(ReadUserInt(prefix + "InternationalData", 0) != 0);
    CheckBoxBeepOnAlert = ReadUserInt(prefix + "BeepOnAlert", 1) != 0;
    CheckBoxShowLogs = ReadUserInt(prefix + "ShowLogs", 0) != 0;
    FitHeight();

    // The real-time log is saved as CSV files named by date and minute, under the TCP server's log
    // base.
    TFrameDumpFile& log = FTCPServer->RTLog;
    log.Folder = FTCPServer->GetRTLogBaseName();
    log.Suffix = ".csv";
    log.DatePattern = "yymmdd.hhnn";
    log.CheckBoxSave = true;

    // This key has no form prefix, only the drive.
    ProcessReceiverData = ReadUserInt(ExeDrive + "-ProcessDataFromReceiver", 0) != 0;
    CheckBoxProcessReceiverData = ProcessReceiverData;
    ShowProcessSetting();
}

// ---- Modes ----

void TFormVOVoderoMain::StartTCPServer(const std::string& settingsName, int32_t port, bool fixPort,
                                       bool portEditEnabled, bool showWindow)
{
    // Settings load before the port is fixed. fixPort writes the given port, and when it is not
    // editable the port field is locked.
    TFormTCPServer& tcp = *FTCPServer;
    tcp.LoadSettings(settingsName, port);
    tcp.OnLog = [this](const std::string& text) { ServerLog(text); };
    tcp.InitClientIPLists(kClientListsFolder);
    if (fixPort) {
        tcp.EditPort = port;
        tcp.EditPortEnabled = portEditEnabled;
        tcp.PortLocked = !portEditEnabled;
    }
    if (showWindow)
        tcp.Show();
    // Opens the listening socket. The tries counter is reset so that CheckClientPort treats this
    // as the first attempt.
    tcp.ButtonServerClick();
    FClientPortTries = 0;
    CheckClientPort();
}

// Called once from StartTCPServer and again from FTimerClientPort. The first call does not restart
// the server; later ones do when it is not listening. Every failure is logged, but only the first
// is shown as a warning. Example with kClientPortRetries N: tries goes 0, 1, … N and the timer
// stays on. The call that sees N stops the timer and gives up, so there are N retries after the
// first failure.
void TFormVOVoderoMain::CheckClientPort()
{
    TFormTCPServer& tcp = *FTCPServer;
    if (FClientPortTries > 0 && !tcp.Listening())
        tcp.ButtonServerClick();
    if (tcp.Listening()) {
        FTimerClientPort->SetEnabled(false);
        return;
    }
    const std::string text = Format("Client port %d cannot be opened", tcp.EditPort);
    ServerLog(text + ": " + tcp.ListenError);
    if (FClientPortTries == 0)
        ShowWarning(text, tcp.ListenError);
    if (FClientPortTries++ < kClientPortRetries) {
        FTimerClientPort->SetEnabled(true);
        return;
    }
    FTimerClientPort->SetEnabled(false);
    // No server runs on without its client port: headless it ends; with windows the
    // operator sees the warning and the server's window, to start it on another port.
    if (Headless)
        FailStart(text + ": " + tcp.ListenError);
    else
        tcp.Show();
}

// Each skipped line is logged. A fully read file returns true. A refused file, or any unread file
// when headless, ends start-up and returns false. Otherwise the server warns and runs on defaults.
bool TFormVOVoderoMain::ReportSettingsFile()
{
    const TSettingsFileCheck& check = CheckSettingsFile();
    for (const std::string& line : check.SkippedLines)
        ServerLog("Settings file " + check.FileName + ": skipped " + line);
    if (check.State == TSettingsFileCheck::TState::Read)
        return true;
    const std::string text = SettingsFileCheckText(check);
    // Headless nobody would see that the server runs on defaults; with windows the operator
    // does, and the file waits under its new name.
    if (Headless || check.State == TSettingsFileCheck::TState::Refused) {
        FailStart(text);
        return false;
    }
    ServerLog(text + "; starting on defaults");
    ShowWarning("Settings file cannot be read: " + check.FileName,
                "Set aside as " + ExtractFileName(check.SetAsideName) + "; started on defaults");
    return true;
}

// When the config cannot be loaded, start-up goes on in Main mode only with windows; headless it
// fails.
bool TFormVOVoderoMain::ReadServerConfig()
{
    std::string error;
    if (LoadServerConfig(ExeDrive, Config, error))
        return true;
    // Headless nobody would see a server decoding in a role nobody chose.
    if (Headless) {
        FailStart(error);
        return false;
    }
    ServerLog(error + "; starting in the Main mode");
    ShowWarning(error, "Started in the Main mode");
    return true;
}

// Every mode's menus are hidden first, then revealed by the enabled exchanges and by the mode. A
// UDP send mode also shortens the broadcast timer and turns five levels off.
void TFormVOVoderoMain::ApplyServerMode()
{
    ServerLog(std::string("Server mode ") + ServerModeName(Config.ServerMode));
    TopicPrefix = "bcast.ticks.";
    for (TMainMenu m : kExchangeMenus)
        Menu(m).Visible = false;
    Menu(TMainMenu::Receive).Visible = false;
    Menu(TMainMenu::Process).Visible = false;
    ProcessPanelVisible = false;
    LabelMaxCon = "250 Users";

    if (Config.UDPSendMode) {
        Menu(TMainMenu::MCastUDP1).Visible = true;
        EnableUDPSendMode();
        FTimer->SetInterval(kUDPModeInterval);
    }

    // ExchangeLetters is rebuilt from the enabled exchanges in table order. LAN mode passes it to
    // SetReceiverPorts.
    ExchangeLetters.clear();
    for (const TExchangeInfo& e : ExchangeTable()) {
        if (!Config.IsEnabled(e.Exchange))
            continue;
        Menu(kExchangeMenus[static_cast<size_t>(e.Exchange)]).Visible = true;
        ExchangeLetters += e.Letter;
    }
    if (!ExchangeLetters.empty())
        Menu(TMainMenu::Process).Visible = true;

    // The drive's first letter goes into the TCP settings name, such as "VOVodero" + letter + "1"
    // in Main mode.
    const std::string letter = ExeDrive.substr(0, 1);
    switch (Config.ServerMode) {
    // ISP hides the exchange menus that the loop above had shown, then falls into Main for
    // everything else.
    case TServerMode::ISP:
        LabelMaxCon = "ISP";
        for (TMainMenu m : kExchangeMenus)
            Menu(m).Visible = false;
        if (AppForms.KeyData)
            AppForms.KeyData->ShowForexESignal(true);
        [[fallthrough]];
    case TServerMode::Main:
        Menu(TMainMenu::Receive).Visible = true;
        Menu(TMainMenu::Process).Visible = true;
        ProcessPanelVisible = true;
        for (TMainMenu m : {TMainMenu::Receive2, TMainMenu::Receive3, TMainMenu::Receive4, TMainMenu::Receive5})
            Menu(m).Visible = true;
        for (auto& r : FReceivers)
            r->EditPortEnabled = true;
        // Main mode listens on 7005; the port is not fixed, and the window stays hidden.
        StartTCPServer("VOVodero" + letter + "1", 7005, false, true, false);
        // International data narrows receiver 1 to its one port and enables it. Otherwise receiver
        // 1 offers a fixed list of ports.
        if (InternationalData) {
            Receiver(1).SetServerPort(kInternationalReceiverPort);
            Receiver(1).PortList = {kInternationalReceiverPort};
            ReceiverEnabled[0] = true;
            ShowReceiver1(true);
        } else {
            Receiver(1).PortList = {7003, 7005, 8030, 27005, 37005, 47005, 57005};
        }
        if (AppForms.KeyDataMem)
            AppForms.KeyDataMem->CheckBoxKeepAllTradesEnabled = true;
        break;
    case TServerMode::LAN:
        StartLANServer();
        break;
    case TServerMode::LeasedLine:
        StartLeaselineServer();
        break;
    }
    Changed();
}

// LAN mode hides the exchange and process menus and sets the receivers from the enabled exchanges.
// It listens on 7003, locked, with the server window shown.
void TFormVOVoderoMain::StartLANServer()
{
    TopicPrefix = "bcast.ticks.";
    ServerLog("LAN Version");
    Menu(TMainMenu::Process).Visible = false;
    Menu(TMainMenu::Receive).Visible = true;
    ProcessPanelVisible = true;
    for (TMainMenu m : kExchangeMenus)
        Menu(m).Visible = false;
    Menu(TMainMenu::Messages).Visible = false;
    Menu(TMainMenu::RealtimeCB).Visible = false;
    SetReceiverPorts(ExchangeLetters);
    if (AppForms.KeyDataMem) {
        AppForms.KeyDataMem->CheckBoxKeepAllTradesVisible = false;
        AppForms.KeyDataMem->CheckBoxKeepAllTradesEnabled = false;
    }
    StartTCPServer("VOVoderoLAN", 7003, true, false, true);
}

void TFormVOVoderoMain::StartLeaselineServer()
{
    // Leased line is the only mode that broadcasts under "ncast.ticks.".
    TopicPrefix = "ncast.ticks.";
    ServerLog("Leaseline Version");
    Menu(TMainMenu::Process).Visible = false;
    // ReceiveAllowed decides whether receiving is offered. Without it, receiver 1's server fields
    // are locked, and Reset Request SeqNo is offered instead.
    Menu(TMainMenu::Receive).Visible = Config.ReceiveAllowed;
    Menu(TMainMenu::ResetRequestSeqNo).Visible = !Config.ReceiveAllowed;
    ProcessPanelVisible = Config.ReceiveAllowed;
    Receiver(1).SetServerPort(7003);
    if (Config.ReceiveAllowed)
        Receiver(1).EditPortEnabled = true;
    else
        Receiver(1).LockServerFields();
    if (AppForms.KeyDataMem) {
        AppForms.KeyDataMem->CheckBoxKeepAllTradesVisible = false;
        AppForms.KeyDataMem->CheckBoxKeepAllTradesEnabled = false;
    }
    StartTCPServer("VOVoderoL" + ExeDrive.substr(0, 1), 7003, true, Config.ReceiveAllowed, true);
}

// Five levels and UDP sending exclude each other. Turning five levels off also saves the switch
// off and re-enables the UDP menus.
void TFormVOVoderoMain::EnableUDPSendMode()
{
    for (TMainMenu m : {TMainMenu::UDPMultiple, TMainMenu::UDPServer}) {
        Menu(m).Visible = true;
        Menu(m).Enabled = true;
    }
    UDPSendMode = true;
    if (FiveBidOffers)
        CheckBoxFiveBidOffersClick(false);
}

void TFormVOVoderoMain::HideDebugMenus()
{
    for (TMainMenu m : kDebugMenus)
        Menu(m).Visible = false;
}

// Outside debug mode the debug menus are hidden and nothing else changes. In debug mode they are
// shown, along with the process menu, and each NSE parser that exists writes bhav copies.
void TFormVOVoderoMain::ApplyDebugMode()
{
    if (!Config.DebugMode) {
        HideDebugMenus();
        return;
    }
    for (TMainMenu m : kDebugMenus)
        Menu(m).Visible = true;
    Menu(TMainMenu::Process).Visible = true;
    for (TParserNSEBase* parser : std::initializer_list<TParserNSEBase*>{
             FParserNSECM.get(), FParserNSEFO.get(), FParserNSECurFut.get()})
        if (parser)
            parser->EnableBhavCopy(true);
}

// ---- Switches ----

void TFormVOVoderoMain::SetInternationalData(bool flag)
{
    // Both the builder and its OHLC table follow the switch.
    InternationalData = flag;
    if (TFormTick2Builder* builder = AppForms.Tick2Builder) {
        builder->InternationalData = flag;
        builder->OHLCTable.InternationalData = flag;
    }
}

void TFormVOVoderoMain::SetMakeRecords4NewHL(bool flag)
{
    CheckBoxMakeRecords4NewHL = flag;
    if (AppForms.Tick2Builder)
        AppForms.Tick2Builder->MakeHighLowRecords = flag;
}

// The switch is saved, then pushed into the chain. While five levels are on, the multicast and UDP
// menus are disabled.
void TFormVOVoderoMain::CheckBoxFiveBidOffersClick(bool checked)
{
    FiveBidOffers = checked;
    SaveSwitch("vynnfParser5BO", checked);
    ApplyFiveBidOffers();
    for (TMainMenu m : {TMainMenu::MCastUDP1, TMainMenu::MCastUDP2, TMainMenu::UDPMultiple, TMainMenu::UDPServer})
        Menu(m).Enabled = !checked;
    Changed();
}

void TFormVOVoderoMain::CheckBoxSinglePortClick(bool checked)
{
    SinglePort = checked;
    SaveSwitch("ParserSinglePort", checked);
    WireNSEConnections();
    Changed();
}

// Re-runs the single-port click with its current value, which rewires the NSE connections and
// saves the switch again.
void TFormVOVoderoMain::CheckBoxAllowMultipleLoginClick(bool checked)
{
    CheckBoxAllowMultipleLogin = checked;
    CheckBoxSinglePortClick(SinglePort);
}

void TFormVOVoderoMain::CheckBoxMakeRecords4NewHLClick(bool checked)
{
    SetMakeRecords4NewHL(checked);
    SaveSwitch("MakeRecords4NewHL", checked);
    Changed();
}

void TFormVOVoderoMain::CheckBoxAutoDownloadMastersClick(bool checked)
{
    CheckBoxAutoDownloadMasters = checked;
    if (AppForms.DownloadMasters)
        AppForms.DownloadMasters->SetAutoMode(checked);
    SaveSwitch("AutoDownloadMastersOnStart", checked);
    Changed();
}

void TFormVOVoderoMain::CheckBoxInternationalDataClick(bool checked)
{
    SetInternationalData(checked);
    SaveSwitch(ExeDrive + "-VOVoderoMain-InternationalData", checked);
    Changed();
}

void TFormVOVoderoMain::CheckBoxBeepOnAlertClick(bool checked)
{
    CheckBoxBeepOnAlert = checked;
    SaveSwitch(ExeDrive + "-VOVoderoMain-BeepOnAlert", checked);
    Changed();
}

void TFormVOVoderoMain::CheckBoxShowLogsClick(bool checked)
{
    CheckBoxShowLogs = checked;
    SaveSwitch(ExeDrive + "-VOVoderoMain-ShowLogs", checked);
    FitHeight();
    Changed();
}

// Replay mode toggles. Reading an exchange file is only enabled while it is on, and the panel
// colour and caption show the mode.
void TFormVOVoderoMain::ReplayMode1Click()
{
    TMenuItemState& item = Menu(TMainMenu::ReplayMode);
    item.Checked = !item.Checked;
    if (AppForms.KeyData)
        AppForms.KeyData->ReplayMode = item.Checked;
    SaveSwitch(ExeDrive + "-VOVoderoMain-ReplayMode", item.Checked);
    Menu(TMainMenu::ReadExchFile).Enabled = item.Checked;
    Panel1Color = item.Checked ? TPanelColor::SkyBlue : TPanelColor::ButtonFace;
    UpdateCaption();
    Changed();
}

void TFormVOVoderoMain::ReadExchDataFromFile1Click()
{
    FFileReader->CheckBoxDecodeTime = true;
    FFileReader->Show();
}

// Only when the config asks for it. Replay mode is switched on if it is off, and then the file
// reader starts. A log line appears only when the start succeeds.
void TFormVOVoderoMain::StartReplayOnStart()
{
    if (!Config.ReplayOnStart)
        return;
    if (!Menu(TMainMenu::ReplayMode).Checked)
        ReplayMode1Click();
    ReadExchDataFromFile1Click();
    if (FFileReader->ButtonStartClick())
        FrameMemo.AddTimedLine("Replaying " + FFileReader->EditFileName);
}

// Reloads the list, then logs its count and each address.
void TFormVOVoderoMain::ReloadAllowedClientIPs1Click()
{
    TFormTCPServer& tcp = *FTCPServer;
    FrameMemo.AddTimedLine("Loading Allowed Client IPs for TCP Server1.....");
    tcp.LoadAllowedClientIPs();
    FrameMemo.AddLine(Format("================ Total Allowed IPs: %d ================", tcp.AllowedIPCount()));
    for (const std::string& ip : tcp.AllowedIPs())
        FrameMemo.AddLine(" " + ip);
    FrameMemo.AddLine("");
}

// A blank chat address, or no host to open it, does nothing.
void TFormVOVoderoMain::LiveChat1Click()
{
    if (!Trim(ChatURL).empty() && OnOpenURL)
        OnOpenURL(ChatURL);
}

// Settings that cannot be read are logged. Only OK takes the dialog's values. A failed save is
// logged, yet the new values stay in use. The proxy is applied unless the type is "no internet".
void TFormVOVoderoMain::InternetSettings1Click()
{
    TFormDownlaodSettigns* form = AppForms.DownloadSettings;
    if (!form)
        return;
    if (const std::string unread = form->LoadSettings(ProxySettings); !unread.empty())
        FrameMemo.AddTimedLine("Internet settings: " + unread);
    form->ShowModal([this, form](TModalResult result) {
        if (result != TModalResult::mrOk)
            return;
        ProxySettings = form->Settings();
        std::string error;
        if (!form->SaveSettings(ProxySettings, error))
            FrameMemo.AddTimedLine("Internet settings not saved: " + error);
        if (ProxySettings.ConnectionType != kConnectionNoInternet)
            ApplyProxySettings(ProxySettings);
    });
}

void TFormVOVoderoMain::GetLatestVersion1Click()
{
    if (!AppForms.AutoUpdate)
        return;
    AppForms.AutoUpdate->Quiet = false;
    AppForms.AutoUpdate->OfferUpdate();
}

TForm* TFormVOVoderoMain::FormOfMenu(const std::string& item, const std::string& menu)
{
    // A menu name picks the exchange submenu. "Exchnage Data" is accepted as well as "Exchange
    // Data". "Build Tick2" under NSE-CM gives null, and so does an unknown item or menu.
    if (!menu.empty()) {
        for (const TExchangeInfo& e : ExchangeTable()) {
            if (!SameText(menu, e.Menu))
                continue;
            if (SameText(item, "Exchange Data") || SameText(item, "Exchnage Data"))
                return Connection(e.Exchange);
            if (SameText(item, "Parser"))
                return Parser(e.Exchange);
            // "Build Tick2" under "NSE-CM" has no action.
            if (SameText(item, "Build Tick2") && e.Exchange != TExchange::NSECash)
                return Producer(e.Exchange);
        }
        return nullptr;
    }
    // The captions here must match the menu's text, including the trailing spaces on Receive2 to
    // Receive5.
    const std::pair<const char*, TForm*> items[] = {
        {"Receive1 from VOVodero", FReceivers[0].get()},
        {"Receive2 ", FReceivers[1].get()},
        {"Receive3 ", FReceivers[2].get()},
        {"Receive4 ", FReceivers[3].get()},
        {"Receive5 ", FReceivers[4].get()},
        {"TCP Server 1", FTCPServer.get()},
        {"Messages", FMsgServer.get()},
        {"Real-time Data ( CB )", AppForms.KeyData},
        {"Real-time Data ( Mem)", AppForms.KeyDataMem},
        {"Tick2 Builder", AppForms.Tick2Builder},
        {"UDP Multiple", AppForms.UDPServer},
        {"UDP Server", AppForms.UDPServerV2},
        {"MCast/UDP 1", SendConnection(1)},
        {"MCast/UDP 2", SendConnection(2)},
        {"Download Masters", AppForms.DownloadMasters},
        {"Convert T2 File", AppForms.ConvertT2toT13},
    };
    for (const auto& [caption, form] : items)
        if (SameText(item, caption))
            return form;
    return nullptr;
}

// ---- Status ----

void TFormVOVoderoMain::ShowWarning(const std::string& message, const std::string& reason)
{
    LabelAlertMsg = message;
    LabelAlertReason = reason;
    AlertVisible = true;
    // The report panel alternates between red and fuchsia, so each new warning visibly changes it.
    PanelReportIssueColor = WarningCount % 2 == 0 ? TPanelColor::Red : TPanelColor::Fuchsia;
    ++WarningCount;
    if (CheckBoxBeepOnAlert && OnBeep)
        OnBeep();
    Changed();
}

void TFormVOVoderoMain::TCPServerStatusChanged(int32_t, int32_t, int32_t state, TDateTime time)
{
    // Any state other than zero counts as started.
    TCPServerStarted = state != 0;
    ShowSenderStatus(time);
}

void TFormVOVoderoMain::ShowSenderStatus(TDateTime time)
{
    // The status memo is replaced by one line, not appended to.
    MemoSenderStatus.assign(1, Format("TCP Server 1 - %d", FTCPServer->GetPort()) +
                                   (TCPServerStarted ? " : STARTED @ " : " : STOPPED @ ") +
                                   FormatDateTime("hh:mm:ss:zzz am/pm", time));
    Changed();
}

void TFormVOVoderoMain::ServerLog(const std::string& text) { FrameMemo.AddTimedLine(text); }

void TFormVOVoderoMain::DebugLog(const std::string& text)
{
    // Only written in debug mode.
    if (Config.DebugMode)
        FrameMemo.AddTimedLine(text);
}

void TFormVOVoderoMain::UpdateCaption()
{
    const bool replay = AppForms.KeyData && AppForms.KeyData->ReplayMode;
    Caption = ExtractFileName(GetExeFileName()) + (replay ? " [Replay Mode]" : " [Live Mode]");
}

void TFormVOVoderoMain::ShowAppInfo()
{
    FrameAppInfo1.SetValues(GetExeDir(), GetDeployerVersion(GetExeFileName()), GetExeFileVersion(false), Now());
}

void TFormVOVoderoMain::FitHeight()
{
    // The log memo's height is added only while logs are shown.
    Height = kAppInfoHeight + kSettingsPanelHeight + 52 + (CheckBoxShowLogs ? kLogMemoHeight : 0);
}
