#include "foundation/KxClassProcessorMsg.h"

#include <cstring>
#include <exception>

#include "foundation/KxUtilsLZO.h"

TProcessorPacket::~TProcessorPacket()
{
    FreePayload();
}

void TProcessorPacket::Init()
{
    TProcessor::Init();
    ResetMsgPacketState(State);
    Id = 1;
    ConnectionId = 1;
    Decompress = Recompress = Stop = false;
    ErrorCount = 0;
}

void TProcessorPacket::Reset()
{
    TProcessor::Reset();
    if (State.Payload)
        State.Payload->Clear();
}

void TProcessorPacket::FreePayload()
{
    State.Payload.reset();
}

void TProcessorPacket::SkipFramingError()
{
    // Counted like a skip of the processor, but the front of the queue is reclaimed once at
    // the end of the cut: compacting per skipped byte made garbage cost quadratic time.
    ++ErrorCount;
    AddWrapping(BytesSkipped, 1);
    FBuffer->Remove(1);
    FSkipped = true;
}

void TProcessorPacket::Cut()
{
    if (FCutting)
        return;
    // Cleared however the cut ends, a throwing callback included.
    struct TGuard {
        bool& On;
        ~TGuard() { On = false; }
    };
    FCutting = true;
    const TGuard guard{FCutting};
    int32_t need = kMsgPacketOverhead;
    while (!Stop) {
        const int32_t queued = FBuffer->DataLength();
        if (!InPacket) {
            if (queued < need || !HeaderStep(need))
                break;
        } else {
            if (queued < State.BytesAwaited)
                break;
            BodyStep();
        }
    }
    if (FSkipped) {
        FSkipped = false;
        if (FBuffer->WriteIndex > kSkipCompactAbove)
            FBuffer->Compact();
    }
}

// Looks for a header at the front of the queue. Returns false when more bytes are needed.
bool TProcessorPacket::HeaderStep(int32_t& need)
{
    while (!InPacket) {
        int32_t queued = 0;
        const uint8_t* p = FBuffer->PeekPointer(queued);
        if (queued < need)
            return false;
        const uint8_t kind = p[1];
        const int32_t nameLength = p[2];
        // An 'I' name is exactly an int32; any other length cannot be one.
        if (p[0] != '#' || !IsMsgKind(kind) || (kind == 'I' && nameLength != 4)) {
            SkipFramingError();
            continue;
        }
        need = nameLength + 8;
        if (queued < need)
            return false;

        ResetMsgPacketState(State);
        State.Id = Id;
        State.NameLength = static_cast<uint16_t>(nameLength);
        State.Kind = static_cast<char>(kind);
        const uint8_t* name = p + 3;
        switch (kind) {
        case 'I': {
            int32_t number;
            std::memcpy(&number, name, 4);
            State.NumericName = number;
            State.Name = std::to_string(number);
            break;
        }
        case 'S':
            std::memcpy(State.RawName, name, static_cast<size_t>(nameLength));
            State.Name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(nameLength));
            break;
        case 'Z':
            std::memcpy(State.RawName, name, static_cast<size_t>(nameLength));
            State.Name.resize(static_cast<size_t>(nameLength));
            for (int32_t i = 0; i < nameLength; ++i)
                State.Name[static_cast<size_t>(i)] = static_cast<char>(255 - name[i]);
            break;
        default: // 'N', 'T'
            std::memcpy(State.RawName, name, static_cast<size_t>(nameLength));
            State.Name = "NoId";
            break;
        }
        int32_t bodySize;
        std::memcpy(&bodySize, name + nameLength, 4);
        const uint8_t flag = name[nameLength + 4];
        // Header and name are consumed either way.
        FBuffer->Remove(3 + nameLength);
        if (bodySize < 0 || bodySize > Rules.MaxBody) {
            SkipFramingError();
            need = kMsgPacketOverhead;
            continue;
        }
        FBuffer->Remove(5);
        State.BodySize = bodySize;
        State.Flag = flag == 0 ? kFlagRaw : static_cast<char>(flag);
        State.BytesAwaited = bodySize + 6;
        InPacket = true;
        ++PacketsAccepted;
        need = kMsgPacketOverhead;
        if (OnHeader)
            OnHeader(State);
    }
    return true;
}

void TProcessorPacket::BodyStep()
{
    TMemoryStream& payload = *State.Payload;
    if (State.BodySize > 0) {
        payload.SetSize(static_cast<size_t>(State.BodySize));
        FBuffer->Read(payload.Memory(), State.BodySize);
    }
    uint8_t trailer[6];
    FBuffer->Read(trailer, 6);
    std::memcpy(&State.Value, trailer + 1, 4);
    InPacket = false;
    if (trailer[0] == '$' && trailer[5] == '@')
        Dispatch();
    else
        Drop(TPacketDrop::Trailer, trailer[0] | trailer[5] << 8);
    payload.Clear();
    // The queue's own read rule reclaims the front; compacting after every packet would
    // move the rest of a large delivery once per packet.
}

void TProcessorPacket::Drop(TPacketDrop why, int code)
{
    ++DroppedCount;
    if (OnDropped)
        OnDropped(why, State, code);
}

void TProcessorPacket::Dispatch()
{
    TMemoryStream* body = State.Payload.get();
    body->SetPosition(0);
    try {
        if (Decompress && Rules.MarkedPassedOn && State.Flag == kFlagMarked) {
            State.Mark = 1;
            State.Flag = kFlagRaw;
        } else if (Decompress && State.Flag == kFlagLzo) {
            int code = 0;
            if (LzoUnpack1X(body->Memory(), body->Size(), UnpackArea(body->Size()), FWork, &code)) {
                body = &FWork;
                State.BodySize = static_cast<int32_t>(FWork.Size());
            } else if (Rules.DropUndecodable) {
                ++ErrorCount;
                Drop(TPacketDrop::Unpack, code);
                FWork.Clear();
                return;
            } else {
                // Damaged, or larger than its area: delivered empty and marked.
                ++ErrorCount;
                State.Mark = 1;
                State.BodySize = 0;
                body->Clear();
            }
            State.Flag = kFlagRaw;
        }
        if (Recompress && State.Kind != 'I' && State.Flag == kFlagRaw &&
            State.BodySize >= kRecompressMinimum) {
            TMemoryStream& packed = body == &FWork ? *State.Payload : FWork;
            if (LzoPack1X(body->Memory(), body->Size(), packed) == 0 && packed.Size() < body->Size()) {
                body = &packed;
                State.Flag = kFlagLzo;
                State.BodySize = static_cast<int32_t>(packed.Size());
            }
        }
        body->SetPosition(0);
        if (OnPacketState)
            OnPacketState(State, *body);
        body->SetPosition(0);
        if (OnPacket)
            OnPacket(ConnectionId, State.Name, State.Flag, State.BodySize, State.Value, *body);
    } catch (const std::exception&) {
        // A failing receiver loses this packet only; parsing goes on.
    }
    FWork.Clear();
}
