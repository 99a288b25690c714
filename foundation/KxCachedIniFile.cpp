#include "foundation/KxCachedIniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "foundation/KxFileClock.h"
#include "foundation/KxUtilsFile.h"

bool TCachedIniFile::TStamp::operator==(const TStamp& o) const
{
    return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           SameTime(Modified, o.Modified) && SameTime(Changed, o.Changed);
}

TCachedIniFile::~TCachedIniFile() { CloseInPlace(); }

void TCachedIniFile::SetFileName(const std::string& fileName)
{
    if (fileName == FFileName)
        return;
    Forget();
    FFileName = fileName;
}

TCachedIniFile::TStamp TCachedIniFile::Look(const struct stat& st) const
{
    TStamp stamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    if (WholeSecondStamps)
        stamp.Modified.tv_nsec = stamp.Changed.tv_nsec = 0;
    return stamp;
}

TCachedIniFile::TStamp TCachedIniFile::LookAtFile() const
{
    struct stat st {};
    return ::stat(FFileName.c_str(), &st) == 0 ? Look(st) : TStamp{};
}

void TCachedIniFile::Load()
{
    // Looked at before the read: a change after the look gives another stamp.
    const TStamp stamp = LookAtFile();
    const timespec at = RealNow();
    FIni = std::make_unique<TIniFile>(FFileName);
    FStamp = stamp;
    FSettled = !stamp.Exists || Settled(stamp.Changed, at);
    CloseInPlace();
}

TIniFile& TCachedIniFile::Current()
{
    if (!FIni || !(LookAtFile() == FStamp)) {
        Load();
        return *FIni;
    }
    if (FSettled)
        return *FIni;
    const timespec at = RealNow();
    std::string bytes, error;
    if (!ReadWholeFile(FFileName, bytes, error) || bytes != FIni->Text()) {
        Load();
        return *FIni;
    }
    FSettled = Settled(FStamp.Changed, at);
    return *FIni;
}

const TIniFile& TCachedIniFile::Read() { return Current(); }

void TCachedIniFile::NoteWritten()
{
    const TStamp stamp = LookAtFile();
    if (stamp == FStamp)
        return; // nothing was saved
    FStamp = stamp;
    FSettled = false;
    CloseInPlace();
}

void TCachedIniFile::Forget()
{
    FIni.reset();
    FStamp = {};
    FSettled = false;
    CloseInPlace();
}

void TCachedIniFile::CloseInPlace()
{
    if (FInPlaceFd >= 0)
        ::close(FInPlaceFd);
    FInPlaceFd = -1;
}

template <typename Write>
void TCachedIniFile::Change(bool sync, Write write)
{
    TIniFile& ini = Current();
    ini.SyncOnSave = sync;
    try {
        write(ini);
    } catch (...) {
        // The parse holds what the file does not.
        Forget();
        throw;
    }
    NoteWritten();
}

void TCachedIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value, bool sync)
{
    Change(sync, [&](TIniFile& ini) { ini.WriteString(section, key, value); });
}

void TCachedIniFile::WriteStrings(std::string_view section,
                                  const std::vector<std::pair<std::string, std::string>>& values, bool sync)
{
    Change(sync, [&](TIniFile& ini) { ini.WriteStrings(section, values); });
}

bool TCachedIniFile::LineStands(uint64_t valueAt, uint32_t length) const
{
    // The line with its break before and after: a line that moved, grew or took another's
    // place reads otherwise.
    const std::string& text = FIni->Text();
    const size_t from = text.rfind('\n', valueAt == 0 ? 0 : valueAt - 1);
    const size_t start = from == std::string::npos ? 0 : from;
    const size_t to = text.find('\n', valueAt + length);
    const size_t end = to == std::string::npos ? text.size() : to + 1;
    char line[kLineCheckBytes];
    if (end - start > sizeof line)
        return false;
    return ReadAllAt(FInPlaceFd, line, end - start, start) == static_cast<ssize_t>(end - start) &&
           std::memcmp(line, text.data() + start, end - start) == 0;
}

void TCachedIniFile::WriteStringInPlace(std::string_view section, std::string_view key, std::string_view value)
{
    uint64_t offset = 0;
    uint32_t length = 0;
    const auto placed = [&] { return FIni->ValuePlace(section, key, offset, length) && length == value.size(); };
    // Same stamps vouch for nothing within a tick of the file system's clock (a second on
    // some): the line is read back before the value goes where the parse says it stands.
    if (FInPlaceFd >= 0 && FIni && placed() && LookAtFile() == FStamp && LineStands(offset, length) &&
        WriteAllAt(FInPlaceFd, value.data(), value.size(), offset)) {
        FIni->TakeValueWrittenInPlace(section, key, value);
        struct stat st {};
        FStamp = ::fstat(FInPlaceFd, &st) == 0 ? Look(st) : TStamp{};
        FSettled = false;
        return;
    }
    Change(false, [&](TIniFile& ini) { ini.WriteString(section, key, value); });
    // The file just saved, kept open when it is the one noted and holds the value where the
    // parse says.
    CloseInPlace();
    if (!placed())
        return;
    std::string error, found(length, '\0');
    const int fd = OpenRegularFile(FFileName, O_RDWR, error);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && Look(st) == FStamp &&
        ReadAllAt(fd, found.data(), length, offset) == static_cast<ssize_t>(length) && found == value) {
        FInPlaceFd = fd;
        return;
    }
    if (fd >= 0)
        ::close(fd);
}
