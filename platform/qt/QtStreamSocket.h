// QtStreamSocket: one connected TCP socket in the loop's epoll set. It reads what arrives
// (cut at the end of line when one is set), sends without buffering and reports once
// when the socket takes bytes again. The listener's connections and the client use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/LineSplitter.h"
#include "platform/Sockets.h"
#include "platform/qt/QtEpollSet.h"

class QtStreamSocket {
public:
    QtStreamSocket();
    ~QtStreamSocket() { Close(); }
    QtStreamSocket(const QtStreamSocket&) = delete;
    QtStreamSocket& operator=(const QtStreamSocket&) = delete;

    // Takes over a connected socket and starts reading; a ready-to-send report follows.
    // sendQueue: the kernel's fixed send queue, 0 when the kernel sizes it. False (the
    // socket closed, errno set) when the loop cannot watch it.
    bool Attach(int fd, int sendQueue);
    // Closes the socket without an event; a no-op when closed.
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }

    // An empty end of line passes every receive through as it came.
    void SetEndOfLine(std::string_view eol);
    const std::string& EndOfLine() const { return FLines.EndOfLine(); }
    void SetMaxLineLength(int n) { FLines.SetMaxLineLength(n); }

    TSendResult Send(const void* data, int32_t n);
    // Two pieces with one sendmsg when they fit one offer, else as two sends.
    TSendResult Send(const void* first, int32_t firstSize, const void* second, int32_t secondSize);
    // One OnWritable report as soon as the socket takes bytes.
    void WatchWritable();

    std::function<void(const uint8_t* data, int32_t n, bool endOfLine)> OnData;
    // The peer closed (status 0) or the socket failed (errno); the socket is closed by then.
    std::function<void(int status, const std::string& description)> OnClosed;
    std::function<void()> OnWritable;

private:
    void ReadReady();
    void WriteReady();
    // Delivers one receive; false when a callback closed or replaced the socket.
    bool Deliver(const uint8_t* data, int32_t n, uint64_t generation);
    void Fail(int status, const std::string& description);

    int FFd = -1;
    // A send offers a fixed small queue at most this much per call: Linux refuses a much
    // larger offer whole when the queue is partly full, though a smaller one would fit.
    int32_t FSendPiece = 0;
    // Counts attaches and closes, so a read knows when a callback replaced its socket.
    uint64_t FGeneration = 0;
    // Reading while open; writing only while a ready-to-send report is due.
    QtEpollWatch FWatch;
    LineSplitter FLines;
};
