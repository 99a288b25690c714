#include "platform/qt/QtSocketFactory.h"

#include "platform/qt/QtTcpClient.h"
#include "platform/qt/QtTcpListener.h"
#include "platform/qt/QtUdpSocket.h"

std::unique_ptr<TcpListener> QtSocketFactory::CreateTcpListener()
{
    return std::make_unique<QtTcpListener>();
}

std::unique_ptr<TcpClient> QtSocketFactory::CreateTcpClient() { return std::make_unique<QtTcpClient>(); }

std::unique_ptr<UdpSocket> QtSocketFactory::CreateUdpSocket() { return std::make_unique<QtUdpSocket>(); }
