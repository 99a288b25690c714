// A loopback port free at the moment, for a server a test starts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Binds the socket to a loopback port the system picks; returns the port.
inline int BindFreeLoopbackPort(int fd)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// A loopback port free at the moment, of the socket type.
inline int FreeLoopbackPort(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    const int port = BindFreeLoopbackPort(fd);
    ::close(fd);
    return port;
}
