// LZO1X packing of message and reply bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/KxMemoryStream.h"

// Bodies below this are sent as they are.
inline constexpr size_t kLzoStreamMinimum = 256;

// LZO1X-1's output for n incompressible bytes never exceeds this.
constexpr size_t LzoWorstCase(size_t n) { return n + n / 16 + 64 + 3; }

// Packs n bytes with LZO1X-1 into out (replacing its content, position 0).
// Returns liblzo2's result code; out then holds the packed bytes.
int LzoPack1X(const void* src, size_t n, TMemoryStream& out);

// Unpacks an LZO1X body into out, writing never more than maxOut bytes.
// False when the body is damaged or does not fit; out is then empty. resultCode, when
// given, receives liblzo2's result code.
bool LzoUnpack1X(const void* src, size_t n, size_t maxOut, TMemoryStream& out, int* resultCode = nullptr);

// The body packed when it is at least kLzoStreamMinimum bytes and packing makes it
// shorter; otherwise a copy. Both streams end at position 0.
void LZOCompressStream(TMemoryStream& source, TMemoryStream& destination, bool& compressed,
                       std::string& status);
