// Sockets: the TCP listener, TCP client and UDP socket the connections use, as interfaces.
// Every event arrives on the main loop. A send returns what the kernel took, so short
// sends, would-block and ready-to-send are real; nothing is buffered behind the caller.
// The application installs the loop implementation (platform/qt); tests install a
// scripted fake (platform/FakeSockets.h).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// What one send did: the bytes the kernel took and, when it took fewer than offered or
// nothing, the errno that stopped it (0 for a plain short send).
struct TSendResult {
    int32_t Sent = 0;
    int Error = 0;
    bool WouldBlock() const { return Error == EAGAIN || Error == EWOULDBLOCK; }
};

inline std::string SocketErrorText(int code) { return std::strerror(code); }

// Two pieces as two sends through send(data, n), the second only after the whole first.
template <typename SendOne>
TSendResult SendOneAfterTheOther(SendOne send, const void* first, int32_t firstSize, const void* second,
                                 int32_t secondSize)
{
    TSendResult r = send(first, firstSize);
    if (r.Sent < firstSize || secondSize <= 0)
        return r;
    const TSendResult rest = send(second, secondSize);
    r.Sent += rest.Sent;
    // After the first piece went, a full queue is a short send, as within one send.
    r.Error = rest.Sent > 0 || rest.WouldBlock() ? 0 : rest.Error;
    return r;
}

// Accepts TCP connections on one port and numbers them 1..MaxConnections: a new
// connection takes the lowest free number. Closing the listener leaves connections open.
class TcpListener {
public:
    virtual ~TcpListener() = default;

    virtual void SetMaxConnections(int n) = 0;
    virtual int MaxConnections() const = 0;
    virtual void SetKeepAlive(bool on) = 0;
    // Kernel receive and send buffer sizes of each accepted connection (0: the system's).
    virtual void SetBufferSizes(int in, int out) = 0;
    // With an end of line set, a line longer than this is delivered in pieces of this size.
    virtual void SetMaxLineLength(int n) = 0;

    virtual void SetLocalPort(int port) = 0;
    // The port asked for, or the one bound while listening (port 0 binds any free port).
    virtual int LocalPort() const = 0;
    // Opens (any IPv4 address, the address reused) or closes the listening socket.
    // False with the reason when it cannot listen.
    virtual bool SetListening(bool on, std::string& error) = 0;
    virtual bool Listening() const = 0;

    virtual bool Connected(int id) const = 0;
    // Closes the connection; OnDisconnected is raised before this returns.
    virtual void Disconnect(int id) = 0;
    virtual std::string RemoteHost(int id) const = 0;
    virtual int RemotePort(int id) const = 0;
    // An end of line makes OnDataIn deliver the stream cut at it, without it.
    virtual void SetEndOfLine(int id, std::string_view eol) = 0;
    virtual std::string EndOfLine(int id) const = 0;
    // Hands the bytes to the kernel. After a short send OnReadyToSend follows once the
    // socket takes bytes again.
    virtual TSendResult Send(int id, const void* data, int32_t n) = 0;
    // Two pieces one after the other, in one call where the socket can; Sent counts the
    // bytes taken of both, the second piece only after the whole first.
    virtual TSendResult Send(int id, const void* first, int32_t firstSize, const void* second, int32_t secondSize)
    {
        return SendOneAfterTheOther([&](const void* d, int32_t n) { return Send(id, d, n); }, first, firstSize,
                                    second, secondSize);
    }

    // A connection waits to be accepted; clearing accept refuses it.
    std::function<void(const std::string& host, int port, bool& accept)> OnConnectionRequest;
    // A connection took number id (status 0).
    std::function<void(int id, int status, const std::string& description)> OnConnected;
    // Bytes arrived; endOfLine tells that they ended at the end of line.
    std::function<void(int id, const uint8_t* data, int32_t n, bool endOfLine)> OnDataIn;
    // The connection is gone (status 0: closed in order, else the errno).
    std::function<void(int id, int status, const std::string& description)> OnDisconnected;
    // The socket takes bytes: right after a connection opens and after a short send.
    std::function<void(int id)> OnReadyToSend;
    std::function<void(int id, int code, const std::string& description)> OnError;
};

