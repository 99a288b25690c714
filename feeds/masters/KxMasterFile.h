// The symbol master file format and the reader that every master lookup loads through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#pragma pack(push, 1)
// One length byte and a room of N characters; the value is the first length characters.
template <int N>
struct TShortStr {
    uint8_t Len;
    char Chars[N];
    std::string_view Value() const { return {Chars, Len < N ? Len : static_cast<size_t>(N)}; }
};

// One instrument of a symbol master file ("Vy" + segment + "ScripsV3.dat"), little-endian.
struct TScripV3Record {
    int32_t ScripNo;
    TShortStr<3> Text4; // not interpreted; carried
    TShortStr<15> Symbol;
    TShortStr<6> Series;
    TShortStr<25> Text31; // not interpreted; carried
    TShortStr<1> Text57;  // not interpreted; carried
    int32_t IndexClass;
    int32_t Amount; // hundredths
    TShortStr<4> Text67; // not interpreted; carried
    int32_t GroupKey;    // 0 stands for the record's own ScripNo
    int32_t Value76;     // not interpreted; carried
    int32_t Value80;     // not interpreted; carried
    int32_t ExchToken;   // 0 or less: none
    int32_t QtyFactor;
};

// One futures group of a spread-group file ("VyNFOCNF.dat", "VyNCFCNF.dat").
struct TCNFRecord {
    int32_t GroupKey;
    int32_t Current; // ScripNo of the current-month future
    int32_t Next;
    int32_t Far;
};
#pragma pack(pop)

static_assert(sizeof(TScripV3Record) == 92);
static_assert(offsetof(TScripV3Record, Symbol) == 8);
static_assert(offsetof(TScripV3Record, Series) == 24);
static_assert(offsetof(TScripV3Record, IndexClass) == 59);
static_assert(offsetof(TScripV3Record, GroupKey) == 72);
static_assert(offsetof(TScripV3Record, ExchToken) == 84);
static_assert(offsetof(TScripV3Record, QtyFactor) == 88);
static_assert(sizeof(TCNFRecord) == 16);

// "Vy" + segment + "ScripsV3.dat" inside the folder (which ends with a separator).
std::string MasterFileName(const std::string& folder, std::string_view segment);

// What one load of a fixed-record file found.
struct TMasterRead {
    bool Opened = false;
    bool ReadFailed = false;   // opened, then a read failed part-way
    int32_t Records = 0;       // whole records handed on
    int32_t FragmentBytes = 0; // bytes after the last whole record, not read
    std::string Error;         // open or read failure, or the fragment; empty when clean
};

// Hands every whole record of the file to onRecord, in file order, through one reused
// buffer. A trailing fragment is reported in Error, never read as a record.
TMasterRead ReadFixedRecords(const std::string& fileName, size_t recordSize,
                             const std::function<void(const uint8_t* record)>& onRecord);

