// The compound index file (.cdx) as FoxPro lays it out. Everything is in 512-byte pages,
// and a page's place is its byte offset in the file.
//
// The file is a compact index of its own tags: its header (two pages at offset 0) roots a
// tree whose keys are the tag names (10 bytes, blank-padded) and whose "record numbers"
// are the offsets of the tags' headers. Each tag is a compact index with the same shape:
//
// Header (1,024 bytes, all numbers little-endian):
//     0  root page offset              4  free page list offset, -1: none
//     8  reserved (a change counter)  12  key length (16-bit)
//    14  options: 1 unique, 8 has a FOR clause, 32 compact, 64 compound, 128 structural
//    15  signature (1)                16..501 reserved, zero
//   502  order: 0 ascending, 1 descending (16-bit)
//   504  expression pool length used  506  FOR expression length   510  key expression length
//   512  pool: the key expression, a zero byte, the FOR expression, a zero byte
//
// Every node page starts with: 0 attributes (16-bit: 0 interior, 1 root, 2 leaf, summed),
// 2 number of keys (16-bit), 4 left sibling on the same level, 8 right sibling (-1: none).
//
// Interior node, from 12: per key, the whole key, then the record number and the child
// page's offset, both 4 bytes most significant first. An interior key is the greatest key
// below its child, so a search goes down at the first key not below it.
//
// Leaf node (compact), from 12:
//    12  free bytes (16-bit)          14  record number mask (32-bit)
//    18  duplicate count mask         19  trailing count mask
//    20  bits of the record number    21  bits of the duplicate count
//    22  bits of the trailing count   23  bytes per entry
//    24  the entries, each `bytes` bytes little-endian: the record number in its low bits,
//        then the duplicate count, then the trailing count.
// The key bytes fill the page from its end downwards, the first key last: of each key only
// what is neither shared with the key before it in the page (the duplicate count, 0 for the
// first) nor trailing pad (the trailing count) is stored. The pad of a character key is the
// blank, of a numeric key the zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xbase/XbFormat.h"

inline constexpr uint32_t kCdxPage = 512;
inline constexpr uint32_t kCdxHeaderSize = 2 * kCdxPage;
inline constexpr uint32_t kCdxTagNameLength = 10;
inline constexpr uint32_t kCdxNone = 0xFFFFFFFFu;
// The longest expression FoxPro takes, which leaves room for the FOR expression in the pool.
inline constexpr size_t kCdxMaxExpression = 220;

inline constexpr uint8_t kCdxUnique = 1;
inline constexpr uint8_t kCdxForClause = 8;
inline constexpr uint8_t kCdxCompact = 32;
inline constexpr uint8_t kCdxCompound = 64;
inline constexpr uint8_t kCdxStructural = 128;

inline constexpr uint16_t kCdxInterior = 0;
inline constexpr uint16_t kCdxRoot = 1;
inline constexpr uint16_t kCdxLeaf = 2;

inline constexpr uint32_t kCdxNodeHead = 12;
inline constexpr uint32_t kCdxLeafHead = 24;

// The header fields this engine writes and checks.
struct TCdxHeader {
    uint32_t Root = 0;
    uint32_t KeyLength = 0;
    uint8_t Options = 0;
    bool Descending = false;
    std::string Expression;
    std::string ForExpression;
};

// How a leaf packs an entry: record number, duplicate and trailing counts in Bytes bytes.
struct TCdxLeafLayout {
    uint8_t RecNoBits = 0;
    uint8_t DupBits = 0;
    uint8_t TrailBits = 0;
    uint8_t Bytes = 0;

    uint64_t Pack(uint32_t recNo, uint32_t dup, uint32_t trail) const
    {
        return recNo | static_cast<uint64_t>(dup) << RecNoBits |
               static_cast<uint64_t>(trail) << (RecNoBits + DupBits);
    }
};

// Counts wide enough for the key length, a record number up to maxValue, whole bytes.
TCdxLeafLayout CdxLeafLayout(uint32_t keyLength, uint32_t maxValue);
// Writes the layout's fields (offsets 14 to 23) into a leaf page.
void CdxStoreLeafLayout(uint8_t* page, const TCdxLeafLayout& layout);
// Reads them back; false when they do not describe a layout that fits its bytes.
bool CdxParseLeafLayout(const uint8_t* page, TCdxLeafLayout& layout);

// Fills a zeroed 1,024-byte header.
void CdxStoreHeader(uint8_t* header, const TCdxHeader& h);
// Reads a 1,024-byte header; false when its lengths do not fit the pool.
bool CdxParseHeader(const uint8_t* header, TCdxHeader& h);
