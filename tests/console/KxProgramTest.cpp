// The program as a process: how it ends. A stop with tool windows open ends it, and every
// start that cannot go on ends it with a non-zero status, so a supervisor acts.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KxUtilsDate.h"
#include "platform/xbase/XbTable.h"
#include "tests/console/KxServerProcess.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"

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
    // A day table's name, or its index file's, taken by something else than a file: refused
    // at once, never waited on, and nothing written through a link; on the day's first
    // start as on a later one, whose table is there.
    TTestFolder outside;
    outside.Write("victim", "outside");
    const auto planted = [](const char* name, std::function<void(const std::string&)> plant, bool tableThere = false) {
        return [=](TProgram& p, int) {
            const std::string folder = p.Volume / ("VarnholtSoftware/Data/ServerData/" + FormatDateTime("yymmdd", Now()));
            std::filesystem::create_directories(folder);
            if (tableThere) {
                TXbEngine engine;
                TXbTable table(engine);
                ASSERT_TRUE(table.Create(folder + "/RTData.dbf", {{"Key", 'Z', 6}, {"SeqNo", 'I', 4}, {"Data", 'Z', 24}}));
            }
            plant(folder + "/" + name);
        };
    };
    const auto plantedTable = [&](std::function<void(const std::string&)> plant) { return planted("RTData.dbf", plant); };
    const auto pipe = [](const std::string& t) { ::mkfifo(t.c_str(), 0666); };
    const Case cases[] = {
        {"day table a named pipe", plantedTable(pipe), "RTData.dbf: a named pipe, not a regular file"},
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
    }
    EXPECT_EQ(outside.Read("victim"), "outside");
}

} // namespace
