// The main form: restoring the broadcast number, the server modes, the switches and the
// status display, closing with its questions, restarts and the daily close, and the feed
// wiring.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "connections/KxMsgHandler.h"
#include "connections/KxSocketConnection.h"
#include "console/tools/KxBrowserHost.h"
#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxDownloadSettings.h"
#include "console/KxSegmentCode.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/nse/KxParserNSEBase.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxUtilsDir.h"
#include "tests/console/KxServerFixture.h"
#include "tests/foundation/KxScopedEnv.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tools/KxSimMasters.h"

namespace {

// Adds scripted dialog answers and a close counter to ServerFixture; the tests act on the form and
// then read Questions and Closed.
class MainFormTest : public ServerFixture {
protected:
    // Answers every question with the next scripted answer, and records it.
    void Answer(std::vector<TModalResult> answers)
    {
        FAnswers = std::move(answers);
        // Each question's text is appended to Questions in the order asked. Answers are taken
        // front first, and once the script is used up every further question gets mrNone.
        SetDialogHandler([this](const TDialogRequest& r) {
            Questions.push_back(r.Message);
            if (FAnswers.empty())
                return TModalResult::mrNone;
            const TModalResult a = FAnswers.front();
            FAnswers.erase(FAnswers.begin());
            return a;
        });
    }
    std::vector<std::string> Questions;
    // Counted by the OnClosed handler that each test installs; tests that start more than once
    // reset it per pass.
    int Closed = 0;

private:
    std::vector<TModalResult> FAnswers;
};

} // namespace

// Only 17, 1 and 111 are checked to have codes; their neighbours 2, 18 and 110, zero, and the
// negative of a known number all give the empty string.
TEST(SegmentCodes, KnownNumbersHaveCodesOthersNone)
{
    EXPECT_EQ(SegmentCode(17), "NSE");
    EXPECT_EQ(SegmentCode(1), "BCF");
    EXPECT_EQ(SegmentCode(111), "WSI");
    for (int32_t other : {0, 2, 18, 110, -17})
        EXPECT_EQ(SegmentCode(other), "") << other;
}

// Three saved values of CSeqNo. are tried. On the first start the saved 5000 is ignored, and both
// the broadcast number and the panel take the store's CurrentSeqNo. After three trades a saved end
// - 2 is kept as it is, and a saved end + 1000 is lowered to end.
TEST_F(MainFormTest, TheBroadcastNumberNeverRestartsBeyondTheStore)
{
    // A new day: the saved number of yesterday means nothing, the store's start counts.
    WriteUserInt("CSeqNo.", 5000);
    Start();
    EXPECT_EQ(Main->BroadcastSeqNo, Mem->CurrentSeqNo);
    EXPECT_EQ(Main->PanelSeqNo, Main->BroadcastSeqNo);

    // Three trades move the store's CurrentSeqNo past its start, so a saved value can lie behind
    // it and still be a real point in the store.
    Store({Trade(1, TickAt(0), 1.0f, 1), Trade(2, TickAt(1), 2.0f, 2), Trade(3, TickAt(2), 3.0f, 3)});
    Tick();
    const int32_t end = Mem->CurrentSeqNo;
    // Same day, saved behind the store: clients continue from the saved point.
    WriteUserInt("CSeqNo.", end - 2);
    Restart();
    EXPECT_EQ(Main->BroadcastSeqNo, end - 2);
    // Saved beyond the store: lowered to its end.
    WriteUserInt("CSeqNo.", end + 1000);
    Restart();
    EXPECT_EQ(Main->BroadcastSeqNo, end);
}

// Default settings give the Main mode: the server named VOVoderoC1 listens on 7005 in separator
// mode, with the bcast prefix and every exchange letter, while the replay menu stays hidden.
TEST_F(MainFormTest, TheMainModeNamesAndStartsTheClientServer)
{
    Start();
    EXPECT_EQ(Tcp().ServerName(), "VOVoderoC1");
    EXPECT_TRUE(Listener->Listening());
    EXPECT_EQ(Listener->LocalPort(), 7005);
    EXPECT_TRUE(Tcp().SeparatorMode);
    EXPECT_EQ(Main->TopicPrefix, "bcast.ticks.");
    EXPECT_EQ(Main->ExchangeLetters, "BNFUMUX");
    EXPECT_EQ(Main->LabelMaxCon, "250 Users");
    EXPECT_TRUE(Main->Menu(TMainMenu::NCDEX).Visible);
    EXPECT_TRUE(Main->Menu(TMainMenu::Receive).Visible);
    EXPECT_FALSE(Main->Menu(TMainMenu::ReplayMode).Visible) << "a debug menu";
    ASSERT_EQ(Main->MemoSenderStatus.size(), 1u);
    // rfind with position 0 returning 0 tests that the status line starts with the text; the start
    // time after it varies from run to run.
    EXPECT_EQ(Main->MemoSenderStatus[0].rfind("TCP Server 1 - 7005 : STARTED @ ", 0), 0u);
    EXPECT_EQ(Main->Caption, "ZiDEZozizu [Live Mode]");
}

