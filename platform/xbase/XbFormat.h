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
inline constexpr uint8_t kXbFlagBinary = 0x04;
// Windows ANSI: the code page mark the tables are written with.
inline constexpr uint8_t kXbCodePageAnsi = 0x03;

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

// Reads and checks the header at the start of a file of `size` bytes (all of `data` must
// be readable up to min(size, its header length)); false with the reason on any fault.
bool XbParseHeader(const uint8_t* data, size_t size, TXbHeader& header, std::string& error);

// Checks field rows and lays them out in a record; false with the reason.
bool XbLayoutFields(const std::vector<TXbFieldInfo>& rows, std::vector<TXbFieldDesc>& fields,
                    uint32_t& recordLength, std::string& error);

// The header of a new, empty table, followed by the end-of-file mark.
std::vector<uint8_t> XbBuildTable(const std::vector<TXbFieldDesc>& fields, uint32_t recordLength,
                                  uint8_t codePage, int year, int month, int day);

// In-place updates of a header.
void XbStoreRecordCount(uint8_t* header, uint32_t count);
void XbStoreDate(uint8_t* header, int year, int month, int day);
