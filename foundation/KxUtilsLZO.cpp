#include "foundation/KxUtilsLZO.h"

#include <exception>
#include <stdexcept>
#include <lzo/lzo1x.h>

#include "foundation/KxUtilsFormat.h"

namespace {

// One thread runs everything, so one work area serves every call.
alignas(16) unsigned char gWorkMemory[LZO1X_1_MEM_COMPRESS];

void EnsureLzo()
{
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready)
        throw std::runtime_error("liblzo2 failed to initialise");
}

} // namespace

int LzoPack1X(const void* src, size_t n, TMemoryStream& out)
{
    EnsureLzo();
    out.Clear();
    out.SetSize(LzoWorstCase(n));
    lzo_uint packed = 0;
    const int rc = lzo1x_1_compress(static_cast<const unsigned char*>(src), n, out.Memory(),
                                    &packed, gWorkMemory);
    out.SetSize(rc == LZO_E_OK ? packed : 0);
    out.SetPosition(0);
    return rc;
}

bool LzoUnpack1X(const void* src, size_t n, size_t maxOut, TMemoryStream& out, int* resultCode)
{
    EnsureLzo();
    out.Clear();
    out.SetSize(maxOut);
    lzo_uint length = maxOut;
    const int rc = lzo1x_decompress_safe(static_cast<const unsigned char*>(src), n,
                                         out.Memory(), &length, nullptr);
    const bool ok = rc == LZO_E_OK;
    if (resultCode)
        *resultCode = rc;
    out.SetSize(ok ? length : 0);
    out.SetPosition(0);
    return ok;
}

void LZOCompressStream(TMemoryStream& source, TMemoryStream& destination, bool& compressed,
                       std::string& status)
{
    source.SetPosition(0);
    const size_t n = source.Size();
    compressed = false;
    try {
        if (n < kLzoStreamMinimum) {
            status = "No Compression";
        } else {
            const int rc = LzoPack1X(source.Memory(), n, destination);
            status = Format("%zu -> %zu  %d", n, destination.Size(), rc);
            compressed = rc == LZO_E_OK && destination.Size() < n;
        }
    } catch (const std::exception& e) {
        status = std::string("Error ") + e.what();
    }
    if (!compressed)
        destination.Assign(source.Memory(), n);
    destination.SetPosition(0);
    source.SetPosition(0);
}