// Each row writes the mode, the exchanges and 9999 as the saved port under that row's server name.
// The first row starts and the others restart, so each row's checks see only what the row wrote
// over the earlier ones.
TEST_F(MainFormTest, OtherModesComeFromTheSettings)
{
    struct Case {
        const char* Mode;
        const char* Exchanges;
        const char* Server;
        int32_t Port;
        const char* Prefix;
        const char* Letters;
        bool PortLocked;
        const char* Logged;
    };
    // Mode names match whatever their case and surrounding spaces, and "Leased line" with a space
    // is a second spelling. The LeasedLine and LAN modes take letters only for the listed
    // exchanges (two listed give "BN"), lock port 7003 and ignore the saved 9999. ISP and Main
    // listen on the saved 9999.
    const Case cases[] = {
        {"LeasedLine", "NSE-CM", "VOVoderoLC", 7003, "ncast.ticks.", "N", true, "LeasedLine"},
        {"Leased line", "BSE", "VOVoderoLC", 7003, "ncast.ticks.", "B", true, "LeasedLine"},
        {" leased LINE ", "MCX", "VOVoderoLC", 7003, "ncast.ticks.", "M", true, "LeasedLine"},
        {"lan", "NSE-CM,BSE", "VOVoderoLAN", 7003, "bcast.ticks.", "BN", true, "LAN"},
        {"LAN", "MCX-CF", "VOVoderoLAN", 7003, "bcast.ticks.", "U", true, "LAN"},
        {"ISP", "", "VOVoderoC1", 7005, "bcast.ticks.", "", false, "ISP"},
        // Empty is the Main mode, as a missing setting is; Main enables every exchange.
        {"", "NSE-CM", "VOVoderoC1", 7005, "bcast.ticks.", "BNFUMUX", false, "Main"},
        {"main", "NSE-CM", "VOVoderoC1", 7005, "bcast.ticks.", "BNFUMUX", false, "Main"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        WriteUserString("C:-VOVoderoMain-ServerMode", c.Mode);
        WriteUserString("C:-VOVoderoMain-Exchanges", c.Exchanges);
        // Ports saved by an earlier run do not move the locked ones.
        WriteUserInt(std::string(c.Server) + "ServerPort", 9999);
        if (first)
            Start();
        else
            Restart();
        first = false;
        EXPECT_EQ(Tcp().ServerName(), c.Server);
        // For an unlocked mode, the 9999 written under its server name just before this start is
        // the port it listens on.
        EXPECT_EQ(Listener->LocalPort(), c.PortLocked ? c.Port : 9999);
        EXPECT_EQ(Tcp().PortLocked, c.PortLocked);
        EXPECT_EQ(Main->TopicPrefix, c.Prefix);
        EXPECT_EQ(Main->ExchangeLetters, c.Letters);
        EXPECT_EQ(Main->LabelMaxCon, std::string(c.Mode) == "ISP" ? "ISP" : "250 Users");
        // Exactly one memo line may name the server mode, even after several restarts, and some
        // line must end with this row's logged mode name.
        const std::vector<std::string>& lines = Main->FrameMemo.Lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Server mode ") != std::string::npos; }),
                  1);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.ends_with(std::string("Server mode ") + c.Logged);
        }));
        EXPECT_FALSE(Main->AlertVisible);
        if (std::string(c.Logged) == "ISP") {
            EXPECT_TRUE(KeyData->CheckBoxSendForexVisible) << "the ISP mode shows the tick store's Forex switch";
        }
    }
}

// A mode nobody chose would decode every feed in the Main role: headless the start ends
// naming the setting; with windows the operator sees it, and the server runs as Main.
TEST_F(MainFormTest, AServerModeSettingThatNamesNoModeIsNotTakenForMain)
{
    // The whole message the start must give, checked both in the headless failure line and, with
    // windows, in the memo and the alert.
    const std::string said = "Setting C:-VOVoderoMain-ServerMode is \"Leased-Line\", which names no server mode "
                             "(Main, ISP, LAN, LeasedLine or Leased line)";
    const auto memoHas = [this](const std::string& text) {
        return std::any_of(Main->FrameMemo.Lines().begin(), Main->FrameMemo.Lines().end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    WriteUserString("C:-VOVoderoMain-ServerMode", "Leased-Line");
    // The headless pass calls Open with only the UDP sender, as the other tests do where a
    // headless start is meant to fail; the windowed pass calls Start. Close at the end of each
    // pass lets the next one begin on new forms.
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "with windows");
        Headless = headless;
        if (headless)
            Open({.UDPServerV2 = &UDPServerV2});
        else
            Start();
        if (headless) {
            EXPECT_TRUE(memoHas("Error in Application Startup ! " + said));
            EXPECT_EQ(Main->ExitCode(), TFormVOVoderoMain::kExitStartFailed);
            EXPECT_FALSE(Main->TimerBroadcast().Enabled());
            // Every listener the socket factory made stays closed, so a failed headless start
            // opens no client port at all.
            for (const auto* listener : Sockets.Factory.Listeners)
                EXPECT_FALSE(listener->Listening()) << "no client port opened";
        } else {
            EXPECT_TRUE(memoHas(said + "; starting in the Main mode"));
            EXPECT_TRUE(Main->AlertVisible);
            EXPECT_EQ(Main->LabelAlertMsg, said);
            EXPECT_EQ(Main->LabelAlertReason, "Started in the Main mode");
            EXPECT_EQ(Main->ExitCode(), 0);
            EXPECT_EQ(Tcp().ServerName(), "VOVoderoC1");
            EXPECT_TRUE(memoHas("Server mode Main"));
        }
        Close();
    }
}

// With UDPSendMode on, a saved five-level value of 1 is turned off in the form and written back to
// the settings as 0; the broadcast timer's interval becomes 100.
TEST_F(MainFormTest, TheUDPSendModeTurnsFiveLevelsOff)
{
    WriteUserInt("vynnfParser5BO", 1);
    WriteUserInt("C:-VOVoderoMain-UDPSendMode", 1);
    Start();
    EXPECT_FALSE(Main->FiveBidOffers);
    // A default of -1 tells a missing key apart from the 0 the start writes back.
    EXPECT_EQ(ReadUserInt("vynnfParser5BO", -1), 0);
    EXPECT_EQ(Main->TimerBroadcast().Interval(), 100);
    EXPECT_TRUE(Main->Menu(TMainMenu::UDPServer).Visible);
    EXPECT_TRUE(Main->Menu(TMainMenu::MCastUDP1).Visible);
}

