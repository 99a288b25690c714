#include "platform/qt/QtTcpClient.h"

#include <QHostAddress>
#include <QHostInfo>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/qt/PosixSocket.h"

QtTcpClient::QtTcpClient()
{
    FStream.OnData = [this](const uint8_t* data, int32_t n, bool endOfLine) {
        if (OnDataIn)
            OnDataIn(data, n, endOfLine);
    };
    FStream.OnClosed = [this](int status, const std::string& description) {
        if (OnDisconnected)
            OnDisconnected(status, description);
    };
    FStream.OnWritable = [this] {
        if (OnReadyToSend)
            OnReadyToSend();
    };
    FConnectWatch.OnWrite = [this] { ConnectReady(); };
}

QtTcpClient::~QtTcpClient()
{
    CancelAttempt();
    FStream.Close();
}

void QtTcpClient::SetBufferSizes(int in, int out)
{
    FInBuffer = in;
    FOutBuffer = out;
}

bool QtTcpClient::Connect(const std::string& host, int port, std::string& error)
{
    Disconnect();
    sockaddr_in address{};
    std::string notNumeric;
    if (MakeIPv4Address(host, port, address, notNumeric) && !host.empty())
        return StartConnect(host, port, error);
    if (port < 0 || port > 65535 || host.empty()) {
        error = host.empty() ? "No host given" : "Invalid port " + std::to_string(port);
        return false;
    }
    FLookupContext = std::make_unique<QObject>();
    QHostInfo::lookupHost(QString::fromStdString(host), FLookupContext.get(),
                          [this, port](const QHostInfo& info) {
                              for (const QHostAddress& a : info.addresses()) {
                                  if (a.protocol() != QAbstractSocket::IPv4Protocol)
                                      continue;
                                  std::string error;
                                  if (!StartConnect(a.toString().toStdString(), port, error))
                                      Result(EINVAL, error);
                                  return;
                              }
                              Result(EHOSTUNREACH, "Host not found");
                          });
    return true;
}

bool QtTcpClient::StartConnect(const std::string& addressText, int port, std::string& error)
{
    sockaddr_in address{};
    if (!MakeIPv4Address(addressText, port, address, error))
        return false;
    const int fd = OpenIPv4Socket(SOCK_STREAM);
    if (fd < 0) {
        error = SocketErrorText(errno);
        return false;
    }
    FSendQueue = SetSocketBufferSizes(fd, FInBuffer, FOutBuffer);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        error = SocketErrorText(errno);
        ::close(fd);
        return false;
    }
    // The result is reported from the loop, also when the kernel connected at once.
    if (!FConnectWatch.Start(fd, false, true)) {
        error = SocketErrorText(errno);
        ::close(fd);
        return false;
    }
    FConnectingFd = fd;
    return true;
}

void QtTcpClient::ConnectReady()
{
    const int fd = FConnectingFd;
    int status = 0;
    socklen_t length = sizeof status;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0)
        status = errno;
    FConnectWatch.Stop();
    FConnectingFd = -1;
    if (status != 0) {
        ::close(fd);
        Result(status, SocketErrorText(status));
        return;
    }
    if (!FStream.Attach(fd, FSendQueue)) {
        Result(errno, SocketErrorText(errno));
        return;
    }
    Result(0, "OK");
}

void QtTcpClient::Result(int status, const std::string& description)
{
    // The look-up's answer may be running on this context: it goes once the loop is back.
    if (FLookupContext)
        FLookupContext.release()->deleteLater();
    if (OnConnected)
        OnConnected(status, description);
}

void QtTcpClient::CancelAttempt()
{
    FLookupContext.reset();
    FConnectWatch.Stop();
    if (FConnectingFd >= 0)
        ::close(FConnectingFd);
    FConnectingFd = -1;
}

void QtTcpClient::Disconnect()
{
    CancelAttempt();
    if (!FStream.IsOpen())
        return;
    FStream.Close();
    if (OnDisconnected)
        OnDisconnected(0, "Connection closed");
}
