#include "foundation/KxUtilsDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

struct TPlaces {
    std::optional<std::string> Volume;
    std::optional<std::string> ExeFileName;
    std::optional<std::string> Drive;
};

// Worked out on first use and kept for the run.
template <typename Make>
std::string Kept(std::optional<std::string>& slot, Make make)
{
    if (!slot)
        slot = make();
    return *slot;
}

TPlaces& Places()
{
    static TPlaces places;
    return places;
}

// Absolute, without "." and "..", symbolic links resolved as far as the path exists, no
// trailing '/', so that the executable and the volume compare as the kernel names them.
std::string NormalPath(std::string_view folder)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string DefaultVolume()
{
    if (const char* v = std::getenv("ZIDEZOZIZU_VOLUME"); v && *v)
        return NormalPath(v);
    if (const char* home = std::getenv("HOME"); home && *home)
        return NormalPath(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return NormalPath(pw->pw_dir);
    return "/";
}

std::string RunningExecutable()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

size_t NameStart(std::string_view path)
{
    const size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? 0 : at + 1;
}

// Where the extension's dot is, npos when the name has none (a leading dot starts a name).
size_t ExtensionDot(std::string_view path)
{
    const size_t name = NameStart(path);
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot > name ? dot : std::string_view::npos;
}

// The entry of the folder whose name equals name ignoring ASCII case (the first in name
// order when several do); empty when none does.
std::string FindEntryIgnoringCase(const std::string& folder, std::string_view name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    const std::string wanted(name);
    std::string found;
    while (const dirent* e = ::readdir(dir))
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0 && (found.empty() || found > e->d_name))
            found = e->d_name;
    ::closedir(dir);
    return found;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names below the volume as they exist, whatever their letter case: the program's paths
// are case-insensitive, so "\Logs\" and "\logs\" are one folder. A component that does
// not exist keeps its spelling, and so do the components after it. rest begins with '/'.
std::string ResolveBelow(const std::string& volume, const std::string& rest)
{
    std::string real = volume == "/" ? "" : volume;
    if (Exists(real + rest))
        return real + rest;
    bool resolving = true;
    for (size_t from = 1;;) {
        const size_t slash = rest.find('/', from);
        const size_t end = slash == std::string::npos ? rest.size() : slash;
        std::string name = rest.substr(from, end - from);
        if (resolving && !name.empty() && name != "." && name != ".." && !Exists(real + "/" + name)) {
            const std::string entry = FindEntryIgnoringCase(real.empty() ? "/" : real, name);
            resolving = !entry.empty();
            if (resolving)
                name = entry;
        }
        real += '/';
        real += name;
        if (slash == std::string::npos)
            return real;
        from = slash + 1;
    }
}

bool IsHarnelExecutable()
{
    const std::string volume = GetVolumeFolder();
    const std::string exe = GetExeFileName();
    const std::string top = volume == "/" ? "/" : volume + "/";
    // The first folder below the volume; something below it makes it a folder.
    return exe.compare(0, top.size(), top) == 0 && exe.compare(top.size(), 8, "Harnel7/") == 0 &&
           exe.size() > top.size() + 8;
}

} // namespace

std::string GetVolumeFolder() { return Kept(Places().Volume, DefaultVolume); }

void SetVolumeFolder(std::string_view folder)
{
    Places().Volume = folder.empty() ? std::nullopt : std::optional<std::string>(NormalPath(folder));
}

std::string GetExeFileName() { return Kept(Places().ExeFileName, RunningExecutable); }

void SetExeFileName(std::string_view fileName)
{
    Places().ExeFileName = fileName.empty() ? std::nullopt : std::optional<std::string>(NormalPath(fileName));
}

std::string GetExeDrive()
{
    return Kept(Places().Drive, [] {
        const char* env = std::getenv("ZIDEZOZIZU_DRIVE");
        return std::string(env && *env ? env : "C:");
    });
}

std::string GetExePath() { return ExtractFilePath(GetExeFileName()); }

std::string GetExeDir()
{
    std::string dir = GetExePath();
    if (dir.size() > 1)
        dir.pop_back();
    return dir;
}

std::string GetDataRootFolder() { return IsHarnelExecutable() ? "\\Harnel7" : "\\VarnholtSoftware\\Data"; }

std::string GetAppRootFolder() { return IsHarnelExecutable() ? "\\Harnel7" : "\\VarnholtSoftware"; }

std::string VolumePath(std::string_view path)
{
    std::string_view rest = path;
    bool onVolume = false;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        rest.remove_prefix(2);
        onVolume = true;
    }
    if (!rest.empty() && rest[0] == '\\')
        onVolume = true;
    std::string real(rest);
    for (char& c : real)
        if (c == '\\')
            c = '/';
    if (!onVolume)
        return real;
    if (real.empty() || real[0] != '/')
        real.insert(0, 1, '/');
    return ResolveBelow(GetVolumeFolder(), real);
}

void CheckOrMakeFullPath(std::string_view path)
{
    const std::string real = VolumePath(path);
    std::string folder = !real.empty() && real[0] == '/' ? "/" : "";
    size_t from = 0;
    for (size_t at = real.find('/'); at != std::string::npos; at = real.find('/', from)) {
        if (at > from) {
            folder.append(real, from, at - from).push_back('/');
            struct stat st {};
            if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
                return;
        }
        from = at + 1;
    }
}

bool FileExists(std::string_view fileName)
{
    struct stat st {};
    return ::stat(std::string(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t FileSizeByName(std::string_view fileName)
{
    const int fd = ::open(std::string(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!ok)
        return -1;
    const int64_t size = st.st_size;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtractFileExt(std::string_view path)
{
    const size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext)
{
    return std::string(path.substr(0, ExtensionDot(path))).append(ext);
}