// Each switch is set through its click handler. Restart then reads the switches back from the
// settings into the main form, the tick store and the builder, including the builder's OHLC table.
TEST_F(MainFormTest, SwitchesAreSavedAndReadBack)
{
    Start();
    Main->CheckBoxFiveBidOffersClick(true);
    EXPECT_TRUE(Mem->AllDepth);
    // Turning five levels on disables the UDP server menu, the reverse of the UDP send mode, which
    // turns five levels off.
    EXPECT_FALSE(Main->Menu(TMainMenu::UDPServer).Enabled);
    Main->CheckBoxMakeRecords4NewHLClick(true);
    Main->CheckBoxInternationalDataClick(true);
    Main->CheckBoxShowLogsClick(true);
    // Hiding the log panel shrinks the form by 150. Showing it again before the restart means the
    // height restored is the one with logs.
    const int32_t withLogs = Main->Height;
    Main->CheckBoxShowLogsClick(false);
    EXPECT_EQ(withLogs - Main->Height, 150);
    Main->CheckBoxShowLogsClick(true);

    Restart();
    EXPECT_TRUE(Main->FiveBidOffers);
    EXPECT_TRUE(Mem->AllDepth);
    EXPECT_TRUE(Builder->MakeHighLowRecords);
    EXPECT_TRUE(Main->InternationalData);
    EXPECT_TRUE(Builder->InternationalData);
    EXPECT_TRUE(Builder->OHLCTable.InternationalData);
    // With international data on, the close check runs every 1000, unlike the 900'000 a start
    // without it uses in the daily-close test.
    EXPECT_EQ(Main->TimerCloseApp().Interval(), 1000);
    EXPECT_EQ(Main->Height, withLogs);
}

// The first warning turns the panel red and beeps. A repeat turns it fuchsia and beeps again. With
// beeping off, a third warning turns it red without a beep, so there are two beeps in all.
TEST_F(MainFormTest, RepeatedWarningsBlink)
{
    Start();
    int beeps = 0;
    Main->OnBeep = [&] { ++beeps; };
    Main->ShowWarning("Tick of another day", "Date Time is not proper");
    EXPECT_EQ(Main->PanelReportIssueColor, TPanelColor::Red);
    EXPECT_TRUE(Main->AlertVisible);
    EXPECT_EQ(Main->LabelAlertMsg, "Tick of another day");
    Main->ShowWarning("again", "");
    EXPECT_EQ(Main->PanelReportIssueColor, TPanelColor::Fuchsia);
    Main->CheckBoxBeepOnAlertClick(false);
    Main->ShowWarning("again", "");
    EXPECT_EQ(Main->PanelReportIssueColor, TPanelColor::Red);
    EXPECT_EQ(beeps, 2);
}

// The first close is confirmed by a question, and the scripted No keeps the form open.
// Restart1Click asks its own question, and Yes closes the form at once without the close question,
// leaving RestartWanted set and the broadcast timer stopped.
TEST_F(MainFormTest, ClosingAsksUnlessARestartWasRequested)
{
    Start();
    Main->OnClosed = [this] { ++Closed; };
    Answer({TModalResult::mrNo});
    EXPECT_FALSE(Main->Close());
    EXPECT_EQ(Questions, std::vector<std::string>{"Are you sure you want to close the application?"});

    // A restart asked for closes at once.
    Questions.clear();
    Answer({TModalResult::mrYes});
    Main->Restart1Click();
    EXPECT_EQ(Questions, std::vector<std::string>{"Are you sure you want to restart Zi.DEZozizu?"});
    EXPECT_EQ(Closed, 1);
    EXPECT_TRUE(Main->RestartWanted());
    EXPECT_FALSE(Main->TimerBroadcast().Enabled());
}

// An unsaved change to the rejected addresses adds a second question to a close. Here the
// download's restart offer gets Yes and the rejected-addresses question gets No, which cancels
// both the close and the restart. With one Yes scripted, the auto-update restart then closes the
// form and wants a restart.
TEST_F(MainFormTest, UnsavedRejectedAddressesCancelTheCloseAndTheRestart)
{
    Start();
    Main->OnClosed = [this] { ++Closed; };
    Tcp().MemoRejectedChange({"10.0.0.66"});
    Answer({TModalResult::mrYes, TModalResult::mrNo});
    Main->HandleAppEvent("DownloadMasters", "Done");
    EXPECT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[1].rfind("RejectIPs have been changed", 0), 0u);
    EXPECT_EQ(Closed, 0);
    EXPECT_FALSE(Main->RestartRequested);

    Answer({TModalResult::mrYes});
    Main->AutoUpdateEvent("AUTOUPDATE", "Restart");
    EXPECT_EQ(Closed, 1);
    EXPECT_TRUE(Main->RestartWanted());
    Close();
}

// The listen error is set on the factory before Start, so the first listener fails. The retry
// timer then fires once while still failing, and once more after the error is cleared on that
// listener, which opens it and stops the timer.
TEST_F(MainFormTest, AClientPortInUseIsAWarningTriedAgain)
{
    Sockets.Factory.ListenError = "Address already in use";
    Start();
    EXPECT_TRUE(Main->AlertVisible);
    EXPECT_EQ(Main->LabelAlertMsg, "Client port 7005 cannot be opened");
    EXPECT_EQ(Main->LabelAlertReason, "Address already in use");
    ASSERT_TRUE(Main->TimerClientPort().Enabled());
    // ManualTimer lets the test fire the timer itself; each Fire runs the handler once.
    static_cast<ManualTimer&>(Main->TimerClientPort()).Fire();
    EXPECT_FALSE(Listener->Listening());
    Listener->ListenError.clear();
    static_cast<ManualTimer&>(Main->TimerClientPort()).Fire();
    EXPECT_TRUE(Listener->Listening());
    EXPECT_FALSE(Main->TimerClientPort().Enabled());
}

// After kClientPortRetries failed tries the timer stops. Headless, the form closes with
// kExitStartFailed and its client server window stays hidden. With windows, the form stays open
// and that window shows. Headless is set after Start, so both passes start the same way.
TEST_F(MainFormTest, AClientPortThatStaysClosedEndsAHeadlessStart)
{
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "with windows");
        Sockets.Factory.ListenError = "Address already in use";
        Start();
        Main->Headless = headless;
        Closed = 0;
        Main->OnClosed = [this] { ++Closed; };
        for (int i = 0; i < TFormVOVoderoMain::kClientPortRetries; ++i)
            static_cast<ManualTimer&>(Main->TimerClientPort()).Fire();
        EXPECT_FALSE(Main->TimerClientPort().Enabled());
        // Headless the process ends with a failure; with windows the operator sees the
        // warning and the server's window, to start it on another port.
        EXPECT_EQ(Closed, headless ? 1 : 0);
        EXPECT_EQ(Main->ExitCode(), headless ? TFormVOVoderoMain::kExitStartFailed : 0);
        EXPECT_FALSE(Main->RestartWanted());
        EXPECT_EQ(Tcp().Visible(), !headless);
        Close();
    }
}

