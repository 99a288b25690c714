#include "foundation/KxUtilsRegistry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/KxCachedIniFile.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxHeadless.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"
#include "foundation/KxUtilsDate.h"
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

TSettingsFileCheck& LastCheck()
{
    static TSettingsFileCheck check;
    return check;
}

// The settings file kept parsed: a large one would hold the loop at every access.
TCachedIniFile& Store(const std::string& file)
{
    static TCachedIniFile store;
    store.SetFileName(file);
    return store;
}

// A line of the file as a log can show it: its first bytes, control bytes as \xNN.
std::string ShownLine(uint32_t number, std::string_view text)
{
    constexpr size_t kShown = 60;
    std::string shown = "line " + std::to_string(number) + ": ";
    for (const char c : text.substr(0, kShown)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        } else {
            shown += c;
        }
    }
    if (text.size() > kShown)
        shown += "...";
    return shown;
}

// Why the file does not read as settings; empty when it does, its skipped lines then named.
std::string ReadAsSettings(const std::string& file, std::vector<std::string>& skipped)
{
    // A link to nothing would read as a missing file.
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(file.c_str(), &st) != 0 && errno == ENOENT) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(file.c_str(), target, sizeof target - 1);
        return "it is a dangling link (to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0) + ")";
    }
    // Read through the store, which keeps it for the accesses that follow.
    const TIniFile& ini = Store(file).Read();
    if (!ini.ReadError().empty())
        return "it cannot be read (" + ini.ReadError() + ")";
    if (!ini.SectionExists(kIntSection) && !ini.SectionExists(kStringSection))
        return "it holds no section MUSR or MUSRS";
    const TIniFile::TLineReport report = ini.LineReport();
    if (report.Unread.size() >= report.Read)
        return std::to_string(report.Unread.size()) + " of its " + std::to_string(report.Unread.size() + report.Read) +
               " lines cannot be read";
    for (const auto& [number, text] : report.Unread)
        skipped.push_back(ShownLine(number, text));
    return {};
}

// Moves the file to a name of its own beside it; false with errno set when it cannot.
bool SetAside(const std::string& file, std::string& name)
{
    const std::string base = file + ".unreadable-" + FormatDateTime("yymmddhhnnss", Now());
    for (int n = 1; n <= 9; ++n) {
        name = n == 1 ? base : base + "-" + std::to_string(n);
        // Refused by the rename itself, so an earlier set-aside file is never replaced.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

TSettingsFileCheck RunCheck(const std::string& file)
{
    TSettingsFileCheck check;
    check.FileName = file;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return check;
    check.Reason = ReadAsSettings(file, check.SkippedLines);
    if (check.Reason.empty())
        return check;
    if (RunsHeadless()) {
        // Without windows the start ends on it: the file stays where it is, so every later
        // start (a supervisor's too) fails the same way instead of running on defaults.
        check.State = TSettingsFileCheck::TState::Refused;
        check.Reason += "; left as it is";
    } else if (SetAside(file, check.SetAsideName)) {
        check.State = TSettingsFileCheck::TState::SetAside;
    } else {
        check.State = TSettingsFileCheck::TState::Refused;
        check.Reason += "; it cannot be set aside (" + std::string(std::strerror(errno)) + ")";
    }
    // Said at once: the start that would report it may end before it can.
    TFrameMemo::EchoLine("Settings", SettingsFileCheckText(check));
    return check;
}

bool Refused() { return CheckSettingsFile().State == TSettingsFileCheck::TState::Refused; }

// The settings file, checked, for a write; a refused file is never written.
std::string WritableFile()
{
    const TSettingsFileCheck& check = CheckSettingsFile();
    if (check.State == TSettingsFileCheck::TState::Refused)
        throw EIniFileError("Cannot free " + check.FileName + ": " + check.Reason);
    return check.FileName;
}

} // namespace

std::string SettingsFileName() { return GetExePath() + "PersonalDetails_Reg.sdc"; }

std::string ConversionFileName() { return GetExePath() + "Conversion.dat"; }

std::string SettingsFileCheckText(const TSettingsFileCheck& check)
{
    std::string text = "Settings file " + check.FileName + " cannot be read as settings: " + check.Reason;
    if (check.State == TSettingsFileCheck::TState::SetAside)
        text += "; set aside as " + check.SetAsideName;
    return text;
}

const TSettingsFileCheck& CheckSettingsFile()
{
    TSettingsFileCheck& check = LastCheck();
    if (const std::string file = SettingsFileName(); check.FileName != file)
        check = RunCheck(file);
    return check;
}

void WriteUserInt(std::string_view key, int32_t value)
{
    Store(WritableFile()).WriteString(kIntSection, key, std::to_string(value));
}

void WriteUserIntInPlace(std::string_view key, int32_t value)
{
    Store(WritableFile()).WriteStringInPlace(kIntSection, key, std::to_string(value));
}

int32_t ReadUserInt(std::string_view key, int32_t def)
{
    if (Refused())
        return def;
    TCachedIniFile& store = Store(SettingsFileName());
    const TIniFile& ini = store.Read();
    if (ini.ValueExists(kIntSection, key) || !ConversionMode())
        return ini.ReadInteger(kIntSection, key, def);
    std::string text;
    const int32_t value = RegistryReadValue(TRegistryRoot::CurrentUser, kSettingsRegistryKey, key, text)
                              ? StrToIntDef(Trim(text), def)
                              : def;
    // A copy the next run could make again: MarkSettingsConverted syncs them all at once.
    store.WriteString(kIntSection, key, std::to_string(value), false);
    return value;
}

void WriteUserString(std::string_view key, std::string_view value)
{
    Store(WritableFile()).WriteString(kStringSection, key, value);
}

std::string ReadUserString(std::string_view key, std::string_view def)
{
    if (Refused())
        return std::string(def);
    TCachedIniFile& store = Store(SettingsFileName());
    const TIniFile& ini = store.Read();
    if (ini.ValueExists(kStringSection, key) || !ConversionMode())
        return ini.ReadString(kStringSection, key, def);
    std::string value(def);
    RegistryReadValue(TRegistryRoot::LocalMachine, kSettingsRegistryKey, key, value);
    store.WriteString(kStringSection, key, value, false);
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
    std::string error;
    const int fd = OpenFileToRead(SettingsFileName(), error);
    const bool synced = fd < 0 ? errno == ENOENT : ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (synced)
        ini.WriteBool(kApplicationTitle, "Conversion", true);
}
