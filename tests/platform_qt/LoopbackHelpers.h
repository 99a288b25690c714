// Helpers of the loopback tests: pumping the loop, and a plain blocking peer socket on the
// other end.
#pragma once

#include "tests/platform_qt/QtTestLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

// Runs the loop until the condition holds or the time is up; returns the condition.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return RunLoopUntil(done, timeoutMs);
}

// Runs the loop for a while, for checks that something does not happen.
inline void PumpFor(int ms)
{
    RunLoopUntil([] { return false; }, ms);
}

// The test's end of a TCP connection: blocking calls with a timeout.
class PeerSocket {
public:
    PeerSocket() = default;
    explicit PeerSocket(int port, int receiveBuffer = 0) { Connect(port, receiveBuffer); }
    ~PeerSocket() { Close(); }
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    bool Connect(int port, int receiveBuffer = 0)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    int Fd() const { return FFd; }
    int LocalPort() const
    {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }
    void SendAll(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    // What arrives within the time (the loop keeps running meanwhile); stops early at
    // `want` bytes. Sets closed when the other end closed.
    std::string Receive(size_t want, int timeoutMs, bool* closed = nullptr)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // True when the other end closed within the time.
    bool SeesClose(int timeoutMs)
    {
        bool closed = false;
        Receive(1 << 30, timeoutMs, &closed);
        return closed;
    }

private:
    int FFd = -1;
};