// The reload and the converter read the day's T2 file: a start that cannot take it says so
// once, in the builder's log and the error log; headless the start ends, with windows the
// server runs and the ticks it stores say nothing more.
TEST_F(MainFormTest, TheDaysT2FileRefusedIsSaidOnceAndEndsAHeadlessStart)
{
    // A named pipe at the day's T2 file name gives a path that exists but is not a regular file,
    // so opening it is refused; the pipe is checked at the end to be left in place.
    CheckOrMakeFullPath(GetServerDataDayFolder());
    const std::string folder = VolumePath(GetServerDataDayFolder());
    const std::string t2 = folder + "20261214.t2";
    ASSERT_EQ(::mkfifo(t2.c_str(), 0666), 0);
    const std::string reason = "a named pipe, not a regular file";
    const auto count = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "with windows");
        // A new error-log capture for each pass, so each pass's single entry is counted on its
        // own.
        const TCapturedErrorLog errorLog;
        Headless = headless;
        if (headless)
            Open({.UDPServerV2 = &UDPServerV2});
        else
            Start();
        // The refusal appears once in the builder's memo, with the full path. The error-log entry
        // gives the bare file name and adds the folder at its end.
        EXPECT_EQ(count(Builder->FrameMemo.Lines(), "Cannot open " + t2 + ": " + reason), 1);
        EXPECT_EQ(errorLog.Entries,
                  std::vector<std::string>{"FrameDumpT2|Error|Cannot open 20261214.t2: " + reason + "; in " + folder});
        if (headless) {
            const std::string failed = "Error in Application Startup ! Cannot open " + t2 + ": " + reason;
            EXPECT_EQ(count(Main->FrameMemo.Lines(), failed), 1);
            EXPECT_EQ(Main->ExitCode(), TFormVOVoderoMain::kExitStartFailed);
            EXPECT_FALSE(Main->TimerBroadcast().Enabled());
        } else {
            EXPECT_EQ(Main->ExitCode(), 0);
            EXPECT_TRUE(Main->TimerBroadcast().Enabled());
            // Two trades after the refused start each meet the refusal again, so WriteErrors rises
            // above 1, yet the memo still holds one such line and the error log one entry.
            Store({Trade(1, TickAt(0), 1.0f, 1), Trade(1, TickAt(1), 2.0f, 2)});
            EXPECT_GT(Builder->FrameDumpT2.WriteErrors, 1) << "the ticks met the refusal too";
            EXPECT_EQ(count(Builder->FrameMemo.Lines(), "Cannot open " + t2), 1);
            EXPECT_EQ(errorLog.Entries.size(), 1u);
        }
        // Neither pass replaced or removed the pipe.
        EXPECT_TRUE(std::filesystem::is_fifo(t2));
        Close();
    }
}

// The chat address file that cannot be made (a folder at its name) is said in the log and the
// error log; the default address serves.
TEST_F(MainFormTest, AChatAddressFileThatCannotBeWrittenIsSaid)
{
    // A directory made at the chat file's path makes writing it fail. The memo line ends with the
    // full path; the error-log entry holds the form's Name, the bare file name and the folder.
    const std::string chat = GetExePath() + "OnlineChatURL.ini";
    std::filesystem::create_directories(chat);
    const TCapturedErrorLog errorLog;
    Start();
    const std::vector<std::string>& lines = Main->FrameMemo.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.ends_with("Cannot write " + chat + ": a directory, not a regular file");
    }));
    EXPECT_EQ(errorLog.Entries, std::vector<std::string>{Main->Name + "|Error|Cannot write OnlineChatURL.ini: a "
                                                                      "directory, not a regular file; in " +
                                                         GetExePath()});
    EXPECT_TRUE(std::filesystem::is_directory(chat));
}

TEST_F(MainFormTest, SettingsThatCannotBeReadAreKeptAsideAndSaidSo)
{
    // Bytes that hold neither a MUSR nor a MUSRS section. Subtracting one from sizeof drops only
    // the array's final terminator and keeps the zero bytes inside.
    static const char kGarbage[] = "\x7F" "ELF\x02\x01\x01\0\0\0\x03\0>\0\n\xFF";
    const std::string garbage(kGarbage, sizeof kGarbage - 1);
    const auto memoHas = [this](const std::string& text) {
        return std::any_of(Main->FrameMemo.Lines().begin(), Main->FrameMemo.Lines().end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // A stray line in a good file is named in the log and the start goes on.
    Volume.Folder().Write("stray/PersonalDetails_Reg.sdc", "[MUSR]\nMakeRecords4NewHL=0\nsome junk\n");
    // The settings file read at start lies beside the executable's path, so moving that path
    // chooses which file each start reads.
    SetExeFileName(Volume.Folder() / "stray/ZiDEZozizu");
    Start();
    EXPECT_TRUE(memoHas("Settings file " + (Volume.Folder() / "stray/PersonalDetails_Reg.sdc") +
                        ": skipped line 3: some junk"));
    EXPECT_FALSE(Main->AlertVisible);
    Close();

    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "with windows");
        // A settings file of each run of its own, the store's first access being the start.
        const std::string bin = headless ? "headless" : "windows";
        Volume.Folder().Write(bin + "/PersonalDetails_Reg.sdc", garbage);
        SetExeFileName(Volume.Folder() / (bin + "/ZiDEZozizu"));
        const std::string file = Volume.Folder() / (bin + "/PersonalDetails_Reg.sdc");
        // The set-aside name is the file name plus the unreadable- suffix and the stamp this
        // fixture's clock gives.
        const std::string aside = file + ".unreadable-261214100000";
        // The environment variable and the Headless field are both set per pass, so the settings
        // store's first access sees the same mode as the form.
        const TScopedEnv mode("ZIDEZOZIZU_HEADLESS", headless ? "1" : "0");
        Headless = headless;
        if (headless)
            Open({.UDPServerV2 = &UDPServerV2});
        else
            Start();
        const std::string said = "Settings file " + file + " cannot be read as settings: it holds no section MUSR "
                                 "or MUSRS; ";
        if (headless) {
            // Nobody would see a server on defaults: the start ends naming the file, which stays
            // where it is, so a supervisor's next start ends the same way.
            EXPECT_TRUE(memoHas("Error in Application Startup ! " + said + "left as it is"));
            EXPECT_EQ(Volume.Folder().Read(bin + "/PersonalDetails_Reg.sdc"), garbage);
            EXPECT_FALSE(std::filesystem::exists(aside));
            EXPECT_EQ(Main->ExitCode(), TFormVOVoderoMain::kExitStartFailed);
            EXPECT_FALSE(Main->TimerBroadcast().Enabled());
        } else {
            // The operator sees it and the server runs on defaults, the file kept aside.
            EXPECT_EQ(Volume.Folder().Read(bin + "/PersonalDetails_Reg.sdc.unreadable-261214100000"), garbage);
            EXPECT_TRUE(memoHas(said + "set aside as " + aside + "; starting on defaults"));
            EXPECT_TRUE(Main->AlertVisible);
            EXPECT_EQ(Main->LabelAlertMsg, "Settings file cannot be read: " + file);
            EXPECT_EQ(Main->LabelAlertReason,
                      "Set aside as PersonalDetails_Reg.sdc.unreadable-261214100000; started on defaults");
            EXPECT_EQ(Main->ExitCode(), 0);
            EXPECT_TRUE(Main->TimerBroadcast().Enabled());
            // Running on defaults gives the Main mode's client port 7005.
            EXPECT_EQ(Tcp().EditPort, 7005);
        }
        Close();
    }
    // Points the executable back at the bin folder that the other tests use.
    SetExeFileName(Volume.Folder() / "bin/ZiDEZozizu");
}

