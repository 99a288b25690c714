/*
 * Cuts a recorded byte stream back into chunks. Feed appends each delivery to Queue, then
 * repeatedly copies a 16-byte header from the front of the queued bytes. Bytes that do not start a
 * valid header are skipped. Each complete chunk's data goes to OnChunk and is then removed. An
 * unfinished chunk stays queued for the next Feed, and the counters record deliveries, bytes and
 * skips.
 */
#include "foundation/KxUtilsDump.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'B', 'B', 'S', 'W'};

} // namespace

void InitDumpChunkHeader(TDumpChunkHeader& header)
{
    std::memcpy(header.Magic, kMagic, sizeof kMagic);
    header.Time = 0;
    header.OpenMark = '(';
    header.DataLength = 0;
    header.CloseMark = ')';
}

bool IsValidDumpChunkHeader(const TDumpChunkHeader& header)
{
    // Copied out, since Time is unaligned inside the packed header. A NaN time also fails the
    // test.
    const TDateTime time = header.Time;
    return std::memcmp(header.Magic, kMagic, sizeof kMagic) == 0 && header.OpenMark == '(' &&
           header.CloseMark == ')' && header.DataLength > 0 && time > 0;
}

void ClearFeedStats(TFeedStats& stats) { std::memset(&stats, 0, sizeof stats); }

int32_t TDumpDecoder::Feed(const void* data, int32_t n)
{
    ++Feeds;
    if (n > 0)
        TotalBytes += n;
    Queue.Write(data, n);

    int32_t queued = 0;
    const uint8_t* p = Queue.PeekPointer(queued);
    while (queued >= kDumpChunkHeaderSize) {
        TDumpChunkHeader header;
        std::memcpy(&header, p, sizeof header);
        if (!IsValidDumpChunkHeader(header)) {
            // Skip to the next possible start; what a byte-by-byte search would also
            // skip, but never into the last header's worth of bytes.
            const void* next = std::memchr(p + 1, kMagic[0], static_cast<size_t>(queued - 1));
            int32_t skip = next ? static_cast<int32_t>(static_cast<const uint8_t*>(next) - p)
                                : queued;
            // With 20 bytes queued and no 'B' after the first, skip is 20 and is cut to 5, keeping
            // the last 15 bytes; they may be the start of a header that the next Feed completes,
            // and the loop then stops with 15 < 16.
            if (skip > queued - kDumpChunkHeaderSize + 1)
                skip = queued - kDumpChunkHeaderSize + 1;
            Queue.Remove(skip);
            SkippedBytes += skip;
            p = Queue.PeekPointer(queued);
            continue;
        }
        LastTime = header.Time;
        const int32_t length = header.DataLength;
        // LastTime is set even when the chunk's data has not all arrived; the whole chunk then
        // waits in the queue.
        if (queued < kDumpChunkHeaderSize + length)
            break;
        if (OnChunk)
            OnChunk(SourceName, SourceId, header.Time, p + kDumpChunkHeaderSize, length);
        Queue.Remove(kDumpChunkHeaderSize + length);
        p = Queue.PeekPointer(queued);
    }
    Queue.Compact();
    return Queue.DataLength();
}
