// A named pipe planted at a name, watched: whenever a reader has it open, the watcher opens
// its writing end and closes it again, so a read that waits on the pipe goes on (and finds it
// empty) instead of hanging the test, and Opened() says that somebody opened it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class TTestPipe {
public:
    explicit TTestPipe(std::string name) : FName(std::move(name)), FMade(::mkfifo(FName.c_str(), 0666) == 0)
    {
        FWatcher = std::thread([this] {
            while (!FStop) {
                // Opens only while a reader has the pipe open.
                const int fd = ::open(FName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                struct stat st{};
                if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
                    FOpened = true;
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~TTestPipe()
    {
        FStop = true;
        FWatcher.join();
    }
    TTestPipe(const TTestPipe&) = delete;
    TTestPipe& operator=(const TTestPipe&) = delete;

    bool Made() const { return FMade; }
    bool Opened() const { return FOpened; }

private:
    std::string FName;
    bool FMade;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FOpened{false};
    std::thread FWatcher;
};