// Shutdown closes the form without asking anything, even with no answers scripted, and leaves no
// restart wanted.
TEST_F(MainFormTest, AStopSignalClosesWithoutQuestionsOrRestart)
{
    Start();
    Main->OnClosed = [this] { ++Closed; };
    Answer({});
    Main->Shutdown();
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(Main->RestartWanted());
}

// Four tool windows of different kinds are shown before Shutdown. After Restart exactly those are
// visible, matched by caption, and Handler(2) comes back as itself, not as another handler.
TEST_F(MainFormTest, TheToolWindowsOpenAtTheCloseOpenAgainAfterARestart)
{
    Start();
    // Connections are forms of one class; each must come back as itself.
    TFormSocketConnection* feed = Main->Connection(TExchange::NSECash);
    ASSERT_NE(feed, nullptr);
    feed->Show();
    Main->Receiver(3).Show();
    Main->Handler(2).Show();
    Main->TCPServer1().Show();
    Main->Shutdown();
    Restart();
    std::vector<std::string> open;
    // TForm::Forms lists every live form. The main form is left out and the captions are sorted,
    // so the order in which forms are made does not matter.
    for (const TForm* f : TForm::Forms())
        if (f != Main.get() && f->Visible())
            open.push_back(f->Caption);
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{"D JwBcast3 Connection", "Message Handler",
                                              "NSE Cash Connection", "VOVoderoC1 started on 7005"}));
    EXPECT_TRUE(Main->Handler(2).Visible());
}

