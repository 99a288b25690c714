// The program as a process: how it ends. A stop with tool windows open ends it, every start
// that cannot go on ends it with a non-zero status, so a supervisor acts, and no start waits
// on a pipe. A newer version is installed once, and a stop during the update's restart ends
// the server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/tools/KxShowErrorLog.h"
#include "foundation/KxUtilsCrypto.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "platform/xbase/XbTable.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxSpawn.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tests/platform_qt/KxTestHttpServer.h"

namespace {

using namespace std::chrono_literals;

// A loopback TCP socket listening on the port.
class TListener {
public:
    explicit TListener(int port)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FFd, 4) != 0)
            ADD_FAILURE() << "cannot listen on " << port;
    }
    ~TListener() { ::close(FFd); }

private:
    int FFd = -1;
};

// Whether something accepts connections on the loopback port.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The server in a volume of its own, its client port in its settings.
struct TProgram {
    explicit TProgram(int clientPort) : Server(Volume.Path()) { Server.SetInt("VOVoderoC1ServerPort", clientPort); }
    // Waits until done() holds; false when the time passed or the process ended first.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until || Server.WaitForExit(0ms) != -1)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    TTestFolder Volume;
    TServerProcess Server;
};

// The entries of the error log's files in the volume, as "section|message", in order.
std::vector<std::string> ErrorLogEntries(const TTestFolder& volume)
{
    std::vector<std::string> entries;
    std::error_code ec;
    for (const auto& file : std::filesystem::recursive_directory_iterator(volume / "VarnholtSoftware/Personal", ec))
        if (file.path().extension() == ".err")
            for (const TErrorLogRecord& r : ParseErrorLog(volume.Read(file.path().string().substr(volume.Path().size() + 1))))
                entries.push_back(GetShortString(r.Section) + "|" + GetShortString(r.Message));
    return entries;
}

