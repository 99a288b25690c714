// QtChildProcess: ChildProcess over fork and exec, a SOCK_SEQPACKET socket pair and a pidfd,
// both watched by the loop's socket notifiers. The child is set up between fork and exec:
// the socket as fd 3, every other descriptor above 2 closed (no listening socket or day
// table lock outlives us in it), no signal held, RLIMIT_AS, and PR_SET_PDEATHSIG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

class QSocketNotifier;

class QtChildProcess final : public ChildProcess {
public:
    // The owner may destroy it from inside OnMessage or OnEnded.
    // The program's path, its arguments after argv[0], and the child's address space limit.
    QtChildProcess(std::string program, std::vector<std::string> args, uint64_t addressLimit);
    // Ends a child still running (Kill).
    ~QtChildProcess() override;

    bool Start(std::string& error) override;
    bool Send(const std::string& message) override;
    void Kill() override;
    int Pid() const override { return FPid; }

private:
    void ReadMessages();
    void Reap();
    void Release();

    std::string FProgram;
    std::vector<std::string> FArgs;
    uint64_t FAddressLimit;
    int FPid = 0;
    int FSocket = -1;
    int FPidFd = -1;
    // Deleted later: the owner may end this from inside one of their events.
    QSocketNotifier* FReadable = nullptr;
    QSocketNotifier* FExited = nullptr;
    // False once this is destroyed, for an event still running.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// In a child: whether fd is the socket its parent started it with (a datagram socket of a
// pair the parent process made); false, with why, for whatever else a shell left there.
bool IsSocketFromParent(int fd, std::string& why);

// The browser's process: this program again with "--browser", 2 GiB of address space (no
// bound in a build under AddressSanitizer, whose shadow memory alone passes it).
void InstallQtBrowserProcessFactory(const std::string& exeFileName);
