#include "platform/qt/QtStreamSocket.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr size_t kReceiveSize = 65536;
// Receives per readiness report, so one busy peer cannot hold the loop.
constexpr int kReceivesPerReport = 4;

// One receive area for the thread; a read nested in a callback's own loop takes a fresh one.
struct ReceiveArea {
    ReceiveArea()
    {
        static std::vector<uint8_t> shared(kReceiveSize);
        static int depth = 0;
        Depth = &depth;
        if (depth++ == 0) {
            Data = shared.data();
        } else {
            Own.resize(kReceiveSize);
            Data = Own.data();
        }
    }
    ~ReceiveArea() { --*Depth; }
    uint8_t* Data;
    int* Depth;
    std::vector<uint8_t> Own;
};

} // namespace

QtStreamSocket::QtStreamSocket()
{
    FWatch.OnRead = [this] { ReadReady(); };
    FWatch.OnWrite = [this] { WriteReady(); };
}

bool QtStreamSocket::Attach(int fd, int sendQueue)
{
    Close();
    FFd = fd;
    FSendPiece = sendQueue / 2;
    ++FGeneration;
    // Writing is watched once from the start: the first ready-to-send report.
    if (FWatch.Start(fd, true, true))
        return true;
    const int error = errno;
    Close();
    errno = error;
    return false;
}

void QtStreamSocket::Close()
{
    if (FFd < 0)
        return;
    // Out of the set before the descriptor goes, so no event names a number the kernel reuses.
    FWatch.Stop();
    ::close(FFd);
    FFd = -1;
    ++FGeneration;
    FLines.Clear();
}

void QtStreamSocket::SetEndOfLine(std::string_view eol)
{
    FLines.SetEndOfLine(eol);
    FLines.Clear();
}

TSendResult QtStreamSocket::Send(const void* data, int32_t n)
{
    TSendResult result;
    if (FFd < 0) {
        result.Error = ENOTCONN;
        return result;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (result.Sent < n) {
        const int32_t left = n - result.Sent;
        const int32_t offer = FSendPiece > 0 && left > FSendPiece ? FSendPiece : left;
        const ssize_t sent = ::send(FFd, bytes + result.Sent, static_cast<size_t>(offer), MSG_NOSIGNAL);
        if (sent < 0) {
            // After some bytes went, a full queue is a short send; before, it is the error.
            if (result.Sent == 0)
                result.Error = errno;
            break;
        }
        result.Sent += static_cast<int32_t>(sent);
        if (sent < offer)
            break;
    }
    if (result.Sent < n && (result.Sent > 0 || result.WouldBlock()))
        WatchWritable();
    return result;
}

TSendResult QtStreamSocket::Send(const void* first, int32_t firstSize, const void* second, int32_t secondSize)
{
    const int32_t n = firstSize + secondSize;
    if (FFd < 0 || secondSize <= 0 || (FSendPiece > 0 && n > FSendPiece))
        return SendOneAfterTheOther([this](const void* d, int32_t size) { return Send(d, size); }, first, firstSize,
                                    second, secondSize);
    iovec parts[2] = {{const_cast<void*>(first), static_cast<size_t>(firstSize)},
                      {const_cast<void*>(second), static_cast<size_t>(secondSize)}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    TSendResult result;
    ssize_t sent;
    do
        sent = ::sendmsg(FFd, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        result.Error = errno;
    else
        result.Sent = static_cast<int32_t>(sent);
    if (result.Sent < n && (result.Sent > 0 || result.WouldBlock()))
        WatchWritable();
    return result;
}

void QtStreamSocket::WatchWritable() { FWatch.SetWrite(true); }

void QtStreamSocket::WriteReady()
{
    FWatch.SetWrite(false);
    if (OnWritable)
        OnWritable();
}

void QtStreamSocket::Fail(int status, const std::string& description)
{
    Close();
    if (OnClosed)
        OnClosed(status, description);
}

bool QtStreamSocket::Deliver(const uint8_t* data, int32_t n, uint64_t generation)
{
    if (!OnData)
        return true;
    if (FLines.EndOfLine().empty()) {
        OnData(data, n, false);
        return FGeneration == generation;
    }
    FLines.Append(data, n);
    const uint8_t* piece;
    int32_t length;
    bool endOfLine;
    while (FGeneration == generation && FLines.Next(piece, length, endOfLine))
        OnData(piece, length, endOfLine);
    return FGeneration == generation;
}

void QtStreamSocket::ReadReady()
{
    const int fd = FFd;
    const uint64_t generation = FGeneration;
    ReceiveArea area;
    for (int i = 0; i < kReceivesPerReport; ++i) {
        const ssize_t got = ::recv(fd, area.Data, kReceiveSize, 0);
        if (got > 0) {
            if (!Deliver(area.Data, static_cast<int32_t>(got), generation))
                return;
            if (static_cast<size_t>(got) < kReceiveSize)
                break;
            continue;
        }
        if (got == 0) {
            Fail(0, "Connection closed by peer");
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            Fail(error, SocketErrorText(error));
            return;
        }
        break;
    }
}
