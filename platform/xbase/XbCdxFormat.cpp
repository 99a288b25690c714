#include "platform/xbase/XbCdxFormat.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPool = 512;
constexpr uint32_t kMaxEntryBytes = 8;

// Bits needed to write v: 0 for 0.
uint8_t BitWidth(uint32_t v)
{
    uint8_t n = 0;
    for (; v; v >>= 1)
        ++n;
    return n;
}

uint32_t Mask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

} // namespace

TCdxLeafLayout CdxLeafLayout(uint32_t keyLength, uint32_t maxValue)
{
    TCdxLeafLayout l;
    l.DupBits = l.TrailBits = BitWidth(keyLength);
    const uint32_t counts = 2u * l.DupBits;
    const uint32_t need = std::max<uint32_t>(BitWidth(maxValue), 1);
    l.Bytes = static_cast<uint8_t>((need + counts + 7) / 8);
    // The record number takes whatever the whole bytes leave, up to its 32 bits.
    l.RecNoBits = static_cast<uint8_t>(std::min<uint32_t>(32, l.Bytes * 8u - counts));
    return l;
}

void CdxStoreLeafLayout(uint8_t* page, const TCdxLeafLayout& l)
{
    XbPut32(page + 14, Mask(l.RecNoBits));
    page[18] = static_cast<uint8_t>(Mask(l.DupBits));
    page[19] = static_cast<uint8_t>(Mask(l.TrailBits));
    page[20] = l.RecNoBits;
    page[21] = l.DupBits;
    page[22] = l.TrailBits;
    page[23] = l.Bytes;
}

bool CdxParseLeafLayout(const uint8_t* page, TCdxLeafLayout& l)
{
    l.RecNoBits = page[20];
    l.DupBits = page[21];
    l.TrailBits = page[22];
    l.Bytes = page[23];
    const uint32_t bits = uint32_t{l.RecNoBits} + l.DupBits + l.TrailBits;
    return l.Bytes >= 1 && l.Bytes <= kMaxEntryBytes && bits <= l.Bytes * 8u &&
           l.RecNoBits >= 1 && l.RecNoBits <= 32 && l.DupBits <= 8 && l.TrailBits <= 8 &&
           XbGet32(page + 14) == Mask(l.RecNoBits) && page[18] == Mask(l.DupBits) &&
           page[19] == Mask(l.TrailBits);
}

void CdxStoreHeader(uint8_t* header, const TCdxHeader& h)
{
    XbPut32(header + 0, h.Root);
    XbPut32(header + 4, kCdxNone);
    XbPut16(header + 12, h.KeyLength);
    header[14] = h.Options;
    header[15] = 1;
    XbPut16(header + 502, h.Descending ? 1 : 0);
    const size_t keyLength = h.Expression.size() + 1;
    const size_t forLength = h.ForExpression.size() + 1;
    XbPut16(header + 504, static_cast<uint32_t>(keyLength + forLength));
    XbPut16(header + 506, static_cast<uint32_t>(forLength));
    XbPut16(header + 510, static_cast<uint32_t>(keyLength));
    uint8_t* pool = header + kCdxPage;
    std::memcpy(pool, h.Expression.data(), h.Expression.size());
    std::memcpy(pool + keyLength, h.ForExpression.data(), h.ForExpression.size());
}

bool CdxParseHeader(const uint8_t* header, TCdxHeader& h)
{
    h.Root = XbGet32(header);
    h.KeyLength = XbGet16(header + 12);
    h.Options = header[14];
    h.Descending = XbGet16(header + 502) != 0;
    const size_t forLength = XbGet16(header + 506);
    const size_t keyLength = XbGet16(header + 510);
    if (keyLength < 1 || forLength < 1 || keyLength + forLength > kPool)
        return false;
    const char* pool = reinterpret_cast<const char*>(header + kCdxPage);
    // Each expression ends at its zero byte, within its length.
    h.Expression.assign(pool, strnlen(pool, keyLength));
    h.ForExpression.assign(pool + keyLength, strnlen(pool + keyLength, forLength));
    return true;
}