TEST(Program, AStopWithToolWindowsOpenEndsTheProcess)
{
    const int port = FreeLoopbackPort(SOCK_STREAM);
    TProgram program(port);
    // Tool windows of the application and of the main form, reopened at start-up.
    program.Volume.Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormKeyDataCBNew\n"
                                                    "FormName-2=FormTick2Builder\nFormName-3=FormNseCM2Tick2\n"
                                                    "[Parent-MainForm]\nFormName-1=FormTCPServer\n"
                                                    "FormName-2=FormMsgServer\n");
    // The windows drawn off screen; Qt's own allocations are not the program's leaks.
    ASSERT_TRUE(program.Server.Start(
        {"QT_QPA_PLATFORM=offscreen", "ZIDEZOZIZU_HEADLESS=0", "ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(program.WaitUntil([&] { return Accepts(port); }, 20s)) << program.Server.Log();
    program.Server.Signal(SIGTERM);
    EXPECT_EQ(program.Server.WaitForExit(10s), 0) << program.Server.Log();
    EXPECT_NE(program.Volume.Read("bin/LastOpenedForms.ini").find("FormTick2Builder"), std::string::npos)
        << "the open windows are remembered";
}

TEST(Program, EveryStartThatFailsEndsWithANonZeroStatus)
{
    struct Case {
        const char* what;
        std::function<void(TProgram&, int port)> prepare;
        const char* logged;
        // The log ends on it: nothing the way down logs comes after it.
        bool last = false;
    };
    std::unique_ptr<TListener> holder;
    // A day table that cannot be opened: the trade and OHLC tables as much as RTData.
    const auto junkTable = [](const char* name) {
        return [name](TProgram& p, int) {
            p.Volume.Write("VarnholtSoftware/Data/ServerData/" + FormatDateTime("yymmdd", Now()) + "/" + name,
                           "not a table, only text that is long enough to be read as one");
        };
    };
    // A day file's name (a day table's, its index file's, the T2 file's) taken by something
    // else than a file: refused at once, never waited on, and nothing written through a link;
    // on the day's first start as on a later one, whose table is there.
    TTestFolder outside;
    outside.Write("victim", "outside");
    const std::vector<TXbFieldInfo> dayFields = {{"Key", 'Z', 6}, {"SeqNo", 'I', 4}, {"Data", 'Z', 24}};
    const auto planted = [&dayFields](std::string name, std::function<void(const std::string&)> plant,
                                      bool tableThere = false) {
        return [=](TProgram& p, int) {
            const std::string folder = p.Volume / ("VarnholtSoftware/Data/ServerData/" + FormatDateTime("yymmdd", Now()));
            std::filesystem::create_directories(folder);
            if (tableThere) {
                TXbEngine engine;
                TXbTable table(engine);
                ASSERT_TRUE(table.Create(folder + "/RTData.dbf", dayFields));
            }
            plant(folder + "/" + name);
        };
    };
    const auto plantedTable = [&](std::function<void(const std::string&)> plant) { return planted("RTData.dbf", plant); };
    // The day table held by another process (a server already running on the volume).
    TXbEngine engine;
    std::optional<TXbTable> held;
    const auto hold = [&](const std::string& t) {
        ASSERT_TRUE(held.emplace(engine).Create(t, dayFields));
    };
    const auto pipe = [](const std::string& t) { ::mkfifo(t.c_str(), 0666); };
    const Case cases[] = {
        {"day table a named pipe", plantedTable(pipe), "RTData.dbf: a named pipe, not a regular file"},
        {"day table held by another process", plantedTable(hold), "RTData.dbf is in use by another opener"},
        {"day table a directory", plantedTable([](const std::string& t) { std::filesystem::create_directory(t); }),
         "RTData.dbf: a directory, not a regular file"},
        {"day table a link",
         plantedTable([&](const std::string& t) { std::filesystem::create_symlink(outside / "victim", t); }),
         "RTData.dbf: a symbolic link, not a regular file"},
        {"day table's index a named pipe", planted("RTData.cdx", pipe), "RTData.cdx: a named pipe, not a regular file"},
        {"day table's index a named pipe, the table there", planted("RTData.cdx", pipe, true),
         "RTData.cdx: a named pipe, not a regular file"},
        {"trade table's index a directory",
         planted("TradesV3.cdx", [](const std::string& t) { std::filesystem::create_directory(t); }),
         "TradesV3.cdx: a directory, not a regular file"},
        {"OHLC table's index a link",
         planted("OHLCV6.cdx", [&](const std::string& t) { std::filesystem::create_symlink(outside / "victim", t); }),
         "OHLCV6.cdx: a symbolic link, not a regular file"},
        {"day table",
         [](TProgram& p, int) { p.Volume.Write("VarnholtSoftware/Data/ServerData", "a file where the folder goes"); },
         "the day table cannot be opened"},
        {"T2 file a named pipe",
         planted(FormatDateTime("yyyymmdd", Now()) + ".t2", pipe),
         ".t2: a named pipe, not a regular file"},
        {"trade table", junkTable("TradesV3.dbf"), "TradesV3.dbf: not a Visual FoxPro table"},
        {"OHLC table", junkTable("OHLCV6.dbf"), "OHLCV6.dbf: not a Visual FoxPro table"},
        {"client port in use", [&](TProgram&, int port) { holder = std::make_unique<TListener>(port); },
         "Client port"},
        {"settings file of garbage",
         [](TProgram& p, int) { p.Volume.Write("bin/PersonalDetails_Reg.sdc", std::string("\x7F" "ELF\x02\0\0", 7)); },
         "PersonalDetails_Reg.sdc cannot be read as settings: it holds no section MUSR or MUSRS; left as it is", true},
        {"first activation",
         [](TProgram& p, int) { std::filesystem::create_directories(p.Volume / "bin/Conversion.dat"); },
         "Error in Application Startup !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = FreeLoopbackPort(SOCK_STREAM);
        TProgram program(port);
        c.prepare(program, port);
        ASSERT_TRUE(program.Server.Start());
        EXPECT_EQ(program.Server.WaitForExit(20s), 1) << program.Server.Log();
        const std::string log = program.Server.Log();
        const size_t lastLine = c.last ? log.find_last_of('\n', log.size() - 2) + 1 : 0;
        EXPECT_NE(log.find(c.logged, lastLine), std::string::npos) << log;
        holder.reset();
        held.reset();
    }
    EXPECT_EQ(outside.Read("victim"), "outside");
}

// A file refused while the forms made before the error log are made, in a start that then
// fails (its day table cannot be opened): the refusal reaches the error log's file all the same.
TEST(Program, ARefusalSaidBeforeAStartFailsReachesTheErrorLog)
{
    TProgram program(FreeLoopbackPort(SOCK_STREAM));
    std::filesystem::create_directories(program.Volume / "bin/OnlineChatURL.ini");
    std::filesystem::create_directories(program.Volume / ("VarnholtSoftware/Data/ServerData/" +
                                                          FormatDateTime("yymmdd", Now()) + "/RTData.dbf"));
    ASSERT_TRUE(program.Server.Start());
    EXPECT_EQ(program.Server.WaitForExit(20s), 1) << program.Server.Log();
    EXPECT_EQ(ErrorLogEntries(program.Volume),
              std::vector<std::string>{"FormVOVoderoMain|Cannot write OnlineChatURL.ini: a directory, not a regular "
                                       "file; in " +
                                       (program.Volume / "bin/")});
}

// The browser's role run by hand, from a shell: whatever its fd 3 holds, the program refuses
// at once with a line, and neither waits on that descriptor nor writes to it.
TEST(Program, TheBrowserRoleRunByHandRefusesAtOnce)
{
    int stream[2];
    int pipe[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream), 0);
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    struct Case {
        const char* what;
        std::function<void(TSpawnFiles&)> fd3;
    };
    const std::vector<Case> cases = {
        {"no descriptor 3", [](TSpawnFiles& f) { f.Close(3); }},
        {"a file", [](TSpawnFiles& f) { f.Open(3, "/dev/null", O_RDONLY); }},
        {"a stream socket", [&](TSpawnFiles& f) { f.Dup(stream[1], 3); }},
        {"a pipe its writer keeps open", [&](TSpawnFiles& f) { f.Dup(pipe[0], 3); }},
    };
    TTestFolder folder;
    for (const Case& c : cases) {
        TSpawnFiles files;
        files.OutputTo(folder / "out");
        c.fd3(files);
        // A display, so that only the descriptor can make it refuse.
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + folder.Path()};
        const pid_t pid = SpawnProgram({KX_SERVER_EXE, "--browser"}, files, &env);
        ASSERT_GT(pid, 0);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << c.what << ": still running";
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.what << ": status " << status;
        EXPECT_NE(folder.Read("out").find("--browser is started by the server only"), std::string::npos)
            << c.what << ": " << folder.Read("out");
    }
    char byte;
    EXPECT_EQ(::recv(stream[0], &byte, 1, MSG_DONTWAIT), -1) << "nothing written to a socket not ours";
    for (int fd : {stream[0], stream[1], pipe[0], pipe[1]})
        ::close(fd);
}

// Files read at every start, a pipe at each name: none is opened, the start goes on with a
// line naming each, and a stop ends the server.
TEST(Program, APipeAtAFileTheStartReadsIsNamedNeverWaitedOn)
{
    const int port = FreeLoopbackPort(SOCK_STREAM);
    TProgram program(port);
    program.Server.SetInt("AutoDownloadMastersOnStart", 0);
    // A sealed proxy password: the start reads the machine key to open it.
    program.Volume.Write("bin/ProxySettings.ini",
                         "[ProxySettings]\r\nConType=0\r\nPassword=kx1:" + std::string(40, 'A') + "\r\n");
    std::filesystem::create_directories(program.Volume / "VarnholtSoftware/Data/Masters");
    const std::string key = program.Volume / ".ZiDEZozizu-secret.key";
    const std::pair<std::string, std::string> planted[] = {
        {program.Volume / "bin/AllowedMasterFiles4Downloading.txt",
         "AllowedMasterFiles4Downloading.txt: a named pipe, not a regular file: no master file is allowed"},
        {key, "Internet settings: the proxy password cannot be opened: " + key + ": a named pipe, not a regular file"},
        {program.Volume / "bin/ZiDEZozizu.upgrade.ini",
         "ZiDEZozizu.upgrade.ini: a named pipe, not a regular file; the built-in addresses are used"},
        {program.Volume / "VarnholtSoftware/Data/Masters/DataFileDownloader.ini",
         "DataFileDownloader.ini: a named pipe, not a regular file; the default addresses and folder are used"},
    };
    std::vector<std::unique_ptr<TTestPipe>> pipes;
    for (const auto& [name, line] : planted)
        pipes.push_back(std::make_unique<TTestPipe>(name));
    ASSERT_TRUE(program.Server.Start());
    ASSERT_TRUE(program.WaitUntil([&] { return Accepts(port); }, 20s)) << program.Server.Log();
    const std::string log = program.Server.Log();
    for (size_t i = 0; i < pipes.size(); ++i) {
        EXPECT_NE(log.find(planted[i].second), std::string::npos) << planted[i].second << "\n" << log;
        EXPECT_FALSE(pipes[i]->Opened()) << planted[i].first;
    }
    program.Server.Signal(SIGTERM);
    EXPECT_EQ(program.Server.WaitForExit(10s), 0) << program.Server.Log();
    // Each once in the error log, the file's own name and the reason first: those said before
    // the error log stands as much as those said after.
    const std::vector<std::string> entries = ErrorLogEntries(program.Volume);
    for (const auto& [name, line] : planted) {
        const std::string said = ExtractFileName(name) + ": a named pipe, not a regular file";
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [&](const std::string& e) { return e.find(said) != std::string::npos; }),
                  1)
            << said;
    }
}

