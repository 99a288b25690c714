// TProcessorPacket: cuts message packets out of a connection's byte stream. The server's
// client connections and the client-side handler of a link to another server share it; the
// few rules in which their cutters differ are its options (TPacketRules).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/KxClassProcessor.h"
#include "foundation/KxMsgPacket.h"

// Where the cutters of the two ends of a link differ.
struct TPacketRules {
    // The largest body accepted: the server's parser takes kMaxMsgBody, the client-side
    // handler one byte more.
    int32_t MaxBody = kMaxMsgBody;
    // With decompression on, a 'C' body is passed on undecoded and marked; without this
    // rule 'C' is a flag like any other.
    bool MarkedPassedOn = true;
    // A body that fails to unpack is dropped and counted instead of delivered empty, so a
    // receiver never takes an empty body (and its value) for data.
    bool DropUndecodable = false;
};

// Why a well-framed or accepted packet was not delivered.
enum class TPacketDrop { Trailer, Unpack };

class TProcessorPacket : public TProcessor {
public:
    using THeaderEvent = std::function<void(TMsgPacketState& state)>;
    using TPacketEvent = std::function<void(int32_t connectionId, const std::string& name, char flag,
                                            int32_t bodySize, int32_t value, TMemoryStream& payload)>;
    using TPacketStateEvent = std::function<void(TMsgPacketState& state, TMemoryStream& payload)>;
    // The packet as it stood when dropped. code: for Unpack liblzo2's result code; for
    // Trailer the two trailer bytes read, the end-of-body byte low and the end byte above it.
    using TDropEvent = std::function<void(TPacketDrop why, const TMsgPacketState& state, int code)>;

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
    void Feed(const void* data, int32_t n)
    {
        Append(data, n);
        Cut();
    }
    // Delivers every complete, well-framed packet queued. A call from inside a delivery
    // returns at once: the running cut goes on with whatever was queued meanwhile.
    void Cut();

    void FreePayload();

    TMsgPacketState State;
    uint32_t Id = 1;
    int32_t ConnectionId = 1;
    bool Decompress = false;
    bool Recompress = false;
    uint8_t Option3 = 0;
    bool Stop = false;
    int32_t ErrorCount = 0;
    // Packets dropped for a bad trailer or a body that did not unpack (when dropped).
    int32_t DroppedCount = 0;
    TPacketRules Rules;

    THeaderEvent OnHeader;
    TPacketEvent OnPacket;
    TPacketStateEvent OnPacketState;
    TDropEvent OnDropped;

private:
    // Accepts a header at the front of the queue; false when more bytes are needed first.
    bool HeaderStep(int32_t& need);
    // Takes the body and trailer of the accepted packet and dispatches a well-framed one.
    void BodyStep();
    void Dispatch();
    void Drop(TPacketDrop why, int code);
    void SkipFramingError();

    TMemoryStream FWork; // decompressed or recompressed body, reused
    bool FSkipped = false; // bytes were skipped in this cut
    bool FCutting = false;
};
