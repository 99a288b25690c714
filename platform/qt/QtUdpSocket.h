// QtUdpSocket: a UDP socket (unicast, broadcast, multicast) over a non-blocking POSIX
// socket in the loop's epoll set.
#pragma once

#include <netinet/in.h>

#include <vector>

#include "platform/Sockets.h"
#include "platform/qt/QtEpollSet.h"

class QtUdpSocket final : public UdpSocket {
public:
    QtUdpSocket();
    ~QtUdpSocket() override { Close(); }

    bool Open(const std::string& localAddress, int localPort, bool shareLocalPort,
              std::string& error) override;
    void Close() override;
    bool Active() const override { return FFd >= 0; }
    void SetReceiveBufferSize(int bytes) override { FAskedReceive = bytes; }
    int ReceiveBufferSize() const override { return FGrantedReceive; }
    int LocalPort() const override { return FPort; }

    bool JoinMulticast(const std::string& group, const std::string& interfaceAddress, bool loopback,
                       std::string& error) override;
    bool SetRemote(const std::string& host, int port, std::string& error) override;
    TSendResult Send(const void* data, int32_t n) override;

private:
    void ReadReady();

    int FFd = -1;
    int FPort = 0;
    int FAskedReceive = 0;
    int FGrantedReceive = 0;
    uint64_t FGeneration = 0;
    bool FHasRemote = false;
    sockaddr_in FRemote{};
    // The last datagram's source and its text: a feed comes from one sender, so the text
    // is made once, not per datagram.
    sockaddr_in FLastSource{};
    std::string FLastSourceText;
    QtEpollWatch FWatch;
    std::vector<uint8_t> FReceive;
};