// The update checked at every start, its description and package served from loopback:
// version 999.0 over a package that is this build with a byte more, so that it runs as the
// same version under another SHA-256.
struct SelfUpdateProgramTest : testing::Test {
    SelfUpdateProgramTest() : Program(Port)
    {
        Program.Server.SetInt("AutoDownloadMastersOnStart", 0);
        Program.Server.SetInt("C:-VOVoderoMain-GetLatestVersionOnStart", 1);
        const std::string package = Program.Volume.Read("bin/ZiDEZozizu") + "\n";
        Http.SetBody("/package", package);
        Http.SetBody("/desc.txt", "[INFO]\r\nVersion=999.0\r\nDownloadPath=" + Http.Url("/package") +
                                      "\r\nSHA256=" + Sha256Hex(package) + "\r\n");
        Program.Volume.Write("bin/ZiDEZozizu.upgrade.ini", "[INFO]\r\nUpgradeURL=" + Http.Url("/desc.txt") +
                                                               "\r\nUpgradeURL2=" + Http.Url("/desc.txt") + "\r\n");
    }
    // Serves the update while it waits for the line; false when the time passed or the
    // server ended first.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds within)
    {
        const auto logged = [&] { return Program.Server.Log().find(line) != std::string::npos; };
        RunLoopUntil([&] { return logged() || !Program.Server.Running() || Program.Server.WaitForExit(0ms) != -1; },
                     static_cast<int>(within.count()));
        return logged() && Program.Server.Running();
    }
    size_t Count(const std::string& line) const
    {
        const std::string log = Program.Server.Log();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }

