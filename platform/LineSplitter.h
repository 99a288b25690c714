// LineSplitter: cuts a received byte stream at an end-of-line marker for the socket
// implementations. A line comes out without its marker; a line that grows past the
// longest line comes out in pieces of that length, flagged as not ended. Without a marker
// the bytes pass on as they come, in pieces of the longest line at most. Memory stays
// bounded by the longest line plus one receive, whatever the peer sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class LineSplitter {
public:
    void SetEndOfLine(std::string_view eol)
    {
        FEol.assign(eol.data(), eol.size());
    }
    const std::string& EndOfLine() const { return FEol; }
    void SetMaxLineLength(int32_t n) { FMaxLine = n > 0 ? n : 1; }
    int32_t MaxLineLength() const { return FMaxLine; }
    // Forgets a partial line (a new connection).
    void Clear()
    {
        FPending.clear();
        FRead = 0;
    }

    // Queues received bytes; take the pieces with Next before the next Append.
    void Append(const uint8_t* data, int32_t n)
    {
        if (FRead > 0) {
            FPending.erase(0, FRead);
            FRead = 0;
        }
        FPending.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }

    // The next complete piece, valid until the next Append; false when none is due yet.
    bool Next(const uint8_t*& data, int32_t& n, bool& endOfLine)
    {
        const size_t available = FPending.size() - FRead;
        if (available == 0)
            return false;
        const char* begin = FPending.data() + FRead;
        const size_t maxLine = static_cast<size_t>(FMaxLine);
        if (FEol.empty()) {
            // An empty marker would be found everywhere and never move the read on.
            const size_t length = available < maxLine ? available : maxLine;
            Emit(begin, length, false, data, n, endOfLine);
            FRead += length;
            return true;
        }
        const size_t at = std::string_view(begin, available).find(FEol);
        if (at != std::string_view::npos && at <= maxLine) {
            Emit(begin, at, true, data, n, endOfLine);
            FRead += at + FEol.size();
            return true;
        }
        // A piece of an overlong line is cut only where no marker can start inside it.
        if (available >= maxLine + FEol.size() - 1) {
            Emit(begin, maxLine, false, data, n, endOfLine);
            FRead += maxLine;
            return true;
        }
        return false;
    }

    size_t Pending() const { return FPending.size() - FRead; }

private:
    static void Emit(const char* p, size_t len, bool eol, const uint8_t*& data, int32_t& n,
                     bool& endOfLine)
    {
        data = reinterpret_cast<const uint8_t*>(p);
        n = static_cast<int32_t>(len);
        endOfLine = eol;
    }

    std::string FEol;
    int32_t FMaxLine = 65536;
    std::string FPending;
    size_t FRead = 0;
};
