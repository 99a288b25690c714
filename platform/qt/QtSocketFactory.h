// QtSocketFactory: makes the Qt loop's sockets; the application installs one with
// SetSocketFactory.
#pragma once

#include "platform/Sockets.h"

class QtSocketFactory final : public SocketFactory {
public:
    std::unique_ptr<TcpListener> CreateTcpListener() override;
    std::unique_ptr<TcpClient> CreateTcpClient() override;
    std::unique_ptr<UdpSocket> CreateUdpSocket() override;
};
