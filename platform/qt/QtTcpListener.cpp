#include "platform/qt/QtTcpListener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/qt/PosixSocket.h"

namespace {

constexpr int kRetryAcceptMs = 100;

} // namespace

QtTcpListener::QtTcpListener()
{
    FAcceptWatch.OnRead = [this] { AcceptReady(); };
    FAcceptRetry.setSingleShot(true);
    FAcceptRetry.setInterval(kRetryAcceptMs);
    QObject::connect(&FAcceptRetry, &QTimer::timeout, [this] { FAcceptWatch.SetRead(true); });
}

QtTcpListener::~QtTcpListener()
{
    std::string ignored;
    SetListening(false, ignored);
    // Closing without events: the owner is going away.
    for (auto& slot : FSlots)
        slot->Stream.Close();
}

void QtTcpListener::SetMaxConnections(int n)
{
    FMaxConnections = n > 0 ? n : 1;
    while (static_cast<int>(FSlots.size()) < FMaxConnections) {
        FSlots.push_back(std::make_unique<Slot>());
        FSlots.back()->Stream.SetMaxLineLength(FMaxLine);
    }
}

void QtTcpListener::SetBufferSizes(int in, int out)
{
    FInBuffer = in;
    FOutBuffer = out;
}

void QtTcpListener::SetMaxLineLength(int n)
{
    FMaxLine = n;
    for (auto& slot : FSlots)
        slot->Stream.SetMaxLineLength(n);
}

bool QtTcpListener::SetListening(bool on, std::string& error)
{
    if (!on) {
        FAcceptRetry.stop();
        FAcceptWatch.Stop();
        if (FListenFd >= 0)
            ::close(FListenFd);
        FListenFd = -1;
        return true;
    }
    if (FListenFd >= 0)
        return true;
    SetMaxConnections(FMaxConnections);
    sockaddr_in address{};
    if (!MakeIPv4Address("", FPort, address, error))
        return false;
    const int fd = OpenIPv4Socket(SOCK_STREAM);
    if (fd < 0) {
        error = SocketErrorText(errno);
        return false;
    }
    SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        error = SocketErrorText(errno);
        ::close(fd);
        return false;
    }
    if (!FAcceptWatch.Start(fd, true, false)) {
        error = SocketErrorText(errno);
        ::close(fd);
        return false;
    }
    FListenFd = fd;
    FPort = BoundPort(fd);
    return true;
}

void QtTcpListener::AcceptReady()
{
    const int listenFd = FListenFd;
    while (FListenFd == listenFd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EMFILE || error == ENFILE) {
                // Out of descriptors: the waiting connection stays queued and the socket
                // stays readable, so the loop would spin. Look again a little later.
                FAcceptWatch.SetRead(false);
                FAcceptRetry.start();
            }
            if (OnError)
                OnError(0, error, SocketErrorText(error));
            return;
        }
        Accept(fd, IPv4Text(peer), IPv4Port(peer));
    }
}

void QtTcpListener::Accept(int fd, const std::string& host, int port)
{
    bool accept = true;
    if (OnConnectionRequest)
        OnConnectionRequest(host, port, accept);
    int id = 0;
    for (int i = 0; accept && i < FMaxConnections; ++i) {
        if (!FSlots[static_cast<size_t>(i)]->Stream.IsOpen()) {
            id = i + 1;
            break;
        }
    }
    if (id == 0) {
        ::close(fd);
        return;
    }
    if (FKeepAlive)
        SetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    const int sendQueue = SetSocketBufferSizes(fd, FInBuffer, FOutBuffer);
    Slot& slot = *FSlots[static_cast<size_t>(id - 1)];
    slot.Host = host;
    slot.Port = port;
    slot.Stream.SetEndOfLine({});
    slot.Stream.OnData = [this, id](const uint8_t* data, int32_t n, bool endOfLine) {
        if (OnDataIn)
            OnDataIn(id, data, n, endOfLine);
    };
    slot.Stream.OnClosed = [this, id](int status, const std::string& description) {
        Closed(id, status, description);
    };
    slot.Stream.OnWritable = [this, id] {
        if (OnReadyToSend)
            OnReadyToSend(id);
    };
    if (!slot.Stream.Attach(fd, sendQueue)) {
        if (OnError)
            OnError(0, errno, SocketErrorText(errno));
        return;
    }
    if (OnConnected)
        OnConnected(id, 0, "OK");
}

QtTcpListener::Slot* QtTcpListener::Find(int id) const
{
    if (id < 1 || id > static_cast<int>(FSlots.size()))
        return nullptr;
    Slot* slot = FSlots[static_cast<size_t>(id - 1)].get();
    return slot->Stream.IsOpen() ? slot : nullptr;
}

void QtTcpListener::Closed(int id, int status, const std::string& description)
{
    if (OnDisconnected)
        OnDisconnected(id, status, description);
}

bool QtTcpListener::Connected(int id) const { return Find(id) != nullptr; }

void QtTcpListener::Disconnect(int id)
{
    Slot* slot = Find(id);
    if (!slot)
        return;
    slot->Stream.Close();
    Closed(id, 0, "Connection closed");
}

std::string QtTcpListener::RemoteHost(int id) const
{
    const Slot* slot = Find(id);
    return slot ? slot->Host : std::string();
}

int QtTcpListener::RemotePort(int id) const
{
    const Slot* slot = Find(id);
    return slot ? slot->Port : 0;
}

void QtTcpListener::SetEndOfLine(int id, std::string_view eol)
{
    if (Slot* slot = Find(id))
        slot->Stream.SetEndOfLine(eol);
}

std::string QtTcpListener::EndOfLine(int id) const
{
    const Slot* slot = Find(id);
    return slot ? slot->Stream.EndOfLine() : std::string();
}

TSendResult QtTcpListener::Send(int id, const void* data, int32_t n)
{
    Slot* slot = Find(id);
    if (!slot) {
        TSendResult result;
        result.Error = ENOTCONN;
        return result;
    }
    return slot->Stream.Send(data, n);
}

TSendResult QtTcpListener::Send(int id, const void* first, int32_t firstSize, const void* second,
                                int32_t secondSize)
{
    Slot* slot = Find(id);
    if (!slot) {
        TSendResult result;
        result.Error = ENOTCONN;
        return result;
    }
    return slot->Stream.Send(first, firstSize, second, secondSize);
}
