// TProcessorPacket: cuts message packets out of a connection's byte stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/KxClassProcessor.h"
#include "foundation/KxMsgPacket.h"

class TProcessorPacket : public TProcessor {
public:
    using THeaderEvent = std::function<void(TMsgPacketState& state)>;
    using TPacketEvent = std::function<void(int32_t connectionId, const std::string& name, char flag,
                                            int32_t bodySize, int32_t value, TMemoryStream& payload)>;
    using TPacketStateEvent = std::function<void(TMsgPacketState& state, TMemoryStream& payload)>;

    // Decompressed bodies may grow to this many times their packed size (at least kMinUnpackArea).
    static constexpr int32_t kUnpackFactor = 50;
    static constexpr int32_t kMinUnpackArea = 2048;
    // The area an 'L' body of that many bytes unpacks into; a body that needs more is damaged.
    static size_t UnpackArea(size_t packedSize)
    {
        return std::max<size_t>(packedSize * kUnpackFactor, kMinUnpackArea);
    }
    // Raw bodies from this size on are packed when the recompress option is on.
    static constexpr int32_t kRecompressMinimum = 256;

    TProcessorPacket() = default;
    ~TProcessorPacket() override;

    // Ids 1, options off, error count 0; after TProcessor::Init.
    void Init();
    void Reset() override;

    // Queues the bytes and delivers every complete, well-framed packet before returning.
    void Feed(const void* data, int32_t n);

    void FreePayload();

    TMsgPacketState State;
    uint32_t Id = 1;
    int32_t ConnectionId = 1;
    bool Decompress = false;
    bool Recompress = false;
    uint8_t Option3 = 0;
    bool Stop = false;
    int32_t ErrorCount = 0;

    THeaderEvent OnHeader;
    TPacketEvent OnPacket;
    TPacketStateEvent OnPacketState;

private:
    // Accepts a header at the front of the queue; false when more bytes are needed first.
    bool HeaderStep(int32_t& need);
    // Takes the body and trailer of the accepted packet and dispatches a well-framed one.
    void BodyStep();
    void Dispatch();
    void SkipFramingError();

    TMemoryStream FWork; // decompressed or recompressed body, reused
    bool FSkipped = false; // bytes were skipped in this feed
};
