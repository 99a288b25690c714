// Scripted fakes of the socket interfaces for the tests of the logic: the test plays the
// peers and the kernel (how many bytes a send may take), and reads what went out.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sockets.h"

// How much a fake socket's kernel takes: unlimited unless the test sets room; a send with
// no room left would block.
class FakeSendRoom {
public:
    static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

    TSendResult Take(const void* data, int32_t n)
    {
        TSendResult r;
        if (FailWith != 0) {
            r.Error = FailWith;
            return r;
        }
        if (n <= 0)
            return r;
        if (Room == 0) {
            r.Error = EWOULDBLOCK;
            return r;
        }
        r.Sent = static_cast<int32_t>(Room < n ? Room : n);
        if (Room != kUnlimited)
            Room -= r.Sent;
        Wire.append(static_cast<const char*>(data), static_cast<size_t>(r.Sent));
        ++Calls;
        return r;
    }

    int64_t Room = kUnlimited;
    int FailWith = 0;     // errno every send fails with (0: none)
    std::string Wire;     // every byte the kernel took, in order
    int Calls = 0;        // sends that took bytes
};

class FakeTcpListener final : public TcpListener {
public:
    struct Connection {
        bool Open = false;
        std::string Host;
        int Port = 0;
        std::string Eol;
        FakeSendRoom Kernel;
    };

    void SetMaxConnections(int n) override
    {
        Max = n;
        if (static_cast<int>(Slots.size()) < n)
            Slots.resize(static_cast<size_t>(n));
    }
    int MaxConnections() const override { return Max; }
    void SetKeepAlive(bool on) override { KeepAlive = on; }
    void SetBufferSizes(int in, int out) override
    {
        InBuffer = in;
        OutBuffer = out;
    }
    void SetMaxLineLength(int n) override { MaxLine = n; }
    void SetLocalPort(int port) override { Port = port; }
    int LocalPort() const override { return Port; }
    bool SetListening(bool on, std::string& error) override
    {
        if (on && !ListenError.empty()) {
            error = ListenError;
            return false;
        }
        IsListening = on;
        return true;
    }
    bool Listening() const override { return IsListening; }

    bool Connected(int id) const override { return Find(id) != nullptr; }
    void Disconnect(int id) override
    {
        if (Connection* c = Find(id)) {
            c->Open = false;
            ++Disconnects;
            if (OnDisconnected)
                OnDisconnected(id, 0, "Connection closed");
        }
    }
    std::string RemoteHost(int id) const override { return Find(id) ? Find(id)->Host : ""; }
    int RemotePort(int id) const override { return Find(id) ? Find(id)->Port : 0; }
    void SetEndOfLine(int id, std::string_view eol) override
    {
        if (Connection* c = Find(id))
            c->Eol.assign(eol.data(), eol.size());
    }
    std::string EndOfLine(int id) const override { return Find(id) ? Find(id)->Eol : ""; }
    TSendResult Send(int id, const void* data, int32_t n) override
    {
        Connection* c = Find(id);
        if (!c) {
            TSendResult r;
            r.Error = ENOTCONN;
            return r;
        }
        return c->Kernel.Take(data, n);
    }

    // The script.

    // A peer connects: the request, then the lowest free number. Returns it, 0 when refused.
    int PeerConnects(const std::string& host, int port = 40000)
    {
        bool accept = true;
        if (OnConnectionRequest)
            OnConnectionRequest(host, port, accept);
        int id = 0;
        for (int i = 1; accept && i <= Max; ++i) {
            if (!Slots[static_cast<size_t>(i - 1)].Open) {
                id = i;
                break;
            }
        }
        if (id == 0)
            return 0;
        Connection& c = Slots[static_cast<size_t>(id - 1)];
        c = Connection{};
        c.Open = true;
        c.Host = host;
        c.Port = port;
        if (OnConnected)
            OnConnected(id, 0, "OK");
        return id;
    }
    void PeerSends(int id, std::string_view bytes, bool endOfLine = false)
    {
        if (Find(id) && OnDataIn)
            OnDataIn(id, reinterpret_cast<const uint8_t*>(bytes.data()),
                     static_cast<int32_t>(bytes.size()), endOfLine);
    }
    void PeerCloses(int id, int status = 0)
    {
        if (Connection* c = Find(id)) {
            c->Open = false;
            if (OnDisconnected)
                OnDisconnected(id, status, status ? SocketErrorText(status) : "Connection closed by peer");
        }
    }
    void ReportReady(int id)
    {
        if (Find(id) && OnReadyToSend)
            OnReadyToSend(id);
    }
    Connection& At(int id) { return Slots[static_cast<size_t>(id - 1)]; }

