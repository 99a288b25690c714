// The message packet: the framing of every link between this server, its clients and
// the other servers it receives from.
//
//   '#' kind L name[L] size:int32 flag body[size] '$' value[4] '@'    (L + size + 14 bytes)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/KxMemoryStream.h"

// The largest body a packet may carry: writers refuse more, parsers reject more.
inline constexpr int32_t kMaxMsgBody = 131'071;
// Framing bytes around name and body.
inline constexpr int32_t kMsgPacketOverhead = 14;

// Body flags.
inline constexpr char kFlagRaw = 'R';
inline constexpr char kFlagLzo = 'L';
inline constexpr char kFlagMarked = 'C';

// Name kinds: 'Z' inverted bytes (what this system writes), 'S' plain bytes,
// 'I' an int32 shown in decimal, 'N' and 'T' no name ("NoId").
bool IsMsgKind(uint8_t kind);

class TMsgPacket {
public:
    TMsgPacket() { SetDefaults(); }
    void SetDefaults();
    void Cleanup() {}

    // Replaces the stream's content with one packet and leaves it at position 0.
    // Refuses (false, stream emptied) a name over 255 bytes or a body over kMaxMsgBody.
    bool WritePacket(char flag, const std::string& name, const void* body, int32_t bodySize,
                     TMemoryStream& stream, int32_t value);

    char StartByte;
    char Kind;
    uint8_t DefaultNameLength;
    char EndOfBody;
    char EndByte;
    int32_t Reserved1, Reserved2, Reserved3;
};

// Parse state of one packet, kept by each stream cutter.
struct TMsgPacketState {
    uint32_t Id = 0;
    uint16_t NameLength = 0;
    int32_t BodySize = 0;
    char Flag = 0;
    int32_t BytesAwaited = 0;
    uint8_t RawName[256] = {};
    std::string Name;
    std::unique_ptr<TMemoryStream> Payload;
    int32_t Value = 0;
    int16_t Spare = 0;
    uint8_t Mark = 0;
    char Kind = ' ';
    int64_t NumericName = 0;
};

// Zeroes the per-packet fields and empties (or creates) the payload. Flag, bytes awaited
// and name are left for the parser to set.
void ResetMsgPacketState(TMsgPacketState& state);
