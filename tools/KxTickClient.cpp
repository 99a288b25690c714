#include "tools/KxTickClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/KxMemoryStream.h"
#include "foundation/KxMsgPacket.h"

namespace {

constexpr const char* kSeparator = "[-=**=-]";
constexpr int32_t kLongestPiece = 1 << 20;

} // namespace

TClientPacketReader::TClientPacketReader()
{
    FLines.SetEndOfLine(kSeparator);
    FLines.SetMaxLineLength(kLongestPiece);
    FParser.Init();
    FParser.Decompress = true;
    // The flag as sent; the parser reports 'R' for a body it unpacked.
    FParser.OnHeader = [this](TMsgPacketState& state) { FPacket.Flag = state.Flag; };
    FParser.OnPacket = [this](int32_t, const std::string& name, char, int32_t, int32_t value, TMemoryStream& body) {
        FPacket.Name = name;
        FPacket.Value = value;
        FPacket.Body.assign(body.Memory(), body.Memory() + body.Size());
        if (OnPacket)
            OnPacket(FPacket);
    };
}

void TClientPacketReader::Feed(const uint8_t* data, size_t size)
{
    FLines.Append(data, static_cast<int32_t>(size));
    const uint8_t* piece = nullptr;
    int32_t length = 0;
    bool ended = false;
    while (FLines.Next(piece, length, ended))
        FParser.Feed(piece, length);
}

void TClientPacketReader::Reset()
{
    FLines.Clear();
    FParser.Reset();
}

TTickClient::TTickClient() : FReceive(65536) {}

TTickClient::~TTickClient() { Close(); }

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds from now until then, at least 0 and at most cap.
int MsUntil(TClock::time_point then, int cap)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(then - TClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

// What is waited for at a time before the stop test is asked again.
constexpr int kWaitSliceMs = 100;

} // namespace

bool TTickClient::Stopped() const { return ShouldStop && ShouldStop(); }

bool TTickClient::TryConnect(const addrinfo& address, const std::string& localAddress,
                             std::chrono::steady_clock::time_point until, std::string& error)
{
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FFd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (ReceiveBuffer > 0)
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
    if (!localAddress.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1) {
            error = "not an address: " + localAddress;
            return false;
        }
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            error = std::strerror(errno);
            return false;
        }
    }
    if (::connect(FFd, address.ai_addr, address.ai_addrlen) == 0)
        return true;
    if (errno != EINPROGRESS) {
        error = std::strerror(errno);
        return false;
    }
    // A host that does not answer holds the try no longer than the time left, and a stop
    // ends it.
    for (;;) {
        pollfd w{FFd, POLLOUT, 0};
        const int ready = ::poll(&w, 1, MsUntil(until, kWaitSliceMs));
        if (ready > 0) {
            int status = 0;
            socklen_t size = sizeof status;
            if (::getsockopt(FFd, SOL_SOCKET, SO_ERROR, &status, &size) != 0)
                status = errno;
            if (status == 0)
                return true;
            error = std::strerror(status);
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            error = std::strerror(errno);
            return false;
        }
        if (Stopped() || TClock::now() >= until) {
            error = "no answer";
            return false;
        }
    }
}

bool TTickClient::Connect(const std::string& host, int port, int timeoutMs, std::string& error,
                          const std::string& localAddress)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* address = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &address); rc != 0) {
        error = gai_strerror(rc);
        return false;
    }
    const auto until = TClock::now() + std::chrono::milliseconds(timeoutMs);
    bool connected = false;
    while (!(connected = TryConnect(*address, localAddress, until, error))) {
        Close();
        if (Stopped() || TClock::now() >= until)
            break;
        // A pause before the next try; a signal cuts it short, and the stop test follows.
        ::poll(nullptr, 0, MsUntil(until, kWaitSliceMs));
        if (Stopped())
            break;
    }
    freeaddrinfo(address);
    if (!connected)
        return false;
    const int on = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Reader.Reset();
    return true;
}

int TTickClient::LocalPort() const
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (FFd < 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return 0;
    return ntohs(a.sin_port);
}

void TTickClient::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool TTickClient::Send(const std::string& name, const void* body, size_t size, int32_t value)
{
    if (FFd < 0)
        return false;
    TMsgPacket writer;
    TMemoryStream packet;
    if (!writer.WritePacket(kFlagRaw, name, body, static_cast<int32_t>(size), packet, value))
        return false;
    packet.SetPosition(packet.Size());
    packet.Write(kSeparator, std::strlen(kSeparator));
    const uint8_t* p = packet.Memory();
    size_t left = packet.Size();
    while (left > 0) {
        const ssize_t n = ::send(FFd, p, left, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd w{FFd, POLLOUT, 0};
            ::poll(&w, 1, 1000);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool TTickClient::SendText(const std::string& name, const std::string& text, int32_t value)
{
    return Send(name, text.data(), text.size(), value);
}

bool TTickClient::Subscribe(const std::string& topic, int32_t fromSeqNo)
{
    return SendText("protocol.subscribe.add.", topic, fromSeqNo);
}

bool TTickClient::SelectScrips(const std::vector<int32_t>& scrips, int32_t value)
{
    return Send("vovodero.select.list.", scrips.data(), scrips.size() * sizeof(int32_t), value);
}

bool TTickClient::RequestTrades(int32_t scrip, int32_t fromQty, bool withOI, int32_t value)
{
    uint8_t body[14] = {};
    std::memcpy(body, &scrip, 4);
    std::memcpy(body + 4, &fromQty, 4);
    return Send(withOI ? "ticks.req.scrip.tradesWithOI." : "ticks.req.scrip.trades.", body, sizeof body, value);
}

bool TTickClient::Poll(int timeoutMs)
{
    if (FFd < 0)
        return false;
    pollfd r{FFd, POLLIN, 0};
    if (::poll(&r, 1, timeoutMs) <= 0)
        return true;
    for (;;) {
        const ssize_t n = ::recv(FFd, FReceive.data(), FReceive.size(), 0);
        if (n == 0) {
            Close();
            return false;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            Close();
            return false;
        }
        BytesReceived += n;
        Reader.Feed(FReceive.data(), static_cast<size_t>(n));
    }
}
