// QtTcpListener: the TCP listener over a non-blocking POSIX socket in the loop's epoll set.
#pragma once

#include <QTimer>

#include <memory>
#include <vector>

#include "platform/Sockets.h"
#include "platform/qt/QtEpollSet.h"
#include "platform/qt/QtStreamSocket.h"

class QtTcpListener final : public TcpListener {
public:
    QtTcpListener();
    ~QtTcpListener() override;

    void SetMaxConnections(int n) override;
    int MaxConnections() const override { return FMaxConnections; }
    void SetKeepAlive(bool on) override { FKeepAlive = on; }
    void SetBufferSizes(int in, int out) override;
    void SetMaxLineLength(int n) override;

    void SetLocalPort(int port) override { FPort = port; }
    int LocalPort() const override { return FPort; }
    bool SetListening(bool on, std::string& error) override;
    bool Listening() const override { return FListenFd >= 0; }

    bool Connected(int id) const override;
    void Disconnect(int id) override;
    std::string RemoteHost(int id) const override;
    int RemotePort(int id) const override;
    void SetEndOfLine(int id, std::string_view eol) override;
    std::string EndOfLine(int id) const override;
    TSendResult Send(int id, const void* data, int32_t n) override;
    TSendResult Send(int id, const void* first, int32_t firstSize, const void* second, int32_t secondSize) override;

private:
    struct Slot {
        QtStreamSocket Stream;
        std::string Host;
        int Port = 0;
    };

    void AcceptReady();
    void Accept(int fd, const std::string& host, int port);
    Slot* Find(int id) const;
    void Closed(int id, int status, const std::string& description);

    int FMaxConnections = 250;
    bool FKeepAlive = false;
    int FInBuffer = 0;
    int FOutBuffer = 0;
    int FMaxLine = 65536;
    int FPort = 0;
    int FListenFd = -1;
    QtEpollWatch FAcceptWatch;
    // Out of descriptors, accepting pauses for a moment.
    QTimer FAcceptRetry;
    std::vector<std::unique_ptr<Slot>> FSlots; // index = id - 1
};
