// TDataPacket: an outgoing reply body: records (or a text, or nothing), one closing type
// byte, and LZO1X-1 packing in mode 'L' when it pays.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KxMemoryStream.h"
#include "platform/Clock.h"

class TDataPacket {
public:
    // Bodies up to this many bytes are never packed.
    static constexpr size_t kPackAbove = 128;
    // The reply name is a short string.
    static constexpr size_t kMaxName = 255;

    TDataPacket() { Reset(); }
    TDataPacket(const TDataPacket&) = delete;
    TDataPacket& operator=(const TDataPacket&) = delete;

    // Empties text and body, clears the compressed and finalized marks, type 'M'.
    // The compression mode and the name stay.
    void Reset();
    // Closes the body once: the text or nothing by type, the type byte, then packing.
    void Finalize();

    const std::string& Name() const { return FName; }
    // Cut to kMaxName characters.
    void SetName(const std::string& name) { FName = name.substr(0, kMaxName); }

    bool Finalized = false;
    TDateTime TimeStamp = 0;
    // 'C' sends the body as it is, 'L' packs it.
    char CompressionMode = 'C';
    bool Compressed = false;
    TMemoryStream Body;
    // 'M' records, 'P' a reply without records, 'S' a text reply.
    char TypeByte = 'M';
    std::string Text;
    int32_t RecordCount = 0;
    // The packing result: "<code> <length> <packed length>".
    std::string Status;

private:
    void Pack();

    std::string FName;
    TMemoryStream FPacked;
};
