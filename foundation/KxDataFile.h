// TDataFile: small named values (strings, integers, booleans, fonts) addressed by section
// and name, kept as a plain sequence of records, each an 80-byte header followed by its
// value:
//   0  int32     record marker, the same in every record
//   4  char[36]  section, zero-terminated (at most 35 characters)
//   40 char[36]  name, zero-terminated (at most 35 characters)
//   76 int32     value length
//   80 ...       the value
// The header and the value are each scrambled on their own with a repeating key (Scramble).
// Of the two keys, the current one writes; a header it cannot read is tried with the other,
// and when that reads it the two change places. The keys and the marker are settings with
// built-in defaults: they keep the file from being read as plain text and are no secret,
// so nothing secret belongs in these files.
//
// Sections and names compare without regard to case; longer ones are cut to 35 characters
// both when written and when looked up. A file that neither key reads, or whose record
// runs past its end, raises EDataFileError "Invalid file format. " + the file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class EDataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A font as the file keeps it; the window layer turns it into its own font.
struct TFontData {
    uint8_t Charset = 1;   // 1: the default character set
    int32_t Color = 0;
    uint8_t Pitch = 0;     // 0 default, 1 variable, 2 fixed
    int16_t Size = 8;      // points
    uint8_t Style = 0;     // kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut
    std::string Name;

    bool operator==(const TFontData&) const = default;
};
inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;
inline constexpr uint8_t kFontStrikeOut = 8;

struct TDataFileKeys {
    std::string First;
    std::string Second;
    int32_t Marker = 0;
};
// The keys and marker from the settings store ("DataFile-Key1", "DataFile-Key2",
// "DataFile-RecordMarker"), with the built-in values as defaults.
TDataFileKeys DataFileKeysFromSettings();

class TDataFile {
public:
    static constexpr size_t kHeaderSize = 80;
    static constexpr size_t kFieldWidth = 36;

    // Opens the file for reading and writing, shared, or creates it; EDataFileError when
    // neither works. The first form takes the keys from the settings.
    explicit TDataFile(std::string fileName);
    TDataFile(std::string fileName, TDataFileKeys keys);
    ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    // True (appending writes, lookups that may stop at the last hit) until the owner sets it
    // false for replacing writes.
    bool Sequential = true;

    std::string ReadString(std::string_view section, std::string_view name, std::string_view def,
                           bool nextOnly = false);
    // The default when the value is missing or shorter than 4 bytes.
    int32_t ReadInteger(std::string_view section, std::string_view name, int32_t def);
    bool ReadBool(std::string_view section, std::string_view name, bool def, bool nextOnly = false);
    // Sets the font from a stored one and returns true; leaves it alone when there is none.
    bool ReadFont(std::string_view section, std::string_view name, TFontData& font);

    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view name, int32_t value);
    void WriteBool(std::string_view section, std::string_view name, bool value);
    void WriteFont(std::string_view section, std::string_view name, const TFontData& font);

    // On success the found record's value is known (its place and length). The name "$test"
    // matches any name of the section.
    bool FindRecord(std::string_view section, std::string_view name, bool nextOnly);
    // Appends a record (after removing the old one when not sequential); returns n.
    int32_t WriteData(std::string_view section, std::string_view name, const void* data, int32_t n);
    // Removes the first matching record, closing the gap.
    void DeleteRecord(std::string_view section, std::string_view name);

    // Byte 0 stays; byte i is combined by exclusive or with key character (i - 1) mod the
    // key's length. The same call unscrambles; an empty key changes nothing.
    static void Scramble(std::string_view key, uint8_t* block, size_t n);

    const std::string& FileName() const { return FFileName; }
    // Whether the keys have changed places since opening.
    bool KeysSwapped() const { return FCurrentKey != FFirstKey && FCurrentKey == FSecondKey; }

private:
    struct THeader {
        int32_t Marker = 0;
        std::string Section;
        std::string Name;
        int32_t Length = 0;
    };
    using TRawHeader = uint8_t[kHeaderSize];
    enum class TRead { Ok, End, Cut };

    TRead ReadRawHeader(int64_t pos, int64_t fileSize, TRawHeader& raw) const;
    // Unscrambles a copy of the raw header with the key; false when the marker is not ours.
    bool Decode(const TRawHeader& raw, const std::string& key, THeader& h) const;
    bool Matches(const THeader& h, std::string_view section, std::string_view name) const;
    bool FindFromLastHit(std::string_view section, std::string_view name, bool nextOnly);
    bool FullScan(std::string_view section, std::string_view name);
    // The record at pos: false at the end of the file. Decoded with the current key, else
    // the alternate one (alternate then true); raises "Invalid file format." for a cut
    // header, one neither key reads, or a value past the end of the file.
    bool ReadRecord(int64_t pos, int64_t size, THeader& h, bool& alternate) const;
    // The file size, once every record is known to end inside the file and the last one at
    // its end; raises "Invalid file format." otherwise, so nothing is appended where a broken
    // record would swallow it.
    int64_t CheckedEnd();
    // The found value, unscrambled.
    std::string ReadValue();
    int64_t FileSize() const;
    void ReadAt(int64_t pos, void* data, size_t n) const;
    void WriteAt(int64_t pos, const void* data, size_t n);
    [[noreturn]] void InvalidFormat() const;

    int FHandle = -1;
    std::string FFileName;
    std::string FCurrentKey;
    std::string FAlternateKey;
    int64_t FLastHit = -1; // none
    std::string FFirstKey;
    std::string FSecondKey;
    int32_t FMarker = 0;
    // The record FindRecord found.
    int64_t FValuePos = 0;
    int32_t FValueLength = 0;
    // The size at which the record chain was last found whole (-1: not known).
    int64_t FCheckedSize = -1;
};
