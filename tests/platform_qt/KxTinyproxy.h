// Debian's tinyproxy on a free loopback port, started for a test and stopped after it,
// with basic authentication when a user is given.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/foundation/KxSpawn.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tests/platform_qt/QtTestLoop.h"

class TTinyproxy {
public:
    static constexpr const char* kBinary = "/usr/bin/tinyproxy";

    explicit TTinyproxy(const std::string& user = {}, const std::string& password = {})
    {
        FPort = FreeLoopbackPort(SOCK_STREAM);
        std::ofstream conf(FFolder / "tinyproxy.conf");
        conf << "Port " << FPort << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
             << "LogFile \"" << (FFolder / "tinyproxy.log") << "\"\nLogLevel Info\n"
             << "PidFile \"" << (FFolder / "tinyproxy.pid") << "\"\n";
        if (!user.empty())
            conf << "BasicAuth " << user << " " << password << "\n";
        conf.close();
        const std::string confFile = FFolder / "tinyproxy.conf";
        FPid = SpawnProgram({kBinary, "-d", "-c", confFile});
        if (FPid > 0)
            FReady = RunLoopUntil([this] { return Accepts(); }, 5000);
    }
    ~TTinyproxy()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TTinyproxy(const TTinyproxy&) = delete;
    TTinyproxy& operator=(const TTinyproxy&) = delete;

    bool Ready() const { return FReady; }
    int Port() const { return FPort; }

private:
    bool Accepts() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(FPort));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    TTestFolder FFolder;
    pid_t FPid = -1;
    int FPort = 0;
    bool FReady = false;
};