    std::vector<Connection> Slots = std::vector<Connection>(250);
    int Max = 250;
    bool KeepAlive = false;
    int InBuffer = 0, OutBuffer = 0, MaxLine = 65536, Port = 0;
    bool IsListening = false;
    std::string ListenError; // set: listening fails with it
    int Disconnects = 0;     // local disconnects

private:
    Connection* Find(int id) const
    {
        if (id < 1 || id > static_cast<int>(Slots.size()))
            return nullptr;
        auto* c = const_cast<Connection*>(&Slots[static_cast<size_t>(id - 1)]);
        return c->Open ? c : nullptr;
    }
};

class FakeTcpClient final : public TcpClient {
public:
    void SetEndOfLine(std::string_view eol) override { Eol.assign(eol.data(), eol.size()); }
    void SetMaxLineLength(int n) override { MaxLine = n; }
    void SetBufferSizes(int in, int out) override
    {
        InBuffer = in;
        OutBuffer = out;
    }
    bool Connect(const std::string& host, int port, std::string& error) override
    {
        Disconnect();
        if (!ConnectError.empty()) {
            error = ConnectError;
            return false;
        }
        Attempts.push_back(host + ":" + std::to_string(port));
        Connecting = true;
        return true;
    }
    void Disconnect() override
    {
        Connecting = false;
        if (!IsConnected)
            return;
        IsConnected = false;
        if (OnDisconnected)
            OnDisconnected(0, "Connection closed");
    }
    bool Connected() const override { return IsConnected; }
    TSendResult Send(const void* data, int32_t n) override
    {
        if (!IsConnected) {
            TSendResult r;
            r.Error = ENOTCONN;
            return r;
        }
        return Kernel.Take(data, n);
    }

    // The script: the attempt's result, the peer's bytes and close, ready-to-send.
    void Accept()
    {
        Connecting = false;
        IsConnected = true;
        if (OnConnected)
            OnConnected(0, "OK");
    }
    void Refuse(int status = ECONNREFUSED)
    {
        Connecting = false;
        if (OnConnected)
            OnConnected(status, SocketErrorText(status));
    }
    void PeerSends(std::string_view bytes, bool endOfLine = false)
    {
        if (IsConnected && OnDataIn)
            OnDataIn(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                     endOfLine);
    }
    void PeerCloses(int status = 0)
    {
        if (!IsConnected)
            return;
        IsConnected = false;
        if (OnDisconnected)
            OnDisconnected(status, status ? SocketErrorText(status) : "Connection closed by peer");
    }
    void ReportReady()
    {
        if (IsConnected && OnReadyToSend)
            OnReadyToSend();
    }

    std::string Eol;
    int MaxLine = 0, InBuffer = 0, OutBuffer = 0;
    std::string ConnectError; // set: Connect fails at once with it
    std::vector<std::string> Attempts; // "host:port" of each started attempt
    bool Connecting = false;
    bool IsConnected = false;
    FakeSendRoom Kernel;
};

