#include "foundation/KxUtilsRegistry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kIntSection = "MUSR";
constexpr const char* kStringSection = "MUSRS";

bool& ConversionMode()
{
    static bool mode = false;
    return mode;
}

} // namespace

std::string SettingsFileName() { return GetExePath() + "PersonalDetails_Reg.sdc"; }

std::string ConversionFileName() { return GetExePath() + "Conversion.dat"; }

void WriteUserInt(std::string_view key, int32_t value)
{
    TIniFile(SettingsFileName()).WriteInteger(kIntSection, key, value);
}

namespace {

// The place of the value last written in place, and the file as it stood after that write:
// another writer replaces the file (a new inode) or changes it (size, time), and then the
// place is looked up again.
struct TValuePlace {
    std::string File;
    std::string Key;
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    uint64_t Offset = 0;
    uint32_t Length = 0;

    void Forget()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    void Remember(const struct stat& st)
    {
        Device = st.st_dev;
        Inode = st.st_ino;
        Size = st.st_size;
        Modified = st.st_mtim;
    }
    bool Same(const struct stat& st) const
    {
        return st.st_dev == Device && st.st_ino == Inode && st.st_size == Size &&
               st.st_mtim.tv_sec == Modified.tv_sec && st.st_mtim.tv_nsec == Modified.tv_nsec;
    }
};

TValuePlace& LastPlace()
{
    static TValuePlace place;
    return place;
}

// Rewrites the digits where they stand; false when the place is not known to hold them.
bool WriteInPlace(TValuePlace& p, const std::string& file, std::string_view key, const std::string& text)
{
    struct stat st {};
    if (p.Fd < 0 || p.File != file || p.Key != key || text.size() != p.Length || ::stat(file.c_str(), &st) != 0 ||
        !p.Same(st) || !WriteAllAt(p.Fd, text.data(), text.size(), p.Offset) || ::fstat(p.Fd, &st) != 0)
        return false;
    p.Remember(st);
    return true;
}

} // namespace

void WriteUserIntInPlace(std::string_view key, int32_t value)
{
    const std::string file = SettingsFileName();
    const std::string text = std::to_string(value);
    TValuePlace& p = LastPlace();
    if (WriteInPlace(p, file, key, text))
        return;
    p.Forget();
    TIniFile ini(file);
    ini.SyncOnSave = false;
    ini.WriteInteger(kIntSection, key, value);
    // The file now holds the value where the object last put it; the place is kept only
    // when the digits are found there.
    uint64_t offset = 0;
    uint32_t length = 0;
    if (!ini.ValuePlace(kIntSection, key, offset, length) || length != text.size())
        return;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    std::string found(length, '\0');
    struct stat st {};
    if (fd < 0 || ::pread(fd, found.data(), length, static_cast<off_t>(offset)) != length || found != text ||
        ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    p.File = file;
    p.Key = std::string(key);
    p.Fd = fd;
    p.Offset = offset;
    p.Length = length;
    p.Remember(st);
}

int32_t ReadUserInt(std::string_view key, int32_t def)
{
    TIniFile ini(SettingsFileName());
    if (ini.ValueExists(kIntSection, key) || !ConversionMode())
        return ini.ReadInteger(kIntSection, key, def);
    std::string text;
    const int32_t value = RegistryReadValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, key, text)
                              ? StrToIntDef(Trim(text), def)
                              : def;
    // A copy the next run could make again: MarkSettingsConverted syncs them all at once.
    ini.SyncOnSave = false;
    ini.WriteInteger(kIntSection, key, value);
    return value;
}

void WriteUserString(std::string_view key, std::string_view value)
{
    TIniFile(SettingsFileName()).WriteString(kStringSection, key, value);
}

std::string ReadUserString(std::string_view key, std::string_view def)
{
    TIniFile ini(SettingsFileName());
    if (ini.ValueExists(kStringSection, key) || !ConversionMode())
        return ini.ReadString(kStringSection, key, def);
    std::string value(def);
    RegistryReadValue(TRegistryRoot::LocalMachine, kSettingsRegistryKey, key, value);
    ini.SyncOnSave = false;
    ini.WriteString(kStringSection, key, value);
    return value;
}

void CheckSettingsConversion()
{
    ConversionMode() = !TIniFile(ConversionFileName()).ReadBool(kApplicationTitle, "Conversion", false);
}

bool SettingsConversionMode() { return ConversionMode(); }

void MarkSettingsConverted()
{
    TIniFile ini(ConversionFileName());
    if (ini.SectionExists(kApplicationTitle))
        return;
    // The copies went to the settings file without waiting for the disk; they are on it
    // before the migration counts as done, else the next run migrates again.
    const int fd = ::open(SettingsFileName().c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd < 0 ? errno == ENOENT : ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (synced)
        ini.WriteBool(kApplicationTitle, "Conversion", true);
}
