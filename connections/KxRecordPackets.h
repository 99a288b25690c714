// Bodies of fixed-size records for the packets the server sends: cut at record boundaries
// so that no body exceeds what the receivers' parsers take, and packed with LZO only where
// that shrinks them and the receivers can unpack them again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/KxMemoryStream.h"
#include "foundation/KxMsgPacket.h"

// Whole records of recordSize bytes in one body that also carries trailer bytes.
constexpr size_t RecordsPerBody(size_t recordSize, size_t trailer = 0)
{
    return (static_cast<size_t>(kMaxMsgBody) - trailer) / recordSize;
}

// Calls f(data, bytes, last) for each part of at most RecordsPerBody(recordSize) records,
// in order; one call with 0 bytes for an empty body.
template <typename F>
void ForEachBodyPart(const uint8_t* data, size_t size, size_t recordSize, F&& f)
{
    const size_t most = RecordsPerBody(recordSize) * recordSize;
    size_t at = 0;
    do {
        const size_t n = size - at < most ? size - at : most;
        f(data + at, n, at + n >= size);
        at += n;
    } while (at < size);
}

// Packs the body into packed when it has packFrom bytes or more, LZO1X makes it smaller,
// and the receivers' unpack area (50 times the packed size, at least 2,048 bytes) holds it.
// False: send the body raw.
bool PackBody(const uint8_t* data, size_t size, size_t packFrom, TMemoryStream& packed);
