#include "connections/KxRecordPackets.h"

#include "foundation/KxClassProcessorMsg.h"
#include "foundation/KxUtilsLZO.h"

bool PackBody(const uint8_t* data, size_t size, size_t packFrom, TMemoryStream& packed)
{
    return size >= packFrom && LzoPack1X(data, size, packed) == 0 && packed.Size() < size &&
           size <= TProcessorPacket::UnpackArea(packed.Size());
}
