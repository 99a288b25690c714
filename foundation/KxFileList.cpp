#include "foundation/KxFileList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "foundation/KxUtilsString.h"

bool ListFolderFiles(const std::string& folder, std::vector<TFileEntry>& files, std::string& error)
{
    files.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = std::strerror(errno);
        return false;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        const std::string name = e->d_name;
        if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({name, UnixTimeToDateTime(st.st_mtime), static_cast<int64_t>(st.st_size)});
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end(), [](const TFileEntry& a, const TFileEntry& b) { return a.Name < b.Name; });
    return true;
}

bool HasExtension(std::string_view name, std::string_view ext, bool ignoreCase)
{
    if (name.size() <= ext.size())
        return false;
    const std::string_view tail = name.substr(name.size() - ext.size());
    return ignoreCase ? SameText(tail, ext) : tail == ext;
}

TDateTime UnixTimeToDateTime(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<double>(seconds + tm.tm_gmtoff) / 86400.0 + 25569.0;
}
