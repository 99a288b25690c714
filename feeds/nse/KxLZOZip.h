// Block decompression of the NSE-family broadcasts (LZO1Z), in the shape the decoders call.
#pragma once

#include <cstdint>

// Decompresses source into destination, writing never more than destinationLength bytes.
// Returns the number of bytes written; error is 0 on success, else liblzo2's (negative)
// result code and the return value is 0. destinationLength is not changed.
int32_t zUnCompsafe(const uint8_t* source, int32_t sourceLength, uint8_t* destination,
                    int32_t& destinationLength, int32_t& error);
