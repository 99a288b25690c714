#include "foundation/KxMsgPacket.h"

#include <cstring>

bool IsMsgKind(uint8_t kind)
{
    return kind == 'Z' || kind == 'S' || kind == 'I' || kind == 'N' || kind == 'T';
}

void TMsgPacket::SetDefaults()
{
    StartByte = '#';
    Kind = 'I';
    DefaultNameLength = 4;
    EndOfBody = '$';
    EndByte = '@';
    Reserved1 = 0;
    Reserved2 = 0;
    Reserved3 = 1;
}

bool TMsgPacket::WritePacket(char flag, const std::string& name, const void* body,
                             int32_t bodySize, TMemoryStream& stream, int32_t value)
{
    stream.Clear();
    if (name.size() > 255 || bodySize > kMaxMsgBody)
        return false;
    Kind = 'Z';
    const auto nameLength = static_cast<uint8_t>(name.size());
    const int32_t size = bodySize > 0 ? bodySize : 0;
    stream.SetSize(nameLength + static_cast<size_t>(size) + kMsgPacketOverhead);

    uint8_t* p = stream.Memory();
    *p++ = static_cast<uint8_t>(StartByte);
    *p++ = static_cast<uint8_t>(Kind);
    *p++ = nameLength;
    for (const char c : name)
        *p++ = static_cast<uint8_t>(255 - static_cast<uint8_t>(c));
    std::memcpy(p, &bodySize, 4);
    p += 4;
    *p++ = static_cast<uint8_t>(flag);
    if (size > 0) {
        std::memcpy(p, body, static_cast<size_t>(size));
        p += size;
    }
    *p++ = static_cast<uint8_t>(EndOfBody);
    std::memcpy(p, &value, 4);
    p += 4;
    *p = static_cast<uint8_t>(EndByte);
    stream.SetPosition(0);
    return true;
}

void ResetMsgPacketState(TMsgPacketState& state)
{
    state.Id = 0;
    state.NameLength = 0;
    state.BodySize = 0;
    state.Value = 0;
    state.Spare = 0;
    state.Mark = 0;
    state.NumericName = 0;
    state.Kind = ' ';
    std::memset(state.RawName, 0, sizeof state.RawName);
    if (!state.Payload)
        state.Payload = std::make_unique<TMemoryStream>();
    state.Payload->Clear();
}
