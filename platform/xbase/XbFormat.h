// The table file as Visual FoxPro 3.0 writes it: a header with field descriptors, a
// 263-byte backlink area, fixed-length records led by a deletion byte, an end-of-file mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint8_t kXbVersion = 0x30;
inline constexpr uint8_t kXbFieldEnd = 0x0D;
inline constexpr uint8_t kXbEofMark = 0x1A;
inline constexpr uint8_t kXbActive = ' ';
inline constexpr uint8_t kXbDeleted = '*';
inline constexpr size_t kXbBacklinkSize = 263;
inline constexpr size_t kXbPrefixSize = 32;
inline constexpr size_t kXbDescriptorSize = 32;
// The header length is a 16-bit word.
inline constexpr size_t kXbMaxHeaderLength = 65535;
inline constexpr uint8_t kXbFlagBinary = 0x04;
// The header's table flags, and the one saying the table has a structural .cdx.
inline constexpr size_t kXbFlagsOffset = 28;
inline constexpr uint8_t kXbFlagStructural = 0x01;
// Windows ANSI: the code page mark the tables are written with.
inline constexpr uint8_t kXbCodePageAnsi = 0x03;

// Numbers in the files: little-endian, but for the record numbers and page offsets of
// index entries, which are most significant byte first so that bytes order as numbers.
inline uint16_t XbGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t XbGet32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t XbGet32BigEndian(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void XbPut16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void XbPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void XbPut32BigEndian(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A field row as a caller defines a table. Types: 'C' text, 'Z' raw bytes (a character
// field flagged binary in the file), 'I' 32-bit integer, 'Y' currency (int64, value x 10,000).
// Unsigned is the program's reading of an 'I' field: the file holds the same four bytes,
// and keys and seeks order the field as an unsigned number.
struct TXbFieldInfo {
    std::string Name;
    char Type = 'C';
    int Length = 1;
    int Decimals = 0;
    bool Unsigned = false;
};

// A field as it lies in the record; offsets count the deletion byte as 0.
struct TXbFieldDesc {
    std::string Name; // upper case
    char Type = 'C';
    uint32_t Offset = 0;
    uint32_t Length = 0;
    uint8_t Decimals = 0;
    bool Unsigned = false;
};

struct TXbHeader {
    uint32_t RecordCount = 0;
    uint32_t HeaderLength = 0;
    uint32_t RecordLength = 0;
    uint8_t CodePage = 0;
    std::vector<TXbFieldDesc> Fields;
};

// A field or tag name: a letter or '_', then letters, digits or '_', up to 10 in all.
bool XbValidName(std::string_view name);

// Reads and checks the header at the start of a file of `size` bytes as a whole: the header
// length is where the field descriptors, their end mark and the backlink end, the record
// length is the deletion byte and the fields, the fields follow one another and the counted
// records lie in the file with a byte after them. All of `data` must be readable up to
// min(size, kXbMaxHeaderLength). False with the check that failed.
bool XbParseHeader(const uint8_t* data, size_t size, TXbHeader& header, std::string& error);

// Checks field rows and lays them out in a record; false with the reason.
bool XbLayoutFields(const std::vector<TXbFieldInfo>& rows, std::vector<TXbFieldDesc>& fields,
                    uint32_t& recordLength, std::string& error);

// The header of a new, empty table, followed by the end-of-file mark.
std::vector<uint8_t> XbBuildTable(const std::vector<TXbFieldDesc>& fields, uint32_t recordLength,
                                  uint8_t codePage, int year, int month, int day);

// In-place updates of a header. The count is one aligned 4-byte store (the header must be
// 4-byte aligned, as a mapping is), so a process killed meanwhile leaves the old count or the
// new one, never some bytes of each, which could count fewer records than were completed.
void XbStoreRecordCount(uint8_t* header, uint32_t count);
void XbStoreDate(uint8_t* header, int year, int month, int day);