// One outgoing TCP connection, connected asynchronously.
class TcpClient {
public:
    virtual ~TcpClient() = default;

    virtual void SetEndOfLine(std::string_view eol) = 0;
    virtual void SetMaxLineLength(int n) = 0;
    virtual void SetBufferSizes(int in, int out) = 0;

    // Starts connecting; OnConnected reports the result. False with the reason when the
    // attempt cannot start.
    virtual bool Connect(const std::string& host, int port, std::string& error) = 0;
    // Drops the connection or the attempt; OnDisconnected is raised before this returns
    // when the client was connected.
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual TSendResult Send(const void* data, int32_t n) = 0;

    // The attempt's result: status 0 connected, else the errno.
    std::function<void(int status, const std::string& description)> OnConnected;
    std::function<void(const uint8_t* data, int32_t n, bool endOfLine)> OnDataIn;
    std::function<void(int status, const std::string& description)> OnDisconnected;
    std::function<void()> OnReadyToSend;
    std::function<void(int code, const std::string& description)> OnError;
};

// A UDP socket: bound for receiving, aimed at one destination (a host, a broadcast
// address or a multicast group) for sending.
class UdpSocket {
public:
    virtual ~UdpSocket() = default;

    // Binds to the local address (empty: any) and port (0: any free one); sharing lets
    // other sockets bind the same port (multicast groups), without it the port is this
    // socket's alone. Sending to broadcast addresses is allowed.
    virtual bool Open(const std::string& localAddress, int localPort, bool shareLocalPort,
                      std::string& error) = 0;
    // The kernel receive buffer the next Open asks for (0: the system's default), and what
    // the system granted at the last Open (0 before one).
    virtual void SetReceiveBufferSize(int bytes) = 0;
    virtual int ReceiveBufferSize() const = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    virtual int LocalPort() const = 0;

    // Joins a multicast group on an interface (empty: the default one); loopback decides
    // whether this host's own datagrams to the group come back.
    virtual bool JoinMulticast(const std::string& group, const std::string& interfaceAddress,
                               bool loopback, std::string& error) = 0;
    // The destination of Send; false with the reason for an address that is not one.
    virtual bool SetRemote(const std::string& host, int port, std::string& error) = 0;
    // One datagram; Sent is n when it went, else 0 with the errno (too large, unreachable).
    virtual TSendResult Send(const void* data, int32_t n) = 0;

    std::function<void(const uint8_t* data, int32_t n, const std::string& sourceHost, int sourcePort)>
        OnDataIn;
    std::function<void(int code, const std::string& description)> OnError;
};

// Makes the sockets of the running program.
class SocketFactory {
public:
    virtual ~SocketFactory() = default;
    virtual std::unique_ptr<TcpListener> CreateTcpListener() = 0;
    virtual std::unique_ptr<TcpClient> CreateTcpClient() = 0;
    virtual std::unique_ptr<UdpSocket> CreateUdpSocket() = 0;
};

namespace detail {
inline SocketFactory*& SocketFactorySlot()
{
    static SocketFactory* factory = nullptr;
    return factory;
}
inline SocketFactory& InstalledSocketFactory()
{
    SocketFactory* f = SocketFactorySlot();
    if (!f)
        throw std::logic_error("no socket factory installed");
    return *f;
}
} // namespace detail

// Installs the factory (the caller keeps it alive); nullptr removes it.
inline void SetSocketFactory(SocketFactory* factory) { detail::SocketFactorySlot() = factory; }

inline std::unique_ptr<TcpListener> CreateTcpListener()
{
    return detail::InstalledSocketFactory().CreateTcpListener();
}
inline std::unique_ptr<TcpClient> CreateTcpClient()
{
    return detail::InstalledSocketFactory().CreateTcpClient();
}
inline std::unique_ptr<UdpSocket> CreateUdpSocket()
{
    return detail::InstalledSocketFactory().CreateUdpSocket();
}
