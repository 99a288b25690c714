#include "connections/KxRecordPackets.h"

#include <algorithm>

#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxUtilsLZO.h"

bool PackBody(const uint8_t* data, size_t size, size_t packFrom, TMemoryStream& packed)
{
    if (size < packFrom || LzoPack1X(data, size, packed) != 0 || packed.Size() >= size)
        return false;
    const size_t area = std::max<size_t>(packed.Size() * TProcessorPacket::kUnpackFactor,
                                         TProcessorPacket::kMinUnpackArea);
    return size <= area;
}
