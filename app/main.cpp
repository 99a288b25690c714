// ZiDEZozizu: creates the forms that live for the whole run in their fixed order, plants
// the Qt timers and sockets, shows the windows when there is a display (headless
// otherwise), runs the loop until the main form closes, frees everything and, when a
// restart was asked for or the daily close fired, executes itself again.
#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/KxBrowserProcess.h"
#include "connections/KxUDPServer.h"
#include "connections/KxUDPServerV2.h"
#include "console/KxVOVoderoMain.h"
#include "console/tools/KxAutoUpdator.h"
#include "console/tools/KxDownloadMasters.h"
#include "console/tools/KxDownloadSettings.h"
#include "console/tools/KxLoadFile.h"
#include "console/tools/KxParserSqlUpdate.h"
#include "console/tools/KxSQLConnectADO.h"
#include "console/tools/KxShowErrorLog.h"
#include "feeds/bse/KxParserBSE.h"
#include "feeds/mcx/KxParserMCX.h"
#include "feeds/producers/KxMCXFeed2Tick2.h"
#include "feeds/producers/KxTick2Producers.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxHeadless.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsRegistry.h"
#include "platform/qt/LibZipArchive.h"
#include "platform/qt/CurlHttpClient.h"
#include "platform/qt/QtChildProcess.h"
#include "platform/qt/QtSocketFactory.h"
#include "platform/qt/QtSqlConnection.h"
#include "platform/qt/QtTextDecoder.h"
#include "platform/qt/QtTimer.h"
#include "store/KxConvertT2toT13.h"
#include "store/KxDModuleCB.h"
#include "store/KxKeyDataCBNew.h"
#include "store/KxKeyDataMem.h"
#include "store/KxTick2Builder.h"
#include "ui/KxDialogBox.h"
#include "ui/KxFormWindows.h"
#include "ui/KxVOVoderoMainWindow.h"
#include "ui/tools/KxFileDialogBox.h"

