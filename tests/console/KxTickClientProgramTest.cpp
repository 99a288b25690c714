// kx_tick_client as the program a newcomer runs: before a server answers it says it is
// connecting and each second's failed tries, and --seconds or Ctrl+C end it at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/KxSpawn.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"

namespace {

using namespace std::chrono_literals;

// A loopback port bound but not listening: connections are refused until Listen.
class TQuietPort {
public:
    TQuietPort() : FFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), FPort(BindFreeLoopbackPort(FFd)) {}
    ~TQuietPort() { ::close(FFd); }
    int Port() const { return FPort; }
    void Listen() const { ::listen(FFd, 4); }

private:
    int FFd = -1;
    int FPort = 0;
};

// The client with its output (stdout and stderr) in one file.
class TClientRun {
public:
    TClientRun(const TTestFolder& folder, const std::string& name, std::vector<std::string> args)
        : FFolder(folder), FName(name)
    {
        args.insert(args.begin(), KX_TICK_CLIENT_EXE);
        FPid = SpawnProgram(std::move(args), TSpawnFiles().OutputTo(folder / name));
    }
    ~TClientRun()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }

    std::string Output() const { return FFolder.Read(FName); }
    // Whether the output came to hold the text within the time.
    bool Says(const std::string& text, std::chrono::seconds within = 20s) const
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (Output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    void Signal(int sig) const { ::kill(FPid, sig); }
    // The exit status once it ended within the time; -1 while it still runs.
    int Ended(std::chrono::seconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until)
                return -1;
            std::this_thread::sleep_for(20ms);
        }
    }

private:
    const TTestFolder& FFolder;
    std::string FName;
    pid_t FPid = -1;
};

} // namespace

// No server: it says so each second and ends when --seconds is up (the old client sat
// silent for 30 s); Ctrl+C ends it as soon.
TEST(TickClientProgram, WithoutAServerItSaysItTriesAndEndsOnSecondsOrCtrlC)
{
    TTestFolder folder;
    TQuietPort port;
    const std::string server = "127.0.0.1:" + std::to_string(port.Port());

    TClientRun timed(folder, "timed.out", {"--server", server, "--seconds", "2"});
    EXPECT_TRUE(timed.Says("connecting to " + server + "\n"));
    EXPECT_TRUE(timed.Says(server + ": Connection refused; trying again\n"));
    EXPECT_EQ(timed.Ended(20s), 1) << "well before the old 30 s";
    EXPECT_NE(timed.Output().find("Connection refused; no server within --seconds"), std::string::npos)
        << timed.Output();

    // A failure that comes at once, a refusal or a name no lookup knows (the empty host,
    // refused without asking a name server), is still said once a second, up to the end.
    for (const std::string& unreached : {server, ":" + std::to_string(port.Port())}) {
        TClientRun paced(folder, "paced.out", {"--server", unreached, "--seconds", "2"});
        EXPECT_EQ(paced.Ended(20s), 1);
        const std::string out = paced.Output();
        size_t tries = 0;
        for (size_t at = 0; (at = out.find("; trying again\n", at)) != std::string::npos; ++at)
            ++tries;
        EXPECT_LE(tries, 2u) << out.substr(0, 500);
    }

    TClientRun interrupted(folder, "interrupted.out", {"--server", server});
    ASSERT_TRUE(interrupted.Says("trying again"));
    interrupted.Signal(SIGINT);
    EXPECT_EQ(interrupted.Ended(10s), 0) << "a stop, not a failure";
    EXPECT_NE(interrupted.Output().find("; stopped\n"), std::string::npos) << interrupted.Output();
}

// A server that comes up while the client tries is reached; Ctrl+C then ends the client
// as it always did.
TEST(TickClientProgram, AServerThatComesUpLaterIsReached)
{
    TTestFolder folder;
    TQuietPort port;
    TClientRun client(folder, "client.out", {"--server", "127.0.0.1:" + std::to_string(port.Port())});
    ASSERT_TRUE(client.Says("trying again"));
    port.Listen();
    EXPECT_TRUE(client.Says("connected to 127.0.0.1:"));
    client.Signal(SIGINT);
    EXPECT_EQ(client.Ended(10s), 0);
    EXPECT_NE(client.Output().find("0 ticks received\n"), std::string::npos) << client.Output();
}
