#include "foundation/KxCachedIniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "foundation/KxUtilsFile.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

timespec RealNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// A look taken this long after the change time: a later change cannot share its tick of the
// file system's clock. A time of whole seconds may come from a clock of seconds (FAT's of
// two); a finer one ticks at least a hundred times a second.
bool Settled(const timespec& changed, const timespec& lookedAt)
{
    const int64_t settle = changed.tv_nsec == 0 ? TCachedIniFile::kSettleSeconds * 1'000'000'000 : 100'000'000;
    return Nanoseconds(lookedAt) - Nanoseconds(changed) > settle;
}

} // namespace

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

TCachedIniFile::TStamp TCachedIniFile::Look(const struct stat& st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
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

void TCachedIniFile::WriteStringInPlace(std::string_view section, std::string_view key, std::string_view value)
{
    uint64_t offset = 0;
    uint32_t length = 0;
    const auto placed = [&] { return FIni->ValuePlace(section, key, offset, length) && length == value.size(); };
    if (FInPlaceFd >= 0 && FIni && placed() && LookAtFile() == FStamp &&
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
