// TCachedIniFile: an INI file kept parsed between accesses, for a file read often and large
// enough that a parse per read would hold the loop (the settings file, the masters' record
// file). It is read again only when the file changed, whoever changed it: another process, an
// editor, a restore.
//
// Changed means another identity (device, inode), size, modification or change time (with
// nanoseconds). A change in the same tick of the file system's clock as the last look
// leaves all of these as they were, so until the change time has settled (KxFileClock.h),
// each access compares the file's bytes with those kept (a read, no parse), and a value
// rewritten in place is written only where its line still reads as kept. Writes through the
// object keep it true; one that fails forgets what it held, so the next access reads the
// file.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/KxIniFile.h"

class TCachedIniFile {
public:
    TCachedIniFile() = default;
    ~TCachedIniFile();
    TCachedIniFile(const TCachedIniFile&) = delete;
    TCachedIniFile& operator=(const TCachedIniFile&) = delete;

    // Takes this file; what was held of another is forgotten.
    void SetFileName(const std::string& fileName);
    const std::string& FileName() const { return FFileName; }

    // The file as it is now (a missing one reads as empty).
    const TIniFile& Read();

    // Writes through the file as it is now; EIniFileError when it cannot be saved. Without
    // sync the save does not wait for the disk.
    void WriteString(std::string_view section, std::string_view key, std::string_view value, bool sync = true);
    void WriteStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values,
                      bool sync = true);

    // For a value rewritten several times a second: while the file is the one last seen and
    // the value keeps its length and its line reads in the file as kept, only its text is
    // rewritten where it stands; otherwise the file is read again and saved whole without
    // waiting for the disk.
    void WriteStringInPlace(std::string_view section, std::string_view key, std::string_view value);

    // Takes the file's times as a file system whose clock ticks in whole seconds gives them,
    // for tests of what such a clock cannot tell.
    bool WholeSecondStamps = false;

private:
    // What a look at the file saw; Exists false for a missing one.
    struct TStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        timespec Modified{};
        timespec Changed{};

        bool operator==(const TStamp& o) const;
    };
    TStamp Look(const struct stat& st) const;
    TStamp LookAtFile() const;
    TIniFile& Current();
    // Parses the file afresh.
    void Load();
    // Notes the file as this process left it after a write (or found it unchanged).
    void NoteWritten();
    void Forget();
    void CloseInPlace();
    // The in-place file holds the line of the value at valueAt as the parse keeps it, with the
    // line breaks around it; a line longer than kLineCheckBytes is not checked, only saved.
    bool LineStands(uint64_t valueAt, uint32_t length) const;
    static constexpr size_t kLineCheckBytes = 512;
    // Runs a write on the current parse; a failure forgets it.
    template <typename Write>
    void Change(bool sync, Write write);

    std::string FFileName;
    std::unique_ptr<TIniFile> FIni;
    TStamp FStamp;
    // The bytes were compared, or read, once the change time had settled.
    bool FSettled = false;
    // The file FStamp describes, open for the in-place writes; -1 when not.
    int FInPlaceFd = -1;
};
