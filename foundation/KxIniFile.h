// TIniFile: the system's INI files (settings, conversion switch, open-forms lists, index and
// address tables). The file is read once when the object is made; every change is written
// back at once through a temporary file beside it and a rename, so a reader never sees half
// a file and a failed write leaves the old one whole.
//
// Reading rules:
// - sections and keys match without regard to ASCII case; keys are kept verbatim (':', '-'
//   and blanks inside included), values and keys are trimmed of blanks at both ends;
// - lines end in LF or CR LF; a UTF-8 byte-order mark is skipped (and written back);
// - lines before the first section, lines starting with ';', lines without '=' (or with
//   nothing before it) are not settings: they are ignored but kept when the file is written;
// - a line holding a control character other than a tab is binary junk, neither a section
//   nor a setting: ignored and kept as well;
// - duplicates: the first section of a name and the first key of a name in it win; the later
//   ones are kept in the file but never read. DeleteKey and EraseSection remove them all.
// Writing: a new key goes after the last key of its section, a new section at the end; line
// breaks inside sections, keys and values become blanks so a value cannot add lines.
// Sections and keys are found through an index, so a file of many thousand keys costs the
// same per lookup and per write as a small one (besides the save, which writes it whole).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A file that could not be written back; the text is "Cannot free ", the file name and why.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why that file could not be written: an EIniFileError's text without its lead, any other
// failure's whole text.
inline std::string IniFileErrorReason(const std::exception& e, const std::string& fileName)
{
    const std::string text = e.what(), lead = "Cannot free " + fileName + ": ";
    return text.starts_with(lead) ? text.substr(lead.size()) : text;
}

class TIniFile {
public:
    // A missing file reads as empty and is created by the first write.
    explicit TIniFile(std::string fileName);

    // Saves wait for the disk (fdatasync before the rename) unless switched off for a value
    // rewritten so often that losing its last writes in a power cut costs nothing.
    bool SyncOnSave = true;

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value as an int32 (StrToIntDef rules), the default when missing or not a number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // An integer other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Each write saves the file unless the value is already there; EIniFileError on failure.
    // An empty key writes nothing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Many values of a section in one save (none when every value was already there).
    void WriteStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Section names in file order, each once.
    std::vector<std::string> ReadSections() const;
    // The keys of a section in file order, each once.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // The key and value pairs of a section in file order, each key once.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

    // Both save the file when something was removed.
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Why the file exists but could not be read; empty when it was read or is missing.
    // Such a file is never written.
    const std::string& ReadError() const { return FReadError; }
    // How the lines read: those that are section headers or settings, and those that are
    // none of these nor blank or a comment, each with its number in the file (from 1).
    struct TLineReport {
        size_t Read = 0;
        std::vector<std::pair<uint32_t, std::string>> Unread;
    };
    TLineReport LineReport() const;

    // Where a value's text lies in the file as this object last read or wrote it: its byte
    // offset and length. False when there is no such value.
    bool ValuePlace(std::string_view section, std::string_view key, uint64_t& offset, uint32_t& length) const;
    // Takes a value that the caller wrote into the file itself, at ValuePlace over one of the
    // same length, so that the object reads as the file does; nothing is saved. False (and
    // nothing taken) when there is no such value or its length differs.
    bool TakeValueWrittenInPlace(std::string_view section, std::string_view key, std::string_view value);
    // The file's bytes as this object last read or wrote them.
    const std::string& Text() const { return FText; }

private:
    // A line as written in the file; a setting's key and value lie inside it.
    struct TLine {
        std::string Text;
        uint32_t KeyAt = 0;
        uint32_t KeyLength = 0; // 0: not a setting
        uint32_t ValueAt = 0;
        uint32_t ValueLength = 0;
        // Where the line starts in the file last read or written.
        uint64_t FileAt = 0;

        std::string_view Key() const { return std::string_view(Text).substr(KeyAt, KeyLength); }
        std::string_view Value() const { return std::string_view(Text).substr(ValueAt, ValueLength); }
        bool IsSetting() const { return KeyLength > 0; }
    };
    // The line, read as a setting when it is one (below a section header).
    static TLine MakeLine(std::string text, bool inSection);
    // Names compared and hashed without regard to ASCII case, found by a string_view.
    struct TNoCaseHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept;
    };
    struct TNoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    // The first of each name: its place in a list.
    using TNameIndex = std::unordered_map<std::string, uint32_t, TNoCaseHash, TNoCaseEqual>;
    struct TSection {
        std::string Name;
        std::string Header;        // the header line as written
        uint64_t FileAt = 0;
        std::vector<TLine> Lines;  // the lines below the header
        // The first setting of each key in Lines. New keys go after the last setting, so
        // the places of the settings never move but when lines are removed.
        TNameIndex Keys;

        void IndexKeys();
    };

    void Load();
    // Writes the lines back; they then know their places in the new file.
    void Save();
    // Sets the value in memory; false when it was there already.
    bool Put(std::string_view section, std::string_view key, std::string_view value);
    void IndexSections();
    TSection* FindSection(std::string_view section);
    const TSection* FindSection(std::string_view section) const;
    static const TLine* FindKey(const TSection& s, std::string_view key);

    std::string FFileName;
    std::vector<TLine> FPreamble;
    std::vector<TSection> FSections;
    // The first section of each name in FSections.
    TNameIndex FSectionIndex;
    std::string FText;
    // The file begins with a UTF-8 byte-order mark, written back with it.
    bool FByteOrderMark = false;
    // The file exists but could not be read: writing it would lose what it holds.
    std::string FReadError;
};
