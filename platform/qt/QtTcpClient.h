// QtTcpClient: an outgoing TCP connection over a non-blocking POSIX socket in the loop's
// epoll set. Numeric addresses connect at once; a host name is looked up without blocking.
#pragma once

#include <QObject>

#include <memory>

#include "platform/Sockets.h"
#include "platform/qt/QtEpollSet.h"
#include "platform/qt/QtStreamSocket.h"

class QtTcpClient final : public TcpClient {
public:
    QtTcpClient();
    ~QtTcpClient() override;

    void SetEndOfLine(std::string_view eol) override { FStream.SetEndOfLine(eol); }
    void SetMaxLineLength(int n) override { FStream.SetMaxLineLength(n); }
    void SetBufferSizes(int in, int out) override;

    bool Connect(const std::string& host, int port, std::string& error) override;
    void Disconnect() override;
    bool Connected() const override { return FStream.IsOpen(); }
    TSendResult Send(const void* data, int32_t n) override { return FStream.Send(data, n); }

private:
    bool StartConnect(const std::string& address, int port, std::string& error);
    void ConnectReady();
    void CancelAttempt();
    void Result(int status, const std::string& description);

    QtStreamSocket FStream;
    int FInBuffer = 0;
    int FOutBuffer = 0;
    int FConnectingFd = -1;
    int FSendQueue = 0;
    // Writable once the attempt has its result.
    QtEpollWatch FConnectWatch;
    // Receives the answers of host name look-ups; replaced to forget one in flight.
    std::unique_ptr<QObject> FLookupContext;
};
