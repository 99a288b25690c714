#include "platform/qt/QtUdpSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/qt/PosixSocket.h"

namespace {

// The largest datagram IPv4 carries.
constexpr size_t kDatagramSize = 65536;
// Datagrams per readiness report, so one busy sender cannot hold the loop.
constexpr int kDatagramsPerReport = 64;

} // namespace

QtUdpSocket::QtUdpSocket() { FWatch.OnRead = [this] { ReadReady(); }; }

bool QtUdpSocket::Open(const std::string& localAddress, int localPort, bool shareLocalPort,
                       std::string& error)
{
    Close();
    sockaddr_in address{};
    if (!MakeIPv4Address(localAddress, localPort, address, error))
        return false;
    const int fd = OpenIPv4Socket(SOCK_DGRAM);
    if (fd < 0) {
        error = SocketErrorText(errno);
        return false;
    }
    // Without sharing the port is this socket's alone: another socket, of this process or
    // another, cannot bind it and take part of its datagrams.
    if (shareLocalPort) {
        SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
        SetIntOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
    }
    SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    FGrantedReceive = SetReceiveBuffer(fd, FAskedReceive);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = SocketErrorText(errno);
        ::close(fd);
        return false;
    }
    if (!FWatch.Start(fd, true, false)) {
        error = SocketErrorText(errno);
        ::close(fd);
        return false;
    }
    FFd = fd;
    ++FGeneration;
    FPort = BoundPort(fd);
    FReceive.resize(kDatagramSize);
    return true;
}

void QtUdpSocket::Close()
{
    if (FFd < 0)
        return;
    FWatch.Stop();
    ::close(FFd);
    FFd = -1;
    ++FGeneration;
}

bool QtUdpSocket::JoinMulticast(const std::string& group, const std::string& interfaceAddress,
                                bool loopback, std::string& error)
{
    if (FFd < 0) {
        error = "Not open";
        return false;
    }
    sockaddr_in groupAddress{}, interface{};
    if (!MakeIPv4Address(group, 0, groupAddress, error) ||
        !MakeIPv4Address(interfaceAddress, 0, interface, error))
        return false;
    ip_mreq request{};
    request.imr_multiaddr = groupAddress.sin_addr;
    request.imr_interface = interface.sin_addr;
    if (::setsockopt(FFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        error = SocketErrorText(errno);
        return false;
    }
    // Datagrams this socket sends to the group leave by the same interface.
    ::setsockopt(FFd, IPPROTO_IP, IP_MULTICAST_IF, &interface.sin_addr, sizeof interface.sin_addr);
    const unsigned char loop = loopback ? 1 : 0;
    ::setsockopt(FFd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    return true;
}

bool QtUdpSocket::SetRemote(const std::string& host, int port, std::string& error)
{
    FHasRemote = !host.empty() && MakeIPv4Address(host, port, FRemote, error);
    if (host.empty())
        error = "No destination address";
    return FHasRemote;
}

TSendResult QtUdpSocket::Send(const void* data, int32_t n)
{
    TSendResult result;
    if (FFd < 0 || !FHasRemote) {
        result.Error = FFd < 0 ? EBADF : EDESTADDRREQ;
        return result;
    }
    const ssize_t sent = ::sendto(FFd, data, static_cast<size_t>(n > 0 ? n : 0), 0,
                                  reinterpret_cast<const sockaddr*>(&FRemote), sizeof FRemote);
    if (sent < 0)
        result.Error = errno;
    else
        result.Sent = static_cast<int32_t>(sent);
    return result;
}

void QtUdpSocket::ReadReady()
{
    const uint64_t generation = FGeneration;
    for (int i = 0; i < kDatagramsPerReport && FGeneration == generation; ++i) {
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t got = ::recvfrom(FFd, FReceive.data(), FReceive.size(), 0,
                                       reinterpret_cast<sockaddr*>(&source), &length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Errors queued by earlier sends (an unreachable port) are reported, not fatal.
            if (errno != EAGAIN && errno != EWOULDBLOCK && OnError)
                OnError(errno, SocketErrorText(errno));
            return;
        }
        if (source.sin_addr.s_addr != FLastSource.sin_addr.s_addr || FLastSourceText.empty()) {
            FLastSource = source;
            FLastSourceText = IPv4Text(source);
        }
        if (OnDataIn)
            OnDataIn(FReceive.data(), static_cast<int32_t>(got), FLastSourceText, IPv4Port(source));
    }
}
