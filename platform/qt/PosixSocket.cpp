#include "platform/qt/PosixSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

bool MakeIPv4Address(const std::string& host, int port, sockaddr_in& out, std::string& error)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    if (port < 0 || port > 65535) {
        error = "Invalid port " + std::to_string(port);
        return false;
    }
    out.sin_port = htons(static_cast<uint16_t>(port));
    if (host.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) != 1) {
        error = "Invalid address " + host;
        return false;
    }
    return true;
}

std::string IPv4Text(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

int IPv4Port(const sockaddr_in& address) { return ntohs(address.sin_port); }

int OpenIPv4Socket(int type) { return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

void SetIntOption(int fd, int level, int option, int value)
{
    ::setsockopt(fd, level, option, &value, sizeof value);
}

int SetReceiveBuffer(int fd, int bytes)
{
    // The forced form passes net.core.rmem_max for a privileged process; the plain one is
    // capped there.
    if (bytes > 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        SetIntOption(fd, SOL_SOCKET, SO_RCVBUF, bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    // Linux reports twice what it keeps for data (the rest is its bookkeeping).
    return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0 ? granted / 2 : 0;
}

int SetSocketBufferSizes(int fd, int in, int out)
{
    if (in > 0)
        SetIntOption(fd, SOL_SOCKET, SO_RCVBUF, in);
    if (out <= 0)
        return 0;
    SetIntOption(fd, SOL_SOCKET, SO_SNDBUF, out);
    int queue = 0;
    socklen_t length = sizeof queue;
    return ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &queue, &length) == 0 ? queue : out;
}

int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return IPv4Port(address);
}