namespace {

// A stop signal is written into this pipe and read on the loop. The loop runs only for part
// of a run, so the signal is also remembered: a stop that comes before the loop runs
// starts nothing, and one that comes after it ended (a restart on its way) restarts
// nothing.
int SignalPipe[2] = {-1, -1};
volatile std::sig_atomic_t StopAsked = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int)
{
    StopAsked = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

// The forms of one run, freed in reverse order of creation, the main form first so that it
// empties every callback it planted while their owners still exist.
struct TProgram {
    std::unique_ptr<TFormVOVoderoMain> Main;
    std::unique_ptr<TFormNseCM2Tick2> NseCM2Tick2;
    std::unique_ptr<TDataModuleCodeBase> CodeBase;
    std::unique_ptr<TFormKeyDataCBNew> KeyData;
    std::unique_ptr<TFormKeyDataMem> KeyDataMem;
    std::unique_ptr<TFormTick2Builder> Tick2Builder;
    std::unique_ptr<TFormIML2Tick2> IML2Tick2;
    std::unique_ptr<TFormParserBSE> ParserBSE;
    std::unique_ptr<TFormConvertT2toT13> ConvertT2toT13;
    std::unique_ptr<TFormSQLConnectADO> SQLConnect;
    std::unique_ptr<TFormNseFO2Tick2> NseFO2Tick2;
    std::unique_ptr<TFormNseCF2Tick2> NseCF2Tick2;
    std::unique_ptr<TFormUDPServer> UDPServer;
    std::unique_ptr<TFormUDPServerV2> UDPServerV2;
    std::unique_ptr<TFormParserMCXExchFeed> ParserMCX;
    std::unique_ptr<TFormMCXExchFeed2Tick2> MCXExchFeed2Tick2;
    std::unique_ptr<TFormAutoUpdate> AutoUpdate;
    std::unique_ptr<TFormNCX2Tick2> NCX2Tick2;
    std::unique_ptr<TFormParserMCXSX> ParserMCXSX;
    std::unique_ptr<TFormMCXSX2Tick2> MCXSX2Tick2;
    std::unique_ptr<TFormDownloadMasters> DownloadMasters;
    std::unique_ptr<TFormDownlaodSettigns> DownloadSettings;
    std::unique_ptr<TFormSQLUpdate> SQLUpdate;
    std::unique_ptr<TFormMCXFeed2Tick2> MCXFeed2Tick2;
    std::unique_ptr<TFormErrorLog> ErrorLog;
    std::unique_ptr<TFormLoadFile> LoadFile;
    std::unique_ptr<TFormCustomMain> BaseMain;
    // The tool windows are its children and go with it, before the forms they show.
    std::unique_ptr<TFormVOVoderoMainWindow> MainWindow;

    ~TProgram()
    {
        MainWindow.reset();
        if (ErrorLog) {
            ErrorLog->OnTooManyErrors = nullptr;
            ErrorLog->OnTerminate = nullptr;
        }
        Main.reset();
        BaseMain.reset();
        if (ErrorLog)
            ErrorLog->LoadFile = nullptr;
        LoadFile.reset();
        SetErrorLogSlot(nullptr);
        ErrorLog.reset();
        MCXFeed2Tick2.reset();
        SQLUpdate.reset();
        DownloadSettings.reset();
        DownloadMasters.reset();
        MCXSX2Tick2.reset();
        ParserMCXSX.reset();
        NCX2Tick2.reset();
        AutoUpdate.reset();
        MCXExchFeed2Tick2.reset();
        ParserMCX.reset();
        UDPServerV2.reset();
        UDPServer.reset();
        NseCF2Tick2.reset();
        NseFO2Tick2.reset();
        SQLConnect.reset();
        ConvertT2toT13.reset();
        ParserBSE.reset();
        IML2Tick2.reset();
        if (KeyData) {
            KeyData->KeyDataMem = nullptr;
            KeyData->Tick2Builder = nullptr;
        }
        Tick2Builder.reset();
        KeyDataMem.reset();
        KeyData.reset();
        CodeBase.reset();
        NseCM2Tick2.reset();
    }
};

// Entries said before the error log stands (by the forms made before it) wait here and are
// handed to it once it stands. A run that ends before (a day table that cannot be opened)
// hands them to an error log made for them alone: they reach its file all the same.
class TEarlyErrorLog {
public:
    TEarlyErrorLog()
    {
        SetErrorLogSlot([this](const std::string& section, const std::string& type, const std::string& message) {
            FEntries.push_back({section, type, message});
        });
    }
    ~TEarlyErrorLog()
    {
        if (FHandedOn)
            return;
        SetErrorLogSlot(nullptr);
        if (FEntries.empty())
            return;
        try {
            TFormErrorLog log;
            HandOn(log);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ZiDEZozizu: the error log cannot take what was said before it: %s\n", e.what());
        }
        SetErrorLogSlot(nullptr);
    }
    TEarlyErrorLog(const TEarlyErrorLog&) = delete;
    TEarlyErrorLog& operator=(const TEarlyErrorLog&) = delete;

    // The entries held, then every later one, go to the log.
    void HandOn(TFormErrorLog& log)
    {
        FHandedOn = true;
        SetErrorLogSlot([&log](const std::string& section, const std::string& type, const std::string& message) {
            log.LogError(section, type, message);
        });
        for (const auto& [section, type, message] : FEntries)
            ToErrorLog(section, type, message);
        FEntries.clear();
    }

private:
    std::vector<std::array<std::string, 3>> FEntries;
    bool FHandedOn = false;
};

// How a run ended: the process's status, or a start again.
struct TRunResult {
    int ExitCode = 0;
    bool Restart = false;
};

// Runs the server once.
TRunResult RunServer(bool headless)
{
    // Refusals said below the console reach the error log (declared first: it outlives the
    // forms, whose slot the program empties before the error log goes).
    TEarlyErrorLog early;
    // A box can stand while the forms are made (a start that cannot go on shows why and waits
    // for OK): a stop then leaves every loop, so the box returns at once, as one does later,
    // and its byte waits in the pipe for the loop below, which closes the form.
    QSocketNotifier stop(SignalPipe[0], QSocketNotifier::Read);
    const QMetaObject::Connection stopWhileMade = QObject::connect(&stop, &QSocketNotifier::activated, [&stop] {
        stop.setEnabled(false);
        QCoreApplication::exit(TFormVOVoderoMain::kExitStartFailed);
    });
    TProgram p;
    p.Main = std::make_unique<TFormVOVoderoMain>();
    p.NseCM2Tick2 = std::make_unique<TFormNseCM2Tick2>();
    p.CodeBase = std::make_unique<TDataModuleCodeBase>();
    try {
        p.KeyData = std::make_unique<TFormKeyDataCBNew>(*p.CodeBase);
        p.KeyDataMem = std::make_unique<TFormKeyDataMem>(p.KeyData.get());
        p.KeyData->KeyDataMem = p.KeyDataMem.get();
        p.Tick2Builder = std::make_unique<TFormTick2Builder>();
        p.KeyData->Tick2Builder = p.Tick2Builder.get();
    } catch (const EDayTableOpenError& e) {
        // The store or the builder has shown and logged the path and the reason; nothing
        // runs without its tables.
        std::fprintf(stderr, "ZiDEZozizu: the day table cannot be opened: %s\n", e.what());
        return {TFormVOVoderoMain::kExitStartFailed, false};
    }
    p.IML2Tick2 = std::make_unique<TFormIML2Tick2>();
    p.ParserBSE = std::make_unique<TFormParserBSE>();
    p.ConvertT2toT13 = std::make_unique<TFormConvertT2toT13>();
    p.SQLConnect = std::make_unique<TFormSQLConnectADO>();
    p.NseFO2Tick2 = std::make_unique<TFormNseFO2Tick2>();
    p.NseCF2Tick2 = std::make_unique<TFormNseCF2Tick2>();
    p.UDPServer = std::make_unique<TFormUDPServer>();
    p.UDPServerV2 = std::make_unique<TFormUDPServerV2>();
    p.ParserMCX = std::make_unique<TFormParserMCXExchFeed>();
    p.MCXExchFeed2Tick2 = std::make_unique<TFormMCXExchFeed2Tick2>();
    p.AutoUpdate = std::make_unique<TFormAutoUpdate>();
    p.NCX2Tick2 = std::make_unique<TFormNCX2Tick2>();
    p.ParserMCXSX = std::make_unique<TFormParserMCXSX>();
    p.MCXSX2Tick2 = std::make_unique<TFormMCXSX2Tick2>();
    p.DownloadMasters = std::make_unique<TFormDownloadMasters>();
    p.DownloadSettings = std::make_unique<TFormDownlaodSettigns>();
    p.SQLUpdate = std::make_unique<TFormSQLUpdate>(p.SQLConnect.get());
    p.MCXFeed2Tick2 = std::make_unique<TFormMCXFeed2Tick2>();
    p.ErrorLog = std::make_unique<TFormErrorLog>();
    early.HandOn(*p.ErrorLog);
    p.LoadFile = std::make_unique<TFormLoadFile>(p.ErrorLog.get());
    p.ErrorLog->LoadFile = p.LoadFile.get();
    p.BaseMain = std::make_unique<TFormCustomMain>("FormCustomMain");

    TFormVOVoderoMain& main = *p.Main;
    main.AppForms = {.NseCM2Tick2 = p.NseCM2Tick2.get(),
                     .KeyData = p.KeyData.get(),
                     .KeyDataMem = p.KeyDataMem.get(),
                     .Tick2Builder = p.Tick2Builder.get(),
                     .IML2Tick2 = p.IML2Tick2.get(),
                     .ParserBSE = p.ParserBSE.get(),
                     .ConvertT2toT13 = p.ConvertT2toT13.get(),
                     .SQLConnect = p.SQLConnect.get(),
                     .NseFO2Tick2 = p.NseFO2Tick2.get(),
                     .NseCF2Tick2 = p.NseCF2Tick2.get(),
                     .UDPServer = p.UDPServer.get(),
                     .UDPServerV2 = p.UDPServerV2.get(),
                     .ParserMCX = p.ParserMCX.get(),
                     .MCXExchFeed2Tick2 = p.MCXExchFeed2Tick2.get(),
                     .AutoUpdate = p.AutoUpdate.get(),
                     .NCX2Tick2 = p.NCX2Tick2.get(),
                     .ParserMCXSX = p.ParserMCXSX.get(),
                     .MCXSX2Tick2 = p.MCXSX2Tick2.get(),
                     .DownloadMasters = p.DownloadMasters.get(),
                     .DownloadSettings = p.DownloadSettings.get(),
                     .SQLUpdate = p.SQLUpdate.get(),
                     .MCXFeed2Tick2 = p.MCXFeed2Tick2.get()};
    main.Headless = headless;
    // Leaves the loop at once: quit() would first ask every window to close (a tool
    // window, which only hides, would keep the process running), and the main window's
    // second close would note the tool windows as closed.
    main.OnClosed = [&main] { QCoreApplication::exit(main.ExitCode()); };
    // A burst of errors is shown on the warning panel; "Close Application" ends the run.
    p.ErrorLog->OnTooManyErrors = [&main](const std::string& message) { main.ShowWarning(message, "Error Log"); };
    p.ErrorLog->OnTerminate = [&main] { main.Shutdown(); };

    if (!headless) {
        p.MainWindow = std::make_unique<TFormVOVoderoMainWindow>(main);
        QWidget* parent = p.MainWindow.get();
        for (TForm* f : TForm::Forms())
            if (f != &main)
                CreateFormWindow(*f, parent);
        main.OnOwnedForm = [parent](TForm& f) { CreateFormWindow(f, parent); };
        p.DownloadMasters->IsAppMinimized = [parent] { return parent->isMinimized(); };
    }
    main.Show();

    QObject::disconnect(stopWhileMade);
    QObject::connect(&stop, &QSocketNotifier::activated, [&main] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &byte, 1);
        main.FrameMemo.AddTimedLine("Stop signal: closing");
        main.Shutdown();
    });
    stop.setEnabled(true);
    // The counts of repeated log lines folded out of stderr follow within a second of their
    // minute's end (the last of them when the program ends).
    QTimer echoCounts;
    QObject::connect(&echoCounts, &QTimer::timeout, [] { TFrameMemo::FlushEcho(); });
    echoCounts.start(1000);
    // The first activation runs the start-up proper once the loop runs, unless a stop came
    // first: the stop's own event then closes the form.
    QTimer::singleShot(0, [&main] {
        if (!StopAsked)
            main.FormActivate();
    });
    QCoreApplication::exec();
    // The loop has ended, so no box could be answered: the forms close without asking (a
    // job that a close stops says so in its memo only).
    SetDialogHandler(nullptr);
    SetFileDialogHandler(nullptr);
    return {main.ExitCode(), main.RestartWanted()};
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments as given, before Qt takes its own out of them.
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 2 && args[1] == kBrowserRole)
        return RunBrowserProcess(argc, argv);
    const bool headless = RunsHeadless();

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : kStopSignals) {
        sigaction(sig, &action, nullptr);
        sigaddset(&stops, sig);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A restart executes this program with the stop signals held, so that one arriving on
    // the way waits for these handlers instead of being lost: it is taken now.
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);

    TRunResult result;
    {
        std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QCoreApplication>(argc, argv)
                                                         : std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setApplicationName(kApplicationTitle);
        InstallQtTimerFactory();
        InstallCurlHttpClientFactory();
        InstallQtTextDecoder();
        InstallLibZipOpener();
        InstallQtSqlConnectionFactory();
        if (!headless)
            InstallQtBrowserProcessFactory(GetExeFileName());
        QtSocketFactory sockets;
        SetSocketFactory(&sockets);
        // Every log line also goes to stderr, with windows too: a start that fails there
        // leaves its reason where a script or a supervisor reads it.
        TFrameMemo::SetEcho(true);
        if (!headless) {
            InstallDialogBox();
            InstallFileDialog();
            // The main form ends the run, not the last window that closes.
            QApplication::setQuitOnLastWindowClosed(false);
        }
        try {
            result = RunServer(headless);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ZiDEZozizu: %s\n", e.what());
            result = {TFormVOVoderoMain::kExitStartFailed, false};
        }
        TFrameMemo::FlushEcho(true);
        SetSocketFactory(nullptr);
        SetHttpClientFactory(nullptr);
        SetTextDecoder(nullptr);
        SetZipOpener(nullptr);
        SetSqlConnectionFactory(nullptr);
        SetBrowserProcessFactory(nullptr);
        SetDialogHandler(nullptr);
        SetFileDialogHandler(nullptr);
        SetTimerFactory(nullptr);
    }
    // Held from here, a stop signal either came before (no restart) or waits across the exec
    // for the next run's handlers.
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    if (!result.Restart || StopAsked)
        return result.ExitCode;
    // Everything is released: start again with the same arguments and environment.
    std::vector<char*> again;
    for (std::string& a : args)
        again.push_back(a.data());
    again.push_back(nullptr);
    ::execv(GetExeFileName().c_str(), again.data());
    std::perror("restart");
    return 1;
}
