#include "foundation/KxDataPacket.h"

#include <lzo/lzoconf.h>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsLZO.h"

void TDataPacket::Reset()
{
    Text.clear();
    Body.Clear();
    Compressed = false;
    Finalized = false;
    TypeByte = 'M';
}

void TDataPacket::Finalize()
{
    if (Finalized)
        return;
    TimeStamp = Now();
    if (TypeByte == 'P')
        Body.Clear();
    else if (TypeByte == 'S')
        Body.Assign(Text.data(), Text.size());
    Body.SetPosition(Body.Size());
    Body.Write(&TypeByte, 1);
    if (CompressionMode == 'L')
        Pack();
    else
        Compressed = false;
    Body.SetPosition(0);
    Finalized = true;
}

void TDataPacket::Pack()
{
    const size_t n = Body.Size();
    if (Compressed || n <= kPackAbove)
        return;
    // The packer sizes its output for LZO1X-1's worst case, so an incompressible body
    // cannot overrun it.
    const int rc = LzoPack1X(Body.Memory(), n, FPacked);
    Status = Format("%d %zu %zu", rc, n, FPacked.Size());
    Compressed = rc == LZO_E_OK && FPacked.Size() < n;
    if (Compressed)
        Body.Assign(FPacked.Memory(), FPacked.Size());
}
