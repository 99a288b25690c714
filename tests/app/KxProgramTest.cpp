// The program as a process: how it ends. A stop with tool windows open ends it, and every
// start that cannot go on ends it with a non-zero status, so a supervisor acts.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/KxProgramProcess.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

using namespace std::chrono_literals;

// A loopback TCP socket listening on a free port, or taking a given one.
class TListener {
public:
    explicit TListener(int port = 0)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FFd, 4) != 0 ||
            ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            ADD_FAILURE() << "cannot listen on " << port;
        FPort = ntohs(a.sin_port);
    }
    ~TListener() { ::close(FFd); }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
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

// The server in its own volume, its client port in its settings.
class TProgram : public TProgramProcess {
public:
    explicit TProgram(int clientPort) : TProgramProcess(KX_SERVER_EXE)
    {
        Volume.Write("bin/PersonalDetails_Reg.sdc",
                     "[MUSR]\nVOVoderoC1ServerPort=" + std::to_string(clientPort) + "\n[MUSRS]\n");
    }
    // Waits until done() holds; false when the time passed or the process ended first.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until || WaitForExit(0ms) != -1)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
};

int FreePort()
{
    const TListener probe;
    return probe.Port();
}

TEST(Program, AStopWithToolWindowsOpenEndsTheProcess)
{
    const int port = FreePort();
    TProgram program(port);
    // Tool windows of the application and of the main form, reopened at start-up.
    program.Volume.Write("bin/LastOpenedForms.ini", "[Parent-Application]\nFormName-1=FormKeyDataCBNew\n"
                                                    "FormName-2=FormTick2Builder\nFormName-3=FormNseCM2Tick2\n"
                                                    "[Parent-MainForm]\nFormName-1=FormTCPServer\n"
                                                    "FormName-2=FormMsgServer\n");
    ASSERT_TRUE(program.Start({"QT_QPA_PLATFORM=offscreen", "ZIDEZOZIZU_HEADLESS=0", "ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(program.WaitUntil([&] { return Accepts(port); }, 20s)) << program.Log();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(10s), 0) << program.Log();
    EXPECT_NE(program.Volume.Read("bin/LastOpenedForms.ini").find("FormTick2Builder"), std::string::npos)
        << "the open windows are remembered";
}

TEST(Program, EveryStartThatFailsEndsWithANonZeroStatus)
{
    struct Case {
        const char* what;
        std::function<void(TProgram&, int port)> prepare;
        const char* logged;
    };
    std::unique_ptr<TListener> holder;
    const Case cases[] = {
        {"day table",
         [](TProgram& p, int) { p.Volume.Write("VarnholtSoftware/Data/ServerData", "a file where the folder goes"); },
         "the day table cannot be opened"},
        {"client port in use", [&](TProgram&, int port) { holder = std::make_unique<TListener>(port); },
         "Client port"},
        {"first activation",
         [](TProgram& p, int) { std::filesystem::create_directories(p.Volume / "bin/Conversion.dat"); },
         "Error in Application Startup !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = FreePort();
        TProgram program(port);
        c.prepare(program, port);
        ASSERT_TRUE(program.Start({"ZIDEZOZIZU_HEADLESS=1"}));
        EXPECT_EQ(program.WaitForExit(20s), 1) << program.Log();
        EXPECT_NE(program.Log().find(c.logged), std::string::npos) << program.Log();
        holder.reset();
    }
}

} // namespace