// A start at 23:00 gives the check an interval of 900'000. Checks at 23:59 and at 03:59 the next
// day do not close. The first check after 04:00 of a later day, here 04:14, closes with AutoClose
// and a restart wanted, and stops the timer.
TEST_F(MainFormTest, TheDailyCloseFiresOnTheFirstCheckAfterFourOfALaterDay)
{
    Clock.Set(TestDay() + EncodeTime(23, 0, 0, 0));
    Start();
    Main->OnClosed = [this] { ++Closed; };
    EXPECT_EQ(Main->TimerCloseApp().Interval(), 900'000);
    for (const TDateTime t : {TestDay() + EncodeTime(23, 59, 0, 0), TestDay() + 1 + EncodeTime(3, 59, 0, 0)}) {
        Clock.Set(t);
        Main->TimerCloseAppTimer();
    }
    EXPECT_EQ(Closed, 0);
    Clock.Set(TestDay() + 1 + EncodeTime(4, 14, 0, 0));
    Main->TimerCloseAppTimer();
    EXPECT_EQ(Closed, 1);
    EXPECT_TRUE(Main->AutoClose);
    EXPECT_TRUE(Main->RestartWanted());
    EXPECT_FALSE(Main->TimerCloseApp().Enabled());
}

// With international data on, the close needs no 04:00: a check at 23:59:59 does not close, and
// one 1000 later, past midnight, does.
TEST_F(MainFormTest, AnInternationalServerClosesJustAfterMidnight)
{
    WriteUserInt("C:-VOVoderoMain-InternationalData", 1);
    Clock.Set(TestDay() + EncodeTime(23, 59, 59, 0));
    Start();
    Main->OnClosed = [this] { ++Closed; };
    Main->TimerCloseAppTimer();
    EXPECT_EQ(Closed, 0);
    Clock.Advance(1000);
    Main->TimerCloseAppTimer();
    EXPECT_EQ(Closed, 1);
}

TEST_F(MainFormTest, ReplayedRecordsGoToTheDecoderOfTheirTopic)
{
    TFormParserBSE bse;
    TFormParserMCXExchFeed mcx;
    TFormParserMCXSX mcxsx;
    Start({.ParserBSE = &bse, .ParserMCX = &mcx, .ParserMCXSX = &mcxsx});
    // Collects each parser's BytesRecd in ExchangeTable order. The test indexes this by the
    // TExchange value, so the table's order must follow the enum.
    const auto received = [&] {
        std::vector<int32_t> bytes;
        for (const TExchangeInfo& e : ExchangeTable())
            bytes.push_back(Main->Parser(e.Exchange)->Stats.BytesRecd);
        return bytes;
    };
    const uint8_t junk[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The topic's prefix decides, whatever its case; a name of no feed goes nowhere.
    const std::pair<const char*, TExchange> cases[] = {
        {"FILE.NSE", TExchange::NSECash}, {"file.NFO.1", TExchange::NSEFO}, {"file.ncf", TExchange::NSECurFut},
        {"file.ncx", TExchange::NCDEX},   {"File.Bse", TExchange::BSE},     {"file.mcx", TExchange::MCX},
        {"file.mcf.2", TExchange::MCXSX}};
    // Each record must raise its own decoder's count by the 9 bytes and leave every other count as
    // it was; any other change makes the vectors differ.
    for (const auto& [topic, exchange] : cases) {
        std::vector<int32_t> expected = received();
        expected[static_cast<size_t>(exchange)] += sizeof junk;
        Main->DispatchFileRecord(topic, 1, Now(), junk, sizeof junk);
        EXPECT_EQ(received(), expected) << topic;
    }
    const std::vector<int32_t> before = received();
    // A topic whose prefix names no feed changes no count.
    Main->DispatchFileRecord("file.xyz", 1, Now(), junk, sizeof junk);
    EXPECT_EQ(received(), before);
    Close();
}

// Without master files the cash producer cannot start, and an alert names it. The listener still
// opens and the cash connection's UDP handler is still set.
TEST_F(MainFormTest, AProducerWithoutMastersIsReportedAndTheRestStarts)
{
    TFormNseCM2Tick2 producer;
    Start({.NseCM2Tick2 = &producer});
    EXPECT_TRUE(Main->AlertVisible);
    EXPECT_EQ(Main->LabelAlertMsg, "NSE Cash: Tick2 producer not started");
    EXPECT_TRUE(Listener->Listening()) << "the start-up went on";
    ASSERT_NE(Main->Connection(TExchange::NSECash), nullptr);
    EXPECT_TRUE(Main->Connection(TExchange::NSECash)->OnUDPData) << "the feed is wired all the same";
    Close();
}

TEST_F(MainFormTest, AProducerRunningOnAMasterWithATornTailIsNotReportedAsDown)
{
    // The master holds one whole record ahead of a torn tail. That record still maps token 1001 to
    // scrip 500001, StartProblems is not empty, and the alert says incomplete rather than not
    // started.
    ASSERT_TRUE(WriteVolumeMaster("NSE", {SimMasterRecord(500001, 1001, "ABC", "EQ")}, 7));
    TFormNseCM2Tick2 producer;
    Start({.NseCM2Tick2 = &producer});
    ASSERT_FALSE(producer.StartProblems.empty());
    EXPECT_EQ(producer.TokenToScrip(1001), 500001) << "the whole records serve";
    EXPECT_TRUE(Main->AlertVisible);
    EXPECT_EQ(Main->LabelAlertMsg, "NSE Cash: Tick2 producer masters incomplete");
    Close();
}

TEST_F(MainFormTest, AFolderInTwoSpellingsServesTheStartAsOne)
{
    // The masters in "Masters" beside an empty "masters" an earlier start made; the logs of
    // earlier days in "Logs" and in "logs".
    const TTestFolder& f = Volume.Folder();
    // The real master file lives under Masters, and the lowercase masters folder is empty. The
    // producer still finds token 1001, with no start problems and no alert.
    std::filesystem::create_directories(f / "VarnholtSoftware/Data/Masters");
    ASSERT_TRUE(WriteMasterFile(MasterFileName(f / "VarnholtSoftware/Data/Masters/", "NSE"),
                                {SimMasterRecord(500001, 1001, "ABC", "EQ")}));
    std::filesystem::create_directories(f / "VarnholtSoftware/Data/masters");
    std::filesystem::create_directories(f / "VarnholtSoftware/Logs/261211");
    std::filesystem::create_directories(f / "VarnholtSoftware/logs/261212");
    TFormNseCM2Tick2 producer;
    Start({.NseCM2Tick2 = &producer});
    EXPECT_TRUE(producer.StartProblems.empty()) << producer.StartProblems.front();
    EXPECT_EQ(producer.TokenToScrip(1001), 500001);
    EXPECT_FALSE(Main->AlertVisible);
    // The day's logs go to one of the two, and nothing new is made in a second spelling.
    EXPECT_TRUE(std::filesystem::is_directory(f / "VarnholtSoftware/Logs/261214"));
    EXPECT_FALSE(std::filesystem::exists(f / "VarnholtSoftware/logs/261214"));
    EXPECT_TRUE(std::filesystem::is_empty(f / "VarnholtSoftware/Data/masters"));
    // The start says so, once for each folder.
    std::vector<std::string> said;
    for (const std::string& line : Main->FrameMemo.Lines())
        if (const size_t at = line.find("One folder in several spellings: "); at != std::string::npos)
            said.push_back(line.substr(at + 33));
    std::sort(said.begin(), said.end());
    const std::string v = f / "VarnholtSoftware/";
    EXPECT_EQ(said, (std::vector<std::string>{
                        v + "Data/Masters " + v + "Data/masters (each path takes the spelling that holds it)",
                        v + "Logs " + v + "logs (each path takes the spelling that holds it)"}));
    Close();
}

// Masters for four derivatives segments, one of them empty. The options master gives scrip 610001
// a quantity factor of 75, which OnGetQtyFactor returns for exchange F, while scrip 1, in no
// master, gets 1.
TEST_F(MainFormTest, TheDerivativesProducersMastersServeTheStoreAndTheBuilder)
{
    // ABC's calendar spread FUTCN (600010) trades at a price difference, which may be 0.
    WriteVolumeMaster("NFO", {SimMasterRecord(600001, 70001, "ABC", "FUTSTK", 2, 0, 50),
                              SimMasterRecord(600010, 0, "ABC", "FUTCN")});
    WriteVolumeMaster("NOP", {SimMasterRecord(610001, 80001, "ABC", "OPTSTK", 2, 0, 75)});
    WriteVolumeMaster("NCF", {SimMasterRecord(700001, 90001, "USDINR", "FUTCUR"),
                              SimMasterRecord(700010, 0, "USDINR", "FUTCF")});
    WriteVolumeMaster("NCO", {});
    TFormNseFO2Tick2 fo;
    TFormNseCF2Tick2 cf;
    Start({.NseFO2Tick2 = &fo, .NseCF2Tick2 = &cf});
    ASSERT_TRUE(Builder->OnGetQtyFactor);
    EXPECT_EQ(Builder->OnGetQtyFactor('F', 610001), 75);
    EXPECT_EQ(Builder->OnGetQtyFactor('F', 1), 1);

    // Trades at 0: kept for the spread contracts of either segment, dropped for others.
    const auto atZero = [this](char exch, int32_t scrip) {
        TTick2 t = Trade(scrip, TickAt(0), 0.0f, 10);
        t.Exch = exch;
        return t;
    };
    const int32_t before = Mem->CurrentSeqNo;
    // Five trades at price 0. The two spreads, 600010 under F and 700010 under U, are stored. The
    // plain futures under F and U are dropped, and so is 600010 under the letter N, so
    // CurrentSeqNo rises by 2.
    Store({atZero('F', 600010), atZero('F', 600001), atZero('U', 700010), atZero('U', 700001), atZero('N', 600010)});
    EXPECT_EQ(Mem->CurrentSeqNo, before + 2);

    // A young batch waits in each producer; closing sends them into the store.
    fo.HandleOIRecord(70001, 500, Now());
    cf.HandleOIRecord(90001, 0, Now());
    EXPECT_EQ(Mem->CurrentSeqNo, before + 2);
    Main->OnClosed = [this] { ++Closed; };
    Main->Shutdown();
    EXPECT_EQ(Mem->CurrentSeqNo, before + 4);

    // Destroying the main form clears the callbacks it set on the tick store, the builder and the
    // producer; the forms they live on outlive it here.
    Main.reset();
    EXPECT_FALSE(KeyData->OnGetScripSeries) << "emptied with the main form";
    EXPECT_FALSE(Builder->OnGetQtyFactor);
    EXPECT_FALSE(fo.OnTick2Packet);
}

TEST_F(MainFormTest, TheExchangeMenusOpenTheirFeedsWindows)
{
    TFormNseCM2Tick2 cm;
    TFormNseFO2Tick2 fo;
    TFormNseCF2Tick2 cf;
    TFormNCX2Tick2 ncx;
    TFormIML2Tick2 bse;
    TFormMCXExchFeed2Tick2 mcx;
    TFormMCXSX2Tick2 mcxsx;
    TFormParserBSE bseParser;
    TFormParserMCXExchFeed mcxParser;
    TFormParserMCXSX mcxsxParser;
    Start({.NseCM2Tick2 = &cm,
           .IML2Tick2 = &bse,
           .ParserBSE = &bseParser,
           .NseFO2Tick2 = &fo,
           .NseCF2Tick2 = &cf,
           .ParserMCX = &mcxParser,
           .MCXExchFeed2Tick2 = &mcx,
           .NCX2Tick2 = &ncx,
           .ParserMCXSX = &mcxsxParser,
           .MCXSX2Tick2 = &mcxsx});
    struct TCase {
        const char* Menu;
        TExchange Exchange;
        const char* Connection;
        TTick2Producer* Producer; // "Build Tick2"
    };
    // For each exchange, the Exchange Data, Parser and Build Tick2 menu entries return the same
    // forms that Connection and Parser report. The cash entry gives no producer form even though
    // one was passed.
    for (const TCase& c :
         {TCase{"BSE", TExchange::BSE, "BSE", &bse}, TCase{"NSE-CM", TExchange::NSECash, "NSE Cash", nullptr},
          TCase{"NSE-FO", TExchange::NSEFO, "NSE F&O", &fo}, TCase{"NSE-CF", TExchange::NSECurFut, "NSE Cur Fut", &cf},
          TCase{"MCX", TExchange::MCX, "MCX", &mcx}, TCase{"MCX-CF", TExchange::MCXSX, "MCXSX", &mcxsx},
          TCase{"NCDEX", TExchange::NCDEX, "NCDEX", &ncx}}) {
        SCOPED_TRACE(c.Menu);
        ASSERT_NE(Main->Connection(c.Exchange), nullptr);
        EXPECT_EQ(Main->Connection(c.Exchange)->ConnectionName, c.Connection);
        EXPECT_EQ(Main->FormOfMenu("Exchange Data", c.Menu), Main->Connection(c.Exchange));
        ASSERT_NE(Main->Parser(c.Exchange), nullptr);
        EXPECT_EQ(Main->FormOfMenu("Parser", c.Menu), Main->Parser(c.Exchange));
        EXPECT_EQ(Main->FormOfMenu("Build Tick2", c.Menu), c.Producer);
        EXPECT_TRUE(Main->Connection(c.Exchange)->OnUDPData) << "the feed is wired";
        EXPECT_TRUE(Main->Connection(c.Exchange)->OnMCastData);
    }
    EXPECT_EQ(Main->Parser(TExchange::NCDEX)->Caption, "NCX Parser");
    EXPECT_EQ(Main->Parser(TExchange::MCXSX)->Caption, "MCX-Cur Parser");
    // The BSE decoder writes its files into the data root's "ServerData".
    EXPECT_EQ(bseParser.FrameVarDump.Folder, GetDataRootFolder() + "\\ServerData\\");

    // The five-level switch reaches the NSE, BSE and MCX decoders, the producers of all but
    // MCX and MCX-SX (which always write one level), and the totals box of all but MCX-SX.
    Main->CheckBoxFiveBidOffersClick(true);
    // Parsers are checked through ExchangeTable, producers through the seven forms given to Start,
    // so an exchange added to the table is covered too.
    for (const TExchangeInfo& e : ExchangeTable())
        EXPECT_EQ(Main->Parser(e.Exchange)->FiveBidOffers, e.Exchange != TExchange::NCDEX && e.Exchange != TExchange::MCXSX)
            << e.Menu;
    for (TTick2Producer* p : std::initializer_list<TTick2Producer*>{&cm, &fo, &cf, &ncx, &bse, &mcx, &mcxsx}) {
        EXPECT_EQ(p->FiveBidOffers, p != &mcx && p != &mcxsx) << p->Caption;
        EXPECT_EQ(p->CheckBoxTotalBS, p != &mcxsx) << p->Caption;
    }

    // One port for both NSE feeds: the cash connection's data reaches the F&O decoder too.
    Main->CheckBoxSinglePortClick(true);
    const uint8_t junk[9] = {};
    Main->Connection(TExchange::NSECash)->OnUDPData("udp", 1, Now(), junk, sizeof junk);
    EXPECT_EQ(Main->Parser(TExchange::NSEFO)->Stats.BytesRecd, 9);
    EXPECT_EQ(Main->Parser(TExchange::NSECash)->Stats.BytesRecd, 9);
    Close();
}

TEST_F(MainFormTest, TheMCXProducersFactorsServeTheBuilder)
{
    // Factors 10 and 30 from the two masters both reach OnGetQtyFactor under M; the same scrip
    // under C falls back to 1.
    WriteVolumeMaster("MCX", {SimMasterRecord(410001, 40001, "GOLD", "FUTCOM", 2, 0, 10)});
    WriteVolumeMaster("MCX1", {SimMasterRecord(420001, 40002, "SILVER", "FUTCOM", 2, 0, 30)});
    TFormMCXExchFeed2Tick2 mcx;
    Start({.MCXExchFeed2Tick2 = &mcx});
    ASSERT_TRUE(Builder->OnGetQtyFactor);
    EXPECT_EQ(Builder->OnGetQtyFactor('M', 410001), 10);
    EXPECT_EQ(Builder->OnGetQtyFactor('M', 420001), 30);
    EXPECT_EQ(Builder->OnGetQtyFactor('C', 410001), 1);
    EXPECT_FALSE(Main->AlertVisible) << "the MCX producer started";
    Close();
}

TEST_F(MainFormTest, TheProxySettingsReachEveryHTTPClient)
{
    // ConType=1 with a server and port: both the list client and the file client of the masters
    // form take them at start.
    std::ofstream(GetExePath() + "ProxySettings.ini") << "[ProxySettings]\r\nConType=1\r\nServer=proxy.lan\r\nPort=3128\r\n";
    TFormDownlaodSettigns settings;
    TFormDownloadMasters masters;
    Start({.DownloadMasters = &masters, .DownloadSettings = &settings});
    EXPECT_EQ(masters.ListClient().Proxy().Host, "proxy.lan");
    EXPECT_EQ(masters.FileClient().Proxy().Port, 3128);

    // Saved from the menu's dialog: applied at once; "no internet" applies nothing.
    Main->InternetSettings1Click();
    EXPECT_TRUE(settings.IsModal());
    settings.cmbConnectionType = 0;
    settings.cmbConnectionTypeChange();
    settings.btnSaveClick();
    EXPECT_EQ(Main->ProxySettings.ConnectionType, kConnectionDirect);
    EXPECT_EQ(masters.ListClient().Proxy().Host, "");
    Main->InternetSettings1Click();
    settings.chkNoInternet = true;
    settings.chkNoInternetClick();
    settings.edtServer = "other.lan";
    settings.btnSaveClick();
    EXPECT_EQ(Main->ProxySettings.ConnectionType, kConnectionNoInternet);
    EXPECT_EQ(masters.ListClient().Proxy().Host, "");
    Close(); // before the forms it wired
}

TEST_F(MainFormTest, TheBrowserOpensFromTheOpenFormsFileWithTheProxyAndIsFreedOnceClosed)
{
    std::ofstream(GetExePath() + "ProxySettings.ini") << "[ProxySettings]\r\nConType=1\r\nServer=proxy.lan\r\nPort=3128\r\n";
    // LastOpenedForms lists the browser form, so the start makes it. Headless it is shown with no
    // browser process (BrowserPid 0) and takes the proxy host from the settings file.
    std::ofstream(GetExePath() + "LastOpenedForms.ini") << "[Parent-MainForm]\r\nFormName-1=FormBrowser\r\n";
    TFormDownlaodSettigns settings;
    Headless = true;
    Start({.DownloadSettings = &settings});
    TFormBrowserHost* browser = Main->Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->Visible()) << "headless it stays open, without a browser";
    EXPECT_EQ(browser->BrowserPid(), 0);
    EXPECT_EQ(browser->Proxy().Host, "proxy.lan");

    // Freed from the loop, not inside its own close.
    browser->Close();
    EXPECT_EQ(Main->Browser(), browser);
    ASSERT_TRUE(static_cast<ManualTimer&>(Main->TimerFreeBrowser()).Fire());
    EXPECT_EQ(Main->Browser(), nullptr);
    EXPECT_EQ(TForm::FindForm("FormBrowser", TForm::TOwner::MainForm), nullptr);

    // Open at the close: made and shown again at the next start.
    Main->OpenBrowser().Show();
    Main->Shutdown();
    Restart();
    ASSERT_NE(Main->Browser(), nullptr);
    EXPECT_TRUE(Main->Browser()->Visible());
}

TEST_F(MainFormTest, MastersArriveInAutoModeAndTheRestartIsOffered)
{
    // With AutoDownloadMastersOnStart set, the start shows the masters form in AutoMode.
    WriteUserInt("AutoDownloadMastersOnStart", 1);
    TFormDownloadMasters masters;
    Start({.DownloadMasters = &masters});
    EXPECT_TRUE(masters.AutoMode);
    EXPECT_TRUE(masters.Visible());

    // Answers go out in order, No to the first question and Yes to the second. RestartWanted is
    // false before Done arrives and true after it, and the first question asked is the restart
    // offer.
    Answer({TModalResult::mrNo, TModalResult::mrYes});
    masters.OnAppEvent("DownloadMasters", "NoDownload");
    masters.OnAppEvent("DownloadMasters", "done");
    EXPECT_FALSE(Main->RestartWanted());
    masters.OnAppEvent("DownloadMasters", "Done");
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[0], "The software requires restart for the newly downloaded master data to be effective.\n"
                            "Do you want to restart now?");
    EXPECT_TRUE(Main->RestartWanted());
    Close();
}