    TTestHttpServer Http;
    const int Port = FreeLoopbackPort(SOCK_STREAM);
    TProgram Program;
};

// Installed and restarted once; the restarted program is the package, so it is not installed
// again, and the server runs on.
TEST_F(SelfUpdateProgramTest, ANewerVersionIsInstalledOnce)
{
    ASSERT_TRUE(Program.Server.Start());
    ASSERT_TRUE(WaitForLine("Not downloaded: the package of version 999.0 is the program running now", 60s))
        << Program.Server.Log();
    EXPECT_EQ(Count("Version 999.0 installed"), 1u) << Program.Server.Log();
    EXPECT_EQ(std::count(Http.Paths.begin(), Http.Paths.end(), "/package"), 1);
    EXPECT_TRUE(Program.WaitUntil([&] { return Accepts(Port); }, 20s)) << Program.Server.Log();
    Program.Server.Signal(SIGTERM);
    EXPECT_EQ(Program.Server.WaitForExit(10s), 0) << Program.Server.Log();
}

// A stop as the install is logged lands while the old program closes, across its restart or
// in the new program's start: it ends the server wherever it lands.
TEST_F(SelfUpdateProgramTest, AStopDuringTheUpdatesRestartEndsTheServer)
{
    ASSERT_TRUE(Program.Server.Start());
    ASSERT_TRUE(WaitForLine("Version 999.0 installed", 60s)) << Program.Server.Log();
    Program.Server.Signal(SIGTERM);
    EXPECT_EQ(Program.Server.WaitForExit(10s), 0) << Program.Server.Log();
}

} // namespace
