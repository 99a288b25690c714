// Raw dump chunks: the 16-byte header put before every recorded block, the decoder that
// cuts chunks back out of a recorded stream, and the decoders' statistics record.
//
//   'B' 'B' 'S' 'W'  time:double  '('  length:uint16  ')'   then length bytes of data
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/KxSockbuf.h"
#include "platform/Clock.h"

#pragma pack(push, 1)
struct TDumpChunkHeader {
    char Magic[4];
    TDateTime Time;      // receive time; above 0 in a valid header
    char OpenMark;       // '('
    uint16_t DataLength; // 1..65,535, little-endian
    char CloseMark;      // ')'
};

// Statistics of a feed decoder, shown on its panels.
struct TFeedStats {
    int32_t PacketNo;    // deliveries handed in
    int32_t BytesRecd;   // bytes handed in
    int32_t RejectBytes; // bytes dropped by the framing rules
    int32_t MsgNo;       // messages dispatched
    int32_t PCount;      // rounds of the packet loop
    TDateTime DataTime;  // receive time of the last delivery
    int32_t DataSize;    // length of the last delivery
    int32_t MsgName;     // the last transaction code
};
#pragma pack(pop)
static_assert(sizeof(TDumpChunkHeader) == 16);
static_assert(sizeof(TFeedStats) == 36);

inline constexpr int32_t kDumpChunkHeaderSize = sizeof(TDumpChunkHeader);
inline constexpr int32_t kMaxDumpChunkData = 65'535;

// Magic, time 0, '(', length 0, ')'.
void InitDumpChunkHeader(TDumpChunkHeader& header);
// Magic, both marks, a length above 0 and a time above 0.
bool IsValidDumpChunkHeader(const TDumpChunkHeader& header);

void ClearFeedStats(TFeedStats& stats);

class TDumpDecoder {
public:
    // The data is valid during the call only.
    using TChunkEvent = std::function<void(const std::string& sourceName, int32_t sourceId,
                                           TDateTime time, const uint8_t* data, int32_t length)>;

    explicit TDumpDecoder(int32_t queueSize = TBuffer::kDefaultCapacity) : Queue(queueSize) {}
    virtual ~TDumpDecoder() = default;
    TDumpDecoder(const TDumpDecoder&) = delete;
    TDumpDecoder& operator=(const TDumpDecoder&) = delete;

    // Delivers every complete chunk; returns the bytes still queued (an unfinished chunk,
    // or less than a header).
    int32_t Feed(const void* data, int32_t n);

    TBuffer Queue;
    int64_t TotalBytes = 0;
    int32_t Feeds = 0;
    std::string SourceName = "Src";
    int32_t SourceId = 1;
    TChunkEvent OnChunk;
    // Time of the last valid header.
    TDateTime LastTime = 0;
    // Bytes skipped while looking for a valid header.
    int64_t SkippedBytes = 0;
};