class FakeUdpSocket final : public UdpSocket {
public:
    bool Open(const std::string& localAddress, int localPort, bool shareLocalPort,
              std::string& error) override
    {
        if (!OpenError.empty()) {
            error = OpenError;
            return false;
        }
        LocalAddress = localAddress;
        Port = localPort;
        Shared = shareLocalPort;
        IsActive = true;
        GrantedReceiveBuffer = std::min(AskedReceiveBuffer > 0 ? AskedReceiveBuffer : 212992, MaxReceiveBuffer);
        return true;
    }
    void SetReceiveBufferSize(int bytes) override { AskedReceiveBuffer = bytes; }
    int ReceiveBufferSize() const override { return GrantedReceiveBuffer; }
    void Close() override { IsActive = false; }
    bool Active() const override { return IsActive; }
    int LocalPort() const override { return Port; }
    bool JoinMulticast(const std::string& group, const std::string& interfaceAddress, bool loopback,
                       std::string& error) override
    {
        if (!Valid(group)) {
            error = "Invalid address " + group;
            return false;
        }
        Group = group;
        Interface = interfaceAddress;
        Loopback = loopback;
        return true;
    }
    bool SetRemote(const std::string& host, int port, std::string& error) override
    {
        if (host.empty() || !Valid(host)) {
            error = "Invalid address " + host;
            return false;
        }
        RemoteHost = host;
        RemotePort = port;
        return true;
    }
    TSendResult Send(const void* data, int32_t n) override
    {
        TSendResult r;
        if (!IsActive || RemoteHost.empty())
            r.Error = IsActive ? EDESTADDRREQ : EBADF;
        else if (n > kMaxDatagram)
            r.Error = EMSGSIZE;
        else if (FailWith != 0)
            r.Error = FailWith;
        else {
            r.Sent = n;
            Sent.emplace_back(static_cast<const char*>(data), static_cast<size_t>(n));
        }
        return r;
    }

    // The script: a datagram arrives.
    void Arrive(std::string_view bytes, const std::string& host, int port)
    {
        if (IsActive && OnDataIn)
            OnDataIn(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), host,
                     port);
    }

    static constexpr int32_t kMaxDatagram = 65'507;
    static bool Valid(const std::string& host)
    {
        in_addr a{};
        return inet_pton(AF_INET, host.c_str(), &a) == 1;
    }

    std::string OpenError; // set: Open fails with it
    int FailWith = 0;      // errno every send fails with (0: none)
    bool IsActive = false;
    std::string LocalAddress;
    int Port = 0;
    bool Shared = false;
    // The receive buffer asked for, and the system's cap the fake grants up to.
    int AskedReceiveBuffer = 0;
    int MaxReceiveBuffer = 425984;
    int GrantedReceiveBuffer = 0;
    std::string Group, Interface;
    bool Loopback = false;
    std::string RemoteHost;
    int RemotePort = 0;
    std::vector<std::string> Sent;
};

// Makes fakes and keeps a pointer to each, in order of creation, for the test to script.
class FakeSocketFactory final : public SocketFactory {
public:
    std::unique_ptr<TcpListener> CreateTcpListener() override
    {
        auto s = std::make_unique<FakeTcpListener>();
        s->ListenError = ListenError;
        Listeners.push_back(s.get());
        return s;
    }
    std::unique_ptr<TcpClient> CreateTcpClient() override
    {
        auto s = std::make_unique<FakeTcpClient>();
        Clients.push_back(s.get());
        return s;
    }
    std::unique_ptr<UdpSocket> CreateUdpSocket() override
    {
        auto s = std::make_unique<FakeUdpSocket>();
        Udp.push_back(s.get());
        return s;
    }

    std::vector<FakeTcpListener*> Listeners;
    // Every listener made from now on fails to listen with it (a port in use).
    std::string ListenError;
    std::vector<FakeTcpClient*> Clients;
    std::vector<FakeUdpSocket*> Udp;
};

// Installs a fake factory for the lifetime of a test.
class ScopedFakeSockets {
public:
    ScopedFakeSockets() { SetSocketFactory(&Factory); }
    ~ScopedFakeSockets() { SetSocketFactory(nullptr); }
    ScopedFakeSockets(const ScopedFakeSockets&) = delete;
    ScopedFakeSockets& operator=(const ScopedFakeSockets&) = delete;
    FakeSocketFactory Factory;
};
