#include "feeds/nse/KxLZOZip.h"

#include <lzo/lzo1z.h>

int32_t zUnCompsafe(const uint8_t* source, int32_t sourceLength, uint8_t* destination,
                    int32_t& destinationLength, int32_t& error)
{
    static const int init = lzo_init();
    if (init != LZO_E_OK) {
        error = init;
        return 0;
    }
    if (sourceLength < 0 || destinationLength < 0) {
        error = LZO_E_ERROR;
        return 0;
    }
    lzo_uint written = static_cast<lzo_uint>(destinationLength);
    const int rc = lzo1z_decompress_safe(source, static_cast<lzo_uint>(sourceLength), destination, &written, nullptr);
    error = rc;
    return rc == LZO_E_OK ? static_cast<int32_t>(written) : 0;
}
