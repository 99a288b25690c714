#include "foundation/KxUtilsDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "foundation/KxFileClock.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFile.h"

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

// A folder's entries as last read (in name order, and whether two of them differ only in
// letter case), with the folder's identity and change time then. A folder that changed since is read again, and so
// is one read so soon after a change that another change in the same tick of the file
// system's clock could have followed unseen.
struct TFolderListing {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Changed{};
    timespec Read{};
    std::vector<std::string> Names;
    bool Twins = false;
};

// The folder's entries; nullptr when it is no folder. Kept for the run, so a path of many
// parts costs a stat a part, not a read of every folder on the way.
const TFolderListing* Listing(const std::string& folder)
{
    static std::map<std::string, TFolderListing> listings;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        listings.erase(folder);
        return nullptr;
    }
    TFolderListing& l = listings[folder];
    if (l.Device == st.st_dev && l.Inode == st.st_ino && SameTime(l.Changed, st.st_ctim) &&
        Settled(l.Changed, l.Read))
        return &l;
    l.Names.clear();
    l.Device = st.st_dev;
    l.Inode = st.st_ino;
    l.Changed = st.st_ctim;
    l.Read = RealNow();
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                l.Names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    std::sort(l.Names.begin(), l.Names.end());
    std::vector<std::string> folded = l.Names;
    for (std::string& n : folded)
        std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    std::sort(folded.begin(), folded.end());
    l.Twins = std::adjacent_find(folded.begin(), folded.end()) != folded.end();
    return &l;
}

// The entries of the folder whose names equal name ignoring ASCII case, in name order.
std::vector<std::string> Spellings(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    const TFolderListing* l = Listing(folder);
    if (!l)
        return found;
    // Where no two names differ only in case, the name as written is the one if it is there.
    if (!l->Twins && std::binary_search(l->Names.begin(), l->Names.end(), name))
        found.push_back(name);
    else
        for (const std::string& entry : l->Names)
            if (::strcasecmp(entry.c_str(), name.c_str()) == 0)
                found.push_back(entry);
    return found;
}

// A folder with something in it.
bool HoldsEntries(const std::string& path)
{
    const TFolderListing* l = Listing(path);
    return l && !l->Names.empty();
}

struct TSpellingsLog {
    std::set<std::string> Met;
    std::vector<std::string> Waiting;
    std::function<void(const std::string&)> Log;
};

TSpellingsLog& SpellingsLog()
{
    static TSpellingsLog log;
    return log;
}

// Once per run for each name that exists in several spellings.
void ReportSpellings(const std::string& folder, const std::vector<std::string>& spellings)
{
    TSpellingsLog& log = SpellingsLog();
    std::string key = folder + "/" + spellings.front();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!log.Met.insert(key).second)
        return;
    std::string line = "One folder in several spellings:";
    for (const std::string& s : spellings)
        line += " " + folder + "/" + s;
    line += " (each path takes the spelling that holds it)";
    if (log.Log)
        log.Log(line);
    else
        log.Waiting.push_back(std::move(line));
}

// Resolves the path's components from i on below the existing folder real ("" for the root)
// into out and returns how many of them exist. Where a name exists in several spellings the
// one holding most of the rest of the path is taken, then one that holds anything, then the
// first in name order: so a file is found in whichever spelling holds it, and whatever is
// made goes where the rest of the program looks for it. A component that does not exist
// keeps its spelling, and so do those after it.
size_t Resolve(const std::string& real, const std::vector<std::string>& parts, size_t i, std::string& out)
{
    if (i == parts.size())
        return 0;
    const std::string& name = parts[i];
    if (name.empty() || name == "." || name == "..") {
        out += "/" + name;
        return Resolve(real + "/" + name, parts, i + 1, out);
    }
    const std::vector<std::string> spellings = Spellings(real.empty() ? "/" : real, name);
    if (spellings.empty()) {
        for (size_t j = i; j < parts.size(); ++j)
            out += "/" + parts[j];
        return 0;
    }
    if (spellings.size() > 1)
        ReportSpellings(real, spellings);
    std::string bestName, best;
    size_t bestDepth = 0;
    for (const std::string& s : spellings) {
        std::string below;
        const size_t depth = Resolve(real + "/" + s, parts, i + 1, below);
        if (!bestName.empty() && (depth < bestDepth || (depth == bestDepth && (HoldsEntries(real + "/" + bestName) ||
                                                                                !HoldsEntries(real + "/" + s)))))
            continue;
        bestName = s;
        best = "/" + s + below;
        bestDepth = depth;
    }
    out += best;
    return 1 + bestDepth;
}

// The names below the volume as they exist, whatever their letter case: the program's paths
// are case-insensitive, so "\Logs\" and "\logs\" are one folder. rest begins with '/'.
std::string ResolveBelow(const std::string& volume, const std::string& rest)
{
    std::vector<std::string> parts;
    for (size_t from = 1;;) {
        const size_t slash = rest.find('/', from);
        parts.push_back(rest.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    const std::string root = volume == "/" ? "" : volume;
    std::string real = root;
    Resolve(root, parts, 0, real);
    return real;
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

std::string GetServerDataDayFolder()
{
    return GetDataRootFolder() + "\\ServerData\\" + FormatDateTime("yymmdd", Now()) + "\\";
}

void SetSpellingsLog(std::function<void(const std::string&)> log)
{
    TSpellingsLog& s = SpellingsLog();
    s.Log = std::move(log);
    if (!s.Log)
        return;
    for (const std::string& line : std::exchange(s.Waiting, {}))
        s.Log(line);
}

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
    std::string error;
    const int fd = OpenFileToRead(std::string(fileName), error);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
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
